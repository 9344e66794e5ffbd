// SPDX-License-Identifier: MIT
// The scope's live source on the simulated line: the port opened and powered as the window
// does it, the levels and key presses as they come, the port closed at the end; a port that
// does not open; and a file read in blocks, cancelled, and saved back.
#include "scope/sources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "capture/files.h"
#include "levels.h"
#include "portlines/sim_port.h"

namespace scope {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// 100 ms of rest, a press of 1/5/12 (a frame and its repeat), 300 ms of rest.
portlines::Timeline pressLine() {
    portlines::Timeline line;
    line.add(1, 100'000.0);
    rc5::appendFrame(line, {1, 5, 12}, {}, 0.0);
    const double repeatGapUs = static_cast<double>(rc5::kRepeatPeriodNs) / 1'000.0 -
                               static_cast<double>(line.endNs() - 100 * kMs) / 1'000.0;
    line.add(1, repeatGapUs);
    rc5::appendFrame(line, {1, 5, 12}, {}, 300'000.0);
    return line;
}

TEST(PortSourceTest, CapturesTheSimulatedLineWithItsKeyPresses) {
    const portlines::Timeline line = pressLine();
    auto port = std::make_shared<portlines::SimPort>(line);
    port->setLogging(false);
    capture::LiveOptions options;
    options.limits.maxNs = line.endNs();
    options.realTime = false;
    Capture capture;
    const std::unique_ptr<PressSearch> search = keyPressSearch();
    std::vector<capture::Level> scratch;
    {
        PortSource source(port, "COM1: baud=9600 data=8 parity=N stop=1", options);
        EXPECT_EQ(port->txd(), 1);
        EXPECT_EQ(port->rts(), 1);
        EXPECT_EQ(port->dtr(), 1);
        EXPECT_EQ(source.info().lineName, "COM1: baud=9600 data=8 parity=N stop=1");
        // The virtual clock runs as fast as the capture polls: this ends in well under a
        // second of real time, and the bound only keeps a broken capture from hanging.
        for (int tries = 0; tries < 10'000 && capture.trace.endNs() < line.endNs() - kMs; ++tries) {
            addLive(source, capture, search.get(), scratch);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        addLive(source, capture, search.get(), scratch);
        EXPECT_EQ(source.dropped(), 0U);
    }
    EXPECT_FALSE(port->isOpen());
    EXPECT_GE(capture.trace.endNs(), line.endNs() - kMs);
    // Every edge of the line, to the capture's polling step.
    std::size_t edges = 0;
    for (std::size_t i = 1; i < capture.trace.size(); ++i) {
        edges += capture.trace.kind(i) != capture.trace.kind(i - 1) ? 1U : 0U;
    }
    EXPECT_EQ(edges, line.segments().size() - 1);
    ASSERT_EQ(capture.presses.size(), 1U);
    EXPECT_EQ(capture.presses[0].address, 5U);
    EXPECT_EQ(capture.presses[0].command, 12U);
    EXPECT_EQ(capture.presses[0].repeats, 1);
    EXPECT_EQ(capture.frames.size(), 2U);
}

TEST(PortSourceTest, APortThatDoesNotOpenSaysSo) {
    auto port = std::make_shared<portlines::SimPort>();
    port->setOpenResult(0);
    try {
        PortSource source(port, "COM3: baud=9600 data=8 parity=N stop=1", {});
        FAIL() << "a port that does not open gave a source";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("does not open"), std::string::npos) << e.what();
    }
    EXPECT_EQ(port->rts(), 0);  // nothing powered
}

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
    ASSERT_TRUE(loadCapture(stream, capture, keyPressSearch, progress));
    EXPECT_EQ(progress.levels.load(), levels.size());
    EXPECT_EQ(capture.trace.levels(), levels);
    EXPECT_EQ(capture.presses.size(), 3'000U);
    EXPECT_EQ(capture.info.lineName, "test");
}

TEST(LoadCaptureTest, ACancelStopsTheRead) {
    BlockStream stream(manyPresses(10));
    Capture capture;
    LoadProgress progress;
    progress.cancel = true;
    EXPECT_FALSE(loadCapture(stream, capture, keyPressSearch, progress));
}

TEST(LoadCaptureTest, AReadErrorComesThrough) {
    BlockStream stream(manyPresses(10), 0);
    Capture capture;
    LoadProgress progress;
    EXPECT_THROW(loadCapture(stream, capture, nullptr, progress), capture::ReadError);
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
