#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the factory .vstpreset files into a preset folder that is also the
# user's own: VST3 hosts save the user's presets there. So nothing else in it
# is touched, each file is written beside its target and moved into place,
# and a file of a factory preset's name that was changed since it was
# installed (a user saved over it) is kept, and said so.
#
#   install-presets.sh FROM_FOLDER TO_FOLDER
#
# TO_FOLDER/.factory-presets.sha256 records what was installed, to tell.
set -euo pipefail

from="$1"
to="$2"
record="$to/.factory-presets.sha256"
mkdir -p "$to"

for file in "$from"/*.vstpreset; do
    name="$(basename "$file")"
    target="$to/$name"

    if [ -e "$target" ] && ! cmp -s "$file" "$target"; then
        found="$(sha256sum < "$target" | cut -d' ' -f1)"

        if ! grep -qxF "$found  $name" "$record" 2> /dev/null; then
            echo "  kept $target: a preset of yours by this name (not the one installed before)"
            continue
        fi
    fi

    cp "$file" "$target.installing.$$"
    mv -f "$target.installing.$$" "$target"
    echo "  $target"
done

(cd "$from" && sha256sum -- *.vstpreset) > "$record.installing.$$"
mv -f "$record.installing.$$" "$record"
