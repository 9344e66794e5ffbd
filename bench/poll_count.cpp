// SPDX-License-Identifier: MIT
// A fixed number of poll iterations (TIMEREADUS and DCD through the Port interface) on the
// demo's receiver, for counting instructions: run under callgrind with N and 2N iterations,
// and the difference divided by N is one iteration's cost.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "demo/virtual_remote.h"
#include "portlines/port_text.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "version_option.h"

namespace {

constexpr int kPortNumber = 1;
constexpr std::int64_t kDefaultIterations = 100'000;
constexpr std::int64_t kNsPerS = 1'000'000'000;

// Kept out of line, so that callgrind shows the loop as a function of its own.
[[gnu::noinline]] std::int64_t pollLoop(portlines::Port& port, std::int64_t iterations) {
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < iterations; ++i) {
        sum += port.TIMEREADUS();
        sum += port.DCD();
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "poll_count")) {
        return EXIT_SUCCESS;
    }
    std::int64_t iterations = kDefaultIterations;
    if (argc > 2 ||
        (argc == 2 &&
         (std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), iterations).ec != std::errc{} ||
          iterations < 0))) {
        std::fprintf(stderr, "usage: poll_count [--version] [ITERATIONS]\n");
        return EXIT_FAILURE;
    }
    const demo::VirtualRemote remote;
    portlines::SystemClock receiverClock;
    demo::VirtualReceiver receiver(remote, receiverClock);
    portlines::SystemPort systemPort(receiver);
    portlines::Port& port = systemPort;
    if (port.OPENCOM(portlines::windowPortText(kPortNumber)) == portlines::kOpenFailed) {
        std::fprintf(stderr, "poll_count: the virtual receiver did not open\n");
        return EXIT_FAILURE;
    }
    // After the remote's first press every reading looks its level up in the press's
    // timeline; before it, the line is idle without a look-up.
    const std::int64_t firstPressNs = demo::VirtualRemote::kFirstPressNs;
    const timespec untilPress{static_cast<time_t>(firstPressNs / kNsPerS),
                              static_cast<long>(firstPressNs % kNsPerS)};
    nanosleep(&untilPress, nullptr);
    port.TIMEINITUS();
    const std::int64_t sum = pollLoop(port, iterations);
    port.CLOSECOM();
    std::printf("%lld iterations (checksum %lld)\n", static_cast<long long>(iterations),
                static_cast<long long>(sum));
    return EXIT_SUCCESS;
}
