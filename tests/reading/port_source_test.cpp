// SPDX-License-Identifier: MIT
// A port as a live source, on the simulated line: opened and powered as the window does it,
// every edge of the line and its key press read as they come, the port closed at the end;
// and a port that does not open. The virtual clock runs as fast as the capture polls it, and
// the reader waits on the source's own hand-over, never on the clock: the test holds on a
// busy machine.
#include "reading/port_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "portlines/sim_port.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "reading/reading.h"

namespace reading {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::chrono::milliseconds kPatience{60'000};

// 100 ms of rest, a press of 1/5/12 (a frame and its repeat), 300 ms of rest.
portlines::Timeline pressLine() {
    portlines::Timeline line;
    line.add(1, 100'000.0);
    rc5::appendFrame(line, {1, 5, 12}, {}, 0.0);
    const double repeatGapUs = static_cast<double>(rc5::kRepeatPeriodNs) / 1'000.0 -
                               static_cast<double>(line.endNs() - 100 * kMs) / 1'000.0;
    line.add(1, repeatGapUs);
    rc5::appendFrame(line, {1, 5, 12}, {}, 300'000.0);
    return line;
}

TEST(PortSourceTest, CapturesTheSimulatedLineWithItsKeyPresses) {
    const portlines::Timeline line = pressLine();
    auto port = std::make_shared<portlines::SimPort>(line);
    port->setLogging(false);
    capture::LiveOptions options;
    options.limits.maxNs = line.endNs();
    options.realTime = false;
    Reading reading({false, false});
    std::vector<capture::Level> levels;
    std::vector<protocols::KeyPress> presses;
    LiveBlock block;
    {
        PortSource source(port, "COM1: baud=9600 data=8 parity=N stop=1", options);
        EXPECT_EQ(port->txd(), 1);
        EXPECT_EQ(port->rts(), 1);
        EXPECT_EQ(port->dtr(), 1);
        EXPECT_EQ(source.info().lineName, "COM1: baud=9600 data=8 parity=N stop=1");
        // The capture ends at its limit; every take waits for the source's next block.
        while (reading.readBlock(source, block, kPatience)) {
            levels.insert(levels.end(), block.levels.begin(), block.levels.end());
            for (protocols::KeyPress& press : reading.takePresses()) {
                presses.push_back(std::move(press));
            }
        }
        levels.insert(levels.end(), block.levels.begin(), block.levels.end());
        EXPECT_EQ(block.dropped, 0U);
        EXPECT_TRUE(block.failure.empty());
    }
    for (protocols::KeyPress& press : reading.takePresses()) {
        presses.push_back(std::move(press));
    }
    EXPECT_FALSE(port->isOpen());
    ASSERT_FALSE(levels.empty());
    EXPECT_GE(levels.back().startNs + levels.back().lengthNs, line.endNs() - kMs);
    // Every edge of the line, to the capture's polling step.
    std::size_t edges = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        edges += levels[i].level != levels[i - 1].level ? 1U : 0U;
    }
    EXPECT_EQ(edges, line.segments().size() - 1);
    ASSERT_EQ(presses.size(), 1U);
    EXPECT_EQ(presses[0].address, 5U);
    EXPECT_EQ(presses[0].command, 12U);
    EXPECT_EQ(presses[0].repeats, 1);
    EXPECT_EQ(reading.summary().frames, 2U);
}

TEST(PortSourceTest, APortThatDoesNotOpenSaysSo) {
    auto port = std::make_shared<portlines::SimPort>();
    port->setOpenResult(0);
    try {
        PortSource source(port, "COM3: baud=9600 data=8 parity=N stop=1", {});
        FAIL() << "a port that does not open gave a source";
    } catch (const PortNotOpened& e) {
        EXPECT_NE(std::string(e.what()).find("does not open"), std::string::npos) << e.what();
    }
    EXPECT_EQ(port->rts(), 0);  // nothing powered
}

}  // namespace
}  // namespace reading
