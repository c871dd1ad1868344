#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# scripts/install-presets.sh as build-and-install.sh uses it, into a preset
# folder that is also the user's: a first install, then an update over a
# preset the user saved there and a factory one the user saved over.
#
#   check-install-presets.sh FACTORY_FOLDER
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
install="$here/../../scripts/install-presets.sh"
factory="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
to="$work/presets/Dezovod Vovuda/VO-3 EQ"
fail() { echo "FAILED: $*"; exit 1; }

bash "$install" "$factory" "$to" > /dev/null
for file in "$factory"/*.vstpreset; do
    cmp -s "$file" "$to/$(basename "$file")" || fail "$(basename "$file") not installed as made"
done
echo "a first install puts every factory preset in place"

# The user saves a preset of their own, and saves over a factory one.
printf 'my own lead sound' > "$to/My Lead.vstpreset"
printf 'my own solo' > "$to/Solo Boost.vstpreset"

# A newer build changes two factory presets.
update="$work/update"
cp -R "$factory" "$update"
printf 'a newer Flat' > "$update/Flat.vstpreset"
printf 'a newer Solo Boost' > "$update/Solo Boost.vstpreset"

said="$(bash "$install" "$update" "$to")"
grep -qF "kept $to/Solo Boost.vstpreset: a preset of yours by this name" <<< "$said" || fail "no word of the kept preset: $said"
[ "$(cat "$to/Solo Boost.vstpreset")" = "my own solo" ] || fail "the user's Solo Boost was replaced"
[ "$(cat "$to/My Lead.vstpreset")" = "my own lead sound" ] || fail "the user's own preset was touched"
[ "$(cat "$to/Flat.vstpreset")" = "a newer Flat" ] || fail "an unchanged factory preset was not updated"
cmp -s "$update/Warm Jazz.vstpreset" "$to/Warm Jazz.vstpreset" || fail "Warm Jazz not in place"
leftovers="$(find "$to" -name '*.installing.*')"
[ -z "$leftovers" ] || fail "files left half-way: $leftovers"
echo "an update keeps the user's presets and what they saved over, and updates the rest"

# Once the user's file is gone, the factory one comes back.
rm "$to/Solo Boost.vstpreset"
bash "$install" "$update" "$to" > /dev/null
[ "$(cat "$to/Solo Boost.vstpreset")" = "a newer Solo Boost" ] || fail "a removed factory preset did not come back"
echo "a factory preset the user removed comes back with the next install"
