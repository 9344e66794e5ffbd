// SPDX-License-Identifier: MIT
// The kernel's IR receivers from a sysfs tree of the test's own: the first receiver with a
// lirc device, its driver by the device link or the uevent, its protocols and decoders, the
// receiver of a given lirc device, and the report's line.
#include "capture/rc_sysfs.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/rc_tree.h"

namespace capture {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

class RcSysfsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvik-rc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    void addReceiver(const std::string& name, const std::string& protocols,
                     const std::string& uevent, const std::string& lirc = {},
                     const std::string& hardware = {}, const std::string& driver = {}) {
        tarvik_test::addRcReceiver(root_, name, protocols, uevent, lirc, hardware, driver);
    }

    fs::path root_;
};

TEST_F(RcSysfsTest, ProtocolsAndTheEnabledOnes) {
    struct Case {
        const char* name;
        std::string text;
        Names all;
        Names enabled;
    };
    const Case cases[] = {
        {"rc-loopback as loaded",
         "rc-5 nec rc-6 jvc sony rc-5-sz sanyo sharp mce_kbd xmp imon [lirc]",
         {"rc-5", "nec", "rc-6", "jvc", "sony", "rc-5-sz", "sanyo", "sharp", "mce_kbd", "xmp",
          "imon", "lirc"},
         {"lirc"}},
        {"an MCE receiver with its key map",
         "rc-5 nec [rc-6] jvc [lirc]",
         {"rc-5", "nec", "rc-6", "jvc", "lirc"},
         {"rc-6", "lirc"}},
        {"empty", "", {}, {}},
        {"an empty bracket is a name", "[] nec", {"[]", "nec"}, {}},
    };
    for (const Case& c : cases) {
        Names all;
        Names enabled;
        parseProtocols(c.text, all, enabled);
        EXPECT_EQ(all, c.all) << c.name;
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
}

TEST_F(RcSysfsTest, ReceiversInOrderWithTheirFacts) {
    addReceiver("rc10", "[nec] [lirc]", "NAME=rc-empty\nDRV_NAME=gpio-ir\n", "lirc3",
                "platform/ir-receiver@12", "gpio-ir");
    addReceiver("rc2", "rc-5 nec [rc-6] [lirc]", "NAME=rc-rc6-mce\nDRV_NAME=mceusb\n", "lirc1",
                "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "mceusb");
    addReceiver("rc1", "cec", "NAME=rc-cec\nDRV_NAME=cec\n");
    addReceiver("rc0", "rc-5 nec [lirc]",
                "NAME=rc-empty\nDRV_NAME=rc-loopback\nDEV_NAME=rc-core loopback device\n", "lirc0");
    fs::create_directories(root_ / "class" / "rc" / "rcx");  // no receiver's name

    const std::vector<RcReceiver> receivers = listReceivers(root_);
    struct Row {
        std::string name, lircName, lircDevice, driver, deviceName, keymap;
        bool usb;
        Names enabled;
        bool decoding;
    };
    const Row rows[] = {
        {"rc0",
         "lirc0",
         "/dev/lirc0",
         "rc-loopback",
         "rc-core loopback device",
         "rc-empty",
         false,
         {"lirc"},
         false},
        {"rc1", "", "", "cec", "", "rc-cec", false, {}, false},
        {"rc2", "lirc1", "/dev/lirc1", "mceusb", "", "rc-rc6-mce", true, {"rc-6", "lirc"}, true},
        {"rc10", "lirc3", "/dev/lirc3", "gpio-ir", "", "rc-empty", false, {"nec", "lirc"}, true},
    };
    ASSERT_EQ(receivers.size(), std::size(rows));
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const RcReceiver& r = receivers[i];
        const Row& row = rows[i];
        EXPECT_EQ(r.name, row.name);
        EXPECT_EQ(r.lircName, row.lircName) << row.name;
        EXPECT_EQ(r.lircDevice, row.lircDevice) << row.name;
        EXPECT_EQ(r.driver, row.driver) << row.name;
        EXPECT_EQ(r.deviceName, row.deviceName) << row.name;
        EXPECT_EQ(r.keymap, row.keymap) << row.name;
        EXPECT_EQ(r.usb, row.usb) << row.name;
        EXPECT_EQ(r.enabled, row.enabled) << row.name;
        EXPECT_EQ(r.kernelDecoding(), row.decoding) << row.name;
    }
}

TEST_F(RcSysfsTest, TheFirstReceiverWithALircDevice) {
    EXPECT_FALSE(firstLircReceiver(root_)) << "no class/rc at all";
    addReceiver("rc1", "cec", "DRV_NAME=cec\n");
    EXPECT_FALSE(firstLircReceiver(root_)) << "a receiver without lirc device";
    addReceiver("rc3", "[nec] [lirc]", "DRV_NAME=gpio-ir\n", "lirc2");
    addReceiver("rc12", "[lirc]", "DRV_NAME=rc-loopback\n", "lirc0");
    const std::optional<RcReceiver> first = firstLircReceiver(root_);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "rc3");
    EXPECT_EQ(first->lircDevice, "/dev/lirc2");
}

TEST_F(RcSysfsTest, TheReceiverOfALircDevice) {
    addReceiver("rc0", "[lirc]", "DRV_NAME=rc-loopback\n", "lirc0");
    addReceiver("rc1", "[nec] [lirc]", "DRV_NAME=gpio-ir\n", "lirc1");
    fs::create_directories(root_ / "dev");
    std::ofstream(root_ / "dev" / "lirc1") << "";
    fs::create_symlink(root_ / "dev" / "lirc1", root_ / "dev" / "ir-receiver");
    struct Case {
        const char* name;
        std::string device;
        std::string receiver;  // empty: none
    };
    const Case cases[] = {
        {"by its name", "/dev/lirc0", "rc0"},
        {"by a link to it", (root_ / "dev" / "ir-receiver").string(), "rc1"},
        {"a device no receiver has", "/dev/lirc7", ""},
    };
    for (const Case& c : cases) {
        const std::optional<RcReceiver> found = receiverOfLircDevice(c.device, root_);
        EXPECT_EQ(found ? found->name : "", c.receiver) << c.name;
    }
}

TEST_F(RcSysfsTest, TheReportsLine) {
    addReceiver("rc0", "rc-5 nec [lirc]", "DRV_NAME=rc-loopback\n", "lirc0");
    addReceiver("rc1", "rc-5 [nec] [rc-6] [lirc]", "NAME=rc-rc6-mce\n", "lirc1",
                "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "mceusb");
    addReceiver("rc2", "[lirc]", "NAME=rc-empty\n");
    const std::vector<RcReceiver> receivers = listReceivers(root_);
    ASSERT_EQ(receivers.size(), 3u);
    EXPECT_EQ(receiverText(receivers[0]), "rc-loopback (rc0, /dev/lirc0); kernel decoders: off");
    EXPECT_EQ(receiverText(receivers[1]),
              "mceusb, on USB (rc1, /dev/lirc1); kernel decoders on: nec, rc-6 (they decode "
              "beside Tarvik and keep no raw words from it)");
    EXPECT_EQ(receiverText(receivers[2]),
              "a driver sysfs does not name (rc2, no lirc device); kernel decoders: off");
}

}  // namespace
}  // namespace capture
