#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the packages from a release build tree: the Debian package
# vo3-eq_<version>_<arch>.deb, and the LV2 bundle alone as
# vo3-eq-lv2-<version>-<arch>.zip (for pedalboards and hosts that take a
# bundle: unpack it into ~/.lv2 or /usr/lib/lv2). Prints their paths.
#
#   scripts/make-packages.sh BUILD_TREE
set -euo pipefail
tree="$(cd "$1" && pwd)"

(cd "$tree" && cpack -G DEB > package.log 2>&1) || { cat "$tree/package.log" >&2; exit 1; }
deb="$(ls -t "$tree"/vo3-eq_*_*.deb | head -n 1)"
architecture="$(dpkg-deb -f "$deb" Architecture)"
version="$(dpkg-deb -f "$deb" Version)"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install "$tree" --prefix "$stage" --strip > /dev/null
archive="$tree/vo3-eq-lv2-$version-$architecture.zip"
rm -f "$archive"
(cd "$stage/lib/lv2" && cmake -E tar cf "$archive" --format=zip "VO-3 EQ.lv2")

echo "$deb"
echo "$archive"
