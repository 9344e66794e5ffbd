#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that Tarvik needs for one purpose:
#   tools/setup.sh demo    build and start the demo: compiler, CMake, Qt, a virtual display
#   tools/setup.sh test    build and run every test (the default): all of the above, and the
#                          test libraries, the Windows cross-build and Wine, the package tools
set -euo pipefail

purpose=${1:-test}

demo_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev fonts-dejavu-core libpugixml-dev
    libminizip-dev zlib1g-dev libdeflate-dev libsndfile1-dev libasound2-dev libpulse-dev
    xvfb xauth
)
test_packages=(
    "${demo_packages[@]}"
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    x11-utils
    clang-tidy
    g++-mingw-w64-x86-64 wine64
    desktop-file-utils dpkg-dev file lintian appstream man-db imagemagick
    python3 valgrind e2fsprogs
    libz-mingw-w64-dev sigrok-cli lirc clang libclang-rt-14-dev
    libasound2-plugins pulseaudio alsa-utils
    nsis debootstrap git
)

# The demo takes only what it names; the tests keep Debian's recommendations (Wine's fonts
# among them).
case $purpose in
    demo) packages=("${demo_packages[@]}") apt_options=(--no-install-recommends) ;;
    test) packages=("${test_packages[@]}") apt_options=() ;;
    *)
        echo "usage: $0 [demo|test]" >&2
        exit 2
        ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "tools/setup.sh: these packages are missing and neither root nor sudo is at hand: ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -q "${apt_options[@]}" "${missing[@]}"
