#!/usr/bin/env bash
# Makes docs/history.png: a session against the simulator whose input 3 goes on and off by a
# script, captured by qm47ctl while it polls and switches outputs, then shown in the History
# window offscreen. Every connection goes to 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DQM47_WITH_BENCH=ON >/dev/null
cmake --build build -j2 --target qm47-sim qm47ctl qm47_history_screenshot >/dev/null
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'at 0s inputs 0xFF\nat 1200ms inputs 0xF7\nat 2600ms inputs 0xF5\nat 3400ms inputs 0xFF\n' \
  >"$work/script.txt"
build/bin/qm47-sim --quiet --script "$work/script.txt" >"$work/sim.log" 2>&1 &
sim=$!
for _ in $(seq 50); do
  grep -q 'listening on' "$work/sim.log" && break
  sleep 0.1
done
address=$(grep -o 'listening on [^ ]*' "$work/sim.log" | head -1 | cut -d' ' -f3)
build/bin/qm47ctl --capture "$work/bench.cap" "$address" write --on 0 \
  watch --interval 250ms --count 8 write --on 0,3 watch --interval 250ms --count 8 write 0 >/dev/null
QT_QPA_PLATFORM=offscreen build/bin/qm47_history_screenshot "$work/bench.cap" docs/history.png
build/bin/qm47ctl capture --inputs "$work/bench.cap"
echo "docs/history.png written"
