// SPDX-License-Identifier: MIT
// Timing harness: the real decoder and the real trace against the demo's receiver on the
// system clock, so that every stall of the polling becomes a real error. For real-time mode
// off and on, without and with every other core kept busy, it prints the decode success,
// the trace's duration error against the remote's own timeline, the longest gap between
// two polls and the stalls over 20 µs. Bounded in time; --quick is a smoke run.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "busy_load.h"
#include "demo/virtual_remote.h"
#include "harness_options.h"
#include "portlines/port_text.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "probe_port.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"
#include "stats.h"
#include "support/thread_state.h"
#include "trace/recorder.h"
#include "trace/trace_text.h"
#include "version_option.h"

namespace {

using namespace bench::harness;  // its settings and command line
using tarvik_test::currentThreadState;
using tarvik_test::ThreadState;

constexpr int kPortNumber = 1;
// Keys of every kind of address and command; an odd count, so that each key is sent with
// both toggle values.
const std::vector<demo::Key>& harnessKeys() {
    static const std::vector<demo::Key> keys = {{5, 12}, {0, 16},  {31, 63}, {21, 42},
                                                {10, 0}, {17, 33}, {3, 21}};
    return keys;
}

struct Setting {
    Mode mode;
    bool loaded = false;
};

struct DecodeFigures {
    int frames = 0;
    int right = 0;
    int missedStarts = 0;
    std::int64_t maxPollGapNs = 0;
    std::int64_t maxExcessNs = 0;
    std::int64_t stalls = 0;
    std::int64_t maxStallsPerFrame = 0;
    std::int64_t longStalls = 0;
    std::int64_t maxRealTimeNs = 0;
    int notRestored = 0;  // decodes after which the thread was not as before
};

struct TraceFigures {
    int traces = 0;
    int right = 0;  // every level in its place, none lost or added
    std::vector<double> absErrorUs;
    std::vector<double> signedErrorUs;
    std::int64_t maxPollGapNs = 0;
    std::int64_t stalls = 0;
    std::int64_t longStalls = 0;
    std::vector<bench::ProbeWindow::LongStall> longStallTimes;
    int notRestored = 0;
};

// The demo's receiver on the system clock, seen through the probe.
struct Rig {
    explicit Rig(const demo::VirtualRemote& remote)
        : receiver(remote, receiverClock), systemPort(receiver), probe(systemPort) {}

    portlines::SystemClock receiverClock;
    demo::VirtualReceiver receiver;
    portlines::SystemPort systemPort;
    bench::ProbePort probe;
};

rc5::EncoderTiming remoteTiming(const Options& options) {
    return options.demoTiming ? demo::demoTiming() : rc5::EncoderTiming{};
}

void sleepUntil(portlines::SystemClock& clock, std::int64_t targetNs) {
    for (;;) {
        const std::int64_t leftNs = targetNs - clock.nowNs();
        if (leftNs <= 0) {
            return;
        }
        const timespec request{static_cast<time_t>(leftNs / kNsPerS),
                               static_cast<long>(leftNs % kNsPerS)};
        nanosleep(&request, nullptr);
    }
}

// Opens the receiver; its time starts now, at originNs on the receiver's clock.
std::int64_t openReceiver(Rig& rig) {
    const std::int64_t originNs = rig.receiverClock.nowNs();
    if (rig.probe.OPENCOM(portlines::windowPortText(kPortNumber)) == portlines::kOpenFailed) {
        std::fprintf(stderr, "timing_harness: the virtual receiver did not open\n");
        std::exit(EXIT_FAILURE);
    }
    return originNs;
}

// Decodes for every mode, taken in turn frame by frame, so that each mode meets the same
// conditions of the machine; frames × modes decodes in all.
std::vector<DecodeFigures> runDecodes(const Options& options, const std::vector<Mode>& modes) {
    const demo::VirtualRemote remote(harnessKeys(), remoteTiming(options), kFirstPressNs,
                                     options.pressPeriodNs);
    Rig rig(remote);
    const std::int64_t originNs = openReceiver(rig);
    const ThreadState baseline = currentThreadState();

    std::vector<DecodeFigures> figuresOf(modes.size());
    const int attempts = options.frames * static_cast<int>(modes.size());
    int attempt = 0;
    for (std::int64_t press = 0; attempt < attempts; ++press) {
        const rc5::Frame sent = remote.frameOfPress(press);
        for (int repeat = 0; repeat < kFramesPerPress && attempt < attempts; ++repeat) {
            // Modes take frames in turn, shifted by one every press, so that each mode
            // decodes first frames and repeats alike (they follow waits of different length).
            const std::size_t modeIndex = static_cast<std::size_t>(press + repeat) % modes.size();
            const Mode& mode = modes[modeIndex];
            DecodeFigures& figures = figuresOf[modeIndex];
            ++attempt;
            rig.systemPort.clock().setRealTimeMode(mode.clockMode);
            rig.probe.setRealTimePassed(mode.realTime);

            const std::int64_t frameNs =
                originNs + remote.pressTimeNs(press) + repeat * demo::VirtualRemote::kRepeatNs;
            sleepUntil(rig.receiverClock, frameNs - options.decodeLeadNs);
            if (rig.receiverClock.nowNs() > frameNs - kLatestStartNs) {
                ++figures.missedStarts;  // the harness woke too late; not the decoder's fault
                continue;
            }
            rig.probe.startWindow();
            rc5::FrameResult result;
            rc5::RC5(rig.probe, result);
            figures.notRestored += currentThreadState() == baseline ? 0 : 1;
            const bench::ProbeWindow& window = rig.probe.window();
            // Both clocks are the monotonic clock. A first poll after the frame began (the
            // switch to real-time mode took that long) is the harness's lateness as well.
            if (window.firstPollNs > frameNs - kLatestStartNs) {
                ++figures.missedStarts;
                continue;
            }

            ++figures.frames;
            if (result == sent) {
                ++figures.right;
            }
            figures.maxPollGapNs = std::max(figures.maxPollGapNs, window.maxPollGapNs);
            figures.maxExcessNs = std::max(figures.maxExcessNs, window.maxExcessNs);
            figures.stalls += window.stalls;
            figures.maxStallsPerFrame = std::max(figures.maxStallsPerFrame, window.stalls);
            figures.longStalls += window.longStalls;
            figures.maxRealTimeNs = std::max(figures.maxRealTimeNs, window.maxRealTimeNs);
        }
    }
    rig.probe.CLOSECOM();
    return figuresOf;
}

struct Level {
    std::int16_t level;
    std::int64_t durationNs;
};

// The levels of the remote's first press, from its first burst to its last, found from
// the remote's own level function: a coarse scan, then each change to the nanosecond.
std::vector<Level> pressLevels(const demo::VirtualRemote& remote) {
    const std::int64_t startNs = remote.pressTimeNs(0);
    const std::int64_t endNs = startNs + kPressSpanNs;
    std::vector<std::int64_t> edges = {startNs};
    std::vector<std::int16_t> levels = {remote.levelAt(startNs)};
    for (std::int64_t t = startNs + kEdgeScanStepNs; t <= endNs; t += kEdgeScanStepNs) {
        if (remote.levelAt(t) == levels.back()) {
            continue;
        }
        std::int64_t before = t - kEdgeScanStepNs;  // still the old level
        std::int64_t after = t;                     // already the new one
        while (after - before > 1) {
            const std::int64_t middle = before + (after - before) / 2;
            if (remote.levelAt(middle) == levels.back()) {
                before = middle;
            } else {
                after = middle;
            }
        }
        edges.push_back(after);
        levels.push_back(remote.levelAt(after));
    }
    std::vector<Level> press;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        press.push_back({levels[i], edges[i + 1] - edges[i]});
    }
    return press;
}

// Traces for every mode, taken in turn; each mode's traces have the same press times.
std::vector<TraceFigures> runTraces(const Options& options, const std::vector<Mode>& modes) {
    std::vector<TraceFigures> figuresOf(modes.size());
    const std::vector<demo::Key>& keys = harnessKeys();
    const ThreadState baseline = currentThreadState();
    const int rounds = options.traces;
    for (int round = 0; round < rounds; ++round) {
        const double phase = std::fmod(round * kGoldenRatioFraction, 1.0);
        const std::int64_t leadNs =
            options.traceLeadNs +
            static_cast<std::int64_t>(phase * static_cast<double>(options.traceLeadSpreadNs));
        const demo::VirtualRemote remote({keys[static_cast<std::size_t>(round) % keys.size()]},
                                         remoteTiming(options), leadNs, kLonelyPressPeriodNs);
        const std::vector<Level> truth = pressLevels(remote);
        for (std::size_t k = 0; k < modes.size(); ++k) {
            // Each round starts with the next mode, so that no mode always comes first.
            const std::size_t modeIndex = (static_cast<std::size_t>(round) + k) % modes.size();
            const Mode& mode = modes[modeIndex];
            TraceFigures& figures = figuresOf[modeIndex];
            const timespec rest{static_cast<time_t>(kTraceRestNs / kNsPerS),
                                static_cast<long>(kTraceRestNs % kNsPerS)};
            nanosleep(&rest, nullptr);
            Rig rig(remote);
            rig.systemPort.clock().setRealTimeMode(mode.clockMode);
            rig.probe.setRealTimePassed(mode.realTime);
            openReceiver(rig);

            rig.probe.startWindow();
            std::int16_t lastLevel = 0;
            const std::string text = trace::DetAusw(rig.probe, lastLevel);
            rig.probe.REALTIME(portlines::kRealTimeOff);  // the trace leaves real-time mode on
            figures.notRestored += currentThreadState() == baseline ? 0 : 1;
            const bench::ProbeWindow window = rig.probe.window();
            rig.probe.CLOSECOM();

            // The first line is the wait for the press; the others are the press's levels.
            const std::vector<trace::TraceLine> lines =
                trace::readTrace(text).value_or(std::vector<trace::TraceLine>{});
            ++figures.traces;
            bool right = lines.size() == truth.size() + 1;
            for (std::size_t i = 0; right && i < truth.size(); ++i) {
                right = lines[i + 1].level == truth[i].level;
            }
            if (right) {
                ++figures.right;
                for (std::size_t i = 0; i < truth.size(); ++i) {
                    const double errorUs = static_cast<double>(lines[i + 1].durationUs) -
                                           static_cast<double>(truth[i].durationNs) / kNsPerUsF;
                    figures.signedErrorUs.push_back(errorUs);
                    figures.absErrorUs.push_back(std::abs(errorUs));
                }
            }
            figures.maxPollGapNs = std::max(figures.maxPollGapNs, window.maxPollGapNs);
            figures.stalls += window.stalls;
            figures.longStalls += window.longStalls;
            figures.longStallTimes.insert(figures.longStallTimes.end(),
                                          window.firstLongStalls.begin(),
                                          window.firstLongStalls.end());
        }
    }
    return figuresOf;
}

std::string firstLineOf(const char* path, std::string_view key) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (key.empty() || line.rfind(key, 0) == 0) {
            return line;
        }
    }
    return "?";
}

void printMachine() {
    const std::string model = firstLineOf("/proc/cpuinfo", "model name");
    const std::size_t colon = model.find(':');
    std::printf("machine: %ld processors, %s, kernel %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                colon == std::string::npos ? model.c_str() : model.c_str() + colon + 2,
                firstLineOf("/proc/sys/kernel/osrelease", "").c_str());
    std::printf("kernel.sched_rt_runtime_us = %s of sched_rt_period_us = %s; load average %s\n",
                firstLineOf("/proc/sys/kernel/sched_rt_runtime_us", "").c_str(),
                firstLineOf("/proc/sys/kernel/sched_rt_period_us", "").c_str(),
                firstLineOf("/proc/loadavg", "").c_str());
}

const char* loadName(bool loaded) {
    return loaded ? "busy" : "idle";
}

double us(std::int64_t ns) {
    return static_cast<double>(ns) / kNsPerUsF;
}

double percent(int part, int whole) {
    constexpr double kPercent = 100.0;
    return whole == 0 ? 0.0 : kPercent * part / whole;
}

struct Row {
    Setting setting;
    DecodeFigures decodes;
    TraceFigures traces;
    bool restored = true;
};

void printTables(const std::vector<Row>& rows, unsigned loadThreads) {
    std::printf("Decodes (busy: %u spinning threads)\n\n", loadThreads);
    std::printf(
        "| real-time | load | frames | decoded right | late starts | longest poll gap "
        "(µs) | longest call excess (µs) | stalls > 20 µs per frame (mean / max) | "
        "stops > 10 ms | longest REALTIME (µs) |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows) {
        const DecodeFigures& d = row.decodes;
        std::printf("| %s | %s | %d | %.2f %% | %d | %.1f | %.1f | %.2f / %lld | %lld | %.1f |\n",
                    row.setting.mode.name.c_str(), loadName(row.setting.loaded), d.frames,
                    percent(d.right, d.frames), d.missedStarts, us(d.maxPollGapNs),
                    us(d.maxExcessNs),
                    d.frames == 0 ? 0.0 : static_cast<double>(d.stalls) / d.frames,
                    static_cast<long long>(d.maxStallsPerFrame),
                    static_cast<long long>(d.longStalls), us(d.maxRealTimeNs));
    }

    std::printf("\nTraces (duration error against the remote's timeline, first line skipped)\n\n");
    std::printf(
        "| real-time | load | traces right | levels | error median (µs) | error p99 "
        "(µs) | error max (µs) | signed median (µs) | longest poll gap (µs) | stalls > "
        "20 µs per trace | stops > 10 ms |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows) {
        const TraceFigures& t = row.traces;
        const bench::Summary error = bench::summarize(t.absErrorUs);
        const bench::Summary signedError = bench::summarize(t.signedErrorUs);
        std::printf("| %s | %s | %d/%d | %zu | %.3f | %.3f | %.3f | %.3f | %.1f | %.1f | %lld |\n",
                    row.setting.mode.name.c_str(), loadName(row.setting.loaded), t.right, t.traces,
                    error.count, error.median, error.p99, error.max, signedError.median,
                    us(t.maxPollGapNs),
                    t.traces == 0 ? 0.0 : static_cast<double>(t.stalls) / t.traces,
                    static_cast<long long>(t.longStalls));
    }

    constexpr std::size_t kShownStops = 6;
    std::printf("\n");
    for (const Row& row : rows) {
        const std::vector<bench::ProbeWindow::LongStall>& stops = row.traces.longStallTimes;
        for (std::size_t k = 0; k < std::min(stops.size(), kShownStops); ++k) {
            std::printf("stop in a trace, %s, %s: %.1f ms at %.3f s\n",
                        row.setting.mode.name.c_str(), loadName(row.setting.loaded),
                        static_cast<double>(stops[k].lengthNs) / kNsPerMs,
                        static_cast<double>(stops[k].atNs) / kNsPerS);
        }
        if (!row.restored) {
            std::printf("NOT RESTORED: %s, %s: real-time mode off left the thread changed\n",
                        row.setting.mode.name.c_str(), loadName(row.setting.loaded));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "timing_harness")) {
        return EXIT_SUCCESS;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        usage(stdout);
        return EXIT_SUCCESS;
    }
    const std::optional<Options> parsed = parseOptions(argc, argv);
    if (!parsed) {
        usage(stderr);
        return EXIT_FAILURE;
    }
    const Options& options = *parsed;

    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    const unsigned loadThreads = options.loadThreads != 0 ? options.loadThreads : processors - 1;
    // Each frame takes half a press period; each trace its lead, the press and the quiet.
    const double framesS = static_cast<double>(options.frames) *
                           static_cast<double>(options.pressPeriodNs) / kFramesPerPress / kNsPerS;
    const double tracesS =
        options.traces *
        (static_cast<double>(options.traceLeadNs + kPressSpanNs + trace::kQuietLimitUs * kNsPerUs) +
         static_cast<double>(options.traceLeadSpreadNs) / 2.0) /
        kNsPerS;
    const double plannedS =
        static_cast<double>(options.loads.size() * options.modes.size()) * (framesS + tracesS);
    // A stuck run ends here at the latest, whatever it is doing.
    alarm(static_cast<unsigned>(2.0 * plannedS) + kWatchdogSlackS);

    printMachine();
    std::printf(
        "%d frames and %d traces per setting, presses every %lld ms, decodes start %lld "
        "ms before a frame, trace presses %lld to %lld ms after the start, %s timing; "
        "about %.0f s\n\n",
        options.frames, options.traces, static_cast<long long>(options.pressPeriodNs / kNsPerMs),
        static_cast<long long>(options.decodeLeadNs / kNsPerMs),
        static_cast<long long>(options.traceLeadNs / kNsPerMs),
        static_cast<long long>((options.traceLeadNs + options.traceLeadSpreadNs) / kNsPerMs),
        options.demoTiming ? "the demo's" : "nominal", plannedS);
    std::fflush(stdout);

    std::vector<Row> rows;
    const auto started = std::chrono::steady_clock::now();
    for (const bool loaded : options.loads) {
        const ThreadState before = currentThreadState();
        std::unique_ptr<bench::BusyLoad> load;
        if (loaded) {
            load = std::make_unique<bench::BusyLoad>(loadThreads);
        }
        const std::vector<DecodeFigures> decodes = runDecodes(options, options.modes);
        const std::vector<TraceFigures> traces = runTraces(options, options.modes);
        load.reset();
        const bool restored = currentThreadState() == before;
        for (std::size_t m = 0; m < options.modes.size(); ++m) {
            rows.push_back({{options.modes[m], loaded},
                            decodes[m],
                            traces[m],
                            restored && decodes[m].notRestored == 0 && traces[m].notRestored == 0});
            std::fprintf(stderr, "%s, %s: %d/%d decoded, %d/%d traces right\n",
                         options.modes[m].name.c_str(), loadName(loaded), decodes[m].right,
                         decodes[m].frames, traces[m].right, traces[m].traces);
        }
    }
    const double tookS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    printTables(rows, loadThreads);
    std::printf("\ntook %.1f s\n", tookS);
    const bool allRestored =
        std::all_of(rows.begin(), rows.end(), [](const Row& row) { return row.restored; });
    return allRestored ? EXIT_SUCCESS : EXIT_FAILURE;
}
