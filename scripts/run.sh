#!/usr/bin/env bash
# Installs what is missing, builds and starts the launcher. Without a display
# it runs under Xvfb and saves a screenshot of the window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

launcher="$build/kestrove-launcher"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$launcher"
fi

shot_dir="$build/screenshots"
mkdir -p "$shot_dir"
shot="$shot_dir/launcher.png"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" & pid=$!
  id=
  for _ in $(seq 1 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk "/\"Kestrove Launcher\"/ {print \$1; exit}")
    [[ -n "$id" ]] && break
    sleep 0.1
  done
  sleep 1  # let the first frames settle
  import -window "${id:-root}" "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$launcher" "$shot"
echo "Sem tela: o launcher rodou sob Xvfb; captura da janela em $shot"
