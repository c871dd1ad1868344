#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds what ships: the VST3, the LV2, the standalone pedal, vo3 and its
# helper, the compressed manual pages and the factory .vstpreset files. The
# install and package scripts start here.
#
#   scripts/build-release.sh          for this machine, in build/
#   scripts/build-release.sh arm64    for Debian arm64, cross-built, in build/arm64/
set -euo pipefail
cd "$(dirname "$0")/.."

# Each tree from its preset in CMakePresets.json: the arm64 one is the very tree
# the test command builds (with the tests its emulator runs), so that either
# builds on what the other built.
case "${1:-}" in
    "")    preset=release; tree=build;       packages=build ;;
    arm64) preset=arm64;   tree=build/arm64; packages=arm64 ;;
    *)     echo "usage: $0 [arm64]" >&2; exit 2 ;;
esac

scripts/install-deps.sh "$packages"

cmake --preset "$preset"
cmake --build "$tree" --parallel "$(nproc)" \
    --target VO3EQ_VST3 VO3EQ_LV2 VO3EQ_CLAP VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs vo3_factory_vstpresets
