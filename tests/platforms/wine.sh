#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows build's programs under Wine, as the tests run them: in a Wine
# prefix of the test run's own, made fresh by its first Windows test (so a
# DLL the programs need and Windows does not have shows as a failure), on the
# display the caller gives (tests/with-display.sh).
#
#   wine.sh prefix PREFIX                     makes a fresh, clean prefix
#   wine.sh run PREFIX PROGRAM [ARGS ...]     runs a program; its status is the test's
#   wine.sh standalone PREFIX EXE FINDER      starts the standalone, waits for its
#                                             window (FINDER: vo3-find-window.exe), closes it
#                                             (and the message saying it has no sound card)
#   wine.sh imports PREFIX BINARY ...         every DLL the binaries import is Windows' own
#   wine.sh window PREFIX TESTS COMPARE VO3   the plug-in's tests (TESTS: vo3_platforms_windows_tests.exe),
#                                             their capture of its window held to the
#                                             pedal `VO3 snapshot` draws here (COMPARE:
#                                             vo3-compare-capture)
#
# Every command ends the prefix's Wine processes when it is done.
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no .NET or browser engine to offer to install

command="$1"
export WINEPREFIX="$2"
shift 2

finish() { "$wineserver" -k 2> /dev/null || true; }
trap finish EXIT

case "$command" in
    prefix)
        finish
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        # Wine reports that it has no 32-bit part: this prefix is 64-bit only.
        "$wine" wineboot --init > "$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; exit 1; }
        "$wineserver" -w
        [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || { echo "no Windows in $WINEPREFIX"; exit 1; }
        echo "a fresh Wine prefix in $WINEPREFIX"
        ;;

    run)
        "$wine" "$@"
        ;;

    standalone)
        exe="$1" finder="$2"
        "$wine" "$exe" > "$WINEPREFIX.standalone.log" 2>&1 &
        standalone=$!
        status=0
        shown="$("$wine" "$finder" "VO-3 EQ" 60)" || status=1
        echo "$shown"

        # With no sound card (none under this Wine) it says so in a message
        # box, which holds the window until it is answered: answered, the
        # window is asked again.
        if [[ "$shown" == *"no audio device"* ]]; then
            "$wine" "$finder" "No audio device" 10 || status=1
            "$wine" "$finder" "VO-3 EQ" 10 || status=1
        fi

        # Asked to close, it ends by itself.
        for _ in $(seq 100); do
            kill -0 "$standalone" 2> /dev/null || break
            sleep 0.2
        done

        if kill -0 "$standalone" 2> /dev/null; then
            echo "the standalone did not close when asked"
            status=1
        fi

        exit $status
        ;;

    imports)
        system32="$WINEPREFIX/drive_c/windows/system32"
        status=0

        for binary in "$@"; do
            for dll in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p'); do
                if [ -z "$(find "$system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
                    echo "$(basename "$binary") needs $dll, which Windows does not have"
                    status=1
                fi
            done

            echo "$(basename "$binary"): $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
        done

        exit $status
        ;;

    window)
        tests="$1" compare="$2" vo3="$3"
        work="$(mktemp -d)"
        trap 'finish; rm -rf "$work"' EXIT
        VO3_CAPTURE="$work/capture.ppm" "$wine" "$tests"
        "$vo3" snapshot --png "$work/pedal.png" > /dev/null
        "$compare" "$work/pedal.png" "$work/capture.ppm"
        ;;

    *)
        echo "unknown command $command"; exit 2 ;;
esac
