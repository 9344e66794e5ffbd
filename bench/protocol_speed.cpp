// SPDX-License-Identifier: MIT
// The protocols' readers on one core: levels per second when every reader is tried at each
// burst, on captures of one protocol and of all of them, against each protocol's own
// reader alone; printed as a markdown table with the ratios of one run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "protocol_frames.h"
#include "protocols/encoders.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"
#include "stats.h"
#include "support/protocol_scan.h"
#include "version_option.h"

namespace {

using protocols::LevelWriter;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kGapNs = 40 * kMs;
constexpr std::size_t kLevelsPerCapture = 1'000'000;
constexpr int kRepetitions = 7;
constexpr double kMillion = 1e6;

using Source = bench::ProtocolFrames;

const std::vector<Source>& sources() {
    return bench::protocolFrames();
}

// Frames of the given sources in turn, each followed by quiet line, until the capture
// holds about kLevelsPerCapture levels.
std::vector<capture::Level> captureOf(const std::vector<const Source*>& from) {
    const auto round = [&](LevelWriter& w, std::uint32_t& key) {
        for (const Source* source : from) {
            source->frame(w, key++);
            w.idle(kGapNs);
        }
    };
    LevelWriter one;
    std::uint32_t key = 0;
    round(one, key);
    const std::size_t rounds = kLevelsPerCapture / std::max<std::size_t>(one.levels().size(), 1);
    LevelWriter w(protocols::EncoderTiming{1.03, 80'000});
    key = 0;
    for (std::size_t r = 0; r < rounds; ++r) {
        round(w, key);
    }
    return w.levels();
}

struct Result {
    double levelsPerSecond;
    std::size_t frames;
};

Result measure(const std::vector<capture::Level>& levels,
               std::span<const protocols::Protocol> table) {
    std::vector<double> seconds;
    std::size_t frames = 0;
    for (int r = 0; r < kRepetitions; ++r) {
        frames = 0;
        volatile std::uint64_t sink = 0;
        const auto start = std::chrono::steady_clock::now();
        tarvik_test::scanLevels(levels, table, [&](protocols::Frame&& frame) {
            ++frames;
            sink = sink + frame.command;
        });
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    const double median = bench::summarize(seconds).median;
    return {static_cast<double>(levels.size()) / median, frames};
}

// The whole key-press search (RC-5 replayed first, every reader after it, the presses
// grouped) in levels a second, and the key presses it found.
Result measureSearch(const std::vector<capture::Level>& levels) {
    std::vector<double> seconds;
    std::size_t presses = 0;
    for (int r = 0; r < kRepetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        presses = protocols::findKeyPresses(levels).size();
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    const double median = bench::summarize(seconds).median;
    return {static_cast<double>(levels.size()) / median, presses};
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "protocol_speed")) {
        return EXIT_SUCCESS;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: protocol_speed [--version]\n");
        return EXIT_FAILURE;
    }
    const std::span<const protocols::Protocol> all = protocols::extraProtocols();
    std::printf(
        "Every reader of the table tried at each burst (%zu readers), medians of %d passes "
        "over about %zu levels each:\n\n",
        all.size(), kRepetitions, kLevelsPerCapture);
    std::printf(
        "| capture | frames | all readers (M levels/s) | its own reader only (M levels/s) | "
        "all / own |\n|---|---:|---:|---:|---:|\n");

    std::vector<const Source*> every;
    double slowest = 0.0;
    double fastest = 0.0;
    for (const Source& source : sources()) {
        every.push_back(&source);
        const std::vector<capture::Level> levels = captureOf({&source});
        const Result withAll = measure(levels, all);
        const auto own = std::find_if(all.begin(), all.end(), [&](const protocols::Protocol& p) {
            return p.name == source.name;
        });
        const Result withOwn = measure(levels, std::span<const protocols::Protocol>(&*own, 1));
        std::printf("| %s | %zu | %.1f | %.1f | %.2f |\n", source.frameName.c_str(), withAll.frames,
                    withAll.levelsPerSecond / kMillion, withOwn.levelsPerSecond / kMillion,
                    withOwn.levelsPerSecond / withAll.levelsPerSecond);
        slowest =
            slowest == 0.0 ? withAll.levelsPerSecond : std::min(slowest, withAll.levelsPerSecond);
        fastest = std::max(fastest, withAll.levelsPerSecond);
    }
    const std::vector<capture::Level> mixed = captureOf(every);
    const Result mixedResult = measure(mixed, all);
    std::printf("| all protocols in turn | %zu | %.1f | | |\n", mixedResult.frames,
                mixedResult.levelsPerSecond / kMillion);
    const auto necSource = std::find_if(every.begin(), every.end(), [](const Source* source) {
        return source->frameName == "NEC";
    });
    const std::vector<capture::Level> nec = captureOf({*necSource});
    const Result necResult = measure(nec, all);
    std::printf(
        "\nTime per level, a capture of all protocols against one of NEC alone: %.2f; the "
        "slowest capture of one protocol against the fastest: %.2f. Goal: at least 10 M "
        "levels/s with all readers.\n",
        necResult.levelsPerSecond / mixedResult.levelsPerSecond, fastest / slowest);
    const Result searchMixed = measureSearch(mixed);
    const Result searchNec = measureSearch(nec);
    std::printf(
        "\nThe key-press search (RC-5 replayed, then every reader; presses grouped): all "
        "protocols in turn %.1f M levels/s (%zu presses), NEC alone %.1f M levels/s (%zu "
        "presses); time per level, all against NEC: %.2f.\n",
        searchMixed.levelsPerSecond / kMillion, searchMixed.frames,
        searchNec.levelsPerSecond / kMillion, searchNec.frames,
        searchNec.levelsPerSecond / searchMixed.levelsPerSecond);
    return EXIT_SUCCESS;
}
