#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the Debian package vo3-eq_<version>_<arch>.deb (every format at the
# standard places under /usr, dependencies computed from the binaries) and the
# LV2 bundle alone, vo3-eq-lv2-<version>-<arch>.zip.
#
#   scripts/build-package.sh          for this machine, into build/
#   scripts/build-package.sh arm64    for Debian arm64 (Raspberry Pi class
#                                     pedalboards), cross-built, into build/arm64/
#
# Install the package with: sudo apt install ./build/vo3-eq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-release.sh "$@"
tree=build
[ -z "${1:-}" ] || tree="build/$1"

made="$(scripts/make-packages.sh "$tree")"
echo "Package:    $(sed -n 1p <<< "$made")"
echo "LV2 bundle: $(sed -n 2p <<< "$made")"
