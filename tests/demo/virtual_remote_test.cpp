// SPDX-License-Identifier: MIT
// The demo's virtual remote and receiver: the keys it sends, decoded from its line, the
// toggle bit flipping with each press, and the receiver's time.
#include "demo/virtual_remote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "portlines/port_text.h"
#include "portlines/sim_port.h"
#include "rc5/decoder.h"
#include "support/fake_time.h"

namespace demo {
namespace {

using rc5::EncoderTiming;
using rc5::Frame;
using rc5::FrameResult;
using rc5::RC5;
using rc5::resultLine;

constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

// One port runs through the whole table, so its clock carries on from row to row and the rows must
// stay in time order. Seven starts lie 1 ms ahead of a press, for example 4,499 ms for the one at
// 4,500 ms. The repeat's row starts 50 ms after press 0 and expects the same toggle bit, since a
// repeat is not a new press.
TEST(VirtualRemoteTest, DecodesTheKeyOfEachPress) {
    const VirtualRemote remote;
    portlines::SimPort port(remote);
    port.setLogging(false);

    struct Case {
        const char* name;
        std::int64_t decodeStartNs;  // from the moment the port was opened
        std::int16_t ctr, adr, dat;
    };
    const Case cases[] = {
        {"press 0", 1'499 * kNsPerMs, 1, 5, 12},
        {"press 0's repeat", 1'550 * kNsPerMs, 1, 5, 12},
        {"press 1", 4'499 * kNsPerMs, 0, 5, 1},
        {"press 2", 7'499 * kNsPerMs, 1, 5, 2},
        {"press 3", 10'499 * kNsPerMs, 0, 0, 16},
        {"press 4", 13'499 * kNsPerMs, 1, 5, 3},
        {"press 5: the first key with the other toggle bit", 16'499 * kNsPerMs, 0, 5, 12},
        {"press 6", 19'499 * kNsPerMs, 1, 5, 1},
    };
    for (const Case& c : cases) {
        // A decode moves the port's clock too. If it ran past the next row's start, the wait below
        // would be negative, so the test stops here instead.
        ASSERT_GE(c.decodeStartNs, port.nowNs()) << c.name;
        // The wait is worked out from the clock as the last decode left it. Gaps of about 3 s are
        // some 3,000,000 us, well within 32 bits.
        port.DELAYUS(static_cast<std::int32_t>((c.decodeStartNs - port.nowNs()) / kNsPerUs));
        FrameResult result;
        RC5(port, result);
        EXPECT_EQ(resultLine(result), resultLine(FrameResult{c.ctr, c.adr, c.dat})) << c.name;
    }
}

TEST(VirtualRemoteTest, PressTimesAndFrames) {
    const VirtualRemote remote;
    struct Case {
        std::int64_t index;
        std::int64_t timeNs;
        Frame frame;
    };
    // Presses come every 3,000 ms from 1,500 ms, so press 13 is at 1,500 + 13 * 3,000 = 40,500 ms.
    // Five keys go round, and 13 leaves remainder 3, the key {0, 16}. Even presses carry toggle 1
    // and odd ones 0; with an odd number of keys, a key's toggle bit therefore differs from one
    // round to the next.
    const Case cases[] = {
        {0, 1'500 * kNsPerMs, {1, 5, 12}},   {1, 4'500 * kNsPerMs, {0, 5, 1}},
        {2, 7'500 * kNsPerMs, {1, 5, 2}},    {3, 10'500 * kNsPerMs, {0, 0, 16}},
        {4, 13'500 * kNsPerMs, {1, 5, 3}},   {5, 16'500 * kNsPerMs, {0, 5, 12}},
        {10, 31'500 * kNsPerMs, {1, 5, 12}}, {13, 40'500 * kNsPerMs, {0, 0, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote.pressTimeNs(c.index), c.timeNs) << "press " << c.index;
        const Frame f = remote.frameOfPress(c.index);
        EXPECT_EQ(f.Ctr, c.frame.Ctr) << "press " << c.index;
        EXPECT_EQ(f.Adr, c.frame.Adr) << "press " << c.index;
        EXPECT_EQ(f.Dat, c.frame.Dat) << "press " << c.index;
    }
}

TEST(VirtualRemoteTest, LineOfAPressAndItsRepeat) {
    EncoderTiming timing;
    // With 1 ms half bits, the times below can be counted by hand. A press time marks the first
    // burst, the second half of start bit 1. Start bit 2 then fills 1 to 3 ms and the toggle bit's
    // first half 3 to 4 ms, so 3.5 ms samples its middle. The 14 bits end 27 ms after the press
    // time, not 28, as the quiet first half comes before it.
    timing.halfBitUs = 1'000.0;
    const std::int64_t firstNs = 10 * kNsPerMs;
    const std::int64_t periodNs = 1'000 * kNsPerMs;
    const VirtualRemote remote({{1, 2}}, timing, firstNs, periodNs);
    const std::int64_t repeatNs = firstNs + VirtualRemote::kRepeatNs;
    // The toggle bit's first half: a burst for 0, quiet for 1.
    const std::int64_t toggleFirstHalfNs = 3'500 * kNsPerUs;

    struct Case {
        const char* name;
        std::int64_t timeNs;
        std::int16_t level;
    };
    // The pairs 1 ns apart pin the edges: the line is still 1 at firstNs - 1 and already 0 at
    // firstNs.
    const Case cases[] = {
        {"before the port was opened", -1, 1},
        {"before the first press", firstNs - 1, 1},
        {"the first burst", firstNs, 0},
        {"press 0 sends toggle 1", firstNs + toggleFirstHalfNs, 1},
        {"between frame and repeat", repeatNs - 1, 1},
        {"the repeat's first burst", repeatNs, 0},
        {"the repeat keeps the toggle bit", repeatNs + toggleFirstHalfNs, 1},
        {"after the repeat", repeatNs + 27 * kNsPerMs, 1},
        {"before the next press", firstNs + periodNs - 1, 1},
        {"the next press", firstNs + periodNs, 0},
        {"press 1 sends toggle 0", firstNs + periodNs + toggleFirstHalfNs, 0},
        {"press 2 sends toggle 1", firstNs + 2 * periodNs + toggleFirstHalfNs, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(remote.levelAt(c.timeNs), c.level) << c.name;
    }
}

using tarvik_test::FakeTime;

TEST(VirtualReceiverTest, ShowsTheRemoteFromTheFirstOpen) {
    EncoderTiming timing;
    timing.halfBitUs = 1'000.0;
    const std::int64_t firstNs = 1 * kNsPerMs;
    const std::int64_t periodNs = 3'000 * kNsPerMs;
    const VirtualRemote remote({{5, 12}}, timing, firstNs, periodNs);
    FakeTime time;
    VirtualReceiver receiver(remote, time);

    // The clock is well away from zero before the open, so a receiver that used clock time as the
    // remote's time would fail the checks below.
    time.now = 7'000 * kNsPerMs;
    EXPECT_EQ(receiver.dcd(), 1) << "never opened";

    portlines::PortSettings odd;
    odd.portNumber = 9;
    odd.baud = 1;
    EXPECT_EQ(receiver.open(odd),
              portlines::OpenResult::Opened);  // the remote's time starts at 7 s
    EXPECT_EQ(receiver.dcd(), 1) << "before the first press";
    time.now = 7'000 * kNsPerMs + firstNs;
    EXPECT_EQ(receiver.dcd(), 0) << "the first burst";
    time.now += 1'000 * kNsPerUs;
    EXPECT_EQ(receiver.dcd(), 1) << "start bit 2's quiet half";
    time.now += 1'000 * kNsPerUs;
    EXPECT_EQ(receiver.dcd(), 0) << "start bit 2's burst";

    receiver.close();
    EXPECT_EQ(receiver.dcd(), 1) << "closed during a burst";

    // Reopened at 17 s, 10 s into the remote's time: a restarted remote would show its
    // first burst 1 ms later, the running one is between presses 3 and 4.
    time.now = 17'000 * kNsPerMs;
    EXPECT_EQ(receiver.open({}), portlines::OpenResult::Opened);
    time.now += firstNs;
    EXPECT_EQ(receiver.dcd(), 1) << "reopened: the remote's time ran on";
    // Press 4 is 1 + 4 * 3,000 = 12,001 ms into the remote's time, so the clock reads 19,001 ms,
    // still counted from the first open at 7 s.
    time.now = 7'000 * kNsPerMs + remote.pressTimeNs(4);
    EXPECT_EQ(receiver.dcd(), 0) << "press 4's first burst";
    receiver.setTxd(true);
    receiver.setRts(true);
    receiver.setDtr(true);
    EXPECT_EQ(receiver.dcd(), 0) << "the output lines change nothing";
}

// The receiver remembers the level it last looked up and how long it holds; polled at any
// pace, forwards or backwards, it must show exactly the line the presses make.
TEST(VirtualReceiverTest, RememberedLevelsFollowTheLineOfThePresses) {
    EncoderTiming timing;
    timing.halfBitUs = 900.0;
    timing.burstWideningUs = 60.0;
    const std::int64_t firstNs = 2 * kNsPerMs;
    const std::int64_t periodNs = 150 * kNsPerMs;
    // Three keys for four presses: press 3 sends the first key again, now with toggle 0.
    const VirtualRemote remote({{5, 12}, {0, 63}, {31, 0}}, timing, firstNs, periodNs);

    // The same presses, laid out one after another by the encoder alone.
    portlines::Timeline expected;
    constexpr int kPresses = 4;
    for (int press = 0; press < kPresses; ++press) {
        const std::int64_t pressNs = remote.pressTimeNs(press);
        // Idle line up to the press. The gap is measured from where the timeline really ends, so
        // rounding in one frame's length does not shift the next.
        expected.add(1, static_cast<double>(pressNs - expected.endNs()) / kNsPerUs);
        appendFrame(expected, remote.frameOfPress(press), timing);
        const std::int64_t repeatNs = pressNs + VirtualRemote::kRepeatNs;
        expected.add(1, static_cast<double>(repeatNs - expected.endNs()) / kNsPerUs);
        appendFrame(expected, remote.frameOfPress(press), timing);
    }
    // Press 4 is not laid out, so polling must stay below its time, 2 + 4 * 150 = 602 ms.
    const std::int64_t endNs = remote.pressTimeNs(kPresses);

    struct Case {
        const char* name;
        std::int64_t stepNs;
    };
    const Case cases[] = {
        {"polled every 1013 ns", 1013},
        {"polled every 7 us", 7 * kNsPerUs},
        {"polled every 450 us, about a quarter bit", 450 * kNsPerUs},
        {"polled backwards every 3 us", -3 * kNsPerUs},
    };
    for (const Case& c : cases) {
        FakeTime time;
        VirtualReceiver receiver(remote, time);
        // The open has to fall at clock 0, because t below serves both as the clock and as the
        // time on the expected line.
        ASSERT_EQ(receiver.open({}), portlines::OpenResult::Opened);
        const std::int64_t step = c.stepNs;
        int mismatches = 0;
        // A negative step starts at the last nanosecond before endNs and runs down to 0, so
        // remembered levels are also left through their earlier edge.
        for (std::int64_t t = step > 0 ? 0 : endNs - 1; t >= 0 && t < endNs; t += step) {
            time.now = t;
            // The count goes up at each mismatch, but the first three alone are reported, which
            // keeps a broken line from flooding the output.
            if (receiver.dcd() != expected.levelAt(t) && ++mismatches <= 3) {
                ADD_FAILURE() << c.name << ": at " << t << " ns";
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
}

}  // namespace
}  // namespace demo
