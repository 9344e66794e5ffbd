// SPDX-License-Identifier: MIT
// Reading sessions every way the reader can: zlib streaming every entry, libdeflate inflating
// them whole, workers inflating ahead, and a mixture; all give the same samples and the same
// errors, naming the damaged entry. Sessions that ask for unbounded work are refused before
// anything is inflated, and a stop ends a reading inside one long entry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/session_samples.h"
#include "capture/session_zip.h"
#include "capture/sigrok_file.h"
#include "capture_files.h"
#include "session_maker.h"

namespace capture {
namespace {

constexpr std::size_t kMiB = std::size_t{1024} * 1024;

struct Path {
    const char* name;
    SessionReading reading;
};

// Every way the reader can inflate; the last mixes streamed and whole entries on workers.
std::vector<Path> allPaths() {
    return {
        {"zlib streaming", SessionReading{SessionReading::kWholeEntryBytes, true, 0}},
        {"libdeflate whole", SessionReading{SessionReading::kWholeEntryBytes, false, 0}},
        {"libdeflate on 3 workers", SessionReading{SessionReading::kWholeEntryBytes, false, 3}},
        {"whole up to 3000 bytes on 2 workers, larger streamed", SessionReading{3000, false, 2}},
    };
}

// The samples of every entry in order as the reader hands them out, and how many bytes it
// says it inflated; reading stops at the first error, whose text goes to `error`.
struct Samples {
    std::string bytes;
    std::uint64_t inflated = 0;
    std::string error;
};

Samples samplesOf(const std::string& file, std::size_t unitBytes, SessionReading reading,
                  const OpenOptions& options = {}) {
    Samples out;
    reading.inflatedBytes = &out.inflated;
    try {
        SessionZip zip(file, options);
        SessionSamples samples(zip, zip.sampleEntries("logic-1", unitBytes), unitBytes, reading);
        const std::uint8_t* data = nullptr;
        std::size_t count = 0;
        while (samples.next(data, count)) {
            out.bytes.append(reinterpret_cast<const char*>(data), count * unitBytes);
        }
    } catch (const ReadError& error) {
        out.error = error.what();
    }
    return out;
}

// The levels of channel `bit` of the samples, worked out here sample by sample at 1 MHz.
std::vector<Level> levelsOfBit(const std::string& samples, std::size_t unitBytes, std::size_t bit) {
    std::vector<Level> levels;
    const std::size_t count = samples.size() / unitBytes;
    for (std::size_t i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(samples[i * unitBytes + bit / 8]);
        const auto level = static_cast<std::int16_t>((byte >> (bit % 8)) & 1U);
        const auto startNs = static_cast<std::int64_t>(i) * 1000;
        if (!levels.empty() && levels.back().level == level) {
            levels.back().lengthNs += 1000;
        } else {
            levels.push_back(Level{level, startNs, 1000});
        }
    }
    return levels;
}

struct Layout {
    const char* name;
    std::size_t samples;
    std::size_t unitBytes;
    std::size_t probes;
    std::size_t entryBytes;
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

class SessionPaths : public testing::TestWithParam<Layout> {};

TEST_P(SessionPaths, GiveTheSameSamplesAndLevels) {
    const Layout& layout = GetParam();
    const std::string samples = randomSamples(layout.samples, layout.unitBytes, layout.probes,
                                              static_cast<std::uint32_t>(layout.samples), 900);
    const ScratchFolder folder;
    const std::string file = folder.write(
        "s.sr", sessionOf(samples, layout.probes, layout.unitBytes, layout.entryBytes));
    const std::size_t channel = layout.probes - 1;
    for (const Path& path : allPaths()) {
        const Samples read = samplesOf(file, layout.unitBytes, path.reading);
        EXPECT_EQ(read.error, "") << path.name;
        EXPECT_TRUE(read.bytes == samples) << path.name << ": the samples differ";
        EXPECT_EQ(read.inflated, samples.size()) << path.name;
        const auto stream =
            openSigrokSession(file, OpenOptions{"D" + std::to_string(layout.probes)}, path.reading);
        EXPECT_EQ(readAll(*stream, 100), levelsOfBit(samples, layout.unitBytes, channel))
            << path.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SessionPaths,
    testing::Values(Layout{"OneEntryUnit1", 20'000, 1, 8, 20'000},
                    Layout{"SevenEntriesUnit3", 7'000, 3, 20, 3'000},
                    Layout{"FiveThousandEntriesOf1KiB", 5'000 * 1024, 1, 3, 1024},
                    Layout{"TwoThousandEntriesUnit2", 2'000 * 512, 2, 16, 1024},
                    Layout{"Unit4EntriesOfOneSample", 300, 4, 32, 4},
                    Layout{"Unit5", 40'000, 5, 40, 10'000}, Layout{"Unit6", 40'000, 6, 41, 12'000},
                    Layout{"Unit7", 40'000, 7, 56, 14'000},
                    Layout{"Unit8AllChannels", 100'000, 8, 64, 80'000},
                    // Larger than a whole entry may be: streamed on every path.
                    Layout{"FiveMiBEntriesUnit1", 11 * kMiB, 1, 2, 5 * kMiB}),
    [](const testing::TestParamInfo<Layout>& param) { return std::string(param.param.name); });

// Entries of equal raw bytes (a quiet stretch in small entries) among others: each hands out
// its own samples, on every path, however the equal ones follow each other.
TEST(SessionPaths, EqualEntriesGiveTheirSamplesInTurn) {
    constexpr std::size_t kEntryBytes = 1000;
    const std::string quiet(kEntryBytes, '\x01');
    const std::string burst(kEntryBytes, '\x00');
    const std::string mixed = randomSamples(kEntryBytes, 1, 1, 3, 50);
    const struct {
        const char* name;
        std::vector<const std::string*> entries;
    } cases[] = {
        {"all equal", {&quiet, &quiet, &quiet, &quiet}},
        {"one other between", {&quiet, &quiet, &burst, &quiet, &quiet}},
        {"two kinds in turn", {&quiet, &burst, &quiet, &burst}},
        {"a changing one between", {&burst, &mixed, &burst, &burst, &mixed, &mixed}},
    };
    for (const auto& row : cases) {
        std::vector<ZipPart> parts = sessionHead(1, 1);
        std::string samples;
        for (const std::string* entry : row.entries) {
            parts.push_back(deflatedPart("logic-1-" + std::to_string(parts.size() - 1), *entry));
            samples += *entry;
        }
        const ScratchFolder folder;
        const std::string file = folder.write("s.sr", zipOf(parts));
        for (const Path& path : allPaths()) {
            const Samples read = samplesOf(file, 1, path.reading);
            EXPECT_EQ(read.error, "") << row.name << ", " << path.name;
            EXPECT_TRUE(read.bytes == samples) << row.name << ", " << path.name;
            EXPECT_EQ(read.inflated, row.entries.size() * kEntryBytes) << row.name;
        }
    }
}

// A 300-entry session whose entry 137 is spoiled as the case says.
struct Damage {
    const char* name;
    void (*spoil)(ZipPart& part);
    const char* what;
};

TEST(SessionPathsDamaged, NameTheEntryAlikeAndKeepWhatCameBefore) {
    constexpr std::size_t kEntryBytes = 2000;
    constexpr std::size_t kEntries = 300;
    constexpr std::size_t kSpoilt = 137;
    // Changing samples, and a quiet stretch whose entries are all alike but the spoilt one.
    const std::string changing = randomSamples(kEntries * kEntryBytes, 1, 4, 7, 500);
    const std::string quiet(kEntries * kEntryBytes, '\x01');
    const Damage damages[] = {
        {"a checksum that does not match", [](ZipPart& part) { part.crc ^= 1; },
         "zip entry logic-1-137: its checksum does not match its data"},
        {"garbled deflate data",
         [](ZipPart& part) {
             for (std::size_t i = 2; i < part.raw.size(); i += 3) {
                 part.raw[i] = static_cast<char>(0xFF);
             }
         },
         "zip entry logic-1-137: the compressed data is damaged"},
        {"cut deflate data", [](ZipPart& part) { part.raw.resize(part.raw.size() / 2); },
         "zip entry logic-1-137: the compressed data is damaged"},
        {"a stated size too small", [](ZipPart& part) { part.statedBytes = 1000; },
         "zip entry logic-1-137: inflates to more than the 1000 bytes its directory entry "
         "states"},
        {"a stated size too large", [](ZipPart& part) { part.statedBytes = 2500; },
         "zip entry logic-1-137: inflates to 2000 bytes, not the 2500 its directory entry "
         "states"},
    };
    for (const Damage& damage : damages) {
        for (const std::string* kind : {&changing, &quiet}) {
            const std::string& samples = *kind;
            std::vector<ZipPart> parts = sessionHead(4, 1);
            for (std::size_t n = 1; n <= kEntries; ++n) {
                parts.push_back(deflatedPart("logic-1-" + std::to_string(n),
                                             samples.substr((n - 1) * kEntryBytes, kEntryBytes)));
            }
            damage.spoil(parts[1 + kSpoilt]);
            const ScratchFolder folder;
            const std::string file = folder.write("s.sr", zipOf(parts));
            for (const Path& path : allPaths()) {
                const Samples read = samplesOf(file, 1, path.reading);
                EXPECT_NE(read.error.find(damage.what), std::string::npos)
                    << damage.name << ", " << path.name << ": " << read.error;
                // Every entry before the spoilt one, and nothing past it.
                const std::size_t good = (kSpoilt - 1) * kEntryBytes;
                EXPECT_GE(read.bytes.size(), good) << damage.name << ", " << path.name;
                EXPECT_LE(read.bytes.size(), good + kEntryBytes)
                    << damage.name << ", " << path.name;
                EXPECT_TRUE(samples.starts_with(read.bytes)) << damage.name << ", " << path.name;
            }
        }
    }
}

// A deflate stream written bit by bit: fixed Huffman codes, so that a test can hold faults
// no compressor makes.
class FixedDeflate {
public:
    FixedDeflate() { bits(0b011, 3); }  // the final block, of fixed codes
    void literal(std::uint8_t byte) { code(0x30U + byte, 8); }
    // A match of 3 to 10 bytes at a distance of 1 to 4, or 5 (one extra bit, 0).
    void match(unsigned length, unsigned distance) {
        code(length - 3 + 1, 7);  // length codes 257 to 264
        code(distance <= 4 ? distance - 1 : 4, 5);
        if (distance > 4) {
            bits(0, 1);
        }
    }
    std::string end() {
        code(0, 7);
        if (used_ > 0) {
            bytes_.push_back(static_cast<char>(partial_));
        }
        return bytes_;
    }

private:
    void bits(unsigned value, int count) {
        for (int i = 0; i < count; ++i) {
            put((value >> i) & 1U);
        }
    }
    void code(unsigned value, int length) {  // Huffman codes go highest bit first
        for (int i = length - 1; i >= 0; --i) {
            put((value >> i) & 1U);
        }
    }
    void put(unsigned bit) {
        partial_ |= bit << used_;
        if (++used_ == 8) {
            bytes_.push_back(static_cast<char>(partial_));
            partial_ = 0;
            used_ = 0;
        }
    }
    std::string bytes_;
    unsigned partial_ = 0;
    int used_ = 0;
};

// Faults that libdeflate and zlib tell by different signs: each way of reading gives zlib's
// verdict, and the same samples where a stream is sound.
TEST(SessionPathsDamaged, FaultsTheLibrariesSeeDifferentlyGiveOneVerdict) {
    const auto entry = [](const std::string& raw, std::uint32_t statedBytes,
                          const std::string& samples) {
        ZipPart part = deflatedPart("logic-1-1", samples);
        part.raw = raw;
        part.statedBytes = statedBytes;
        std::vector<ZipPart> parts = sessionHead(1, 1);
        parts.push_back(part);
        return zipOf(parts);
    };
    FixedDeflate tooFarBack;  // a match longer than the room left, from before the start
    tooFarBack.literal(1);
    tooFarBack.match(10, 5);
    FixedDeflate sound;  // "\x01\x00" then 8 bytes copied two back
    sound.literal(1);
    sound.literal(0);
    sound.match(8, 2);
    const struct {
        const char* name;
        std::string zip;
        const char* error;
        std::string samples;
    } cases[] = {
        {"too far back and too long", entry(tooFarBack.end(), 5, std::string(5, '\x01')),
         "zip entry logic-1-1: the compressed data is damaged", ""},
        {"sound",
         entry(sound.end(), 10, std::string("\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00", 10)), "",
         std::string("\x01\x00\x01\x00\x01\x00\x01\x00\x01\x00", 10)},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("s.sr", c.zip);
        for (const Path& path : allPaths()) {
            const Samples read = samplesOf(file, 1, path.reading);
            if (*c.error == '\0') {
                EXPECT_EQ(read.error, "") << c.name << ", " << path.name;
            } else {
                EXPECT_NE(read.error.find(c.error), std::string::npos)
                    << c.name << ", " << path.name << ": " << read.error;
            }
            EXPECT_TRUE(read.bytes == c.samples) << c.name << ", " << path.name;
        }
    }
}

// Sessions whose directory asks for more work than their bytes can hold, refused when they
// are opened: nothing is inflated.
TEST(SessionBounds, RefusedBeforeAnythingIsInflated) {
    const ZipPart zeros = deflatedPart("logic-1-1", std::string(4 * kMiB, '\0'));
    const auto sharing = [&](int entries) {
        std::vector<ZipPart> parts = sessionHead(1, 1);
        parts.push_back(zeros);
        for (int n = 2; n <= entries; ++n) {
            ZipPart again = zeros;
            again.name = "logic-1-" + std::to_string(n);
            again.sharing = 2;
            parts.push_back(again);
        }
        return zipOf(parts);
    };
    // 257 entries each said to hold 4 GiB less 16 bytes: more than 1 TiB in all.
    std::vector<ZipPart> huge = sessionHead(1, 1);
    for (int n = 1; n <= 257; ++n) {
        ZipPart part = deflatedPart("logic-1-" + std::to_string(n), "\x01");
        part.statedBytes = 0xFFFFFFF0U;
        huge.push_back(part);
    }
    std::vector<ZipPart> fourGiB = sessionHead(1, 1);
    fourGiB.push_back(deflatedPart("logic-1-1", "\x01"));
    fourGiB.back().statedBytes = 0xFFFFFFFFU;
    std::vector<ZipPart> gap = sessionHead(1, 1);
    std::vector<ZipPart> twice = sessionHead(1, 1);
    for (const int n : {1, 2, 3, 5, 9}) {
        gap.push_back(deflatedPart("logic-1-" + std::to_string(n), "\x01"));
    }
    twice.push_back(deflatedPart("logic-1-1", "\x01"));
    twice.push_back(deflatedPart("logic-1-1", "\x01"));
    // The directory and the local header say the data is 1,000,000 bytes: more than the file.
    std::string pastTheEnd = zipOf({sessionHead(1, 1)[0], sessionHead(1, 1)[1],
                                    deflatedPart("logic-1-1", std::string(100, '\x01'))});
    for (const std::size_t at :
         {pastTheEnd.rfind("PK\x03\x04") + 18, pastTheEnd.rfind("PK\x01\x02") + 20}) {
        const std::string million("\x40\x42\x0F\x00", 4);
        pastTheEnd.replace(at, 4, million);
    }
    const struct {
        const char* name;
        std::string zip;
        const char* what;
    } cases[] = {
        {"nine directory entries at one stream", sharing(9),
         "zip entry logic-1-2: its data overlaps that of zip entry logic-1-1"},
        {"two directory entries at one stream", sharing(2),
         "zip entry logic-1-2: its data overlaps that of zip entry logic-1-1"},
        {"more than 1 TiB stated", zipOf(huge),
         "zip entry logic-1-257: the samples up to here inflate to more than the 1024 GiB a "
         "session may hold"},
        {"an entry of 4 GiB", zipOf(fourGiB),
         "zip entry logic-1-1: 4 GiB or more in one entry: more than an entry of a session holds"},
        {"a chunk missing", zipOf(gap), "zip entry logic-1-4: missing, yet logic-1-9 is there"},
        {"a chunk twice", zipOf(twice), "zip entry logic-1-1: is in the zip twice"},
        {"data past the end of the file", pastTheEnd,
         "zip entry logic-1-1: its data runs past the end of the file"},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("bomb.sr", c.zip);
        std::uint64_t inflated = 0;
        SessionReading reading;
        reading.inflatedBytes = &inflated;
        try {
            openSigrokSession(file, OpenOptions{}, reading);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const ReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.what), std::string::npos)
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(inflated, 0U) << c.name;
    }
}

// An entry that says it holds 4 KiB and inflates to 64 MiB is refused once 4 KiB are out, on
// every path: no buffer grows past what the directory said.
TEST(SessionBounds, AnEntryLongerThanStatedStopsAtItsStatedSize) {
    std::vector<ZipPart> parts = sessionHead(1, 1);
    parts.push_back(deflatedPart("logic-1-1", std::string(64 * kMiB, '\x01')));
    parts.back().statedBytes = 4096;
    const ScratchFolder folder;
    const std::string file = folder.write("bomb.sr", zipOf(parts));
    for (const Path& path : allPaths()) {
        const Samples read = samplesOf(file, 1, path.reading);
        EXPECT_NE(read.error.find("zip entry logic-1-1: inflates to more than the 4096 bytes its "
                                  "directory entry states"),
                  std::string::npos)
            << path.name << ": " << read.error;
        EXPECT_LE(read.inflated, 4096U) << path.name;
    }
}

// The channel probe reads on from where it found the change: each entry is inflated once,
// whether the change comes early, late, or never.
TEST(SessionBounds, TheChannelProbeInflatesEachEntryOnce) {
    constexpr std::size_t kEntryBytes = 6 * kMiB;  // streamed: larger than a whole entry
    const struct {
        const char* name;
        std::size_t changeAt;  // sample at which probe 3 goes low
        std::vector<Level> levels;
        const char* lineName;
    } cases[] = {
        {"at once", 1, {Level{1, 0, 1000}, Level{0, 1000, 12'582'911'000}}, "D3"},
        {"in the last sample",
         2 * kEntryBytes - 1,
         {Level{1, 0, 12'582'911'000}, Level{0, 12'582'911'000, 1000}},
         "D3"},
        {"never", 2 * kEntryBytes, {Level{1, 0, 12'582'912'000}}, "D1"},
    };
    for (const auto& c : cases) {
        std::string samples(2 * kEntryBytes, '\x07');
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(c.changeAt), samples.end(), '\x03');
        const ScratchFolder folder;
        const std::string file = folder.write("probe.sr", sessionOf(samples, 8, 1, kEntryBytes));
        std::uint64_t inflated = 0;
        SessionReading reading;
        reading.inflatedBytes = &inflated;
        const auto stream = openSigrokSession(file, OpenOptions{}, reading);
        EXPECT_EQ(readAll(*stream, 100), c.levels) << c.name;
        EXPECT_EQ(stream->info().lineName, c.lineName) << c.name;
        EXPECT_EQ(inflated, samples.size()) << c.name;
    }
}

// A stop raised while the reader is inside one long entry ends the reading at its next block
// of samples, with what was read before it kept.
TEST(SessionStop, EndsTheReadingInsideAnEntry) {
    // A level change every 1000 samples, in one entry of 64 MiB or in 256 entries of 256 KiB.
    std::string samples(64 * kMiB, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<char>((i / 1000) % 2);
    }
    const struct {
        const char* name;
        std::size_t entryBytes;
        SessionReading reading;
        const char* where;
    } cases[] = {
        {"one entry streamed by zlib", samples.size(),
         SessionReading{SessionReading::kWholeEntryBytes, false, 0},
         "zip entry logic-1-1: stopped as asked"},
        {"256 entries on 3 workers", 256 * 1024,
         SessionReading{SessionReading::kWholeEntryBytes, false, 3},
         "zip entry logic-1-2: stopped as asked"},
    };
    for (const auto& c : cases) {
        const ScratchFolder folder;
        const std::string file = folder.write("long.sr", sessionOf(samples, 1, 1, c.entryBytes));
        std::atomic<bool> stop{false};
        std::uint64_t inflated = 0;
        SessionReading reading = c.reading;
        reading.inflatedBytes = &inflated;
        const auto stream = openSigrokSession(file, OpenOptions{"", &stop}, reading);
        std::vector<Level> levels;
        ASSERT_TRUE(stream->read(levels, 200)) << c.name;
        stop = true;
        try {
            while (stream->read(levels, 200)) {
            }
            ADD_FAILURE() << c.name << ": read to the end";
        } catch (const Stopped& stopped) {
            EXPECT_NE(std::string(stopped.what()).find(c.where), std::string::npos)
                << c.name << ": " << stopped.what();
        }
        // The first block of samples (256 KiB), and no further one.
        EXPECT_EQ(inflated, 256U * 1024) << c.name;
        EXPECT_EQ(levels.size(), 200U) << c.name;
    }
}

TEST(SessionStop, EndsTheWalkOfALongDirectory) {
    std::vector<ZipPart> parts = sessionHead(1, 1);
    for (int n = 1; n <= 5000; ++n) {
        parts.push_back(storedPart("logic-1-" + std::to_string(n), "\x01"));
    }
    const ScratchFolder folder;
    const std::string file = folder.write("many.sr", zipOf(parts));
    const std::atomic<bool> stop{true};
    try {
        openSigrokSession(file, OpenOptions{"", &stop});
        ADD_FAILURE() << "opened";
    } catch (const Stopped& stopped) {
        EXPECT_NE(std::string(stopped.what()).find("stopped as asked, reading the zip's directory"),
                  std::string::npos)
            << stopped.what();
    }
}

}  // namespace
}  // namespace capture
