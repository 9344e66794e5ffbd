// SPDX-License-Identifier: MIT
// tarvik-check --lirc on a device double and a sysfs tree of the test's own: the receiver's
// report (driver, protocols, kernel decoders, features, resolution, timeout), the verdict on
// an RC-5 press, another protocol named, no signal, a receiver that goes away, and devices
// that are refused with the reason.
#include "check/lirc_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/lirc_words.h"
#include "support/rc_tree.h"
#include "support/temp_folder.h"

namespace check {
namespace {

using tarvik_test::necWords;
using tarvik_test::operator+;
using tarvik_test::rc5Words;
using tarvik_test::timeout;
using tarvik_test::Words;

struct Checked {
    int status = 0;
    std::string report;
};

// The report's lines up to the recording, and the verdict.
std::string header(const std::string& report) {
    return report.substr(0, report.find("Press a key"));
}
std::string verdict(const std::string& report) {
    const std::size_t at = report.find("Verdict: ");
    return at == std::string::npos ? std::string() : report.substr(at);
}

Checked checkWith(const std::vector<tarvik_test::WordDevice::Batch>& batches,
                  std::uint32_t features = tarvik_test::kLoopbackFeatures) {
    const tarvik_test::TempFolder sys;
    tarvik_test::addRcReceiver(sys.path(), "rc0",
                               "rc-5 nec rc-6 jvc sony rc-5-sz sanyo sharp mce_kbd xmp imon [lirc]",
                               "DRV_NAME=rc-loopback\n", "lirc0");
    Options options;
    options.seconds = 5;
    options.lircDevice = "";
    const reading::LircOpener open = [&](const std::string& path) {
        auto device = std::make_unique<tarvik_test::WordDevice>();
        device->devicePath = path;
        device->answers[capture::LircQuery::RecTimeout] = 60'000;
        device->answers[capture::LircQuery::Features] = features;
        for (const tarvik_test::WordDevice::Batch& batch : batches) {
            device->batches.push_back(batch);
        }
        return device;
    };
    std::ostringstream out;
    Checked checked;
    checked.status = runLircCheck(options, open, sys.path(), out);
    checked.report = out.str();
    return checked;
}

TEST(LircCheck, ReportsTheReceiverAsTheKernelAndItsDriverDescribeIt) {
    const Checked checked = checkWith({{rc5Words() + Words{timeout(60'000)}, 0}});
    EXPECT_EQ(header(checked.report),
              "Device:       /dev/lirc0\n"
              "Receiver:     rc-loopback (rc0, /dev/lirc0); kernel decoders: off\n"
              "Protocols:    rc-5, nec, rc-6, jvc, sony, rc-5-sz, sanyo, sharp, mce_kbd, xmp, "
              "imon, lirc (on: lirc)\n"
              "Features:     0xb7040702: receives pulses and spaces, sends, measures the "
              "carrier\n"
              "Resolution:   1 µs\n"
              "Timeout:      60000 µs, settable; a timeout word closes each message at once\n");
}

TEST(LircCheck, JudgesTheKeyPressAsAPortsCheckDoes) {
    struct Case {
        const char* name;
        std::vector<tarvik_test::WordDevice::Batch> batches;
        int status;
        std::string verdict;
    };
    const Case cases[] = {
        {"an RC-5 press",
         {{rc5Words() + Words{timeout(60'000)}, 0}},
         kExitFit,
         "Verdict: Fit for RC-5: the kernel hands over the receiver's pulses and spaces, and the "
         "key press came through as an RC-5 frame that the decoder reads.\n"},
        {"a NEC remote",
         {{necWords(0x40, 0x12) + Words{timeout(60'000)}, 0}},
         kExitNotFit,
         "Verdict: Not fit for RC-5: not RC-5: this remote speaks NEC (address 0x40, command "
         "0x12).\n"},
        {"no key pressed",
         {},
         kExitNotFit,
         "Verdict: Not fit for RC-5: no signal came in while recording (press a key while it "
         "records; check the receiver's wiring and power).\n"},
        {"the receiver unplugged after the press",
         {{rc5Words() + Words{timeout(60'000)}, 0}, {{}, ENODEV}},
         kExitBadArgument,
         "Verdict: the recording broke off: /dev/lirc0 went away (No such device)\n"},
    };
    for (const Case& c : cases) {
        const Checked checked = checkWith(c.batches);
        EXPECT_EQ(checked.status, c.status) << c.name;
        EXPECT_EQ(verdict(checked.report), c.verdict) << c.name << "\n" << checked.report;
    }
}

TEST(LircCheck, RefusesADeviceThatOnlySendsWithTheReason) {
    const Checked checked = checkWith({}, 0x0000'0102);
    EXPECT_EQ(checked.status, kExitBadArgument);
    EXPECT_EQ(checked.report,
              "Device:       /dev/lirc0: the device only sends: it cannot receive (features "
              "0x00000102)\n");
}

}  // namespace
}  // namespace check
