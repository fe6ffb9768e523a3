#!/usr/bin/env bash
# clang-tidy with the repo's .clang-tidy over every .cpp of text/, protocol/, toolkit/ (its Qt view
# included: git's pathspec `*` also matches across `/`), app/ (but main.cpp) and tools/; any
# finding fails.
# Needs build/compile_commands.json (scripts/test.sh configures build/ first).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || cmake -S . -B build >/dev/null
files=$(git ls-files 'text/*.cpp' 'protocol/*.cpp' 'history/*.cpp' 'toolkit/*.cpp' 'app/*.cpp' 'tools/*.cpp' \
  | grep -v '^app/main.cpp$')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The build's flags are g++'s: a warning option clang does not know is not a finding.
# shellcheck disable=SC2086
printf '%s\n' $files | xargs -P "$(nproc)" -n 4 clang-tidy -p build --quiet --extra-arg=-Wno-unknown-warning-option >"$out" 2>/dev/null || true
if grep -E '(warning|error): ' "$out"; then
  echo "clang-tidy found the above"
  exit 1
fi
echo "clang-tidy ok ($(echo $files | wc -w) files)"
