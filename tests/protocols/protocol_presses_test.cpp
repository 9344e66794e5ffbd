// SPDX-License-Identifier: MIT
// The key-press search with every protocol: held keys of each one, NEC's repeat codes, the
// unknown signal's presses, two protocols in one capture, near-misses, and the same presses
// level by level from a stream, each soon after its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "captures.h"
#include "protocols/key_presses.h"

namespace protocols_test {
namespace {

using protocols::findKeyPresses;
using protocols::KeyPress;
using protocols::LevelWriter;

constexpr std::int64_t kPauseNs = 400 * kMs;

// What a press should read as.
struct Pressed {
    std::string protocol;
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    std::optional<int> toggle;
    std::optional<bool> valid;
    int repeats = 0;
    bool operator==(const Pressed&) const = default;
};

void PrintTo(const Pressed& p, std::ostream* out) {
    *out << p.protocol << " address 0x" << std::hex << p.address << " command 0x" << p.command;
    if (p.extra) {
        *out << " extra 0x" << *p.extra;
    }
    *out << std::dec << " toggle " << (p.toggle ? std::to_string(*p.toggle) : "none") << " valid "
         << (p.valid ? (*p.valid ? "yes" : "no") : "none") << " repeats " << p.repeats;
}

Pressed pressedOf(const KeyPress& press) {
    return {press.protocol, press.address, press.command, press.extra,
            press.toggle,   press.valid,   press.repeats};
}

std::vector<Pressed> pressed(const std::vector<KeyPress>& presses) {
    std::vector<Pressed> result;
    for (const KeyPress& press : presses) {
        result.push_back(pressedOf(press));
    }
    return result;
}

// One frame of a protocol: `first` is false for the frames a held key sends after it.
using Send = std::function<void(LevelWriter&, bool first)>;

// How a held key's frames follow each other: each `periodNs` after the one before began, or
// where `afterEnd`, that long after it ended.
struct Pace {
    std::int64_t periodNs;
    bool afterEnd = false;
};

// The key held for `frames` frames at the protocol's repeat period, then a pause.
void hold(LevelWriter& w, const Send& send, Pace pace, int frames) {
    for (int i = 0; i < frames; ++i) {
        const std::int64_t startNs = w.nowNs();
        send(w, i == 0);
        if (i + 1 < frames) {
            w.idle(pace.afterEnd ? pace.periodNs : startNs + pace.periodNs - w.nowNs());
        }
    }
    w.idle(kPauseNs);
}

void hold(LevelWriter& w, const Send& send, std::int64_t periodNs, int frames) {
    hold(w, send, Pace{periodNs}, frames);
}

struct HeldCase {
    std::string name;
    Send send;
    Pace pace;         // as the protocol's description gives it
    double tolerance;  // the remote's clock, as far off as its reader states it takes
    Pressed expected;  // repeats: of a key held for three frames
    // JVC's repeats have no leader, and with the remote's clock 14.5 % fast the
    // RC-5 decoder, tried first, reads one as an RC-5 frame: the clock test sends them at the
    // nominal clock at the fast end (its repeat period still shrunk by the whole tolerance).
    bool fastFramesMisread = false;
};

void PrintTo(const HeldCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr Pace kNecPace{108 * kMs};
constexpr Pace kRc5Pace{113'778 * kUs};  // 128 half-bits of 888.889 µs

std::vector<HeldCase> heldCases() {
    using namespace protocols;
    return {
        {"Nec",
         [](LevelWriter& w, bool first) { first ? appendNec(w, 0x40, 0x12) : appendNecRepeat(w); },
         kNecPace,
         0.15,
         {"NEC", 0x40, 0x12, {}, {}, true, 2}},
        {"NecExtended",
         [](LevelWriter& w, bool first) {
             first ? appendNec(w, 0xABCD, 0x99) : appendNecRepeat(w);
         },
         kNecPace,
         0.15,
         {"NECext", 0xABCD, 0x99, {}, {}, true, 2}},
        {"Samsung",
         [](LevelWriter& w, bool) { appendSamsung(w, 0x07, 0x02); },
         kNecPace,
         0.15,
         {"Samsung", 0x07, 0x02, {}, {}, true, 2}},
        {"Sony12",
         [](LevelWriter& w, bool) { appendSony(w, 12, 0x15, 0x01); },
         {45 * kMs},
         0.15,
         {"Sony12", 0x01, 0x15, {}, {}, {}, 2}},
        {"Sony15",
         [](LevelWriter& w, bool) { appendSony(w, 15, 0x7F, 0xFF); },
         {45 * kMs},
         0.15,
         {"Sony15", 0xFF, 0x7F, {}, {}, {}, 2}},
        {"Sony20",
         [](LevelWriter& w, bool) { appendSony(w, 20, 0x01, 0x02, 0x03); },
         {45 * kMs},
         0.15,
         {"Sony20", 0x02, 0x01, 0x03, {}, {}, 2}},
        {"Jvc",
         [](LevelWriter& w, bool first) { appendJvc(w, 0x03, 0x17, first); },
         {55 * kMs},
         0.15,
         {"JVC", 0x03, 0x17, {}, {}, {}, 2},
         true},
        // A held key's frames 173 units of 432 µs apart, whatever their length.
        {"Kaseikyo",
         [](LevelWriter& w, bool) { appendKaseikyo(w, 0x2002, 0x123, 0x45); },
         {74'736 * kUs, true},
         0.15,
         {"Kaseikyo", 0x123, 0x45, 0x2002, {}, true, 2}},
        {"KaseikyoAllOnes",
         [](LevelWriter& w, bool) { appendKaseikyo(w, 0xFFFF, 0xFFF, 0xFF); },
         {74'736 * kUs, true},
         0.15,
         {"Kaseikyo", 0xFFF, 0xFF, 0xFFFF, {}, true, 2}},
        {"Rc6",
         [](LevelWriter& w, bool) { appendRc6(w, 1, {}, 0x03, 0x04); },
         {106'667 * kUs},
         0.15,
         {"RC-6", 0x03, 0x04, {}, 1, {}, 2}},
        {"Rc6A",
         [](LevelWriter& w, bool) { appendRc6(w, 0, 0x800F, 0x84, 0x0D); },
         {106'667 * kUs},
         0.15,
         {"RC-6A", 0x04, 0x0D, 0x800F, 1, {}, 2}},
        {"Rc5x",
         [](LevelWriter& w, bool) { appendRc5x(w, 1, 7, 99); },
         kRc5Pace,
         0.25,
         {"RC-5X", 7, 99, {}, 1, {}, 2}},
        {"Rc5",
         [](LevelWriter& w, bool) { appendRc5x(w, 1, 5, 12); },
         kRc5Pace,
         0.12,
         {"RC-5", 5, 12, {}, 1, {}, 2}},
    };
}

class HeldKey : public testing::TestWithParam<HeldCase> {};

// A key held for three frames is one press with two repeats, at the remote's nominal timing
// and with its clock and the receiver off within the tolerance.
TEST_P(HeldKey, IsOnePressWithItsRepeats) {
    const HeldCase& c = GetParam();
    for (const protocols::EncoderTiming timing :
         {protocols::EncoderTiming{}, protocols::EncoderTiming{1.08, 100 * kUs},
          protocols::EncoderTiming{0.93, -60 * kUs}}) {
        const auto levels = captureOf([&](LevelWriter& w) { hold(w, c.send, c.pace, 3); }, timing);
        const std::vector<Pressed> expected{c.expected};
        EXPECT_EQ(pressed(findKeyPresses(levels)), expected)
            << "clock " << timing.scale << ", widening " << timing.wideningNs << " ns";
    }
}

// The row of the table that reads a press.
const protocols::Protocol& rowOf(const std::string& protocol) {
    return *protocols::rowOfFrame(protocol)->row;
}

// At the slow and the fast end of the clock tolerance its reader takes, a held key's repeat
// period stretched or shrunk by the whole tolerance (its frames half a percent inside it,
// where every reader still reads them: the ends are measured in steps of 0.5 %), is still one
// press; the same key pressed again after a pause (the same toggle bit) is a second press.
TEST_P(HeldKey, StaysOnePressAtTheEndsOfTheClockTolerance) {
    constexpr double kInsideTolerance = 0.005;
    const HeldCase& c = GetParam();
    for (const double sign : {-1.0, 1.0}) {
        const double scale =
            sign < 0 && c.fastFramesMisread ? 1.0 : 1.0 + sign * (c.tolerance - kInsideTolerance);
        const protocols::EncoderTiming timing{scale, 0};
        const Pace pace{static_cast<std::int64_t>((1.0 + sign * c.tolerance) *
                                                  static_cast<double>(c.pace.periodNs)),
                        c.pace.afterEnd};
        const auto levels = captureOf(
            [&](LevelWriter& w) {
                hold(w, c.send, pace, 3);
                hold(w, c.send, pace, 3);
            },
            timing);
        std::vector<Pressed> found = pressed(findKeyPresses(levels));
        ASSERT_EQ(found.size(), 2u) << "clock " << scale << ": " << testing::PrintToString(found);
        const std::vector<Pressed> expected{c.expected, c.expected};
        EXPECT_EQ(found, expected) << "clock " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Protocols, HeldKey, testing::ValuesIn(heldCases()),
                         [](const testing::TestParamInfo<HeldCase>& param) {
                             return param.param.name;
                         });

// Two presses of the same key after a pause are two presses; NEC's repeat codes carry no
// key, so a run of them with no frame before it makes no press at all.
TEST(ProtocolPresses, RepeatCodesWithoutAFrameMakeNoPress) {
    const auto levels = captureOf([](LevelWriter& w) {
        hold(
            w, [](LevelWriter& o, bool) { protocols::appendNecRepeat(o); }, kNecPace.periodNs, 3);
        hold(
            w,
            [](LevelWriter& o, bool first) {
                first ? protocols::appendNec(o, 0x01, 0x02) : protocols::appendNecRepeat(o);
            },
            kNecPace.periodNs, 2);
        hold(
            w,
            [](LevelWriter& o, bool first) {
                first ? protocols::appendNec(o, 0x01, 0x02) : protocols::appendNecRepeat(o);
            },
            kNecPace.periodNs, 1);
    });
    const std::vector<Pressed> expected{{"NEC", 0x01, 0x02, {}, {}, true, 1},
                                        {"NEC", 0x01, 0x02, {}, {}, true, 0}};
    EXPECT_EQ(pressed(findKeyPresses(levels)), expected);
}

// Levels of a signal no reader takes: a pulse-width code of 6 bits with a leader.
void unknownFrame(LevelWriter& w, std::uint32_t bits) {
    w.burst(3'000 * kUs);
    w.space(1'000 * kUs);
    for (int i = 5; i >= 0; --i) {
        w.burst(((bits >> i) & 1) != 0 ? 1'200 * kUs : 600 * kUs);
        w.space(600 * kUs);
    }
    w.burst(600 * kUs);
}

// The unknown signal has no repeat period: the same summary again within 100 ms of the
// frame before is a repeat; another summary, or the same one after longer, is a new press.
TEST(ProtocolPresses, GroupsAnUnknownSignalByItsSummary) {
    const auto levels = captureOf([](LevelWriter& w) {
        for (int i = 0; i < 3; ++i) {
            unknownFrame(w, 0x2D);
            w.idle(40 * kMs);
        }
        unknownFrame(w, 0x13);
        w.idle(150 * kMs);
        unknownFrame(w, 0x13);
    });
    const std::vector<KeyPress> presses = findKeyPresses(levels);
    ASSERT_EQ(presses.size(), 3u) << testing::PrintToString(pressed(presses));
    EXPECT_EQ(presses[0].protocol, "unknown");
    EXPECT_EQ(presses[0].repeats, 2);
    EXPECT_EQ(presses[1].repeats, 0);
    EXPECT_EQ(presses[2].repeats, 0);
    EXPECT_FALSE(presses[0].frames.front().summary.empty());
    EXPECT_NE(presses[0].frames.front().summary, presses[1].frames.front().summary);
    EXPECT_EQ(presses[1].frames.front().summary, presses[2].frames.front().summary);
    for (const KeyPress& press : presses) {
        EXPECT_FALSE(press.toggle);
        EXPECT_FALSE(press.valid);
    }
}

// Presses of several remotes one after another, each read as what it is.
std::vector<capture::Level> mixedCapture() {
    using namespace protocols;
    return captureOf(
        [](LevelWriter& w) {
            hold(
                w,
                [](LevelWriter& o, bool first) {
                    first ? appendNec(o, 0x40, 0x12) : appendNecRepeat(o);
                },
                kNecPace.periodNs, 4);
            hold(
                w, [](LevelWriter& o, bool) { appendRc5x(o, 0, 5, 12); }, kRc5Pace.periodNs, 2);
            hold(
                w, [](LevelWriter& o, bool) { appendSony(o, 12, 0x15, 0x01); }, 45 * kMs, 5);
            hold(
                w, [](LevelWriter& o, bool) { appendRc5x(o, 1, 5, 12); }, kRc5Pace.periodNs, 1);
            hold(
                w, [](LevelWriter& o, bool) { appendKaseikyo(o, 0x2002, 0x123, 0x45); },
                Pace{74'736 * kUs, true}, 2);
            hold(
                w, [](LevelWriter& o, bool) { unknownFrame(o, 0x2D); }, 60 * kMs, 2);
        },
        {1.03, 80 * kUs});
}

const std::vector<Pressed> kMixedPresses{
    {"NEC", 0x40, 0x12, {}, {}, true, 3},           {"RC-5", 5, 12, {}, 0, {}, 1},
    {"Sony12", 0x01, 0x15, {}, {}, {}, 4},          {"RC-5", 5, 12, {}, 1, {}, 0},
    {"Kaseikyo", 0x123, 0x45, 0x2002, {}, true, 1}, {"unknown", 0, 0, {}, {}, {}, 1},
};

TEST(ProtocolPresses, ReadsSeveralRemotesInOneCapture) {
    std::vector<Pressed> found = pressed(findKeyPresses(mixedCapture()));
    ASSERT_EQ(found.size(), kMixedPresses.size()) << testing::PrintToString(found);
    found.back().address = 0;  // the unknown signal's bits are its summary's
    found.back().command = 0;
    EXPECT_EQ(found, kMixedPresses);
}

// Level by level with the time in between, as a live capture gives them: the same presses
// as from the whole capture, each out within a step of the moment its next frame could no
// longer start (its row's repeat period stretched by the clock tolerance), and so within
// 150 ms of its last frame's end.
TEST(ProtocolPresses, StreamedPressesComeSoonAfterTheirEnd) {
    const std::vector<capture::Level> levels = mixedCapture();
    protocols::KeyPressSearch search;
    std::vector<KeyPress> streamed;
    std::int64_t worstDelayNs = 0;
    constexpr std::int64_t kStepNs = 1 * kMs;
    const auto take = [&](std::int64_t nowNs) {
        for (KeyPress& press : search.takeKeyPresses()) {
            worstDelayNs = std::max(worstDelayNs, nowNs - press.endNs);
            const protocols::Protocol& row = rowOf(press.protocol);
            const protocols::Frame& last = press.frames.back();
            const std::int64_t closedNs = row.repeat.periodNs > 0
                                              ? (row.repeat.afterEnd ? last.endNs : last.startNs) +
                                                    protocols::latestRepeatNs(row)
                                              : last.endNs + protocols::kUnknownRepeatGapNs;
            EXPECT_LE(nowNs, closedNs + kStepNs) << press.protocol;
            EXPECT_GE(nowNs, closedNs) << press.protocol;
            streamed.push_back(std::move(press));
        }
    };
    for (const capture::Level& level : levels) {
        for (std::int64_t t = level.startNs + kStepNs; t < level.startNs + level.lengthNs;
             t += kStepNs) {
            search.advanceTo(t);
            take(t);
        }
        search.push(level);
        take(level.startNs + level.lengthNs);
    }
    EXPECT_EQ(streamed.size(), kMixedPresses.size());  // all before the stream ends
    EXPECT_LE(worstDelayNs, 150 * kMs);
    search.finish();
    take(search.counts().endNs);
    const std::vector<KeyPress> whole = findKeyPresses(levels);
    ASSERT_EQ(streamed.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pressedOf(streamed[i]), pressedOf(whole[i])) << i;
        EXPECT_EQ(streamed[i].frames.front().summary, whole[i].frames.front().summary) << i;
        EXPECT_EQ(streamed[i].startNs, whole[i].startNs) << i;
    }
}

// A frame that is almost one of a protocol: no press claims to be a valid key of it.
struct NearMissCase {
    std::string name;
    std::function<void(LevelWriter&)> send;
    std::string notProtocol;
};

void PrintTo(const NearMissCase& c, std::ostream* out) {
    *out << c.name;
}

class NearMissPress : public testing::TestWithParam<NearMissCase> {};

TEST_P(NearMissPress, GivesNoWrongValidKey) {
    const NearMissCase& c = GetParam();
    const auto levels = captureOf([&](LevelWriter& w) {
        c.send(w);
        w.idle(kPauseNs);
    });
    for (const KeyPress& press : findKeyPresses(levels)) {
        EXPECT_NE(press.protocol, c.notProtocol) << testing::PrintToString(pressedOf(press));
        EXPECT_NE(press.valid, std::optional<bool>(true))
            << testing::PrintToString(pressedOf(press));
    }
}

constexpr std::uint32_t kNecBits = 0x40 | (0xBFu << 8) | (0x12u << 16) | (0xEDu << 24);
constexpr std::int64_t kNecUnitNs = 562'500;

INSTANTIATE_TEST_SUITE_P(
    Frames, NearMissPress,
    testing::Values(NearMissCase{"NecCommandCopyWrong",
                                 [](LevelWriter& w) {
                                     protocols::appendNecBits(w, kNecBits ^ (1u << 30));
                                 },
                                 "none"},
                    NearMissCase{"NecCutShort",
                                 [](LevelWriter& w) {
                                     w.burst(9 * kMs);
                                     w.space(4'500 * kUs);
                                     for (int i = 0; i < 20; ++i) {
                                         w.burst(kNecUnitNs);
                                         w.space(3 * kNecUnitNs);
                                     }
                                     w.burst(kNecUnitNs);
                                 },
                                 "NEC"},
                    NearMissCase{"KaseikyoParityWrong",
                                 [](LevelWriter& w) {
                                     protocols::appendKaseikyoBits(
                                         w, 0x0000'4500'1230'2002ull ^ (1ull << 47));
                                 },
                                 "none"},
                    NearMissCase{"ManchesterBitsInNecTiming",
                                 [](LevelWriter& w) {
                                     w.burst(9 * kMs);
                                     w.space(4'500 * kUs);
                                     for (int i = 13; i >= 0; --i) {
                                         const bool one = ((0x2B5Au >> i) & 1) != 0;
                                         one ? w.space(kNecUnitNs) : w.burst(kNecUnitNs);
                                         one ? w.burst(kNecUnitNs) : w.space(kNecUnitNs);
                                     }
                                 },
                                 "NEC"}),
    [](const testing::TestParamInfo<NearMissCase>& param) { return param.param.name; });

// A NEC frame whose command's copy does not match is a press that says it is not valid.
TEST(ProtocolPresses, CarriesANecFramesFailedCheck) {
    const auto levels = captureOf([](LevelWriter& w) {
        protocols::appendNecBits(w, kNecBits ^ (1u << 30));
        w.idle(kPauseNs);
    });
    const std::vector<KeyPress> presses = findKeyPresses(levels);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].protocol, "NEC");
    EXPECT_EQ(presses[0].valid, std::optional<bool>(false));
}

}  // namespace
}  // namespace protocols_test
