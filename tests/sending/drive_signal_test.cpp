// SPDX-License-Identifier: MIT
// The sound-card transmitter's drive: the right channel the left inverted, each burst's
// envelope within one sample period of the signal's, and the drive through a model of the two
// LEDs and a receiver read back by the key-press search with the key's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "led_receiver.h"
#include "protocols/key_presses.h"
#include "sending/drive_signal.h"

namespace {

std::vector<float> samplesOf(sending::DriveSignal& drive) {
    std::vector<float> all;
    std::vector<float> block(4096);
    while (const std::size_t frames = drive.read(block)) {
        all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(2 * frames));
    }
    return all;
}

TEST(DriveRate, NinetySixKilohertzPreferredFortyEightAtLeast) {
    struct Case {
        const char* name;
        std::vector<int> offered;
        std::uint32_t carrierHz;
        int chosen;
    };
    const std::vector<Case> cases{
        {"96 kHz offered", {44'100, 48'000, 96'000, 192'000}, 38'000, 96'000},
        {"the highest without 96 kHz", {44'100, 48'000, 88'200}, 38'000, 88'200},
        {"48 kHz alone", {48'000}, 38'000, 48'000},
        {"below 48 kHz only", {22'050, 44'100}, 38'000, 0},
        {"a carrier of 56 kHz needs more than 48 kHz", {48'000}, 56'000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sending::chooseRate(c.offered, c.carrierHz), c.chosen);
    }
}

TEST(DriveSignal, EnvelopeWithinOneSamplePeriodAndTheRightChannelInverted) {
    const sending::Signal signal{{889, 889, 1778, 889, 889}, 36'000, 33};
    for (const int rate : {48'000, 96'000}) {
        SCOPED_TRACE(rate);
        sending::DriveSignal drive(signal, rate);
        const std::vector<float> samples = samplesOf(drive);
        ASSERT_EQ(samples.size() / 2, drive.totalFrames());
        // Bursts as runs of sound, breaks shorter than a carrier period joined.
        std::vector<std::pair<double, double>> bursts;  // µs
        const double samplePeriodUs = 1e6 / rate;
        for (std::size_t i = 0; i < samples.size() / 2; ++i) {
            EXPECT_EQ(samples[2 * i + 1], -samples[2 * i]);
            if (samples[2 * i] == 0.0F) {
                continue;
            }
            const double t = static_cast<double>(i) * samplePeriodUs;
            if (!bursts.empty() && t - bursts.back().second < 1e6 / 36'000) {
                bursts.back().second = t + samplePeriodUs;
            } else {
                bursts.emplace_back(t, t + samplePeriodUs);
            }
        }
        const std::vector<std::pair<double, double>> nominal{
            {50'000, 50'889}, {51'778, 53'556}, {54'445, 55'334}};
        ASSERT_EQ(bursts.size(), nominal.size());
        for (std::size_t b = 0; b < nominal.size(); ++b) {
            EXPECT_NEAR(bursts[b].first, nominal[b].first, samplePeriodUs) << "burst " << b;
            EXPECT_NEAR(bursts[b].second, nominal[b].second, samplePeriodUs) << "burst " << b;
        }
    }
}

TEST(DriveSignal, ThroughTheLedsAndAReceiverEveryFrameReadsBack) {
    struct Case {
        const char* name;
        remotes::Code code;
        int rate;
        int presses;
    };
    const std::vector<Case> cases{
        {"NEC at 48 kHz", {"NEC", 0x40, 0x12, {}, {}}, 48'000, 1},
        {"RC-5 at 96 kHz, two presses", {"RC-5", 5, 12, {}, {}}, 96'000, 2},
        {"RC-6 at 96 kHz", {"RC-6", 0x10, 0x0c, {}, {}}, 96'000, 1},
        {"Sony12 at 96 kHz", {"Sony12", 1, 0x15, {}, {}}, 96'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sending::Signal signal =
            sending::signalOf(remotes::Key{"k", c.code, {}}, {c.presses, {}, 0, {}});
        sending::DriveSignal drive(signal, c.rate);
        const std::vector<float> samples = samplesOf(drive);
        tarvik_test::LedReceiver model;
        model.carrierHz = signal.carrierHz;
        const std::vector<protocols::KeyPress> presses =
            protocols::findKeyPresses(tarvik_test::receive(model, samples, c.rate));
        ASSERT_EQ(presses.size(), static_cast<std::size_t>(c.presses));
        for (std::size_t i = 0; i < presses.size(); ++i) {
            EXPECT_EQ(presses[i].protocol, c.code.protocol);
            EXPECT_EQ(presses[i].address, c.code.address);
            EXPECT_EQ(presses[i].command, c.code.command);
            EXPECT_TRUE(presses[i].errors.empty());
        }
    }
}

TEST(DriveSignal, TooLowARateIsRefused) {
    const sending::Signal signal{{560}, 38'000, 33};
    EXPECT_THROW(sending::DriveSignal(signal, 44'100), std::invalid_argument);
    const sending::Signal fast{{560}, 56'000, 33};
    EXPECT_THROW(sending::DriveSignal(fast, 48'000), std::invalid_argument);
    EXPECT_NO_THROW(sending::DriveSignal(fast, 96'000));
}

}  // namespace
