#!/usr/bin/env bash
# Builds what ships, in build/: the VST3, the LV2, the standalone pedal, vo3
# and its helper, and the compressed manual pages. The install and package
# scripts start here.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVO3_BUILD_TESTS=OFF -DVO3_BUILD_BENCHMARKS=OFF -DVO3_CHECK_BUILDS=OFF
cmake --build build --parallel "$(nproc)" \
    --target VO3EQ_VST3 VO3EQ_LV2 VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs
