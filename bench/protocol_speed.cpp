// SPDX-License-Identifier: MIT
// The protocols' readers on one core: levels per second when every reader is tried at each
// burst, on captures of one protocol and of all of them, against each protocol's own
// reader alone; then the whole key-press search, with RC-5 read directly and with the
// window's decoder replayed; printed as markdown tables with the ratios of one run.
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
#include "protocols/rc5_replay.h"
#include "rc5/protocol.h"
#include "stats.h"
#include "support/protocol_scan.h"
#include "version_option.h"

namespace {

using protocols::LevelWriter;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kGapNs = 40 * kMs;
constexpr std::size_t kLevelsPerCapture = 1'000'000;
constexpr std::size_t kHeldKeyLevels = 5'000'000;
constexpr int kRepetitions = 7;
constexpr int kReplayedRepetitions = 3;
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

// The whole key-press search (the carrier merger, every reader at each burst, the presses
// grouped) with the given table, in levels a second, and the key presses it found.
Result measureSearch(const std::vector<capture::Level>& levels,
                     std::span<const protocols::Protocol> table, int repetitions) {
    std::vector<double> seconds;
    std::size_t presses = 0;
    for (int r = 0; r < repetitions; ++r) {
        const auto start = std::chrono::steady_clock::now();
        presses = protocols::findKeyPresses(levels, table).size();
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    const double median = bench::summarize(seconds).median;
    return {static_cast<double>(levels.size()) / median, presses};
}

// RC-5's row read by the window's decoder replayed on the simulated line, as the search read
// it before.
protocols::Protocol replayedRc5Row(protocols::Protocol row) {
    row.read = [](const protocols::Protocol& /*row*/, std::span<const capture::Level> levels,
                  std::size_t first) { return protocols::replayRc5(levels, first); };
    return row;
}

// The search's table with RC-5 read by the window's decoder replayed.
const std::vector<protocols::Protocol>& replayedTable() {
    static const std::vector<protocols::Protocol> table = [] {
        std::vector<protocols::Protocol> rows(protocols::knownProtocols().begin(),
                                              protocols::knownProtocols().end());
        for (protocols::Protocol& row : rows) {
            if (row.name == "RC-5") {
                row = replayedRc5Row(row);
            }
        }
        return rows;
    }();
    return table;
}

// RC-5 frames with fields from a key number, beside the readers' sources.
const Source& rc5Source() {
    static const Source source{"RC-5", "RC-5", [](LevelWriter& w, std::uint32_t k) {
                                   protocols::appendRc5x(w, static_cast<int>(k & 1),
                                                         (k >> 1) & 0x1F, (k >> 3) & 0x3F);
                               }};
    return source;
}

// One key held for about `levels` levels: RC-5's frame again every repeat period, at the
// remote's clock 3 % slow and with bursts 80 µs wide.
std::vector<capture::Level> heldKey(std::size_t levels) {
    constexpr double kClock = 1.03;
    constexpr std::uint32_t kKey = 808;
    LevelWriter one;
    rc5Source().frame(one, kKey);
    const std::size_t frames = levels / (one.levels().size() + 1);
    const auto periodNs =
        static_cast<std::int64_t>(static_cast<double>(rc5::kRepeatPeriodNs) * kClock);
    LevelWriter w(protocols::EncoderTiming{kClock, 80'000});
    w.idle(kGapNs);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int64_t startNs = w.nowNs();
        rc5Source().frame(w, kKey);
        w.idle(periodNs - (w.nowNs() - startNs));
    }
    return w.levels();
}

struct SearchRow {
    const char* name;
    std::vector<capture::Level> levels;
    std::size_t replayedLevels;  // the replay is measured on the first this many
};

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "protocol_speed")) {
        return EXIT_SUCCESS;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: protocol_speed [--version]\n");
        return EXIT_FAILURE;
    }
    const std::span<const protocols::Protocol> all = protocols::knownProtocols();
    std::printf(
        "Every row of the table tried at each burst (%zu rows, RC-5 read directly among them), "
        "medians of %d passes "
        "over about %zu levels each:\n\n",
        all.size(), kRepetitions, kLevelsPerCapture);
    std::printf(
        "| capture | frames | all rows (M levels/s) | its own row only (M levels/s) | "
        "all / own |\n|---|---:|---:|---:|---:|\n");

    std::vector<const Source*> every;
    double slowest = 0.0;
    double fastest = 0.0;
    double worstShare = 0.0;  // the largest time per level with all rows against its own row's
    std::string worstCapture;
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
        if (withOwn.levelsPerSecond / withAll.levelsPerSecond > worstShare) {
            worstShare = withOwn.levelsPerSecond / withAll.levelsPerSecond;
            worstCapture = source.frameName;
        }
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
        "levels/s with all rows. The most time per level with all rows against the frame's own "
        "row: "
        "%.2f (%s; goal at most 1.3).\n",
        necResult.levelsPerSecond / mixedResult.levelsPerSecond, fastest / slowest, worstShare,
        worstCapture.c_str());

    // RC-5's reader alone at each burst of RC-5 frames, directly and replayed.
    const std::vector<capture::Level> rc5Frames = captureOf({&rc5Source()});
    const protocols::Protocol direct = *protocols::rowNamed("RC-5");
    const protocols::Protocol replay = replayedRc5Row(direct);
    const Result directRead = measure(rc5Frames, std::span<const protocols::Protocol>(&direct, 1));
    const Result replayedRead =
        measure(rc5Frames, std::span<const protocols::Protocol>(&replay, 1));
    const auto usPerFrame = [&](const Result& r) {
        return static_cast<double>(rc5Frames.size()) / r.levelsPerSecond /
               static_cast<double>(r.frames) * kMillion;
    };
    std::printf(
        "\nRC-5 frames (%zu) read by RC-5's row alone: directly %.1f M levels/s (%.2f µs a "
        "frame), the window's decoder replayed %.2f M levels/s (%.1f µs a frame): %.0f times "
        "as fast.\n",
        directRead.frames, directRead.levelsPerSecond / kMillion, usPerFrame(directRead),
        replayedRead.levelsPerSecond / kMillion, usPerFrame(replayedRead),
        directRead.levelsPerSecond / replayedRead.levelsPerSecond);

    // The whole search, RC-5 read directly and replayed, on the same captures in one run.
    std::vector<const Source*> everyWithRc5 = every;
    everyWithRc5.push_back(&rc5Source());
    std::vector<SearchRow> rows;
    rows.push_back({"all protocols in turn", mixed, 0});
    rows.push_back({"all protocols in turn, RC-5 among them", captureOf(everyWithRc5), 0});
    rows.push_back({"NEC alone", nec, 0});
    rows.push_back({"RC-5 alone", rc5Frames, 0});
    rows.push_back({"one RC-5 key held (5 M levels)", heldKey(kHeldKeyLevels), kLevelsPerCapture});
    std::printf(
        "\nThe key-press search (carrier merger, every reader, presses grouped), medians of %d "
        "passes with RC-5 read directly and of %d with the window's decoder replayed:\n\n"
        "| capture | levels | presses | RC-5 replayed (M levels/s) | RC-5 read directly (M "
        "levels/s) | speed-up |\n|---|---:|---:|---:|---:|---:|\n",
        kRepetitions, kReplayedRepetitions);
    for (const SearchRow& row : rows) {
        const std::size_t replayed =
            row.replayedLevels == 0 ? row.levels.size() : row.replayedLevels;
        const std::vector<capture::Level> part(
            row.levels.begin(), row.levels.begin() + static_cast<std::ptrdiff_t>(replayed));
        const Result before = measureSearch(part, replayedTable(), kReplayedRepetitions);
        const Result after = measureSearch(row.levels, protocols::knownProtocols(), kRepetitions);
        std::printf("| %s | %zu | %zu | %.1f%s | %.1f | %.1f |\n", row.name, row.levels.size(),
                    after.frames, before.levelsPerSecond / kMillion,
                    replayed < row.levels.size() ? " (its first 1 M levels)" : "",
                    after.levelsPerSecond / kMillion,
                    after.levelsPerSecond / before.levelsPerSecond);
    }
    std::printf(
        "\nGoals: at least 12 M levels/s for the mixture, NEC alone and RC-5 alone; at least "
        "10 M levels/s for a held key.\n");
    return EXIT_SUCCESS;
}
