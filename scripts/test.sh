#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal build with warnings
# as errors, once under AddressSanitizer + UndefinedBehaviorSanitizer with the standard
# library's assertions; the Debian package from the first build; then the format check, the
# lint and the fuzz smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== build (warnings as errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM47_WERROR=ON >/dev/null
started=$SECONDS
cmake --build build -j"$jobs"
echo "== build took $((SECONDS - started)) s"
echo "== tests"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 300

echo "== package (built and checked, not installed)"
bash scripts/package.sh build
bash scripts/check-package.sh build

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer + library assertions)"
# The library's assertions catch an index past the end that ASan cannot see (inside capacity).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQM47_WERROR=ON -DQM47_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS -DQM47_WITH_BENCH=OFF >/dev/null
started=$SECONDS
cmake --build build-asan -j"$jobs"
echo "== sanitizer build took $((SECONDS - started)) s"
echo "== tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 600

echo "== format"
bash scripts/check-format.sh

for extra in scripts/lint.sh scripts/fuzz.sh; do
  if [ -f "$extra" ]; then
    echo "== $extra"
    bash "$extra"
  fi
done
