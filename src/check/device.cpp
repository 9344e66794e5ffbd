// SPDX-License-Identifier: MIT
// Device facts from sysfs (Linux): /sys/class/tty/<name>/device is the device behind a
// terminal, and its driver link names the driver that serves it.
#include "check/device.h"

#include <system_error>

namespace check {

DeviceInfo describeDevice(const std::string& path, const std::filesystem::path& sysfsRoot) {
    DeviceInfo info;
    info.path = path;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) {
        return info;
    }
    info.resolved = resolved.string();
    info.name = resolved.filename().string();
    const std::filesystem::path device = sysfsRoot / "class" / "tty" / info.name / "device";
    const std::filesystem::path driver = std::filesystem::read_symlink(device / "driver", error);
    if (!error) {
        info.driver = driver.filename().string();
    }
    const std::filesystem::path hardware = std::filesystem::canonical(device, error);
    info.usb = !error && hardware.string().find("/usb") != std::string::npos;
    return info;
}

std::string driverText(const DeviceInfo& info) {
    return info.driver.empty() ? std::string("none named in sysfs")
                               : info.driver + (info.usb ? ", on USB" : "");
}

}  // namespace check
