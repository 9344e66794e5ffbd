// SPDX-License-Identifier: MIT
// tarvik-decode on the remote files of other IR tools: each format's raw keys, made here by
// the protocols' encoders, decoded as one capture with every press named by its key; a remote
// of codes only printed as the file gave it; a remote with no keys, a damaged one, one told by
// its content alone, and --save of a remote's levels.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "remotes/formats.h"
#include "remotes/remote.h"
#include "remotes/rows.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using remotes::Format;
using tarvik_test::lines;
using Result = tarvik_test::ProgramResult;

Result run(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {TARVIK_DECODE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tarvik_test::runProgram({argv, {}, nullptr});
}

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

remotes::Key rawKey(const std::string& name, const remotes::Code& code) {
    return remotes::Key{name, remotes::frameOf(code), remotes::Repeat{}};
}

remotes::Key codeKey(const std::string& name, const remotes::Code& code) {
    return remotes::Key{name, code, remotes::Repeat{}};
}

// Two raw keys of two protocols, as the encoders send them.
remotes::Remote rawRemote() {
    return {"tv",
            {rawKey("POWER", {"NEC", 0x04, 0x08, std::nullopt, std::nullopt}),
             rawKey("VOL_UP", {"RC-5", 5, 12, std::nullopt, 0})}};
}

// A CSV row without its start and end.
std::string afterTimes(const std::string& row) {
    const std::size_t first = row.find(',');
    const std::size_t second = first == std::string::npos ? first : row.find(',', first + 1);
    return second == std::string::npos ? row : row.substr(second + 1);
}

struct FormatCase {
    const char* name;
    Format format;
    const char* file;
    const char* firstKey;  // "" where the format holds no key's name
    const char* secondKey;
};

class RawKeysOfEveryFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RawKeysOfEveryFormat, DecodedOneAfterTheOtherWithTheirNames) {
    const FormatCase& c = GetParam();
    const tarvik_test::TempFolder folder;
    const std::string path = folder / c.file;
    const remotes::Written written = remotes::writeRemote(rawRemote(), c.format);
    write(path, written.text);

    const Result result = run({"--format", "csv", path});
    ASSERT_EQ(result.status, 0) << result.err << written.text;
    const std::vector<std::string> rows = lines(result.out);
    ASSERT_EQ(rows.size(), 3U) << result.out;
    EXPECT_EQ(rows[0],
              "start_us,end_us,protocol,toggle,address,command,repeats,errors,valid,extra,summary,"
              "key");
    EXPECT_EQ(rows[1].substr(0, 7), "100000,") << rows[1];
    EXPECT_EQ(afterTimes(rows[1]), std::string("NEC,,0x04,0x08,0,,yes,,,") + c.firstKey);
    EXPECT_EQ(afterTimes(rows[2]), std::string("RC-5,0,5,12,0,,,,,") + c.secondKey);
    EXPECT_EQ(result.err.find("no key press"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RawKeysOfEveryFormat,
    testing::Values(FormatCase{"FlipperRaw", Format::Flipper, "tv.ir", "POWER", "VOL_UP"},
                    FormatCase{"Pronto0000", Format::Pronto, "tv.pronto", "POWER", "VOL_UP"},
                    FormatCase{"Broadlink", Format::Broadlink, "tv.broadlink", "POWER", "VOL_UP"},
                    // mode2 text is a capture: its presses belong to no named key.
                    FormatCase{"Mode2", Format::Mode2, "tv.mode2", "", ""},
                    FormatCase{"GirrRaw", Format::Girr, "tv.girr", "POWER", "VOL_UP"},
                    FormatCase{"Esphome", Format::Esphome, "tv.yaml", "POWER", "VOL_UP"},
                    FormatCase{"Tasmota", Format::Tasmota, "tv.tasmota", "POWER", "VOL_UP"}),
    [](const testing::TestParamInfo<FormatCase>& p) { return p.param.name; });

// lircd.conf's raw_codes, as irrecord writes them for keys no protocol of LIRC's reads.
std::string lircdRaw(const remotes::Remote& remote) {
    std::string text =
        "begin remote\n  name  tv\n  flags RAW_CODES\n  eps 30\n  aeps 100\n"
        "  frequency 38000\n  gap 100000\n\n  begin raw_codes\n";
    for (const remotes::Key& key : remote.keys) {
        text += "    name " + key.name + "\n";
        for (const std::uint32_t run : std::get<remotes::Raw>(key.signal).runsUs) {
            text += " " + std::to_string(run);
        }
        text += "\n";
    }
    return text + "  end raw_codes\nend remote\n";
}

// LIRC's reader reads the raw codes of a protocol it knows as that protocol's code already:
// those keys come out as codes of the file, with their names.
TEST(RemoteFiles, LircdRawCodesReadWithTheirNames) {
    const tarvik_test::TempFolder folder;
    const std::string path = folder / "tv.conf";
    write(path, lircdRaw(rawRemote()));
    const Result result = run({"--format", "csv", path});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> rows = lines(result.out);
    ASSERT_EQ(rows.size(), 3U) << result.out;
    EXPECT_EQ(rows[1],
              ",,NEC,,0x04,0x08,0,,,,\"a code in the file, not decoded from levels\",POWER");
    EXPECT_EQ(rows[2], ",,RC-5,0,5,12,0,,,,\"a code in the file, not decoded from levels\",VOL_UP");
}

TEST(RemoteFiles, TextNamesEachKeyAbovePressesAndPrintsCodesAsGiven) {
    const tarvik_test::TempFolder folder;
    remotes::Remote remote = rawRemote();
    remote.keys.push_back(codeKey("MUTE", {"NEC", 0x04, 0x0D, std::nullopt, std::nullopt}));
    const std::string path = folder / "tv.ir";
    write(path, remotes::writeRemote(remote, Format::Flipper).text);

    const Result result = run({path});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        lines(result.out),
        (std::vector<std::string>{
            "      start  protocol  toggle  address  command  repeats  errors  valid  extra",
            "key POWER:", "    0.100 s  NEC            -     0x04     0x08        0       0    yes",
            "key VOL_UP:",
            "    0.368 s  RC-5           0        5       12        0       0      -",
            "key MUTE (a code in the file, not decoded from levels):",
            "          -  NEC            -     0x04     0x0D        0       -      -",
            "3 key presses (1 of them codes in the file), 3 frames, 89 levels in 0.591 s"}));
}

TEST(RemoteFiles, CodesOnlyPrintedAsTheFileGaveThem) {
    const tarvik_test::TempFolder folder;
    const remotes::Remote remote{"tv",
                                 {codeKey("POWER", {"NEC", 0x04, 0x08, std::nullopt, std::nullopt}),
                                  codeKey("INPUT", {"Sony12", 1, 37, std::nullopt, std::nullopt})}};
    const std::string path = folder / "tv.csv";  // IRDB's table
    write(path, remotes::writeRemote(remote, Format::Irdb).text);

    const Result csv = run({"--format", "csv", path});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(lines(csv.out),
              (std::vector<std::string>{
                  "start_us,end_us,protocol,toggle,address,command,repeats,errors,valid,extra,"
                  "summary,key",
                  ",,NEC,,0x04,0x08,0,,,,\"a code in the file, not decoded from levels\",POWER",
                  ",,Sony12,,1,37,0,,,,\"a code in the file, not decoded from levels\",INPUT"}));

    const Result jsonl = run({"--format", "jsonl", "--protocol", "Sony12", path});
    ASSERT_EQ(jsonl.status, 0) << jsonl.err;
    EXPECT_EQ(lines(jsonl.out),
              (std::vector<std::string>{
                  "{\"start_us\":null,\"end_us\":null,\"protocol\":\"Sony12\",\"toggle\":null,"
                  "\"address\":1,\"address_hex\":\"0x01\",\"command\":37,\"command_hex\":\"0x25\","
                  "\"repeats\":0,\"errors\":[],\"valid\":null,\"key\":\"INPUT\","
                  "\"decoded_from_levels\":false}",
                  "{\"summary\":{\"key_presses\":1,\"parsed_keys\":1,\"frames\":1,\"levels\":0,"
                  "\"length_us\":0}}"}));
}

struct BadCase {
    const char* name;
    const char* file;
    const char* content;
    const char* message;  // on standard error
};

class BadRemoteFiles : public testing::TestWithParam<BadCase> {};

TEST_P(BadRemoteFiles, RefusedWithTheReason) {
    const BadCase& c = GetParam();
    const tarvik_test::TempFolder folder;
    const std::string path = folder / c.file;
    write(path, c.content);
    const Result result = run({path});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out.find("key "), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "tarvik-decode: " + path + ": " + c.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRemoteFiles,
    testing::Values(
        BadCase{"NoKeys", "empty.ir", "Filetype: IR signals file\nVersion: 1\n",
                "a Flipper .ir file with no keys, neither raw timings nor decoded codes"},
        BadCase{"DamagedRawKey", "bad.ir",
                "Filetype: IR signals file\nVersion: 1\n#\nname: POWER\ntype: raw\n"
                "frequency: 38000\nduty_cycle: 0.33\ndata: 9000 x 560\n",
                "not a Flipper .ir file: line 8: data value \"x\" is not a whole number"},
        BadCase{"NoKeysToldByContent", "remote", "begin remote\n  name tv\nend remote\n",
                "a LIRC lircd.conf file with no keys, neither raw timings nor decoded codes"}),
    [](const testing::TestParamInfo<BadCase>& p) { return p.param.name; });

TEST(RemoteFiles, ToldByItsContentWhenTheNameSaysNothing) {
    const tarvik_test::TempFolder folder;
    const std::string path = folder / "tv-remote";
    write(path, remotes::writeRemote(rawRemote(), Format::Flipper).text);
    const Result result = run({"--format", "csv", path});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> rows = lines(result.out);
    ASSERT_EQ(rows.size(), 3U) << result.out;
    EXPECT_EQ(afterTimes(rows[2]), "RC-5,0,5,12,0,,,,,VOL_UP");
}

TEST(RemoteFiles, SavedLevelsReadBackAsTheSamePresses) {
    const tarvik_test::TempFolder folder;
    const std::string path = folder / "tv.ir";
    const std::string saved = folder / "tv.vcd";
    write(path, remotes::writeRemote(rawRemote(), Format::Flipper).text);
    const Result first = run({"--format", "csv", "--save", saved, path});
    ASSERT_EQ(first.status, 0) << first.err;
    const Result again = run({"--format", "csv", saved});
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> rows = lines(again.out);
    ASSERT_EQ(rows.size(), 3U) << again.out;
    EXPECT_EQ(rows[1].substr(0, 7), "100000,") << rows[1];
    EXPECT_EQ(afterTimes(rows[1]), "NEC,,0x04,0x08,0,,yes,,,");
    EXPECT_EQ(afterTimes(rows[2]), "RC-5,0,5,12,0,,,,,");

    // Codes only: no levels to save, and no file.
    const std::string codes = folder / "codes.ir";
    write(codes, remotes::writeRemote(
                     {"tv", {codeKey("POWER", {"NEC", 4, 8, std::nullopt, std::nullopt})}},
                     Format::Flipper)
                     .text);
    const std::string none = folder / "none.vcd";
    const Result refused = run({"--save", none, codes});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tarvik-decode: " + none + ": not written: " + codes +
                               " holds its keys as codes only, with no levels\n");
    EXPECT_FALSE(std::ifstream(none).good());
}

TEST(RemoteFiles, AKeyWithNoPressIsNamed) {
    const tarvik_test::TempFolder folder;
    const std::string path = folder / "tv.ir";
    remotes::Remote remote = rawRemote();
    // One burst alone: no protocol's frame and no unknown signal's either.
    remote.keys.push_back({"BLIP", remotes::Raw{{200}, 38'000, std::nullopt}, {}});
    write(path, remotes::writeRemote(remote, Format::Flipper).text);
    const Result result = run({"--format", "csv", path});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(
        result.err.find("tarvik-decode: " + path + ": key BLIP: no key press in its timings\n"),
        std::string::npos)
        << result.err;
}

}  // namespace
