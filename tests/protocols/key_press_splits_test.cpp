// SPDX-License-Identifier: MIT
// The key-press search gives the same presses however the levels reach it: in one span, one
// by one, in blocks of any size, with the time of the level in progress between the blocks,
// after any number of other levels, and through the carrier merger read in blocks of any
// size. No reader looks further back than the search keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"
#include "rc5/protocol.h"
#include "support/capture_levels.h"
#include "support/random.h"

namespace {

using capture::Level;
using portlines::kBurstLevel;
using portlines::kIdleLevel;
using protocols::KeyPress;
using protocols::LevelWriter;

constexpr std::int64_t kMsNs = 1'000'000;
constexpr std::int64_t kUsNs = 1'000;

// --- Presses as text, every part of them, with times from an origin --------------------------

std::string text(const protocols::Frame& frame, std::int64_t originNs) {
    std::string out = frame.protocol + " " + std::to_string(frame.startNs - originNs) + "-" +
                      std::to_string(frame.endNs - originNs) + " " + std::to_string(frame.address) +
                      "/" + std::to_string(frame.command) + " t" +
                      std::to_string(frame.toggle.value_or(-1)) + " x" +
                      std::to_string(frame.extra.value_or(0)) + " v" +
                      std::to_string(frame.valid.value_or(false)) + (frame.repeatCode ? " R" : "") +
                      " [" + frame.summary + "]";
    for (const protocols::Field& field : frame.fields) {
        out += " " + field.name + ":" + std::to_string(field.startNs - originNs) + "-" +
               std::to_string(field.endNs - originNs) + "=" + std::to_string(field.value);
    }
    for (const protocols::ErrorMark& mark : frame.errors) {
        out += " !" + std::to_string(mark.atNs - originNs) + " " + mark.what;
    }
    return out;
}

std::vector<std::string> text(const std::vector<KeyPress>& presses, std::int64_t originNs = 0) {
    std::vector<std::string> out;
    for (const KeyPress& press : presses) {
        std::string line = press.protocol + " " + std::to_string(press.startNs - originNs) + "-" +
                           std::to_string(press.endNs - originNs) + " " +
                           std::to_string(press.address) + "/" + std::to_string(press.command) +
                           " repeats " + std::to_string(press.repeats) + " marks " +
                           std::to_string(press.errors.size());
        for (const protocols::Frame& frame : press.frames) {
            line += "\n  " + text(frame, originNs);
        }
        out.push_back(line);
    }
    return out;
}

// --- Captures of every protocol ------------------------------------------------------------------

// Every form of every row that has an encoder: a press of it is that row's frames at its
// repeat period, in its repeat form (NEC's repeat codes, JVC's frames without a leader).
struct Source {
    const protocols::Protocol* row;
    const protocols::Variant* variant;
};

const std::vector<Source>& sources() {
    static const std::vector<Source> all = [] {
        std::vector<Source> out;
        for (const protocols::Protocol& row : protocols::knownProtocols()) {
            if (row.encode == nullptr) {
                continue;
            }
            for (const protocols::Variant& variant : row.variants) {
                out.push_back({&row, &variant});
            }
        }
        return out;
    }();
    return all;
}

// Levels from one writer after those already there, each moved to follow them.
void appendLevels(std::vector<Level>& levels, const std::vector<Level>& more) {
    for (const Level& level : more) {
        tarvik_test::appendLevel(levels, level.level, level.lengthNs);
    }
}

// Presses of every protocol at random: held for a few frames, alone, some cut short, some with
// a glitch; stray flashes between them; quiet line of 20 to 300 ms between presses.
std::vector<Level> mixedCapture(std::uint64_t seed, int presses) {
    tarvik_test::Random random(seed);
    std::vector<Level> levels;
    tarvik_test::appendLevel(levels, kIdleLevel, 200 * kMsNs);
    for (int p = 0; p < presses; ++p) {
        const Source& source = sources()[random.below(sources().size())];
        const protocols::Code code =
            protocols::codeOfBits(*source.row, *source.variant, random.below(~std::uint64_t{0}));
        const auto frames = static_cast<int>(1 + random.below(5));
        LevelWriter w(
            protocols::EncoderTiming{0.95 + static_cast<double>(random.below(11)) / 100.0,
                                     static_cast<std::int64_t>(random.below(121)) * kUsNs});
        protocols::encodePress(*source.row, code, frames, w, source.variant);
        std::vector<Level> press = w.levels();
        const std::uint64_t spoil = random.below(8);
        if (spoil == 0 && press.size() > 4) {
            press.resize(press.size() / 2 + random.below(press.size() / 2));  // cut short
        } else if (spoil == 1 && press.size() > 4) {
            // A dropout or a flash inside a level.
            Level& hit = press[1 + random.below(press.size() - 2)];
            const std::int64_t glitchNs = std::min<std::int64_t>(
                static_cast<std::int64_t>(20 + random.below(130)) * kUsNs, hit.lengthNs / 3);
            const Level before{hit.level, hit.startNs, hit.lengthNs / 3};
            const Level glitch{hit.level == kIdleLevel ? kBurstLevel : kIdleLevel,
                               before.startNs + before.lengthNs, glitchNs};
            const Level after{hit.level, glitch.startNs + glitchNs,
                              hit.lengthNs - before.lengthNs - glitchNs};
            const std::size_t at = static_cast<std::size_t>(&hit - press.data());
            press[at] = before;
            press.insert(press.begin() + static_cast<std::ptrdiff_t>(at) + 1, {glitch, after});
        }
        appendLevels(levels, press);
        tarvik_test::appendLevel(levels, kIdleLevel,
                                 static_cast<std::int64_t>(20 + random.below(280)) * kMsNs);
        for (std::uint64_t flashes = random.below(4); flashes > 0; --flashes) {
            tarvik_test::appendLevel(levels, kBurstLevel,
                                     static_cast<std::int64_t>(30 + random.below(400)) * kUsNs);
            tarvik_test::appendLevel(levels, kIdleLevel,
                                     static_cast<std::int64_t>(1 + random.below(30)) * kMsNs);
        }
    }
    tarvik_test::appendLevel(levels, kIdleLevel, 300 * kMsNs);
    return levels;
}

// --- Ways of handing the levels over
// --------------------------------------------------------------

std::vector<KeyPress> inOneSpan(const std::vector<Level>& levels) {
    protocols::KeyPressSearch search;
    search.push(levels);
    search.finish();
    return search.takeKeyPresses();
}

// What the search gives out now, after those taken before.
void takeInto(std::vector<KeyPress>& presses, protocols::KeyPressSearch& search) {
    for (KeyPress& press : search.takeKeyPresses()) {
        presses.push_back(std::move(press));
    }
}

// One level at a time; with `live`, the line known 4/5 of the way into each level before it
// ends, as a live source tells it.
std::vector<KeyPress> oneByOne(const std::vector<Level>& levels, bool live = false) {
    protocols::KeyPressSearch search;
    std::vector<KeyPress> presses;
    for (const Level& level : levels) {
        if (live) {
            search.advanceTo(level.startNs + level.lengthNs * 4 / 5);
        }
        search.push(level);
        takeInto(presses, search);
    }
    search.finish();
    takeInto(presses, search);
    return presses;
}

// Blocks of 1 to 5,000 levels; with `live`, after each block the line known some way into
// the next level.
std::vector<KeyPress> inBlocks(const std::vector<Level>& levels, std::uint64_t seed, bool live) {
    tarvik_test::Random random(seed);
    protocols::KeyPressSearch search;
    std::vector<KeyPress> presses;
    std::size_t next = 0;
    while (next < levels.size()) {
        const std::size_t count =
            std::min<std::size_t>(1 + random.below(5'000), levels.size() - next);
        search.push(std::span<const Level>(levels).subspan(next, count));
        next += count;
        if (live && next < levels.size()) {
            const Level& coming = levels[next];
            search.advanceTo(coming.startNs + 1 +
                             static_cast<std::int64_t>(
                                 random.below(static_cast<std::uint64_t>(coming.lengthNs))));
        }
        takeInto(presses, search);
    }
    search.finish();
    takeInto(presses, search);
    return presses;
}

// --- The property --------------------------------------------------------------------------------

TEST(KeyPressSplits, TheSamePressesForEveryWayOfHandingTheLevelsOver) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const std::vector<Level> levels = mixedCapture(seed, 120);
        ASSERT_GT(levels.size(), 3 * 4'096u) << "the capture should cross several trims";
        const std::vector<std::string> expected = text(inOneSpan(levels));
        ASSERT_GT(expected.size(), 60u) << "seed " << seed;
        EXPECT_EQ(text(oneByOne(levels)), expected) << "one by one, seed " << seed;
        EXPECT_EQ(text(oneByOne(levels, true)), expected)
            << "one by one with the level in progress, seed " << seed;
        for (std::uint64_t split = 0; split < 6; ++split) {
            EXPECT_EQ(text(inBlocks(levels, seed * 100 + split, false)), expected)
                << "in blocks, seed " << seed << ", split " << split;
            EXPECT_EQ(text(inBlocks(levels, seed * 100 + split, true)), expected)
                << "in blocks with the level in progress, seed " << seed << ", split " << split;
        }
    }
}

// Stray flashes, each alone on the line: no reader takes one.
std::vector<Level> flashes(std::size_t levels) {
    std::vector<Level> out;
    tarvik_test::appendLevel(out, kIdleLevel, 100 * kMsNs);
    while (out.size() < levels) {
        tarvik_test::appendLevel(out, kBurstLevel, 200 * kUsNs);
        tarvik_test::appendLevel(out, kIdleLevel, 25 * kMsNs);
    }
    return out;
}

// The same capture after any number of stray flashes: the same presses, moved in time.
TEST(KeyPressSplits, TheSamePressesAfterAnyNumberOfOtherLevels) {
    const std::vector<Level> capture = mixedCapture(77, 40);
    const std::vector<std::string> expected = text(inOneSpan(capture));
    ASSERT_GT(expected.size(), 20u);
    for (std::size_t before = 0; before < 9'000; before += 331) {
        std::vector<Level> levels = flashes(before);
        const std::int64_t originNs =
            levels.empty() ? 0 : levels.back().startNs + levels.back().lengthNs;
        appendLevels(levels, capture);
        EXPECT_EQ(text(inOneSpan(levels), originNs), expected) << before << " levels before";
    }
}

// A press stays open while the first burst of its next frame is under way, even once the
// press's deadline has passed during that burst: a remote 12 % slow repeats its frame 0.5 ms
// before the deadline, and the repeat's first burst lasts 1 ms.
TEST(KeyPressSplits, APressStaysOpenWhileItsNextFrameIsUnderWay) {
    constexpr double kSlow = 1.12;
    LevelWriter w(protocols::EncoderTiming{kSlow, 0});
    w.idle(200 * kMsNs);
    for (int frame = 0; frame < 3; ++frame) {
        const std::int64_t startNs = w.nowNs();
        protocols::appendRc5x(w, 1, 5, 12);
        w.idle(static_cast<std::int64_t>(kSlow * static_cast<double>(rc5::kRepeatPeriodNs)) -
               (w.nowNs() - startNs));
    }
    w.idle(300 * kMsNs);
    const std::vector<KeyPress> presses = oneByOne(w.levels(), true);
    ASSERT_EQ(presses.size(), 1u) << text(presses).back();
    EXPECT_EQ(presses.front().protocol, "RC-5");
    EXPECT_EQ(presses.front().toggle, 1);
    EXPECT_EQ(presses.front().address, 5u);
    EXPECT_EQ(presses.front().command, 12u);
    EXPECT_EQ(presses.front().repeats, 2);
}

// A capture that starts without its resting level: the levels wait until a long one tells
// it, and are then read as if it had been known from the start. A frame cut short just before
// a gap of 20 ms reads the same whether the frame after the gap had come in by then or not
// (the window's decoder, its waits running out, samples 28 ms into a frame).
TEST(KeyPressSplits, TheSamePressesWhetherTheRestingLevelIsKnownYetOrNot) {
    LevelWriter cut;
    protocols::appendRc5x(cut, 1, 5, 12);
    // The start bits and nothing more: the frame's first three bursts and spaces after the
    // quiet first half-bit the receiver cannot tell from the rest.
    const std::vector<Level> cutLevels = cut.levels();
    std::vector<Level> capture;
    appendLevels(capture, std::vector<Level>(cutLevels.begin() + 1, cutLevels.begin() + 4));
    tarvik_test::appendLevel(capture, kIdleLevel, 20'500 * kUsNs);
    LevelWriter held;
    for (int frame = 0; frame < 3; ++frame) {
        const std::int64_t startNs = held.nowNs();
        protocols::appendRc5x(held, 0, 21, 42);
        held.idle(rc5::kRepeatPeriodNs - (held.nowNs() - startNs));
    }
    appendLevels(capture, held.levels());
    tarvik_test::appendLevel(capture, kIdleLevel, 300 * kMsNs);

    const auto after = [&](std::int64_t restNs) {
        std::vector<Level> levels;
        tarvik_test::appendLevel(levels, kIdleLevel, restNs);
        appendLevels(levels, capture);
        return text(inOneSpan(levels), restNs);
    };
    const std::vector<std::string> known = after(200 * kMsNs);  // the rest tells the level
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known.front().substr(0, 4), "RC-5");
    EXPECT_NE(known.front().find("marks"), std::string::npos);
    // The held key's first burst: the cut frame's 2.667 ms and 20.5 ms of rest, then its quiet
    // first half-bit (0.889 ms).
    EXPECT_EQ(known.back().substr(0, known.back().find('\n')),
              "RC-5 24055556-275614556 21/42 repeats 2 marks 0");
    EXPECT_EQ(after(30 * kMsNs), known);  // not yet: the frames wait for the first long level
}

// Through the carrier merger, read in blocks of any size as tarvik-decode reads a file.
TEST(KeyPressSplits, TheSamePressesThroughTheCarrierMergerInAnyBlocks) {
    const std::vector<Level> levels = mixedCapture(5, 60);
    const std::vector<std::string> expected = text(protocols::findKeyPresses(levels));
    ASSERT_GT(expected.size(), 30u);
    for (const std::size_t block :
         {1UL, 2UL, 7UL, 100UL, 1'023UL, 4'095UL, 4'097UL, 6'000UL, 100'000UL}) {
        EXPECT_EQ(text(protocols::findKeyPresses(levels, protocols::knownProtocols(), block)),
                  expected)
            << block << " levels a block";
    }
}

// A JVC press of a header frame and three repeats after stray flashes, however many of them
// come before it: one press, its three repeats, nothing else (the repeats need the stop
// burst of the frame before them, which the search keeps across its trims).
TEST(KeyPressSplits, AJvcPressKeepsItsRepeatsWhereverItFalls) {
    LevelWriter w;
    protocols::Code code;
    code.address = 3;
    code.command = 23;
    ASSERT_TRUE(protocols::encodePress(*protocols::rowNamed("JVC"), code, 4, w));
    w.idle(protocols::rowNamed("JVC")->repeat.periodNs);
    const std::vector<Level> press = w.levels();
    for (std::size_t before = 3'900; before < 4'200; before += 2) {
        std::vector<Level> levels = flashes(before);
        tarvik_test::appendLevel(levels, kIdleLevel, 100 * kMsNs);
        appendLevels(levels, press);
        tarvik_test::appendLevel(levels, kIdleLevel, 200 * kMsNs);
        const std::vector<KeyPress> presses = inOneSpan(levels);
        ASSERT_EQ(presses.size(), 1u) << before << " levels before: " << text(presses).back();
        EXPECT_EQ(presses.front().protocol, "JVC") << before;
        EXPECT_EQ(presses.front().address, 3u) << before;
        EXPECT_EQ(presses.front().command, 23u) << before;
        EXPECT_EQ(presses.front().repeats, 3) << before;
    }
}

// Every reader of the table reads the same from the levels the search keeps before a burst as
// from the whole capture.
TEST(KeyPressSplits, NoReaderLooksFurtherBackThanTheSearchKeeps) {
    const std::vector<Level> levels = mixedCapture(3, 80);
    const std::span<const Level> all(levels);
    std::size_t frames = 0;
    for (std::size_t first = protocols::kLevelsBeforeFrame; first < levels.size(); ++first) {
        const std::size_t from = first - protocols::kLevelsBeforeFrame;
        for (const protocols::Protocol& protocol : protocols::knownProtocols()) {
            const auto whole = protocol.read(protocol, all, first);
            const auto kept =
                protocol.read(protocol, all.subspan(from), protocols::kLevelsBeforeFrame);
            ASSERT_EQ(whole.has_value(), kept.has_value()) << protocol.name << " at " << first;
            if (whole) {
                ++frames;
                EXPECT_EQ(whole->levelsUsed, kept->levelsUsed) << protocol.name << " at " << first;
                EXPECT_EQ(text(whole->frame, 0), text(kept->frame, 0)) << protocol.name;
            }
        }
    }
    EXPECT_GT(frames, 100u);
}

}  // namespace
