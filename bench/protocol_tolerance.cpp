// SPDX-License-Identifier: MIT
// How far each protocol's reader bends: the remote's clock slower and faster, and the
// receiver's bursts narrower and wider, until some frame of a set of keys is no longer read
// right; printed as a markdown table.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol_frames.h"
#include "protocols/protocols.h"
#include "support/protocol_scan.h"
#include "version_option.h"

namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kLeadingIdleNs = 5'000'000;
constexpr std::int64_t kTrailingIdleNs = 60'000'000;
constexpr int kKeys = 48;
constexpr double kClockStep = 0.005;
constexpr double kMaxClockDeviation = 0.5;
constexpr std::int64_t kWideningStepNs = 10 * kUs;
constexpr std::int64_t kMaxWideningNs = 800 * kUs;
constexpr double kCombinedClock = 0.10;
constexpr double kPercent = 100.0;

// Keys whose bits take every kind of pattern: none set, all set, and a spread between.
std::vector<std::uint32_t> keys() {
    std::vector<std::uint32_t> all = {0, 0xFFFFFFFF, 0xAAAAAAAA, 0x55555555};
    std::uint32_t key = 12345;
    while (all.size() < kKeys) {
        key = key * 1'664'525u + 1'013'904'223u;
        all.push_back(key);
    }
    return all;
}

struct Fields {
    std::string protocol;
    std::uint32_t address;
    std::uint32_t command;
    std::optional<std::uint32_t> extra;
    std::optional<int> toggle;
    bool operator==(const Fields&) const = default;
};

std::vector<protocols::Frame> read(const bench::ProtocolFrames& source, std::uint32_t key,
                                   protocols::EncoderTiming timing) {
    protocols::LevelWriter w(timing);
    w.idle(kLeadingIdleNs);
    source.frame(w, key);
    w.idle(kTrailingIdleNs);
    const std::vector<capture::Level> levels = w.levels();
    return tarvik_test::scanFrames(levels, protocols::extraProtocols());
}

std::optional<Fields> fieldsOf(const std::vector<protocols::Frame>& frames) {
    if (frames.size() != 1) {
        return std::nullopt;
    }
    const protocols::Frame& f = frames[0];
    return Fields{
        f.protocol + (f.protocol == "unknown" ? f.summary.substr(0, f.summary.find(',')) : ""),
        f.address, f.command, f.extra, f.toggle};
}

// True when every key reads as it does at nominal timing.
bool allRight(const bench::ProtocolFrames& source,
              const std::vector<std::optional<Fields>>& nominal, protocols::EncoderTiming timing) {
    const std::vector<std::uint32_t> all = keys();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!nominal[i] || fieldsOf(read(source, all[i], timing)) != nominal[i]) {
            return false;
        }
    }
    return true;
}

// The furthest clock deviation on one side (-1 or +1) at which every key reads right.
double clockEdge(const bench::ProtocolFrames& source,
                 const std::vector<std::optional<Fields>>& nominal, int side) {
    double inside = 0.0;
    for (double d = kClockStep; d <= kMaxClockDeviation; d += kClockStep) {
        if (!allRight(source, nominal, {1.0 + side * d, 0})) {
            break;
        }
        inside = d;
    }
    return side * inside;
}

std::int64_t wideningEdge(const bench::ProtocolFrames& source,
                          const std::vector<std::optional<Fields>>& nominal, double scale,
                          int side) {
    std::int64_t inside = 0;
    for (std::int64_t w = 0; w <= kMaxWideningNs; w += kWideningStepNs) {
        if (!allRight(source, nominal, {scale, side * w})) {
            return w == 0 ? -1 : side * inside;
        }
        inside = w;
    }
    return side * inside;
}

std::string range(std::int64_t narrowestNs, std::int64_t widestNs) {
    if (narrowestNs == -1 || widestNs == -1) {
        return "none";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%+lld to %+lld µs", static_cast<long long>(narrowestNs / kUs),
                  static_cast<long long>(widestNs / kUs));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "protocol_tolerance")) {
        return EXIT_SUCCESS;
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: protocol_tolerance [--version]\n");
        return EXIT_FAILURE;
    }
    std::printf(
        "%d keys per protocol, each frame alone, read by the whole table; steps of %.1f %% and "
        "%lld µs. Every key read right:\n\n",
        kKeys, kClockStep * kPercent, static_cast<long long>(kWideningStepNs / kUs));
    std::printf(
        "| protocol | remote's clock | the row's tolerance | burst widening | widening at %.0f %% "
        "slow | at %.0f %% fast |\n|---|---:|---:|---:|---:|---:|\n",
        kCombinedClock * kPercent, kCombinedClock * kPercent);
    for (const bench::ProtocolFrames& source : bench::protocolFrames()) {
        std::vector<std::optional<Fields>> nominal;
        for (const std::uint32_t key : keys()) {
            nominal.push_back(fieldsOf(read(source, key, {})));
        }
        const double slowest = clockEdge(source, nominal, +1);
        const double fastest = clockEdge(source, nominal, -1);
        const std::string widening =
            range(wideningEdge(source, nominal, 1.0, -1), wideningEdge(source, nominal, 1.0, +1));
        const std::string slow = range(wideningEdge(source, nominal, 1.0 + kCombinedClock, -1),
                                       wideningEdge(source, nominal, 1.0 + kCombinedClock, +1));
        const std::string fast = range(wideningEdge(source, nominal, 1.0 - kCombinedClock, -1),
                                       wideningEdge(source, nominal, 1.0 - kCombinedClock, +1));
        const protocols::Protocol* row = protocols::rowNamed(source.name);
        const std::string stated =
            row != nullptr && row->clockTolerance > 0
                ? std::to_string(std::lround(row->clockTolerance * kPercent)) + " %"
                : "-";
        std::printf("| %s | %+.1f %% to %+.1f %% | %s | %s | %s | %s |\n", source.frameName.c_str(),
                    fastest * kPercent, slowest * kPercent, stated.c_str(), widening.c_str(),
                    slow.c_str(), fast.c_str());
    }
    return EXIT_SUCCESS;
}
