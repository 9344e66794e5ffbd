// SPDX-License-Identifier: MIT
// Fuzz target: the VCD reader, the variable found as the first that changes.
#include "capture/vcd_file.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return capture::fuzz::fuzzOne(
        data, size, ".vcd",
        [](const std::string& path) { return capture::openVcd(path, capture::OpenOptions{}); },
        capture::fuzz::Gaps::Marked);
}
