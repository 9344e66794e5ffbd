// SPDX-License-Identifier: MIT
// Fuzz target: the trace text reader on long files made from short inputs, so that sums over
// millions of lines (a time passing 2^63 ns) are reached: the first three bytes say how many
// times over the rest is written (up to 64 MiB in all).
#include "capture/trace_file.h"
#include "fuzz_reader.h"

namespace {

constexpr std::size_t kCountBytes = 3;
constexpr std::size_t kLargestFileBytes = std::size_t{64} * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size <= kCountBytes) {
        return 0;
    }
    std::size_t repeats = 1;
    for (std::size_t i = 0; i < kCountBytes; ++i) {
        repeats += static_cast<std::size_t>(data[i]) << (8 * i);
    }
    const std::size_t text = size - kCountBytes;
    repeats = std::min(repeats, kLargestFileBytes / text);
    return capture::fuzz::fuzzOne(
        data + kCountBytes, text, ".txt",
        [](const std::string& path) { return capture::openTraceText(path); },
        capture::fuzz::Gaps::None, repeats);
}
