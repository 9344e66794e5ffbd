#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian's own minizip source (the source package of libminizip-dev, with Debian's
# patches applied) into FOLDER/minizip, for builds that have no minizip package: the
# MinGW-w64 cross build. apt's source list, index and cache stay in FOLDER; the system's
# lists are not touched. Does nothing when FOLDER/minizip/unzip.c is already there.
#
# Usage: tools/minizip-source.sh FOLDER
set -euo pipefail

folder=${1:?usage: tools/minizip-source.sh FOLDER}
mirror=${TARVIK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=${TARVIK_DEBIAN_SUITE:-bookworm}
files=(ioapi.c ioapi.h iowin32.c iowin32.h unzip.c unzip.h zip.c zip.h crypt.h)

if [ -f "$folder/minizip/unzip.c" ]; then
    exit 0
fi
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
apt_dir=$folder/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$folder/work"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
    >"$apt_dir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)
echo "minizip-source: fetching Debian's minizip source from $mirror $suite" >&2
apt-get -q "${apt_options[@]}" update >&2
(cd "$folder/work" && apt-get -q "${apt_options[@]}" source minizip >&2)
source_dir=$(find "$folder/work" -mindepth 1 -maxdepth 1 -type d -name 'minizip-*' | head -n 1)
if [ -z "$source_dir" ] || [ ! -f "$source_dir/unzip.c" ]; then
    echo "minizip-source: no minizip source was unpacked in $folder/work" >&2
    exit 1
fi
mkdir -p "$folder/minizip.part"
for f in "${files[@]}"; do
    cp "$source_dir/$f" "$folder/minizip.part/$f"
done
mv "$folder/minizip.part" "$folder/minizip"
rm -rf "$folder/work"
