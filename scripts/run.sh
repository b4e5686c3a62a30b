#!/usr/bin/env bash
# Installs what is missing, builds and starts the launcher. Without a display
# it runs under Xvfb and saves a screenshot of the window.
# --demo: first starts sample services on loopback (scripts/demo-services.py)
# and points the launcher at them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

launcher="$build/kestrove-launcher"
if [[ "${1:-}" == "--demo" ]]; then
  state="$build/demo"
  mkdir -p "$state"
  rm -f "$state/ready"
  /usr/bin/python3 "$root/scripts/demo-services.py" --state "$state" --launcher-dir "$build" \
    >"$state/services.log" 2>&1 &
  demo_pid=$!
  trap 'kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    [[ -f "$state/ready" ]] && break
    sleep 0.1
  done
  if [[ ! -f "$state/ready" ]]; then
    echo "Os serviços de demonstração não iniciaram; veja $state/services.log" >&2
    exit 1
  fi
  cat "$state/services.log"
  # The demo CA is the only one the launcher needs to trust.
  export SSL_CERT_FILE="$state/ca.pem" CURL_CA_BUNDLE="$state/ca.pem"
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  "$launcher"
  exit
fi

shot_dir="$build/screenshots"
mkdir -p "$shot_dir"
shot="$shot_dir/launcher.png"
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  "$1" & pid=$!
  id=
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^Kestrove Launcher$" 2>/dev/null | head -n 1)
    [[ -n "$id" ]] && break
    sleep 0.1
  done
  [[ -n "$id" ]] || { echo "A janela não apareceu." >&2; kill "$pid"; exit 1; }
  x=$(xwininfo -id "$id" | awk "/Absolute upper-left X/ {print \$4}")
  y=$(xwininfo -id "$id" | awk "/Absolute upper-left Y/ {print \$4}")
  # Until the window has drawn itself (thousands of colours, not the black
  # of a frame not drawn yet), then a moment more for the start-up jobs.
  for _ in $(seq 1 100); do
    import -window root -crop "980x760+$x+$y" +repage "$2"
    [[ $(identify -format %k "$2") -gt 2000 ]] && break
    sleep 0.1
  done
  sleep 1
  import -window root -crop "980x760+$x+$y" +repage "$2"
  kill "$pid"; wait "$pid" 2>/dev/null || true
' _ "$launcher" "$shot"
echo "Sem tela: o launcher rodou sob Xvfb; captura da janela em $shot"
