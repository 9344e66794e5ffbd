// SPDX-License-Identifier: MIT
// Fuzz target: the trace text reader.
#include "capture/trace_file.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return capture::fuzz::fuzzOne(
        data, size, ".txt", [](const std::string& path) { return capture::openTraceText(path); });
}
