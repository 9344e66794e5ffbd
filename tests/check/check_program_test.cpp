// SPDX-License-Identifier: MIT
// tarvik-check apart from its backends: its arguments, and the whole check on the simulated
// line: the port calls, the report and the exit status.
#include "check/check_program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "portlines/sim_port.h"
#include "portlines/timeline.h"
#include "protocols/encoders.h"
#include "rc5/encoder.h"

namespace check {
namespace {

using portlines::Routine;
using portlines::SimPort;
using portlines::Timeline;

TEST(CheckArgumentsTest, ValidArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int portNumber;
        std::int32_t seconds;
        bool demo;
        bool help;
        bool version;
    };
    const Case cases[] = {
        {{"COM1"}, 1, kDefaultSeconds, false, false, false},
        {{"com2"}, 2, kDefaultSeconds, false, false, false},
        {{"COM255", "--seconds", "12"}, 255, 12, false, false, false},
        {{"--seconds=60", "COM7"}, 7, 60, false, false, false},
        {{"--demo"}, 1, kDefaultSeconds, true, false, false},
        {{"--demo", "COM2", "--seconds", "1"}, 2, 1, true, false, false},
        {{"--help"}, 1, kDefaultSeconds, false, true, false},
        {{"-h"}, 1, kDefaultSeconds, false, true, false},
        {{"--version"}, 1, kDefaultSeconds, false, false, true},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = parseArguments(c.arguments);
        ASSERT_TRUE(parsed.options) << c.arguments.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.options->portNumber, c.portNumber) << c.arguments.front();
        EXPECT_EQ(parsed.options->seconds, c.seconds) << c.arguments.front();
        EXPECT_EQ(parsed.options->demo, c.demo) << c.arguments.front();
        EXPECT_EQ(parsed.options->help, c.help) << c.arguments.front();
        EXPECT_EQ(parsed.options->version, c.version) << c.arguments.front();
    }
}

TEST(CheckArgumentsTest, BadArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"no port", {}},
        {"COM0", {"COM0"}},
        {"COM256", {"COM256"}},
        {"a leading zero", {"COM01"}},
        {"not a COM port", {"LPT1"}},
        {"a device path", {"/dev/ttyUSB0"}},
        {"two ports", {"COM1", "COM2"}},
        {"no seconds", {"COM1", "--seconds"}},
        {"zero seconds", {"COM1", "--seconds", "0"}},
        {"too many seconds", {"COM1", "--seconds", "61"}},
        {"seconds not a number", {"COM1", "--seconds", "x"}},
        {"fractional seconds", {"COM1", "--seconds=1.5"}},
        {"an unknown option", {"COM1", "--fast"}},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = parseArguments(c.arguments);
        EXPECT_FALSE(parsed.options) << c.name;
        EXPECT_FALSE(parsed.error.empty()) << c.name;
    }
}

constexpr double kPressAtUs = 300'000.0;

Timeline keyPress() {
    Timeline line;
    line.add(1, kPressAtUs);
    rc5::appendFrame(line, {1, 5, 12}, {}, 10'000'000.0);
    return line;
}

struct CheckRun {
    int status;
    std::string report;
};

CheckRun runOn(SimPort& port, bool modemLines, int portNumber = 2) {
    Options options;
    options.portNumber = portNumber;
    options.seconds = 1;
    std::ostringstream report;
    const Target target{port, port, [modemLines] { return modemLines; },
                        [] { return std::string("it is taken"); }, "TIOCMGET"};
    const int status = runCheck(options, target, report);
    return {status, report.str()};
}

std::vector<Routine> routinesOf(const SimPort& port) {
    std::vector<Routine> routines;
    for (const portlines::Call& call : port.log()) {
        if (call.routine != Routine::DCD && call.routine != Routine::TIMEREADUS &&
            call.routine != Routine::TIMEINITUS) {
            routines.push_back(call.routine);
        }
    }
    return routines;
}

TEST(RunCheckTest, AFitPortOpensAsTheWindowDoesAndEndsClosed) {
    SimPort port(keyPress());
    const CheckRun run = runOn(port, true);
    EXPECT_EQ(run.status, kExitFit) << run.report;
    EXPECT_EQ(port.openedText(), "COM2: baud=9600 data=8 parity=N stop=1");
    const std::vector<Routine> expected = {Routine::OPENCOM,  Routine::TXD,      Routine::RTS,
                                           Routine::DTR,      Routine::REALTIME, Routine::DELAYUS,
                                           Routine::REALTIME, Routine::CLOSECOM};
    EXPECT_EQ(routinesOf(port), expected);
    EXPECT_EQ(port.log()[1].value, 1);
    EXPECT_EQ(port.log()[2].value, 1);
    EXPECT_EQ(port.log()[3].value, 1);
    EXPECT_FALSE(port.realTime());
    EXPECT_FALSE(port.isOpen());
    EXPECT_NE(run.report.find("First frame:  Ctr =  1 Adr =  5 DAT =  12\n"), std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("▔▁▔▁▔▁▁▔▁▔▔▁▁▔▔▁▁▔▁▔▔▁▔▁▁▔▁▔\n"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find("Verdict: Fit for RC-5"), std::string::npos) << run.report;
}

TEST(RunCheckTest, ExitStatusAndVerdictByPort) {
    struct Case {
        const char* name;
        Timeline line;
        bool modemLines;
        std::int16_t openResult;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"a key press", keyPress(), true, 1, kExitFit, "Verdict: Fit for RC-5"},
        {"no modem lines", keyPress(), false, 1, kExitNotFit,
         "Verdict: Not fit for RC-5: the modem lines cannot be read"},
        {"no signal", Timeline(), true, 1, kExitNotFit, "no signal came in"},
        {"a port that does not open", keyPress(), true, 0, kExitBadArgument,
         "COM2 not available: it is taken"},
    };
    for (const Case& c : cases) {
        SimPort port(c.line);
        port.setOpenResult(c.openResult);
        const CheckRun run = runOn(port, c.modemLines);
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.report;
        EXPECT_NE(run.report.find(c.says), std::string::npos) << c.name << "\n" << run.report;
        EXPECT_FALSE(port.realTime()) << c.name;
    }
}

TEST(RunCheckTest, WithoutModemLinesNothingIsRecorded) {
    SimPort port(keyPress());
    const CheckRun run = runOn(port, false);
    EXPECT_EQ(run.status, kExitNotFit);
    for (const portlines::Call& call : port.log()) {
        EXPECT_NE(call.routine, Routine::TIMEREADUS);
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(run.report.find("Press a key"), std::string::npos);
    // The platform's own call, as the target names it.
    EXPECT_NE(run.report.find("Modem lines:  cannot be read (TIOCMGET fails)"), std::string::npos)
        << run.report;
}

TEST(RunCheckTest, APortThatDoesNotOpenIsNotTouched) {
    SimPort port(keyPress());
    port.setOpenResult(0);
    runOn(port, true);
    EXPECT_EQ(routinesOf(port), std::vector<Routine>{Routine::OPENCOM});
}

// A remote of another protocol on the simulated line: the check is not fit, and its verdict
// names the protocol and the key, from levels made by that protocol's encoder.
TEST(RunCheckTest, NamesTheProtocolOfARemoteThatIsNotRc5) {
    struct Case {
        const char* name;
        void (*send)(protocols::LevelWriter&);
        const char* says;
    };
    const Case cases[] = {
        {"NEC", [](protocols::LevelWriter& w) { protocols::appendNec(w, 0x40, 0x12); },
         "Verdict: Not fit for RC-5: not RC-5: this remote speaks NEC (address 0x40, command "
         "0x12)."},
        {"NEC held",
         [](protocols::LevelWriter& w) {
             protocols::appendNec(w, 0x40, 0x12);
             w.idle(40'000'000);
             protocols::appendNecRepeat(w);
         },
         "not RC-5: this remote speaks NEC (address 0x40, command 0x12)."},
        {"Sony", [](protocols::LevelWriter& w) { protocols::appendSony(w, 12, 0x15, 0x01); },
         "not RC-5: this remote speaks Sony12 (address 1, command 21)."},
        {"Kaseikyo",
         [](protocols::LevelWriter& w) { protocols::appendKaseikyo(w, 0x2002, 0x123, 0x45); },
         "not RC-5: this remote speaks Kaseikyo (address 0x123, command 0x45, maker 0x2002)."},
        {"RC-6", [](protocols::LevelWriter& w) { protocols::appendRc6(w, 1, {}, 0x03, 0x04); },
         "not RC-5: this remote speaks RC-6 (address 3, command 4)."},
        {"an unknown signal",
         [](protocols::LevelWriter& w) {
             w.burst(3'000'000);
             w.space(1'000'000);
             for (int i = 0; i < 8; ++i) {
                 w.burst(i % 3 == 0 ? 1'200'000 : 600'000);
                 w.space(600'000);
             }
             w.burst(600'000);
         },
         "not RC-5: this remote speaks no protocol known here (pulse width, unit 600 µs, "},
    };
    for (const Case& c : cases) {
        protocols::LevelWriter w;
        w.idle(static_cast<std::int64_t>(kPressAtUs) * 1'000);
        c.send(w);
        w.idle(2'000'000'000);
        Timeline line;
        for (const capture::Level& level : w.levels()) {
            line.add(level.level, static_cast<double>(level.lengthNs) / 1'000.0);
        }
        SimPort port(line);
        const CheckRun run = runOn(port, true);
        EXPECT_EQ(run.status, kExitNotFit) << c.name << "\n" << run.report;
        EXPECT_NE(run.report.find(c.says), std::string::npos) << c.name << "\n" << run.report;
        EXPECT_FALSE(port.realTime()) << c.name;
        EXPECT_FALSE(port.isOpen()) << c.name;
    }
}

// An RC-5 remote's verdict is unchanged: nothing names another protocol.
TEST(RunCheckTest, AnRc5RemoteIsNotNamedAsAnother) {
    SimPort port(keyPress());
    const CheckRun run = runOn(port, true);
    EXPECT_EQ(run.report.find("this remote speaks"), std::string::npos) << run.report;
}

}  // namespace
}  // namespace check
