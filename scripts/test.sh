#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the plug-in and every test, then runs them all through CTest: the main
# build with g++ in build/, and inside it the extra trees (cmake/ExtraTrees.cmake):
# clang with the sanitizers and fuzzers, arm64 and Windows under their
# emulators. This is what CI runs.
#
#   scripts/test.sh           everything (preset full)
#   scripts/test.sh --quick   the main build and its tests only (preset quick):
#                             the loop for day-to-day work
#
# CMAKE_GENERATOR=Ninja chooses Ninja for a new build/ (every tree follows it).
set -euo pipefail
cd "$(dirname "$0")/.."

preset=full
case "${1:-}" in
    "")      ;;
    --quick) preset=quick ;;
    *)       echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh "$preset"

cores="$(nproc)"
cmake --preset "$preset"
cmake --build build --parallel "$cores"
ctest --test-dir build --output-on-failure --timeout 900 --parallel "$cores"
