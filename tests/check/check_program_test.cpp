// SPDX-License-Identifier: MIT
// tarvik-check apart from its backends: its arguments, and the whole check on the simulated
// line: the port calls, the report and the exit status.
#include "check/check_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/files.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"
#include "protocols/encoders.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "support/capture_levels.h"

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
        std::optional<std::string> audioDevice;
        std::string file;
        std::string channel;
    };
    const Case cases[] = {
        {{"COM1"}, 1, kDefaultSeconds, false, std::nullopt, "", ""},
        {{"com2"}, 2, kDefaultSeconds, false, std::nullopt, "", ""},
        {{"COM255", "--seconds", "12"}, 255, 12, false, std::nullopt, "", ""},
        {{"--seconds=60", "COM7"}, 7, 60, false, std::nullopt, "", ""},
        {{"--port", "COM7", "--seconds=3600"}, 7, 3'600, false, std::nullopt, "", ""},
        {{"--demo"}, 1, kDefaultSeconds, true, std::nullopt, "", ""},
        {{"--demo", "COM2", "--seconds", "1"}, 2, 1, true, std::nullopt, "", ""},
        // One --seconds rule for a port, the demo and a sound device.
        {{"--audio", "--seconds=3"}, 1, 3, false, "", "", ""},
        {{"--audio", "hw:1,0", "--channel", "right"},
         1,
         kDefaultSeconds,
         false,
         "hw:1,0",
         "",
         "right"},
        {{"--file", "rec.sr", "--channel=IR"},
         1,
         kDefaultSeconds,
         false,
         std::nullopt,
         "rec.sr",
         "IR"},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = parseArguments(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        ASSERT_TRUE(parsed.options) << shown << ": " << parsed.error;
        EXPECT_EQ(parsed.options->portNumber, c.portNumber) << shown;
        EXPECT_EQ(parsed.options->seconds, c.seconds) << shown;
        EXPECT_EQ(parsed.options->demo, c.demo) << shown;
        EXPECT_EQ(parsed.options->audioDevice, c.audioDevice) << shown;
        EXPECT_EQ(parsed.options->file, c.file) << shown;
        EXPECT_EQ(parsed.options->channel, c.channel) << shown;
    }
}

TEST(CheckArgumentsTest, BadArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {"no port", {}, "name the port to check, for example COM1"},
        {"COM0", {"COM0"}, "\"COM0\" is not a port"},
        {"COM256", {"COM256"}, "\"COM256\" is not a port"},
        {"a leading zero", {"COM01"}, "\"COM01\" is not a port"},
        {"not a COM port", {"LPT1"}, "\"LPT1\" is not a port"},
        {"a device path", {"/dev/ttyUSB0"}, "\"/dev/ttyUSB0\" is not a port"},
        {"two ports", {"COM1", "COM2"}, "name one port only"},
        {"a port twice", {"--port", "COM1", "COM2"}, "name one port only"},
        {"no seconds", {"COM1", "--seconds"}, "--seconds needs a number of seconds"},
        {"zero seconds", {"COM1", "--seconds", "0"}, "--seconds takes a whole number"},
        {"too many seconds", {"COM1", "--seconds", "2678401"}, "from 1 to 2678400"},
        {"seconds not a number", {"COM1", "--seconds", "x"}, "not \"x\""},
        {"fractional seconds", {"COM1", "--seconds=1.5"}, "not \"1.5\""},
        {"an unknown option", {"COM1", "--fast"}, "unknown option --fast"},
        {"a port and a sound device", {"COM1", "--audio"}, "check one of a port"},
        {"a file and the demo", {"--demo", "--file", "x.vcd"}, "check one of a port"},
        {"a channel of a port", {"COM1", "--channel", "left"}, "--channel picks"},
        {"seconds of a file", {"--file", "x.vcd", "--seconds", "3"}, "--seconds is for"},
        {"no file", {"--file"}, "--file needs the name of the file to check"},
    };
    for (const Case& c : cases) {
        const ParsedArguments parsed = parseArguments(c.arguments);
        EXPECT_FALSE(parsed.options) << c.name;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.name << ": " << parsed.error;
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

// A recording made elsewhere, checked as a recording of the port is: its levels, first frame
// and key presses, the carrier merged where it is in the bursts.
TEST(RunFileCheckTest, ChecksARecordingAsItChecksItsOwn) {
    struct Case {
        const char* name;
        const char* file;
        void (*send)(protocols::LevelWriter&);
        bool carrier;
        int status;
        std::vector<std::string> says;
    };
    const auto rc5Held = [](protocols::LevelWriter& w) {
        protocols::appendRc5x(w, 1, 5, 12);
        w.idle(rc5::kRepeatPeriodNs - 24'889'000);
        protocols::appendRc5x(w, 1, 5, 12);
    };
    const Case cases[] = {
        {"an RC-5 key held",
         "held.txt",
         rc5Held,
         false,
         kExitFit,
         {"Key presses:  1 key press\n",
          "              0.301 s  RC-5 (toggle 1, address 5, command 12), 1 repeat\n",
          "First frame:  Ctr =  1 Adr =  5 DAT =  12\n",
          "Verdict: Fit for RC-5: the recording's levels are RC-5's, and its first frame "
          "decodes.\n"}},
        {"the carrier in its bursts",
         "carrier.vcd",
         rc5Held,
         true,
         kExitFit,
         {"Carrier:      carrier 38.0 kHz at 33 % duty merged\n",
          "              0.301 s  RC-5 (toggle 1, address 5, command 12), 1 repeat\n",
          "Verdict: Fit for RC-5"}},
        {"a NEC remote",
         "nec.sr",
         [](protocols::LevelWriter& w) { protocols::appendNec(w, 0x40, 0x12); },
         false,
         kExitNotFit,
         {"              0.300 s  NEC (address 0x40, command 0x12), its check holds, 0 repeats\n",
          "Verdict: Not fit for RC-5: not RC-5: this remote speaks NEC (address 0x40, command "
          "0x12)."}},
    };
    for (const Case& c : cases) {
        protocols::LevelWriter w;
        w.idle(static_cast<std::int64_t>(kPressAtUs) * 1'000);
        c.send(w);
        w.idle(500'000'000);
        std::vector<capture::Level> levels = w.levels();
        if (c.carrier) {
            levels = tarvik_test::withCarrier(levels, 1e9 / 38'000.0, 8'750.0, 125);
        }
        const std::string path = testing::TempDir() + "/check-" + c.file;
        const auto writer =
            capture::createCaptureFile(path, {"file", "IR", c.carrier ? 125 : 1'000});
        for (const capture::Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
        Options options;
        options.file = path;
        std::ostringstream report;
        EXPECT_EQ(runFileCheck(options, report), c.status) << c.name << "\n" << report.str();
        for (const std::string& text : c.says) {
            EXPECT_NE(report.str().find(text), std::string::npos)
                << c.name << ": " << text << "\nin\n"
                << report.str();
        }
    }
    Options missing;
    missing.file = testing::TempDir() + "/check-no-such.vcd";
    std::ostringstream report;
    EXPECT_EQ(runFileCheck(missing, report), kExitBadArgument);
    EXPECT_NE(report.str().find("check-no-such.vcd"), std::string::npos) << report.str();
}

// Each press with its fields, check and repeats, its error marks under it; a long list is
// cut and says how many more there were.
TEST(WritePressesTest, ListsEachPressWithItsErrorMarks) {
    protocols::KeyPress rc5;
    rc5.protocol = "RC-5";
    rc5.startNs = 1'500'000'000;
    rc5.toggle = 0;
    rc5.address = 21;
    rc5.command = 300;
    rc5.repeats = 2;
    rc5.errors = {{1'512'345'678, "command bit 3: no change at the middle of the bit"}};
    protocols::KeyPress unknown;
    unknown.protocol = "unknown";
    unknown.startNs = 2'000'000'000;
    unknown.frames.push_back(protocols::Frame{});
    unknown.frames.back().summary = "pulse width, unit 600 µs, 9 bits 0x1F3";
    std::ostringstream out;
    writePresses(out, {rc5, unknown});
    EXPECT_EQ(
        out.str(),
        "Key presses:  2 key presses\n"
        "              1.500 s  RC-5 (toggle 0, address 21, command 300), 2 repeats\n"
        "                error at 1.512345 s: command bit 3: no change at the middle of the "
        "bit\n"
        "              2.000 s  unknown (pulse width, unit 600 µs, 9 bits 0x1F3), 0 repeats\n");
    std::ostringstream many;
    writePresses(many, std::vector<protocols::KeyPress>(kMostPressesListed + 3, unknown));
    EXPECT_NE(many.str().find("Key presses:  23 key presses\n"), std::string::npos) << many.str();
    EXPECT_NE(many.str().find("\n              and 3 more\n"), std::string::npos) << many.str();
}

}  // namespace
}  // namespace check
