// SPDX-License-Identifier: MIT
// tarvik-check apart from its backends: its arguments, and the whole check on the simulated
// line (the port calls, the report and the exit status); and the device facts from sysfs.
#include "check/check_program.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/device.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"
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
                        [] { return std::string("it is taken"); }};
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
}

TEST(RunCheckTest, APortThatDoesNotOpenIsNotTouched) {
    SimPort port(keyPress());
    port.setOpenResult(0);
    runOn(port, true);
    EXPECT_EQ(routinesOf(port), std::vector<Routine>{Routine::OPENCOM});
}

// A sysfs tree of its own, in a temporary folder.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // /sys/class/tty/<name>/device leading to the device at hardware, served by driver.
    void addTty(const std::string& name, const std::string& hardware, const std::string& driver) {
        const std::filesystem::path device = root_ / "devices" / hardware;
        const std::filesystem::path drivers = root_ / "bus" / "drivers" / driver;
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(drivers);
        std::filesystem::create_directory_symlink(drivers, device / "driver");
        std::filesystem::create_directories(root_ / "class" / "tty" / name);
        std::filesystem::create_directory_symlink(device,
                                                  root_ / "class" / "tty" / name / "device");
    }

    // A device node stand-in named name, and a link to it.
    std::string addNode(const std::string& name) {
        std::filesystem::create_directories(root_ / "dev" / "serial" / "by-id");
        const std::filesystem::path node = root_ / "dev" / name;
        { std::ofstream(node.string()) << ""; }
        return node.string();
    }

    std::filesystem::path root_;
};

TEST_F(DeviceTest, DriverAndBusFromSysfs) {
    addTty("ttyUSB0", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio");
    addTty("ttyS4", "pci0000:00/0000:00:1c.0/0000:03:00.0", "serial");
    const std::string usbNode = addNode("ttyUSB0");
    const std::string cardNode = addNode("ttyS4");
    const std::filesystem::path byId = root_ / "dev" / "serial" / "by-id" / "usb-FTDI_FT232R-if00";
    std::filesystem::create_symlink(usbNode, byId);

    struct Case {
        const char* name;
        std::string path;
        std::string resolved;
        std::string kernelName;
        std::string driver;
        bool usb;
    };
    const Case cases[] = {
        {"a USB adapter by its stable link", byId.string(), usbNode, "ttyUSB0", "ftdi_sio", true},
        {"a PCIe card", cardNode, cardNode, "ttyS4", "serial", false},
        {"a device sysfs does not know", addNode("3"), root_.string() + "/dev/3", "3", "", false},
        {"a path that leads nowhere", (root_ / "dev" / "missing").string(), "", "", "", false},
    };
    for (const Case& c : cases) {
        const DeviceInfo info = describeDevice(c.path, root_);
        EXPECT_EQ(info.path, c.path) << c.name;
        EXPECT_EQ(info.resolved, c.resolved) << c.name;
        EXPECT_EQ(info.name, c.kernelName) << c.name;
        EXPECT_EQ(info.driver, c.driver) << c.name;
        EXPECT_EQ(info.usb, c.usb) << c.name;
    }
}

TEST_F(DeviceTest, WhyADeviceDidNotOpen) {
    EXPECT_NE(whyNotOpen((root_ / "missing").string()).find("there is no device"),
              std::string::npos);
    const std::string node = addNode("ttyS9");
    EXPECT_NE(whyNotOpen(node).find("taken by another program"), std::string::npos);
    if (geteuid() != 0) {  // root may open anything
        std::filesystem::permissions(node, std::filesystem::perms::none);
        EXPECT_NE(whyNotOpen(node).find("no permission"), std::string::npos);
    }
}

}  // namespace
}  // namespace check
