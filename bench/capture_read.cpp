// SPDX-License-Identifier: MIT
// Reading long sigrok sessions: a 60 s capture of the demo's virtual remote at 1 MHz (60 M
// samples), made here in 15 entries of 4 MiB as Tarvik writes it and again in 15,000 entries
// of 4,000 samples as sigrok-cli lays it out (an entry per packet). Tarvik reads them to levels
// (every way of inflating), against only inflating the entries with zlib and with libdeflate,
// and tarvik-decode reads them as a whole process against sigrok-cli's RC-5 decoder and
// against a process that only inflates; then the peak resident memory of tarvik-decode on the
// 60 s session and on a 2-hour one. Medians of several runs; every ratio comes from this run.
#include <fcntl.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/sigrok_file.h"
#include "demo_session.h"
#include "stats.h"
#include "version_option.h"

namespace {

constexpr std::int64_t kMinuteNs = 60'000'000'000;
constexpr std::int64_t kTwoHoursNs = 120 * kMinuteNs;
constexpr std::int64_t kSampleNs = 1000;  // 1 MHz
constexpr std::size_t kManyEntryBytes = 4000;
constexpr std::size_t kSigrokEntryBytes = 4096;
constexpr int kRuns = 7;
constexpr std::size_t kBlockLevels = 4096;
constexpr std::size_t kInflateBytes = std::size_t{256} * 1024;
constexpr double kMsPerS = 1e3;
constexpr double kKiBPerMiB = 1024.0;
constexpr std::size_t kLibdeflateSlackBytes = 512;

#ifndef TARVIK_DECODE_PROGRAM
#define TARVIK_DECODE_PROGRAM ""
#endif

struct Read {
    std::size_t levels = 0;
    std::int64_t endNs = 0;
};

Read readWithTarvik(const std::string& path, const capture::SessionReading& reading) {
    const std::unique_ptr<capture::LevelStream> stream =
        capture::openSigrokSession(path, capture::OpenOptions{}, reading);
    Read read;
    std::vector<capture::Level> levels;
    while (stream->read(levels, kBlockLevels)) {
        read.levels += levels.size();
        read.endNs = levels.back().startNs + levels.back().lengthNs;
        levels.clear();
    }
    return read;
}

// Every sample entry of the zip in directory order, its raw (deflated) bytes handed to `use`
// with its directory entry; the version and the metadata are skipped.
void forEachEntry(const std::string& path,
                  const std::function<void(const unz_file_info64&, std::vector<char>&)>& use) {
    unzFile zip = unzOpen64(path.c_str());
    std::vector<char> raw;
    std::vector<char> name(256);
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
        if (std::strncmp(name.data(), "logic-1", 7) != 0) {
            continue;
        }
        int method = 0;
        int level = 0;
        unzOpenCurrentFile2(zip, &method, &level, 1);
        raw.resize(info.compressed_size);
        unzReadCurrentFile(zip, raw.data(), static_cast<unsigned>(raw.size()));
        unzCloseCurrentFile(zip);
        use(info, raw);
    }
    unzClose(zip);
}

// A floor: every sample entry inflated by zlib through minizip, with its checksum.
std::size_t inflateByZlib(const std::string& path) {
    unzFile zip = unzOpen64(path.c_str());
    std::vector<char> buffer(kInflateBytes);
    std::vector<char> name(256);
    std::size_t bytes = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unzGetCurrentFileInfo64(zip, nullptr, name.data(), name.size(), nullptr, 0, nullptr, 0);
        if (std::strncmp(name.data(), "logic-1", 7) != 0 || unzOpenCurrentFile(zip) != UNZ_OK) {
            continue;
        }
        for (int got = unzReadCurrentFile(zip, buffer.data(), kInflateBytes); got > 0;
             got = unzReadCurrentFile(zip, buffer.data(), kInflateBytes)) {
            bytes += static_cast<std::size_t>(got);
        }
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bytes;
}

// The floor: every sample entry's raw stream inflated whole by libdeflate into one reused
// buffer, with its checksum, on one thread, as fast as libdeflate goes.
std::size_t inflateByLibdeflate(const std::string& path) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    std::vector<std::uint8_t> out;
    std::size_t bytes = 0;
    forEachEntry(path, [&](const unz_file_info64& info, std::vector<char>& raw) {
        // Room after the input and the output, so that libdeflate stays in its fast loop.
        const std::size_t packed = raw.size();
        raw.resize(packed + kLibdeflateSlackBytes);
        out.resize(info.uncompressed_size + kLibdeflateSlackBytes);
        std::size_t got = 0;
        if (libdeflate_deflate_decompress(decompressor, raw.data(), raw.size(), out.data(),
                                          out.size(), &got) == LIBDEFLATE_SUCCESS &&
            got == info.uncompressed_size && libdeflate_crc32(0, out.data(), got) == info.crc) {
            bytes += got;
        }
    });
    libdeflate_free_decompressor(decompressor);
    return bytes;
}

// The same samples in entries of `entryBytes`, as sigrok-cli writes one per packet.
void rewriteInEntries(const std::string& from, const std::string& to, std::size_t entryBytes) {
    unzFile source = unzOpen64(from.c_str());
    zipFile zip = zipOpen64(to.c_str(), APPEND_STATUS_CREATE);
    const auto add = [&](const std::string& name, const void* data, std::size_t size) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data, static_cast<unsigned>(size));
        zipCloseFileInZip(zip);
    };
    std::vector<char> name(256);
    std::vector<char> samples;
    std::vector<char> block(kInflateBytes);
    std::size_t entries = 0;
    for (int status = unzGoToFirstFile(source); status == UNZ_OK;
         status = unzGoToNextFile(source)) {
        unzGetCurrentFileInfo64(source, nullptr, name.data(), name.size(), nullptr, 0, nullptr, 0);
        unzOpenCurrentFile(source);
        std::vector<char> bytes;
        for (int got = unzReadCurrentFile(source, block.data(), kInflateBytes); got > 0;
             got = unzReadCurrentFile(source, block.data(), kInflateBytes)) {
            bytes.insert(bytes.end(), block.begin(), block.begin() + got);
        }
        unzCloseCurrentFile(source);
        if (std::strncmp(name.data(), "logic-1", 7) != 0) {
            add(name.data(), bytes.data(), bytes.size());
            continue;
        }
        samples.insert(samples.end(), bytes.begin(), bytes.end());
        std::size_t at = 0;
        for (; samples.size() - at >= entryBytes; at += entryBytes) {
            add("logic-1-" + std::to_string(++entries), samples.data() + at, entryBytes);
        }
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!samples.empty()) {
        add("logic-1-" + std::to_string(++entries), samples.data(), samples.size());
    }
    zipClose(zip, nullptr);
    unzClose(source);
}

// A long session from a short one: its sample entries' raw bytes written again `times` over,
// numbered on, as if the capture had gone on (the demo's remote repeats every 3 s). The
// session writer refuses more than 4 G samples, and 2 hours at 1 MHz are 7.2 G.
void repeatSession(const std::string& from, const std::string& to, int times) {
    unzFile source = unzOpen64(from.c_str());
    zipFile zip = zipOpen64(to.c_str(), APPEND_STATUS_CREATE);
    std::vector<char> name(256);
    std::vector<char> raw;
    std::size_t entries = 0;
    for (int round = 0; round < times; ++round) {
        for (int status = unzGoToFirstFile(source); status == UNZ_OK;
             status = unzGoToNextFile(source)) {
            unz_file_info64 info{};
            unzGetCurrentFileInfo64(source, &info, name.data(), name.size(), nullptr, 0, nullptr,
                                    0);
            const bool samples = std::strncmp(name.data(), "logic-1", 7) == 0;
            if (!samples && round > 0) {
                continue;
            }
            int method = 0;
            int level = 0;
            unzOpenCurrentFile2(source, &method, &level, 1);
            raw.resize(info.compressed_size);
            unzReadCurrentFile(source, raw.data(), static_cast<unsigned>(raw.size()));
            unzCloseCurrentFile(source);
            const std::string entry =
                samples ? "logic-1-" + std::to_string(++entries) : std::string(name.data());
            zip_fileinfo fileInfo{};
            zipOpenNewFileInZip2(zip, entry.c_str(), &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                                 method, level, 1);
            zipWriteInFileInZip(zip, raw.data(), static_cast<unsigned>(raw.size()));
            zipCloseFileInZipRaw64(zip, info.uncompressed_size, info.crc);
        }
    }
    zipClose(zip, nullptr);
    unzClose(source);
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

// Runs a program to its end, its output thrown away; its peak resident memory in KiB.
long runProgram(const std::vector<std::string>& arguments) {
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return usage.ru_maxrss;
}

// tarvik-decode's peak resident memory on a long session, with the time it took.
void printPeak(const std::string& program, const std::string& path, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    const long kiB = runProgram({program, path});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "peak resident memory of tarvik-decode, %s (%.1f MiB zipped, read in %.0f ms): "
        "%.1f MiB (goal at most 64)\n",
        what, static_cast<double>(std::filesystem::file_size(path)) / kKiBPerMiB / 1024.0,
        seconds * kMsPerS, static_cast<double>(kiB) / kKiBPerMiB);
}

void line(const char* what, double seconds, const std::string& against = {}) {
    std::printf("%-58s %9.1f ms  %s\n", what, seconds * kMsPerS, against.c_str());
}

std::string times(double ratio, const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%.2fx %s", ratio, what);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "capture_read")) {
        return 0;
    }
    // The floor as a process of its own: started, inflating, ended.
    if (argc == 3 && std::strcmp(argv[1], "--inflate-only") == 0) {
        return inflateByLibdeflate(argv[2]) > 0 ? 0 : 1;
    }
    // Tarvik's reader in a process of its own, with so many workers (-1: as it chooses).
    if (argc == 4 && std::strcmp(argv[1], "--read") == 0) {
        capture::SessionReading reading;
        reading.workers = std::atoi(argv[3]);
        return readWithTarvik(argv[2], reading).levels > 0 ? 0 : 1;
    }
    const std::string decodeProgram = TARVIK_DECODE_PROGRAM;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("tarvik-capture-read-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string few = (folder / "remote-60s-1MHz.sr").string();
    const std::string many = (folder / "remote-60s-1MHz-15000.sr").string();
    bench::writeDemoCapture(few, kMinuteNs, kSampleNs);
    rewriteInEntries(few, many, kManyEntryBytes);
    std::printf(
        "session: 60 s at 1 MHz (60 M samples): 15 entries %.1f KiB, 15,000 entries "
        "%.1f KiB zipped\n",
        static_cast<double>(std::filesystem::file_size(few)) / 1024.0,
        static_cast<double>(std::filesystem::file_size(many)) / 1024.0);
    const Read read = readWithTarvik(few, {});
    const Read readMany = readWithTarvik(many, {});
    std::printf(
        "levels: %zu and %zu, capture %.3f s, inflated %zu bytes (zlib) and %zu "
        "(libdeflate)\n\n",
        read.levels, readMany.levels, static_cast<double>(read.endNs) / 1e9, inflateByZlib(few),
        inflateByLibdeflate(few));

    std::printf("In this process (medians of %d):\n", kRuns);
    const double zlibFloor = medianSeconds([&] { inflateByZlib(few); });
    const double floor = medianSeconds([&] { inflateByLibdeflate(few); });
    const double tarvik = medianSeconds([&] { readWithTarvik(few, {}); });
    capture::SessionReading oneThread;
    oneThread.workers = 0;
    const double single = medianSeconds([&] { readWithTarvik(few, oneThread); });
    capture::SessionReading fourWorkers;
    fourWorkers.workers = 4;
    const double ahead = medianSeconds([&] { readWithTarvik(few, fourWorkers); });
    capture::SessionReading zlibOnly;
    zlibOnly.zlibOnly = true;
    zlibOnly.workers = 0;
    const double byZlib = medianSeconds([&] { readWithTarvik(few, zlibOnly); });
    const double tarvikMany = medianSeconds([&] { readWithTarvik(many, {}); });
    const double singleMany = medianSeconds([&] { readWithTarvik(many, oneThread); });
    line("zlib inflating the 15 entries alone", zlibFloor);
    line("libdeflate inflating the 15 entries alone (the floor)", floor);
    line("Tarvik's reader, 15 entries (workers as it chooses)", tarvik,
         times(tarvik / floor, "the floor"));
    line("Tarvik's reader, 15 entries, on this thread only", single,
         times(single / floor, "the floor"));
    line("Tarvik's reader, 15 entries, 4 workers", ahead, times(ahead / floor, "the floor"));
    line("Tarvik's reader, 15 entries, zlib streaming only", byZlib,
         times(byZlib / floor, "the floor"));
    line("Tarvik's reader, 15,000 entries (workers as it chooses)", tarvikMany,
         times(tarvikMany / tarvik, "15 entries (goal 1.5x)"));
    line("Tarvik's reader, 15,000 entries, on this thread only", singleMany,
         times(singleMany / single, "15 entries on this thread"));

    if (decodeProgram.empty()) {
        std::printf("\ntarvik-decode was not built: no whole-process figures\n");
    } else {
        std::printf("\nWhole processes (medians of %d):\n", kRuns);
        const std::string self = std::filesystem::canonical("/proc/self/exe").string();
        const double inflateProcess = medianSeconds([&] {
            runProgram({self, "--inflate-only", few});
        });
        const double decodeFew = medianSeconds([&] { runProgram({decodeProgram, few}); });
        const double decodeMany = medianSeconds([&] { runProgram({decodeProgram, many}); });
        line("a process inflating the 15 entries by libdeflate", inflateProcess);
        line("tarvik-decode, 15 entries", decodeFew,
             times(decodeFew / floor, "the floor in this process; ") +
                 times(decodeFew / inflateProcess, "the floor's process (goal 1.5x)"));
        line("tarvik-decode, 15,000 entries", decodeMany,
             times(decodeMany / decodeFew, "15 entries (goal 1.5x)"));
        // Whether workers pay in a fresh process, where every buffer is new memory.
        for (const char* workers : {"0", "2", "4", "-1"}) {
            for (const std::pair<std::string, const char*>& session :
                 {std::pair<std::string, const char*>{few, "15"}, {many, "15,000"}}) {
                const double fresh = medianSeconds([&] {
                    runProgram({self, "--read", session.first, workers});
                });
                const std::string what = std::string("a process reading ") + session.second +
                                         " entries, workers " +
                                         (std::strcmp(workers, "-1") == 0 ? "as chosen" : workers);
                line(what.c_str(), fresh);
            }
        }
        if (std::system("sigrok-cli --version >/dev/null 2>&1") == 0) {
            const double sigrok = medianSeconds([&] {
                runProgram({"sigrok-cli", "-i", few, "-P", "ir_rc5:ir=IR", "-A", "ir_rc5=fields"});
            });
            line("sigrok-cli's RC-5 decoder, 15 entries", sigrok,
                 times(sigrok / decodeFew, "tarvik-decode's time (goal 20x)"));
        } else {
            std::printf("sigrok-cli is not installed: no comparison with its RC-5 decoder\n");
        }
        std::printf("\npeak resident memory of tarvik-decode, 60 s: %.1f MiB (goal at most 64)\n",
                    static_cast<double>(runProgram({decodeProgram, few})) / kKiBPerMiB);
        const std::string hours = (folder / "remote-2h-1MHz.sr").string();
        repeatSession(few, hours, static_cast<int>(kTwoHoursNs / kMinuteNs));
        printPeak(decodeProgram, hours, "2 hours");
        // The same 2 hours as sigrok-cli lays them out: an entry per 4 KiB of samples.
        const std::string hoursMany = (folder / "remote-2h-1MHz-4KiB.sr").string();
        rewriteInEntries(hours, hoursMany, kSigrokEntryBytes);
        printPeak(decodeProgram, hoursMany, "2 hours in entries of 4 KiB");
        // Where workers pay: the long session read by a fresh process, alternately without
        // and with them.
        std::vector<double> alone;
        std::vector<double> withWorkers;
        for (int run = 0; run < 3; ++run) {
            for (const char* workers : {"0", "4"}) {
                const auto begin = std::chrono::steady_clock::now();
                runProgram({self, "--read", hours, workers});
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
                (workers[0] == '0' ? alone : withWorkers).push_back(seconds);
            }
        }
        line("a process reading the 2 hours, workers 0 (median of 3)",
             bench::summarize(alone).median);
        line("a process reading the 2 hours, workers 4 (median of 3)",
             bench::summarize(withWorkers).median);
    }
    if (std::getenv("TARVIK_KEEP_SESSION") != nullptr) {
        std::printf("kept: %s\n", folder.c_str());
    } else {
        std::filesystem::remove_all(folder);
    }
    return 0;
}
