#!/usr/bin/env bash
# Builds the plug-in and every test, then runs them all through CTest: the
# main build with g++, and beside it the checking builds with clang (sanitizers,
# fuzzers; cmake/CheckBuilds.cmake). This is what CI runs.
#
#   scripts/test.sh           everything
#   scripts/test.sh --quick   the main build and its tests only: the loop for
#                             day-to-day work (no sanitizers, no fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

checks=ON
case "${1:-}" in
    "")      ;;
    --quick) checks=OFF ;;
    *)       echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

scripts/install-deps.sh test

cores="$(nproc)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVO3_BUILD_TESTS=ON -DVO3_BUILD_BENCHMARKS=ON -DVO3_CHECK_BUILDS=$checks
cmake --build build --parallel "$cores"
ctest --test-dir build --output-on-failure --timeout 900 --parallel "$cores"
