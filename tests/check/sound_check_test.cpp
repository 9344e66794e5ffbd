// SPDX-License-Identifier: MIT
// tarvik-check --audio on the model of a receiver on a sound card's input: the verdict for a
// fine, weak, clipped, inverted and silent input, for a remote of another protocol, and for
// a device that does not open.
#include "check/sound_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_input.h"
#include "capture/level.h"
#include "check/check_program.h"
#include "protocols/encoders.h"
#include "rc5/encoder.h"
#include "support/audio_model.h"

namespace {

constexpr int kRate = 48'000;
constexpr double kLeadingIdleUs = 200'000.0;
constexpr double kTrailingIdleUs = 400'000.0;

// The model's samples, one channel, handed out a period at a time as a sound card would.
class ModelSource final : public audio::LiveSource {
public:
    explicit ModelSource(std::vector<float> samples) : samples_(std::move(samples)) {}
    const audio::SampleFormat& format() const override { return format_; }
    std::size_t read(std::span<float> out) override {
        const std::size_t count = std::min({out.size(), kPeriodFrames, samples_.size() - next_});
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_), count, out.begin());
        next_ += count;
        return count;
    }
    void stop() override {}
    std::size_t periodFrames() const override { return kPeriodFrames; }
    const std::string& deviceName() const override { return name_; }

private:
    static constexpr std::size_t kPeriodFrames = 480;
    std::vector<float> samples_;
    std::size_t next_ = 0;
    audio::SampleFormat format_{kRate, 1, audio::SampleEncoding::Float32};
    std::string name_ = "model";
};

// A sound system whose one device plays the model; any other name does not open.
class ModelInput final : public audio::SoundInput {
public:
    explicit ModelInput(std::vector<float> samples) : samples_(std::move(samples)) {}
    std::vector<audio::SoundDevice> devices() override { return {}; }
    std::unique_ptr<audio::LiveSource> open(const audio::SoundRequest& request) override {
        if (request.device != "model") {
            throw capture::ReadError("\"" + request.device + "\" cannot be opened: no such device");
        }
        return std::make_unique<ModelSource>(samples_);
    }
    std::string systemName() const override { return "the model"; }

private:
    std::vector<float> samples_;
};

// An RC-5 key held for two frames.
portlines::Timeline rc5Press() {
    portlines::Timeline line;
    line.add(1, kLeadingIdleUs);
    const double repeatGapUs = 113'778.0 - 14 * 2 * rc5::kNominalHalfBitUs + rc5::kNominalHalfBitUs;
    rc5::appendFrame(line, rc5::Frame{1, 5, 12}, {}, repeatGapUs);
    rc5::appendFrame(line, rc5::Frame{1, 5, 12});
    line.add(1, kTrailingIdleUs);
    return line;
}

// A NEC remote's key press, as its receiver gives it.
portlines::Timeline necPress() {
    protocols::LevelWriter writer;
    protocols::appendNec(writer, 0x40, 0x12);
    portlines::Timeline line;
    line.add(1, kLeadingIdleUs);
    for (const capture::Level& level : writer.levels()) {
        line.add(level.level, static_cast<double>(level.lengthNs) / 1'000.0);
    }
    line.add(1, kTrailingIdleUs);
    return line;
}

tarvik_test::InputModel withSwing(double swing, bool burstUp = false) {
    tarvik_test::InputModel model;
    model.rate = kRate;
    model.swing = swing;
    model.burstUp = burstUp;
    model.noiseDb = -30.0;
    return model;
}

struct SoundCase {
    std::string name;
    portlines::Timeline line;
    tarvik_test::InputModel model;
    int status;
    std::vector<std::string> said;  // each in the report
};

void PrintTo(const SoundCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<SoundCase> soundCases() {
    return {
        {"Fine",
         rc5Press(),
         withSwing(0.5),
         check::kExitFit,
         {"Device:       \"model\" through the model", "48000 Hz, 1 channel", "a sample every 20.8",
          "bursts go down", "First frame:  Ctr =  1 Adr =  5 DAT =  12",
          "Verdict: Fit for RC-5: a sample every 20.8 µs, the signal's level is right, and the key "
          "press came through as an RC-5 frame that the decoder reads.\n"}},
        {"FineWithLongSilenceAfter",
         rc5Press().add(1, 3'000'000.0),
         withSwing(0.5),
         check::kExitFit,
         {"40 edges of 49.7 % of full scale", "noise 30 dB below them", "none clipped",
          "the signal's level is right"}},
        {"InvertedInput",
         rc5Press(),
         withSwing(0.5, true),
         check::kExitFit,
         {"bursts go up", "Verdict: Fit for RC-5"}},
        {"Weak",
         rc5Press(),
         withSwing(0.006),
         check::kExitFit,
         {"40 edges of 0.6 % of full scale",
          "Verdict: Fit for RC-5: a sample every 20.8 µs and the key press came through as an "
          "RC-5 frame that the decoder reads, though the signal is weak: turn the input's gain "
          "up, or use the line input rather than the microphone's.\n"}},
        {"Clipped",
         rc5Press(),
         withSwing(4.0),
         check::kExitNotFit,
         {"% of them clipped", "Verdict: Not fit for RC-5: the input is clipped"}},
        {"Silent",
         portlines::Timeline().add(1, kTrailingIdleUs),
         withSwing(0.5),
         check::kExitNotFit,
         {"no edges found", "Verdict: Not fit for RC-5: no edges found"}},
        {"AnotherProtocol",
         necPress(),
         withSwing(0.5),
         check::kExitNotFit,
         {"Verdict: Not fit for RC-5: not RC-5: this remote speaks NEC (address 0x40, command "
          "0x12)"}},
    };
}

check::Options soundOptions(const std::string& device, std::int32_t seconds) {
    check::Options options;
    options.audioDevice = device;
    options.seconds = seconds;
    return options;
}

class SoundCheck : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundCheck, JudgesTheInput) {
    const SoundCase& c = GetParam();
    ModelInput input(tarvik_test::sampleLine(c.line, c.model, 0.0));
    std::ostringstream out;
    EXPECT_EQ(check::runSoundCheck(soundOptions("model", 5), input, out), c.status) << out.str();
    for (const std::string& text : c.said) {
        EXPECT_NE(out.str().find(text), std::string::npos) << text << " in\n" << out.str();
    }
    for (const char* contradiction : {"inf", "nan", "(but",
                                      "right, and the key press came "
                                      "through as an RC-5 frame that the "
                                      "decoder reads, though"}) {
        EXPECT_EQ(out.str().find(contradiction), std::string::npos) << contradiction << " in\n"
                                                                    << out.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SoundCheck, testing::ValuesIn(soundCases()),
                         [](const testing::TestParamInfo<SoundCase>& param) {
                             return param.param.name;
                         });

TEST(SoundCheckArguments, ADeviceThatDoesNotOpenOrAChannelThatIsNoneIsExitStatusTwo) {
    ModelInput input({});
    std::ostringstream out;
    EXPECT_EQ(check::runSoundCheck(soundOptions("nowhere", 5), input, out),
              check::kExitBadArgument);
    EXPECT_NE(out.str().find("\"nowhere\" cannot be opened"), std::string::npos) << out.str();
    check::Options middle = soundOptions("model", 5);
    middle.channel = "middle";
    EXPECT_EQ(check::runSoundCheck(middle, input, out), check::kExitBadArgument);
    EXPECT_NE(out.str().find("a sound's channel is a number from 1, or left or right"),
              std::string::npos)
        << out.str();
}

}  // namespace
