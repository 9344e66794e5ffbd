// SPDX-License-Identifier: MIT
// Live capture on the simulated line (its virtual clock) and on a pseudo-terminal: the
// levels as the line showed them, the limits, a timer that wraps or stops, a reader that
// falls behind and the loss reported, and the port left as it was found.
#include "capture/live.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "portlines/forwarding_port.h"
#include "portlines/port_text.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"

#ifndef _WIN32
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "support/pseudo_terminal.h"
#endif

namespace {

using capture::Level;
using capture::LiveCapture;
using capture::LiveOptions;
using portlines::kBurstLevel;
using portlines::kIdleLevel;

// Idle, then bursts and pauses of various lengths.
portlines::Timeline pattern(int pairs) {
    portlines::Timeline line;
    line.add(kIdleLevel, 5'000.0);
    for (int i = 0; i < pairs; ++i) {
        line.add(kBurstLevel, 300.0 + 37.0 * (i % 20));
        line.add(kIdleLevel, 500.0 + 53.0 * (i % 30));
    }
    line.add(kIdleLevel, 5'000.0);
    return line;
}

std::vector<Level> readAll(LiveCapture& capture) {
    std::vector<Level> levels;
    while (capture.read(levels, 1'000)) {
    }
    return levels;
}

// Every level of the line, at its time to within one poll (two calls of 1 µs).
void expectLevelsOf(const portlines::Timeline& line, const std::vector<Level>& levels,
                    std::int64_t toleranceNs) {
    const auto& segments = line.segments();
    ASSERT_GE(levels.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(levels[i].level, segments[i].level) << i;
        EXPECT_NEAR(static_cast<double>(levels[i].startNs),
                    static_cast<double>(segments[i].startNs), static_cast<double>(toleranceNs))
            << i;
    }
    for (std::size_t i = 1; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].startNs, levels[i - 1].startNs + levels[i - 1].lengthNs);
    }
}

TEST(LiveCapture, CapturesTheSimulatedLineUntilItsTimeLimit) {
    const portlines::Timeline line = pattern(500);
    portlines::SimPort port(line);
    port.setLogging(false);
    LiveOptions options;
    options.limits.maxNs = line.endNs() + 1'000'000;
    LiveCapture capture(port, options);
    capture.start();
    const std::vector<Level> levels = readAll(capture);
    expectLevelsOf(line, levels, 3'000);
    const capture::LiveResult result = capture.result();
    EXPECT_TRUE(result.ended);
    EXPECT_TRUE(result.limitReached);
    EXPECT_EQ(result.dropped, 0u);
    EXPECT_EQ(result.levels, levels.size());
    // The level in progress at the end is handed over too: the capture covers its length.
    EXPECT_GE(levels.back().startNs + levels.back().lengthNs, options.limits.maxNs);
    EXPECT_FALSE(port.realTime());
}

// Polls of 0.2 µs see glitches shorter than the timer's microsecond: no level without length
// comes out, whatever the line does within a microsecond.
TEST(LiveCapture, HandsOverNoLevelWithoutLength) {
    portlines::Timeline line;
    line.add(kBurstLevel, 0.3);  // ends as the capture begins
    for (int i = 0; i < 50; ++i) {
        line.add(kIdleLevel, 100.0 + i);
        line.add(kBurstLevel, 0.1 + 0.02 * i);
    }
    line.add(kIdleLevel, 100.0);
    portlines::SimPort port(line);
    port.setLogging(false);
    port.setCallCostNs(100);
    LiveOptions options;
    options.limits.maxNs = line.endNs() + 1'000'000;
    LiveCapture capture(port, options);
    capture.start();
    const std::vector<Level> levels = readAll(capture);
    ASSERT_FALSE(levels.empty());
    for (const Level& level : levels) {
        EXPECT_GT(level.lengthNs, 0) << level.startNs;
    }
    EXPECT_EQ(levels.front().startNs, 0);
}

TEST(LiveCapture, EndsAfterItsLevelLimit) {
    const portlines::Timeline line = pattern(500);
    portlines::SimPort port(line);
    port.setLogging(false);
    LiveOptions options;
    options.limits.maxLevels = 100;
    LiveCapture capture(port, options);
    capture.start();
    EXPECT_EQ(readAll(capture).size(), 100u);
    EXPECT_TRUE(capture.result().limitReached);
}

TEST(LiveCapture, StopsWhenAskedAndLeavesRealTimeModeOff) {
    portlines::Timeline line;
    line.add(kIdleLevel, 1e12);  // rests for ever
    portlines::SimPort port(line);
    port.setLogging(false);
    LiveCapture capture(port);
    capture.start();
    std::vector<Level> levels;
    while (capture.result().lengthNs < 50'000'000) {
        capture.read(levels, 10);
    }
    capture.stop();
    while (capture.read(levels, 10)) {
    }
    ASSERT_EQ(levels.size(), 1u);  // the level in progress, ended by the stop
    EXPECT_EQ(levels.front().level, kIdleLevel);
    EXPECT_GE(levels.front().lengthNs, 50'000'000);
    EXPECT_FALSE(capture.result().limitReached);
    EXPECT_FALSE(port.realTime());

    // Without real-time mode the capture never switches it on.
    portlines::SimPort quiet(line);
    quiet.setLogging(true);
    LiveOptions plain;
    plain.realTime = false;
    plain.limits.maxNs = 1'000'000;
    LiveCapture noRealTime(quiet, plain);
    noRealTime.start();
    readAll(noRealTime);
    for (const portlines::Call& call : quiet.log()) {
        EXPECT_NE(call.routine, portlines::Routine::REALTIME);
    }
}

// A reader that stalls: the queue fills, the levels that do not fit are counted, and what
// the reader gets is the start of the capture, in order.
TEST(LiveCapture, CountsWhatAReaderThatFallsBehindLoses) {
    const portlines::Timeline line = pattern(300);
    portlines::SimPort port(line);
    port.setLogging(false);
    LiveOptions options;
    options.queueLevels = 64;
    options.limits.maxNs = line.endNs() + 1'000'000;
    LiveCapture capture(port, options);
    capture.start();
    while (!capture.result().ended) {
        // The reader stalls on purpose until the capture is over.
    }
    const std::vector<Level> levels = readAll(capture);
    const capture::LiveResult result = capture.result();
    EXPECT_EQ(levels.size(), 64u);
    EXPECT_EQ(result.levels, 64u);
    EXPECT_EQ(result.dropped, line.segments().size() - 64);  // the last one ended by the limit
    for (std::size_t i = 1; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].startNs, levels[i - 1].startNs + levels[i - 1].lengthNs);
    }
}

// A microsecond timer that counts a thousand times too fast, so that its 32 bits run out
// within seconds of virtual time: it either wraps or stops at its largest value, as ports
// do. The capture's times come out a thousand times too long, and nothing else changes.
class FastTimerPort final : public portlines::ForwardingPort {
public:
    FastTimerPort(portlines::SimPort& inner, bool wraps)
        : ForwardingPort(inner), sim_(inner), wraps_(wraps) {}
    void TIMEINITUS() override {
        inner().TIMEINITUS();
        startNs_ = sim_.nowNs();
    }
    std::int32_t TIMEREADUS() override {
        const std::int64_t units = sim_.nowNs() - startNs_;  // 1 ns read as 1 µs
        inner().TIMEREADUS();
        if (wraps_) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(units));
        }
        return static_cast<std::int32_t>(
            std::min<std::int64_t>(units, std::numeric_limits<std::int32_t>::max()));
    }

private:
    portlines::SimPort& sim_;
    bool wraps_;
    std::int64_t startNs_ = 0;
};

class LiveCaptureTimer : public testing::TestWithParam<bool> {};

TEST_P(LiveCaptureTimer, KeepsTimeAcrossTheEndOfThe32BitTimer) {
    portlines::Timeline line;
    for (int i = 0; i < 5; ++i) {
        line.add(kIdleLevel, 900'000.0);  // 0.9 virtual s: 900 s on the fast timer
        line.add(kBurstLevel, 100'000.0);
    }
    portlines::SimPort sim(line);
    sim.setLogging(false);
    FastTimerPort port(sim, GetParam());
    LiveOptions options;
    options.limits.maxNs = 1'000 * (line.endNs() + 1'000'000);
    LiveCapture capture(port, options);
    capture.start();
    const std::vector<Level> levels = readAll(capture);
    ASSERT_EQ(levels.size(), 11u);
    // Each time the timer is set back to 0, the few calls around it go uncounted: three
    // calls of 1 µs here, a thousand times too long on this timer.
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& segment = line.segments()[i];
        EXPECT_NEAR(static_cast<double>(levels[i].startNs) / 1'000.0,
                    static_cast<double>(segment.startNs), 20'000.0)
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Timer, LiveCaptureTimer, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "Wraps" : "StopsAtItsLargestValue");
                         });

// A line that goes away at a moment of the simulated line's clock: from then on DCD reads 1
// and the port says why, as a serial line whose device was unplugged does.
class VanishingPort final : public portlines::ForwardingPort {
public:
    VanishingPort(portlines::SimPort& port, std::int64_t goneAtNs)
        : ForwardingPort(port), sim_(port), goneAtNs_(goneAtNs) {}

    std::int16_t DCD() override {
        const std::int16_t level = inner().DCD();
        gone_ = gone_ || sim_.nowNs() >= goneAtNs_;
        return gone_ ? kIdleLevel : level;
    }
    std::string lineFailure() const override { return gone_ ? "Input/output error" : ""; }

private:
    portlines::SimPort& sim_;
    std::int64_t goneAtNs_;
    bool gone_ = false;
};

// The capture ends as the line goes, keeps what it had and says which line went and why.
TEST(LiveCapture, ALineThatGoesAwayEndsTheCaptureWithItsReason) {
    struct Case {
        const char* name;
        std::int64_t goneAtNs;
        std::string lineName;
        std::vector<Level> levels;  // as captured, to the microsecond of a poll
        const char* failure;
    };
    // Idle for 5 ms, a burst of 889 µs, idle again.
    portlines::Timeline line;
    line.add(kIdleLevel, 5'000.0);
    line.add(kBurstLevel, 889.0);
    line.add(kIdleLevel, 100'000.0);
    const Case cases[] = {
        {"gone before the first poll",
         0,
         portlines::windowPortText(1),
         {},
         "COM1 went away (Input/output error)"},
        {"gone in the burst",
         5'500'000,
         portlines::windowPortText(7),
         {{kIdleLevel, 0, 5'000'000}, {kBurstLevel, 5'000'000, 500'000}},
         "COM7 went away (Input/output error)"},
        {"gone after it",
         20'000'000,
         "demo remote",
         {{kIdleLevel, 0, 5'000'000},
          {kBurstLevel, 5'000'000, 889'000},
          {kIdleLevel, 5'889'000, 14'111'000}},
         "demo remote went away (Input/output error)"},
    };
    for (const Case& c : cases) {
        portlines::SimPort sim(line);
        sim.setLogging(false);
        VanishingPort port(sim, c.goneAtNs);
        LiveOptions options;
        options.limits.maxNs = 1'000'000'000;
        options.info.lineName = c.lineName;
        LiveCapture capture(port, options);
        capture.start();
        const std::vector<Level> levels = readAll(capture);
        ASSERT_EQ(levels.size(), c.levels.size()) << c.name;
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].level, c.levels[i].level) << c.name << " " << i;
            EXPECT_NEAR(static_cast<double>(levels[i].startNs),
                        static_cast<double>(c.levels[i].startNs), 3'000.0)
                << c.name << " " << i;
            EXPECT_NEAR(static_cast<double>(levels[i].lengthNs),
                        static_cast<double>(c.levels[i].lengthNs), 3'000.0)
                << c.name << " " << i;
        }
        const capture::LiveResult result = capture.result();
        EXPECT_TRUE(result.ended) << c.name;
        EXPECT_FALSE(result.limitReached) << c.name;
        EXPECT_EQ(result.failure, c.failure) << c.name;
        EXPECT_FALSE(sim.realTime()) << c.name;
    }
}

#ifndef _WIN32
// A real port on a pseudo-terminal whose master side closes mid-capture, as a USB adapter
// that is pulled out: the capture ends, saying so, and captures nothing past the close (not
// 100 ms of its own time beyond the latest poll seen after it) where it would otherwise go
// on to its 10 s limit.
TEST(LiveCapture, APseudoTerminalThatLosesItsOtherSideEndsTheCapture) {
    std::optional<tarvik_test::PtyDevice> device(std::in_place);
    ASSERT_TRUE(device->ok()) << device->error();
    unsetenv("TARVIK_COM1");
    portlines::SerialLines lines(device->devicePrefix());
    portlines::SystemPort port(lines);
    ASSERT_NE(port.OPENCOM(portlines::windowPortText(1)), 0);
    LiveOptions options;
    options.info.lineName = portlines::windowPortText(1);
    options.limits.maxNs = 10'000'000'000;
    LiveCapture capture(port, options);
    capture.start();
    std::vector<Level> levels;
    while (capture.nowNs() < 20'000'000) {
        ASSERT_TRUE(capture.read(levels, 1'000));
    }
    device.reset();
    const std::int64_t closedAtNs = capture.nowNs();  // at or after the close
    while (capture.read(levels, 1'000)) {
    }
    const capture::LiveResult result = capture.result();
    EXPECT_EQ(result.failure, "COM1 went away (Input/output error)");
    EXPECT_FALSE(result.limitReached);
    EXPECT_LT(result.lengthNs - closedAtNs, 100'000'000);
    ASSERT_EQ(levels.size(), 1U) << "the idle line, kept";
    EXPECT_GE(levels.front().lengthNs, closedAtNs);
    EXPECT_EQ(port.lineFailure(), "Input/output error");
    port.CLOSECOM();
    EXPECT_EQ(port.lineFailure(), "");
}
#endif

#ifndef _WIN32
// A real port, on a pseudo-terminal: its modem lines cannot be read, so DCD rests at 1 and
// the capture is one idle level as long as the capture.
TEST(LiveCapture, CapturesAPseudoTerminalOnTheSystemClock) {
    tarvik_test::PtyDevice device;
    ASSERT_TRUE(device.ok()) << device.error();
    unsetenv("TARVIK_COM1");
    portlines::SerialLines lines(device.devicePrefix());
    portlines::SystemPort port(lines);
    ASSERT_NE(port.OPENCOM("COM1: baud=9600 data=8 parity=N stop=1"), 0);
    LiveOptions options;
    options.limits.maxNs = 30'000'000;
    LiveCapture capture(port, options);
    capture.start();
    const std::vector<Level> levels = readAll(capture);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels.front().level, kIdleLevel);
    EXPECT_GE(levels.front().lengthNs, options.limits.maxNs);
    EXPECT_TRUE(capture.result().limitReached);
    EXPECT_EQ(capture.result().dropped, 0u);
    port.CLOSECOM();
}
#endif

}  // namespace
