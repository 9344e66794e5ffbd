// SPDX-License-Identifier: MIT
// Fuzz target: the sigrok session reader, the channel found as the first that changes.
#include "capture/sigrok_file.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return capture::fuzz::fuzzOne(data, size, ".sr", [](const std::string& path) {
        return capture::openSigrokSession(path, capture::OpenOptions{});
    });
}
