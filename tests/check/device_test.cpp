// SPDX-License-Identifier: MIT
// Device facts from a sysfs tree of the test's own: which device a path is, which driver
// serves it and whether it hangs on USB, as the report shows it.
#include "check/device.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace check {
namespace {

// A sysfs tree of its own, in a temporary folder.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs the six X at the end and overwrites them in place, so the pattern is a
        // string that can be changed, and it holds the folder's real name afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvik-sysfs-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code keeps a failed cleanup from throwing. Symbolic links are
        // removed themselves, not followed.
        std::filesystem::remove_all(root_, ignored);
    }

    // /sys/class/tty/<name>/device leading to the device at hardware, served by driver.
    void addTty(const std::string& name, const std::string& hardware, const std::string& driver) {
        // The hardware path must be relative: an absolute one would replace root_ when joined and
        // leave the temporary folder.
        const std::filesystem::path device = root_ / "devices" / hardware;
        const std::filesystem::path drivers = root_ / "bus" / "drivers" / driver;
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(drivers);
        // The driver is known only by the last part of this link's target. Creating a link that
        // exists throws, so a test can add a hardware path only once.
        std::filesystem::create_directory_symlink(drivers, device / "driver");
        std::filesystem::create_directories(root_ / "class" / "tty" / name);
        std::filesystem::create_directory_symlink(device,
                                                  root_ / "class" / "tty" / name / "device");
    }

    // A device node stand-in named name, and a link to it.
    std::string addNode(const std::string& name) {
        // Creates dev as well as by-id, since the file below cannot be opened without its folder.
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
    // The link's name differs from ttyUSB0, so the kernel name can only come from resolving it.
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
    // The usb1 part in the hardware path sets the adapter apart from the card. A node without a
    // sysfs entry still has a resolved path and a name, while a missing path keeps only the path
    // as given.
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

TEST_F(DeviceTest, DriverAsTheReportShowsIt) {
    addTty("ttyUSB0", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio");
    // The bus is added only for USB; the card below shows its driver alone.
    EXPECT_EQ(driverText(describeDevice(addNode("ttyUSB0"), root_)), "ftdi_sio, on USB");
    addTty("ttyS4", "pci0000:00/0000:00:1c.0/0000:03:00.0", "serial");
    EXPECT_EQ(driverText(describeDevice(addNode("ttyS4"), root_)), "serial");
    EXPECT_EQ(driverText(describeDevice(addNode("3"), root_)), "none named in sysfs");
}

}  // namespace
}  // namespace check
