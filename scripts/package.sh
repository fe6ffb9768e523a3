#!/usr/bin/env bash
# Builds the Debian package qm47_VERSION_ARCH.deb in a build folder (default build-package; give
# another, such as an already built `build`, as the first argument) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-package}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  # Packaging needs the programs and their files, not the tests and benchmarks that `all`
  # builds; a folder made here builds only those.
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM47_WITH_BENCH=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target qm47_install_files
rm -f "$dir"/qm47_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/qm47_*.deb
