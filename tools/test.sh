#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test: the README's first command in a fresh Debian 12 root,
# the normal build and its unit tests, the checks of the
# tree (ctest -L lint: licence lines, layout, embedding in another project, clang-tidy), the
# sanitizer build, the capture and protocol readers, the key-press search and the sound
# input fuzzed, the serial path and the kernel's IR core in emulated PCs, the Windows build
# under Wine, and the Debian package (ctest -L package).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh test
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

echo "== bash tools/demo.sh in a fresh Debian 12 root, until the demo's window shows"
bash tools/fresh-root-check.sh
echo "== normal build and unit tests"
cmake --workflow --preset default
echo "== checks of the tree: licence lines, layout, embedding, clang-tidy"
ctest --preset lint
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake --workflow --preset asan
echo "== the capture and protocol readers, the key-press search and the sound input fuzzed (about 100 s)"
bash tools/fuzz.sh 12
echo "== the serial path on a UART in an emulated PC"
bash tools/uart-tests.sh
echo "== the kernel's IR core in an emulated PC: /dev/lirc read live (about 40 s)"
bash tools/kernel-ir-tests.sh
echo "== Windows build under Wine"
bash tools/windows-tests.sh
echo "== Debian package"
ctest --preset package
echo "== all tests passed"
