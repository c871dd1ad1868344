#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The LV2 audio library carries the engine alone: like the lean LV2 plug-ins
# Debian ships, it needs the C library and its maths and nothing else, and
# stripped it weighs no more than a limit.
#
#   check-lean-library.sh LIBRARY STRIP MAXIMUM_BYTES
set -euo pipefail
library=$1 strip=$2 maximum=$3

needed=$(readelf --dynamic "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "needs: $(echo $needed)"
status=0

for name in $needed; do
    case "$name" in
        libc.so.*|libm.so.*|ld-linux*) ;;
        *) echo "needs $name: only the C library and libm belong in the audio library"; status=1 ;;
    esac
done

stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
"$strip" --strip-unneeded -o "$stripped" "$library"
size=$(stat -c %s "$stripped")
echo "stripped: $size bytes (at most $maximum)"
[ "$size" -le "$maximum" ] || { echo "too heavy"; status=1; }
exit $status
