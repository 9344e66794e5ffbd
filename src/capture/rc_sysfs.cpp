// SPDX-License-Identifier: MIT
// The kernel's IR receivers from sysfs: each rcN folder, its lircN child, the device link and
// its driver, the uevent's names and the protocols file.
#include "capture/rc_sysfs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace capture {

namespace {

namespace fs = std::filesystem;

// The number after a prefix ("rc12" → 12); nothing when the name is not prefix and digits.
std::optional<unsigned long> numberAfter(const std::string& name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        digits.size() > 9) {
        return std::nullopt;
    }
    return std::stoul(digits);
}

std::string firstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// KEY=value lines of a uevent file.
std::string ueventValue(const fs::path& file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
            line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

RcReceiver describe(const fs::path& folder) {
    RcReceiver receiver;
    receiver.name = folder.filename().string();
    std::error_code error;
    unsigned long lowest = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string child = entry.path().filename().string();
        const std::optional<unsigned long> number = numberAfter(child, "lirc");
        if (number && (receiver.lircName.empty() || *number < lowest)) {
            receiver.lircName = child;
            lowest = *number;
        }
    }
    if (!receiver.lircName.empty()) {
        receiver.lircDevice = "/dev/" + receiver.lircName;
    }
    const fs::path device = folder / "device";
    const fs::path driver = fs::read_symlink(device / "driver", error);
    if (!error) {
        receiver.driver = driver.filename().string();
    }
    const fs::path hardware = fs::canonical(device, error);
    receiver.usb = !error && hardware.string().find("/usb") != std::string::npos;
    // The uevent names the driver too, for devices without a parent (rc-loopback's).
    const fs::path uevent = folder / "uevent";
    if (receiver.driver.empty()) {
        receiver.driver = ueventValue(uevent, "DRV_NAME");
    }
    receiver.deviceName = ueventValue(uevent, "DEV_NAME");
    receiver.keymap = ueventValue(uevent, "NAME");
    parseProtocols(firstLine(folder / "protocols"), receiver.protocols, receiver.enabled);
    return receiver;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

bool RcReceiver::kernelDecoding() const {
    return std::any_of(enabled.begin(), enabled.end(),
                       [](const std::string& protocol) { return protocol != "lirc"; });
}

void parseProtocols(const std::string& text, std::vector<std::string>& all,
                    std::vector<std::string>& enabled) {
    all.clear();
    enabled.clear();
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const bool on = word.size() > 2 && word.front() == '[' && word.back() == ']';
        if (on) {
            word = word.substr(1, word.size() - 2);
        }
        all.push_back(word);
        if (on) {
            enabled.push_back(word);
        }
    }
}

std::vector<RcReceiver> listReceivers(const fs::path& sysfsRoot) {
    std::vector<std::pair<unsigned long, fs::path>> folders;
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(sysfsRoot / "class" / "rc", error)) {
        if (const std::optional<unsigned long> number =
                numberAfter(entry.path().filename().string(), "rc")) {
            folders.emplace_back(*number, entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    std::vector<RcReceiver> receivers;
    receivers.reserve(folders.size());
    for (const auto& folder : folders) {
        receivers.push_back(describe(folder.second));
    }
    return receivers;
}

std::optional<RcReceiver> firstLircReceiver(const fs::path& sysfsRoot) {
    for (RcReceiver& receiver : listReceivers(sysfsRoot)) {
        if (!receiver.lircName.empty()) {
            return std::move(receiver);
        }
    }
    return std::nullopt;
}

std::optional<RcReceiver> receiverOfLircDevice(const std::string& device,
                                               const fs::path& sysfsRoot) {
    std::error_code error;
    fs::path resolved = fs::canonical(device, error);
    const std::string name = (error ? fs::path(device) : resolved).filename().string();
    for (RcReceiver& receiver : listReceivers(sysfsRoot)) {
        if (receiver.lircName == name) {
            return std::move(receiver);
        }
    }
    return std::nullopt;
}

std::string receiverText(const RcReceiver& receiver) {
    std::string text =
        (receiver.driver.empty() ? std::string("a driver sysfs does not name") : receiver.driver) +
        (receiver.usb ? ", on USB" : "") + " (" + receiver.name +
        (receiver.lircDevice.empty() ? ", no lirc device" : ", " + receiver.lircDevice) + ")";
    std::vector<std::string> decoders;
    std::copy_if(receiver.enabled.begin(), receiver.enabled.end(), std::back_inserter(decoders),
                 [](const std::string& name) { return name != "lirc"; });
    if (decoders.empty()) {
        return text + "; kernel decoders: off";
    }
    return text + "; kernel decoders on: " + joined(decoders) +
           " (they decode beside Tarvik and keep no raw words from it)";
}

}  // namespace capture
