// SPDX-License-Identifier: MIT
// sigrok sessions: sessions laid out as sigrok writes them (deflated chunks, several
// channels, the receiver not on the first, unit sizes up to 8, any sample rate), damaged
// ones named by their zip entry, and the written one-channel session read back.
#include "capture/sigrok_file.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/carrier.h"
#include "capture/files.h"
#include "capture_files.h"

namespace capture {
namespace {

struct Entry {
    std::string name;
    std::string bytes;
};

// A zip of the entries, deflated or stored.
void writeZip(const std::string& path, const std::vector<Entry>& entries, bool deflate = true) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(
            zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                  deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0),
            ZIP_OK);
        ASSERT_EQ(
            zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())),
            ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

std::string metadata(const std::string& rate, int probes, int unitBytes,
                     const std::vector<std::pair<int, std::string>>& names) {
    std::string text =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
        "total probes=" +
        std::to_string(probes) + "\nsamplerate=" + rate + "\ntotal analog=0\n";
    for (const auto& [number, name] : names) {
        text += "probe" + std::to_string(number) + "=" + name + "\n";
    }
    return text + "unitsize=" + std::to_string(unitBytes) + "\n";
}

// Samples of `unitBytes` bytes: `others` in every sample, and bit `bit` low during the runs
// given as [from, to) sample numbers, of `total` samples.
std::string samples(std::size_t total, std::size_t unitBytes, std::size_t bit,
                    const std::vector<std::pair<std::size_t, std::size_t>>& lowRuns,
                    std::uint64_t others = 0) {
    std::string bytes(total * unitBytes, '\0');
    for (std::size_t i = 0; i < total; ++i) {
        std::uint64_t sample = others | (std::uint64_t{1} << bit);
        for (const auto& [from, to] : lowRuns) {
            if (i >= from && i < to) {
                sample &= ~(std::uint64_t{1} << bit);
            }
        }
        for (std::size_t b = 0; b < unitBytes; ++b) {
            bytes[i * unitBytes + b] = static_cast<char>((sample >> (8 * b)) & 0xFFU);
        }
    }
    return bytes;
}

// Levels from [from, to) sample numbers at a rate: idle, a burst per run, idle to the end.
std::vector<Level> levelsOfRuns(std::uint64_t rateHz, std::size_t total,
                                const std::vector<std::pair<std::size_t, std::size_t>>& lowRuns) {
    const auto ns = [&](std::size_t sample) {
        return static_cast<std::int64_t>(sample * 1'000'000'000ULL / rateHz);
    };
    std::vector<Level> levels;
    std::size_t at = 0;
    for (const auto& [from, to] : lowRuns) {
        levels.push_back(Level{1, ns(at), ns(from) - ns(at)});
        levels.push_back(Level{0, ns(from), ns(to) - ns(from)});
        at = to;
    }
    levels.push_back(Level{1, ns(at), ns(total) - ns(at)});
    return levels;
}

struct SessionCase {
    const char* name;
    std::vector<Entry> entries;
    std::string channel;
    std::vector<Level> levels;
    std::string lineName;
    std::int64_t resolutionNs;
    bool deflate = true;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionRead : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionRead, GivesTheLevels) {
    const ScratchFolder folder;
    const std::string file = folder.path("capture.sr");
    writeZip(file, GetParam().entries, GetParam().deflate);
    EXPECT_EQ(fileTypeOf(file), FileType::SigrokSession);
    const std::unique_ptr<LevelStream> stream = openCaptureFile(file, {GetParam().channel});
    EXPECT_EQ(readAll(*stream), GetParam().levels);
    EXPECT_EQ(stream->info().lineName, GetParam().lineName);
    EXPECT_EQ(stream->info().resolutionNs, GetParam().resolutionNs);
}

const std::vector<std::pair<std::size_t, std::size_t>> kRuns = {{100, 989}, {1878, 3656}};
// Eight probes as an IR Toy names them, the receiver on probe 7; probe 1 stays high.
const std::vector<std::pair<int, std::string>> kIrToyNames = {
    {1, "D0"}, {2, "D1"}, {3, "D2"},          {4, "D3"},
    {5, "D4"}, {6, "D5"}, {7, "IR Toy IRRX"}, {8, "D7"}};
const std::vector<Entry> kIrToy = {
    {"version", "2"},
    {"metadata", metadata("1 MHz", 8, 1, kIrToyNames)},
    {"logic-1-1", samples(2000, 1, 6, {{100, 989}, {1878, 3656}}, 0x01).substr(0, 2000)},
    {"logic-1-2", samples(5000, 1, 6, kRuns, 0x01).substr(2000)}};

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionRead,
    testing::Values(
        SessionCase{"ReceiverOnProbe7FoundAsTheOneThatChanges", kIrToy, "",
                    levelsOfRuns(1'000'000, 5000, kRuns), "IR Toy IRRX", 1000},
        SessionCase{"ReceiverByName", kIrToy, "IR Toy IRRX", levelsOfRuns(1'000'000, 5000, kRuns),
                    "IR Toy IRRX", 1000},
        SessionCase{"ConstantProbeByNumber", kIrToy, "1", {Level{1, 0, 5'000'000}}, "D0", 1000},
        SessionCase{"StoredNotDeflated", kIrToy, "", levelsOfRuns(1'000'000, 5000, kRuns),
                    "IR Toy IRRX", 1000, false},
        SessionCase{"OlderSingleEntry",
                    {{"version", "2\n"},
                     {"metadata", metadata("250 kHz", 1, 1, {{1, "IR"}})},
                     {"logic-1", samples(500, 1, 0, {{10, 20}})}},
                    "",
                    levelsOfRuns(250'000, 500, {{10, 20}}),
                    "IR",
                    4000},
        SessionCase{"SixteenMegahertz",
                    {{"version", "2"},
                     {"metadata", metadata("16 MHz", 1, 1, {{1, "IR"}})},
                     {"logic-1-1", samples(100, 1, 0, {{1, 17}})}},
                    "",
                    levelsOfRuns(16'000'000, 100, {{1, 17}}),
                    "IR",
                    63},
        SessionCase{"FractionalMegahertz",
                    {{"version", "2"},
                     {"metadata", metadata("1.5 MHz", 1, 1, {{1, "IR"}})},
                     {"logic-1-1", samples(100, 1, 0, {{3, 9}})}},
                    "",
                    levelsOfRuns(1'500'000, 100, {{3, 9}}),
                    "IR",
                    667},
        SessionCase{"UnitOf2BytesChannel12",
                    {{"version", "2"},
                     {"metadata", metadata("1 MHz", 12, 2, {{12, "IR"}})},
                     {"logic-1-1", samples(4000, 2, 11, kRuns, 0x0F0)}},
                    "",
                    levelsOfRuns(1'000'000, 4000, kRuns),
                    "IR",
                    1000},
        // 3-byte samples over a block of the reader: samples straddle the block's end.
        SessionCase{
            "UnitOf3BytesOverManyBlocks",
            {{"version", "2"},
             {"metadata", metadata("100 kHz", 24, 3, {{24, "IR"}})},
             {"logic-1-1", samples(200'000, 3, 23, {{87'381, 87'390}, {150'000, 199'999}})}},
            "",
            levelsOfRuns(100'000, 200'000, {{87'381, 87'390}, {150'000, 199'999}}),
            "IR",
            10'000},
        SessionCase{"UnitOf8BytesTopBit",
                    {{"version", "2"},
                     {"metadata", metadata("1 MHz", 64, 8, {{64, "IR"}})},
                     {"logic-1-1", samples(4000, 8, 63, kRuns, 0x00FF00FF)}},
                    "IR",
                    levelsOfRuns(1'000'000, 4000, kRuns),
                    "IR",
                    1000},
        SessionCase{"UnnamedProbesByNumber",
                    {{"version", "2"},
                     {"metadata", metadata("1 MHz", 2, 1, {})},
                     {"logic-1-1", samples(4000, 1, 1, kRuns)}},
                    "2",
                    levelsOfRuns(1'000'000, 4000, kRuns),
                    "2",
                    1000}),
    [](const testing::TestParamInfo<SessionCase>& param) { return std::string(param.param.name); });

TEST(SessionErrors, NameTheZipEntry) {
    const std::string goodMetadata = metadata("1 MHz", 1, 1, {{1, "IR"}});
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::string channel;
        const char* where;
    };
    const Case cases[] = {
        {"version 1",
         {{"version", "1"}, {"metadata", goodMetadata}},
         "",
         "zip entry version: version \"1\""},
        {"no metadata", {{"version", "2"}}, "", "zip entry metadata: missing"},
        {"a sample rate of 1 mHz",
         {{"version", "2"}, {"metadata", metadata("0.001 Hz", 1, 1, {})}},
         "",
         "zip entry metadata: line 7: sample rate \"0.001 Hz\""},
        {"a unit of 9 bytes",
         {{"version", "2"}, {"metadata", metadata("1 MHz", 1, 9, {})}},
         "",
         "zip entry metadata: line 9: unit size \"9\""},
        {"more probes than bits",
         {{"version", "2"}, {"metadata", metadata("1 MHz", 9, 1, {})}},
         "",
         "9 probes in samples of 1 bytes"},
        {"no samples",
         {{"version", "2"}, {"metadata", goodMetadata}},
         "",
         "zip entry logic-1-1: missing"},
        {"a chunk ending inside a sample",
         {{"version", "2"}, {"metadata", metadata("1 MHz", 16, 2, {})}, {"logic-1-1", "abc"}},
         "1",
         "zip entry logic-1-1: ends inside a sample"},
        {"no such channel",
         {{"version", "2"}, {"metadata", goodMetadata}, {"logic-1-1", "a"}},
         "LED",
         "no channel \"LED\" among its 1: \"IR\""},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.path("capture.sr");
        writeZip(file, c.entries);
        EXPECT_TRUE(failsSaying(file, c.channel, c.where)) << c.name;
    }
}

TEST(SessionErrors, DamagedDataNamesTheEntry) {
    const ScratchFolder folder;
    const std::string file = folder.path("capture.sr");
    writeZip(file, kIrToy);
    // Spoils the compressed bytes of the last chunk, whose header lies after the others.
    std::string bytes = readBytes(file);
    const std::size_t chunk = bytes.rfind("logic-1-2");
    const std::size_t header = bytes.rfind("logic-1-2", chunk - 1);
    ASSERT_NE(header, std::string::npos);
    for (std::size_t i = header + 11; i < header + 15; ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    }
    folder.write("capture.sr", bytes);
    EXPECT_TRUE(failsSaying(file, "", "zip entry logic-1-2: the compressed data is damaged"));
}

TEST(SessionErrors, NotAZip) {
    const ScratchFolder folder;
    const std::string file = folder.write("capture.sr", "no zip at all");
    EXPECT_THROW(
        {
            try {
                readFile(file);
            } catch (const ReadError& error) {
                EXPECT_NE(std::string(error.what()).find("not a zip file"), std::string::npos)
                    << error.what();
                throw;
            }
        },
        ReadError);
}

TEST(SessionRead, CarrierOnProbe7MergesIntoTheBursts) {
    // As real captures of an IR Toy hold it: during each burst the receiver's channel pulses
    // at 36 kHz, about 19 us low and 8 us high, sampled at 1 MHz.
    constexpr std::size_t kTotal = 8000;
    const std::vector<std::pair<std::size_t, std::size_t>> bursts = {{1000, 1889}, {2778, 4556}};
    std::vector<std::pair<std::size_t, std::size_t>> pulses;
    for (const auto& [from, to] : bursts) {
        for (std::size_t at = from; at < to; at += 28) {
            pulses.emplace_back(at, std::min(at + 19, to));
        }
    }
    const ScratchFolder folder;
    const std::string file = folder.path("carrier.sr");
    writeZip(file, {{"version", "2"},
                    {"metadata", metadata("1 MHz", 8, 1, kIrToyNames)},
                    {"logic-1-1", samples(kTotal, 1, 6, pulses, 0x01)}});
    const std::unique_ptr<LevelStream> stream = openCaptureFile(file);
    CarrierMerger merged(*stream);
    const std::vector<Level> levels = readAll(merged);
    ASSERT_EQ(levels.size(), 5U);
    // Each burst from its first pulse to the end of its last carrier period.
    EXPECT_EQ(levels[1], (Level{0, 1'000'000, 896'000}));
    EXPECT_EQ(levels[3], (Level{0, 2'778'000, 1'792'000}));
    EXPECT_EQ(levels[4].startNs + levels[4].lengthNs, 8'000'000);
    EXPECT_TRUE(merged.report().present);
    EXPECT_NEAR(merged.report().frequencyHz, 1e6 / 28, 1);
    EXPECT_NEAR(merged.report().dutyCycle, 19.0 / 28, 0.001);
}

TEST(SessionWrite, OneChannelAtTheResolutionReadsBack) {
    struct Case {
        const char* name;
        std::int64_t resolutionNs;
        std::vector<Level> levels;
        std::vector<Level> readBack;
    };
    const std::vector<Level> bursts = levelsUs(1, {2'000, 889, 1778, 889, 100'000});
    const Case cases[] = {
        {"1 us", 1000, bursts, bursts},
        {"100 ns", 100, bursts, bursts},
        {"not known: 1 us", 0, bursts, bursts},
        {"10 us rounds to the sample",
         10'000,
         {Level{1, 0, 2'004'000}, Level{0, 2'004'000, 889'000}, Level{1, 2'893'000, 50'000}},
         {Level{1, 0, 2'000'000}, Level{0, 2'000'000, 890'000}, Level{1, 2'890'000, 50'000}}},
        // More than one chunk of 4 MiB samples: 5 s at 1 MHz.
        {"over two chunks", 1000, levelsUs(1, {4'200'000, 889, 800'000}),
         levelsUs(1, {4'200'000, 889, 800'000})},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.path("out.sr");
        {
            const std::unique_ptr<CaptureWriter> writer =
                createCaptureFile(file, CaptureInfo{"test", "IR", c.resolutionNs});
            for (const Level& level : c.levels) {
                writer->append(level);
            }
            writer->commit();
        }
        EXPECT_EQ(readFile(file), c.readBack) << c.name;
    }
}

}  // namespace
}  // namespace capture
