// SPDX-License-Identifier: MIT
// Fuzz target: the sample-to-edge stage. The first bytes choose the format (rate, channels,
// encoding), the polarity, the channel and the block size; the rest are the samples, turned
// to floating point and pushed through the edge finder. Any fault stops the run, and so do
// levels that break the stream's promises (0 or 1, of some length, each where the last
// ended, alternating, the last ending with the samples).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "audio/edge_finder.h"
#include "audio/samples.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

constexpr std::size_t kHeader = 8;
constexpr audio::SampleEncoding kEncodings[] = {
    audio::SampleEncoding::U8,  audio::SampleEncoding::S8,  audio::SampleEncoding::S16,
    audio::SampleEncoding::S24, audio::SampleEncoding::S32, audio::SampleEncoding::Float32};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    audio::SampleFormat format;
    const std::uint32_t rateBits = static_cast<std::uint32_t>(data[0]) |
                                   (static_cast<std::uint32_t>(data[1]) << 8U) |
                                   (static_cast<std::uint32_t>(data[2]) << 16U);
    format.rate = audio::kMinRate +
                  static_cast<int>(
                      rateBits % static_cast<std::uint32_t>(audio::kMaxRate - audio::kMinRate + 1));
    format.channels = 1 + data[3] % 2;
    format.encoding = kEncodings[data[4] % 6];
    audio::EdgeOptions options;
    options.polarity = static_cast<audio::Polarity>(data[5] % 3);
    options.channel = data[6] % (format.channels + 1) - 1;
    const std::size_t block = 1 + data[7] % 64;

    const auto bytes =
        std::span(reinterpret_cast<const std::byte*>(data) + kHeader, size - kHeader);
    const std::size_t frameBytes =
        audio::bytesPerSample(format.encoding) * static_cast<std::size_t>(format.channels);
    const std::size_t frames = bytes.size() / frameBytes;
    std::vector<float> samples(frames * static_cast<std::size_t>(format.channels));
    audio::toFloat(format.encoding, bytes, samples);

    audio::EdgeFinder finder(format, options);
    std::vector<capture::Level> levels;
    const std::size_t step = block * static_cast<std::size_t>(format.channels);
    for (std::size_t at = 0; at < samples.size(); at += step) {
        finder.push(
            std::span<const float>(samples).subspan(at, std::min(step, samples.size() - at)));
        finder.take(levels, SIZE_MAX);
    }
    finder.finish();
    finder.take(levels, SIZE_MAX);
    std::int64_t endNs = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        check(levels[i].level == 0 || levels[i].level == 1, "a level neither 0 nor 1");
        check(levels[i].lengthNs > 0, "a level without length");
        check(levels[i].startNs == endNs, "a level that does not start where the last ended");
        check(i == 0 || levels[i].level != levels[i - 1].level, "two levels alike in a row");
        endNs = levels[i].startNs + levels[i].lengthNs;
    }
    const auto lengthNs = static_cast<std::int64_t>(frames) * 1'000'000'000 / format.rate;
    check(frames == 0 || (endNs >= lengthNs - 1 && endNs <= lengthNs + 1),
          "the levels do not end with the samples");
    check(finder.settledUntilNs() <= endNs + 1, "settled beyond the end");
    return 0;
}
