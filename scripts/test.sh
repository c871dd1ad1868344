#!/usr/bin/env bash
# Builds the plug-in and every test (with the engine's tests built a second
# time with clang), then runs the whole suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVO3_BUILD_TESTS=ON -DVO3_CHECK_BUILDS=ON
cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --timeout 600
