// SPDX-License-Identifier: MIT
// Sending through a sound card, on a double of the sound system: the rate taken from what the
// device offers, the drive played whole and read back through the LEDs and a receiver, a stop
// obeyed within a period, and the refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "led_receiver.h"
#include "protocols/key_presses.h"
#include "remotes/remote.h"
#include "sending/sound_output.h"

namespace {

constexpr std::size_t kPeriodFrames = 960;

// What the double's device was given and told.
struct Played {
    int rate = 0;
    std::vector<float> samples;
    int writes = 0;
    bool drained = false;
    bool dropped = false;
};

class PlaybackDouble final : public audio::Playback {
public:
    PlaybackDouble(Played& played, std::function<void(int)> onWrite)
        : played_(played), onWrite_(std::move(onWrite)) {}
    void write(std::span<const float> interleaved) override {
        ++played_.writes;
        if (onWrite_) {
            onWrite_(played_.writes);
        }
        played_.samples.insert(played_.samples.end(), interleaved.begin(), interleaved.end());
    }
    void drain() override { played_.drained = true; }
    void drop() override { played_.dropped = true; }
    std::size_t periodFrames() const override { return kPeriodFrames; }
    const std::string& deviceName() const override { return name_; }

private:
    Played& played_;
    std::function<void(int)> onWrite_;
    std::string name_ = "double";
};

class SoundOutputDouble final : public audio::SoundOutput {
public:
    std::vector<int> offered{44'100, 48'000, 96'000};
    std::string openError;             // open() refuses with this when set
    std::function<void(int)> onWrite;  // called before each write, with its number
    Played played;

    std::vector<audio::SoundDevice> devices() override { return {{"double", "a test's"}}; }
    std::vector<int> offeredRates(const std::string& /*device*/, int channels) override {
        EXPECT_EQ(channels, 2);
        return offered;
    }
    std::unique_ptr<audio::Playback> open(const audio::PlaybackRequest& request) override {
        if (!openError.empty()) {
            throw audio::PlaybackError(openError);
        }
        played.rate = request.rate;
        return std::make_unique<PlaybackDouble>(played, onWrite);
    }
    std::string systemName() const override { return "double"; }
};

sending::Signal necSignal() {
    return sending::signalOf(remotes::Key{"", remotes::Code{"NEC", 0x40, 0x12, {}, {}}, {}}, {});
}

TEST(SoundOutput, PlaysTheDriveAtTheRateChosenFromWhatTheDeviceOffers) {
    struct Case {
        const char* name;
        std::vector<int> offered;
        int rate;
    };
    const std::vector<Case> cases{
        {"96 kHz where offered", {44'100, 48'000, 96'000, 192'000}, 96'000},
        {"48 kHz at least", {44'100, 48'000}, 48'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundOutputDouble output;
        output.offered = c.offered;
        const std::atomic<bool> stop{false};
        const sending::SoundSendResult result =
            sending::sendThroughSound(output, "", necSignal(), stop);
        EXPECT_EQ(result.rate, c.rate);
        EXPECT_EQ(output.played.rate, c.rate);
        EXPECT_FALSE(result.stopped);
        EXPECT_TRUE(output.played.drained);
        EXPECT_EQ(output.played.samples.size(), 2 * result.framesPlayed);
        // Every write but the last a whole period: a stop is looked at that often.
        EXPECT_EQ(static_cast<std::uint64_t>(output.played.writes),
                  (result.framesPlayed + kPeriodFrames - 1) / kPeriodFrames);
        const std::vector<protocols::KeyPress> presses =
            protocols::findKeyPresses(tarvik_test::receive({}, output.played.samples, c.rate));
        ASSERT_EQ(presses.size(), 1U);
        EXPECT_EQ(presses[0].protocol, "NEC");
        EXPECT_EQ(presses[0].address, 0x40U);
        EXPECT_EQ(presses[0].command, 0x12U);
    }
}

TEST(SoundOutput, AStopEndsThePlaybackWithinAPeriod) {
    SoundOutputDouble output;
    std::atomic<bool> stop{false};
    output.onWrite = [&stop](int write) { stop.store(write == 3); };
    const sending::SoundSendResult result =
        sending::sendThroughSound(output, "", necSignal(), stop);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(output.played.writes, 3);
    EXPECT_EQ(result.framesPlayed, 3 * kPeriodFrames);
    EXPECT_TRUE(output.played.dropped);
    EXPECT_FALSE(output.played.drained);
}

TEST(SoundOutput, RefusalsSayWhatAndWhy) {
    struct Case {
        const char* name;
        std::function<void(SoundOutputDouble&)> setUp;
        std::string error;
        int writes;
    };
    const std::vector<Case> cases{
        {"only rates below 48 kHz",
         [](SoundOutputDouble& o) {
             o.offered = {22'050, 44'100};
         },
         "the sound device \"hw:9\" cannot carry 38000 Hz: a transmitter needs 48000 Hz or "
         "more, above the carrier, and it offers 22050, 44100 Hz",
         0},
        {"no rate at all", [](SoundOutputDouble& o) { o.offered = {}; },
         "the sound device \"hw:9\" cannot carry 38000 Hz: a transmitter needs 48000 Hz or "
         "more, above the carrier, and it offers none of the usual rates",
         0},
        {"busy", [](SoundOutputDouble& o) { o.openError = "hw:9 is busy"; }, "hw:9 is busy", 0},
        {"gone while playing",
         [](SoundOutputDouble& o) {
             o.onWrite = [](int write) {
                 if (write == 2) {
                     throw audio::PlaybackError("the sound device \"hw:9\" went away");
                 }
             };
         },
         "the sound device \"hw:9\" went away", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundOutputDouble output;
        c.setUp(output);
        const std::atomic<bool> stop{false};
        try {
            sending::sendThroughSound(output, "hw:9", necSignal(), stop);
            ADD_FAILURE() << "sent";
        } catch (const audio::PlaybackError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_EQ(output.played.writes, c.writes);
        EXPECT_FALSE(output.played.drained);
    }
}

}  // namespace
