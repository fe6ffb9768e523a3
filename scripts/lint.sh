#!/usr/bin/env bash
# clang-tidy with the repo's .clang-tidy over every .cpp of text/, protocol/, toolkit/ (its Qt view
# included: git's pathspec `*` also matches across `/`), app/ (but main.cpp) and tools/; any
# finding fails.
# Reads the compile commands of a configured, never built folder of its own: the build compiles
# sources in batches, and its compile commands name the batches, not the files.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-lint -DQM47_UNITY_BUILD=OFF >/dev/null
files=$(git ls-files 'text/*.cpp' 'protocol/*.cpp' 'history/*.cpp' 'toolkit/*.cpp' 'app/*.cpp' 'tools/*.cpp' \
  | grep -v '^app/main.cpp$')
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The build's flags are g++'s: a warning option clang does not know is not a finding.
# shellcheck disable=SC2086
printf '%s\n' $files | xargs -P "$(nproc)" -n 4 clang-tidy -p build-lint --quiet --extra-arg=-Wno-unknown-warning-option >"$out" 2>/dev/null || true
if grep -E '(warning|error): ' "$out"; then
  echo "clang-tidy found the above"
  exit 1
fi
echo "clang-tidy ok ($(echo $files | wc -w) files)"
