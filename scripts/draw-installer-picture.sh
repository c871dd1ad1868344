#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Draws the picture beside the Windows installer's welcome and finish pages
# (packaging/windows/welcome.bmp: 164 x 314, as NSIS's pages take it): the
# pedal as `vo3 snapshot` draws it, on its own background. Run it after
# changing the pedal's looks, and commit the picture: builds need neither.
#
#   scripts/draw-installer-picture.sh      (with a configured build/)
set -euo pipefail
cd "$(dirname "$0")/.."

[ -f build/CMakeCache.txt ] || { echo "needs a configured build/: cmake --preset quick" >&2; exit 1; }
scripts/install-deps.sh pedalboard   # Pillow
cmake --build build --target vo3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
build/tools/vo3 snapshot --png "$work/pedal.png" --preset "Mid Scoop" --scale 2

/usr/bin/python3 - "$work/pedal.png" "$work/welcome.bmp" <<'PYTHON'
import sys
from PIL import Image

pedal = Image.open(sys.argv[1]).convert("RGB")
width, height = 164, 314
panel = Image.new("RGB", (width, height), pedal.getpixel((0, 0)))   # the window's own background
scaled_width = 148
scaled = pedal.resize((scaled_width, round(pedal.height * scaled_width / pedal.width)), Image.LANCZOS)
panel.paste(scaled, ((width - scaled.width) // 2, (height - scaled.height) // 2))
panel.save(sys.argv[2])
PYTHON

mv "$work/welcome.bmp" packaging/windows/welcome.bmp
echo "packaging/windows/welcome.bmp"
