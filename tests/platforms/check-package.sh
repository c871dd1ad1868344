#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Debian package and the LV2 bundle archive as a user gets them: made from
# a release build tree (scripts/make-packages.sh), listed, their binaries
# checked to be for the package's machine, the package checked with lintian,
# unpacked into a scratch root, and its plug-ins put to work there:
#
#   check-package.sh BUILD_DIR hosts HOSTS_TESTS TOOL_TESTS CLAP_TESTS
#       a package for this machine: some of the host, tool and CLAP tests that
#       check the build run on the unpacked plug-ins and tool
#   check-package.sh BUILD_DIR lv2 RENDER BUNDLE OTHER_RENDER [EMULATOR ...]
#       a package for another machine: its unpacked LV2 plays, under the
#       emulator, what the bundle built here plays (compare-builds.sh)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)"
mode="$2"
shift 2

made="$("$here/../../scripts/make-packages.sh" "$build")"
deb="$(sed -n 1p <<< "$made")"
archive="$(sed -n 2p <<< "$made")"
echo "built $deb and $archive"

architecture="$(dpkg-deb -f "$deb" Architecture)"
case "$architecture" in
    amd64) vst3_folder=x86_64-linux;  machine="Advanced Micro Devices X86-64" ;;
    arm64) vst3_folder=aarch64-linux; machine="AArch64" ;;
    *)     echo "no check known for a package for $architecture"; exit 1 ;;
esac

listing="$(dpkg-deb -c "$deb")"
for path in "./usr/lib/vst3/VO-3 EQ.vst3/Contents/$vst3_folder/VO-3 EQ.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq-ui.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/manifest.ttl" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq.ttl" \
            "./usr/lib/lv2/VO-3 EQ.lv2/presets.ttl" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq-ui.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/modgui.ttl" \
            "./usr/lib/lv2/VO-3 EQ.lv2/modgui/icon.html" \
            "./usr/lib/lv2/VO-3 EQ.lv2/modgui/fader.svg" \
            "./usr/lib/clap/Dezovod Vovuda/VO-3 EQ.clap" \
            "./usr/share/vst3/presets/Dezovod Vovuda/VO-3 EQ/Flat.vstpreset" \
            "./usr/bin/vo3-pedal" \
            "./usr/bin/vo3" \
            "./usr/lib/vo3/vo3-snapshot" \
            "./usr/share/applications/vo3-pedal.desktop" \
            "./usr/share/icons/hicolor/scalable/apps/vo3-pedal.svg" \
            "./usr/share/man/man1/vo3.1.gz" \
            "./usr/share/man/man1/vo3-pedal.1.gz" \
            "./usr/share/doc/vo3-eq/copyright"; do
    grep -qF -- "$path" <<< "$listing" || { echo "the package lacks $path"; exit 1; }
done
echo "every format at its place"

archived="$(cmake -E tar tf "$archive")"
for path in manifest.ttl vo3-eq.ttl presets.ttl vo3-eq.so modgui.ttl \
            modgui/icon.html modgui/stylesheet.css modgui/script.js modgui/fader.svg modgui/screenshot.png modgui/thumbnail-mono.png; do
    grep -qxF -- "VO-3 EQ.lv2/$path" <<< "$archived" || { echo "the bundle archive lacks VO-3 EQ.lv2/$path"; exit 1; }
done
# For pedalboards: no window, neither its library nor a word of it in the descriptions.
if grep -q -- "vo3-eq-ui" <<< "$archived"; then echo "the bundle archive holds the window"; exit 1; fi
unpacked_zip="$(mktemp -d)"
(cd "$unpacked_zip" && cmake -E tar xf "$archive")
if grep -qE "ui:(ui|binary|X11UI)\b" "$unpacked_zip/VO-3 EQ.lv2/manifest.ttl" "$unpacked_zip/VO-3 EQ.lv2/vo3-eq.ttl"; then
    echo "the bundle archive's descriptions name a window"; exit 1
fi
rm -rf "$unpacked_zip"
echo "the LV2 bundle archive holds the bundle for pedalboards, without the window"

dpkg-deb -f "$deb" Depends | grep -q "libc6" || { echo "no computed dependencies"; exit 1; }

lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: no errors, no warnings"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# Every program and library in it is for the package's machine, stripped.
while IFS= read -r -d '' file; do
    header="$(readelf --file-header "$file" 2>/dev/null)" || continue
    grep -qF "Machine:                           $machine" <<< "$header" || { echo "$file is not for $architecture"; exit 1; }
    ! readelf --section-headers "$file" | grep -qF ".symtab" || { echo "$file is not stripped"; exit 1; }
done < <(find "$root" -type f -print0)
echo "every binary is for $architecture and stripped"

bundle="$root/usr/lib/lv2/VO-3 EQ.lv2"
presets="$root/usr/share/vst3/presets/Dezovod Vovuda/VO-3 EQ"

# Runs the tests FILTER selects in a test program on the unpacked package;
# a filter that selects nothing fails.
run_on_package() {
    local program="$1" filter="$2" output
    output="$(VO3_TEST_BUNDLE="$root/usr/lib/vst3/VO-3 EQ.vst3" VO3_TEST_LV2_BUNDLE="$bundle" VO3_TEST_TOOL="$root/usr/bin/vo3" \
              VO3_TEST_VSTPRESETS="$presets" VO3_TEST_CLAP="$root/usr/lib/clap/Dezovod Vovuda/VO-3 EQ.clap" \
              "$here/../with-display.sh" "$program" --gtest_filter="$filter" 2>&1)" || { echo "$output"; return 1; }
    echo "$output" | tail -n 3
    grep -qE '^\[  PASSED  \] [1-9][0-9]* test' <<< "$output" || { echo "no test matched $filter in $program"; return 1; }
}

case "$mode" in
    hosts)
        run_on_package "$1" 'HostedBundle.ABandAtPlusFifteen*:HostedBundle.BothBypasses*:Vst3Factory.*:Lv2Plugin.*:Lv2DebianTools.*:FactoryVstPresets.*'
        run_on_package "$2" 'Vo3Render.TheSettingsHold*:Vo3Snapshot.Draws*:Vo3Presets.AVstPreset*:Vo3FactoryPresets.*'
        run_on_package "$3" 'ClapDescriptors.*:BothPlugIns/ClapPlaying.*:ClapState.*'
        ;;
    lv2)
        render="$1" native_bundle="$2" other_render="$3"
        shift 3
        bash "$here/compare-builds.sh" "$render" "$native_bundle" "$other_render" "$bundle" "$@"
        ;;
    *)
        echo "unknown mode $mode"; exit 2 ;;
esac
