// SPDX-License-Identifier: MIT
// Microbenchmarks of the port library's timing: the microsecond timer, one poll iteration
// (TIMEREADUS and DCD) on the demo's receiver and on a pseudo-terminal, and the overshoot
// of DELAYUS beside nanosleep of the same length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "demo/virtual_remote.h"
#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "rc5/protocol.h"
#include "stats.h"
#include "support/clock.h"
#include "support/pseudo_terminal.h"
#include "version_option.h"

namespace {

constexpr int kPortNumber = 1;
using portlines::kRealTimeOff;
using portlines::kRealTimeOn;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerS = 1'000'000'000;
constexpr benchmark::IterationCount kDelaySamples = 1'500;

using tarvik_test::monotonicNs;

// The floor of any clock-based timer: one monotonic clock read.
void BM_ClockGettime(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(monotonicNs());
    }
}
BENCHMARK(BM_ClockGettime);

void BM_TIMEREADUS(benchmark::State& state) {
    portlines::SystemClock clock;
    clock.TIMEINITUS();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clock.TIMEREADUS());
    }
}
BENCHMARK(BM_TIMEREADUS);

// One iteration of the decoder's and the trace's polling loops, through the Port interface.
void pollLoop(benchmark::State& state, portlines::Port& port) {
    port.TIMEINITUS();
    for (auto _ : state) {
        benchmark::DoNotOptimize(port.TIMEREADUS());
        benchmark::DoNotOptimize(port.DCD());
    }
}

// The demo's receiver: SystemPort over VirtualReceiver over VirtualRemote, opened once and
// polled only after the remote's first press, when every reading looks its level up in the
// press's timeline (before it, the line is idle without a look-up).
struct DemoReceiver {
    DemoReceiver() : receiver(remote, receiverClock), systemPort(receiver) {
        opened =
            systemPort.OPENCOM(portlines::windowPortText(kPortNumber)) != portlines::kOpenFailed;
        const std::int64_t firstPressNs = demo::VirtualRemote::kFirstPressNs;
        const timespec untilPress{static_cast<time_t>(firstPressNs / kNsPerS),
                                  static_cast<long>(firstPressNs % kNsPerS)};
        nanosleep(&untilPress, nullptr);
    }

    const demo::VirtualRemote remote;
    portlines::SystemClock receiverClock;
    demo::VirtualReceiver receiver;
    portlines::SystemPort systemPort;
    bool opened = false;
};

void BM_PollVirtualReceiver(benchmark::State& state) {
    static DemoReceiver demo;
    portlines::Port& port = demo.systemPort;
    benchmark::DoNotOptimize(&port);
    if (!demo.opened) {
        state.SkipWithError("the virtual receiver did not open");
        return;
    }
    pollLoop(state, port);
}
BENCHMARK(BM_PollVirtualReceiver);

// The serial lines on a pseudo-terminal opened as COM1: DCD's modem-status read fails
// there at once, so this is a clock read plus the cheapest system call the line can cost.
void BM_PollSerialPty(benchmark::State& state) {
    const tarvik_test::PtyDevice pty;
    if (!pty.ok()) {
        state.SkipWithError(pty.error().c_str());
        return;
    }
    portlines::SerialLines lines(pty.devicePrefix());
    portlines::SystemPort systemPort(lines);
    portlines::Port& port = systemPort;
    benchmark::DoNotOptimize(&port);
    if (port.OPENCOM(portlines::windowPortText(kPortNumber)) == portlines::kOpenFailed) {
        state.SkipWithError("COM1 on the pseudo-terminal did not open");
        return;
    }
    pollLoop(state, port);
    port.CLOSECOM();
}
BENCHMARK(BM_PollSerialPty);

// The pseudo-terminal's slave side opened directly, or -1 with the benchmark skipped.
int openSlaveOrSkip(benchmark::State& state, const tarvik_test::PtyDevice& pty) {
    if (!pty.ok()) {
        state.SkipWithError(pty.error().c_str());
        return -1;
    }
    const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        state.SkipWithError("the pseudo-terminal's slave did not open");
    }
    return fd;
}

// The system-call floor: the raw modem-status read on the pseudo-terminal, which fails.
void BM_TiocmgetPtyFloor(benchmark::State& state) {
    const tarvik_test::PtyDevice pty;
    const int fd = openSlaveOrSkip(state, pty);
    if (fd < 0) {
        return;
    }
    int status = 0;
    int failures = 0;
    for (auto _ : state) {
        failures += ioctl(fd, TIOCMGET, &status) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(status);
    }
    close(fd);
    state.counters["fails"] =
        benchmark::Counter(static_cast<double>(failures), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TiocmgetPtyFloor);

// The same floor with the clock read a poll iteration adds.
void BM_ClockAndTiocmgetFloor(benchmark::State& state) {
    const tarvik_test::PtyDevice pty;
    const int fd = openSlaveOrSkip(state, pty);
    if (fd < 0) {
        return;
    }
    int status = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(monotonicNs());
        benchmark::DoNotOptimize(ioctl(fd, TIOCMGET, &status));
    }
    close(fd);
}
BENCHMARK(BM_ClockAndTiocmgetFloor);

// How long past the requested time each kind of delay returns, in nanoseconds.
std::int64_t delayUsOvershootNs(portlines::SystemClock& clock, std::int64_t us) {
    const std::int64_t startNs = monotonicNs();
    clock.DELAYUS(static_cast<std::int32_t>(us));
    return monotonicNs() - startNs - us * kNsPerUs;
}

std::int64_t nanosleepOvershootNs(std::int64_t us) {
    const timespec request{0, static_cast<long>(us * kNsPerUs)};
    const std::int64_t startNs = monotonicNs();
    nanosleep(&request, nullptr);
    return monotonicNs() - startNs - us * kNsPerUs;
}

// DELAYUS(n) and nanosleep(n µs), taken in turn in the same run (the order swapped every
// sample), with or without real-time mode. Counters in nanoseconds of overshoot; the
// ratios are nanosleep's over DELAYUS's.
void BM_DelayOvershoot(benchmark::State& state) {
    const std::int64_t us = state.range(0);
    const bool realTime = state.range(1) != 0;
    portlines::SystemClock clock;
    std::vector<double> delayUs;
    std::vector<double> sleep;
    delayUs.reserve(static_cast<std::size_t>(state.max_iterations));
    sleep.reserve(static_cast<std::size_t>(state.max_iterations));
    if (realTime) {
        clock.REALTIME(kRealTimeOn);
    }
    bool delayFirst = true;
    for (auto _ : state) {
        if (delayFirst) {
            delayUs.push_back(static_cast<double>(delayUsOvershootNs(clock, us)));
            sleep.push_back(static_cast<double>(nanosleepOvershootNs(us)));
        } else {
            sleep.push_back(static_cast<double>(nanosleepOvershootNs(us)));
            delayUs.push_back(static_cast<double>(delayUsOvershootNs(clock, us)));
        }
        delayFirst = !delayFirst;
    }
    if (realTime) {
        clock.REALTIME(kRealTimeOff);
    }
    const bench::Summary busy = bench::summarize(delayUs);
    const bench::Summary slept = bench::summarize(sleep);
    state.counters["DELAYUS_med"] = busy.median;
    state.counters["DELAYUS_p99"] = busy.p99;
    state.counters["DELAYUS_max"] = busy.max;
    state.counters["nanosleep_med"] = slept.median;
    state.counters["nanosleep_p99"] = slept.p99;
    state.counters["nanosleep_max"] = slept.max;
    state.counters["ratio_med"] = busy.median > 0.0 ? slept.median / busy.median : 0.0;
    state.counters["ratio_p99"] = busy.p99 > 0.0 ? slept.p99 / busy.p99 : 0.0;
}
BENCHMARK(BM_DelayOvershoot)
    ->ArgNames({"us", "realtime"})
    ->ArgsProduct({{rc5::kQuarterBitUs, rc5::kDecoderHalfBitUs}, {0, 1}})
    ->Iterations(kDelaySamples)
    ->Unit(benchmark::kMicrosecond);

// How often a thread that only reads the clock is stopped, and for how long: what the
// machine itself (interrupts, the timer tick, a hypervisor) takes from any polling loop. Runs
// 0.9 s, less than the kernel lets a real-time thread run before throttling it.
void BM_StallsOfAClockLoop(benchmark::State& state) {
    constexpr std::int64_t kLoopNs = 900'000'000;
    constexpr std::int64_t kStallNs = 20'000;
    constexpr std::int64_t kLongStallNs = 1'000'000;
    const bool realTime = state.range(0) != 0;
    portlines::SystemClock clock;
    std::int64_t stalls = 0;
    std::int64_t longStalls = 0;
    std::int64_t longestNs = 0;
    for (auto _ : state) {
        if (realTime) {
            clock.REALTIME(kRealTimeOn);
        }
        const std::int64_t startNs = monotonicNs();
        std::int64_t lastNs = startNs;
        while (lastNs - startNs < kLoopNs) {
            const std::int64_t nowNs = monotonicNs();
            const std::int64_t gapNs = nowNs - lastNs;
            stalls += gapNs > kStallNs ? 1 : 0;
            longStalls += gapNs > kLongStallNs ? 1 : 0;
            longestNs = std::max(longestNs, gapNs);
            lastNs = nowNs;
        }
        if (realTime) {
            clock.REALTIME(kRealTimeOff);
        }
    }
    const double seconds = static_cast<double>(state.iterations()) * static_cast<double>(kLoopNs) /
                           static_cast<double>(kNsPerS);
    state.counters["stalls_20us_per_s"] = static_cast<double>(stalls) / seconds;
    state.counters["stalls_1ms_per_s"] = static_cast<double>(longStalls) / seconds;
    state.counters["longest_us"] = static_cast<double>(longestNs) / static_cast<double>(kNsPerUs);
}
BENCHMARK(BM_StallsOfAClockLoop)
    ->ArgName("realtime")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "tarvik_bench")) {
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
