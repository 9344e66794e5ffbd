// SPDX-License-Identifier: MIT
// The kernel IR receiver as a live source on a device double: a key press named from its
// words and closed by the timeout word, the driver's overflows counted as losses, a device
// that goes away ending the source with what it had and the reason, a stop and a time limit
// on the device's virtual clock, and the default device taken from a sysfs tree.
#include "reading/lirc_source.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reading/reading.h"
#include "support/lirc_words.h"
#include "support/rc_tree.h"
#include "support/temp_folder.h"

namespace reading {
namespace {

using tarvik_test::kOverflow;
using tarvik_test::necWords;
using tarvik_test::pulse;
using tarvik_test::space;
using tarvik_test::timeout;
using tarvik_test::WordDevice;
using tarvik_test::operator+;
using tarvik_test::Words;

constexpr std::chrono::milliseconds kWait{10};

struct Outcome {
    std::vector<std::string> presses;  // "NEC 0x40 0x12"
    std::uint64_t dropped = 0;
    std::string droppedUnit;
    std::string failure;
    std::uint64_t recorded = 0;
};

// Reads the source to its end through the one reading, as the programs do.
Outcome readToEnd(LircSource& source) {
    Reading reading({false, false});
    LiveBlock block;
    Outcome outcome;
    auto keep = [&] {
        for (const protocols::KeyPress& press : reading.takePresses()) {
            char text[64];
            std::snprintf(text, sizeof text, "%s 0x%02X 0x%02X", press.protocol.c_str(),
                          press.address, press.command);
            // An unknown signal has its summary, not fields.
            outcome.presses.emplace_back(press.protocol == "unknown" ? press.protocol : text);
        }
    };
    while (reading.readBlock(source, block, kWait)) {
        keep();
    }
    keep();
    const Summary& summary = reading.summary();
    outcome.dropped = summary.dropped.value_or(0);
    outcome.droppedUnit = summary.droppedUnit;
    outcome.failure = summary.failure;
    outcome.recorded = summary.recordedLevels;
    return outcome;
}

TEST(LircSource, ReadsTheWordsIntoKeyPressesUntilTheDeviceEnds) {
    struct Case {
        const char* name;
        std::vector<Words> batches;
        std::vector<std::string> presses;
        std::uint64_t dropped;
        std::string failure;
        std::uint64_t recorded;
    };
    const Words nec = necWords(0x40, 0x12);
    const std::vector<Case> cases = {
        {"a press closed by the timeout word, then the receiver unplugged",
         {necWords(0x40, 0x12) + Words{timeout(60'000)}},
         {"NEC 0x40 0x12"},
         0,
         "/dev/lirc0 went away (No such device)",
         68},
        {"an overflow between two presses is one loss, both presses kept",
         {necWords(0x40, 0x12) + Words{timeout(60'000)},
          Words{kOverflow} + necWords(0x07, 0xFF) + Words{timeout(60'000)}},
         {"NEC 0x40 0x12", "NEC 0x07 0xFF"},
         1,
         "/dev/lirc0 went away (No such device)",
         136},
        {"gone in the middle of a frame: what came stays, as a signal no protocol reads",
         {Words(nec.begin(), nec.begin() + 20)},
         {"unknown"},
         0,
         "/dev/lirc0 went away (No such device)",
         20},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        for (const Words& words : c.batches) {
            device->batches.push_back({words, 0});
        }
        device->batches.push_back({{}, ENODEV});
        LircSource source(std::move(device), {});
        const Outcome outcome = readToEnd(source);
        EXPECT_EQ(outcome.presses, c.presses) << c.name;
        EXPECT_EQ(outcome.dropped, c.dropped) << c.name;
        EXPECT_EQ(outcome.droppedUnit, "overflows") << c.name;
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        EXPECT_EQ(outcome.recorded, c.recorded) << c.name;
    }
}

TEST(LircSource, EndsAtItsTimeOnTheDevicesClockOrWhenStopped) {
    // No word after the press: the double's clock moves 10 ms a read, so two seconds end
    // after some 200 reads without a failure.
    auto timed = std::make_unique<WordDevice>();
    timed->batches.push_back({necWords(0x40, 0x12) + Words{timeout(60'000)}, 0});
    LircSource limited(std::move(timed), {"", 2, 0});
    const Outcome limit = readToEnd(limited);
    EXPECT_EQ(limit.presses, std::vector<std::string>{"NEC 0x40 0x12"});
    EXPECT_EQ(limit.failure, "");

    auto idle = std::make_unique<WordDevice>();
    idle->batches.push_back({necWords(0x40, 0x12) + Words{timeout(60'000)}, 0});
    LircSource stopped(std::move(idle), {});
    stopped.stop();
    const Outcome stop = readToEnd(stopped);
    EXPECT_EQ(stop.failure, "");
    EXPECT_LE(stop.presses.size(), 1U);
}

TEST(LircSource, TellsTheDriversSetUpAndRefusesADeviceThatOnlySends) {
    auto device = std::make_unique<WordDevice>();
    device->answers[capture::LircQuery::RecResolution] = 50;
    LircSource source(std::move(device), {"", 0, 20'000});
    EXPECT_EQ(source.setup().features, 0xb7040702U);
    EXPECT_EQ(source.setup().resolutionUs, 50U);
    EXPECT_EQ(source.setup().timeoutUs, 20'000U);
    EXPECT_EQ(source.info().lineName, "/dev/lirc0");
    EXPECT_EQ(source.info().resolutionNs, 50'000);
    source.stop();

    auto sender = std::make_unique<WordDevice>();
    sender->answers[capture::LircQuery::Features] = 0x0000'0102;  // send pulses, set carrier
    try {
        LircSource refused(std::move(sender), {});
        ADD_FAILURE() << "a sending device was taken";
    } catch (const capture::LircError& error) {
        EXPECT_STREQ(error.what(),
                     "/dev/lirc0: the device only sends: it cannot receive (features "
                     "0x00000102)");
    }
}

TEST(LircSource, TheDefaultDeviceIsTheFirstReceiverSysfsLists) {
    const tarvik_test::TempFolder root;
    struct Case {
        const char* name;
        std::string given;
        std::string path;  // empty: refused
    };
    const Case before[] = {
        {"named: taken as it is", "/dev/lirc7", "/dev/lirc7"},
        {"none named and none there", "", ""},
    };
    for (const Case& c : before) {
        if (c.path.empty()) {
            try {
                lircDevicePath(c.given, root.path());
                ADD_FAILURE() << c.name;
            } catch (const capture::LircError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "no kernel IR receiver: " + (root.path() / "class" / "rc").string() +
                              " lists none with a lirc device (is the receiver plugged in and "
                              "its driver loaded?)")
                    << c.name;
            }
        } else {
            EXPECT_EQ(lircDevicePath(c.given, root.path()), c.path) << c.name;
        }
    }
    tarvik_test::addRcReceiver(root.path(), "rc0", "nec", "DRV_NAME=vendor-sender\n");
    tarvik_test::addRcReceiver(root.path(), "rc1", "rc-5 nec [lirc]", "DRV_NAME=gpio-ir\n",
                               "lirc1");
    EXPECT_EQ(lircDevicePath("", root.path()), "/dev/lirc1");
}

}  // namespace
}  // namespace reading
