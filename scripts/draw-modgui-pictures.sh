#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Draws the pictures MOD-style pedalboards show of the pedal before it is on a
# board (source/lv2/modgui/screenshot*.png and thumbnail*.png) from the face
# itself: mod-ui, over the LV2 bundle in build/, in headless Chromium; and the
# README's picture of the pedal on a board (docs/pedalboard.jpg). Run it after
# changing the face, and commit the pictures: builds need no browser.
#
#   scripts/draw-modgui-pictures.sh      (with a configured build/, and mod-ui's
#                                         kit in ../shared/modui or VO3_MODUI_KIT)
set -euo pipefail
cd "$(dirname "$0")/.."

kit="${VO3_MODUI_KIT:-$(cd .. && pwd)/shared/modui}"
[ -f "$kit/start.sh" ] || { echo "needs mod-ui and mod-host: no kit in $kit (set VO3_MODUI_KIT)" >&2; exit 1; }
[ -f build/CMakeCache.txt ] || { echo "needs a configured build/: cmake --preset quick" >&2; exit 1; }

scripts/install-deps.sh pedalboard
cmake --build build --target VO3EQ_LV2
sh tests/pedalboard/setup.sh "$kit" "$(pwd)/build/modui" "$(pwd)/build/pedalboard-node"

VO3_MODUI_KIT="$kit" VO3_MODUI_WORK="$(pwd)/build/modui" VO3_NODE_PATH="$(pwd)/build/pedalboard-node/node_modules" \
    node tests/pedalboard/Pictures.js build/lv2 source/lv2/modgui docs/pedalboard.jpg

# The bundle in build/ with the new pictures.
cmake --build build --target VO3EQ_LV2
