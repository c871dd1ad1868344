#!/usr/bin/env bash
# Installs the Debian packages a job needs, and nothing when they are all there,
# so it is cheap to run again.
#
#   scripts/install-deps.sh build   what building and installing the plug-in needs
#   scripts/install-deps.sh test    that, and what the tests and benchmarks need
set -euo pipefail

build_packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev libjack-jackd2-dev libsndfile1-dev lv2-dev
)

test_packages=(
    clang libgtest-dev libbenchmark-dev
    fonts-dejavu-core xvfb libxtst-dev
    lilv-utils jalv jackd2 libsuil-dev sordi ecasound ardour pipewire pipewire-bin lintian dpkg-dev
)

case "${1:-test}" in
    build) packages=("${build_packages[@]}") ;;
    test)  packages=("${build_packages[@]}" "${test_packages[@]}") ;;
    *)     echo "usage: $0 build|test" >&2; exit 2 ;;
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

echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
