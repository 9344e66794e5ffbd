// SPDX-License-Identifier: MIT
// The scope's picture: the trace in pixel columns with merged edges, the decoded rows and
// their labels, error marks, lost stretches, and the hit tests and measurements.
#include "scope/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "levels.h"

namespace scope {
namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000 * kUs;

const LineBatch& edgesOf(const Picture& p) {
    // The trace's batches follow the axis' two: edges, then flat stretches.
    return p.batches.at(2);
}
const LineBatch& flatsOf(const Picture& p) {
    return p.batches.at(3);
}

bool hasText(const Picture& p, const std::string& text) {
    return std::any_of(p.texts.begin(), p.texts.end(),
                       [&](const Text& t) { return t.text == text; });
}

Capture captureOf(std::vector<capture::Level> levels, std::vector<protocols::Frame> frames = {}) {
    Capture c;
    c.trace.append(levels);
    c.frames = std::move(frames);
    return c;
}

// Idle 0-10 µs, burst 10-20, idle 20-40, burst 40-41, idle 41-42, burst 42-43, idle 43-100.
Capture handMade() {
    return captureOf({{1, 0, 10 * kUs},
                      {0, 10 * kUs, 10 * kUs},
                      {1, 20 * kUs, 20 * kUs},
                      {0, 40 * kUs, kUs},
                      {1, 41 * kUs, kUs},
                      {0, 42 * kUs, kUs},
                      {1, 43 * kUs, 57 * kUs}});
}

struct TraceCase {
    std::string name;
    bool burstHigh;
    std::vector<Line> edges;
    std::vector<Line> flats;
    friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

class DrawTraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(DrawTraceTest, OneVerticalLinePerColumnWithEdges) {
    // 2 µs a pixel, 50 columns: the three short levels at 40-43 µs share columns 20 and 21.
    Style style;
    style.burstHigh = GetParam().burstHigh;
    const Picture p = draw(handMade(), Viewport(0, 2 * kUs, 50), {}, style, 200);
    EXPECT_EQ(edgesOf(p).lines, GetParam().edges);
    EXPECT_EQ(flatsOf(p).lines, GetParam().flats);
}

// The trace row is 26-82: levels at y 32 and 75.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTraceTest,
    ::testing::Values(
        TraceCase{"BurstHigh",
                  true,
                  {{5, 32, 5, 75}, {10, 32, 10, 75}, {20, 32, 20, 75}, {21, 32, 21, 75}},
                  {{0, 75, 5, 75}, {5, 32, 10, 32}, {10, 75, 20, 75}, {21, 75, 50, 75}}},
        TraceCase{"BurstLow",
                  false,
                  {{5, 32, 5, 75}, {10, 32, 10, 75}, {20, 32, 20, 75}, {21, 32, 21, 75}},
                  {{0, 32, 5, 32}, {5, 75, 10, 75}, {10, 32, 20, 32}, {21, 32, 50, 32}}}),
    [](const ::testing::TestParamInfo<TraceCase>& p) { return p.param.name; });

TEST(DrawTraceTest, ALongCaptureCostsOneLinePerColumnAtMost) {
    // 100 000 levels of 10 µs, seen whole in 500 columns: 200 levels a column.
    std::vector<capture::Level> levels;
    for (std::int64_t i = 0; i < 100'000; ++i) {
        levels.push_back({static_cast<std::int16_t>(i % 2), i * 10 * kUs, 10 * kUs});
    }
    Capture c = captureOf(levels);
    Viewport view(0, 1, 500);
    view.fit(0, c.trace.endNs(), c.trace.endNs());
    const Picture p = draw(c, view, {}, {}, 200);
    EXPECT_EQ(edgesOf(p).lines.size(), 500U);
    for (const Line& line : edgesOf(p).lines) {
        EXPECT_EQ(line.y1, 32);  // both levels were in the column
        EXPECT_EQ(line.y2, 75);
    }
    EXPECT_LE(flatsOf(p).lines.size(), 1U);
}

// The edges a column walk must give, found level by level: a vertical line in each column
// where a level starts after the one holding the column's start, full height where two or
// more do.
std::vector<Line> edgesByEveryLevel(const Trace& trace, const Viewport& view, const Style& style) {
    const Layout layout(200);
    const Band band = layout.band(Row::Trace);
    const int fullTop = band.top + 6;
    const int fullBottom = band.bottom - 1 - 6;
    std::vector<Line> edges;
    const auto timeAt = [&view](int x) {
        return static_cast<std::int64_t>(std::ceil(view.timeAt(x)));
    };
    std::size_t level = 0;
    for (int x = 0; x < view.widthPx(); ++x) {
        const std::int64_t from = std::max(timeAt(x), trace.firstNs());
        const std::int64_t to = timeAt(x + 1);
        if (from >= trace.endNs()) {
            break;
        }
        while (level + 1 < trace.size() && trace.startNs(level + 1) <= from) {
            ++level;
        }
        std::size_t last = level;
        while (last + 1 < trace.size() && trace.startNs(last + 1) < to) {
            ++last;
        }
        if (last == level) {
            continue;
        }
        const int a = layout.levelY(trace.kind(level), style);
        const int b = layout.levelY(trace.kind(last), style);
        edges.push_back(last - level > 1 ? Line{x, fullTop, x, fullBottom}
                                         : Line{x, std::min(a, b), x, std::max(a, b)});
    }
    return edges;
}

TEST(DrawTraceTest, DenseAndSparseColumnsMatchAWalkOverEveryLevel) {
    // 300 000 levels of 1 ns to 3 µs, in stretches of short and long ones, so that views
    // hold columns of a few levels beside columns of thousands, and columns of none.
    std::mt19937 random(7);
    Trace trace;
    std::int64_t t = 0;
    for (int i = 0; i < 300'000; ++i) {
        const bool shortStretch = (i / 20'000) % 2 == 0;
        std::uniform_int_distribution<std::int64_t> length(1, shortStretch ? 40 : 3'000);
        // Each stretch ends in a rest of 5 ms: columns with no edge right after dense ones.
        const std::int64_t n = i % 20'000 == 19'999 ? 5'000'000 : length(random);
        trace.append({static_cast<std::int16_t>(i % 2), t, n});
        t += n;
    }
    const Style style;
    for (const double nsPerPixel : {50.0, 900.0, 20'000.0, 300'000.0, 2'000'000.0}) {
        for (const double firstNs : {0.0, 1'234'567.0, static_cast<double>(t) / 2}) {
            const Viewport view(firstNs, nsPerPixel, 700);
            Picture picture;
            drawTrace(trace, view, Layout(200), style, picture);
            EXPECT_EQ(picture.batches.at(0).lines, edgesByEveryLevel(trace, view, style))
                << nsPerPixel << " ns a pixel from " << firstNs;
        }
    }
}

TEST(DrawTraceTest, OnlyTheVisibleStretchIsDrawn) {
    // 100-120 µs of the hand-made trace's 100: nothing; 30-50 µs: the edges at 40-43.
    const Capture c = handMade();
    EXPECT_TRUE(edgesOf(draw(c, Viewport(100 * kUs, kUs, 20), {}, {}, 200)).lines.empty());
    const Picture p = draw(c, Viewport(30 * kUs, kUs, 20), {}, {}, 200);
    ASSERT_EQ(edgesOf(p).lines.size(), 4U);
    EXPECT_EQ(edgesOf(p).lines.front().x1, 10);
    EXPECT_EQ(edgesOf(p).lines.back().x1, 13);
}

TEST(DrawTraceTest, AnEmptyCaptureDrawsTheAxisOnly) {
    const Picture p = draw(Capture{}, Viewport(0, kMs, 300), {}, {}, 200);
    EXPECT_TRUE(edgesOf(p).lines.empty());
    EXPECT_TRUE(flatsOf(p).lines.empty());
    EXPECT_TRUE(hasText(p, "0 ms"));
    EXPECT_TRUE(hasText(p, "100 ms"));
}

TEST(DrawTraceTest, LostLevelsAreShown) {
    Capture c = captureOf({{1, 0, 10 * kUs}, {0, 30 * kUs, 10 * kUs}});
    c.droppedLevels = 12;
    const Picture p = draw(c, Viewport(0, kUs, 50), {}, {}, 200);
    const auto lost = std::find_if(p.rects.begin(), p.rects.end(),
                                   [](const Rect& r) { return r.fill == Colour::Lost; });
    ASSERT_NE(lost, p.rects.end());
    EXPECT_EQ(lost->x, 10);
    EXPECT_EQ(lost->width, 20);
    EXPECT_TRUE(hasText(p, "12 levels dropped"));
    // A sound card drops frames of samples: the count says so.
    c.droppedUnit = "frames";
    EXPECT_TRUE(hasText(draw(c, Viewport(0, kUs, 50), {}, {}, 200), "12 frames dropped"));
}

struct LabelCase {
    std::string name;
    double nsPerPixel;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class AnnotationTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(AnnotationTest, LabelsOnlyWhereTheyFit) {
    const Capture c = captureOf(testing::levelsOf(rc5::encodeFrame({1, 5, 12}, {}, 1'000.0)),
                                {testing::rc5Frame(kMs)});
    const Picture p = draw(c, Viewport(0, GetParam().nsPerPixel, 2'000), {}, {}, 200);
    for (const std::string& text : GetParam().present) {
        EXPECT_TRUE(hasText(p, text)) << text;
    }
    for (const std::string& text : GetParam().absent) {
        EXPECT_FALSE(hasText(p, text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationTest,
    ::testing::Values(
        // 10 µs a pixel: a bit is 178 px, the address 889.
        LabelCase{"ZoomedIn",
                  10 * kUs,
                  {"1", "0", "address 5", "command 12", "toggle 1",
                   "RC-5  toggle 1  address 5  command 12"},
                  {}},
        // 100 µs a pixel: a bit is 17 px; the toggle bit's field shows its value alone.
        LabelCase{"Middle",
                  100 * kUs,
                  {"1", "address 5", "command 12", "RC-5 5/12"},
                  {"toggle 1", "t1", "RC-5  toggle 1  address 5  command 12"}},
        // 2 ms a pixel: the frame is 12 px, nothing but boxes.
        LabelCase{"ZoomedOut", 2 * kMs, {}, {"1", "address 5", "5", "RC-5"}}),
    [](const ::testing::TestParamInfo<LabelCase>& p) { return p.param.name; });

TEST(AnnotationTest, FieldsAreBoxesAtTheirTimes) {
    const Capture c = captureOf({}, {testing::rc5Frame(kMs)});
    const Picture p = draw(c, Viewport(0, 10 * kUs, 3'000), {}, {}, 200);
    const Layout layout(200);
    std::vector<Rect> fields;
    std::copy_if(p.rects.begin(), p.rects.end(), std::back_inserter(fields),
                 [&](const Rect& r) { return r.y == layout.band(Row::Fields).top; });
    ASSERT_EQ(fields.size(), 4U);
    EXPECT_EQ(fields[2].x, 633);  // the address from bit 3: 1 ms + 3 * 1778 µs
    EXPECT_EQ(fields[2].width, 889);
}

TEST(AnnotationTest, AnErrorMarkStandsWhereTheDecoderSetIt) {
    protocols::Frame frame = testing::rc5Frame(kMs);
    frame.errors.push_back({kMs + 9 * 1'778 * kUs, "no mid-bit change"});
    const Capture c = captureOf({}, {frame});
    for (const double nsPerPixel : {10.0 * kUs, 5.0 * kMs}) {
        const Picture p = draw(c, Viewport(0, nsPerPixel, 2'000), {}, {}, 200);
        const int x = static_cast<int>((kMs + 9 * 1'778 * kUs) / nsPerPixel);
        const auto mark = std::find_if(p.rects.begin(), p.rects.end(),
                                       [](const Rect& r) { return r.fill == Colour::Error; });
        ASSERT_NE(mark, p.rects.end()) << nsPerPixel;
        EXPECT_EQ(mark->x + mark->width / 2, x) << nsPerPixel;
        EXPECT_EQ(hasText(p, "no mid-bit change"), nsPerPixel < kMs) << nsPerPixel;
    }
}

TEST(AnnotationTest, AnHourOfFramesZoomedOutCostsAMarkPerColumn) {
    std::vector<protocols::Frame> frames;
    for (std::int64_t i = 0; i < 30'000; ++i) {
        frames.push_back(testing::rc5Frame(i * 120 * kMs));
    }
    const Capture c = captureOf({}, frames);
    Viewport view(0, 1, 1'000);
    view.fit(0, frames.back().endNs, frames.back().endNs);
    const Picture p = draw(c, view, {}, {}, 200);
    EXPECT_LE(p.rects.size(), 1'001U);
    EXPECT_GE(p.rects.size(), 999U);
}

TEST(AnnotationTest, ZoomedOutNoErrorMarkIsHidden) {
    // 1000 frames 120 ms apart, every 97th with an error: at 60 s a pixel, many frames share
    // a column, but each column that holds an error shows a mark.
    std::vector<protocols::Frame> frames;
    std::set<int> columns;
    for (std::int64_t i = 0; i < 1'000; ++i) {
        frames.push_back(testing::rc5Frame(i * 120 * kMs));
        if (i % 97 == 0) {
            frames.back().errors.push_back({i * 120 * kMs + 5 * kMs, "wrong"});
            columns.insert(static_cast<int>((i * 120 + 5) / 600));
        }
    }
    Capture c = captureOf({}, frames);
    for (const bool indexed : {false, true}) {
        if (indexed) {
            c.frameIndex = indexOf(c.frames);
        }
        const Picture p = draw(c, Viewport(0, 600 * kMs, 300), {}, {}, 200);
        std::set<int> marked;
        for (const Rect& r : p.rects) {
            if (r.fill == Colour::Error) {
                marked.insert(r.x + r.width / 2);
            }
        }
        EXPECT_EQ(marked, columns) << indexed;
    }
}

TEST(AnnotationTest, ZoomedOutEveryColumnWithAFrameHasItsMark) {
    // 50 000 frames 25 ms long, 1 ms to 10 s apart in stretches: at 1 s a pixel a column
    // holds none, one or dozens of them.
    std::mt19937 random(11);
    std::vector<protocols::Frame> frames;
    std::int64_t t = 0;
    for (int i = 0; i < 50'000; ++i) {
        std::uniform_int_distribution<std::int64_t> gap(
            kMs, (i / 5'000) % 2 == 0 ? 30 * kMs : 10'000 * kMs);
        protocols::Frame frame;
        frame.protocol = "RC-5";
        frame.startNs = t;
        frame.endNs = t + 25 * kMs;
        frames.push_back(frame);
        t = frame.endNs + gap(random);
    }
    Capture c = captureOf({}, frames);
    c.frameIndex = indexOf(c.frames);
    const Band protocol = Layout(200).band(Row::Protocol);
    for (const double firstNs : {0.0, 1e12}) {
        const Viewport view(firstNs, 1e9, 1'500);
        std::set<int> expected;
        for (const protocols::Frame& f : frames) {
            const double x = view.xAt(static_cast<double>(f.startNs));
            if (view.xAt(static_cast<double>(f.endNs)) > 0.0 && x < 1'500.0) {
                expected.insert(static_cast<int>(std::floor(x)));
            }
        }
        std::set<int> marked;
        for (const Rect& r : draw(c, view, {}, {}, 200).rects) {
            if (r.y == protocol.top && r.fill == Colour::Protocol) {
                marked.insert(r.x);
            }
        }
        EXPECT_EQ(marked, expected) << firstNs;
    }
}

TEST(MarksTest, CursorsAndTheChosenLevel) {
    Marks marks;
    marks.cursorA = 10 * kUs;
    marks.cursorB = 40 * kUs;
    marks.chosenLevel = 1;
    const Picture p = draw(handMade(), Viewport(0, kUs, 100), marks, {}, 200);
    const auto cursors = std::find_if(p.batches.begin(), p.batches.end(), [](const LineBatch& b) {
        return b.colour == Colour::Cursor;
    });
    ASSERT_NE(cursors, p.batches.end());
    ASSERT_EQ(cursors->lines.size(), 2U);
    EXPECT_EQ(cursors->lines[0].x1, 10);
    EXPECT_EQ(cursors->lines[1].x1, 40);
    EXPECT_TRUE(hasText(p, "\xCE\x94 30.0 \xC2\xB5s"));
    EXPECT_EQ(p.rects.front().fill, Colour::Chosen);
    EXPECT_EQ(p.rects.front().x, 10);
    EXPECT_EQ(p.rects.front().width, 10);
}

struct HitCase {
    std::string name;
    double x;
    std::size_t level;
    std::optional<std::size_t> frame;
    friend void PrintTo(const HitCase& c, std::ostream* os) { *os << c.name; }
};

class HitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTest, FindsTheLevelAndTheFrameUnderAColumn) {
    // Two frames at 1 ms and 30 ms, 10 µs a pixel; levels of the first frame from 1 ms.
    const Capture c = captureOf(testing::levelsOf(rc5::encodeFrame({1, 5, 12}), kMs),
                                {testing::rc5Frame(kMs), testing::rc5Frame(30 * kMs)});
    const Viewport view(0, 10 * kUs, 4'000);
    EXPECT_EQ(levelAt(c.trace, view, GetParam().x), GetParam().level);
    EXPECT_EQ(frameAt(c.frames, static_cast<std::int64_t>(view.timeAt(GetParam().x))),
              GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTest,
    ::testing::Values(HitCase{"BeforeAnything", 50, Trace::npos, std::nullopt},
                      HitCase{"FirstBurst", 100, 0, 0}, HitCase{"InsideTheFirstBurst", 188, 0, 0},
                      HitCase{"SecondLevel", 190, 1, 0},
                      HitCase{"SecondFrame", 3'100, Trace::npos, 1},
                      HitCase{"BetweenFrames", 2'700, Trace::npos, std::nullopt}),
    [](const ::testing::TestParamInfo<HitCase>& p) { return p.param.name; });

// + and - zoom about what the user marked, where it is in view: 2 µs a column, 50 columns.
TEST(ZoomColumnTest, TheChosenLevelThenACursorThenTheMiddle) {
    struct Case {
        const char* name;
        Marks marks;
        double column;
    };
    const Case cases[] = {
        {"nothing marked", {}, 25.0},
        {"the chosen level's start", {std::nullopt, std::nullopt, 2}, 10.0},  // 20 µs
        {"the level before a cursor", {30 * kUs, std::nullopt, 2}, 10.0},
        {"cursor A", {30 * kUs, 60 * kUs, std::nullopt}, 15.0},
        {"cursor B when A is out of view", {500 * kUs, 60 * kUs, std::nullopt}, 30.0},
        {"nothing in view", {500 * kUs, -kUs, std::nullopt}, 25.0},
    };
    const Capture c = handMade();
    for (const Case& row : cases) {
        EXPECT_DOUBLE_EQ(zoomColumn(c.trace, Viewport(0, 2 * kUs, 50), row.marks), row.column)
            << row.name;
    }
}

// A taller picture is filled: the trace takes half of what is more, the four decoded rows
// share the rest; up to the natural height the rows keep theirs.
TEST(LayoutTest, ATallPictureIsFilledByItsRows) {
    struct Case {
        int height;
        Band trace;
        Band bits;
        Band errors;
    };
    const Case cases[] = {
        {190, {26, 82}, {88, 106}, {154, 172}},
        {200, {26, 82}, {88, 106}, {154, 172}},
        {600, {26, 282}, {288, 356}, {504, 572}},
        {1'000, {26, 482}, {488, 606}, {854, 972}},
    };
    for (const Case& c : cases) {
        const Layout layout(c.height);
        EXPECT_EQ(layout.band(Row::Trace).top, c.trace.top) << c.height;
        EXPECT_EQ(layout.band(Row::Trace).bottom, c.trace.bottom) << c.height;
        EXPECT_EQ(layout.band(Row::Bits).top, c.bits.top) << c.height;
        EXPECT_EQ(layout.band(Row::Bits).bottom, c.bits.bottom) << c.height;
        EXPECT_EQ(layout.band(Row::Errors).top, c.errors.top) << c.height;
        EXPECT_EQ(layout.band(Row::Errors).bottom, c.errors.bottom) << c.height;
    }
}

TEST(HitTest, FieldsOfEachRow) {
    const protocols::Frame frame = testing::rc5Frame(0);
    ASSERT_NE(fieldAt(frame, 1, 4 * 1'778 * kUs), nullptr);
    EXPECT_EQ(fieldAt(frame, 1, 4 * 1'778 * kUs)->name, "address");
    EXPECT_EQ(fieldAt(frame, 0, 3 * 1'778 * kUs)->name, "0");
    EXPECT_EQ(fieldAt(frame, 1, 14 * 1'778 * kUs), nullptr);
}

TEST(HitTest, RowsFromTopToBottom) {
    const Layout layout(200);
    EXPECT_EQ(layout.rowAt(5), Row::Axis);
    EXPECT_EQ(layout.rowAt(40), Row::Trace);
    EXPECT_EQ(layout.rowAt(layout.band(Row::Bits).top), Row::Bits);
    EXPECT_EQ(layout.rowAt(layout.band(Row::Fields).middle()), Row::Fields);
    EXPECT_EQ(layout.rowAt(layout.band(Row::Protocol).bottom - 1), Row::Protocol);
    EXPECT_EQ(layout.rowAt(layout.band(Row::Errors).top), Row::Errors);
    EXPECT_EQ(layout.rowAt(199), Row::None);
}

struct NominalCase {
    std::string name;
    std::string protocol;
    std::int64_t lengthNs;
    std::optional<std::int64_t> nominalNs;
    std::int64_t differenceNs;
    friend void PrintTo(const NominalCase& c, std::ostream* os) { *os << c.name; }
};

class NominalTest : public ::testing::TestWithParam<NominalCase> {};

TEST_P(NominalTest, NearestWholeNumberOfUnits) {
    const std::optional<Nominal> n = nominalOf(GetParam().protocol, GetParam().lengthNs);
    ASSERT_EQ(n.has_value(), GetParam().nominalNs.has_value());
    if (n) {
        EXPECT_EQ(n->nominalNs, *GetParam().nominalNs);
        EXPECT_EQ(n->differenceNs, GetParam().differenceNs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NominalTest,
    ::testing::Values(NominalCase{"WideBurst", "RC-5", 930'000, 888'889, 41'111},
                      NominalCase{"ShortHalfBit", "RC-5", 850'000, 888'889, -38'889},
                      NominalCase{"WholeBit", "RC-5", 1'800'000, 1'777'778, 22'222},
                      NominalCase{"UnknownProtocol", "unknown", 900'000, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<NominalCase>& p) { return p.param.name; });

TEST(DescribeTest, ALevelInsideAFrameAgainstItsNominalLength) {
    // The demo's timing: half-bits 2 % long, bursts 40 µs wider.
    rc5::EncoderTiming timing;
    timing.halfBitUs = 906.667;
    timing.burstWideningUs = 40.0;
    const Capture c = captureOf(testing::levelsOf(rc5::encodeFrame({1, 5, 12}, timing), kMs),
                                {testing::rc5Frame(kMs)});
    EXPECT_EQ(describeLevel(c, 0),
              "burst 947 \xC2\xB5s from 1000 \xC2\xB5s, 57.8 \xC2\xB5s over RC-5's 889 \xC2\xB5s");
    EXPECT_EQ(describeLevel(c, c.trace.size()), "");
    EXPECT_EQ(describeCursors({}), "");
}

}  // namespace
}  // namespace scope

namespace scope {
namespace {

// Two error marks in one wide frame (10 µs a column, a reason 7 px a character): a reason
// is drawn only where it overlaps no other; where the whole one does not fit, the part
// before its explanation; where neither does, none. The status line and the tooltip tell
// every reason of the frame under the pointer, wherever it is in the frame.
TEST(ErrorReasonTest, DrawnOnlyWhereTheyFitAndAllTold) {
    const std::string kLong = "no mid-bit change (the level stayed 1.8 ms)";  // 301 px
    const std::string kShort = "no mid-bit change";                           // 119 px
    const std::string kOther = "half-bit too long";                           // 119 px
    struct Case {
        const char* name;
        std::int64_t secondAtNs;
        int widthPx;
        std::vector<std::pair<int, std::string>> drawn;  // column (left end), reason
    };
    const std::vector<Case> cases = {
        {"far apart, both whole", 7 * kMs, 2'000, {{300, kLong}, {700, kOther}}},
        {"too close, the second not drawn", 3'200 * kUs, 2'000, {{300, kLong}}},
        {"at the right edge, the second by its short form",
         8 * kMs,
         1'000,
         {{300, kLong}, {800, kShort}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        protocols::Frame frame = testing::rc5Frame(kMs);
        frame.errors.push_back({3 * kMs, kLong});
        frame.errors.push_back({c.secondAtNs, c.secondAtNs == 8 * kMs ? kLong : kOther});
        const Capture capture = captureOf({}, {frame});
        const Viewport view(0, 10 * kUs, c.widthPx);
        const Picture p = draw(capture, view, {}, {}, 200);
        std::vector<std::pair<int, std::string>> drawn;
        for (const Text& t : p.texts) {
            if (t.colour == Colour::Error && t.y == Layout(200).band(Row::Errors).middle()) {
                drawn.emplace_back(
                    t.anchor == Anchor::Left ? t.x : t.x - 7 * static_cast<int>(t.text.size()),
                    t.text);
            }
        }
        EXPECT_EQ(drawn, c.drawn);
        // Anywhere in the frame, and not outside it.
        const std::vector<std::string> both = {kLong, c.secondAtNs == 8 * kMs ? kLong : kOther};
        EXPECT_EQ(reasonsAt(capture, view, 150), both);
        EXPECT_EQ(reasonsAt(capture, view, 305), both);
        EXPECT_TRUE(reasonsAt(capture, view, 50).empty());
    }
    EXPECT_EQ(describeReasons({"a", "b"}), "a; b");
    EXPECT_EQ(describeReasons({"a", "b", "c", "d", "e", "f"}), "a; b; c; d; and 2 more");
}

}  // namespace
}  // namespace scope
