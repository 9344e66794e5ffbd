#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches the source of a Debian package (with Debian's patches applied) into FOLDER/NAME, for
# builds that have no package of it: the MinGW-w64 cross build. apt's source list, index and
# cache stay in FOLDER; the system's lists are not touched. Does nothing when FOLDER/NAME is
# already there.
#
# Usage: tools/debian-source.sh PACKAGE FOLDER NAME
#   PACKAGE  the Debian source package (libsndfile)
#   FOLDER   where apt's files and the unpacked source go
#   NAME     the folder under FOLDER that receives the source tree
set -euo pipefail

package=${1:?usage: tools/debian-source.sh PACKAGE FOLDER NAME}
folder=${2:?usage: tools/debian-source.sh PACKAGE FOLDER NAME}
name=${3:?usage: tools/debian-source.sh PACKAGE FOLDER NAME}
mirror=${TARVIK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=${TARVIK_DEBIAN_SUITE:-bookworm}

if [ -d "$folder/$name" ]; then
    exit 0
fi
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
apt_dir=$folder/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
work=$folder/$name.fetch
rm -rf "$work"
mkdir -p "$work"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
    >"$apt_dir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)
echo "debian-source: fetching Debian's $package source from $mirror $suite" >&2
apt-get -q "${apt_options[@]}" update >&2
(cd "$work" && apt-get -q "${apt_options[@]}" source "$package" >&2)
source_dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
if [ -z "$source_dir" ]; then
    echo "debian-source: no $package source was unpacked in $work" >&2
    exit 1
fi
mv "$source_dir" "$folder/$name"
rm -rf "$work"
