// SPDX-License-Identifier: MIT
// The kernel's IR receivers as sysfs lists them (/sys/class/rc/rcN): which driver serves
// each, which protocols its decoders offer and which are on, and its lirc device. The
// programs take the first receiver as their default device and tarvik-check reports the rest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace capture {

struct RcReceiver {
    std::string name;                    // "rc0"
    std::string lircName;                // "lirc0"; empty when the receiver has no lirc device
    std::string lircDevice;              // "/dev/lirc0"; empty likewise
    std::string driver;                  // the device's driver ("mceusb", "gpio-ir", "rc-loopback")
    std::string deviceName;              // the driver's name for the device, where it gives one
    std::string keymap;                  // the key map it was given ("rc-rc6-mce")
    bool usb = false;                    // the device hangs on a USB bus
    std::vector<std::string> protocols;  // every protocol the kernel can decode on it
    std::vector<std::string> enabled;    // those switched on (in brackets in `protocols`)

    // The kernel's own decoders read the signal: a protocol other than "lirc" is on. They
    // decode beside a lirc reader and take no raw words from it.
    bool kernelDecoding() const;
};

// The protocols file's text: every name, and the enabled ones (in brackets).
void parseProtocols(const std::string& text, std::vector<std::string>& all,
                    std::vector<std::string>& enabled);

// Every receiver under sysfsRoot/class/rc, by number (rc2 before rc10).
std::vector<RcReceiver> listReceivers(const std::filesystem::path& sysfsRoot = "/sys");

// The first receiver that has a lirc device: the programs' default device.
std::optional<RcReceiver> firstLircReceiver(const std::filesystem::path& sysfsRoot = "/sys");

// The receiver whose lirc device is `device` ("/dev/lirc1", or a link to it).
std::optional<RcReceiver> receiverOfLircDevice(const std::string& device,
                                               const std::filesystem::path& sysfsRoot = "/sys");

// For a report: "rc-loopback (rc0, /dev/lirc0); kernel decoders: off" or with the
// decoders on, which ones and that they do not keep the raw words from Tarvik.
std::string receiverText(const RcReceiver& receiver);

}  // namespace capture
