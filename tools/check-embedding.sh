#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that another project can add Tarvik with add_subdirectory and link tarvik::rc5
# with neither Qt, GoogleTest nor Google Benchmark to be found, and that it then builds and
# registers none of Tarvik's tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/host"
cat >"$work/host/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(host LANGUAGES CXX)
include(CTest)
add_subdirectory("$top" tarvik)
add_executable(host main.cpp)
target_link_libraries(host PRIVATE tarvik::rc5)
add_test(NAME host_runs COMMAND host)
CMAKE
cat >"$work/host/main.cpp" <<'CPP'
#include "portlines/sim_port.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"

int main() {
    portlines::SimPort port(rc5::encodeFrame({1, 5, 12}, {}, 10'000.0));
    rc5::FrameResult result;
    rc5::RC5(port, result);
    return rc5::resultLine(result) == "Ctr =  1 Adr =  5 DAT =  12" ? 0 : 1;
}
CPP

# As if none of these were installed.
cmake -S "$work/host" -B "$work/build" -G Ninja -DBUILD_TESTING=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; echo "check-embedding: the host project does not configure" >&2; exit 1; }
cmake --build "$work/build" >"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log"; echo "check-embedding: the host project does not build" >&2; exit 1; }
tests=$(cd "$work/build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ "$tests" != "host_runs" ]; then
    echo "check-embedding: the host's tests should be host_runs alone, are: $tests" >&2
    exit 1
fi
(cd "$work/build" && ctest --output-on-failure >/dev/null) ||
    { echo "check-embedding: the host's program did not decode its frame" >&2; exit 1; }
echo "check-embedding: tarvik::rc5 builds inside another project, without Qt, GoogleTest or Google Benchmark"
