#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds every format of the plug-in and installs it for the current user:
#   the VST3 into ~/.vst3, the LV2 into ~/.lv2 and the CLAP into ~/.clap (where
#   hosts look),
#   the standalone pedal vo3-pedal and the vo3 tool into ~/.local/bin,
#   with the pedal's launcher and icon, and the manual pages, under ~/.local/share,
#   and the factory presets where VST3 hosts look for the user's presets,
#   ~/.vst3/presets/<maker>/<plug-in> (beside the user's own, kept as they are).
# VST3_INSTALL_DIR, LV2_INSTALL_DIR, CLAP_INSTALL_DIR, VST3_PRESETS_DIR and PREFIX
# choose other places.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-release.sh
. build/generated/identity.sh

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cmake --install build --prefix "$stage" --strip > /dev/null

vst3="${VST3_INSTALL_DIR:-$HOME/.vst3}"
lv2="${LV2_INSTALL_DIR:-$HOME/.lv2}"
clap="${CLAP_INSTALL_DIR:-$HOME/.clap}"
presets_subfolder="$VO3_COMPANY_NAME/$VO3_PRODUCT_NAME"
presets="${VST3_PRESETS_DIR:-$HOME/.vst3/presets/$presets_subfolder}"
prefix="${PREFIX:-$HOME/.local}"

place() {   # place FROM TO: a fresh copy of FROM at TO
    mkdir -p "$(dirname "$2")"
    rm -rf "$2"
    cp -R "$1" "$2"
    echo "  $2"
}

echo "Installed $VO3_PRODUCT_NAME:"
place "$stage/lib/vst3/$VO3_PRODUCT_NAME.vst3" "$vst3/$VO3_PRODUCT_NAME.vst3"
place "$stage/lib/lv2/$VO3_PRODUCT_NAME.lv2" "$lv2/$VO3_PRODUCT_NAME.lv2"
place "$stage/lib/clap/$VO3_COMPANY_NAME/$VO3_PRODUCT_NAME.clap" "$clap/$VO3_COMPANY_NAME/$VO3_PRODUCT_NAME.clap"
place "$stage/bin/vo3-pedal" "$prefix/bin/vo3-pedal"
place "$stage/bin/vo3" "$prefix/bin/vo3"
place "$stage/lib/vo3" "$prefix/lib/vo3"
place "$stage/share/applications/vo3-pedal.desktop" "$prefix/share/applications/vo3-pedal.desktop"
place "$stage/share/icons/hicolor/scalable/apps/vo3-pedal.svg" "$prefix/share/icons/hicolor/scalable/apps/vo3-pedal.svg"
place "$stage/share/man/man1/vo3.1.gz" "$prefix/share/man/man1/vo3.1.gz"
place "$stage/share/man/man1/vo3-pedal.1.gz" "$prefix/share/man/man1/vo3-pedal.1.gz"
scripts/install-presets.sh "$stage/share/vst3/presets/$presets_subfolder" "$presets"

if command -v update-desktop-database > /dev/null; then
    update-desktop-database -q "$prefix/share/applications" || true
fi

case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "Note: $prefix/bin is not on your PATH; add it to run vo3 and vo3-pedal by name." ;;
esac
