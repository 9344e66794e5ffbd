// SPDX-License-Identifier: MIT
// The window's behaviour on a recording port and a recording view, in one log: port
// selection and its messages, the decode and trace commands with their prompts, unload and
// ComInit, each in the order of its calls.
#include "ui/form1_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "portlines/port_text.h"
#include "portlines/timeline.h"
#include "rc5/encoder.h"
#include "support/recording_port.h"
#include "support/recording_view.h"
#include "trace/recorder.h"

namespace {

using tarvik_test::RecordingPort;

using Log = std::vector<std::string>;

// Each test builds a Window, sets what the port will answer, calls one of the logic's handlers and
// compares the shared log, in which port and view calls stand in the order they were made. The
// parameterised suites keep the answers and the expected log in rows. Decoding and tracing need a
// line to listen to, so those tests install a level function and a time step per call before the
// click. Where a test needs two phases, it clears the log between them.
const std::string kOpenCom1 = "OPENCOM(COM1: baud=9600 data=8 parity=N stop=1)";
const std::string kOpenCom2 = "OPENCOM(COM2: baud=9600 data=8 parity=N stop=1)";
// The umlaut is written as an escape, so that the text does not depend on the encoding this source
// file is read in.
const std::string kPrompt = "Taste auf Fernbedienung dr\u00fccken";

// The order of the members matters. The view keeps a reference to port.calls and the logic is
// built from both, so port and view must come first. Destruction runs backwards, so the logic goes
// while the port and log it still uses are alive. It is held by pointer so that a test can destroy
// it early and then read the log.
struct Window {
    RecordingPort port;
    tarvik_test::RecordingView view{port.calls};
    std::unique_ptr<ui::Form1Logic> logic = std::make_unique<ui::Form1Logic>(port, view);
};

// DCD follows the timeline, at the port's virtual time.
void followLine(RecordingPort& port, portlines::Timeline line) {
    // The port asks in microseconds and the timeline answers for nanoseconds, hence the factor
    // 1000. The lambda owns its timeline, so callers may pass a temporary.
    port.level = [line = std::move(line)](std::int64_t us) { return line.levelAt(us * 1000); };
}

std::ptrdiff_t count(const Log& log, const std::string& entry) {
    return std::count(log.begin(), log.end(), entry);
}

// The field opened is what OPENCOM gives for the chosen port, and expected is the whole log, so
// one call too many fails as well as one missing.
struct SelectionCase {
    const char* name;
    bool option1;
    std::int16_t opened;
    Log expected;
};

// CTest shows a row by its name.
void PrintTo(const SelectionCase& row, std::ostream* out) {
    *out << row.name;
}

class PortSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(PortSelection, CallsAndViewInOrder) {
    const SelectionCase& c = GetParam();
    Window w;
    // The answer is filed under the exact text the window passes to OPENCOM.
    w.port.openResults[c.option1 ? portlines::windowPortText(1) : portlines::windowPortText(2)] =
        c.opened;
    if (c.option1) {
        w.logic->Option1_Click();
    } else {
        w.logic->Option2_Click();
    }
    EXPECT_EQ(w.port.calls, c.expected);
}

// The name function makes each row's name part of the test's name, so names must differ within the
// suite and contain no blanks.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortSelection,
    testing::Values(
        SelectionCase{
            "Com1NotAvailable_MessageOnly", true, 0, {kOpenCom1, "message(COM1 not available)"}},
        SelectionCase{
            "Com2NotAvailable_MessageOnly", false, 0, {kOpenCom2, "message(COM2 not available)"}},
        SelectionCase{"Com1Opens_WhiteThenLines",
                      true,
                      1,
                      {kOpenCom1, "fields white", "TXD(1)", "RTS(1)", "DTR(1)"}},
        SelectionCase{"Com2Opens_WhiteThenLines",
                      false,
                      1,
                      {kOpenCom2, "fields white", "TXD(1)", "RTS(1)", "DTR(1)"}},
        SelectionCase{"AnythingButZeroIsOpen",
                      false,
                      -1,
                      {kOpenCom2, "fields white", "TXD(1)", "RTS(1)", "DTR(1)"}}),
    [](const testing::TestParamInfo<SelectionCase>& row) { return row.param.name; });

// COM2 gets no answer here and so counts as not available. The log must hold no CLOSECOM() between
// the two opens, and the failed second choice must not touch the fields or lines again.
TEST(Form1Logic, OtherPortChosenLaterIsOpenedWithoutClosingTheFirst) {
    Window w;
    w.port.openResults[portlines::windowPortText(1)] = 1;
    w.logic->Option1_Click();
    w.logic->Option2_Click();
    const Log expected = {kOpenCom1,
                          "fields white",
                          "TXD(1)",
                          "RTS(1)",
                          "DTR(1)",
                          kOpenCom2,
                          "message(COM2 not available)"};
    EXPECT_EQ(w.port.calls, expected);
}

struct DecodeCase {
    const char* name;
    portlines::Timeline line;
    std::int32_t coarseTimer;  // what TIMEREAD gives
    std::string resultLine;
};

// CTest shows a row by its name.
void PrintTo(const DecodeCase& row, std::ostream* out) {
    *out << row.name;
}

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, PromptAndRepaintBeforeTheDecoderThenResultLine) {
    const DecodeCase& c = GetParam();
    Window w;
    followLine(w.port, c.line);
    w.port.setUsPerCall(1);
    w.port.timeReadResult = c.coarseTimer;

    w.logic->Command2_Click();

    const Log& log = w.port.calls;
    // Five entries are the least possible: prompt, repaint, REALTIME(-1), REALTIME(0) and result.
    // The check also keeps the indexing below inside the log.
    ASSERT_GE(log.size(), 5U);
    EXPECT_EQ(log[0], "Text1 := " + kPrompt);
    EXPECT_EQ(log[1], "repaint");
    EXPECT_EQ(log[2], "REALTIME(-1)");  // the decoder's first call
    EXPECT_EQ(log[log.size() - 2], "REALTIME(0)");
    EXPECT_EQ(log.back(), "Text1 := " + c.resultLine);
    // Nothing but the decoder's port calls between the repaint and the result.
    for (std::size_t i = 2; i + 1 < log.size(); ++i) {
        // The loop stops before the last entry, which is the result and rightly contains ":=".
        EXPECT_TRUE(log[i].find(":=") == std::string::npos && log[i] != "repaint") << log[i];
    }
}

// A number that is not negative has a blank where a minus would stand, so 12 is written " 12" but
// -1 is "-1". The idle line never brings a frame, and the coarse timer's 500 is what ends the
// wait; the result line then shows -1, -1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, Decode,
    testing::Values(DecodeCase{"CleanFrame", rc5::encodeFrame({1, 5, 12}, {}, 10'000.0), 0,
                               "Ctr =  1 Adr =  5 DAT =  12"},
                    DecodeCase{"IdleLine_WaitOver", portlines::Timeline{}, 500,
                               "Ctr = -1 Adr = -1 DAT =  0"}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return row.param.name; });

// 31 and 63 are the largest values that RC-5's five address bits and six command bits can hold, so
// a bit lost on the way to frameResult() would show.
TEST(Form1Logic, DecodeKeepsTheFrameResult) {
    Window w;
    followLine(w.port, rc5::encodeFrame({0, 31, 63}, {}, 5'000.0));
    w.port.setUsPerCall(1);
    w.port.timeReadResult = 0;
    w.logic->Command2_Click();
    EXPECT_EQ(w.logic->frameResult().Ctr, 0);
    EXPECT_EQ(w.logic->frameResult().Adr, 31);
    EXPECT_EQ(w.logic->frameResult().Dat, 63);
}

struct TraceCase {
    const char* name;
    portlines::Timeline line;
    std::size_t lines;
    std::int16_t lastLevel;
};

// One trace line per change of a line that ends idle: between the timeline's levels, and
// back to idle after a closing burst.
std::size_t changesOf(const portlines::Timeline& line) {
    const auto& segments = line.segments();
    if (segments.empty()) {
        return 0;
    }
    // A line of n levels has n - 1 edges inside it, and a closing burst adds the return to idle. A
    // pause and a 900 µs burst give 1 + 1 = 2.
    return segments.size() - 1 + (segments.back().level == 0 ? 1 : 0);
}

// CTest shows a row by its name.
void PrintTo(const TraceCase& row, std::ostream* out) {
    *out << row.name;
}

class Trace : public testing::TestWithParam<TraceCase> {};

// The expected text comes from running the recorder directly on a second port, so this checks what
// the window does around it and not the durations themselves.
TEST_P(Trace, PromptAndRepaintBeforeTheRecordingThenTheTrace) {
    const TraceCase& c = GetParam();
    // What the recorder gives on this line by itself.
    RecordingPort direct;
    followLine(direct, c.line);
    // Both ports must use the same step. Measured durations depend on the time each call takes, so
    // another step could give another text.
    direct.setUsPerCall(100);
    // 7 is no line level, so it cannot pass for one the recorder has read.
    std::int16_t level = 7;
    const std::string expectedTrace = trace::DetAusw(direct, level);
    // Each trace line ends in CR LF, so counting LF counts lines. This makes sure the reference is
    // the trace the row describes before the window is held to it.
    ASSERT_EQ(
        static_cast<std::size_t>(std::count(expectedTrace.begin(), expectedTrace.end(), '\n')),
        c.lines);

    Window w;
    followLine(w.port, c.line);
    w.port.setUsPerCall(100);
    w.logic->Command1_Click();

    const Log& log = w.port.calls;
    ASSERT_GE(log.size(), 4U);
    EXPECT_EQ(log[0], "Text2 := " + kPrompt + "\r\n");
    EXPECT_EQ(log[1], "repaint");
    EXPECT_EQ(log[2], "REALTIME(-1)");  // the recorder's first call
    EXPECT_EQ(log.back(), "Text2 := " + expectedTrace);
    EXPECT_EQ(count(log, "REALTIME(0)"), 0);  // real-time mode stays on
    EXPECT_EQ(w.logic->lastLevel(), c.lastLevel);
}

// In the third row the burst lasts 3 s, longer than the two quiet seconds that end a recording.
// Its end is never seen, which leaves one line and LastLevel 0; changesOf would give 2 here.
INSTANTIATE_TEST_SUITE_P(
    Lines, Trace,
    testing::Values(TraceCase{"QuietLine_EmptyTrace", portlines::Timeline{}, 0, 1},
                    TraceCase{"BurstAfterPause_TwoLines",
                              portlines::Timeline().add(1, 50'000).add(0, 900), 2, 1},
                    TraceCase{"LineGoesToZeroAndStays_OneLine",
                              portlines::Timeline().add(1, 50'000).add(0, 3e6), 1, 0},
                    TraceCase{"Frame_EveryChange", rc5::encodeFrame({1, 5, 12}, {}, 10'000.0),
                              changesOf(rc5::encodeFrame({1, 5, 12}, {}, 10'000.0)), 1}),
    [](const testing::TestParamInfo<TraceCase>& row) { return row.param.name; });

TEST(Form1Logic, UnloadClosesThePortOnceWhateverHappens) {
    struct Case {
        const char* name;
        bool openFirst;
        int unloads;  // Form_Unload calls before the window goes
    };
    for (const Case& c :
         {Case{"destroyed, no unload, no port", false, 0},
          Case{"destroyed, no unload, a port open", true, 0}, Case{"one unload, no port", false, 1},
          Case{"unloaded twice, a port open", true, 2}}) {
        Window w;
        w.port.openResults[portlines::windowPortText(2)] = 1;
        if (c.openFirst) {
            w.logic->Option2_Click();
        }
        // Opening a port must not close anything by itself.
        EXPECT_EQ(count(w.port.calls, "CLOSECOM()"), 0) << c.name;
        for (int i = 0; i < c.unloads; ++i) {
            w.logic->Form_Unload();
        }
        // Destroying the logic closes the port unless Form_Unload already did, so 0, 1 and 2
        // unloads all end with one CLOSECOM(), even when no port was opened.
        w.logic.reset();
        EXPECT_EQ(count(w.port.calls, "CLOSECOM()"), 1) << c.name;
        EXPECT_EQ(w.port.calls.back(), "CLOSECOM()") << c.name;
    }
}

struct ComInitCase {
    const char* name;
    std::int16_t com2Opened;
    std::int16_t com1Opened;
    std::int16_t level;
    Log expected;
};

// CTest shows a row by its name.
void PrintTo(const ComInitCase& row, std::ostream* out) {
    *out << row.name;
}

class ComInit : public testing::TestWithParam<ComInitCase> {};

TEST_P(ComInit, CallsViewAndLastLevel) {
    const ComInitCase& c = GetParam();
    Window w;
    w.port.openResults[ui::kComInitCom2Text] = c.com2Opened;
    w.port.openResults[ui::kComInitCom1Text] = c.com1Opened;
    // LastLevel at the other level first, so that ComInit must be what sets it.
    const std::int16_t other = static_cast<std::int16_t>(1 - c.level);
    w.port.level = [other](std::int64_t) { return other; };
    // A constant line is recorded until two quiet seconds have passed. At 1 ms per call that takes
    // about 2000 calls.
    w.port.setUsPerCall(1000);
    w.logic->Command1_Click();
    ASSERT_EQ(w.logic->lastLevel(), other);
    // Drops the trace command's entries, so that the expected log starts at ComInit. The vector
    // itself stays, so the view's reference to it remains valid.
    w.port.calls.clear();

    const std::int16_t level = c.level;
    w.port.level = [level](std::int64_t) { return level; };
    w.logic->ComInit();
    EXPECT_EQ(w.port.calls, c.expected);
    EXPECT_EQ(w.logic->lastLevel(), c.level);
}

const std::string kInit2 = "OPENCOM(COM2,1200,N,8,1)";
const std::string kInit1 = "OPENCOM(COM1,1200,N,8,1)";

// RTS(1) is expected twice in each row, and DCD() comes last because its reading becomes
// LastLevel. When both opens fail, the message appears but the line calls still follow. As with
// the port selection, -1 counts as open, so COM1 is not tried.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComInit,
    testing::Values(
        ComInitCase{"Com2Opens_Com1NotTried", 1, 1, 0, {kInit2, "RTS(1)", "RTS(1)", "DCD()"}},
        ComInitCase{"Com2Fails_Com1Opens_Option1Selected",
                    0,
                    1,
                    1,
                    {kInit2, kInit1, "Option1 selected", "RTS(1)", "RTS(1)", "DCD()"}},
        ComInitCase{"BothFail_Option1SelectedAndMessage",
                    0,
                    0,
                    0,
                    {kInit2, kInit1, "Option1 selected", "message(COM Interface Error)", "RTS(1)",
                     "RTS(1)", "DCD()"}},
        ComInitCase{"Com2GivesMinusOne_Open", -1, 0, 1, {kInit2, "RTS(1)", "RTS(1)", "DCD()"}}),
    [](const testing::TestParamInfo<ComInitCase>& row) { return row.param.name; });

}  // namespace
