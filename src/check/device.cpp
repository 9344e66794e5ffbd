// SPDX-License-Identifier: MIT
// Device facts from sysfs: /sys/class/tty/<name>/device is the device behind a terminal,
// and its driver link names the driver that serves it.
#include "check/device.h"

#include <unistd.h>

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

std::string whyNotOpen(const std::string& path) {
    std::error_code error;
    if (path.empty()) {
        return "no device";
    }
    if (!std::filesystem::exists(path, error)) {
        return "there is no device " + path;
    }
    if (::access(path.c_str(), R_OK | W_OK) != 0) {
        return "no permission to open " + path +
               " (add yourself to its group, usually dialout, and log in again)";
    }
    return path + " is taken by another program, or is not a serial port";
}

}  // namespace check
