#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (the fuzz preset: AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a corpus of small valid
# inputs: the capture files' readers (the trace text also on files of millions of lines made
# from a short input repeated, so that sums over the whole file are reached), the protocols'
# readers, the key-press search, the one reading, the programs' command lines, the sound input
# (sound files, and the sample-to-edge stage, half the time each), and the remote files'
# readers. A finding stops the run with its input kept in build/fuzz/findings/.
#
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (12 by default: 132 s for the eleven, 12 s for
#                                              the two sound targets)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-12}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target capture_fuzzers protocols_fuzzers audio_fuzzers \
    remotes_fuzzers options_fuzzers reading_fuzzers -j"${FUZZ_JOBS:-4}"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/tests/capture/fuzz/make_seeds" "$seeds"
"$build/tests/protocols/fuzz/protocols_fuzz_seeds" "$seeds/levels"
"$build/tests/audio/fuzz/make_sound_seeds" "$seeds"
"$build/tests/remotes/fuzz/make_remote_seeds" "$seeds"
mkdir -p "$seeds/none" "$build/findings"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=32"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0

# Runs one target (its path under tests/) from a seed folder for a number of seconds; a
# finding sets status and keeps its input. No input may take more than 10 s, nor one
# allocation more than 256 MiB.
fuzz_one() {
    local target=$1 kind=$2 time=$3
    local name=${target##*/}
    local corpus="$build/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzz: $name for ${time} s"
    if ! timeout $((time + 120)) "$build/tests/$target" "$corpus" "$seeds/$kind" \
        -max_total_time="$time" -max_len=16384 -timeout=10 -rss_limit_mb=1024 \
        -malloc_limit_mb=256 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$name-" 2>"$build/$name.log"; then
        tail -n 40 "$build/$name.log" >&2
        echo "fuzz: $name found a fault; the input is in $build/findings/" >&2
        status=1
    else
        grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$build/$name.log" |
            sed "s/^/fuzz: $name: /"
    fi
}

# target:seed folder; the key-press search takes any bytes as levels and starts from nothing.
for pair in capture/fuzz/fuzz_trace_text:trace capture/fuzz/fuzz_trace_text_repeated:repeated \
    capture/fuzz/fuzz_vcd:vcd \
    capture/fuzz/fuzz_sigrok_session:sr capture/fuzz/fuzz_sigrok_metadata:metadata \
    capture/fuzz/fuzz_mode2:mode2 protocols/fuzz/protocols_fuzzer:levels \
    protocols/fuzz/fuzz_key_presses:none remotes/fuzz/fuzz_remote_files:remotes \
    reading/fuzz/fuzz_reading:none options/fuzz/fuzz_command_line:none; do
    fuzz_one "${pair%%:*}" "${pair##*:}" "$seconds"
done
# Sound input, half the time each: a sound file through libsndfile from small files of each
# kind, and the sample-to-edge stage on any bytes (its first eight choose the format).
half=$(((seconds + 1) / 2))
for pair in sound_file:sound edge_finder:none; do
    fuzz_one "audio/fuzz/fuzz_${pair%%:*}" "${pair##*:}" "$half"
done
exit $status
