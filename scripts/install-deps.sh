#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Installs the Debian packages a job needs, and nothing when they are all there,
# so it is cheap to run again.
#
#   scripts/install-deps.sh build    what building and installing the plug-in needs
#   scripts/install-deps.sh quick    that, and what the main build's tests and benchmarks need
#   scripts/install-deps.sh full     that, and what the extra trees need: clang, the
#                                    builds for other machines and their emulators
#   scripts/install-deps.sh fuzz     the quick set and clang, for scripts/fuzz.sh
#   scripts/install-deps.sh arm64    what building everything for Debian arm64 needs
#   scripts/install-deps.sh windows  what building the VST3 and the standalone for Windows needs
#   scripts/install-deps.sh pedalboard  what mod-ui, mod-host and the browser showing them need
set -euo pipefail

build_libraries=(
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev libjack-jackd2-dev libsndfile1-dev
)

# dpf-source brings the CLAP 1.1 headers (in /usr/share/dpf/distrho/src/clap).
build_packages=(
    build-essential cmake pkg-config
    juce-modules-source lv2-dev dpf-source
    "${build_libraries[@]}"
)

# Everything for arm64: a cross compiler, qemu to run its programs, and the
# same libraries for that machine beside the machine's own (Debian forces the
# system's libjpeg and libpng into JUCE).
arm64_packages=(
    "${build_packages[@]}" crossbuild-essential-arm64 qemu-user-static lintian dpkg-dev googletest
    "${build_libraries[@]/%/:arm64}" libpng-dev:arm64 libjpeg-dev:arm64 libc6:arm64 libstdc++6:arm64
)

# Windows: MinGW-w64's compilers and zlib; dpkg-source unpacks Debian's
# sources of libjpeg and libpng, which are built for it; pefile reads back
# what Windows shows of its binaries; NSIS makes the installer.
windows_packages=(
    build-essential cmake juce-modules-source googletest dpkg-dev
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev python3-pefile nsis
)

# mod-ui, the web page of MOD-style pedalboards, and mod-host (from the kit in
# ../shared/modui), and the browser that shows the page; Node.js and npm, for
# puppeteer-core, are the machine's own.
pedalboard_packages=(
    python3-tornado python3-pil python3-serial python3-pycryptodome liblilv-dev
    libjack-jackd2-dev libasound2-dev lv2-dev libreadline-dev jackd2 chromium
)

# The main build's tests: the hosts they drive, a display, JACK, the package tools,
# the pedalboard's page.
quick_packages=(
    "${build_packages[@]}" "${pedalboard_packages[@]}"
    libgtest-dev googletest libbenchmark-dev
    fonts-dejavu-core xvfb libxtst-dev
    lilv-utils jalv jackd2 libsuil-dev sordi ecasound zam-plugins qtractor ardour pipewire pipewire-bin lintian dpkg-dev sox libsox-fmt-mp3
    ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
)

case "${1:-full}" in
    build)   packages=("${build_packages[@]}") ;;
    quick)   packages=("${quick_packages[@]}") ;;
    full)    packages=("${quick_packages[@]}" clang "${arm64_packages[@]}" "${windows_packages[@]}" wine64) ;;
    fuzz)    packages=("${quick_packages[@]}" clang) ;;
    arm64)   packages=("${arm64_packages[@]}") ;;
    windows) packages=("${windows_packages[@]}") ;;
    pedalboard) packages=("${pedalboard_packages[@]}") ;;
    *)       echo "usage: $0 build|quick|full|fuzz|arm64|windows|pedalboard" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing packages (${missing[*]}): run this as root or install sudo." >&2; exit 1; }
    as_root=(sudo)
fi

# Packages for another machine come from its architecture, added to dpkg's list once.
for package in "${missing[@]}"; do
    case "$package" in
        *:arm64) dpkg --print-foreign-architectures | grep -qx arm64 || "${as_root[@]}" dpkg --add-architecture arm64; break ;;
    esac
done

echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
