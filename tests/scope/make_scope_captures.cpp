// SPDX-License-Identifier: MIT
// Writes the scope's test captures into a folder: demo.txt (the demo's virtual remote for
// 8 s: presses at 1.5, 4.5 and 7.5 s), error.txt (one frame the decoder marks with an error)
// and carrier.vcd (the demo's line as a receiver channel that passes a 38 kHz carrier shows
// it, sampled at 8 MHz).
#include <cstdio>
#include <exception>
#include <string>

#include "captures.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scope_captures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        constexpr std::int64_t kDemoNs = 8'000'000'000;
        scope_test::writeCapture(folder + "/demo.txt", scope_test::demoLevels(kDemoNs));
        scope_test::writeCapture(folder + "/error.txt", scope_test::errorFrameLevels());
        constexpr double kCarrierPeriodNs = 1e9 / 38'000.0;
        constexpr double kCarrierOnNs = kCarrierPeriodNs / 3.0;
        constexpr double kSampleNs = 125.0;  // 8 MHz
        scope_test::writeCapture(
            folder + "/carrier.vcd",
            tarvik_test::withCarrier(scope_test::demoLevels(kDemoNs), kCarrierPeriodNs,
                                     kCarrierOnNs, kSampleNs));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_scope_captures: %s\n", e.what());
        return 1;
    }
    return 0;
}
