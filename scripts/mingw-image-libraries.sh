#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Builds libjpeg-turbo and libpng for Windows (64-bit, MinGW-w64, static) from
# Debian's own source packages, into PREFIX/include and PREFIX/lib. Debian's
# JUCE leaves its bundled image code out and expects the system's libraries,
# and Debian ships none for MinGW. Done once: a finished PREFIX is kept.
#
#   scripts/mingw-image-libraries.sh PREFIX
#
# The sources come through apt from the archive the machine already trusts
# (its signed index checks every file), with an index of their own under
# PREFIX: the machine's apt configuration is left as it is.
set -euo pipefail

prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
[ -f "$prefix/.built" ] && exit 0

work="$prefix/work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/sources"

echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    > "$work/apt/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_options[@]}" -qq update
(cd "$work/sources" && apt-get "${apt_options[@]}" -qq source --download-only libjpeg-turbo libpng1.6 > /dev/null)

for dsc in "$work/sources"/*.dsc; do
    (cd "$work/sources" && dpkg-source --no-check -x "$(basename "$dsc")" > /dev/null)
done

toolchain=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
           -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
jobs="$(nproc)"

# libjpeg-turbo, without its SIMD code (that needs nasm). Its `boolean` is
# Windows' own unsigned char; JUCE includes it inside a namespace of its own
# after Windows' headers, so it must be declared there too, not skipped when
# Windows' headers came first.
jpeg_source="$(ls -d "$work"/sources/libjpeg-turbo-*/)"
cmake -S "$jpeg_source" -B "$work/jpeg" "${toolchain[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
      -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF > /dev/null
sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$work/jpeg/jconfig.h"
grep -qx "typedef unsigned char boolean;" "$work/jpeg/jconfig.h" || { echo "libjpeg's jconfig.h is not as expected" >&2; exit 1; }
cmake --build "$work/jpeg" --parallel "$jobs" > /dev/null
cmake --install "$work/jpeg" > /dev/null
# JUCE reads libjpeg's internals too.
cp "$jpeg_source/jpegint.h" "$prefix/include/"

# libpng, on MinGW's zlib.
png_source="$(ls -d "$work"/sources/libpng1.6-*/)"
cmake -S "$png_source" -B "$work/png" "${toolchain[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
      -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > /dev/null
cmake --build "$work/png" --parallel "$jobs" > /dev/null
cmake --install "$work/png" > /dev/null

rm -rf "$work"
touch "$prefix/.built"
echo "MinGW image libraries in $prefix"
