#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches Debian's own minizip source (the source package of libminizip-dev, with Debian's
# patches applied) into FOLDER/minizip, for builds that have no minizip package: the
# MinGW-w64 cross build. tools/debian-source.sh fetches it (apt's source list, index and
# cache stay in FOLDER; the system's lists are not touched); only the files that the build
# compiles are kept. Does nothing when FOLDER/minizip/unzip.c is already there.
#
# Usage: tools/minizip-source.sh FOLDER
set -euo pipefail

folder=${1:?usage: tools/minizip-source.sh FOLDER}
files=(ioapi.c ioapi.h iowin32.c iowin32.h unzip.c unzip.h zip.c zip.h crypt.h)

if [ -f "$folder/minizip/unzip.c" ]; then
    exit 0
fi
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
source_dir=$folder/minizip-tree
rm -rf "$source_dir"
bash "$(dirname "$0")/debian-source.sh" minizip "$folder" minizip-tree
if [ ! -f "$source_dir/unzip.c" ]; then
    echo "minizip-source: no minizip source was unpacked in $source_dir" >&2
    exit 1
fi
mkdir -p "$folder/minizip.part"
for f in "${files[@]}"; do
    cp "$source_dir/$f" "$folder/minizip.part/$f"
done
mv "$folder/minizip.part" "$folder/minizip"
rm -rf "$source_dir"
