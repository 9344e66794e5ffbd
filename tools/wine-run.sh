#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CMake's emulator for the Windows build: runs one Windows program under Wine, bounded, and
# only in a Wine prefix laid out by the rules of tools/wine-prefix.sh. With WINEPREFIX set
# (tools/windows-tests.sh sets it, with a pseudo-terminal behind COM1, COM7 and COM8), that
# prefix, which must carry the mark of those rules; otherwise the build's own prefix,
# BUILD_DIR/wine/prefix (BUILD_DIR: the nearest folder above the program with a
# CMakeCache.txt), laid out and booted the first time with no COM port leading anywhere, so
# that "ctest --preset windows" runs on its own after a Windows build.
#
# Usage: tools/wine-run.sh PROGRAM [ARGUMENT...]
#        (TARVIK_WINE_TIMEOUT: seconds the program may run, default 600)
set -euo pipefail
# shellcheck source=tools/wine-prefix.sh
source "$(dirname "$0")/wine-prefix.sh"

if [ $# -lt 1 ]; then
    say "usage: $0 PROGRAM [ARGUMENT...]"
    exit 2
fi

wine_environment
if [ -z "${WINEPREFIX-}" ]; then
    build=$(dirname "$(realpath "$1")")
    until [ -f "$build/CMakeCache.txt" ]; do
        if [ "$build" = / ]; then
            say "$1 lies in no build folder, and WINEPREFIX names no prepared prefix"
            exit 1
        fi
        build=$(dirname "$build")
    done
    mkdir -p "$build/wine/tmp"
    # Wine's server keeps its socket in a folder under TMPDIR and leaves the folder behind.
    export TMPDIR=$build/wine/tmp WINEPREFIX=$build/wine/prefix
    # Tests run in parallel: the first lays the prefix out while the others wait.
    exec 9>"$build/wine/lock"
    flock 9
    if [ ! -f "$WINEPREFIX/$marker" ]; then
        if [ -e "$WINEPREFIX" ]; then
            say "$WINEPREFIX is there but was never checked; remove it to start afresh"
            exit 1
        fi
        say "laying out the Wine prefix $WINEPREFIX (no COM port leads anywhere)"
        (export HOME=$build/wine; boot_prefix "$no_pty") >"$build/wine/boot.log" 2>&1 || {
            cat "$build/wine/boot.log" >&2
            say "the Wine prefix could not be prepared"
            exit 1
        }
    fi
    flock -u 9
    exec 9>&-
    export HOME=$build/wine
elif [ ! -f "$WINEPREFIX/$marker" ]; then
    say "Windows programs run only in a Wine prefix laid out by tools/wine-prefix.sh;"
    say "$WINEPREFIX carries no mark of it"
    exit 1
fi

if ! check_com_entries "$WINEPREFIX" "$(cat "$WINEPREFIX/$marker")"; then
    say "a COM port of $WINEPREFIX leads somewhere else; not starting $1"
    exit 1
fi
unset WAYLAND_DISPLAY
if [ -n "${TARVIK_WINE_DISPLAY-}" ]; then
    export DISPLAY=$TARVIK_WINE_DISPLAY
else
    unset DISPLAY
fi
exec timeout -k 10 "${TARVIK_WINE_TIMEOUT:-600}" "$wine" "$@"
