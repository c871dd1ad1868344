#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the packages from a release build tree: the Debian package
# vo3-eq_<version>_<arch>.deb, and the LV2 bundle alone for MOD-style
# pedalboards as vo3-eq-lv2-<version>-<arch>.zip: the plug-ins and their face
# for the board's page, without the window (a board has no desktop to open it
# on; the Debian package keeps it). Prints their paths.
#
#   scripts/make-packages.sh BUILD_TREE
set -euo pipefail
tree="$(cd "$1" && pwd)"
. "$tree/generated/identity.sh"

(cd "$tree" && cpack -G DEB > package.log 2>&1) || { cat "$tree/package.log" >&2; exit 1; }
deb="$(ls -t "$tree"/vo3-eq_*_*.deb | head -n 1)"
architecture="$(dpkg-deb -f "$deb" Architecture)"
version="$(dpkg-deb -f "$deb" Version)"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$tree" --prefix "$stage" --strip > /dev/null
board_bundle="$stage/lib/lv2/$VO3_PRODUCT_NAME.lv2"
rm -f "$board_bundle/vo3-eq-ui.so"
cp "$tree/lv2-board-descriptions/manifest.ttl" "$tree/lv2-board-descriptions/vo3-eq.ttl" "$board_bundle/"
archive="$tree/vo3-eq-lv2-$version-$architecture.zip"
rm -f "$archive"
(cd "$stage/lib/lv2" && cmake -E tar cf "$archive" --format=zip "$VO3_PRODUCT_NAME.lv2")

echo "$deb"
echo "$archive"
