// SPDX-License-Identifier: MIT
// Fuzz target: the sigrok session reader, the channel found as the first that changes; read
// once as the programs read it (and through the carrier merger), then every way of
// inflating side by side, which must all give the same levels or the same error.
#include <cstdio>
#include <string>
#include <vector>

#include "capture/sigrok_file.h"
#include "fuzz_reader.h"

namespace {

// The levels of one reading, or its error's text.
struct Outcome {
    std::vector<capture::Level> levels;
    std::string error;
};

Outcome readWith(const std::string& path, const capture::SessionReading& reading) {
    Outcome outcome;
    try {
        const auto stream = capture::openSigrokSession(path, capture::OpenOptions{}, reading);
        while (stream->read(outcome.levels, 64)) {
        }
    } catch (const capture::ReadError& error) {
        outcome.levels.clear();  // a streamed entry gives some of its samples before its fault
        outcome.error = error.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    capture::fuzz::fuzzOne(data, size, ".sr", [](const std::string& path) {
        return capture::openSigrokSession(path, capture::OpenOptions{});
    });
    const std::string& path = capture::fuzz::inputPath(".sr");
    constexpr std::size_t kSmallWhole = 64;  // the fuzzer's entries are small: mix the ways
    const Outcome first =
        readWith(path, capture::SessionReading{capture::SessionReading::kWholeEntryBytes, true, 0});
    const capture::SessionReading others[] = {
        {capture::SessionReading::kWholeEntryBytes, false, 0},
        {capture::SessionReading::kWholeEntryBytes, false, 2},
        {kSmallWhole, false, 2},
    };
    for (const capture::SessionReading& reading : others) {
        const Outcome outcome = readWith(path, reading);
        if (outcome.error != first.error || outcome.levels != first.levels) {
            std::fprintf(stderr, "zlib: %zu levels, \"%s\"\nother: %zu levels, \"%s\"\n",
                         first.levels.size(), first.error.c_str(), outcome.levels.size(),
                         outcome.error.c_str());
        }
        capture::fuzz::check(outcome.error == first.error,
                             "two ways of inflating end with different errors");
        capture::fuzz::check(outcome.levels == first.levels,
                             "two ways of inflating give different levels");
    }
    return 0;
}
