#!/usr/bin/env bash
# Builds the Debian package vo3-eq_<version>_<arch>.deb in build/: every format
# at the standard places under /usr, dependencies computed from the binaries.
# Install it with: sudo apt install ./build/vo3-eq_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-release.sh

(cd build && cpack -G DEB)
echo "Package: $(ls -t build/vo3-eq_*_*.deb | head -n 1)"
