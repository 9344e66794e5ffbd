// SPDX-License-Identifier: MIT
// A key's signal: every run within 1 µs of its row's nominal timing, the frames of a press and
// the toggle of each press as the key-press search reads them back, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "portlines/levels.h"
#include "protocols/key_presses.h"
#include "sending/signal.h"

namespace {

using remotes::Code;
using remotes::Key;

std::vector<capture::Level> levelsOf(const sending::Signal& signal) {
    std::vector<capture::Level> levels;
    std::int64_t now = 0;
    const auto add = [&](std::int16_t level, std::int64_t ns) {
        levels.push_back({level, now, ns});
        now += ns;
    };
    add(portlines::kIdleLevel, 200'000'000);
    for (std::size_t i = 0; i < signal.runsUs.size(); ++i) {
        add(i % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel,
            std::int64_t{signal.runsUs[i]} * 1'000);
    }
    add(portlines::kIdleLevel, 300'000'000);
    return levels;
}

Key keyOf(const std::string& protocol, std::uint32_t address, std::uint32_t command,
          std::optional<std::uint32_t> extra = std::nullopt) {
    return Key{"k", Code{protocol, address, command, extra, std::nullopt}, {}};
}

struct TimingCase {
    const char* name;
    Key key;
    double unitUs;        // every run a whole number of these ...
    std::set<int> units;  // ... of these counts
    std::uint32_t carrierHz;
    std::vector<std::uint32_t> firstRuns;
};

TEST(SignalTiming, EveryRunWithinOneMicrosecondOfTheRowsNominalValue) {
    const std::vector<TimingCase> cases{
        {"NEC", keyOf("NEC", 0x40, 0x12), 562.5, {1, 3, 16, 8}, 38'000, {9000, 4500, 563}},
        {"RC-5", keyOf("RC-5", 5, 12), 888.889, {1, 2}, 36'000, {889, 889, 1778}},
        {"RC-6", keyOf("RC-6", 0x10, 0x0c), 444.444, {1, 2, 3, 6}, 36'000, {2667, 889, 444}},
        {"Sony12", keyOf("Sony12", 1, 0x15), 600, {1, 2, 4}, 40'000, {2400, 600, 1200}},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sending::Signal signal = sending::signalOf(c.key, {});
        EXPECT_EQ(signal.carrierHz, c.carrierHz);
        EXPECT_EQ(signal.dutyPercent, 33);
        ASSERT_EQ(signal.runsUs.size() % 2, 1U);
        for (std::size_t i = 0; i < c.firstRuns.size(); ++i) {
            EXPECT_NEAR(signal.runsUs[i], c.firstRuns[i], 1.0) << "run " << i;
        }
        for (std::size_t i = 0; i < signal.runsUs.size(); ++i) {
            const double units = signal.runsUs[i] / c.unitUs;
            const long whole = std::lround(units);
            EXPECT_TRUE(c.units.contains(static_cast<int>(whole)))
                << "run " << i << ": " << signal.runsUs[i];
            EXPECT_LE(std::fabs(signal.runsUs[i] - static_cast<double>(whole) * c.unitUs), 1.0)
                << "run " << i;
        }
    }
}

struct LengthCase {
    const char* name;
    Key key;
    sending::Length length;
    std::vector<std::optional<int>> toggles;  // one per press read back
    std::vector<int> repeats;
};

TEST(SignalLength, PressesRepeatsAndHoldReadBackByTheKeyPressSearch) {
    const std::vector<LengthCase> cases{
        {"one NEC press", keyOf("NEC", 0x40, 0x12), {}, {std::nullopt}, {0}},
        {"NEC with two repeat codes", keyOf("NEC", 0x40, 0x12), {1, 2, 0, {}}, {std::nullopt}, {2}},
        {"NEC held half a second: a frame every 108 ms",
         keyOf("NEC", 0x40, 0x12),
         {1, {}, 0.5, {}},
         {std::nullopt},
         {4}},
        {"RC-5 toggles per press", keyOf("RC-5", 5, 12), {3, {}, 0, {}}, {0, 1, 0}, {0, 0, 0}},
        {"RC-5 toggle set to 1, held", keyOf("RC-5", 5, 12), {2, 1, 0, 1}, {1, 0}, {1, 1}},
        {"RC-6 toggles per press", keyOf("RC-6", 0x10, 0x0c), {2, {}, 0, {}}, {0, 1}, {0, 0}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sending::Signal signal = sending::signalOf(c.key, c.length);
        const std::vector<capture::Level> levels = levelsOf(signal);
        const std::vector<protocols::KeyPress> presses = protocols::findKeyPresses(levels);
        ASSERT_EQ(presses.size(), c.toggles.size());
        for (std::size_t i = 0; i < presses.size(); ++i) {
            EXPECT_EQ(presses[i].protocol, std::get<Code>(c.key.signal).protocol);
            EXPECT_EQ(presses[i].address, std::get<Code>(c.key.signal).address);
            EXPECT_EQ(presses[i].command, std::get<Code>(c.key.signal).command);
            EXPECT_EQ(presses[i].toggle, c.toggles[i]) << "press " << i;
            EXPECT_EQ(presses[i].repeats, c.repeats[i]) << "press " << i;
            EXPECT_TRUE(presses[i].errors.empty());
        }
    }
}

TEST(SignalRaw, CaptureLevelsRepeatAtTheirLengthAndAGap) {
    const std::vector<capture::Level> levels{{portlines::kIdleLevel, 0, 5'000'000},
                                             {portlines::kBurstLevel, 5'000'000, 1'000'000},
                                             {portlines::kIdleLevel, 6'000'000, 500'000},
                                             {portlines::kBurstLevel, 6'500'000, 2'000'000},
                                             {portlines::kIdleLevel, 8'500'000, 9'000'000}};
    const Key key = sending::keyOfLevels(levels);
    const sending::Signal signal = sending::signalOf(key, {1, 1, 0, {}});
    EXPECT_EQ(signal.runsUs,
              (std::vector<std::uint32_t>{1000, 500, 2000, 100'000, 1000, 500, 2000}));
    EXPECT_EQ(signal.carrierHz, 38'000U);
    const std::vector<sending::Frame> frames = sending::framesOf(signal);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].runsUs.size(), 3U);
    EXPECT_EQ(frames[0].quietAfterUs, 100'000U);
    EXPECT_EQ(frames[1].quietAfterUs, 0U);
    EXPECT_EQ(sending::lengthUs(signal), 107'000U);
}

TEST(SignalErrors, SayWhatIsWrong) {
    struct Case {
        const char* name;
        Key key;
        sending::Length length;
        const char* message;
    };
    const std::vector<Case> cases{
        {"no presses", keyOf("NEC", 1, 2), {0, {}, 0, {}}, "the presses must be 1 to 1000"},
        {"negative repeats", keyOf("NEC", 1, 2), {1, -1, 0, {}}, "the repeats must be 0 to 100000"},
        {"repeats and hold",
         keyOf("NEC", 1, 2),
         {1, 2, 1.0, {}},
         "give the repeats or the hold, not both"},
        {"a toggle on NEC", keyOf("NEC", 1, 2), {1, {}, 0, 1}, "NEC has no toggle bit"},
        {"a toggle of 2", keyOf("RC-5", 1, 2), {1, {}, 0, 2}, "the toggle must be 0 or 1"},
        {"an unknown row", keyOf("RCA", 1, 2), {}, "no encoder for RCA here yet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)sending::signalOf(c.key, c.length);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

}  // namespace
