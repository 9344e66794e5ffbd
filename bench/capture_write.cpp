// SPDX-License-Identifier: MIT
// Writing sigrok sessions: the cost follows a capture's changes, not its samples. A trace text
// of one line of the longest duration (35 min 47 s, 2,147,483,647 samples at 1 MHz) written as
// a session, against the demo's virtual remote for 60 s at 1 MHz (60 M samples, a key press
// every 3 s). Medians of several runs; the ratio comes from this one run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/files.h"
#include "demo_session.h"
#include "stats.h"
#include "version_option.h"

namespace {

constexpr std::int64_t kDemoNs = 60'000'000'000;            // 60 s
constexpr std::int64_t kSampleNs = 1000;                    // 1 MHz
constexpr std::int64_t kLongestLineNs = 2'147'483'647'000;  // one trace line: 2^31 - 1 us
constexpr std::int64_t kHalfBitNs = 889'000;
constexpr int kRuns = 5;
constexpr double kMsPerS = 1e3;
constexpr double kGoal = 1.0;  // the quiet half hour costs no more than the minute of presses

void writeLongLine(const std::string& path) {
    const auto writer =
        capture::createCaptureFile(path, capture::CaptureInfo{"bench", "IR", kSampleNs});
    writer->append(capture::Level{1, 0, kLongestLineNs});
    writer->append(capture::Level{0, kLongestLineNs, kHalfBitNs});
    writer->commit();
}

double medianSeconds(const std::function<void()>& work) {
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return bench::summarize(seconds).median;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "capture_write")) {
        return 0;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tarvik-capture-write-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string demo = (folder / "demo.sr").string();
    const std::string quiet = (folder / "quiet.sr").string();
    const double demoS = medianSeconds([&] { bench::writeDemoCapture(demo, kDemoNs, kSampleNs); });
    const double quietS = medianSeconds([&] { writeLongLine(quiet); });
    std::printf("demo, 60 s at 1 MHz (60 M samples):      %8.1f ms, %.1f KiB\n", demoS * kMsPerS,
                static_cast<double>(std::filesystem::file_size(demo)) / 1024.0);
    std::printf("one trace line, 2147 s at 1 MHz (2.1 G): %8.1f ms, %.1f KiB\n", quietS * kMsPerS,
                static_cast<double>(std::filesystem::file_size(quiet)) / 1024.0);
    std::printf("ratio %.3f (goal <= %.1f)\n", quietS / demoS, kGoal);
    std::filesystem::remove_all(folder);
    return quietS / demoS <= kGoal ? 0 : 1;
}
