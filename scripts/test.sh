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
