#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds the VST3 and the standalone pedal for 64-bit Windows, cross-built here
# with MinGW-w64 and linked statically (they need nothing but Windows' own
# DLLs), in build/windows/:
#
#   vo3-eq-<version>-windows-x64-setup.exe        the installer, for users: the VST3, the standalone,
#                                                 the factory presets, an uninstaller (NSIS)
#   vo3-eq-<version>-windows-x64.zip              the bundle, the factory presets and a README
#   VO3EQ_artefacts/Release/VST3/VO-3 EQ.vst3     the bundle (its DLL in Contents/x86_64-win)
#   VO3EQ_artefacts/Release/Standalone/VO-3 EQ.exe    the standalone pedal
#
# The first build also builds libjpeg and libpng for MinGW from Debian's
# sources (about a minute), kept in the build tree. The factory presets are
# saved by the plug-in of a build for this machine (build/, as
# scripts/build-release.sh makes it), which is built first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh windows
scripts/install-deps.sh build

cmake --preset release
cmake --build build --parallel "$(nproc)" --target vo3_factory_vstpresets

# The windows preset: the very tree the test command builds, so that either
# builds on what the other built.
tree=build/windows
cmake --preset windows -DVO3_FACTORY_VSTPRESETS_FROM="$PWD/build/presets/vst3"
cmake --build "$tree" --parallel "$(nproc)" --target VO3EQ_VST3 VO3EQ_Standalone vo3_windows_zip vo3_windows_installer

echo "Installer:  $(ls "$tree"/vo3-eq-*-windows-x64-setup.exe)"
echo "Zip:        $(ls "$tree"/vo3-eq-*-windows-x64.zip)"
echo "VST3:       $tree/VO3EQ_artefacts/Release/VST3/VO-3 EQ.vst3"
echo "Standalone: $tree/VO3EQ_artefacts/Release/Standalone/VO-3 EQ.exe"
