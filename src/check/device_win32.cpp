// SPDX-License-Identifier: MIT
// Device facts on Windows: the port is its \\.\COMn name; which driver serves it is not
// looked up.
#include "check/device.h"

namespace check {

DeviceInfo describeDevice(const std::string& path, const std::filesystem::path& /*sysfsRoot*/) {
    DeviceInfo info;
    info.path = path;
    info.resolved = path;
    info.name = path.substr(path.find_last_of('\\') + 1);
    return info;
}

std::string driverText(const DeviceInfo& /*info*/) {
    return "not looked up on Windows (Device Manager, Ports (COM & LPT), shows it)";
}

}  // namespace check
