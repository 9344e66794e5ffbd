// SPDX-License-Identifier: MIT
// The simulated line: the timeline's levels, the virtual clock and the call log.
#include "portlines/sim_port.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/level_sources.h"

namespace portlines {
namespace {

// --- SimPort: virtual time -------------------------------------------------------------

struct RoutineCase {
    // Used as the label in failure messages and, in EachCallIsLoggedUnderItsRoutinesOwnName,
    // compared with routineName, so it must match that text exactly.
    const char* name;
    // Wrapping the call hides each routine's own arguments and result, so one loop can run them
    // all on a fresh port.
    std::function<void(SimPort&)> call;
};

// DELAYUS is left out because it advances the clock by its argument and not by the call cost. The
// list is kept by hand, so a routine missing here is not covered by the cost test or the name
// test.
std::vector<RoutineCase> everyRoutineButDelay() {
    return {
        {"OPENCOM", [](SimPort& p) { p.OPENCOM("COM1: baud=9600 data=8 parity=N stop=1"); }},
        {"CLOSECOM", [](SimPort& p) { p.CLOSECOM(); }},
        {"TXD", [](SimPort& p) { p.TXD(1); }},
        {"RTS", [](SimPort& p) { p.RTS(1); }},
        {"DTR", [](SimPort& p) { p.DTR(1); }},
        {"DCD", [](SimPort& p) { p.DCD(); }},
        {"TIMEINIT", [](SimPort& p) { p.TIMEINIT(); }},
        {"TIMEREAD", [](SimPort& p) { p.TIMEREAD(); }},
        {"TIMEINITUS", [](SimPort& p) { p.TIMEINITUS(); }},
        {"TIMEREADUS", [](SimPort& p) { p.TIMEREADUS(); }},
        {"REALTIME", [](SimPort& p) { p.REALTIME(-1); }},
    };
}

// A fresh port for each pair of cost and routine makes every call start at exactly 7000 ns. With a
// cost of 250 the clock must then show 7250, and with a cost of 0 it must not move.
TEST(SimPortTimeTest, EveryRoutineTakesTheCallCost) {
    for (const std::int64_t costNs :
         {SimPort::kDefaultCallCostNs, std::int64_t{250}, std::int64_t{0}}) {
        for (const RoutineCase& c : everyRoutineButDelay()) {
            SimPort port;
            port.setCallCostNs(costNs);
            // The call cost set just before is not added to this delay, so the start is the same
            // for all three costs.
            port.DELAYUS(7);  // start away from 0
            c.call(port);
            EXPECT_EQ(port.nowNs(), 7'000 + costNs) << c.name << " at cost " << costNs;
        }
    }
}

TEST(SimPortTimeTest, DelayAdvancesByExactlyItsArgument) {
    struct Case {
        const char* name;
        std::int32_t us;
        std::int64_t advanceNs;
    };
    // The last case needs 64-bit arithmetic: 2147483647 µs times 1000 is far beyond 32 bits, so
    // the argument has to be widened before it is multiplied.
    const Case cases[] = {
        {"a quarter bit", 444, 444'000},
        {"one microsecond", 1, 1'000},
        {"zero does nothing", 0, 0},
        {"negative does nothing", -888, 0},
        {"the largest delay", std::numeric_limits<std::int32_t>::max(), 2'147'483'647'000},
    };
    for (const Case& c : cases) {
        SimPort port;
        port.setCallCostNs(5'000);  // not charged on top of the delay
        port.DELAYUS(c.us);
        EXPECT_EQ(port.nowNs(), c.advanceNs) << c.name;
    }
}

// Logging may only decide what is recorded. If the clock moved as part of logging, a run with the
// log off would have different timing.
TEST(SimPortTimeTest, LoggingOffStillAdvancesTime) {
    SimPort port;
    port.setLogging(false);
    port.DCD();
    port.DELAYUS(10);
    port.TIMEREADUS();
    EXPECT_TRUE(port.log().empty());
    // Two calls at the default cost of 1000 ns each, plus 10000 ns of delay.
    EXPECT_EQ(port.nowNs(), 12'000);
}

// --- SimPort: timers --------------------------------------------------------------------

TEST(SimPortTimerTest, CoarseTimerCountsWhole10MsUnitsSinceItsReset) {
    struct Case {
        const char* name;
        std::int32_t delayUs;  // after TIMEINIT, whose call itself takes 1 µs
        std::int32_t units;
    };
    // The reset is taken when TIMEINIT starts, so its own 1 µs counts: 1 + 9998 = 9999 µs is still
    // 0 units, and 1 + 9999 = 10000 µs is 1. Units are cut off, never rounded, which is why
    // 4999999 µs gives 499.
    const Case cases[] = {
        {"at once", 0, 0},
        {"just below one unit", 9'998, 0},
        {"exactly one unit", 9'999, 1},
        {"just below five seconds", 4'999'998, 499},
        {"five seconds", 4'999'999, 500},
    };
    for (const Case& c : cases) {
        SimPort port;
        port.DELAYUS(123'456);  // the reset, not time 0, is the origin
        port.TIMEINIT();
        port.DELAYUS(c.delayUs);
        // The reading is taken before TIMEREAD's own cost is charged. Charged first, the 9998 case
        // would already reach 10000 µs and give 1.
        EXPECT_EQ(port.TIMEREAD(), c.units) << c.name;
    }
}

// A cost of 400 ns puts the readings between whole microseconds. The elapsed nanoseconds must be
// kept in full and cut down only in the result: truncating each call's cost by itself would leave
// the timer at 0 for the first three readings.
TEST(SimPortTimerTest, FineTimerCountsWholeMicrosecondsSinceItsReset) {
    SimPort port;
    port.setCallCostNs(400);
    port.DELAYUS(50);
    port.TIMEINITUS();                // reset at 50.0 µs
    EXPECT_EQ(port.TIMEREADUS(), 0);  // read at 50.4 µs
    EXPECT_EQ(port.TIMEREADUS(), 0);  // 50.8 µs
    EXPECT_EQ(port.TIMEREADUS(), 1);  // 51.2 µs
    // The third reading ended at 51.6 µs, so the next one starts at 849.6 µs. That is 799.6 µs
    // after the reset, cut to 799.
    port.DELAYUS(798);
    EXPECT_EQ(port.TIMEREADUS(), 799);  // 849.6 µs
    EXPECT_EQ(port.TIMEREADUS(), 800);  // 850.0 µs: exactly 800 after the reset
}

// With free calls only the delays count. The coarse timer sees 30000 + 20000 µs, which is 5 units,
// while the fine timer sees just the 20000 µs after its own reset.
TEST(SimPortTimerTest, TimersAreIndependentAndResetAgain) {
    SimPort port;
    port.setCallCostNs(0);
    port.TIMEINIT();
    port.DELAYUS(30'000);
    port.TIMEINITUS();
    port.DELAYUS(20'000);
    EXPECT_EQ(port.TIMEREAD(), 5);
    EXPECT_EQ(port.TIMEREADUS(), 20'000);
    // Restarting the coarse timer must leave the fine one running, so the fine timer goes on to
    // 20000 + 5 µs.
    port.TIMEINIT();
    port.DELAYUS(5);
    EXPECT_EQ(port.TIMEREAD(), 0);
    EXPECT_EQ(port.TIMEREADUS(), 20'005);
}

// The first reading is the largest value that fits and is still exact. One microsecond later a
// plain 32-bit conversion would turn negative, so the reading has to stay at the maximum.
TEST(SimPortTimerTest, FineTimerSaturatesInsteadOfWrapping) {
    SimPort port;
    port.setCallCostNs(0);
    port.TIMEINITUS();
    port.DELAYUS(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(port.TIMEREADUS(), std::numeric_limits<std::int32_t>::max());
    port.DELAYUS(1);
    EXPECT_EQ(port.TIMEREADUS(), std::numeric_limits<std::int32_t>::max());
    // The span is now 4294967295 µs, whose low 32 bits read as -1. This shows that the limit also
    // holds far past the range.
    port.DELAYUS(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(port.TIMEREADUS(), std::numeric_limits<std::int32_t>::max());
}

// --- SimPort: the line and the log --------------------------------------------------------

TEST(SimPortLineTest, DcdReadsTheTimelineAtTheCallsStart) {
    Timeline line;
    line.add(1, 2.0).add(0, 3.0);  // 0 from 2 µs to 5 µs
    SimPort port(line);
    // Each DCD call samples first and then costs the default 1 µs, so these calls look at 0, 1 and
    // 2 µs. The third falls exactly on the start of the 0 segment and must already see it.
    EXPECT_EQ(port.DCD(), 1);  // at 0
    EXPECT_EQ(port.DCD(), 1);  // at 1 µs
    EXPECT_EQ(port.DCD(), 0);  // at 2 µs
    // The previous call ended at 3 µs, so this delay moves the next sample to 4 µs.
    port.DELAYUS(1);
    EXPECT_EQ(port.DCD(), 0);  // at 4 µs: the last microsecond of the burst
    EXPECT_EQ(port.DCD(), 1);  // at 5 µs: the end, idle from there on
}

// The port also accepts a level source that is not a Timeline. This one gives 0 before 3000 ns and
// 1 from then on.
TEST(SimPortLineTest, DcdFollowsAnOutsideLevelSource) {
    const tarvik_test::SwitchingLine source(0, 3'000, 1);
    SimPort port(source);
    // Two calls of 1500 ns bring the third one exactly to the switching time.
    port.setCallCostNs(1'500);
    EXPECT_EQ(port.DCD(), 0);  // 0 ns
    EXPECT_EQ(port.DCD(), 0);  // 1500 ns
    EXPECT_EQ(port.DCD(), 1);  // 3000 ns
}

// The logged value is the argument for the output lines, REALTIME and DELAYUS, and the result for
// DCD and the timer readings. OPENCOM logs 0 even though this text opens, and CLOSECOM and the
// timer resets log 0 too. The time is the clock before the call's own cost.
TEST(SimPortLogTest, RecordsEachCallWithItsValueAndStartTime) {
    Timeline line;
    line.add(0, 3.0);
    SimPort port(line);
    port.setCallCostNs(2'000);

    port.OPENCOM("COM2,1200,N,8,1");  // 0 ns
    port.TXD(1);                      // 2000
    port.RTS(-1);                     // 4000
    port.DTR(0);                      // 6000
    port.DCD();                       // 8000: the timeline is over, 1
    port.REALTIME(-1);                // 10000
    port.TIMEINIT();                  // 12000
    port.TIMEINITUS();                // 14000
    port.DELAYUS(20'000);             // 16000, to 20016000
    port.TIMEREAD();                  // 20016000: 2 units since 12000
    port.TIMEREADUS();                // 20018000: 20004 µs since 14000
    port.REALTIME(0);                 // 20020000
    port.CLOSECOM();                  // 20022000

    const std::vector<Call> expected = {
        {Routine::OPENCOM, 0, 0},
        {Routine::TXD, 1, 2'000},
        {Routine::RTS, -1, 4'000},
        {Routine::DTR, 0, 6'000},
        {Routine::DCD, 1, 8'000},
        {Routine::REALTIME, -1, 10'000},
        {Routine::TIMEINIT, 0, 12'000},
        {Routine::TIMEINITUS, 0, 14'000},
        {Routine::DELAYUS, 20'000, 16'000},
        {Routine::TIMEREAD, 2, 20'016'000},
        {Routine::TIMEREADUS, 20'004, 20'018'000},
        {Routine::REALTIME, 0, 20'020'000},
        {Routine::CLOSECOM, 0, 20'022'000},
    };
    const std::vector<Call>& log = port.log();
    // A fatal check, because the loop below indexes the log by the expected size and would run
    // past a shorter one.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log[i].routine, expected[i].routine) << "call " << i;
        EXPECT_EQ(log[i].value, expected[i].value) << "call " << i;
        EXPECT_EQ(log[i].timeNs, expected[i].timeNs) << "call " << i;
    }
    // The last call started at 20022000 ns and its cost of 2000 ns is charged after the logged
    // time.
    EXPECT_EQ(port.nowNs(), 20'024'000);

    // Clearing removes the entries but does not rewind the clock, so the next entry carries on
    // from 20024000 ns.
    port.clearLog();
    EXPECT_TRUE(port.log().empty());
    port.DCD();
    ASSERT_EQ(port.log().size(), 1u);
    EXPECT_EQ(port.log()[0].timeNs, 20'024'000);
}

// Guards against a routine being logged as another one. Exactly one entry per call also shows that
// no routine logs a second one through an inner call.
TEST(SimPortLogTest, EachCallIsLoggedUnderItsRoutinesOwnName) {
    std::vector<RoutineCase> cases = everyRoutineButDelay();
    cases.push_back({"DELAYUS", [](SimPort& p) { p.DELAYUS(1); }});
    for (const RoutineCase& c : cases) {
        SimPort port;
        c.call(port);
        ASSERT_EQ(port.log().size(), 1u) << c.name;
        // With a std::string on one side the texts are compared; two char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(routineName(port.log().back().routine)), c.name);
    }
}

// --- SimPort: the port's state -------------------------------------------------------------

TEST(SimPortStateTest, OpenResults) {
    struct Case {
        const char* name;
        // Says whether openResult is used at all. If false, setOpenResult is not called and the
        // validity of the text decides.
        bool setResult;
        std::int16_t openResult;
        const char* text;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"a mode string opens", false, 0, "COM1: baud=9600 data=8 parity=N stop=1", 1},
        {"a short form opens", false, 0, "COM2,1200,N,8,1", 1},
        {"an invalid text fails", false, 0, "COM1: baud=9600 data=9", 0},
        {"an empty text fails", false, 0, "", 0},
        {"a set failure refuses a valid text", true, 0, "COM2,1200,N,8,1", 0},
        {"a set result opens any text", true, 7, "nonsense", 7},
        {"a negative result also means open", true, -1, "", -1},
    };
    for (const Case& c : cases) {
        SimPort port;
        // The call is conditional because setting 0 is not the same as setting nothing: a set 0
        // refuses even a valid text.
        if (c.setResult) {
            port.setOpenResult(c.openResult);
        }
        EXPECT_EQ(port.OPENCOM(c.text), c.expected) << c.name;
        // Open means any result but 0, so both 7 and -1 leave the port open.
        EXPECT_EQ(port.isOpen(), c.expected != 0) << c.name;
        EXPECT_EQ(port.openedText(), c.expected != 0 ? c.text : "") << c.name;
    }
}

// A failed OPENCOM must not act as a close: the earlier port stays open and keeps its text.
TEST(SimPortStateTest, FailedOpenKeepsThePortThatWasOpen) {
    SimPort port;
    ASSERT_EQ(port.OPENCOM("COM1,9600,N,8,1"), 1);
    EXPECT_EQ(port.OPENCOM("COM3: bogus"), 0);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.openedText(), "COM1,9600,N,8,1");
}

// closeCount counts the calls, not the ports that were really closed, so the first call already
// makes it 1.
TEST(SimPortStateTest, CloseCountsAndClosesAlsoWithNothingOpen) {
    SimPort port;
    port.CLOSECOM();
    EXPECT_EQ(port.closeCount(), 1);
    ASSERT_EQ(port.OPENCOM("COM2,1200,N,8,1"), 1);
    port.CLOSECOM();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.closeCount(), 2);
}

// DTR goes from 0 to 1 and TXD from 1 to 0, so a value that sticks at its first setting would show
// in either direction.
TEST(SimPortStateTest, OutputLinesAndRealTimeModeKeepTheLastValue) {
    SimPort port;
    EXPECT_FALSE(port.realTime());
    port.TXD(1);
    port.RTS(1);
    port.DTR(0);
    EXPECT_EQ(port.txd(), 1);
    EXPECT_EQ(port.rts(), 1);
    EXPECT_EQ(port.dtr(), 0);
    port.DTR(1);
    port.TXD(0);
    EXPECT_EQ(port.dtr(), 1);
    EXPECT_EQ(port.txd(), 0);

    port.REALTIME(-1);
    EXPECT_TRUE(port.realTime());
    port.REALTIME(0);
    EXPECT_FALSE(port.realTime());
    port.REALTIME(1);  // any value but 0 switches it on
    EXPECT_TRUE(port.realTime());
}

}  // namespace
}  // namespace portlines
