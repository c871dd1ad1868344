#!/usr/bin/env bash
# Builds what ships: the VST3, the LV2, the standalone pedal, vo3 and its
# helper, and the compressed manual pages. The install and package scripts
# start here.
#
#   scripts/build-release.sh          for this machine, in build/
#   scripts/build-release.sh arm64    for Debian arm64, cross-built, in build/arm64/
set -euo pipefail
cd "$(dirname "$0")/.."

# The arm64 tree is configured as the test command configures it (with the
# tests its emulator runs), so that either builds on what the other built.
case "${1:-}" in
    "")    tree=build;       packages=build; options=(-DVO3_BUILD_TESTS=OFF) ;;
    arm64) tree=build/arm64; packages=arm64; options=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake -DVO3_BUILD_TESTS=ON) ;;
    *)     echo "usage: $0 [arm64]" >&2; exit 2 ;;
esac

scripts/install-deps.sh "$packages"

cmake -S . -B "$tree" "${options[@]}" -DCMAKE_BUILD_TYPE=Release -DVO3_BUILD_BENCHMARKS=OFF -DVO3_CHECK_BUILDS=OFF
cmake --build "$tree" --parallel "$(nproc)" \
    --target VO3EQ_VST3 VO3EQ_LV2 VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs
