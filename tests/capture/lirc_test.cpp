// SPDX-License-Identifier: MIT
// The kernel IR source on a device double that answers the driver's questions and hands out
// words: its set-up and refusals, the words turned into levels (pulses, spaces, timeouts that
// close a press at once, overflows as lost stretches, carrier reports beside the levels), a
// device that goes away, the limits; and the Linux backend on nodes that are no IR device.
#include "capture/lirc.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/lirc_words.h"

namespace capture {

// Shows a level in a failed expectation as "1@0+889000".
void PrintTo(const Level& level, std::ostream* os);
void PrintTo(const Level& level, std::ostream* os) {
    *os << level.level << '@' << level.startNs << '+' << level.lengthNs;
}

namespace {

using tarvik_test::frequency;
using tarvik_test::kLoopbackFeatures;
using tarvik_test::kOverflow;
using tarvik_test::pulse;
using tarvik_test::space;
using tarvik_test::timeout;
using tarvik_test::WordDevice;

std::vector<Level> readAll(LircCapture& capture) {
    std::vector<Level> levels;
    while (capture.read(levels, 1'000) && !capture.result().ended) {
    }
    while (capture.read(levels, 1'000)) {
    }
    return levels;
}

TEST(LircSetup, AcceptsOrRefusesADeviceByWhatItsDriverSays) {
    struct Case {
        const char* name;
        std::uint32_t features;
        std::optional<int> featuresError;
        std::optional<int> modeSetError;
        std::uint32_t modeBefore;
        std::string refusal;  // empty: accepted
    };
    const Case cases[] = {
        {"rc-loopback's features", kLoopbackFeatures, {}, {}, kLircModeMode2, ""},
        {"a receiver left in scancode mode is set to mode2", kLoopbackFeatures, {}, {}, 0x8, ""},
        {"not a kernel IR device",
         0,
         ENOTTY,
         {},
         kLircModeMode2,
         "/dev/lirc0: not a kernel IR (lirc) device: it does not answer LIRC_GET_FEATURES "
         "(Inappropriate ioctl for device)"},
        {"features that cannot be read",
         0,
         EIO,
         {},
         kLircModeMode2,
         "/dev/lirc0: its features cannot be read (Input/output error)"},
        {"a device that only sends",
         0x0000'0702,
         {},
         {},
         kLircModeMode2,
         "/dev/lirc0: the device only sends: it cannot receive (features 0x00000702)"},
        {"a receiver of scancodes only",
         0x0008'0000,
         {},
         {},
         0x8,
         "/dev/lirc0: the device cannot receive pulses and spaces (features 0x00080000)"},
        {"a driver that refuses mode2",
         kLoopbackFeatures,
         {},
         EINVAL,
         0x8,
         "/dev/lirc0: the driver refuses to receive pulses and spaces (mode2: Invalid argument)"},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        WordDevice& seen = *device;
        device->answers[LircQuery::Features] = c.features;
        device->answers[LircQuery::RecMode] = c.modeBefore;
        if (c.featuresError) {
            device->queryErrors[LircQuery::Features] = *c.featuresError;
        }
        if (c.modeSetError) {
            device->setErrors[LircSetting::RecMode] = *c.modeSetError;
        }
        if (c.refusal.empty()) {
            const LircCapture capture(std::move(device));
            EXPECT_EQ(capture.setup().features, c.features) << c.name;
            const bool modeSet =
                std::find(seen.settings.begin(), seen.settings.end(),
                          std::pair{LircSetting::RecMode, kLircModeMode2}) != seen.settings.end();
            EXPECT_EQ(modeSet, c.modeBefore != kLircModeMode2) << c.name;
        } else {
            try {
                const LircCapture capture(std::move(device));
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const LircError& error) {
                EXPECT_EQ(error.what(), c.refusal) << c.name;
            }
        }
    }
}

TEST(LircSetup, TimeoutAndResolutionAsTheDriverAllows) {
    struct Case {
        const char* name;
        std::uint32_t features;
        std::uint32_t asked;
        std::uint32_t minUs;
        std::uint32_t resolutionUs;
        std::optional<std::uint32_t> setTo;  // what reached the driver
        std::uint32_t timeoutUs;             // in force after
        std::int64_t resolutionNs;
    };
    const Case cases[] = {
        {"the driver's timeout kept", kLoopbackFeatures, 0, 1, 1, {}, 125'000, 1'000},
        {"a timeout asked for", kLoopbackFeatures, 20'000, 1, 1, 20'000, 20'000, 1'000},
        {"raised to the driver's least", kLoopbackFeatures, 500, 1'000, 1, 1'000, 1'000, 1'000},
        {"a driver that cannot set it",
         kLoopbackFeatures & ~kLircCanSetRecTimeout,
         20'000,
         1,
         1,
         {},
         125'000,
         1'000},
        {"a coarse receiver's resolution", kLoopbackFeatures, 0, 1, 50, {}, 125'000, 50'000},
        {"no resolution told: the words' microsecond",
         kLoopbackFeatures & ~kLircCanGetRecResolution,
         0,
         1,
         50,
         {},
         125'000,
         1'000},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        WordDevice& seen = *device;
        device->answers[LircQuery::Features] = c.features;
        device->answers[LircQuery::MinRecTimeout] = c.minUs;
        device->answers[LircQuery::RecResolution] = c.resolutionUs;
        LircOptions options;
        options.timeoutUs = c.asked;
        const LircCapture capture(std::move(device), options);
        std::optional<std::uint32_t> setTo;
        bool reports = false;
        for (const auto& [what, value] : seen.settings) {
            if (what == LircSetting::RecTimeout) {
                setTo = value;
            }
            reports = reports || (what == LircSetting::RecTimeoutReports && value == 1);
        }
        EXPECT_EQ(setTo, c.setTo) << c.name;
        EXPECT_TRUE(reports && capture.setup().timeoutReports) << c.name;
        EXPECT_EQ(capture.setup().timeoutUs, c.timeoutUs) << c.name;
        EXPECT_EQ(capture.info().resolutionNs, c.resolutionNs) << c.name;
        EXPECT_EQ(capture.info().source, "lirc") << c.name;
        EXPECT_EQ(capture.info().lineName, "/dev/lirc0") << c.name;
    }
}

TEST(LircSetup, ARefusedTimeoutSaysWhat) {
    auto device = std::make_unique<WordDevice>();
    device->setErrors[LircSetting::RecTimeout] = EINVAL;
    LircOptions options;
    options.timeoutUs = 30'000;
    try {
        const LircCapture capture(std::move(device), options);
        ADD_FAILURE() << "accepted";
    } catch (const LircError& error) {
        EXPECT_STREQ(
            error.what(),
            "/dev/lirc0: the driver refuses a receive timeout of 30000 µs (Invalid argument)");
    }
}

TEST(LircWords, IntoLevels) {
    constexpr std::int64_t kLost = LircCapture::kOverflowLostUs * 1'000;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        std::vector<Level> levels;  // after stop(): the open level closed
        std::int64_t knownUntilNs;  // after the words were read, before stop()
        std::uint64_t dropped;
        std::uint64_t reports;
        std::uint32_t carrierHz;
    };
    const Case cases[] = {
        {"a pulse is a burst, a space the idle line",
         {pulse(9'000), space(4'500), pulse(560), space(560), pulse(560)},
         {{0, 0, 9'000'000},
          {1, 9'000'000, 4'500'000},
          {0, 13'500'000, 560'000},
          {1, 14'060'000, 560'000},
          {0, 14'620'000, 560'000}},
         15'180'000,
         0,
         0,
         0},
        {"a timeout is idle line up to its end",
         {pulse(889), space(889), pulse(1'778), timeout(20'000)},
         {{0, 0, 889'000},
          {1, 889'000, 889'000},
          {0, 1'778'000, 1'778'000},
          {1, 3'556'000, 20'000'000}},
         23'556'000,
         0,
         0,
         0},
        {"the gap after a timeout joins its idle line",
         {pulse(600), timeout(20'000), space(115'887), pulse(900)},
         {{0, 0, 600'000}, {1, 600'000, 135'887'000}, {0, 136'487'000, 900'000}},
         137'387'000,
         0,
         0,
         0},
        {"an overflow leaves a lost stretch, not a level",
         {pulse(500), space(1'000), kOverflow, space(67'095), pulse(500), timeout(20'000)},
         {{0, 0, 500'000},
          {1, 500'000, 1'000'000},
          {1, 1'500'000 + kLost, 67'095'000},
          {0, 68'595'000 + kLost, 500'000},
          {1, 69'095'000 + kLost, 20'000'000}},
         89'095'000 + kLost,
         1,
         0,
         0},
        {"an overflow at the end: the line known past the loss, resting",
         {pulse(500), space(1'000), kOverflow},
         {{0, 0, 500'000}, {1, 500'000, 1'000'000}},
         1'500'000 + kLost,
         1,
         0,
         0},
        {"a carrier report is counted, never a level",
         {pulse(889), frequency(36'000), space(889), pulse(889), frequency(20'000)},
         {{0, 0, 889'000}, {1, 889'000, 889'000}, {0, 1'778'000, 889'000}},
         2'667'000,
         0,
         2,
         20'000},
        {"an empty pulse and an unknown word are no levels",
         {space(100), pulse(0), space(200), 0x0500'0010, pulse(300)},
         {{1, 0, 300'000}, {0, 300'000, 300'000}},
         600'000,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        device->batches.push_back({c.words, 0});
        LircCapture capture(std::move(device));
        std::vector<Level> levels;
        EXPECT_TRUE(capture.read(levels, 1'000)) << c.name;
        EXPECT_EQ(capture.knownUntilNs(), c.knownUntilNs) << c.name;
        capture.stop();
        while (capture.read(levels, 1'000)) {
        }
        EXPECT_EQ(levels, c.levels) << c.name;
        EXPECT_EQ(capture.result().dropped, c.dropped) << c.name;
        EXPECT_EQ(capture.result().frequencyReports, c.reports) << c.name;
        EXPECT_EQ(capture.result().lastCarrierHz, c.carrierHz) << c.name;
        EXPECT_EQ(capture.result().levels, c.levels.size()) << c.name;
        EXPECT_TRUE(capture.result().ended && capture.result().failure.empty()) << c.name;
    }
}

TEST(LircWords, ATimeoutClosesTheLastBurstAtOnce) {
    auto device = std::make_unique<WordDevice>();
    device->batches.push_back({{pulse(9'000), space(4'500), pulse(560)}, 0});
    device->batches.push_back({{timeout(20'000)}, 0});
    LircCapture capture(std::move(device));
    std::vector<Level> levels;
    ASSERT_TRUE(capture.read(levels, 1'000));
    // The last burst may go on until a further word says it has ended.
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_EQ(capture.knownUntilNs(), 14'060'000);
    ASSERT_TRUE(capture.read(levels, 1'000));
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels.back(), (Level{0, 13'500'000, 560'000}));
    EXPECT_EQ(capture.knownUntilNs(), 34'060'000);
    EXPECT_EQ(capture.result().timeouts, 1u);
}

// After a timeout the line stays idle while no word comes: known up to the timeout's end at
// once, then further by each wait on the device's clock; the kernel's next space measures
// the same silence and joins the idle level.
TEST(LircWords, ATimeoutRestsTheLineUntilTheNextWord) {
    auto device = std::make_unique<WordDevice>();
    WordDevice& seen = *device;
    device->batches.push_back({{pulse(560), timeout(15'000)}, 0});
    LircCapture capture(std::move(device));
    std::vector<Level> levels;
    struct Step {
        const char* name;
        std::int64_t knownUntilNs;
    };
    const Step steps[] = {
        {"the timeout word", 15'560'000},
        {"a wait of 10 ms without a word", 25'560'000},
        {"another", 35'560'000},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(capture.read(levels, 1'000)) << step.name;
        EXPECT_EQ(capture.knownUntilNs(), step.knownUntilNs) << step.name;
    }
    EXPECT_EQ(seen.clockNs, 20'000'000);
    seen.batches.push_back({{space(40'000), pulse(900)}, 0});
    ASSERT_TRUE(capture.read(levels, 1'000));
    EXPECT_EQ(capture.knownUntilNs(), 56'460'000);
    const std::vector<Level> expected{{0, 0, 560'000}, {1, 560'000, 55'000'000}};
    EXPECT_EQ(levels, expected);
}

// Before the first word and after an overflow the kernel measures no gap: the line rests on
// the device's clock (10 ms a wait without a word), known further at once, and the next word
// follows an idle level of the silence measured, so that a press before it closes without
// waiting for another word.
TEST(LircWords, TheLineRestsBeforeTheFirstWordAndAfterAnOverflow) {
    constexpr std::int64_t kLost = LircCapture::kOverflowLostUs * 1'000;
    struct Case {
        const char* name;
        std::vector<std::uint32_t> before;  // read first (empty: no word yet)
        int waits;                          // reads of 10 ms without a word after them
        std::int64_t knownUntilNs;          // after the waits
        std::vector<std::uint32_t> after;   // then read, and the capture stopped
        std::vector<Level> levels;
    };
    const Case cases[] = {
        {"a first pulse after 20 ms",
         {},
         2,
         20'000'000,
         {pulse(560), timeout(15'000)},
         {{1, 0, 20'000'000}, {0, 20'000'000, 560'000}, {1, 20'560'000, 15'000'000}}},
        {"a first space (a gap that began before the open) is the silence itself",
         {},
         2,
         20'000'000,
         {space(50'000), pulse(560)},
         {{1, 0, 50'000'000}, {0, 50'000'000, 560'000}}},
        {"no wait before the first pulse",
         {},
         0,
         0,
         {pulse(560), space(560), pulse(560)},
         {{0, 0, 560'000}, {1, 560'000, 560'000}, {0, 1'120'000, 560'000}}},
        {"a pulse 30 ms after an overflow",
         {pulse(500), space(1'000), kOverflow},
         3,
         1'500'000 + kLost + 30'000'000,
         {pulse(600), timeout(15'000)},
         {{0, 0, 500'000},
          {1, 500'000, 1'000'000},
          {1, 1'500'000 + kLost, 30'000'000},
          {0, 31'500'000 + kLost, 600'000},
          {1, 32'100'000 + kLost, 15'000'000}}},
        {"a space after an overflow, longer than the waits",
         {pulse(500), kOverflow},
         1,
         500'000 + kLost + 10'000'000,
         {space(25'000), pulse(600)},
         {{0, 0, 500'000}, {1, 500'000 + kLost, 25'000'000}, {0, 25'500'000 + kLost, 600'000}}},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        WordDevice& seen = *device;
        if (!c.before.empty()) {
            device->batches.push_back({c.before, 0});
        }
        LircCapture capture(std::move(device));
        std::vector<Level> levels;
        if (!c.before.empty()) {
            ASSERT_TRUE(capture.read(levels, 1'000)) << c.name;
        }
        for (int i = 0; i < c.waits; ++i) {
            ASSERT_TRUE(capture.read(levels, 1'000)) << c.name;
        }
        EXPECT_EQ(capture.knownUntilNs(), c.knownUntilNs) << c.name;
        seen.batches.push_back({c.after, 0});
        ASSERT_TRUE(capture.read(levels, 1'000)) << c.name;
        capture.stop();
        while (capture.read(levels, 1'000)) {
        }
        EXPECT_EQ(levels, c.levels) << c.name;
    }
}

TEST(LircWords, ARestEndsTheCaptureAtItsTimeLimit) {
    auto device = std::make_unique<WordDevice>();
    device->batches.push_back({{pulse(560), timeout(15'000)}, 0});
    LircOptions options;
    options.limits.maxNs = 40'000'000;
    LircCapture capture(std::move(device), options);
    const std::vector<Level> levels = readAll(capture);
    const std::vector<Level> expected{{0, 0, 560'000}, {1, 560'000, 39'440'000}};
    EXPECT_EQ(levels, expected) << "the idle line up to the limit";
    EXPECT_TRUE(capture.result().limitReached);
    EXPECT_EQ(capture.result().lengthNs, 40'000'000);
}

TEST(LircWords, KnownUntilWaitsForEveryLevelToBeTaken) {
    auto device = std::make_unique<WordDevice>();
    device->batches.push_back({{pulse(100), space(100), pulse(100), space(100), pulse(100)}, 0});
    LircCapture capture(std::move(device));
    std::vector<Level> levels;
    ASSERT_TRUE(capture.read(levels, 2));
    EXPECT_EQ(capture.knownUntilNs(), 0) << "two levels still wait";
    ASSERT_TRUE(capture.read(levels, 2));
    EXPECT_EQ(capture.knownUntilNs(), 500'000);
}

TEST(LircWords, ADeviceThatGoesAwayEndsTheCaptureKeepingWhatItHad) {
    for (const int error : {ENODEV, EIO}) {
        auto device = std::make_unique<WordDevice>();
        WordDevice& seen = *device;
        device->batches.push_back({{pulse(889), space(889), pulse(1'778)}, 0});
        device->batches.push_back({{}, error});
        LircCapture capture(std::move(device));
        const std::vector<Level> levels = readAll(capture);
        const std::vector<Level> expected{
            {0, 0, 889'000}, {1, 889'000, 889'000}, {0, 1'778'000, 1'778'000}};
        EXPECT_EQ(levels, expected) << error;
        EXPECT_TRUE(capture.result().ended);
        EXPECT_EQ(capture.result().failure,
                  "/dev/lirc0 went away (" + std::generic_category().message(error) + ")");
        const int readsAtEnd = seen.reads;
        std::vector<Level> more;
        EXPECT_FALSE(capture.read(more, 10));
        EXPECT_TRUE(more.empty());
        EXPECT_EQ(seen.reads, readsAtEnd) << "an ended capture reads no more";
    }
}

TEST(LircWords, EndsAtItsLimits) {
    struct Case {
        const char* name;
        LiveLimits limits;
        std::size_t levels;
        std::int64_t lengthNs;
    };
    const Case cases[] = {
        {"three levels", {0, 3}, 3, 2'100'000},
        {"two milliseconds", {2'000'000, 0}, 4, 2'100'000},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<WordDevice>();
        device->batches.push_back(
            {{pulse(600), space(600), pulse(600), space(300), pulse(600), space(600)}, 0});
        LircOptions options;
        options.limits = c.limits;
        LircCapture capture(std::move(device), options);
        EXPECT_EQ(readAll(capture).size(), c.levels) << c.name;
        EXPECT_TRUE(capture.result().limitReached) << c.name;
        EXPECT_EQ(capture.result().lengthNs, c.lengthNs) << c.name;
    }
}

TEST(LircOpen, FailuresSayWhatAndWhy) {
    struct Case {
        const char* name;
        int error;
        std::string group;
        std::string text;
    };
    const Case cases[] = {
        {"no permission, a group to join", EACCES, "video",
         "/dev/lirc0: no permission to read it (Permission denied): it belongs to the group "
         "\"video\"; add yourself to that group (sudo usermod -aG video $USER) and log in again"},
        {"no permission, the input group", EACCES, "input",
         "/dev/lirc0: no permission to read it (Permission denied): it belongs to the group "
         "\"input\"; add yourself to that group (sudo usermod -aG input $USER) and log in again"},
        {"no permission, root's alone", EACCES, "root",
         "/dev/lirc0: no permission to read it (Permission denied): it belongs to root alone; a "
         "udev rule can give it a group (as \"video\") that you are in"},
        {"no such device", ENOENT, "",
         "/dev/lirc0: no such device (No such file or directory): is the receiver plugged in and "
         "its driver loaded? /sys/class/rc lists the receivers the kernel drives"},
        {"busy", EBUSY, "", "/dev/lirc0: busy (Device or resource busy): another program holds it"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lircOpenFailure("/dev/lirc0", c.error, c.group), c.text) << c.name;
    }
}

#ifndef _WIN32
TEST(LircOpen, NodesThatAreNoIrDevice) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvik-lirc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string plain = (folder / "lirc0").string();
    { std::ofstream(plain) << "not a device"; }
    const std::string missing = (folder / "lirc9").string();

    struct Case {
        const char* name;
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"a regular file", plain,
         plain + ": not a kernel IR (lirc) device: not a character device"},
        {"a path that leads nowhere", missing,
         missing + ": no such device (No such file or directory): is the receiver plugged in and "
                   "its driver loaded? /sys/class/rc lists the receivers the kernel drives"},
        // Another character device answers the LIRC ioctls with ENOTTY.
        {"a character device of another kind", "/dev/null",
         "/dev/null: not a kernel IR (lirc) device: it does not answer LIRC_GET_FEATURES "
         "(Inappropriate ioctl for device)"},
    };
    for (const Case& c : cases) {
        try {
            const LircCapture capture(openLircDevice(c.path));
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const LircError& error) {
            EXPECT_EQ(error.what(), c.text) << c.name;
        }
    }
    std::filesystem::remove_all(folder);
}

// Without privilege, a node the user may not read names its group: here a file of the group
// "nogroup" that only its owner and group may read.
TEST(LircOpen, NoPermissionNamesTheNodesGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the node to another group and drop privilege";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tarvik-lirc-perm-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const std::string node = (folder / "lirc0").string();
    { std::ofstream(node) << ""; }
    constexpr gid_t kNoGroup = 65534;
    ASSERT_EQ(::chown(node.c_str(), 0, kNoGroup), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0640), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(1) != 0 || ::setuid(1) != 0) {
            _exit(3);
        }
        try {
            openLircDevice(node);
        } catch (const LircError& error) {
            const std::string expected =
                node +
                ": no permission to read it (Permission denied): it belongs to the group "
                "\"nogroup\"; add yourself to that group (sudo usermod -aG nogroup $USER) "
                "and log in again";
            _exit(error.what() == expected ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another text, 2: opened, 3: privilege kept";
}
#endif

}  // namespace
}  // namespace capture
