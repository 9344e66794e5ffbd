#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the capture readers' libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time from a corpus of
# small valid files. A finding stops the run and is kept in build/fuzz/findings/.
#
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (15 by default: 75 s for the five)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
build=build/fuzz
sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S . -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTARVIK_BUILD_FUZZERS=ON -DTARVIK_BUILD_UI=OFF -DTARVIK_BUILD_TESTS=OFF \
    -DTARVIK_BUILD_BENCHMARKS=OFF -DTARVIK_PACKAGING=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target capture_fuzzers protocols_fuzzers -j"${FUZZ_JOBS:-4}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/tests/capture/fuzz/make_seeds" "$seeds"
mkdir -p "$build/findings"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for pair in trace_text:trace vcd:vcd sigrok_session:sr sigrok_metadata:metadata; do
    reader=${pair%%:*}
    kind=${pair##*:}
    corpus="$build/corpus/$reader"
    mkdir -p "$corpus"
    echo "fuzz: $reader for ${seconds} s"
    # No input may take more than 10 s, nor one allocation more than 256 MiB.
    if ! "$build/tests/capture/fuzz/fuzz_$reader" "$corpus" "$seeds/$kind" \
        -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=1024 \
        -malloc_limit_mb=256 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$reader-" 2>"$build/fuzz_$reader.log"; then
        tail -n 40 "$build/fuzz_$reader.log" >&2
        echo "fuzz: $reader found a fault; the input is in $build/findings/" >&2
        status=1
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz_$reader.log" |
            sed "s/^/fuzz: $reader: /"
    fi
done
# The key-press search takes any bytes as levels: it starts from an empty corpus.
corpus="$build/corpus/key_presses"
mkdir -p "$corpus"
echo "fuzz: key_presses for ${seconds} s"
if ! "$build/tests/protocols/fuzz/fuzz_key_presses" "$corpus" \
    -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=1024 \
    -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$build/findings/key_presses-" 2>"$build/fuzz_key_presses.log"; then
    tail -n 40 "$build/fuzz_key_presses.log" >&2
    echo "fuzz: key_presses found a fault; the input is in $build/findings/" >&2
    status=1
else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/fuzz_key_presses.log" |
        sed "s/^/fuzz: key_presses: /"
fi
exit $status
