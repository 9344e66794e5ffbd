#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test: the layout check, the normal build with clang-tidy,
# the sanitizer build, the capture readers and the key-press search fuzzed, embedding in
# another project, the serial path in an emulated PC, the Windows build under Wine, and the
# Debian package; and checks that every source, script and CMake file carries the licence's
# SPDX line.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh test
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

echo "== SPDX licence lines"
bash tools/check-spdx.sh
echo "== layout of src/"
bash tools/check-layout.sh
echo "== normal build"
cmake --workflow --preset default
echo "== clang-tidy on src/ and app/"
bash tools/clang-tidy.sh build/default
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake --workflow --preset asan
echo "== the capture readers and the key-press search fuzzed (a minute in all)"
bash tools/fuzz.sh 12
echo "== added to another project"
bash tools/check-embedding.sh
echo "== the serial path on a UART in an emulated PC"
bash tools/uart-tests.sh
if [ -f tools/windows-tests.sh ]; then
    echo "== Windows build under Wine"
    bash tools/windows-tests.sh
fi
if [ -f tools/check-package.sh ]; then
    echo "== Debian package"
    bash tools/check-package.sh build/default
fi
echo "== all tests passed"
