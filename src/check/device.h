// SPDX-License-Identifier: MIT
// Which device a port is, and which kernel driver serves it, as sysfs tells; and why a
// device did not open.
#pragma once

#include <filesystem>
#include <string>

namespace check {

struct DeviceInfo {
    std::string path;      // as named
    std::string resolved;  // with every link followed; empty when the path leads nowhere
    std::string name;      // the kernel's name for it, as ttyUSB0
    std::string driver;    // the driver sysfs names for it; empty when it names none
    bool usb = false;      // the device hangs on a USB bus
};

// Looks the device up in the sysfs mounted at sysfsRoot.
DeviceInfo describeDevice(const std::string& path, const std::filesystem::path& sysfsRoot = "/sys");

// For a device that did not open: missing, not permitted, or taken or not a serial port.
std::string whyNotOpen(const std::string& path);

}  // namespace check
