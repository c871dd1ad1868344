#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The Windows installer under Wine, each case in a Wine prefix made fresh for
# it in WORK (with a home of its own there: Wine links Documents to the home
# folder). Wine's exit status says nothing of whether a program even started:
# every check reads the files and the registry, after `wineserver -w`, as the
# uninstaller finishes in the background.
#
#   check-installer.sh install WORK SETUP STAGE RENDER TESTS COMPARE VO3 FINDER
#       installs silently: every file as built, byte for byte, the Start-menu
#       entry and the entry in the list of programs (64-bit registry); the
#       installed VST3 then plays through the VST3 host (RENDER), loads in it
#       with the installed presets and draws its window (TESTS, COMPARE, VO3:
#       as wine.sh window), and the standalone starts (FINDER); then the
#       entry's quiet uninstall command removes it all but a preset of the
#       user's and the standalone's settings.
#   check-installer.sh pages WORK SETUP STAGE CLICKER
#       goes through the installer's pages taking every default (CLICKER:
#       vo3-click-through.exe; pictures of the pages in WORK/pages): welcome,
#       licence, components, folder, installing, finish (naming what was
#       installed); all of it installed; then the uninstaller's pages, and all
#       of it gone; then, over a VST3 installed alone, the pages start with
#       the VST3 alone ticked, and the finish page names it alone.
#   check-installer.sh components WORK SETUP STAGE
#       /COMPONENTS= installs what it names and nothing else, in any letter
#       case and quoted as PowerShell and cmd quote it (with /D= quoted too),
#       and the uninstaller removes only that, also after an installation
#       whose folder was deleted by hand; a name that is not a component
#       installs nothing; factory presets the user copied into Documents from
#       the zip are not installed a second time, unless named.
#   check-installer.sh upgrade WORK SETUP STAGE MAKENSIS SCRIPT PRODUCT COMPANY
#       over an older build (made here from the same files, as version 0.9.0)
#       and over itself, the installer leaves one entry and its own files;
#       over a newer one (2.0.0) it installs nothing and ends with status
#       1638, unless /DOWNGRADE.
#
# STAGE is the folder the installer was made from (the build's files).
set -euo pipefail

command="$1" work="$2" setup="$3" stage="$4"
shift 4
here="$(cd "$(dirname "$0")" && pwd)"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=-all
# No .NET or browser engine to offer; no menu entries made on this machine for the Start menu's.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
export HOME="$work/home"
export WINEPREFIX="$work/prefix"
trap '"$wineserver" -k 2> /dev/null || true' EXIT

drive="$WINEPREFIX/drive_c"
vst3="$drive/Program Files/Common Files/VST3/VO-3 EQ.vst3"
clap="$drive/Program Files/Common Files/CLAP/Dezovod Vovuda/VO-3 EQ.clap"
program="$drive/Program Files/VO-3 EQ"
presets="$drive/ProgramData/VST3 Presets/Dezovod Vovuda/VO-3 EQ"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/VO-3 EQ.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VO-3 EQ'
version="$(sed -n '1s/^VO-3 EQ \([^ ]*\) .*/\1/p' "$stage/README.txt")"
[ -n "$version" ] || { echo "no version in $stage/README.txt"; exit 1; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

fresh_prefix() {
    "$wineserver" -k 2> /dev/null || true
    rm -rf "$work"
    mkdir -p "$HOME"
    bash "$here/wine.sh" prefix "$WINEPREFIX"
}

install() {   # install SETUP [OPTIONS...]
    local installer="$1"; shift
    "$wine" "$installer" /S "$@" || true
    "$wineserver" -w
}

# The entry's own quiet uninstall command, as Windows runs it. NSIS's
# uninstaller runs on in a copy of itself after the command returns, and
# removes the entry last: waited for, up to a minute, on a loaded machine.
uninstall() {
    local quiet
    quiet="$(registry QuietUninstallString)"
    [[ "$quiet" =~ ^\"([^\"]+)\"\ (.*)$ ]] || { fail "the quiet uninstall command is \"$quiet\""; return; }
    "$wine" "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]} || true
    "$wineserver" -w

    for _ in $(seq 120); do
        [ "$(entries)" = 0 ] && break
        sleep 0.5
    done
}

# One value of the uninstall entry in the 64-bit view, or nothing.
registry() {
    "$wine" reg query "$uninstall_key" /v "$1" /reg:64 2> /dev/null | tr -d '\r' |
        sed -n "s/^    $1    REG_[A-Z_]*    //p"
}

# How many entries in the list of programs, in both views, name the pedal.
entries() {
    "$wineserver" -w
    grep -c '^"DisplayName"="VO-3 EQ"' "$WINEPREFIX/system.reg" || true
}

# After vo3-click-through: the program it went through ends by itself, unless
# it was left on a page the clicker could not pass.
settle() {
    timeout 120 "$wineserver" -w || "$wineserver" -k 2> /dev/null || true
    wait
}

# The headings vo3-click-through saw, one page after another, and the finish page's text.
headings_of() { tr -d '\r' < "$1" | sed -n 's/^page [0-9]*: //p' | paste -sd '|'; }
finish_text_of() { tr -d '\r' < "$1" | sed -n 's/^text [0-9]*: //p' | tail -1; }

same_tree() { diff -r "$1" "$2" > /dev/null; }
absent() { [ ! -e "$1" ]; }
has_value() { [ "$(registry "$1")" = "$2" ]; }

same_listing() { local folder="$1"; shift; [ "$(ls "$folder" | sort)" = "$(printf '%s\n' "$@" | sort)" ]; }

installed_as_built() {   # installed_as_built [vst3] [clap] [standalone] [presets]
    local component wanted program_files=(LICENSE.txt README.txt Uninstall.exe)

    for component in vst3 clap standalone presets; do
        wanted=0
        [[ " $* " == *" $component "* ]] && wanted=1

        case "$component:$wanted" in
            vst3:1)       check "the VST3 bundle is the build's" same_tree "$stage/VO-3 EQ.vst3" "$vst3" ;;
            vst3:0)       check "no VST3 bundle" absent "$vst3" ;;
            clap:1)       check "the CLAP file is the build's" cmp -s "$stage/VO-3 EQ.clap" "$clap" ;;
            clap:0)       check "no CLAP file" absent "$clap" ;;
            standalone:1) check "the standalone is the build's" cmp -s "$stage/VO-3 EQ.exe" "$program/VO-3 EQ.exe"
                          check "the Start menu starts it" grep -aq 'C:\\Program Files\\VO-3 EQ\\VO-3 EQ.exe' "$shortcut"
                          program_files+=("VO-3 EQ.exe") ;;
            standalone:0) check "no standalone" absent "$program/VO-3 EQ.exe"
                          check "no Start-menu entry" absent "$shortcut" ;;
            presets:1)    check "the factory presets are the build's" same_tree "$stage/Presets" "$presets" ;;
            presets:0)    check "no factory presets" absent "$presets" ;;
        esac
    done

    check "the licence is the build's" cmp -s "$stage/LICENSE.txt" "$program/LICENSE.txt"
    check "the README is the build's" cmp -s "$stage/README.txt" "$program/README.txt"
    check "every line of the README ends in CR LF" \
        [ "$(tr -cd '\n' < "$program/README.txt" | wc -c)" = "$(grep -c $'\r$' "$program/README.txt")" ]
    check "the program folder holds ${program_files[*]}, nothing more" same_listing "$program" "${program_files[@]}"
    check "one entry in the list of programs" [ "$(entries)" = 1 ]
    check "the entry is version $version" has_value DisplayVersion "$version"
}

nothing_left() {
    check "no VST3 bundle left" absent "$vst3"
    check "no CLAP file left, nor its maker's folder" absent "$(dirname "$clap")"
    check "no program folder left" absent "$program"
    check "no Start-menu entry left" absent "$shortcut"
    check "no factory presets left" absent "$presets/Flat.vstpreset"
    check "no entry in the list of programs left" [ "$(entries)" = 0 ]
}

case "$command" in
    install)
        render="$1" tests="$2" compare="$3" vo3="$4" finder="$5"
        fresh_prefix
        check "the installer is a 64-bit program, which a 32-bit Windows refuses to start" \
            bash -c 'x86_64-w64-mingw32-objdump -f "$1" | grep -q "file format pei-x86-64"' - "$setup"
        install "$setup"
        installed_as_built vst3 clap standalone presets

        check "the bundle shows its icon (desktop.ini)" grep -q 'IconResource=Plugin.ico' "$vst3/desktop.ini"
        for field in "DisplayName=VO-3 EQ" "Publisher=Dezovod Vovuda" "InstallLocation=C:\\Program Files\\VO-3 EQ" \
                     "DisplayIcon=C:\\Program Files\\VO-3 EQ\\Uninstall.exe,0" \
                     "UninstallString=\"C:\\Program Files\\VO-3 EQ\\Uninstall.exe\"" \
                     "QuietUninstallString=\"C:\\Program Files\\VO-3 EQ\\Uninstall.exe\" /S" \
                     "NoModify=0x1" "NoRepair=0x1"; do
            check "the entry's ${field%%=*} is ${field#*=}" has_value "${field%%=*}" "${field#*=}"
        done

        # Within a few KB of what lies in the four places.
        installed_kb=$(find "$vst3" "$clap" "$program" "$presets" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int(bytes / 1024) }')
        estimated_kb=$(( $(registry EstimatedSize) ))
        check "the entry's size, ${estimated_kb} KB, is what was installed (${installed_kb} KB)" \
            [ $(( estimated_kb - installed_kb )) -ge -16 -a $(( estimated_kb - installed_kb )) -le 16 ]
        check "nothing in the 32-bit view of the registry" \
            bash -c '! "$1" reg query "$2" /reg:32 2> /dev/null | grep -q DisplayName' - "$wine" "$uninstall_key"

        # The installed plug-in, as a host finds it.
        windows_vst3='C:\Program Files\Common Files\VST3\VO-3 EQ.vst3'
        check "the installed VST3 plays as the definition" \
            bash "$here/wine.sh" run "$WINEPREFIX" "$render" --definition "$windows_vst3"
        check "the installed VST3 loads the installed presets and draws its window" \
            env VO3_TEST_BUNDLE="$windows_vst3" VO3_VSTPRESETS='C:\ProgramData\VST3 Presets\Dezovod Vovuda\VO-3 EQ' GTEST_FILTER='-ClapOnWindows.*' \
                bash "$here/wine.sh" window "$WINEPREFIX" "$tests" "$compare" "$vo3"
        check "the installed CLAP draws its window" \
            env VO3_TEST_CLAP='C:\Program Files\Common Files\CLAP\Dezovod Vovuda\VO-3 EQ.clap' GTEST_FILTER='ClapOnWindows.*' \
                bash "$here/wine.sh" window "$WINEPREFIX" "$tests" "$compare" "$vo3"
        check "the installed standalone starts" \
            bash "$here/wine.sh" standalone "$WINEPREFIX" 'C:\Program Files\VO-3 EQ\VO-3 EQ.exe' "$finder"

        # What is the user's: a preset beside the factory ones, one in their
        # Documents, and the settings the standalone saved as it closed.
        settings="$(find "$drive/users" -path '*/AppData/Roaming/VO-3 EQ/VO-3 EQ.settings' | head -1)"
        check "the standalone saved its settings" [ -n "$settings" ]
        cp "$presets/Flat.vstpreset" "$presets/Mine.vstpreset"
        mine="$HOME/VST3 Presets/Dezovod Vovuda/VO-3 EQ/Mine too.vstpreset"
        mkdir -p "$(dirname "$mine")"
        cp "$presets/Dark Fuzz.vstpreset" "$mine"
        check "the user's Documents are their home here" [ -e "$drive/users/$(whoami)/Documents/VST3 Presets/Dezovod Vovuda/VO-3 EQ/Mine too.vstpreset" ]

        uninstall
        nothing_left
        check "the user's preset beside the factory ones stays, alone" [ "$(ls "$presets")" = Mine.vstpreset ]
        check "the user's preset in Documents stays" [ -e "$mine" ]
        check "the standalone's settings stay" [ -n "$settings" -a -e "$settings" ]
        ;;

    pages)
        clicker="$1"
        fresh_prefix
        mkdir -p "$work/pages"
        "$wine" "$setup" &
        "$wine" "$clicker" "VO-3 EQ $version Setup" 120 "$work/pages" | tee "$work/pages.log" || true
        settle

        check "the pages: $(headings_of "$work/pages.log")" \
            [ "$(headings_of "$work/pages.log")" = "Welcome to VO-3 EQ $version Setup|License Agreement|Choose Components|Choose Install Location|Installation Complete|Completing VO-3 EQ $version Setup" ]
        installed_as_built vst3 clap standalone presets

        # The uninstaller, started as the list of programs starts it.
        mkdir -p "$work/uninstaller-pages"
        "$wine" 'C:\Program Files\VO-3 EQ\Uninstall.exe' &
        "$wine" "$clicker" "VO-3 EQ $version Uninstall" 120 "$work/uninstaller-pages" | tee "$work/uninstaller-pages.log" || true
        settle
        check "the uninstaller's pages: $(headings_of "$work/uninstaller-pages.log")" \
            [ "$(headings_of "$work/uninstaller-pages.log")" = "Uninstall VO-3 EQ $version|Uninstallation Complete" ]
        nothing_left

        # The finish page's lines, joined by " / " (the clicker's).
        vst3_line="- the VST3 plug-in, in C:\\Program Files\\Common Files\\VST3: let your host rescan its plug-ins to find it"
        clap_line="- the CLAP plug-in, in C:\\Program Files\\Common Files\\CLAP: let your host rescan its plug-ins to find it"
        standalone_line="- the standalone pedal, in the Start menu"
        presets_line="- the factory presets, in the host's preset menu for VO-3 EQ"
        finish_end=" /  / Click Finish to close Setup."
        check "the finish page named all four: $(finish_text_of "$work/pages.log")" \
            [ "$(finish_text_of "$work/pages.log")" = "Installed:  / $vst3_line / $clap_line / $standalone_line / $presets_line$finish_end" ]

        # Over a VST3 installed alone, the pages start with what is installed.
        install "$setup" /COMPONENTS=vst3
        mkdir -p "$work/pages-again"
        "$wine" "$setup" &
        "$wine" "$clicker" "VO-3 EQ $version Setup" 120 "$work/pages-again" | tee "$work/pages-again.log" || true
        settle
        installed_as_built vst3
        check "the finish page named the VST3 alone: $(finish_text_of "$work/pages-again.log")" \
            [ "$(finish_text_of "$work/pages-again.log")" = "Installed:  / $vst3_line$finish_end" ]
        uninstall
        nothing_left
        ;;

    components)
        fresh_prefix

        # "Presets, VST3" has a space, so Wine quotes it on the command line as PowerShell does.
        for choice in vst3 clap standalone presets "Presets,VST3" "presets, Vst3" "CLAP,standalone"; do
            echo "-- /COMPONENTS=$choice"
            install "$setup" "/COMPONENTS=$choice"
            installed_as_built $(echo "$choice" | tr 'A-Z,' 'a-z ')
            uninstall
            nothing_left
        done

        # Typed into cmd, each option quoted, the folder with a space in it.
        echo "-- from cmd: \"/COMPONENTS=standalone\" \"/D=C:\\Other Place\\VO-3 EQ\""
        elsewhere="$drive/Other Place/VO-3 EQ"
        printf '"%s" /S "/COMPONENTS=standalone" "/D=C:\\Other Place\\VO-3 EQ"\r\n' "$("$wine" winepath -w "$setup" 2> /dev/null | tr -d '\r')" > "$work/typed.bat"
        "$wine" cmd /c "$("$wine" winepath -w "$work/typed.bat" 2> /dev/null | tr -d '\r')" > /dev/null || true
        "$wineserver" -w
        check "cmd's quoted /D= put the standalone in the folder it names" cmp -s "$stage/VO-3 EQ.exe" "$elsewhere/VO-3 EQ.exe"
        check "cmd's quoted /COMPONENTS= installed the standalone alone" bash -c '[ ! -e "$1" ] && [ ! -e "$2" ] && [ ! -e "$3" ] && [ ! -e "$4" ]' - "$vst3" "$presets" "$program" "$clap"
        uninstall
        check "the uninstaller removed the folder named" absent "$elsewhere"
        nothing_left

        # The factory presets, copied by the user from the zip into their Documents.
        documents="$HOME/VST3 Presets/Dezovod Vovuda/VO-3 EQ"
        mkdir -p "$documents"
        cp "$stage"/Presets/*.vstpreset "$documents/"
        install "$setup"
        check "presets already in Documents are not installed a second time" absent "$presets"
        check "the rest is installed" bash -c '[ -e "$1" ] && [ -e "$2" ] && [ -e "$3" ]' - "$vst3/Contents/x86_64-win/VO-3 EQ.vst3" "$program/VO-3 EQ.exe" "$clap"
        uninstall
        install "$setup" /COMPONENTS=presets
        check "named, they are installed all the same" same_tree "$stage/Presets" "$presets"
        uninstall
        nothing_left
        rm -rf "$HOME/VST3 Presets"

        # A bundle the user copied by hand stays when the installer did not put it there.
        mkdir -p "$(dirname "$vst3")"
        cp -r "$stage/VO-3 EQ.vst3" "$vst3"
        install "$setup" /COMPONENTS=standalone
        uninstall
        check "a VST3 bundle copied by hand stays" same_tree "$stage/VO-3 EQ.vst3" "$vst3"
        rm -rf "$vst3"

        # An installation whose folder was deleted by hand: the next one's entry lists only its own components.
        install "$setup"
        rm -rf "$program"
        install "$setup" /COMPONENTS=standalone
        check "the entry lists the standalone alone" \
            bash -c '[ "$1" = 0x1 ] && [ -z "$2" ] && [ -z "$3" ] && [ -z "$4" ]' - \
                "$(registry InstalledStandalone)" "$(registry InstalledVst3)" "$(registry InstalledPresets)" "$(registry InstalledClap)"
        uninstall
        rm -rf "$vst3" "$presets" "$(dirname "$clap")"

        for choice in "vst3,fuzz" ""; do
            echo "-- /COMPONENTS=$choice"
            status=0
            "$wine" "$setup" /S "/COMPONENTS=$choice" || status=$?
            "$wineserver" -w
            check "the installer ends with status 2 (it was $status)" [ "$status" = 2 ]
            nothing_left
        done
        ;;

    upgrade)
        makensis="$1" script="$2" product="$3" company="$4"   # the product's name and maker, as the build gives them
        fresh_prefix

        # The same installer, made as an earlier version: its README says so.
        cp -r "$stage" "$work/old-stage"
        sed -i "1s/$version/0.9.0/" "$work/old-stage/README.txt"
        "$makensis" -V2 -DVERSION=0.9.0 "-DPRODUCT=$product" "-DCOMPANY=$company" "-DSTAGE=$work/old-stage" "-DOUTFILE=$work/old-setup.exe" "$script"

        echo "-- 0.9.0, all of it"
        install "$work/old-setup.exe"
        check "the earlier version is in the list of programs" has_value DisplayVersion 0.9.0

        echo "-- $version over 0.9.0, without the standalone"
        install "$setup" /COMPONENTS=vst3,presets
        installed_as_built vst3 presets

        echo "-- $version over $version, all of it"
        install "$setup"
        installed_as_built vst3 clap standalone presets
        uninstall
        nothing_left

        # A newer version is not replaced without asking; silently, not without /DOWNGRADE.
        cp -r "$stage" "$work/new-stage"
        sed -i "1s/$version/2.0.0/" "$work/new-stage/README.txt"
        "$makensis" -V2 -DVERSION=2.0.0 "-DPRODUCT=$product" "-DCOMPANY=$company" "-DSTAGE=$work/new-stage" "-DOUTFILE=$work/new-setup.exe" "$script"
        install "$work/new-setup.exe"

        echo "-- $version over 2.0.0"
        status=0
        "$wine" "$setup" /S || status=$?
        "$wineserver" -w
        # Wine hands on the low byte of a Windows status: 1638 shows as 102.
        check "the installer ends with status 1638 (it was $status)" [ "$status" = $((1638 % 256)) ]
        check "2.0.0 is still installed" has_value DisplayVersion 2.0.0
        check "its README still says 2.0.0" grep -q "^VO-3 EQ 2.0.0 " "$program/README.txt"

        echo "-- $version over 2.0.0, /DOWNGRADE"
        install "$setup" /downgrade
        installed_as_built vst3 clap standalone presets
        uninstall
        nothing_left
        ;;

    *)
        echo "unknown command $command"; exit 2 ;;
esac

echo "$failures failed"
[ "$failures" -eq 0 ]
