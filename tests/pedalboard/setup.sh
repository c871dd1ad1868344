#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the board's tests ready in the build: mod-ui and mod-host from the kit,
# unpacked and built; puppeteer-core from the npm registry, at the locked version.
# Again, it does only what changed.
#   setup.sh KIT WORK NODE_FOLDER
set -eu
kit=$1 work=$2 node=$3; here=$(cd "$(dirname "$0")" && pwd)

sh "$kit/setup.sh" "$work" >/dev/null
[ -x "$work/mod-host/mod-host" ] || { echo "mod-host did not build in $work"; exit 1; }

command -v npm >/dev/null || { echo "needs Node.js with npm"; exit 1; }
mkdir -p "$node"
if ! cmp -s "$here/package-lock.json" "$node/package-lock.json" || [ ! -d "$node/node_modules/puppeteer-core" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$node/"
    (cd "$node" && npm ci --no-audit --no-fund --loglevel=error)
fi
echo "mod-ui, mod-host and puppeteer-core ready"
