#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack, listed, checked with
# lintian, unpacked into a scratch root, and its plug-ins and tool put to work
# there by the same host tests that check the build.
#
#   check-package.sh BUILD_DIR HOST_TESTS
set -euo pipefail

build="$1"
host_tests="$2"
cd "$build"

cpack -G DEB > package.log 2>&1 || { cat package.log; exit 1; }
deb="$(ls -t vo3-eq_*_*.deb | head -n 1)"
echo "built $deb"

listing="$(dpkg-deb -c "$deb")"
for path in "./usr/lib/vst3/VO-3 EQ.vst3/Contents/x86_64-linux/VO-3 EQ.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq-ui.so" \
            "./usr/lib/lv2/VO-3 EQ.lv2/manifest.ttl" \
            "./usr/lib/lv2/VO-3 EQ.lv2/vo3-eq.ttl" \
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

dpkg-deb -f "$deb" Depends | grep -q "libc6" || { echo "no computed dependencies"; exit 1; }

lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

VO3_TEST_BUNDLE="$root/usr/lib/vst3/VO-3 EQ.vst3" \
VO3_TEST_LV2_BUNDLE="$root/usr/lib/lv2/VO-3 EQ.lv2" \
VO3_TEST_TOOL="$root/usr/bin/vo3" \
    "$(dirname "$0")/../with-display.sh" "$host_tests" \
    --gtest_filter='HostedBundle.ABandAtPlusFifteen*:HostedBundle.BothBypasses*:Vst3Factory.*:Lv2Plugin.*:Lv2DebianTools.*:Vo3Render.TheSettingsHold*:Vo3Snapshot.Draws*:Vo3Presets.AVstPreset*'
