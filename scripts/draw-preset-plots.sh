#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Draws the response of every factory preset, as vo3 measures it through the
# plug-in, into docs/presets/<name>.png (lower case, hyphens for spaces), at
# half size: the plots the README shows. Run it after changing a preset.
#
#   scripts/draw-preset-plots.sh [VO3]     VO3: the vo3 to use; by default build/tools/vo3
set -euo pipefail
cd "$(dirname "$0")/.."

vo3="${1:-build/tools/vo3}"
mkdir -p docs/presets

# The names begin the list's rows after its heading (the purposes are indented
# below), and end where two spaces do: a name has single spaces only.
"$vo3" preset list | tail -n +2 | grep -v '^ ' | sed 's/  .*//' | while IFS= read -r name; do
    file="docs/presets/$(tr 'A-Z ' 'a-z-' <<< "$name").png"
    DISPLAY=:none "$vo3" response --preset "$name" --scale 0.5 --png "$file"
    echo "$file"
done
