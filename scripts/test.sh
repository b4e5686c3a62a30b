#!/usr/bin/env bash
# Installs what is missing, builds once and runs every test in parallel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
echo "Folha de contato das fontes e imagens: $build/screenshots/contact-sheet.png"

# The unit tests and the fuzzers again, built by clang under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang 19: clang 14 lacks C++23's expected).
asan_build=${build}-asan
cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DKESTROVE_BUILD_UI=OFF -DKESTROVE_BUILD_BENCH=OFF -DKESTROVE_SANITIZE=ON -DKESTROVE_BUILD_FUZZ=ON >/dev/null
cmake --build "$asan_build" --parallel "$(nproc)"
cd "$asan_build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -L 'unit|fuzz'
