#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the sanitizer build, the serial path
# in an emulated PC, the Windows build under Wine, and the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

echo "== normal build"
cmake --workflow --preset default
echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
cmake --workflow --preset asan
echo "== the serial path on a UART in an emulated PC (installs QEMU, busybox-static, cpio itself)"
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
