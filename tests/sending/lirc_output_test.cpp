// SPDX-License-Identifier: MIT
// Sending through a kernel IR transmitter's double: the device set up from the signal, each
// frame written whole and odd, the refusals with what and why, a device that goes away, and
// a stop between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sending/lirc_output.h"

namespace {

using sending::LircSendSetting;

struct Recorder final : sending::LircTransmitter {
    std::uint32_t featureBits = capture::kLircCanSendPulse | capture::kLircCanSetSendCarrier |
                                capture::kLircCanSetSendDutyCycle;
    int carrierError = 0;
    std::size_t failWriteAt = 0;  // 1-based; 0: never
    int writeError = 0;
    std::uint32_t transmittersHad = 0;
    std::atomic<bool>* stopInWait = nullptr;
    std::vector<std::string> calls;
    std::vector<std::vector<std::uint32_t>> writes;
    std::string name = "/dev/lirc0";

    int features(std::uint32_t& value) override {
        value = featureBits;
        return 0;
    }
    int set(LircSendSetting what, std::uint32_t value) override {
        static const char* names[] = {"mode", "carrier", "duty"};
        calls.push_back(std::string(names[static_cast<int>(what)]) + " " + std::to_string(value));
        return what == LircSendSetting::Carrier ? carrierError : 0;
    }
    int setTransmitters(std::uint32_t mask, std::uint32_t& transmitters) override {
        calls.push_back("mask " + std::to_string(mask));
        transmitters = (mask >> transmittersHad) != 0 ? transmittersHad : 0;
        return 0;
    }
    int write(std::span<const std::uint32_t> words) override {
        if (failWriteAt != 0 && writes.size() + 1 == failWriteAt) {
            return writeError;
        }
        writes.emplace_back(words.begin(), words.end());
        return 0;
    }
    void wait(std::uint32_t us, const std::atomic<bool>&) override {
        calls.push_back("wait " + std::to_string(us));
        if (stopInWait != nullptr) {
            stopInWait->store(true);
        }
    }
    const std::string& path() const override { return name; }
};

const sending::Signal kTwoFrames{{900, 900, 1800, 113'000, 900, 900, 1800}, 36'000, 33};

TEST(LircOutput, SetsTheDeviceUpAndWritesEachFrameWhole) {
    Recorder device;
    device.featureBits |= capture::kLircCanSetTransmitterMask;
    device.transmittersHad = 2;
    std::atomic<bool> stop{false};
    const sending::SendResult result = sending::sendThroughLirc(device, kTwoFrames, {0x2}, stop);
    EXPECT_EQ(result.framesSent, 2U);
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mode 2", "carrier 36000", "duty 33",
                                                      "mask 2", "wait 113000"}));
    ASSERT_EQ(device.writes.size(), 2U);
    EXPECT_EQ(device.writes[0], (std::vector<std::uint32_t>{900, 900, 1800}));
    EXPECT_EQ(device.writes[1], (std::vector<std::uint32_t>{900, 900, 1800}));
}

TEST(LircOutput, OnlyWhatTheDeviceCanSetIsSet) {
    Recorder device;
    device.featureBits = capture::kLircCanSendPulse;
    std::atomic<bool> stop{false};
    (void)sending::sendThroughLirc(device, kTwoFrames, {}, stop);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"mode 2", "wait 113000"}));
}

TEST(LircOutput, RefusalsSayWhatAndWhy) {
    struct Case {
        const char* name;
        std::uint32_t features;
        int carrierError;
        std::uint32_t mask;
        std::uint32_t transmittersHad;
        std::size_t failWriteAt;
        int writeError;
        std::string message;
        std::size_t written;
    };
    constexpr std::uint32_t kAll = capture::kLircCanSendPulse | capture::kLircCanSetSendCarrier |
                                   capture::kLircCanSetTransmitterMask;
    const std::vector<Case> cases{
        {"a receiver only", 0x0004'0000, 0, 0, 0, 0, 0,
         "/dev/lirc0 cannot send: its driver has no pulse mode (a receiver only)", 0},
        {"a carrier it cannot take", kAll, EINVAL, 0, 0, 0, 0,
         "/dev/lirc0 cannot send at a carrier of 36000 Hz: Invalid argument", 0},
        {"a mask beyond its transmitters", kAll, 0, 0x4, 2, 0, 0,
         "/dev/lirc0 has 2 transmitters: the mask names one it does not have", 0},
        {"a mask on a device of one", capture::kLircCanSendPulse, 0, 0x1, 0, 0, 0,
         "/dev/lirc0 has one transmitter: it cannot choose among them", 0},
        {"busy", kAll, 0, 0, 0, 1, EBUSY,
         "/dev/lirc0: sending frame 1 failed: Device or resource busy (another program is "
         "sending through it)",
         0},
        {"gone mid-send", kAll, 0, 0, 0, 2, ENODEV,
         "/dev/lirc0: sending frame 2 failed: No such device (the device went away)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder device;
        device.featureBits = c.features;
        device.carrierError = c.carrierError;
        device.transmittersHad = c.transmittersHad;
        device.failWriteAt = c.failWriteAt;
        device.writeError = c.writeError;
        std::atomic<bool> stop{false};
        try {
            (void)sending::sendThroughLirc(device, kTwoFrames, {c.mask}, stop);
            ADD_FAILURE() << "no error";
        } catch (const sending::SendError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(device.writes.size(), c.written);
    }
}

TEST(LircOutput, AStopEndsTheSendBeforeTheNextFrame) {
    Recorder device;
    std::atomic<bool> stop{false};
    device.stopInWait = &stop;
    const sending::SendResult result = sending::sendThroughLirc(device, kTwoFrames, {}, stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.framesSent, 1U);
    EXPECT_EQ(device.writes.size(), 1U);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A sysfs tree of the test's own: rcN folders, some with a lirc child.
struct SysfsTree {
    fs::path root;
    SysfsTree() {
        std::random_device seed;
        root = fs::temp_directory_path() /
               ("tarvik-send-rc-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(root);
    }
    ~SysfsTree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;
    void add(const std::string& rc, const std::string& lirc) const {
        fs::create_directories(root / "class" / "rc" / rc);
        if (!lirc.empty()) {
            fs::create_directories(root / "class" / "rc" / rc / lirc);
        }
    }
};

TEST(LircDefault, TheFirstDeviceThatCanSend) {
    struct Device {
        const char* rc;
        const char* lirc;  // "" for none
    };
    struct Case {
        const char* name;
        std::vector<Device> devices;
        std::map<std::string, std::uint32_t> features;  // devices that open, by path
        std::optional<std::string> chosen;
        std::string tried;
    };
    const std::uint32_t send = capture::kLircCanSendPulse;
    const std::uint32_t receive = capture::kLircCanRecMode2;
    const std::vector<Case> cases{
        {"a receiver first, then one that sends (rc10 after rc2)",
         {{"rc10", "lirc10"}, {"rc0", "lirc0"}, {"rc1", ""}, {"rc2", "lirc2"}},
         {{"/dev/lirc0", receive}, {"/dev/lirc2", send | receive}, {"/dev/lirc10", send}},
         "/dev/lirc2",
         "/dev/lirc0 cannot send"},
        {"one that does not open is passed",
         {{"rc0", "lirc0"}, {"rc1", "lirc1"}},
         {{"/dev/lirc1", send}},
         "/dev/lirc1",
         "/dev/lirc0: busy"},
        {"none can send",
         {{"rc0", "lirc0"}, {"rc1", ""}},
         {{"/dev/lirc0", receive}},
         std::nullopt,
         "/dev/lirc0 cannot send"},
        {"no devices at all", {}, {}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SysfsTree tree;
        ASSERT_FALSE(tree.root.empty());
        for (const Device& device : c.devices) {
            tree.add(device.rc, device.lirc);
        }
        const sending::LircOpener open =
            [&c](const std::string& path) -> std::unique_ptr<sending::LircTransmitter> {
            const auto found = c.features.find(path);
            if (found == c.features.end()) {
                throw sending::SendError(path + ": busy");
            }
            auto device = std::make_unique<Recorder>();
            device->featureBits = found->second;
            device->name = path;
            return device;
        };
        std::string tried = "left from before";
        EXPECT_EQ(sending::firstLircTransmitter(open, tried, tree.root), c.chosen);
        EXPECT_EQ(tried, c.tried);
    }
}

}  // namespace
