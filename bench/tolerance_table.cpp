// SPDX-License-Identifier: MIT
// Tolerance table: the share of frames the decoder reads right on the virtual clock, against
// the remote's half-bit length and against the receiver's burst widening, printed as
// markdown tables.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "portlines/forwarding_port.h"
#include "portlines/sim_port.h"
#include "protocols/protocols.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"
#include "version_option.h"

namespace {

// Per-call cost of a poll on the system clock, as measured by tarvik_bench (about half a
// poll iteration on the demo's receiver).
constexpr std::int64_t kDefaultCallCostNs = 35;
constexpr double kLeadingIdleUs = 100.0;
constexpr double kPercent = 100.0;

constexpr int kHalfBitStepPercent = 2;
constexpr int kHalfBitRangePercent = 30;
constexpr int kWideningStepUs = 50;
constexpr int kWideningRangeUs = 400;
// Where the decoder starts to fail, found to this resolution between two table rows.
constexpr double kEdgeResolutionPercent = 0.05;
constexpr double kEdgeResolutionUs = 1.0;

// A decode that reads its frame is over before this time after the frame's end.
constexpr std::int64_t kGiveUpAfterFrameNs = 10'000'000;
constexpr unsigned kMaxWorkers = 8;

constexpr int kCommands = 64;
constexpr int kToggleValues = 2;

unsigned workerCount() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, kMaxWorkers);
}

// Every command, at addresses of every bit pattern's kind, with both toggle values.
std::vector<rc5::Frame> frameSet() {
    constexpr std::int16_t kAddresses[] = {0, 5, 10, 21, 31};
    std::vector<rc5::Frame> frames;
    for (const std::int16_t adr : kAddresses) {
        for (std::int16_t cmd = 0; cmd < kCommands; ++cmd) {
            for (std::int16_t ctr = 0; ctr < kToggleValues; ++ctr) {
                frames.push_back({ctr, adr, cmd});
            }
        }
    }
    return frames;
}

// The simulated line, with one change: once the frame is long over, the coarse timer reads
// past any limit. A decode that missed the frame then ends at once instead of waiting five
// virtual seconds on the idle line; it could not have read the frame right anyway.
class GiveUpPort final : public portlines::ForwardingPort {
public:
    // The simulated line is both the port passed on to and the clock that says when.
    GiveUpPort(portlines::SimPort& line, std::int64_t giveUpNs)
        : ForwardingPort(line), clock_(line), giveUpNs_(giveUpNs) {}

    std::int32_t TIMEREAD() override {
        const std::int32_t units = inner().TIMEREAD();
        return clock_.nowNs() > giveUpNs_ ? std::numeric_limits<std::int32_t>::max() : units;
    }

private:
    portlines::TimeSource& clock_;
    std::int64_t giveUpNs_;
};

bool decodedRight(const rc5::Frame& frame, const rc5::EncoderTiming& timing,
                  std::int64_t callCostNs) {
    portlines::Timeline timeline = rc5::encodeFrame(frame, timing, kLeadingIdleUs);
    const std::int64_t giveUpNs = timeline.endNs() + kGiveUpAfterFrameNs;
    portlines::SimPort line(std::move(timeline));
    line.setLogging(false);
    line.setCallCostNs(callCostNs);
    GiveUpPort port(line, giveUpNs);
    rc5::FrameResult result;
    rc5::RC5(port, result);
    return result == frame;
}

// The share of the frames decoded right, in percent; the frames shared out among threads.
double successPercent(const std::vector<rc5::Frame>& frames, const rc5::EncoderTiming& timing,
                      std::int64_t callCostNs) {
    const unsigned threadCount = workerCount();
    std::vector<int> right(threadCount, 0);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threadCount; ++w) {
        workers.emplace_back([&, w] {
            for (std::size_t i = w; i < frames.size(); i += threadCount) {
                right[w] += decodedRight(frames[i], timing, callCostNs) ? 1 : 0;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    return kPercent * std::accumulate(right.begin(), right.end(), 0) /
           static_cast<double>(frames.size());
}

rc5::EncoderTiming withHalfBitPercent(double deviationPercent) {
    rc5::EncoderTiming timing;
    timing.halfBitUs = rc5::kNominalHalfBitUs * (1.0 + deviationPercent / kPercent);
    return timing;
}

rc5::EncoderTiming withWideningUs(double wideningUs) {
    rc5::EncoderTiming timing;
    timing.burstWideningUs = wideningUs;
    return timing;
}

// The deviation between inside (every frame decoded right) and outside (not) at which the
// decoder starts to fail, to the given resolution; either may be negative.
template <typename TimingOf>
double edgeBetween(const std::vector<rc5::Frame>& frames, std::int64_t callCostNs, double inside,
                   double outside, double resolution, TimingOf timingOf) {
    while (std::abs(outside - inside) > resolution) {
        const double middle = (inside + outside) / 2.0;
        if (successPercent(frames, timingOf(middle), callCostNs) < kPercent) {
            outside = middle;
        } else {
            inside = middle;
        }
    }
    return inside;
}

// One table row: a deviation and the share of frames decoded right.
struct Row {
    double deviation;
    double percent;
};

template <typename TimingOf>
std::vector<Row> tableRows(const std::vector<rc5::Frame>& frames, std::int64_t callCostNs,
                           int range, int step, TimingOf timingOf) {
    std::vector<Row> rows;
    for (int deviation = -range; deviation <= range; deviation += step) {
        const double value = deviation;
        rows.push_back({value, successPercent(frames, timingOf(value), callCostNs)});
    }
    return rows;
}

// On one side of 0 (side -1 or +1): the last deviation at which every frame is decoded
// right, found between the last full row going out from 0 and the row after it. The
// table's outermost row if every row on that side is full.
template <typename TimingOf>
double edgeOnSide(const std::vector<rc5::Frame>& frames, std::int64_t callCostNs,
                  const std::vector<Row>& rows, int side, double resolution, TimingOf timingOf) {
    double inside = 0.0;
    for (const Row& row : rows) {
        if (row.deviation * side <= 0.0) {
            continue;
        }
        if (row.percent < kPercent) {
            return edgeBetween(frames, callCostNs, inside, row.deviation, resolution, timingOf);
        }
        inside = row.deviation;
    }
    return inside;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "tolerance_table")) {
        return EXIT_SUCCESS;
    }
    std::int64_t callCostNs = kDefaultCallCostNs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--call-cost-ns" && i + 1 < argc &&
            std::from_chars(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), callCostNs).ec ==
                std::errc{} &&
            callCostNs > 0) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: tolerance_table [--version] [--call-cost-ns N]\n");
            return EXIT_FAILURE;
        }
    }

    const std::vector<rc5::Frame> frames = frameSet();
    std::printf(
        "%zu frames per row (every command, addresses 0, 5, 10, 21, 31, both toggle "
        "values), %lld ns per port call, nominal half-bit %.3f µs\n\n",
        frames.size(), static_cast<long long>(callCostNs), rc5::kNominalHalfBitUs);

    const std::vector<Row> halfBitRows = tableRows(frames, callCostNs, kHalfBitRangePercent,
                                                   kHalfBitStepPercent, withHalfBitPercent);
    std::printf("| half-bit | length (µs) | decoded right |\n|---:|---:|---:|\n");
    for (const Row& row : halfBitRows) {
        std::printf("| %+.0f %% | %.1f | %.1f %% |\n", row.deviation,
                    withHalfBitPercent(row.deviation).halfBitUs, row.percent);
    }

    const std::vector<Row> wideningRows =
        tableRows(frames, callCostNs, kWideningRangeUs, kWideningStepUs, withWideningUs);
    std::printf(
        "\n| burst widening (µs) | a lone burst (µs) | decoded right |\n|---:|---:|---:|\n");
    for (const Row& row : wideningRows) {
        std::printf("| %+.0f | %.1f | %.1f %% |\n", row.deviation,
                    rc5::kNominalHalfBitUs + row.deviation, row.percent);
    }

    const double shortest =
        edgeOnSide(frames, callCostNs, halfBitRows, -1, kEdgeResolutionPercent, withHalfBitPercent);
    const double longest =
        edgeOnSide(frames, callCostNs, halfBitRows, +1, kEdgeResolutionPercent, withHalfBitPercent);
    const double narrowest =
        edgeOnSide(frames, callCostNs, wideningRows, -1, kEdgeResolutionUs, withWideningUs);
    const double widest =
        edgeOnSide(frames, callCostNs, wideningRows, +1, kEdgeResolutionUs, withWideningUs);
    std::printf(
        "\nEvery frame decoded right: half-bit from %+.2f %% to %+.2f %%, burst widening "
        "from %+.0f µs to %+.0f µs (edges to %.2f %% and %.0f µs).\n",
        shortest, longest, narrowest, widest, kEdgeResolutionPercent, kEdgeResolutionUs);
    // The clock tolerance the RC-5 row states, which stretches a held key's repeat window.
    const double statedPercent = protocols::rowNamed("RC-5")->clockTolerance * kPercent;
    std::printf("The RC-5 row states %.0f %%: %s.\n", statedPercent,
                statedPercent <= -shortest && statedPercent <= longest
                    ? "within the half-bit's edges on both sides"
                    : "beyond an edge the decoder reaches");
    return EXIT_SUCCESS;
}
