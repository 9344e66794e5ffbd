// SPDX-License-Identifier: MIT
// Capture files written: lost stretches kept (VCD, mode2 text) or refused unless filled
// (trace text, session), round trips of both through every format, times near 2^63 ns, the
// session's limit of samples, and a stop while writing or reading.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "capture/files.h"
#include "capture/trace_file.h"
#include "capture/vcd_file.h"
#include "capture_files.h"
#include "saving/safe_file.h"

namespace capture {
namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kLatestNs = std::numeric_limits<std::int64_t>::max();

// A press, 8 ms lost (levels the live capture dropped), and the press going on.
const std::vector<Level> kWithLoss = {
    {1, 0, 1000 * kUs},           {0, 1000 * kUs, 889 * kUs},    {1, 1889 * kUs, 889 * kUs},
    {0, 10'778 * kUs, 889 * kUs}, {1, 11'667 * kUs, 2000 * kUs},
};

void write(const std::string& path, const std::vector<Level>& levels,
           const WriteOptions& options = {}, std::int64_t resolutionNs = 1000) {
    const std::unique_ptr<CaptureWriter> writer =
        createCaptureFile(path, CaptureInfo{"test", "IR", resolutionNs}, options);
    for (const Level& level : levels) {
        writer->append(level);
    }
    writer->commit();
}

std::size_t entriesIn(const ScratchFolder& folder) {
    const std::filesystem::path path(folder.path(""));
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                  std::filesystem::directory_iterator{}));
}

TEST(LostStretch, AVcdKeepsItAsUnknown) {
    const ScratchFolder folder;
    write(folder.path("loss.vcd"), kWithLoss);
    EXPECT_EQ(readFile(folder.path("loss.vcd")), kWithLoss);
    EXPECT_NE(readBytes(folder.path("loss.vcd")).find("#2778\nx!\n#10778\n0!\n"), std::string::npos)
        << readBytes(folder.path("loss.vcd"));
}

TEST(LostStretch, AVcdKeepsALossAtTheStart) {
    const ScratchFolder folder;
    const std::vector<Level> late = {{0, 5 * kMs, 889 * kUs}, {1, 5889 * kUs, 1 * kMs}};
    write(folder.path("late.vcd"), late);
    EXPECT_EQ(readFile(folder.path("late.vcd")), late);
}

// mode2 text keeps a loss as the receiver reports one, an overflow line of its length, whether
// or not the options ask to fill it; one longer than the kernel's largest value takes lines
// of that value.
TEST(LostStretch, AMode2TextKeepsItAsAnOverflowLine) {
    struct Case {
        const char* name;
        std::vector<Level> levels;
        bool fillLost;
        const char* lines;
    };
    const Case cases[] = {
        {"a loss between levels", kWithLoss, false,
         "space 1000\npulse 889\nspace 889\noverflow 8000\npulse 889\nspace 2000\n"},
        {"the same when asked to fill it", kWithLoss, true,
         "space 1000\npulse 889\nspace 889\noverflow 8000\npulse 889\nspace 2000\n"},
        {"a loss at the start",
         {{0, 5 * kMs, 889 * kUs}, {1, 5889 * kUs, 1 * kMs}},
         false,
         "overflow 5000\npulse 889\nspace 1000\n"},
        {"a loss longer than one value",
         {{0, 0, 1 * kMs}, {0, 20'000 * kMs, 1 * kMs}},
         false,
         "pulse 1000\noverflow 16777215\noverflow 3221785\npulse 1000\n"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.path("loss.mode2");
        WriteOptions options;
        options.fillLost = c.fillLost;
        write(file, c.levels, options);
        EXPECT_EQ(readBytes(file), c.lines) << c.name;
        EXPECT_EQ(readFile(file), c.levels) << c.name;
    }
}

// Formats that cannot mark a loss refuse it, saying where, and keep the old file; asked to,
// they fill it with idle.
TEST(LostStretch, FormatsThatCannotMarkItRefuseItOrFillIt) {
    const std::vector<Level> filled = {
        {1, 0, 1000 * kUs},           {0, 1000 * kUs, 889 * kUs},    {1, 1889 * kUs, 8889 * kUs},
        {0, 10'778 * kUs, 889 * kUs}, {1, 11'667 * kUs, 2000 * kUs},
    };
    for (const char* name : {"loss.txt", "loss.sr"}) {
        const ScratchFolder folder;
        const std::string file = folder.write(name, "old");
        try {
            write(file, kWithLoss);
            ADD_FAILURE() << name << ": saved across the loss";
        } catch (const LostStretch& loss) {
            EXPECT_EQ(loss.startNs, 2778 * kUs) << name;
            EXPECT_EQ(loss.lengthNs, 8 * kMs) << name;
            EXPECT_NE(std::string(loss.what()).find("the capture lost 0.008000 s at 0.002778 s"),
                      std::string::npos)
                << loss.what();
        }
        EXPECT_EQ(readBytes(file), "old") << name;
        EXPECT_EQ(entriesIn(folder), 1U) << name << ": a temporary file was left";
        WriteOptions fill;
        fill.fillLost = true;
        write(file, kWithLoss, fill);
        EXPECT_EQ(readFile(file), filled) << name;
    }
}

// A file written with times near 2^63 ns reads back as the capture it was.
TEST(LatestTimes, RoundTripThroughAVcd) {
    const ScratchFolder folder;
    const std::string source = folder.write(
        "late.vcd",
        "$timescale 1 ns $end\n$var wire 1 ! IR $end\n$enddefinitions $end\n"
        "#0 1!\n#9223372036854700000 0!\n#9223372036854750000 1!\n#9223372036854775807\n");
    const std::vector<Level> levels = readFile(source);
    ASSERT_EQ(levels.size(), 3U);
    write(folder.path("copy.vcd"), levels);
    const std::vector<Level> copy = {{1, 0, 9'223'372'036'854'700'000},
                                     {0, 9'223'372'036'854'700'000, 50'000},
                                     {1, 9'223'372'036'854'750'000, 25'000}};
    EXPECT_EQ(readFile(folder.path("copy.vcd")), copy);
}

TEST(LatestTimes, ALevelThatWouldEndPastThemIsRefused) {
    const ScratchFolder folder;
    for (const char* name : {"late.vcd", "late.txt", "late.sr", "late.mode2"}) {
        EXPECT_THROW(write(folder.path(name), {{1, kLatestNs - 10, 20}}), CannotHold) << name;
    }
    EXPECT_EQ(entriesIn(folder), 0U);
}

// The trace's time summed over millions of lines of the longest duration: refused at the line
// where it would pass 2^63 ns, not wrapped round.
TEST(LatestTimes, ATraceTextRefusesTheLineWhereTheTimeWouldOverflow) {
    const ScratchFolder folder;
    const std::string file = folder.path("long.txt");
    {
        std::ofstream out(std::filesystem::path(file), std::ios::binary);
        const std::string line = "1=2147483647\n";
        std::string block;
        for (int i = 0; i < 1000; ++i) {
            block += line;
        }
        for (int i = 0; i < 4294; ++i) {
            out << block;
        }
        for (int i = 0; i < 968; ++i) {
            out << line;
        }
    }
    EXPECT_TRUE(failsSaying(file, "", "long.txt: line 4294968: the capture's time would pass"));
}

TEST(SessionLimit, RefusesMoreSamplesThanItIsWrittenWith) {
    struct Case {
        const char* name;
        Level level;
        std::int64_t resolutionNs;
        const char* says;
    };
    const Case cases[] = {
        {"4295 s at 1 MHz",
         {1, 0, 4295LL * 1'000'000'000},
         1000,
         "4295.000000 s at 1 MHz is 4295000000 samples, more than the 4294967296"},
        {"4.3 s at 1 GHz", {1, 0, 4'300'000'000}, 1, "at 1 GHz is 4300000000 samples"},
        {"a time near 2^63 ns", {1, 0, kLatestNs / 2}, 1000, "samples, more than"},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("old.sr", "old");
        try {
            write(file, {c.level}, {}, c.resolutionNs);
            ADD_FAILURE() << c.name << ": written";
        } catch (const CannotHold& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos)
                << c.name << ": " << refused.what();
        }
        EXPECT_EQ(readBytes(file), "old") << c.name;
        EXPECT_EQ(entriesIn(folder), 1U) << c.name;
    }
}

TEST(WriteStop, ARaisedStopWritesNothing) {
    for (const char* name : {"old.txt", "old.vcd", "old.sr", "old.mode2"}) {
        const ScratchFolder folder;
        const std::string file = folder.write(name, "old");
        std::atomic<bool> stop{false};
        WriteOptions options;
        options.stop = &stop;
        {
            const std::unique_ptr<CaptureWriter> writer =
                createCaptureFile(file, CaptureInfo{"test", "IR", 1000}, options);
            writer->append(kWithLoss.front());
            stop = true;
            EXPECT_THROW(writer->append(kWithLoss[1]), Stopped) << name;
            EXPECT_THROW(writer->commit(), Stopped) << name;
        }
        EXPECT_EQ(readBytes(file), "old") << name;
        EXPECT_EQ(entriesIn(folder), 1U) << name;
    }
}

// A level of half an hour at 1 MHz is a long write: a stop raised while it is under way ends
// it.
TEST(WriteStop, EndsALongSessionWriteUnderWay) {
    const ScratchFolder folder;
    const std::string file = folder.write("old.sr", "old");
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Raised once the temporary file holds more than its first entries and one chunk of
    // samples (4 MiB of one value deflate to about 4 KiB): the level's write is under way.
    std::thread watcher([&] {
        while (!done) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(
                     std::filesystem::path(folder.path("")), ignored)) {
                if (saving::isTemporaryName(entry.path().filename().string()) &&
                    entry.file_size(ignored) > 8192) {
                    stop = true;
                    return;
                }
            }
            std::this_thread::yield();
        }
    });
    WriteOptions options;
    options.stop = &stop;
    {
        const std::unique_ptr<CaptureWriter> writer =
            createCaptureFile(file, CaptureInfo{"test", "IR", 1000}, options);
        EXPECT_THROW(writer->append({1, 0, 4294LL * 1'000'000'000}), Stopped);
    }
    done = true;
    watcher.join();
    EXPECT_TRUE(stop.load()) << "ended before the watcher saw it under way";
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(entriesIn(folder), 1U);
}

#ifndef _WIN32
std::atomic<bool> gTerminated{false};

// SIGTERM to a program that writes (its stop signals raise the writer's stop flag, as
// ending::StopSignals does): the write ends, the old file stays whole, no temporary file is
// left, whatever the format.
TEST(WriteStop, ATerminatedWriterLeavesTheOldFile) {
    for (const char* name : {"old.txt", "old.vcd", "old.sr", "old.mode2"}) {
        const ScratchFolder folder;
        const std::string file = folder.write(name, "old");
        const pid_t child = ::fork();
        if (child == 0) {
            struct sigaction onTerm {};
            onTerm.sa_handler = [](int) { gTerminated = true; };
            ::sigaction(SIGTERM, &onTerm, nullptr);
            WriteOptions options;
            options.stop = &gTerminated;
            try {
                const std::unique_ptr<CaptureWriter> writer =
                    createCaptureFile(file, CaptureInfo{"test", "IR", 1000}, options);
                // Levels for ever (a session's long levels soon), until the stop.
                for (std::int64_t i = 0; i < 100'000'000; ++i) {
                    writer->append({static_cast<std::int16_t>(i % 2), i * kMs, kMs});
                }
                writer->commit();
                ::_exit(1);  // never stopped
            } catch (const Stopped&) {
                ::_exit(0);
            } catch (...) {
                ::_exit(2);
            }
        }
        ASSERT_GT(child, 0);
        // Under way once the temporary file is there.
        for (bool seen = false; !seen; std::this_thread::yield()) {
            for (const auto& entry :
                 std::filesystem::directory_iterator(std::filesystem::path(folder.path("")))) {
                seen = seen || saving::isTemporaryName(entry.path().filename().string());
            }
        }
        ::kill(child, SIGTERM);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": " << status;
        EXPECT_EQ(readBytes(file), "old") << name;
        EXPECT_EQ(entriesIn(folder), 1U) << name << ": a temporary file was left";
    }
}
#endif

// The text readers look at the stop flag with every 64 KiB they read.
TEST(ReadStop, EndsATextReadAtTheNextBuffer) {
    const ScratchFolder folder;
    std::string trace;
    std::string vcd = "$timescale 1 us $end\n$var wire 1 ! IR $end\n$enddefinitions $end\n";
    for (int i = 0; i < 100'000; ++i) {
        trace += "1=100\r\n0=889\r\n";
        vcd += "#" + std::to_string(2 * i) + " 1!\n#" + std::to_string(2 * i + 1) + " 0!\n";
    }
    const std::string files[] = {folder.write("long.txt", trace), folder.write("long.vcd", vcd)};
    for (const std::string& file : files) {
        std::atomic<bool> stop{false};
        OpenOptions options;
        options.channel = "1";
        options.stop = &stop;
        const std::unique_ptr<LevelStream> stream = openCaptureFile(file, options);
        std::vector<Level> levels;
        ASSERT_TRUE(stream->read(levels, 10)) << file;
        stop = true;
        EXPECT_THROW(
            {
                while (stream->read(levels, 1000)) {
                }
            },
            Stopped)
            << file;
        EXPECT_LT(levels.size(), 200'000U) << file;
    }
}

}  // namespace
}  // namespace capture
