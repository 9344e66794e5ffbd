// SPDX-License-Identifier: MIT
// A receiver laid out as /sys/class/rc lays it out, under a folder that stands for /sys:
// its protocols and uevent files, its lirc child, and the hardware and driver behind it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace tarvik_test {

// class/rc/<name> with its files; a lirc child, a device and a driver where given.
inline void addRcReceiver(const std::filesystem::path& root, const std::string& name,
                          const std::string& protocols, const std::string& uevent,
                          const std::string& lirc = {}, const std::string& hardware = {},
                          const std::string& driver = {}) {
    namespace fs = std::filesystem;
    const fs::path folder = root / "class" / "rc" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "protocols") << protocols << "\n";
    std::ofstream(folder / "uevent") << uevent;
    if (!lirc.empty()) {
        fs::create_directories(folder / lirc);
        std::ofstream(folder / lirc / "dev") << "246:0\n";
    }
    if (!hardware.empty()) {
        const fs::path device = root / "devices" / hardware;
        fs::create_directories(device);
        fs::create_directory_symlink(device, folder / "device");
        if (!driver.empty()) {
            const fs::path drivers = root / "bus" / "drivers" / driver;
            fs::create_directories(drivers);
            fs::create_directory_symlink(drivers, device / "driver");
        }
    }
}

}  // namespace tarvik_test
