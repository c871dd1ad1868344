#!/usr/bin/env bash
# Builds the Debian package vo3-eq_<version>_<arch>.deb in build/: every format
# at the standard places under /usr, dependencies computed from the binaries.
# Install it with: sudo apt install ./build/vo3-eq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" \
    --target VO3EQ_VST3 VO3EQ_LV2 VO3EQ_Standalone vo3 vo3-snapshot vo3_compressed_docs

(cd build && cpack -G DEB)
echo "Package: $(ls -t build/vo3-eq_*_*.deb | head -n 1)"
