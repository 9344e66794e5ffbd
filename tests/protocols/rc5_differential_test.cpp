// SPDX-License-Identifier: MIT
// The RC-5 reader against the window's decoder replayed on the simulated line, at every level
// of: the decoder's edge cases, every timing row of the tolerance table, frames with glitches,
// cut frames, RC-5X frames, noise and a million random level sequences. Both must take the
// same samples, give the same window result and the same frame: fields, error marks and
// their times, levels used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/rc5_reader.h"
#include "protocols/rc5_replay.h"
#include "rc5/encoder.h"
#include "support/capture_levels.h"
#include "support/random.h"

namespace {

using capture::Level;
using portlines::kBurstLevel;
using portlines::kIdleLevel;
using protocols::Rc5Reading;
using protocols::Read;

constexpr std::int64_t kUsNs = 1'000;
constexpr std::int64_t kMsNs = 1'000'000;
constexpr double kLeadingIdleUs = 10'000.0;
constexpr double kTailIdleUs = 60'000.0;
constexpr double kHalfBitUs = rc5::kNominalHalfBitUs;

// --- Comparing the two readers ------------------------------------------------------------

std::string describe(const Level& level) {
    return std::to_string(level.level) + "@" + std::to_string(level.startNs) + "+" +
           std::to_string(level.lengthNs);
}

std::string describe(const std::vector<Level>& levels) {
    std::string text;
    for (const Level& level : levels) {
        text += describe(level) + " ";
    }
    return text;
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// What differs between the two frames, or nothing. (Plain string sums: a long chain of
// stream insertions takes GCC minutes to compile with the sanitizers.)
std::string difference(const Read& direct, const Read& replayed) {
    std::string out;
    const protocols::Frame& a = direct.frame;
    const protocols::Frame& b = replayed.frame;
    if (direct.levelsUsed != replayed.levelsUsed) {
        out += "levels used " + std::to_string(direct.levelsUsed) + " / " +
               std::to_string(replayed.levelsUsed) + "; ";
    }
    if (a.protocol != b.protocol || a.startNs != b.startNs || a.endNs != b.endNs ||
        a.toggle != b.toggle || a.address != b.address || a.command != b.command ||
        a.extra != b.extra || a.valid != b.valid || a.repeatCode != b.repeatCode ||
        a.summary != b.summary) {
        out += "frame " + number(a.startNs) + "-" + number(a.endNs) + " " + number(a.address) +
               "/" + number(a.command) + " against " + number(b.startNs) + "-" + number(b.endNs) +
               " " + number(b.address) + "/" + number(b.command) + "; ";
    }
    if (a.fields.size() != b.fields.size()) {
        out += number(static_cast<std::int64_t>(a.fields.size())) + " fields against " +
               number(static_cast<std::int64_t>(b.fields.size())) + "; ";
    } else {
        for (std::size_t i = 0; i < a.fields.size(); ++i) {
            const protocols::Field& x = a.fields[i];
            const protocols::Field& y = b.fields[i];
            if (x.name != y.name || x.startNs != y.startNs || x.endNs != y.endNs ||
                x.value != y.value || x.row != y.row) {
                out += "field " + std::to_string(i) + " " + x.name + " " + number(x.startNs) + "-" +
                       number(x.endNs) + " against " + y.name + " " + number(y.startNs) + "-" +
                       number(y.endNs) + "; ";
            }
        }
    }
    if (a.errors.size() != b.errors.size()) {
        out += number(static_cast<std::int64_t>(a.errors.size())) + " marks against " +
               number(static_cast<std::int64_t>(b.errors.size())) + "; ";
    } else {
        for (std::size_t i = 0; i < a.errors.size(); ++i) {
            if (a.errors[i].atNs != b.errors[i].atNs || a.errors[i].what != b.errors[i].what) {
                out += "mark " + number(a.errors[i].atNs) + " " + a.errors[i].what + " against " +
                       number(b.errors[i].atNs) + " " + b.errors[i].what + "; ";
            }
        }
    }
    return out;
}

std::string difference(const std::optional<Rc5Reading>& direct,
                       const std::optional<Rc5Reading>& replayed) {
    if (direct.has_value() != replayed.has_value()) {
        return direct ? "a reading where the replay has none; "
                      : "no reading where the replay has one; ";
    }
    if (!direct || *direct == *replayed) {
        return {};
    }
    std::string out;
    for (std::size_t i = 0; i < direct->start.size(); ++i) {
        if (!(direct->start[i] == replayed->start[i])) {
            out += "start sample " + std::to_string(i) + " " + number(direct->start[i].atNs) +
                   " against " + number(replayed->start[i].atNs) + "; ";
        }
    }
    for (std::size_t i = 0; i < direct->bits.size(); ++i) {
        const protocols::Rc5BitReading& x = direct->bits[i];
        const protocols::Rc5BitReading& y = replayed->bits[i];
        if (!(x == y)) {
            out += "bit " + std::to_string(i) + ": first " + number(x.firstHalf.atNs) + "/" +
                   number(y.firstHalf.atNs) + " change " + number(x.changeNs) + "/" +
                   number(y.changeNs) + " check " + number(x.checkNs) + "/" + number(y.checkNs) +
                   " second " + number(x.secondHalf.atNs) + "/" + number(y.secondHalf.atNs) +
                   " levels " + number(x.firstHalf.level) + number(x.secondHalf.level) + "/" +
                   number(y.firstHalf.level) + number(y.secondHalf.level) + "; ";
        }
    }
    if (!(direct->window == replayed->window)) {
        out += "window " + rc5::resultLine(direct->window) + " against " +
               rc5::resultLine(replayed->window) + "; ";
    }
    return out;
}

// What both readers found over a whole capture.
struct Tally {
    int frames = 0;
    int marked = 0;
    std::vector<std::string> differences;
};

// Both readers at every level of the capture.
Tally compareAtEveryLevel(std::span<const Level> levels) {
    Tally tally;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::optional<Rc5Reading> direct = protocols::rc5Samples(levels, i);
        const std::optional<Rc5Reading> replayed = protocols::replayRc5Samples(levels, i);
        std::string differs = difference(direct, replayed);
        // The search's reader as a whole against the frame of the replay's samples.
        const std::optional<Read> read = protocols::readRc5(levels, i);
        if (read.has_value() != replayed.has_value()) {
            differs += "a frame on one side only; ";
        } else if (read) {
            differs += difference(*read, protocols::rc5Frame(levels, i, *replayed));
            ++tally.frames;
            tally.marked += read->frame.errors.empty() ? 0 : 1;
        }
        if (!differs.empty()) {
            tally.differences.push_back("at level " + std::to_string(i) + ": " + differs);
        }
    }
    return tally;
}

void expectNoDifference(const Tally& tally, const std::string& what,
                        std::span<const Level> levels) {
    EXPECT_TRUE(tally.differences.empty())
        << what << ": " << tally.differences.front()
        << "\nlevels: " << describe(std::vector<Level>(levels.begin(), levels.end()));
}

// Both readers at every level of many captures, shared out among threads: captureOf(n) for
// n from 0 to count - 1.
struct ManyTally {
    std::uint64_t frames = 0;
    std::uint64_t marked = 0;
    std::uint64_t differing = 0;
    std::string firstDifference;
};

constexpr unsigned kMostThreads = 4;

template <typename CaptureOf>
ManyTally compareOnThreads(std::uint64_t count, CaptureOf captureOf) {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    std::vector<ManyTally> tallies(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            ManyTally& mine = tallies[w];
            for (std::uint64_t n = w; n < count; n += workers) {
                const std::vector<Level> levels = captureOf(n);
                const Tally tally = compareAtEveryLevel(levels);
                mine.frames += static_cast<std::uint64_t>(tally.frames);
                mine.marked += static_cast<std::uint64_t>(tally.marked);
                if (!tally.differences.empty()) {
                    ++mine.differing;
                    if (mine.firstDifference.empty()) {
                        mine.firstDifference = "capture " + std::to_string(n) + ", " +
                                               tally.differences.front() +
                                               "\nlevels: " + describe(levels);
                    }
                }
            }
        });
    }
    ManyTally all;
    for (unsigned w = 0; w < workers; ++w) {
        threads[w].join();
        all.frames += tallies[w].frames;
        all.marked += tallies[w].marked;
        all.differing += tallies[w].differing;
        if (all.firstDifference.empty()) {
            all.firstDifference = tallies[w].firstDifference;
        }
    }
    return all;
}

// --- Captures -------------------------------------------------------------------------------

std::vector<Level> frameLevels(const rc5::Frame& frame, const rc5::EncoderTiming& timing = {}) {
    portlines::Timeline line = rc5::encodeFrame(frame, timing, kLeadingIdleUs);
    line.add(kIdleLevel, kTailIdleUs);
    return tarvik_test::levelsOf(line);
}

std::int64_t nsOf(double us) {
    return std::llround(us * static_cast<double>(kUsNs));
}

// The same levels with `level` forced over [fromNs, toNs).
std::vector<Level> forced(const std::vector<Level>& levels, std::int16_t level, std::int64_t fromNs,
                          std::int64_t toNs) {
    std::vector<Level> out;
    for (const Level& l : levels) {
        const std::int64_t endNs = l.startNs + l.lengthNs;
        const std::int64_t a = std::clamp(fromNs, l.startNs, endNs);
        const std::int64_t b = std::clamp(toNs, l.startNs, endNs);
        tarvik_test::appendLevel(out, l.level, a - l.startNs);
        tarvik_test::appendLevel(out, level, b - a);
        tarvik_test::appendLevel(out, l.level, endNs - b);
    }
    return out;
}

// The same levels with the edge nearest to `nearNs` moved to `toNs`.
std::vector<Level> edgeMoved(std::vector<Level> levels, std::int64_t nearNs, std::int64_t toNs) {
    std::size_t best = 1;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (std::abs(levels[i].startNs - nearNs) < std::abs(levels[best].startNs - nearNs)) {
            best = i;
        }
    }
    const std::int64_t shiftNs = toNs - levels[best].startNs;
    levels[best - 1].lengthNs += shiftNs;
    levels[best].startNs += shiftNs;
    levels[best].lengthNs -= shiftNs;
    return levels;
}

// Where the nominal frame's half number n begins (0: the first burst, start bit 1's second
// half), on the capture of frameLevels.
std::int64_t halfStartNs(int n) {
    return nsOf(kLeadingIdleUs + n * kHalfBitUs);
}

// Levels laid out by hand: each {level, length in ns} from time 0, zero lengths kept.
std::vector<Level> laidOut(const std::vector<std::pair<std::int16_t, std::int64_t>>& pieces) {
    std::vector<Level> levels;
    std::int64_t startNs = 0;
    for (const auto& [level, lengthNs] : pieces) {
        levels.push_back(Level{level, startNs, lengthNs});
        startNs += lengthNs;
    }
    return levels;
}

std::vector<Level> withFrameAfter(std::vector<std::pair<std::int16_t, std::int64_t>> pieces,
                                  const rc5::Frame& frame) {
    std::vector<Level> head = laidOut(pieces);
    std::int64_t startNs = head.empty() ? 0 : head.back().startNs + head.back().lengthNs;
    std::vector<Level> body = frameLevels(frame);
    body.erase(body.begin());  // its leading rest: the pieces come before the first burst
    for (Level& level : body) {
        level.startNs = startNs;
        startNs += level.lengthNs;
        head.push_back(level);
    }
    return head;
}

// --- The window decoder's edge cases ----------------------------------------------------------

struct EdgeCase {
    const char* name;
    std::vector<Level> levels;
    std::size_t first;     // the level the frame's reading begins at
    const char* window;    // what the window shows, or nullptr: no frame there
    std::size_t marks;     // the frame's error marks
    const char* lastMark;  // the text of its last mark, where the case names it
};

std::vector<EdgeCase> edgeCases() {
    const rc5::Frame example{1, 5, 12};
    const std::vector<Level> clean = frameLevels(example);
    // The toggle bit's timer is reset 3114 µs after the first burst began: its first-half
    // sample a call later, the wait's looks at every second microsecond from 3 µs on, and
    // a change seen at 799 µs or later is late. Its mid-bit change moved to 797 µs after
    // the reset is seen in time; to 797.5 µs, by the look at 799 µs.
    const std::int64_t toggleResetNs = halfStartNs(0) + 3'114 * kUsNs;
    const std::int64_t toggleMiddleNs = halfStartNs(4);
    std::vector<EdgeCase> cases = {
        {"a clean frame", clean, 1, "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        {"the toggle bit's change just in time",
         edgeMoved(clean, toggleMiddleNs, toggleResetNs + 797 * kUsNs), 1,
         "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        {"the toggle bit's change half a microsecond late",
         edgeMoved(clean, toggleMiddleNs, toggleResetNs + 797'500), 1,
         "Ctr =  1 Adr =  5 DAT =  12", 1,
         "toggle bit: no change at the middle of the bit within 800 µs (the window shows Ctr "
         "=  1 Adr =  5 DAT =  12)"},
        {"the toggle bit's change at the last look",
         edgeMoved(clean, toggleMiddleNs, toggleResetNs + 799 * kUsNs), 1,
         "Ctr =  1 Adr =  5 DAT =  12", 1, nullptr},
        {"the toggle bit's burst too short for its second half",
         forced(clean, kIdleLevel, toggleMiddleNs + 300 * kUsNs, halfStartNs(5)), 1,
         "Ctr =  1 Adr =  5 DAT =  12", 1,
         "toggle bit: its second half shows 1 like its first (the window shows Ctr =  1 Adr =  "
         "5 DAT =  12)"},
        {"a glitch after a pause",
         laidOut({{kIdleLevel, 10 * kMsNs}, {kBurstLevel, 100 * kUsNs}, {kIdleLevel, 60 * kMsNs}}),
         1, nullptr, 0, nullptr},
        {"a first burst of 2 ms",
         laidOut({{kIdleLevel, 10 * kMsNs}, {kBurstLevel, 2 * kMsNs}, {kIdleLevel, 60 * kMsNs}}), 1,
         nullptr, 0, nullptr},
        {"a capture that begins 300 µs into the first burst",
         [&] {
             std::vector<Level> levels(clean.begin() + 1, clean.end());
             levels.front().startNs += 300 * kUsNs;
             levels.front().lengthNs -= 300 * kUsNs;
             return levels;
         }(),
         0, "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        // The wait for a frame polls the line every 2 µs: after a first burst of no length
        // it finds the frame where a poll first sees a burst.
        {"a first burst of no length, the frame 500 µs on",
         withFrameAfter({{kIdleLevel, 10 * kMsNs}, {kBurstLevel, 0}, {kIdleLevel, 500 * kUsNs}},
                        example),
         1, "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        {"a first burst of no length, the frame 2999.5 µs on",
         withFrameAfter({{kIdleLevel, 10 * kMsNs}, {kBurstLevel, 0}, {kIdleLevel, 2'999'500}},
                        example),
         1, "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        {"a first burst of no length, a burst between two polls",
         withFrameAfter({{kIdleLevel, 10 * kMsNs},
                         {kBurstLevel, 0},
                         {kIdleLevel, 1 * kUsNs},
                         {kBurstLevel, 1 * kUsNs},
                         {kIdleLevel, 3 * kMsNs}},
                        example),
         1, "Ctr =  1 Adr =  5 DAT =  12", 0, nullptr},
        {"a first burst of no length and the line at rest after it",
         laidOut({{kIdleLevel, 10 * kMsNs}, {kBurstLevel, 0}, {kIdleLevel, 60 * kMsNs}}), 1,
         nullptr, 0, nullptr},
        // Not a level a capture holds: the decoder takes it for a 1 and, not waiting on it,
        // finds the change at its first look, a quarter bit early; the next bit's wait runs
        // out. The frame's toggle field (a 1 only where the line rests) shows a 0.
        {"a level neither burst nor rest in the toggle bit's first half",
         [&] {
             std::vector<Level> levels = clean;
             levels[4].level = 2;
             return levels;
         }(),
         1, "Ctr = -1 Adr = -11 DAT =  12", 1,
         "address bit 4: no change at the middle of the bit within 800 µs (the window shows Ctr "
         "= -1 Adr = -11 DAT =  12)"},
    };
    // One bit forced to a level over its whole length (both halves): the decoder times out
    // in it and the later bits write over the marks, as its own tests show.
    struct Forced {
        const char* name;
        rc5::Frame frame;
        int bit;  // 2 control, 3 to 7 address, 8 to 13 command
        std::int16_t level;
        const char* window;
    };
    const Forced forcedBits[] = {
        {"control bit 0 read as 1", {0, 5, 12}, 2, 1, "Ctr =  1 Adr =  5 DAT =  12"},
        {"control bit 1 read as 0", {1, 5, 12}, 2, 0, "Ctr =  0 Adr =  5 DAT =  12"},
        {"address bit 8 (a 0) read as 1", {1, 21, 42}, 4, 1, "Ctr = -1 Adr =  5 DAT =  42"},
        {"address bit 16 (a 1) read as 0", {0, 16, 63}, 3, 0, "Ctr = -1 Adr = -16 DAT =  63"},
        {"last address bit of 31 read as 1", {1, 31, 0}, 7, 1, "Ctr = -1 Adr =  0 DAT =  0"},
        {"command bit 32 (a 1) read as 0", {1, 5, 32}, 8, 0, "Ctr = -1 Adr = -1 DAT = -32"},
        {"command bit 4 (a 0) read as 1", {0, 21, 42}, 11, 1, "Ctr = -1 Adr = -1 DAT =  2"},
        {"last command bit (a 0) read as 1", {1, 5, 12}, 13, 1, "Ctr = -1 Adr = -1 DAT =  0"},
    };
    for (const Forced& f : forcedBits) {
        const std::int64_t fromNs = halfStartNs(2 * f.bit - 1);
        cases.push_back({f.name,
                         forced(frameLevels(f.frame), f.level, fromNs, halfStartNs(2 * f.bit + 1)),
                         1, f.window, 1, nullptr});
    }
    return cases;
}

TEST(Rc5Differential, TheWindowDecodersEdgeCases) {
    for (const EdgeCase& c : edgeCases()) {
        SCOPED_TRACE(c.name);
        expectNoDifference(compareAtEveryLevel(c.levels), c.name, c.levels);
        const std::optional<Rc5Reading> reading = protocols::rc5Samples(c.levels, c.first);
        ASSERT_EQ(reading.has_value(), c.window != nullptr);
        if (!reading) {
            continue;
        }
        EXPECT_EQ(rc5::resultLine(reading->window), c.window);
        const Read read = protocols::rc5Frame(c.levels, c.first, *reading);
        if (c.lastMark != nullptr || c.marks == 0) {
            EXPECT_EQ(read.frame.errors.size(), c.marks);
        } else {
            EXPECT_GE(read.frame.errors.size(), c.marks);
        }
        if (c.lastMark != nullptr) {
            ASSERT_FALSE(read.frame.errors.empty());
            EXPECT_EQ(read.frame.errors.back().what, c.lastMark);
        }
        if (std::string(c.window).find('-') != std::string::npos) {
            EXPECT_FALSE(read.frame.errors.empty());  // the window marked it: so does the frame
        }
    }
}

// --- The tolerance table's rows -------------------------------------------------------------

// Every command at addresses of every bit pattern's kind, with both toggle values: the
// tolerance table's frames.
std::vector<rc5::Frame> toleranceFrames() {
    std::vector<rc5::Frame> frames;
    for (const int adr : {0, 5, 10, 21, 31}) {
        for (int cmd = 0; cmd < 64; ++cmd) {
            for (int ctr = 0; ctr < 2; ++ctr) {
                frames.push_back({static_cast<std::int16_t>(ctr), static_cast<std::int16_t>(adr),
                                  static_cast<std::int16_t>(cmd)});
            }
        }
    }
    return frames;
}

struct ToleranceRow {
    double halfBitPercent;
    double wideningUs;
    int readRight;  // of the 640 frames, the window shows the frame sent (-1: not named)
};

TEST(Rc5Differential, EveryTimingRowOfTheToleranceTable) {
    // The half-bit from 30 % short to 30 % long in steps of 2 %, the bursts from 400 µs
    // narrower to 400 µs wider in steps of 50 µs, as docs/timing.md gives them: every frame
    // within 12 % and 350 µs, none from 16 % off, 9 of 640 at 400 µs.
    std::vector<ToleranceRow> rows;
    for (int percent = -30; percent <= 30; percent += 2) {
        const int right = std::abs(percent) <= 12 ? 640 : (std::abs(percent) >= 16 ? 0 : -1);
        rows.push_back({static_cast<double>(percent), 0.0, right});
    }
    for (int us = -400; us <= 400; us += 50) {
        rows.push_back({0.0, static_cast<double>(us), std::abs(us) <= 350 ? 640 : 9});
    }
    const std::vector<rc5::Frame> frames = toleranceFrames();
    for (const ToleranceRow& row : rows) {
        const std::string name = "half-bit " + std::to_string(row.halfBitPercent) +
                                 " %, widening " + std::to_string(row.wideningUs) + " µs";
        rc5::EncoderTiming timing;
        timing.halfBitUs = kHalfBitUs * (1.0 + row.halfBitPercent / 100.0);
        timing.burstWideningUs = row.wideningUs;
        const ManyTally tally = compareOnThreads(
            frames.size(), [&](std::uint64_t n) { return frameLevels(frames[n], timing); });
        EXPECT_EQ(tally.differing, 0u) << name << ": " << tally.firstDifference;
        int right = 0;
        for (const rc5::Frame& frame : frames) {
            const std::optional<Rc5Reading> reading =
                protocols::rc5Samples(frameLevels(frame, timing), 1);
            right += reading && reading->window == frame ? 1 : 0;
        }
        if (row.readRight >= 0) {
            EXPECT_EQ(right, row.readRight) << name;
        }
    }
}

// --- Glitches, cut frames, RC-5X, noise --------------------------------------------------------

const rc5::Frame kFrames[] = {{1, 5, 12}, {0, 21, 42}, {1, 31, 63}, {0, 0, 0}, {1, 10, 21}};

// A glitch of the other level inside each level of each frame: dropouts in bursts and
// flashes in the quiet halves, short enough to fall between two samples or long enough to
// meet one.
TEST(Rc5Differential, FramesWithGlitches) {
    int marked = 0;
    int frames = 0;
    for (const rc5::Frame& frame : kFrames) {
        const std::vector<Level> clean = frameLevels(frame);
        for (std::size_t i = 1; i + 1 < clean.size(); ++i) {
            for (const std::int64_t glitchNs : {1'000, 40'000, 150'000, 300'000}) {
                for (const std::int64_t atNs :
                     {clean[i].lengthNs / 4, clean[i].lengthNs / 2, clean[i].lengthNs - glitchNs}) {
                    const std::int64_t fromNs = clean[i].startNs + std::max<std::int64_t>(atNs, 0);
                    const std::int16_t other =
                        clean[i].level == kIdleLevel ? kBurstLevel : kIdleLevel;
                    const std::vector<Level> levels =
                        forced(clean, other, fromNs, fromNs + glitchNs);
                    const Tally tally = compareAtEveryLevel(levels);
                    expectNoDifference(tally, "a glitch", levels);
                    marked += tally.marked;
                    frames += tally.frames;
                }
            }
        }
    }
    EXPECT_GT(frames, 0);
    EXPECT_GT(marked, 0);
}

// A capture that ends inside a frame: after each of its levels, and halfway through each.
TEST(Rc5Differential, CutFrames) {
    int frames = 0;
    for (const rc5::Frame& frame : kFrames) {
        const std::vector<Level> whole = frameLevels(frame);
        for (std::size_t end = 2; end < whole.size(); ++end) {
            std::vector<Level> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
            const Tally atLevel = compareAtEveryLevel(cut);
            expectNoDifference(atLevel, "cut after a level", cut);
            cut.back().lengthNs /= 2;
            const Tally inLevel = compareAtEveryLevel(cut);
            expectNoDifference(inLevel, "cut inside a level", cut);
            frames += atLevel.frames + inLevel.frames;
        }
    }
    EXPECT_GT(frames, 0);
}

// RC-5X frames: those of commands 0 to 63 are RC-5's and read; from 64 the second start bit
// is 0 and the decoder's start pattern refuses them.
TEST(Rc5Differential, Rc5xFrames) {
    for (const double scale : {0.9, 1.0, 1.1}) {
        int frames = 0;
        for (std::uint32_t command = 0; command < 128; command += 3) {
            protocols::LevelWriter w(protocols::EncoderTiming{scale, 60'000});
            w.idle(10 * kMsNs);
            protocols::appendRc5x(w, static_cast<int>(command & 1), command % 32, command);
            w.idle(60 * kMsNs);
            const std::vector<Level> levels = w.levels();
            const Tally tally = compareAtEveryLevel(levels);
            expectNoDifference(tally, "RC-5X command " + std::to_string(command), levels);
            frames += tally.frames;
        }
        EXPECT_EQ(frames, 22) << "scale " << scale;  // commands 0, 3, ..., 63
    }
}

// A second of stray light: short flashes at random.
TEST(Rc5Differential, Noise) {
    tarvik_test::Random random(2024);
    const auto next = [&random](std::int64_t range) {
        return static_cast<std::int64_t>(random.below(static_cast<std::uint64_t>(range)));
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<Level> levels;
        tarvik_test::appendLevel(levels, kIdleLevel, 10 * kMsNs);
        while (levels.back().startNs < 1'000 * kMsNs) {
            tarvik_test::appendLevel(levels, kBurstLevel, (20 + next(1'200)) * kUsNs);
            tarvik_test::appendLevel(levels, kIdleLevel,
                                     (300 + next(round % 2 == 0 ? 2'000 : 6'000)) * kUsNs);
        }
        expectNoDifference(compareAtEveryLevel(levels), "noise", levels);
    }
}

// --- Random level sequences --------------------------------------------------------------------

// A sequence from its number alone, so that a difference names the sequence that shows it.
// One in four is a frame of random fields from the encoder, its half-bit up to 14 % off, its
// bursts up to 400 µs wider or narrower, its edges moved by up to 100 µs, cut short at times.
// The others are a pause, then 1 to 40 levels from a burst on, most of them one or two
// half-bits off by up to a fifth with bursts widened or narrowed, some glitches, some long,
// some at odd nanoseconds; a few of no length or of a level that is neither burst nor rest;
// the line at rest after them, or the capture cut there.
std::vector<Level> randomSequence(std::uint64_t number) {
    tarvik_test::Random random(number);
    const auto next = [&random](std::uint64_t range) { return random.below(range); };
    if (next(4) == 0) {
        const rc5::Frame frame{static_cast<std::int16_t>(next(2)),
                               static_cast<std::int16_t>(next(32)),
                               static_cast<std::int16_t>(next(64))};
        rc5::EncoderTiming timing;
        timing.halfBitUs = kHalfBitUs * (0.86 + static_cast<double>(next(281)) / 1'000.0);
        timing.burstWideningUs = static_cast<double>(next(801)) - 400.0;
        timing.jitterUs = static_cast<double>(next(101));
        timing.seed = static_cast<std::uint32_t>(next(1'000'000) + 1);
        std::vector<Level> levels = frameLevels(frame, timing);
        if (next(4) == 0) {
            levels.resize(2 + next(levels.size() - 2));
        }
        return levels;
    }
    std::vector<Level> levels;
    std::int64_t startNs = 0;
    const auto add = [&](std::int16_t level, std::int64_t lengthNs) {
        levels.push_back(Level{level, startNs, lengthNs});
        startNs += lengthNs;
    };
    add(kIdleLevel, static_cast<std::int64_t>(3'000 + next(20'000)) * kUsNs);
    const auto halfNs = static_cast<double>(nsOf(kHalfBitUs));
    const double clock = 1.0 + (static_cast<double>(next(401)) - 200.0) / 1'000.0;
    const auto wideningNs = static_cast<std::int64_t>(next(601)) * kUsNs - 300 * kUsNs;
    const std::uint64_t count = 1 + next(40);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::int16_t level = i % 2 == 0 ? kBurstLevel : kIdleLevel;
        const std::uint64_t kind = next(64);
        std::int64_t lengthNs = 0;
        if (kind < 48) {
            const double halves = 1.0 + static_cast<double>(next(2));
            lengthNs = static_cast<std::int64_t>(halves * halfNs * clock) +
                       (level == kBurstLevel ? wideningNs : -wideningNs);
        } else if (kind < 54) {
            lengthNs = static_cast<std::int64_t>(1 + next(200)) * kUsNs;
        } else if (kind < 58) {
            lengthNs = static_cast<std::int64_t>(2'000 + next(4'000)) * kUsNs;
        } else if (kind < 62) {
            lengthNs = static_cast<std::int64_t>(1 + next(2'000'000));
        } else if (kind < 63) {
            lengthNs = 0;
        } else {
            add(2, static_cast<std::int64_t>(1 + next(1'000)) * kUsNs);
            continue;
        }
        add(level, std::max<std::int64_t>(lengthNs, 0));
    }
    if (next(2) == 0) {
        add(kIdleLevel, 60 * kMsNs);
    }
    return levels;
}

// A million in optimised builds; a fiftieth of them in the sanitizers' unoptimised build.
#ifdef NDEBUG
constexpr std::uint64_t kRandomSequences = 1'000'000;
#else
constexpr std::uint64_t kRandomSequences = 20'000;
#endif

TEST(Rc5Differential, RandomLevelSequences) {
    const ManyTally tally = compareOnThreads(kRandomSequences, randomSequence);
    EXPECT_EQ(tally.differing, 0u) << tally.firstDifference;
    // The sequences reach the decoder's every step: frames read clean and with marks.
    EXPECT_GT(tally.frames, kRandomSequences / 10);
    EXPECT_GT(tally.marked, kRandomSequences / 20);
    EXPECT_LT(tally.marked, tally.frames);
}

}  // namespace
