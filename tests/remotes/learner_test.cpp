// SPDX-License-Identifier: MIT
// Learning a remote from key presses made by the protocols' encoders: the prompts, the
// presses that agree and those that do not, a toggle that must flip, a key that repeats an
// earlier one, raw keys no row reads, and the remote built at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocols/encoders.h"
#include "protocols/key_presses.h"
#include "remotes/learner.h"

namespace {

using protocols::LevelWriter;
using remotes::Code;
using remotes::Key;
using remotes::LearnStep;
using remotes::Raw;
using remotes::Remote;
using remotes::Repeat;

constexpr std::int64_t kQuietNs = 300'000'000;      // around a press: the line at rest
constexpr std::int64_t kNecPeriodNs = 108'000'000;  // NEC's frame and repeat codes
constexpr std::int64_t kUs = 1'000;

struct Pressed {
    protocols::KeyPress press;
    std::vector<capture::Level> levels;
};

// One press as a program hands it on: the search's press and the levels it read it from.
Pressed pressed(const std::function<void(LevelWriter&)>& send, double scale = 1.0) {
    LevelWriter out(protocols::EncoderTiming{scale, 0});
    out.idle(kQuietNs);
    send(out);
    out.idle(kQuietNs);
    Pressed result;
    result.levels = out.levels();
    const std::vector<protocols::KeyPress> presses = protocols::findKeyPresses(result.levels);
    if (presses.size() != 1) {
        throw std::logic_error("the encoder made " + std::to_string(presses.size()) + " presses");
    }
    result.press = presses.front();
    return result;
}

Pressed nec(std::uint32_t address, std::uint32_t command, int repeatCodes = 0, double scale = 1.0) {
    return pressed(
        [&](LevelWriter& out) {
            const std::int64_t startNs = out.nowNs();
            protocols::appendNec(out, address, command);
            for (int i = 1; i <= repeatCodes; ++i) {
                out.idle(startNs + i * kNecPeriodNs - out.nowNs());
                protocols::appendNecRepeat(out);
            }
        },
        scale);
}

Pressed rc5(int toggle, std::uint32_t address, std::uint32_t command) {
    return pressed([&](LevelWriter& out) { protocols::appendRc5x(out, toggle, address, command); });
}

// An air conditioner's key that no row reads: a 3 ms leader, then 20 bits 0xA5C3F, lowest
// first, by the spaces after 500 us bursts.
Pressed airCondition(double scale = 1.0) {
    return pressed(
        [](LevelWriter& out) {
            constexpr std::uint32_t kBits = 0xA5C3F;
            out.burst(3000 * kUs);
            out.space(3000 * kUs);
            for (int bit = 0; bit < 20; ++bit) {
                out.burst(500 * kUs);
                out.space(((kBits >> bit) & 1) != 0 ? 1500 * kUs : 500 * kUs);
            }
            out.burst(500 * kUs);
        },
        scale);
}

// Its runs: the leader, bits 0 to 19 (1 1 1 1, 1 1 0 0, 0 0 1 1, 1 0 1 0, 0 1 0 1), the stop.
const std::vector<std::uint32_t> kAirConditionRuns{
    3000, 3000,                                   // leader
    500,  1500, 500, 1500, 500, 1500, 500, 1500,  // 0xF
    500,  1500, 500, 1500, 500, 500,  500, 500,   // 0x3
    500,  500,  500, 500,  500, 1500, 500, 1500,  // 0xC
    500,  1500, 500, 500,  500, 1500, 500, 500,   // 0x5
    500,  500,  500, 1500, 500, 500,  500, 1500,  // 0xA
    500};

struct Step {
    const char* what;
    std::function<remotes::LearnReply(remotes::Learner&)> act;
    bool taken;
    std::string message;
    std::string promptAfter;
};

std::function<remotes::LearnReply(remotes::Learner&)> feed(const Pressed& p) {
    return [p](remotes::Learner& learner) { return learner.press(p.press, p.levels); };
}
std::function<remotes::LearnReply(remotes::Learner&)> type(const std::string& name) {
    return [name](remotes::Learner& learner) { return learner.name(name); };
}

void play(remotes::Learner& learner, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const remotes::LearnReply reply = step.act(learner);
        EXPECT_EQ(reply.taken, step.taken);
        EXPECT_EQ(reply.message, step.message);
        EXPECT_EQ(learner.prompt(), step.promptAfter);
    }
}

TEST(Learner, LearnsTheNamedKeysFromTwoPressesThatAgree) {
    remotes::Learner learner("tv", {"POWER", "MUTE", "AC"});
    EXPECT_EQ(learner.prompt(), "press POWER…");
    play(learner,
         {
             {"a first press, held for two repeat codes", feed(nec(4, 8, 2)), true,
              "POWER: NEC address 0x4 command 0x8; press POWER again…", "press POWER again…"},
             {"the second, a clock 3% slow, one repeat code", feed(nec(4, 8, 1, 1.03)), true,
              "POWER learned: NEC address 0x4 command 0x8", "press MUTE…"},
             {"POWER once more", feed(nec(4, 8)), false,
              "the same as POWER (NEC address 0x4 command 0x8): press MUTE…", "press MUTE…"},
             {"MUTE's first press", feed(nec(4, 9)), true,
              "MUTE: NEC address 0x4 command 0x9; press MUTE again…", "press MUTE again…"},
             {"another key's press as the second", feed(nec(4, 10)), false,
              "the second press (NEC address 0x4 command 0xA) differs from the first (NEC "
              "address 0x4 command 0x9): press MUTE again…",
              "press MUTE again…"},
             {"a third key's press", feed(nec(4, 11)), false,
              "this press (NEC address 0x4 command 0xB) differs from the 2 before it: press "
              "MUTE again…",
              "press MUTE again…"},
             {"POWER between them", feed(nec(4, 8)), false,
              "the same as POWER (NEC address 0x4 command 0x8): press MUTE again…",
              "press MUTE again…"},
             {"MUTE agrees with its first press", feed(nec(4, 9)), true,
              "MUTE learned: NEC address 0x4 command 0x9", "press AC…"},
             {"a raw key", feed(airCondition()), true, "AC: raw timings, 43 runs; press AC again…",
              "press AC again…"},
             {"the raw key, its clock 5% fast", feed(airCondition(0.95)), true,
              "AC learned: raw timings, 43 runs", "learned 3 keys"},
             {"a press after the last key", feed(nec(4, 11)), false, "no key is asked for now",
              "learned 3 keys"},
         });
    EXPECT_EQ(learner.step(), LearnStep::Done);
    EXPECT_EQ(learner.remote(),
              (Remote{"tv",
                      {Key{"POWER", Code{"NEC", 4, 8, {}, {}}, Repeat{2, 0}},
                       Key{"MUTE", Code{"NEC", 4, 9, {}, {}}, Repeat{1, 0}},
                       Key{"AC", Raw{kAirConditionRuns, {}, {}}, Repeat{1, 0}}}}));
}

TEST(Learner, NamesAsTypedAndAToggleThatMustFlip) {
    remotes::Learner learner("amplifier", {});
    EXPECT_EQ(learner.step(), LearnStep::Name);
    play(learner,
         {
             {"a press before a name", feed(rc5(0, 16, 16)), false, "no key is asked for now",
              "name the next key (nothing to finish):"},
             {"the name, spaces around it", type("  VOL+ \n"), true, "press VOL+…", "press VOL+…"},
             {"toggle 0", feed(rc5(0, 16, 16)), true,
              "VOL+: RC-5 address 0x10 command 0x10 toggle 0; press VOL+ again…",
              "press VOL+ again…"},
             {"toggle 0 again: the key was not let go", feed(rc5(0, 16, 16)), false,
              "the toggle did not flip (let go of VOL+ between presses): press VOL+ again…",
              "press VOL+ again…"},
             {"toggle 1", feed(rc5(1, 16, 16)), true,
              "VOL+ learned: RC-5 address 0x10 command 0x10 toggle 0",
              "name the next key (nothing to finish):"},
             {"a name learned already", type("VOL+"), false, "\"VOL+\" is learned already",
              "name the next key (nothing to finish):"},
             {"a name with a tab inside", type("VOL\t-"), false,
              "a key's name holds no control characters", "name the next key (nothing to finish):"},
             {"VOL-", type("VOL-"), true, "press VOL-…", "press VOL-…"},
             {"VOL- left out", [](remotes::Learner& l) { return l.skip(); }, true, "VOL- left out",
              "name the next key (nothing to finish):"},
             {"nothing: the end", type(""), true, "learned 1 key", "learned 1 key"},
         });
    EXPECT_EQ(learner.remote(),
              (Remote{"amplifier", {Key{"VOL+", Code{"RC-5", 16, 16, {}, 0}, Repeat{1, 0}}}}));
}

TEST(Learner, RefusesANameListItCannotAskFrom) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"POWER", ""}, "key 2 has no name"},
        {{"POWER", "MUTE", "POWER"}, "the key name \"POWER\" is given twice"},
        {{"VOL\n+"}, "the key name \"VOL\n+\" holds a control character"},
    };
    for (const auto& [names, error] : cases) {
        SCOPED_TRACE(error);
        try {
            remotes::Learner learner("tv", names);
            ADD_FAILURE() << "taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
    }
}

TEST(Learner, FinishingEarlyKeepsTheKeysLearnedAndDropsAHalfLearnedOne) {
    remotes::Learner learner("tv", {"POWER", "MUTE"});
    const Pressed power = nec(4, 8);
    ASSERT_TRUE(learner.press(power.press, power.levels).taken);
    ASSERT_TRUE(learner.press(power.press, power.levels).taken);
    const Pressed mute = nec(4, 9);
    ASSERT_TRUE(learner.press(mute.press, mute.levels).taken);
    learner.finish();
    EXPECT_EQ(learner.step(), LearnStep::Done);
    EXPECT_EQ(learner.prompt(), "learned 1 key");
    EXPECT_EQ(learner.remote(),
              (Remote{"tv", {Key{"POWER", Code{"NEC", 4, 8, {}, {}}, Repeat{1, 0}}}}));
}

TEST(RawAgrees, RunsWithinTheReceiversTolerance) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> a, b;
        bool agrees;
    };
    const std::vector<Case> cases{
        {"the same runs", {3300, 1650, 410}, {3300, 1650, 410}, true},
        {"a short run 200 us off", {3300, 1650, 410}, {3300, 1650, 610}, true},
        {"a short run 201 us off", {3300, 1650, 410}, {3300, 1650, 611}, false},
        {"a long run 25% off", {4000, 1650, 410}, {3000, 1650, 410}, true},
        {"a long run 30% off", {4000, 1650, 410}, {2800, 1650, 410}, false},
        {"a run more", {3300, 1650, 410}, {3300, 1650, 410, 500, 410}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(remotes::rawAgrees(Raw{c.a, {}, {}}, Raw{c.b, {}, {}}), c.agrees);
    }
}

}  // namespace
