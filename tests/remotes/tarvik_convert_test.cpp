// SPDX-License-Identifier: MIT
// The program tarvik-convert end to end: between formats by name or by --to, raw keys decoded
// or kept, a warning per key the target cannot hold, the exit statuses, a bad input named by
// its line, and an output that stays whole when it cannot be written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "remotes/rows.h"
#include "support/program_run.h"

namespace {

class TarvikConvert : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvik-convert-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(folder_ / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static tarvik_test::ProgramResult convert(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), TARVIK_CONVERT_PROGRAM);
        return tarvik_test::runProgram({arguments, {}});
    }

    std::filesystem::path folder_;
};

// A Flipper file of a parsed key, a raw key that NEC's row reads (made by NEC's encoder), and
// a raw key of no row.
std::string flipperFile() {
    std::string mute;
    for (const std::uint32_t run :
         remotes::frameOf(remotes::Code{"NEC", 0x04, 0x09, {}, {}}).runsUs) {
        mute += " " + std::to_string(run);
    }
    return "Filetype: IR signals file\nVersion: 1\n# \nname: Power\ntype: parsed\nprotocol: NEC\n"
           "address: 04 00 00 00\ncommand: 08 00 00 00\n# \nname: Mute\ntype: raw\nfrequency: "
           "38000\n"
           "duty_cycle: 0.330000\ndata:" +
           mute +
           "\n# \nname: AC\ntype: raw\nfrequency: 38000\nduty_cycle: 0.330000\n"
           "data: 3300 1650 410 1230 410\n";
}

TEST_F(TarvikConvert, ConvertsByTheNamesExtensionDecodingTheRawKeysARowReads) {
    write("tv.ir", flipperFile());
    const tarvik_test::ProgramResult result = convert({path("tv.ir"), path("tv.csv")});
    EXPECT_EQ(result.status, 1) << result.err;  // the raw AC key has no place in IRDB
    EXPECT_EQ(
        read("tv.csv"),
        "functionname,protocol,device,subdevice,function\nPower,NEC1,4,-1,8\nMute,NEC1,4,-1,9\n");
    EXPECT_EQ(result.err,
              "tarvik-convert: 1 raw key decoded (--keep-raw keeps them raw)\n"
              "tarvik-convert: key \"AC\": raw timings: IRDB holds decoded codes only (dropped)\n"
              "tarvik-convert: 2 of 3 keys written as IRDB CSV, 1 dropped\n");
}

TEST_F(TarvikConvert, KeepRawKeepsRawKeysRawAndToChoosesTheFormat) {
    write("tv.ir", flipperFile());
    const tarvik_test::ProgramResult result =
        convert({"--keep-raw", "--to", "pronto", path("tv.ir"), "-"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Power: 0000 006D 0022 0002 0156 00AB"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Mute: 0000 006D 0022 0000 0156 00AB"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("AC: 0000 006D 0003 0000 007D 003F 0010 002F 0010 05F1"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, "tarvik-convert: 3 of 3 keys written as Pronto hex\n");
}

TEST_F(TarvikConvert, BackAndForthThroughEveryFormatKeepsTheDecodedKeys) {
    write("tv.ir", flipperFile());
    for (const char* extension : {".conf", ".pronto", ".girr", ".broadlink", ".yaml", ".tasmota"}) {
        SCOPED_TRACE(extension);
        const std::string there = path(std::string("there") + extension);
        ASSERT_EQ(convert({path("tv.ir"), there}).status, 0);
        const tarvik_test::ProgramResult back = convert({there, path("back.ir")});
        ASSERT_EQ(back.status, 0) << back.err;
        const std::string text = read("back.ir");
        EXPECT_NE(text.find("name: Power\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 "
                            "00\ncommand: 08 00 00 00\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("name: Mute\ntype: parsed\nprotocol: NEC\naddress: 04 00 00 "
                            "00\ncommand: 09 00 00 00\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("name: AC\ntype: raw\n"), std::string::npos) << text;
    }
}

TEST_F(TarvikConvert, FailuresSayWhatAndWhyAndExitWithTwo) {
    write("bad.ir",
          "Filetype: IR signals file\nVersion: 1\nname: K\ntype: parsed\nprotocol: NEC\n"
          "address: 04 00 00\ncommand: 08 00 00 00\n");
    write("tv.ir", flipperFile());
    write("old.csv", "the old file\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {{path("bad.ir"), path("out.csv")},
         "tarvik-convert: " + path("bad.ir") +
             ": not a Flipper .ir file: line 6: address has 3 bytes, not 4\n"},
        {{path("none.ir"), path("out.csv")},
         "tarvik-convert: " + path("none.ir") + ": cannot be opened\n"},
        {{path("tv.ir"), path("out.txt")},
         "tarvik-convert: cannot tell OUT's format from \"" + path("out.txt") +
             "\": name it with --to (flipper, lircd, pronto, irdb, girr, broadlink, esphome, "
             "tasmota, mode2)\n"
             "Try 'tarvik-convert --help'.\n"},
        {{"--to", "lirc", path("tv.ir"), path("x")},
         "tarvik-convert: unknown format \"lirc\" (flipper, lircd, pronto, irdb, girr, broadlink, "
         "esphome, tasmota, mode2)\n"
         "Try 'tarvik-convert --help'.\n"},
        {{path("tv.ir")},
         "tarvik-convert: needs IN and OUT, two files (1 given)\nTry 'tarvik-convert --help'.\n"},
        {{path("tv.ir"), path("x"), "--to"},
         "tarvik-convert: --to needs a format (flipper, lircd, pronto, irdb, girr, broadlink, "
         "esphome, tasmota, mode2)\n"
         "Try 'tarvik-convert --help'.\n"},
        {{"--from=", path("tv.ir"), path("out.csv")},
         "tarvik-convert: --from needs a format (flipper, lircd, pronto, irdb, girr, broadlink, "
         "esphome, tasmota, mode2)\n"
         "Try 'tarvik-convert --help'.\n"},
        {{"--keep-raw=yes", path("tv.ir"), path("out.csv")},
         "tarvik-convert: --keep-raw takes no value\nTry 'tarvik-convert --help'.\n"},
        {{"--fast", path("tv.ir"), path("out.csv")},
         "tarvik-convert: unknown option --fast\nTry 'tarvik-convert --help'.\n"},
        {{path("tv.ir"), "-"},
         "tarvik-convert: writing to standard output needs --to FORMAT\n"
         "Try 'tarvik-convert --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const tarvik_test::ProgramResult result = convert(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
    // A target in a folder that is not there: nothing half written, the old file as it was.
    const tarvik_test::ProgramResult result = convert({path("tv.ir"), path("missing/out.csv")});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("missing/out.csv"), std::string::npos) << result.err;
    EXPECT_EQ(read("old.csv"), "the old file\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.ir", "old.csv", "tv.ir"}));
}

// A value after "=" or as the next argument alike, and a file named "--" after "--".
TEST_F(TarvikConvert, AnOptionsValueAfterAnEqualsSignOrAsTheNextArgument) {
    write("tv.ir", flipperFile());
    write("--odd.ir", flipperFile());
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases{
        {"joined", {"--keep-raw", "--to=pronto", path("tv.ir"), "-"}},
        {"apart", {"--keep-raw", "--to", "pronto", path("tv.ir"), "-"}},
        {"from joined", {"--from=flipper", "--keep-raw", "--to", "pronto", path("tv.ir"), "-"}},
    };
    for (const Case& c : cases) {
        const tarvik_test::ProgramResult result = convert(c.arguments);
        EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, "tarvik-convert: 3 of 3 keys written as Pronto hex\n") << c.name;
        EXPECT_NE(result.out.find("AC: 0000 006D 0003 0000 007D 003F 0010 002F 0010 05F1"),
                  std::string::npos)
            << c.name << ": " << result.out;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const tarvik_test::ProgramResult odd = convert({"--to", "pronto", "--", "--odd.ir", "-"});
    std::filesystem::current_path(here);
    EXPECT_EQ(odd.status, 0) << odd.err;
}

// --help and --version answer beside any other argument, even one that is refused.
TEST_F(TarvikConvert, HelpNamesEveryFormatAndTheExitStatuses) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--fast", "-h"}}) {
        const tarvik_test::ProgramResult result = convert(arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("Usage: tarvik-convert [OPTIONS] IN OUT\n", 0), 0u)
            << result.out;
        for (const char* text :
             {"flipper     Flipper .ir", "lircd", "pronto", "irdb", "girr", "broadlink", "esphome",
              "tasmota", "mode2", "--keep-raw", "--to FORMAT", "Exit status: 0"}) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text << " in\n" << result.out;
        }
    }
    const tarvik_test::ProgramResult version = convert({"--version", "IN"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tarvik-convert ", 0), 0u) << version.out;
}

}  // namespace
