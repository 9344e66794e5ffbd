// SPDX-License-Identifier: MIT
// The serial lines on Windows: ports that are missing, and ports that can be opened. Under
// Wine, TARVIK_WINE_PTY_COM names COM ports that lead to one pseudo-terminal
// (tools/windows-tests.sh sets up "7,8"); on a Windows machine TARVIK_TEST_COM names free
// serial ports ("3" or "3,4").
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "portlines/serial_lines.h"
#include "portlines/system_clock.h"
#include "support/clock.h"

namespace portlines {
namespace {

// A COM port that practically no machine has; in the Wine prefix of the tests the name
// exists, but no device is behind it.
constexpr int kMissingPortNumber = 255;

PortSettings portNumbered(int portNumber) {
    PortSettings settings;
    settings.portNumber = portNumber;
    return settings;
}

// The handles this process has open, found by asking for each handle value in turn: Wine's
// GetProcessHandleCount gives 0 whatever is open. New handles take the lowest free values, so
// a leak shows below the limit long before a test's own handles reach it.
int countOpenHandles() {
    constexpr std::uintptr_t kHandleValueLimit = 0x1000;
    int count = 0;
    for (std::uintptr_t value = 4; value < kHandleValueLimit; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
        }
    }
    return count;
}

bool runningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(SerialLinesWin32, ComPortsAreNamedInTheDeviceNamespace) {
    const SerialLines lines;
    EXPECT_EQ(lines.devicePath(1), R"(\\.\COM1)");
    // Only the namespace form reaches two-digit port numbers.
    EXPECT_EQ(lines.devicePath(12), R"(\\.\COM12)");
}

TEST(SerialLinesWin32, NothingOpenIsHarmless) {
    const int handlesBefore = countOpenHandles();
    SerialLines lines;
    lines.close();
    lines.setTxd(true);
    lines.setRts(true);
    lines.setDtr(true);
    EXPECT_EQ(lines.dcd(), 1);
    lines.close();
    EXPECT_FALSE(lines.isOpen());
    EXPECT_EQ(countOpenHandles(), handlesBefore);
}

struct MissingPortCase {
    const char* name;
    const char* devicePrefix;  // nullptr: the COM ports' own
};

void PrintTo(const MissingPortCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialLinesMissingPort : public ::testing::TestWithParam<MissingPortCase> {};

TEST_P(SerialLinesMissingPort, OpenFailsAndLeavesNoHandle) {
    const MissingPortCase& c = GetParam();
    SerialLines lines(c.devicePrefix != nullptr ? std::string(c.devicePrefix)
                                                : SerialLines::defaultDevicePrefix());
    const int handlesBefore = countOpenHandles();
    for (int attempt = 0; attempt < 100; ++attempt) {
        ASSERT_NE(lines.open(portNumbered(kMissingPortNumber)), OpenResult::Opened);
    }
    EXPECT_FALSE(lines.isOpen());
    EXPECT_EQ(lines.dcd(), 1);
    EXPECT_EQ(countOpenHandles(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinesMissingPort,
    ::testing::Values(MissingPortCase{"NoSuchDevice", R"(\\.\TarvikNoSuchDevice)"},
                      // Under Wine this one opens and then refuses the settings.
                      MissingPortCase{"ComPortWithoutDevice", nullptr}),
    [](const ::testing::TestParamInfo<MissingPortCase>& param) {
        return std::string(param.param.name);
    });

// Ports that open: pseudo-terminals under Wine, or free serial ports of a Windows machine.
class SerialLinesOnPort : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* variable : {"TARVIK_WINE_PTY_COM", "TARVIK_TEST_COM"}) {
            const char* text = std::getenv(variable);
            if (text == nullptr || *text == '\0') {
                continue;
            }
            for (const char* next = text; *next != '\0';) {
                char* end = nullptr;
                const long number = std::strtol(next, &end, 10);
                ASSERT_TRUE(end != next && (*end == '\0' || *end == ',') && number >= 1 &&
                            number < kMissingPortNumber)
                    << variable << "=" << text << " is not a list of COM port numbers";
                portNumbers_.push_back(static_cast<int>(number));
                next = *end == ',' ? end + 1 : end;
            }
            pseudoTerminal_ = std::string(variable) == "TARVIK_WINE_PTY_COM";
            return;
        }
        GTEST_SKIP() << "neither TARVIK_WINE_PTY_COM nor TARVIK_TEST_COM names a COM port";
    }

    PortSettings settings() const { return portNumbered(portNumbers_.front()); }
    std::string path() const { return SerialLines().devicePath(portNumbers_.front()); }

    // Only Wine lets a second handle read a port's settings while the port is open: a
    // pseudo-terminal there keeps the baud rate, the stop bits and the flow control (Linux
    // forces 8 data bits and no parity on it).
    bool settingsReadable() const { return pseudoTerminal_ && runningUnderWine(); }
    HANDLE openSecondHandle() const {
        return CreateFileA(path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    }
    bool readSettings(DCB& dcb) const {
        HANDLE reader = openSecondHandle();
        if (reader == INVALID_HANDLE_VALUE) {
            return false;
        }
        dcb = DCB{};
        dcb.DCBlength = sizeof(dcb);
        const BOOL read = GetCommState(reader, &dcb);
        CloseHandle(reader);
        return read != 0;
    }

    std::vector<int> portNumbers_;
    bool pseudoTerminal_ = false;
};

TEST_F(SerialLinesOnPort, OpensAndCloseReleasesThePort) {
    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    lines.close();
    EXPECT_FALSE(lines.isOpen());
    EXPECT_EQ(lines.open(settings()), OpenResult::Opened);
}

TEST_F(SerialLinesOnPort, DcdIsIdleWhenTheModemStatusCannotBeRead) {
    if (!pseudoTerminal_) {
        GTEST_SKIP() << "only a pseudo-terminal has no modem status";
    }
    HANDLE raw = CreateFileA(path().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(raw, INVALID_HANDLE_VALUE);
    DWORD status = 0;
    EXPECT_FALSE(GetCommModemStatus(raw, &status)) << "Wine read a pseudo-terminal's modem lines";
    CloseHandle(raw);

    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    EXPECT_EQ(lines.dcd(), 1);
}

TEST_F(SerialLinesOnPort, SecondOpenOfATakenPortFails) {
    if (runningUnderWine()) {
        GTEST_SKIP() << "Wine lets a device be opened twice whatever the share mode";
    }
    SerialLines first;
    SerialLines second;
    ASSERT_EQ(first.open(settings()), OpenResult::Opened);
    EXPECT_NE(second.open(settings()), OpenResult::Opened);
    EXPECT_EQ(second.dcd(), 1);
    first.close();
    EXPECT_EQ(second.open(settings()), OpenResult::Opened);
}

TEST_F(SerialLinesOnPort, FailedOpenKeepsTheOpenPort) {
    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    const int handlesWithPortOpen = countOpenHandles();
    EXPECT_NE(lines.open(portNumbered(kMissingPortNumber)), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    // The failed attempt's handle is gone and the port's own is still there.
    EXPECT_EQ(countOpenHandles(), handlesWithPortOpen);
    lines.close();
    EXPECT_EQ(countOpenHandles(), handlesWithPortOpen - 1);
}

TEST_F(SerialLinesOnPort, OpeningAnotherPortClosesThePortOpenBefore) {
    if (portNumbers_.size() < 2) {
        GTEST_SKIP() << "needs a second COM port";
    }
    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    const int handlesWithPortOpen = countOpenHandles();
    for (int attempt = 0; attempt < 100; ++attempt) {
        ASSERT_EQ(lines.open(portNumbered(portNumbers_[static_cast<std::size_t>(1 - attempt % 2)])),
                  OpenResult::Opened);
    }
    EXPECT_EQ(countOpenHandles(), handlesWithPortOpen);
    lines.close();
    EXPECT_EQ(countOpenHandles(), handlesWithPortOpen - 1);
}

TEST_F(SerialLinesOnPort, OpeningTheOpenPortAgainKeepsItsHandle) {
    // A new handle takes the lowest free value (Wine) or the last one freed (Windows): the
    // probe's value, which the port's handle then holds.
    HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(probe, nullptr);
    CloseHandle(probe);
    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    DWORD flags = 0;
    if (!GetHandleInformation(probe, &flags)) {
        GTEST_SKIP() << "the port did not get the probe's handle value";
    }

    PortSettings other = settings();
    other.baud = 1200;
    other.stopBits = StopBits::Two;
    const int handlesWithPortOpen = countOpenHandles();
    EXPECT_EQ(lines.open(other), OpenResult::Opened);
    EXPECT_TRUE(lines.isOpen());
    EXPECT_TRUE(GetHandleInformation(probe, &flags)) << "the port was opened anew";
    EXPECT_EQ(countOpenHandles(), handlesWithPortOpen);
    if (settingsReadable()) {
        DCB dcb;
        ASSERT_TRUE(readSettings(dcb));
        EXPECT_EQ(dcb.BaudRate, 1200u);
        EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    }
}

TEST_F(SerialLinesOnPort, RepeatedCloseLeavesOtherHandlesAlone) {
    SerialLines lines;
    ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    lines.close();
    // Handle values are reused at once: this event likely gets the port's old one.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    lines.close();
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(event, &flags));
    CloseHandle(event);
}

TEST_F(SerialLinesOnPort, NoHandleLeaksOverManyCycles) {
    const int handlesBefore = countOpenHandles();
    {
        SerialLines lines;
        for (int cycle = 0; cycle < 1000; ++cycle) {
            ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
            lines.setTxd(true);
            lines.setRts(true);
            lines.setDtr(true);
            lines.dcd();
            ASSERT_NE(lines.open(portNumbered(kMissingPortNumber)), OpenResult::Opened);
            lines.close();
        }
        ASSERT_EQ(lines.open(settings()), OpenResult::Opened);
    }  // the destructor closes the last one
    EXPECT_EQ(countOpenHandles(), handlesBefore);
}

struct SettingsCase {
    const char* name;
    std::int32_t baud;
    StopBits stopBits;
    BYTE expectedStopBits;
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialLinesSettings : public SerialLinesOnPort,
                            public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SerialLinesSettings, OpenAppliesBaudAndStopBitsWithoutFlowControl) {
    if (!settingsReadable()) {
        GTEST_SKIP() << "the settings can be read back only from a pseudo-terminal under Wine";
    }
    const SettingsCase& c = GetParam();

    // Everything the open must change starts out otherwise.
    HANDLE other = openSecondHandle();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    DCB before{};
    before.DCBlength = sizeof(before);
    ASSERT_TRUE(GetCommState(other, &before));
    before.BaudRate = 38400;
    before.StopBits = c.expectedStopBits == ONESTOPBIT ? TWOSTOPBITS : ONESTOPBIT;
    before.fOutX = TRUE;
    before.fInX = TRUE;
    before.fOutxCtsFlow = TRUE;
    before.fRtsControl = RTS_CONTROL_HANDSHAKE;
    const BOOL arranged = SetCommState(other, &before);
    CloseHandle(other);
    ASSERT_TRUE(arranged);

    PortSettings wanted = settings();
    wanted.baud = c.baud;
    wanted.stopBits = c.stopBits;
    SerialLines lines;
    ASSERT_EQ(lines.open(wanted), OpenResult::Opened);

    DCB after;
    ASSERT_TRUE(readSettings(after));
    EXPECT_EQ(after.BaudRate, static_cast<DWORD>(c.baud));
    EXPECT_EQ(after.StopBits, c.expectedStopBits);
    EXPECT_FALSE(after.fOutX);
    EXPECT_FALSE(after.fInX);
    EXPECT_FALSE(after.fOutxCtsFlow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinesSettings,
    ::testing::Values(SettingsCase{"Baud1200TwoStopBits", 1200, StopBits::Two, TWOSTOPBITS},
                      SettingsCase{"Baud9600OneStopBit", 9600, StopBits::One, ONESTOPBIT},
                      SettingsCase{"Baud115200OneStopBit", 115200, StopBits::One, ONESTOPBIT}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
}  // namespace portlines
