// SPDX-License-Identifier: MIT
// Reading a long sigrok session: a 60 s capture of the demo's virtual remote at 1 MHz (60 M
// samples), made here, read to levels by Tarvik against only inflating its chunks (the
// floor) and against sigrok-cli's RC-5 decoder when it is installed; and the memory a
// reading holds. Medians of several runs; the ratios come from this one run.
#include <minizip/unzip.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/carrier.h"
#include "capture/files.h"
#include "demo_session.h"
#include "stats.h"
#include "version_option.h"

namespace {

// One sample each 1,000 ns over 60,000,000,000 ns makes the 60,000,000 samples. The session's file
// name and the first printed line spell out 60 s and 1 MHz as plain text, so they have to change
// together with these two values.
constexpr std::int64_t kCaptureNs = 60'000'000'000;  // 60 s
constexpr std::int64_t kSampleNs = 1000;             // 1 MHz
constexpr int kRuns = 5;
constexpr std::size_t kBlockLevels = 4096;
constexpr std::size_t kInflateBytes = std::size_t{256} * 1024;
constexpr double kMsPerS = 1e3;

void makeSession(const std::string& path) {
    bench::writeDemoCapture(path, kCaptureNs, kSampleNs);
}

struct Read {
    std::size_t levels = 0;
    std::int64_t endNs = 0;
};

// Both settings of merge go through the same loop; merging only puts a CarrierMerger between the
// file and the loop. The merger is built on the open file, so file is declared first and destroyed
// last.
Read readWithTarvik(const std::string& path, bool merge) {
    const std::unique_ptr<capture::LevelStream> file = capture::openCaptureFile(path);
    std::optional<capture::CarrierMerger> merger;
    capture::LevelStream* stream = file.get();
    if (merge) {
        stream = &merger.emplace(*file);
    }
    Read read;
    std::vector<capture::Level> levels;
    // Emptying the vector after each block keeps its storage and makes size() count only new
    // levels. The use of back() relies on read leaving at least one level whenever it returns
    // true.
    while (stream->read(levels, kBlockLevels)) {
        read.levels += levels.size();
        read.endNs = levels.back().startNs + levels.back().lengthNs;
        levels.clear();
    }
    return read;
}

// The floor: every logic chunk inflated (and its checksum checked), nothing more.
std::size_t inflateOnly(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    std::vector<char> buffer(kInflateBytes);
    std::size_t bytes = 0;
    // The archive's chunks are named logic-1-1, logic-1-2 and so on, and the first name that
    // cannot be found or opened ends the count, so the number of chunks need not be known.
    for (int chunk = 1;; ++chunk) {
        const std::string name = "logic-1-" + std::to_string(chunk);
        if (unzLocateFile(zip, name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK) {
            break;
        }
        for (int got = unzReadCurrentFile(zip, buffer.data(), kInflateBytes); got > 0;
             got = unzReadCurrentFile(zip, buffer.data(), kInflateBytes)) {
            bytes += static_cast<std::size_t>(got);
        }
        // minizip compares the checksum when an entry is closed, and only if it was read to its
        // end, which is why the loop above goes on until nothing is left.
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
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

// The peak resident memory of one reading, in a process of its own so that making the file
// does not count.
long peakReadingKiB(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        readWithTarvik(path, true);
        // Leaves without flushing stdio, so text the parent had printed but not yet written out
        // does not appear twice.
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    // Asks for the usage of this one child; the total over all children would also cover the
    // sigrok-cli runs made earlier. Linux gives ru_maxrss in KiB.
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "capture_read")) {
        return 0;
    }
    // The process id keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tarvik-capture-read-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "remote-60s-1MHz.sr").string();
    makeSession(path);
    std::printf("session: 60 s at 1 MHz (60 M samples), %.1f KiB zipped\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1024.0);

    const Read read = readWithTarvik(path, false);
    std::printf("levels: %zu, capture %.3f s, inflated %zu bytes\n", read.levels,
                static_cast<double>(read.endNs) / 1e9, inflateOnly(path));

    const double floor = medianSeconds([&] { inflateOnly(path); });
    const double tarvik = medianSeconds([&] { readWithTarvik(path, false); });
    const double merged = medianSeconds([&] { readWithTarvik(path, true); });
    std::printf("inflate only (floor):           %8.1f ms\n", floor * kMsPerS);
    std::printf("Tarvik read:                    %8.1f ms  (%.2fx the floor; goal 1.3x)\n",
                tarvik * kMsPerS, tarvik / floor);
    std::printf("Tarvik read + carrier merging:  %8.1f ms  (%.2fx the floor)\n", merged * kMsPerS,
                merged / floor);

    // The shell returns a non-zero status when it cannot find the program, which selects the
    // message without a comparison.
    if (std::system("sigrok-cli --version >/dev/null 2>&1") == 0) {
        const std::string command =
            "sigrok-cli -i '" + path + "' -P ir_rc5:ir=IR -A ir_rc5=fields >/dev/null 2>&1";
        // This time includes starting a shell and the program, unlike the readings above, which
        // run inside this process. The ratio is taken to the merged reading: 3,000 ms against 150
        // ms prints 20.0x.
        const double sigrok = medianSeconds([&] { (void)std::system(command.c_str()); });
        std::printf("sigrok-cli ir_rc5 decode:       %8.1f ms  (%.1fx Tarvik's reading)\n",
                    sigrok * kMsPerS, sigrok / merged);
    } else {
        std::printf("sigrok-cli is not installed: no comparison with its RC-5 decoder\n");
    }
    std::printf("peak resident memory of a reading: %.1f MiB (goal at most 64 MiB)\n",
                static_cast<double>(peakReadingKiB(path)) / 1024.0);
    // Only the variable's presence counts, so even an empty value keeps the session.
    if (std::getenv("TARVIK_KEEP_SESSION") != nullptr) {
        std::printf("kept: %s\n", path.c_str());
    } else {
        std::filesystem::remove_all(folder);
    }
    // The goals are printed for the reader only; missing one does not change the exit status.
    return 0;
}
