// SPDX-License-Identifier: MIT
// The timing harness's settings: its timing constants, the real-time modes and loads it
// compares, and its command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/virtual_remote.h"
#include "portlines/system_clock.h"

namespace bench::harness {

inline constexpr std::int64_t kNsPerUs = 1'000;
inline constexpr std::int64_t kNsPerMs = 1'000'000;
inline constexpr std::int64_t kNsPerS = 1'000'000'000;
inline constexpr double kNsPerUsF = 1'000.0;

// Decodes: presses every kPressPeriod, each a frame and its repeat; every RC5 call starts
// kDecodeLeadNs before a frame, and is skipped if the harness itself woke too late.
inline constexpr std::int64_t kFirstPressNs = 20 * kNsPerMs;
inline constexpr std::int64_t kDefaultPressPeriodNs = 150 * kNsPerMs;
inline constexpr std::int64_t kDefaultDecodeLeadNs = 3 * kNsPerMs;
inline constexpr std::int64_t kLatestStartNs = 200 * kNsPerUs;
inline constexpr int kFramesPerPress = 2;

// Traces: one press a while after the start, then the two quiet seconds that end it. The
// press comes from traceLeadNs to traceLeadNs + traceLeadSpreadNs after the start, spread
// evenly over the traces (steps of the golden ratio), as a user's would be.
inline constexpr std::int64_t kDefaultTraceLeadNs = 1'000 * kNsPerMs;
inline constexpr std::int64_t kDefaultTraceLeadSpreadNs = 900 * kNsPerMs;
// A press later than the quiet limit after the start would find the trace over.
inline constexpr std::int64_t kLatestTracePressNs = 1'950 * kNsPerMs;
inline constexpr std::int64_t kQuickTraceLeadNs = 20 * kNsPerMs;
inline constexpr double kGoldenRatioFraction = 0.6180339887;
// A rest before every trace, longer than the kernel's throttling period, so that one trace's
// real-time use does not count against the next one's.
inline constexpr std::int64_t kTraceRestNs = 1'100 * kNsPerMs;
inline constexpr std::int64_t kLonelyPressPeriodNs = 3'600 * kNsPerS;  // no second press
inline constexpr std::int64_t kPressSpanNs = demo::VirtualRemote::kRepeatNs + 30 * kNsPerMs;
inline constexpr std::int64_t kEdgeScanStepNs = kNsPerUs;

inline constexpr int kDefaultFrames = 300;
inline constexpr int kDefaultTraces = 5;
inline constexpr int kQuickFrames = 8;
inline constexpr int kQuickTraces = 1;
inline constexpr unsigned kWatchdogSlackS = 60;

// Real-time mode off (REALTIME is not passed on) or on with a mode of the system clock.
struct Mode {
    std::string name;
    bool realTime = false;
    portlines::RealTimeMode clockMode;
};

struct Options {
    int frames = kDefaultFrames;
    int traces = kDefaultTraces;
    std::int64_t pressPeriodNs = kDefaultPressPeriodNs;
    std::int64_t decodeLeadNs = kDefaultDecodeLeadNs;
    std::int64_t traceLeadNs = kDefaultTraceLeadNs;
    std::int64_t traceLeadSpreadNs = kDefaultTraceLeadSpreadNs;
    bool demoTiming = false;
    std::vector<Mode> modes;
    std::vector<bool> loads = {false, true};
    unsigned loadThreads = 0;  // 0: one less than there are processors
};

// A mode's name: "off", "on" (the system clock's default), or a policy with options:
// "fifo1", "rr50", "nice", "unchanged", each optionally followed by "+pin", "+lock" and
// "+breaks"; nothing for any other name.
std::optional<Mode> parseMode(std::string_view name);

// The options of the command line (argv[0] is the program), or nothing if any is unknown or
// out of its range.
std::optional<Options> parseOptions(int argc, char** argv);

void usage(std::FILE* out);

}  // namespace bench::harness
