// SPDX-License-Identifier: MIT
// SystemPort: port texts reach the lines as settings, levels and DCD pass through, and the
// timers and the delay run on the system clock.
#include "portlines/system_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portlines/lines.h"
#include "portlines/port_text.h"

namespace portlines {
namespace {

// Lines that record what they are asked and answer as told.
class RecordingLines final : public Lines {
public:
    // Records the settings before answering, so a refused open is listed too. The case with busy
    // lines relies on that.
    OpenResult open(const PortSettings& settings) override {
        opened.push_back(settings);
        return openResult;
    }
    // Counts every call without asking whether anything is open, so repeated closes stay visible.
    void close() override { ++closeCount; }
    // The whole sequence is kept rather than the last state, so a lost, doubled or reordered call
    // shows up.
    void setTxd(bool on) override { txd.push_back(on); }
    void setRts(bool on) override { rts.push_back(on); }
    void setDtr(bool on) override { dtr.push_back(on); }
    std::int16_t dcd() override { return dcdLevel; }

    OpenResult openResult = OpenResult::Opened;
    std::int16_t dcdLevel = 1;
    // Stays empty as long as the port never asks the lines to open, which is how a text rejected
    // beforehand is recognised.
    std::vector<PortSettings> opened;
    int closeCount = 0;
    std::vector<bool> txd;
    std::vector<bool> rts;
    std::vector<bool> dtr;
};

TEST(SystemPortTest, ValidTextsReachTheLinesAsSettings) {
    struct Case {
        const char* name;
        const char* text;
        // Used twice: it is the answer the lines give and also what lastOpenResult must report
        // afterwards.
        OpenResult linesOpen;
        std::int16_t result;
        PortSettings settings;
    };
    // The third text has its keywords in another order and a lower-case parity letter, yet gives
    // the same kind of settings. In the last case the text is valid and the lines refuse, so
    // OPENCOM gives 0 while the settings still arrive.
    const Case cases[] = {
        {"COM1 mode string opens",
         "COM1: baud=9600 data=8 parity=N stop=1",
         OpenResult::Opened,
         1,
         {1, 9600, Parity::None, 8, StopBits::One}},
        {"COM2 short form opens",
         "COM2,1200,N,8,1",
         OpenResult::Opened,
         1,
         {2, 1200, Parity::None, 8, StopBits::One}},
        {"other settings",
         "COM7: stop=2 parity=e data=7 baud=300",
         OpenResult::Opened,
         1,
         {7, 300, Parity::Even, 7, StopBits::Two}},
        {"lines that refuse give 0",
         "COM2: baud=9600 data=8 parity=N stop=1",
         OpenResult::Busy,
         0,
         {2, 9600, Parity::None, 8, StopBits::One}},
    };
    for (const Case& c : cases) {
        RecordingLines lines;
        lines.openResult = c.linesOpen;
        // The port works on this very object and not on a copy, which is why the test can read the
        // records from it afterwards.
        SystemPort port(lines);
        EXPECT_EQ(port.OPENCOM(c.text), c.result) << c.name;
        EXPECT_EQ(port.lastOpenResult(), c.linesOpen) << c.name;
        // Must stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(lines.opened.size(), 1u) << c.name;
        EXPECT_EQ(lines.opened[0], c.settings) << c.name;
    }
}

// The texts fail in different ways, such as a baud rate of 9601, port number 0, a repeated
// keyword, a missing field or a missing colon. Each must be rejected before the lines are
// involved; the close count shows that a bad text does not close them either.
TEST(SystemPortTest, InvalidTextsGiveZeroWithoutTouchingTheLines) {
    for (const char* text : {"", "COM1: baud=9601", "COM0,1200,N,8,1", "COM1: data=8 data=8",
                             "COM2,1200,N,8", "COM1 baud=9600"}) {
        RecordingLines lines;
        SystemPort port(lines);
        EXPECT_EQ(port.OPENCOM(text), 0) << "\"" << text << "\"";
        EXPECT_TRUE(lines.opened.empty()) << "\"" << text << "\"";
        EXPECT_EQ(lines.closeCount, 0) << "\"" << text << "\"";
    }
}

// Integer levels arrive as on or off, in call order and each on its own line.
TEST(SystemPortTest, LevelsAndCloseAreForwarded) {
    RecordingLines lines;
    SystemPort port(lines);
    port.TXD(1);
    port.RTS(1);
    port.DTR(1);
    port.TXD(0);
    port.RTS(0);
    port.DTR(0);
    port.TXD(-1);  // any level but 0 is on
    port.CLOSECOM();
    // A second close is passed on as well: the port does not filter it out, so the count below is
    // 2.
    port.CLOSECOM();
    EXPECT_EQ(lines.txd, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(lines.rts, (std::vector<bool>{true, false}));
    EXPECT_EQ(lines.dtr, (std::vector<bool>{true, false}));
    EXPECT_EQ(lines.closeCount, 2);

    // Changing the level between two calls shows that DCD asks the lines each time and keeps no
    // earlier answer.
    lines.dcdLevel = 0;
    EXPECT_EQ(port.DCD(), 0);
    lines.dcdLevel = 1;
    EXPECT_EQ(port.DCD(), 1);
}

// Real time passes here and the thread may be held up at any point, so only lower bounds can be
// checked. Each timer is reset before the delay so that the whole delay lies inside the measured
// span.
TEST(SystemPortTest, TimersAndDelayRunOnTheSystemClock) {
    RecordingLines lines;
    SystemPort port(lines);
    constexpr std::int32_t kDelayUs = 1'500;
    port.TIMEINITUS();
    port.DELAYUS(kDelayUs);
    EXPECT_GE(port.TIMEREADUS(), kDelayUs);
    EXPECT_GE(port.clock().TIMEREADUS(), kDelayUs);  // the same timer

    // 20000 µs is exactly two units of 10 ms, so a delay that ended even slightly early could read
    // as 1.
    constexpr std::int32_t kTwoCoarseUnitsUs = 20'000;
    port.TIMEINIT();
    port.DELAYUS(kTwoCoarseUnitsUs);
    EXPECT_GE(port.TIMEREAD(), 2);
    EXPECT_GE(port.clock().TIMEREAD(), 2);
}

}  // namespace
}  // namespace portlines
