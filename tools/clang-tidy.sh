#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs clang-tidy (the checks in .clang-tidy) on every source of src/, app/, bench/ and
# tests/support/ that the given build compiles (and the headers of those folders that they
# include), and fails on any finding. TARVIK_TIDY_JOBS runs that many at once (default: one
# per processor).
#
# Usage: tools/clang-tidy.sh [BUILD_DIR]     (default build/default, configured with
#                                             CMAKE_EXPORT_COMPILE_COMMANDS)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build/default}
if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "$0: no $build_dir/compile_commands.json; configure with cmake --preset default first" >&2
    exit 2
fi
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [ -z "$tidy" ]; then
    echo "$0: clang-tidy is missing (Debian package clang-tidy)" >&2
    exit 1
fi

# The sources this build compiles: those of the compilation database under the folders.
mapfile -t sources < <(python3 "$(dirname "$0")/compiled-sources.py" "$build_dir/compile_commands.json" "$PWD")
if [ ${#sources[@]} -eq 0 ]; then
    echo "$0: no source of src/, app/, bench/ or tests/support/ in $build_dir/compile_commands.json" >&2
    exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# The build's warnings are GCC's; those that clang does not know (-Wlogical-op ...) are left
# to GCC.
printf '%s\n' "${sources[@]}" |
    xargs -P "${TARVIK_TIDY_JOBS:-$(nproc)}" -n 1 "$tidy" -p "$build_dir" --quiet \
        --extra-arg=-Wno-unknown-warning-option >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || grep -qE '(warning|error):' "$log"; then
    grep -E '(warning|error):' "$log" | sort -u
    echo "clang-tidy: findings in src/, app/, bench/ or tests/support/" >&2
    exit 1
fi
echo "clang-tidy: ${#sources[@]} sources clean"
