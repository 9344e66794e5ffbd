#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (the fuzz preset) and runs each one for a bounded
# time from its seed corpus; fails on any crash, sanitizer finding or input slower than the
# per-input limit.
#
# Usage: tools/fuzz.sh [SECONDS per fuzzer, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
build=build/fuzz

cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j "${FUZZ_JOBS:-4}" --target protocols_fuzzer protocols_fuzz_seeds

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The protocols' readers: a frame of every protocol as seeds; inputs up to 2048 levels; any
# input that takes longer than 2 s is a hang.
"$build/tests/fuzz/protocols_fuzz_seeds" "$work/protocols"
echo "fuzzing the protocol readers for $seconds s"
timeout $((seconds + 60)) "$build/tests/fuzz/protocols_fuzzer" "$work/protocols" \
    -max_total_time="$seconds" -max_len=4096 -timeout=2 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$work/" 2>&1 | tail -n 12
echo "tools/fuzz.sh: no finding"
