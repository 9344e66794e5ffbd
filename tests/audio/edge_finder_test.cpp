// SPDX-License-Identifier: MIT
// The edge finder on the model of a receiver on a sound card: every frame decoded right
// across rates, sample formats, coupling capacitors, polarities and the decoder's timing
// range; the edge error; stereo; and inputs that hold no signal.
#include "audio/edge_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/samples.h"
#include "rc5/protocol.h"
#include "support/audio_model.h"

namespace {

using audio::EdgeFinder;
using audio::EdgeOptions;
using audio::Polarity;
using audio::SampleEncoding;
using audio::SampleFormat;
using tarvik_test::InputModel;

constexpr double kGapUs = 60'000.0;
constexpr double kNsPerS = 1e9;

std::vector<rc5::Frame> someFrames() {
    return {{1, 5, 12}, {0, 0, 63}, {1, 31, 0}, {0, 21, 42}, {1, 10, 21}};
}

// Samples through encoding and back, then through the finder in blocks of 1000 frames.
struct Found {
    std::vector<capture::Level> levels;
    audio::SignalReport report;
};

Found findLevels(std::span<const std::vector<float>> channels, const SampleFormat& format,
                 const EdgeOptions& options = {}) {
    const std::vector<std::byte> bytes = tarvik_test::encodeSamples(channels, format.encoding);
    const std::size_t samples = bytes.size() / audio::bytesPerSample(format.encoding);
    std::vector<float> decoded(samples);
    audio::toFloat(format.encoding, bytes, decoded);
    EdgeFinder finder(format, options);
    Found run;
    const std::size_t block = 1000 * static_cast<std::size_t>(format.channels);
    for (std::size_t i = 0; i < decoded.size(); i += block) {
        finder.push(
            std::span<const float>(decoded).subspan(i, std::min(block, decoded.size() - i)));
        finder.take(run.levels, SIZE_MAX);
    }
    finder.finish();
    finder.take(run.levels, SIZE_MAX);
    run.report = finder.report();
    return run;
}

Found findLevels(const std::vector<float>& mono, const SampleFormat& format,
                 const EdgeOptions& options = {}) {
    return findLevels(std::span<const std::vector<float>>(&mono, 1), format, options);
}

// The levels cover the whole length without holes and alternate.
void expectWellFormed(const std::vector<capture::Level>& levels) {
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front().startNs, 0);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        ASSERT_EQ(levels[i].startNs, levels[i - 1].startNs + levels[i - 1].lengthNs) << i;
        ASSERT_NE(levels[i].level, levels[i - 1].level) << i;
        ASSERT_GT(levels[i].lengthNs, 0) << i;
    }
}

// --- sample conversion -------------------------------------------------------------------

struct ConversionCase {
    const char* name;
    SampleEncoding encoding;
    std::vector<std::uint8_t> bytes;
    std::vector<float> values;
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, GivesFullScaleUnits) {
    const ConversionCase& c = GetParam();
    std::vector<std::byte> bytes;
    for (const std::uint8_t b : c.bytes) {
        bytes.push_back(static_cast<std::byte>(b));
    }
    std::vector<float> out(c.values.size());
    audio::toFloat(c.encoding, bytes, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i], c.values[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, Conversion,
    testing::Values(
        ConversionCase{
            "U8", SampleEncoding::U8, {0, 128, 255, 64}, {-1.0F, 0.0F, 127.0F / 128, -0.5F}},
        ConversionCase{
            "S8", SampleEncoding::S8, {0x80, 0, 0x7F, 0xC0}, {-1.0F, 0.0F, 127.0F / 128, -0.5F}},
        ConversionCase{"S16",
                       SampleEncoding::S16,
                       {0x00, 0x80, 0xFF, 0x7F, 0x00, 0xC0, 0x01, 0x00},
                       {-1.0F, 32767.0F / 32768, -0.5F, 1.0F / 32768}},
        ConversionCase{"S24",
                       SampleEncoding::S24,
                       {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40},
                       {-1.0F, -1.0F / 8388608, 0.5F}},
        ConversionCase{"S32",
                       SampleEncoding::S32,
                       {0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0, 0, 0, 0x40},
                       {-1.0F, -0.5F, 0.5F}},
        // 0.25, NaN (taken as 0), +infinity (full scale), -2 (clipped)
        ConversionCase{"Float32",
                       SampleEncoding::Float32,
                       {0, 0, 0x80, 0x3E, 0, 0, 0xC0, 0x7F, 0, 0, 0x80, 0x7F, 0, 0, 0, 0xC0},
                       {0.25F, 0.0F, 1.0F, -1.0F}}),
    [](const testing::TestParamInfo<ConversionCase>& param) {
        return std::string(param.param.name);
    });

// --- frames across rates, formats, coupling, polarity and timing -------------------------

struct FormatCase {
    int rate;
    SampleEncoding encoding;
};

std::string caseName(const testing::TestParamInfo<FormatCase>& info) {
    std::string name = std::to_string(info.param.rate) + "Hz_";
    for (const char ch : std::string(audio::encodingName(info.param.encoding))) {
        name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
    }
    return name;
}

class EveryFrame : public testing::TestWithParam<FormatCase> {};

// The tolerance table's range on the serial line is -12.6 % to +13.3 % of the half-bit and
// bursts 354 µs narrower or wider; a sample period's error more must still leave these.
TEST_P(EveryFrame, DecodesRightAcrossCouplingPolarityAndTiming) {
    const FormatCase& format = GetParam();
    const std::vector<rc5::Frame> frames = someFrames();
    struct Timing {
        double halfBitShare;
        double wideningUs;
    };
    const Timing timings[] = {{0.0, 0.0}, {-0.10, 0.0}, {0.10, 0.0}, {0.0, -300.0}, {0.0, 300.0}};
    std::vector<double> errors;
    for (const double couplingMs : {0.5, 2.0, 20.0}) {
        for (const bool burstUp : {false, true}) {
            for (const Timing& timing : timings) {
                const portlines::Timeline line = tarvik_test::frameTrain(
                    frames, rc5::kNominalHalfBitUs * (1.0 + timing.halfBitShare), timing.wideningUs,
                    kGapUs);
                InputModel model;
                model.rate = format.rate;
                model.couplingMs = couplingMs;
                model.burstUp = burstUp;
                model.noiseDb = -30.0;
                const std::vector<float> samples = tarvik_test::sampleLine(line, model, 0.0);
                const Found run = findLevels(samples, {format.rate, 1, format.encoding});
                SCOPED_TRACE(testing::Message() << "coupling " << couplingMs << " ms, burst "
                                                << (burstUp ? "up" : "down") << ", half-bit "
                                                << timing.halfBitShare * 100 << " %, widening "
                                                << timing.wideningUs << " us");
                expectWellFormed(run.levels);
                EXPECT_EQ(tarvik_test::decodeFrames(run.levels), frames);
                EXPECT_EQ(run.report.polarity, burstUp ? Polarity::BurstUp : Polarity::BurstDown);
                const std::vector<std::int64_t> truth = tarvik_test::edgeMoments(line);
                const auto matched = tarvik_test::compareEdges(run.levels, truth, 100'000);
                EXPECT_EQ(matched.unmatched, 0U);
                EXPECT_EQ(matched.errorsNs.size(), truth.size());
                for (const double e : matched.errorsNs) {
                    errors.push_back(std::abs(e) * format.rate / kNsPerS);
                }
            }
        }
    }
    // In sample periods; 8-bit samples quantise the swing to 64 steps.
    const double limit = format.encoding == SampleEncoding::U8 ? 1.0 : 0.5;
    EXPECT_LT(tarvik_test::percentile(errors, 0.5), limit / 2.0);
    EXPECT_LT(tarvik_test::percentile(errors, 1.0), limit);
    std::cout << caseName({GetParam(), 0}) << ": edge error median "
              << tarvik_test::percentile(errors, 0.5) << ", p99 "
              << tarvik_test::percentile(errors, 0.99) << ", max "
              << tarvik_test::percentile(errors, 1.0) << " sample periods\n";
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, EveryFrame,
                         testing::Values(FormatCase{44'100, SampleEncoding::S16},
                                         FormatCase{48'000, SampleEncoding::S16},
                                         FormatCase{96'000, SampleEncoding::S24},
                                         FormatCase{192'000, SampleEncoding::S32},
                                         FormatCase{48'000, SampleEncoding::Float32},
                                         FormatCase{44'100, SampleEncoding::U8},
                                         FormatCase{48'000, SampleEncoding::S24},
                                         FormatCase{192'000, SampleEncoding::Float32}),
                         caseName);

// --- what real inputs do to the signal -----------------------------------------------------

struct ConditionCase {
    const char* name;
    InputModel model;
    double maxP99Samples;  // the edge error's 99th percentile, in sample periods
};

void PrintTo(const ConditionCase& c, std::ostream* out) {
    *out << c.name;
}

InputModel modelWith(void (*change)(InputModel&)) {
    InputModel model;
    model.noiseDb = -30.0;
    change(model);
    return model;
}

class Condition : public testing::TestWithParam<ConditionCase> {};

TEST_P(Condition, EveryFrameDecodesAndEdgesStayClose) {
    const ConditionCase& c = GetParam();
    const std::vector<rc5::Frame> frames = someFrames();
    const portlines::Timeline line =
        tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 0.0, kGapUs);
    const std::vector<float> samples = tarvik_test::sampleLine(line, c.model, 0.0);
    const Found found = findLevels(samples, {c.model.rate, 1, SampleEncoding::S16});
    expectWellFormed(found.levels);
    EXPECT_EQ(tarvik_test::decodeFrames(found.levels), frames);
    const std::vector<std::int64_t> truth = tarvik_test::edgeMoments(line);
    const auto matched = tarvik_test::compareEdges(found.levels, truth, 100'000);
    EXPECT_EQ(matched.unmatched, 0U);
    std::vector<double> errors;
    for (const double e : matched.errorsNs) {
        errors.push_back(std::abs(e) * c.model.rate / kNsPerS);
    }
    EXPECT_LT(tarvik_test::percentile(errors, 0.99), c.maxP99Samples);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Condition,
    testing::Values(
        ConditionCase{"NoiseThirtyDbBelow", modelWith([](InputModel&) {}), 0.5},
        ConditionCase{"NoiseTwentyFiveDbBelow", modelWith([](InputModel& m) { m.noiseDb = -25.0; }),
                      1.0},
        ConditionCase{"WeakMicrophone", modelWith([](InputModel& m) { m.swing = 0.003; }), 0.5},
        // Six times full scale: the noise is the line's, 50 dB below its swing but 35 dB below
        // full scale.
        ConditionCase{"ClippedLineInput", modelWith([](InputModel& m) {
                          m.swing = 6.0;
                          m.noiseDb = -50.0;
                      }),
                      0.6},
        ConditionCase{"ClippedWithShortCoupling", modelWith([](InputModel& m) {
                          m.swing = 6.0;
                          m.noiseDb = -50.0;
                          m.couplingMs = 0.5;
                      }),
                      1.0},
        ConditionCase{"HumThreeTimesTheSwing", modelWith([](InputModel& m) {
                          m.humSwing = 0.3;
                          m.swing = 0.1;
                      }),
                      0.5},
        ConditionCase{"Hum60Hz", modelWith([](InputModel& m) {
                          m.humSwing = 0.2;
                          m.humHz = 60.0;
                      }),
                      0.5},
        ConditionCase{"DcOffset", modelWith([](InputModel& m) { m.offset = -0.4; }), 0.5},
        ConditionCase{"RingingAfterEdges", modelWith([](InputModel& m) { m.ringShare = 0.2; }),
                      0.5},
        ConditionCase{"DcCoupled", modelWith([](InputModel& m) {
                          m.couplingMs = 0.0;
                          m.offset = 0.2;
                      }),
                      0.5},
        ConditionCase{"WideCardFilter", modelWith([](InputModel& m) { m.bandwidthSamples = 0.8; }),
                      0.5},
        ConditionCase{"Rate8kHz", modelWith([](InputModel& m) { m.rate = 8'000; }), 0.5},
        ConditionCase{"Rate22kHz", modelWith([](InputModel& m) { m.rate = 22'050; }), 0.5}),
    [](const testing::TestParamInfo<ConditionCase>& param) {
        return std::string(param.param.name);
    });

// --- channels and polarity ----------------------------------------------------------------

class Channels : public testing::Test {
protected:
    void SetUp() override {
        line_ = tarvik_test::frameTrain(frames_, rc5::kNominalHalfBitUs, 0.0, kGapUs);
        InputModel signal;
        signal.noiseDb = -30.0;
        InputModel noise;
        noise.swing = 0.02;
        noise.noiseDb = 0.0;
        noise.seed = 7;
        signal_ = tarvik_test::sampleLine(line_, signal, 0.0);
        noise_ = tarvik_test::sampleLine(portlines::Timeline{}, noise,
                                         static_cast<double>(line_.endNs()) / 1'000.0);
        noise_.resize(signal_.size());
    }

    std::vector<rc5::Frame> frames_ = someFrames();
    portlines::Timeline line_;
    std::vector<float> signal_;
    std::vector<float> noise_;
};

TEST_F(Channels, TheChannelThatCarriesTheSignalIsFoundOnEitherSide) {
    for (const bool signalFirst : {true, false}) {
        const std::vector<std::vector<float>> stereo =
            signalFirst ? std::vector{signal_, noise_} : std::vector{noise_, signal_};
        const Found found = findLevels(stereo, {48'000, 2, SampleEncoding::S16});
        EXPECT_EQ(found.report.channel, signalFirst ? 0 : 1);
        EXPECT_EQ(tarvik_test::decodeFrames(found.levels), frames_);
    }
}

TEST_F(Channels, AChosenChannelIsTakenEvenWithoutSignal) {
    const std::vector<std::vector<float>> stereo{noise_, signal_};
    const Found found = findLevels(stereo, {48'000, 2, SampleEncoding::S16}, {Polarity::Auto, 0});
    EXPECT_EQ(found.report.channel, 0);
    EXPECT_TRUE(tarvik_test::decodeFrames(found.levels).empty());
    EXPECT_THROW(EdgeFinder({48'000, 2, SampleEncoding::S16}, {Polarity::Auto, 2}),
                 std::invalid_argument);
}

TEST_F(Channels, APolaritySetAgainstTheSignalInvertsEveryLevel) {
    const Found found =
        findLevels(signal_, {48'000, 1, SampleEncoding::S16}, {Polarity::BurstUp, -1});
    const Found right =
        findLevels(signal_, {48'000, 1, SampleEncoding::S16}, {Polarity::BurstDown, -1});
    ASSERT_EQ(found.levels.size(), right.levels.size());
    for (std::size_t i = 0; i < found.levels.size(); ++i) {
        EXPECT_NE(found.levels[i].level, right.levels[i].level);
        EXPECT_EQ(found.levels[i].startNs, right.levels[i].startNs);
    }
    EXPECT_EQ(tarvik_test::decodeFrames(right.levels), frames_);
}

TEST_F(Channels, ARecordingThatStartsInsideAFrameStillFindsThePolarity) {
    // Cut the first frame in half: its remaining edges come too close together to tell.
    const std::size_t cut = static_cast<std::size_t>((kGapUs + 12'000.0) * 48'000 / 1e6);
    const std::vector<float> cutSignal(signal_.begin() + static_cast<std::ptrdiff_t>(cut),
                                       signal_.end());
    const Found found = findLevels(cutSignal, {48'000, 1, SampleEncoding::S16});
    EXPECT_EQ(found.report.polarity, Polarity::BurstDown);
    const std::vector<rc5::Frame> decoded = tarvik_test::decodeFrames(found.levels);
    ASSERT_EQ(decoded.size(), frames_.size());
    EXPECT_EQ(std::vector(decoded.begin() + 1, decoded.end()),
              std::vector(frames_.begin() + 1, frames_.end()));
}

// --- inputs without a signal ----------------------------------------------------------------

struct NoSignalCase {
    const char* name;
    std::vector<float> (*make)();
};

void PrintTo(const NoSignalCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::size_t kTenSeconds = 480'000;

class NoSignal : public testing::TestWithParam<NoSignalCase> {};

TEST_P(NoSignal, GivesNoFrameAndOneStretchOfLevels) {
    const std::vector<float> samples = GetParam().make();
    const Found found = findLevels(samples, {48'000, 1, SampleEncoding::S16});
    expectWellFormed(found.levels);
    const capture::Level& last = found.levels.back();
    EXPECT_EQ(last.startNs + last.lengthNs, 10'000'000'000LL);
    for (const rc5::Frame& frame : tarvik_test::decodeFrames(found.levels)) {
        EXPECT_TRUE(frame.Ctr < 0 || frame.Adr < 0 || frame.Dat < 0)
            << "a frame read from no signal: " << frame.Ctr << " " << frame.Adr << " " << frame.Dat;
    }
    EXPECT_LT(found.levels.size(), 20U);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NoSignal,
    testing::Values(
        NoSignalCase{"DigitalSilence", [] { return std::vector<float>(kTenSeconds, 0.0F); }},
        NoSignalCase{"ClippedHigh", [] { return std::vector<float>(kTenSeconds, 1.0F); }},
        NoSignalCase{"ClippedLow", [] { return std::vector<float>(kTenSeconds, -1.0F); }},
        NoSignalCase{"GaussianNoise",
                     [] {
                         std::mt19937 random(3);
                         std::normal_distribution<float> noise(0.0F, 0.2F);
                         std::vector<float> v(kTenSeconds);
                         for (float& x : v) {
                             x = std::clamp(noise(random), -1.0F, 1.0F);
                         }
                         return v;
                     }},
        NoSignalCase{"FullScaleRandomSamples",
                     [] {
                         std::mt19937 random(4);
                         std::uniform_real_distribution<float> noise(-1.0F, 1.0F);
                         std::vector<float> v(kTenSeconds);
                         for (float& x : v) {
                             x = noise(random);
                         }
                         return v;
                     }},
        NoSignalCase{"ClicksInQuietNoise",
                     [] {
                         std::mt19937 random(5);
                         std::normal_distribution<float> noise(0.0F, 0.001F);
                         std::vector<float> v(kTenSeconds);
                         for (std::size_t i = 0; i < v.size(); ++i) {
                             v[i] = noise(random) + (i % 4'800 == 100 ? 0.8F : 0.0F) -
                                    (i % 4'800 == 2'500 ? 0.8F : 0.0F);
                         }
                         return v;
                     }},
        NoSignalCase{"LoudHum",
                     [] {
                         std::vector<float> v(kTenSeconds);
                         for (std::size_t i = 0; i < v.size(); ++i) {
                             v[i] = static_cast<float>(
                                 0.9 *
                                 std::sin(2 * 3.14159265 * 50.0 * static_cast<double>(i) / 48'000));
                         }
                         return v;
                     }}),
    [](const testing::TestParamInfo<NoSignalCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace

// --- the signal's measure, over every edge ---------------------------------------------------

// The level, noise and clipping of a short key press, alone and with long silences around
// it: the silence must not move them (a recording of 5 s holds a press of a fraction of it).
struct MeasureCase {
    const char* name;
    double swing;
    double noiseDb;
    double stepFullScale;  // the mean step expected, within 2 % of it
    double stepToNoiseDb;  // expected within 2 dB
    double clippedShare;   // the share of clipped edges expected, within 0.05
};

void PrintTo(const MeasureCase& c, std::ostream* out) {
    *out << c.name;
}

class Measure : public testing::TestWithParam<MeasureCase> {};

TEST_P(Measure, TheSilenceAroundAPressDoesNotMoveIt) {
    const MeasureCase& c = GetParam();
    InputModel model;
    model.swing = c.swing;
    model.noiseDb = c.noiseDb;
    const std::vector<rc5::Frame> press = {{1, 5, 12}, {1, 5, 12}};
    const portlines::Timeline line =
        tarvik_test::frameTrain(press, rc5::kNominalHalfBitUs, 0.0, kGapUs);
    for (const double silenceUs : {100'000.0, 3'000'000.0, 10'000'000.0}) {
        SCOPED_TRACE(silenceUs);
        const double lengthUs = static_cast<double>(line.endNs()) / 1e3 + silenceUs;
        const std::vector<float> samples = tarvik_test::sampleLine(line, model, lengthUs);
        const audio::SignalReport report =
            findLevels(samples, {48'000, 1, SampleEncoding::S16}).report;
        EXPECT_EQ(report.edges, 40U);  // 20 in each frame
        EXPECT_NEAR(report.stepFullScale, c.stepFullScale, 0.02 * c.stepFullScale);
        ASSERT_GT(report.noiseFullScale, 0.0);
        EXPECT_NEAR(20.0 * std::log10(report.stepFullScale / report.noiseFullScale),
                    c.stepToNoiseDb, 2.0);
        EXPECT_NEAR(report.clippedShare, c.clippedShare, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Measure,
    testing::Values(MeasureCase{"LineLevel", 0.6, -40.0, 0.6, 40.0, 0.0},
                    MeasureCase{"WeakMicrophone", 0.006, -30.0, 0.006, 30.0, 0.0},
                    // Every edge goes from one end of the scale to the other, and its noise
                    // is cut with it.
                    MeasureCase{"FourTimesFullScale", 4.0, -40.0, 1.95, 38.0, 1.0}),
    [](const testing::TestParamInfo<MeasureCase>& param) { return param.param.name; });
