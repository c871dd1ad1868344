#!/usr/bin/env bash
# Builds the Release VST3 and installs it into the user's VST3 folder
# (~/.vst3, or $VST3_INSTALL_DIR when set).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target VO3EQ_VST3 --parallel "$(nproc)"

bundle="build/VO3EQ_artefacts/Release/VST3/VO-3 EQ.vst3"
destination="${VST3_INSTALL_DIR:-$HOME/.vst3}"

mkdir -p "$destination"
rm -rf "$destination/VO-3 EQ.vst3"
cp -R "$bundle" "$destination/"

echo "Installed VO-3 EQ into: $destination/VO-3 EQ.vst3"
