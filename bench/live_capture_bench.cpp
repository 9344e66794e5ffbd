// SPDX-License-Identifier: MIT
// Live capture against the trace: the polling period of each on the same port (the demo's
// receiver on the system clock, counted per DCD read), and a line changing 10,000 times a
// second captured for a while with the key-press search reading it, counting any level lost.
// Run by hand: live_capture_bench [SECONDS] (10 by default; 600 for ten minutes).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/live.h"
#include "portlines/forwarding_port.h"
#include "portlines/port_text.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "protocols/key_presses.h"
#include "trace/recorder.h"
#include "version_option.h"

namespace {

constexpr std::int64_t kNsPerS = 1'000'000'000;
constexpr std::int64_t kLevelNs = 100'000;  // 10,000 levels a second
constexpr std::int64_t kDefaultSeconds = 10;

// A line at rest: the trace ends after its two quiet seconds.
class QuietLines final : public portlines::Lines {
public:
    portlines::OpenResult open(const portlines::PortSettings&) override {
        return portlines::OpenResult::Opened;
    }
    void close() override {}
    void setTxd(bool) override {}
    void setRts(bool) override {}
    void setDtr(bool) override {}
    std::int16_t dcd() override { return portlines::kIdleLevel; }
};

// A line that changes every 100 µs by the system clock.
class SquareLines final : public portlines::Lines {
public:
    explicit SquareLines(portlines::TimeSource& time) : time_(time) {}
    portlines::OpenResult open(const portlines::PortSettings&) override {
        startNs_ = time_.nowNs();
        return portlines::OpenResult::Opened;
    }
    void close() override {}
    void setTxd(bool) override {}
    void setRts(bool) override {}
    void setDtr(bool) override {}
    std::int16_t dcd() override {
        return static_cast<std::int16_t>(((time_.nowNs() - startNs_) / kLevelNs) % 2);
    }

private:
    portlines::TimeSource& time_;
    std::int64_t startNs_ = 0;
};

class CountingPort final : public portlines::ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;
    std::int16_t DCD() override {
        ++reads;
        return ForwardingPort::DCD();
    }
    std::int64_t reads = 0;
};

double pollPeriodNs(std::int64_t reads, std::int64_t ns) {
    return static_cast<double>(ns) / static_cast<double>(reads);
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "live_capture_bench")) {
        return EXIT_SUCCESS;
    }
    std::int64_t seconds = kDefaultSeconds;
    if (argc > 2 ||
        (argc == 2 &&
         (std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), seconds).ec != std::errc{} ||
          seconds < 1))) {
        std::fprintf(stderr, "usage: live_capture_bench [--version] [SECONDS]\n");
        return EXIT_FAILURE;
    }

    // The polling period: the trace's loop, then the live capture, each for two seconds.
    QuietLines quiet;
    portlines::SystemPort tracePort(quiet);
    CountingPort traceCounted(tracePort);
    traceCounted.OPENCOM(portlines::windowPortText(1));
    std::int16_t lastLevel = 0;
    const std::int64_t traceStartNs = tracePort.clock().nowNs();
    trace::DetAusw(traceCounted, lastLevel);
    const std::int64_t traceNs = tracePort.clock().nowNs() - traceStartNs;
    traceCounted.REALTIME(portlines::kRealTimeOff);
    const double traceNsPerPoll = pollPeriodNs(traceCounted.reads, traceNs);

    portlines::SystemPort livePort(quiet);
    CountingPort liveCounted(livePort);
    liveCounted.OPENCOM(portlines::windowPortText(1));
    capture::LiveOptions options;
    options.limits.maxNs = 2 * kNsPerS;
    const std::int64_t liveStartNs = livePort.clock().nowNs();
    {
        capture::LiveCapture live(liveCounted, options);
        live.start();
        std::vector<capture::Level> levels;
        while (live.read(levels, 1'000)) {
        }
    }
    const std::int64_t liveNs = livePort.clock().nowNs() - liveStartNs;
    const double liveNsPerPoll = pollPeriodNs(liveCounted.reads, liveNs);
    std::printf("poll period: trace %.1f ns, live capture %.1f ns, ratio %.3f (goal <= 1.2)\n",
                traceNsPerPoll, liveNsPerPoll, liveNsPerPoll / traceNsPerPoll);

    // 10,000 levels a second, read by the key-press search as tarvik-decode reads them.
    portlines::SystemClock lineClock;
    SquareLines square(lineClock);
    portlines::SystemPort squarePort(square);
    squarePort.OPENCOM(portlines::windowPortText(1));
    capture::LiveOptions steady;
    steady.limits.maxNs = seconds * kNsPerS;
    capture::LiveCapture live(squarePort, steady);
    protocols::KeyPressSearch search;
    std::vector<capture::Level> block;
    live.start();
    const std::int64_t stopStartNs = lineClock.nowNs();
    // A level of the line's own pattern lasts 100 µs; one that does not marks a poll that
    // came too late (the thread held up), which the capture cannot tell from the line.
    std::uint64_t offPattern = 0;
    std::int16_t previous = -1;
    for (;;) {
        block.clear();
        const bool more = live.read(block, 4'096);
        for (const capture::Level& level : block) {
            const bool last = !more && &level == &block.back();
            if (previous >= 0 && !last &&
                (level.level == previous || level.lengthNs < kLevelNs - 10'000 ||
                 level.lengthNs > kLevelNs + 10'000)) {
                ++offPattern;
            }
            previous = level.level;
        }
        search.push(block);
        search.advanceTo(live.knownUntilNs());
        if (!more) {
            break;
        }
    }
    search.finish();
    const capture::LiveResult result = live.result();
    const std::int64_t stopEndNs = lineClock.nowNs();
    std::printf(
        "%lld s at 10,000 levels/s: the line made %lld, %llu were handed over, %llu dropped, "
        "%llu off the line's 100 us by more than 10 us; %llu levels searched (%.0f levels/s)\n",
        static_cast<long long>(seconds), static_cast<long long>(seconds * kNsPerS / kLevelNs),
        static_cast<unsigned long long>(result.levels),
        static_cast<unsigned long long>(result.dropped),
        static_cast<unsigned long long>(offPattern),
        static_cast<unsigned long long>(search.counts().rawLevels),
        static_cast<double>(result.levels) * 1e9 / static_cast<double>(stopEndNs - stopStartNs));

    // Stopping: from stop() to the thread's end.
    capture::LiveCapture endless(squarePort, capture::LiveOptions{});
    endless.start();
    std::vector<capture::Level> some;
    while (endless.result().lengthNs < 100'000'000) {
        endless.read(some, 4'096);
    }
    const std::int64_t askNs = lineClock.nowNs();
    endless.stop();
    std::printf("stop: the polling thread ended %.3f ms after it was asked (goal <= 10 ms)\n",
                static_cast<double>(lineClock.nowNs() - askNs) / 1e6);
    return result.dropped == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
