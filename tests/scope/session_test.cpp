// SPDX-License-Identifier: MIT
// A capture coming into the scope through the reading: a file read in blocks, cancelled,
// its carrier merged with the line as recorded kept beside it, and saved back as recorded;
// a live source's blocks with their known-until time and losses; times as a user writes
// them.
#include "scope/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "capture/files.h"
#include "levels.h"
#include "reading/live_source.h"
#include "support/capture_levels.h"

namespace scope {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A stream of hand-made blocks, for loadCapture.
class BlockStream final : public capture::LevelStream {
public:
    explicit BlockStream(std::vector<capture::Level> levels, std::size_t failAt = SIZE_MAX)
        : levels_(std::move(levels)), failAt_(failAt) {}
    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        if (next_ >= failAt_) {
            throw capture::ReadError("test.txt: line 7: not a level");
        }
        const std::size_t n = std::min(max, levels_.size() - next_);
        out.insert(out.end(), levels_.begin() + static_cast<std::ptrdiff_t>(next_),
                   levels_.begin() + static_cast<std::ptrdiff_t>(next_ + n));
        next_ += n;
        return n > 0;
    }
    const capture::CaptureInfo& info() const override { return info_; }

private:
    std::vector<capture::Level> levels_;
    std::size_t failAt_;
    std::size_t next_ = 0;
    capture::CaptureInfo info_{"file", "test", 1'000};
};

// Presses of 1/5/12 every 500 ms after 100 ms of rest, at a half-bit of whole microseconds
// so that the trace text holds them exactly.
std::vector<capture::Level> manyPresses(int presses) {
    rc5::EncoderTiming timing;
    timing.halfBitUs = 889.0;
    std::vector<capture::Level> levels;
    const auto add = [&levels](std::int16_t level, std::int64_t lengthNs) {
        if (!levels.empty() && levels.back().level == level) {
            levels.back().lengthNs += lengthNs;
            return;
        }
        const std::int64_t start =
            levels.empty() ? 0 : levels.back().startNs + levels.back().lengthNs;
        levels.push_back({level, start, lengthNs});
    };
    for (int i = 0; i < presses; ++i) {
        add(1, 100 * kMs);
        const portlines::Timeline frame =
            rc5::encodeFrame({static_cast<std::int16_t>(i % 2), 5, 12}, timing);
        for (const portlines::Timeline::Segment& s : frame.segments()) {
            add(s.level, s.endNs - s.startNs);
        }
        add(1, 400 * kMs - frame.endNs());
    }
    return levels;
}

TEST(LoadCaptureTest, ReadsEveryBlockAndFindsThePresses) {
    const std::vector<capture::Level> levels = manyPresses(3'000);  // more than one block
    BlockStream stream(levels);
    Capture capture;
    LoadProgress progress;
    ASSERT_TRUE(loadCapture(stream, capture, progress));
    EXPECT_EQ(progress.levels.load(), levels.size());
    EXPECT_EQ(capture.trace.levels(), levels);
    EXPECT_EQ(capture.presses.size(), 3'000U);
    EXPECT_EQ(capture.info.lineName, "test");
}

// A session of a receiver channel that passes the carrier (38 kHz sampled at 8 MHz): the
// scope shows the line decoded, its carrier merged, with the line as recorded beside it,
// and finds the same presses as in the clean line.
TEST(LoadCaptureTest, MergesTheCarrierAndKeepsTheLineAsRecorded) {
    const std::vector<capture::Level> clean = manyPresses(3);
    const std::vector<capture::Level> carried =
        tarvik_test::withCarrier(clean, 1e9 / 38'000.0, 8'750.0, 125);
    BlockStream stream(carried);
    Capture capture;
    LoadProgress progress;
    ASSERT_TRUE(loadCapture(stream, capture, progress));
    EXPECT_EQ(capture.recorded.levels(), carried);
    EXPECT_EQ(capture.trace.size(), clean.size());
    ASSERT_EQ(capture.presses.size(), 3U);
    for (const protocols::KeyPress& press : capture.presses) {
        EXPECT_EQ(press.address, 5U);
        EXPECT_EQ(press.command, 12U);
        EXPECT_TRUE(press.errors.empty());
    }
    EXPECT_TRUE(capture.reading.carrier.present);
    EXPECT_NEAR(capture.reading.carrier.frequencyHz, 38'000.0, 200.0);
    EXPECT_NEAR(capture.reading.carrier.dutyCycle, 1.0 / 3.0, 0.01);
    EXPECT_EQ(loadedText("c.sr", capture),
              "c.sr: 3 key presses, 3 frames, " + std::to_string(clean.size()) + " levels (" +
                  std::to_string(carried.size()) +
                  " as recorded), carrier 38.0 kHz at 33 % duty merged");
    // The line as recorded is the one saved.
    EXPECT_EQ(&capture.recordedTrace(), &capture.recorded);
    // And the one drawn on demand, the carrier's every pulse an edge: at 1 µs a column, the
    // first frame's first burst (889 µs of 38 kHz) alone draws over thirty edges.
    EXPECT_EQ(recordedText(capture), "the line as recorded: " + std::to_string(carried.size()) +
                                         " levels, carrier 38.0 kHz at 33 % duty");
    const auto edgesDrawn = [&capture](bool asRecorded) {
        Style style;
        style.asRecorded = asRecorded;
        const Viewport view(100.0 * kMs, 1'000, 1'000);  // 100 to 101 ms
        std::size_t edges = 0;
        for (const LineBatch& batch : draw(capture, view, {}, style, 200).batches) {
            for (const Line& line : batch.lines) {
                edges += batch.colour == Colour::Trace && line.x1 == line.x2 ? 1 : 0;
            }
        }
        return edges;
    };
    EXPECT_LE(edgesDrawn(false), 3U);
    EXPECT_GE(edgesDrawn(true), 30U);
}

// A key held for ten minutes: one press that counts every repeat, and its last frame drawn
// with its fields, though the press keeps only its first frames.
TEST(LoadCaptureTest, AKeyHeldForTenMinutesIsDrawnToItsLastFrame) {
    rc5::EncoderTiming timing;
    timing.halfBitUs = 889.0;
    constexpr std::int64_t kPeriodNs = 128 * 889'000;  // RC-5's repeat: 128 half-bits
    constexpr std::int64_t kHeldNs = 600 * 1'000 * kMs;
    constexpr std::int64_t kFrames = kHeldNs / kPeriodNs + 1;  // 5273
    constexpr std::int64_t kFirstNs = 100 * kMs;
    const portlines::Timeline frame = rc5::encodeFrame({1, 5, 12}, timing);
    std::vector<capture::Level> levels;
    levels.push_back({1, 0, kFirstNs});
    for (std::int64_t n = 0; n < kFrames; ++n) {
        const std::int64_t at = kFirstNs + n * kPeriodNs;
        for (const portlines::Timeline::Segment& seg : frame.segments()) {
            if (levels.back().level == seg.level) {
                levels.back().lengthNs += seg.endNs - seg.startNs;
            } else {
                levels.push_back({seg.level, at + seg.startNs, seg.endNs - seg.startNs});
            }
        }
        const std::int64_t idleNs = kPeriodNs - frame.endNs() + (n + 1 == kFrames ? 400 * kMs : 0);
        if (levels.back().level == 1) {
            levels.back().lengthNs += idleNs;
        } else {
            levels.push_back({1, at + frame.endNs(), idleNs});
        }
    }
    BlockStream stream(levels);
    Capture capture;
    LoadProgress progress;
    ASSERT_TRUE(loadCapture(stream, capture, progress));
    ASSERT_EQ(capture.presses.size(), 1U);
    EXPECT_EQ(capture.presses[0].repeats, kFrames - 1);
    const std::int64_t lastStartNs = kFirstNs + (kFrames - 1) * kPeriodNs;
    EXPECT_EQ(capture.frames.size(), protocols::kMaxFramesKept);
    ASSERT_LT(capture.frames.back().endNs, lastStartNs);  // the last frame is not kept

    // 40 ms about the last frame, 40 µs a column.
    const Viewport view(static_cast<double>(lastStartNs - 5 * kMs), 40'000, 1'000);
    // Found again: the last frame and the two before it (a lead of a quarter second).
    const std::vector<protocols::Frame> again = framesFoundAgain(capture, view);
    ASSERT_EQ(again.size(), 3U);
    EXPECT_GE(again.back().startNs, lastStartNs - 1 * kMs);
    EXPECT_LE(again.back().startNs, lastStartNs + 1 * kMs);
    EXPECT_EQ(again.back().address, 5U);
    EXPECT_EQ(again.back().command, 12U);
    EXPECT_EQ(again.back().toggle, std::optional<int>(1));
    EXPECT_TRUE(again.back().errors.empty());
    const Picture picture = draw(capture, view, {}, {}, 200);
    const auto drawn = [&picture](const std::string& text) {
        return std::any_of(picture.texts.begin(), picture.texts.end(),
                           [&text](const Text& t) { return t.text == text; });
    };
    EXPECT_TRUE(drawn("RC-5  toggle 1  address 5  command 12"));
    std::size_t fieldBoxes = 0;
    for (const Text& t : picture.texts) {
        fieldBoxes += t.colour == Colour::BoxText ? 1 : 0;
    }
    EXPECT_GE(fieldBoxes, 4U);  // its bits and its fields, not the frame's box alone
    // A view wider than a minute is not searched again.
    EXPECT_TRUE(framesFoundAgain(capture, Viewport(0, 100'000'000, 1'000)).empty());
}

TEST(LoadCaptureTest, ACleanLineIsHeldOnce) {
    const std::vector<capture::Level> levels = manyPresses(1);
    BlockStream stream(levels);
    Capture capture;
    LoadProgress progress;
    ASSERT_TRUE(loadCapture(stream, capture, progress));
    EXPECT_TRUE(capture.recorded.empty());
    EXPECT_EQ(&capture.recordedTrace(), &capture.trace);
    EXPECT_EQ(capture.trace.levels(), levels);
    EXPECT_EQ(loadedText("one.txt", capture),
              "one.txt: 1 key press, 1 frame, " + std::to_string(levels.size()) + " levels");
    EXPECT_EQ(recordedText(capture), "the line as recorded: as decoded, no carrier in it");
}

// A live source's blocks: the levels and their known-until time together, the losses, and
// the end with its reason.
TEST(AddLiveTest, TakesEachBlockWithItsKnownUntilTime) {
    struct Blocks final : reading::LiveSource {
        std::vector<reading::LiveBlock> blocks;
        std::size_t next = 0;
        void take(reading::LiveBlock& block, std::chrono::milliseconds) override {
            block = blocks[std::min(next++, blocks.size() - 1)];
        }
        void stop() override {}
        const capture::CaptureInfo& info() const override { return info_; }
        std::string droppedUnit() const override { return "frames"; }
        capture::CaptureInfo info_{"audio", "hw:1,0", 0};
    };
    const std::vector<capture::Level> levels = manyPresses(1);
    Blocks source;
    source.blocks.push_back(
        {{levels.begin(), levels.begin() + 5}, levels[5].startNs + kMs, 0, "", false});
    source.blocks.push_back(
        {{levels.begin() + 5, levels.end()}, 450 * kMs, 480, "the sound device stopped", true});
    Capture capture;
    const std::unique_ptr<reading::Reading> reading = liveReading();
    reading::LiveBlock block;
    addLive(source, capture, *reading, block);
    EXPECT_EQ(capture.trace.endNs(), levels[5].startNs + kMs);  // shown up to its known time
    EXPECT_TRUE(capture.presses.empty());
    addLive(source, capture, *reading, block);
    EXPECT_TRUE(block.ended);
    EXPECT_EQ(block.failure, "the sound device stopped");
    EXPECT_EQ(capture.trace.endNs(), 500 * kMs);
    EXPECT_EQ(capture.droppedLevels, 480U);
    EXPECT_EQ(capture.droppedUnit, "frames");
    EXPECT_EQ(droppedText(capture), "480 frames dropped");
    ASSERT_EQ(capture.presses.size(), 1U);  // the end decided it
    EXPECT_EQ(capture.presses[0].command, 12U);
}

TEST(DroppedTextTest, CountsWhatWasDroppedInItsUnit) {
    Capture capture;
    EXPECT_EQ(droppedText(capture), "");
    capture.droppedLevels = 1;
    EXPECT_EQ(droppedText(capture), "1 level dropped");
    capture.droppedUnit = "frames";
    EXPECT_EQ(droppedText(capture), "1 frame dropped");
}

TEST(LoadCaptureTest, ACancelStopsTheRead) {
    BlockStream stream(manyPresses(10));
    Capture capture;
    LoadProgress progress;
    progress.cancel = true;
    EXPECT_FALSE(loadCapture(stream, capture, progress));
}

TEST(LoadCaptureTest, AReadErrorComesThrough) {
    BlockStream stream(manyPresses(10), 0);
    Capture capture;
    LoadProgress progress;
    EXPECT_THROW(loadCapture(stream, capture, progress), capture::ReadError);
}

struct TimeCase {
    std::string name;
    std::string text;
    std::optional<std::int64_t> ns;
    friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }
};

class ParseTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseTimeTest, ReadsTheUnits) {
    EXPECT_EQ(parseTime(GetParam().text), GetParam().ns);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTimeTest,
                         ::testing::Values(TimeCase{"Seconds", "1.5s", 1'500'000'000},
                                           TimeCase{"PlainSeconds", "2", 2'000'000'000},
                                           TimeCase{"Milliseconds", "200ms", 200'000'000},
                                           TimeCase{"Microseconds", "300us", 300'000},
                                           TimeCase{"MicroSign", "300\xC2\xB5s", 300'000},
                                           TimeCase{"Nanoseconds", "250ns", 250},
                                           TimeCase{"Negative", "-1s", std::nullopt},
                                           TimeCase{"NoNumber", "ms", std::nullopt},
                                           TimeCase{"Words", "soon", std::nullopt},
                                           TimeCase{"TooLate", "1e30s", std::nullopt},
                                           TimeCase{"NotANumber", "nans", std::nullopt}),
                         [](const ::testing::TestParamInfo<TimeCase>& p) { return p.param.name; });

TEST(SaveCaptureTest, WritesTheLevelsBackThroughTheCaptureLibrary) {
    Capture capture;
    const std::vector<capture::Level> levels = manyPresses(2);
    capture.trace.append(levels);
    const std::string path = ::testing::TempDir() + "/scope_saved.txt";
    saveCapture(capture, path);
    const auto stream = capture::openCaptureFile(path);
    std::vector<capture::Level> back;
    while (stream->read(back, 1'000)) {
    }
    EXPECT_EQ(back, levels);
    EXPECT_THROW(saveCapture(capture, ::testing::TempDir() + "/no-such-folder/x.txt"),
                 std::exception);
}

}  // namespace
}  // namespace scope
