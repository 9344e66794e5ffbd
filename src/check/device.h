// SPDX-License-Identifier: MIT
// Which device a port is, and which driver serves it, as the platform tells (sysfs on Linux;
// Windows is not asked).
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

// The driver for the report: its name (and whether on USB), or why there is none to show.
std::string driverText(const DeviceInfo& info);

}  // namespace check
