#!/usr/bin/env bash
# Rebuilds the launcher's pictures in assets/pictures from the SVG sources in
# assets/src (rsvg-convert, Pillow; lettering from assets/fonts). Deterministic:
# a second run writes the same bytes. Pass picture names to rebuild only those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec /usr/bin/python3 "$root/assets/src/make_pictures.py" "$@"
