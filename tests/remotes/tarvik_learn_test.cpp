// SPDX-License-Identifier: MIT
// tarvik-learn end to end: the demo's five keys learned on its virtual clock and saved in four
// formats that tarvik-convert reads back to the same keys; the program itself on capture
// files made by NEC's encoder, with names given, from a list file or typed on a pipe, a press
// that disagrees and a key pressed again; its arguments refused with their reasons.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "capture/files.h"
#include "demo/virtual_remote.h"
#include "portlines/sim_port.h"
#include "protocols/encoders.h"
#include "remotes/formats.h"
#include "remotes/learn.h"
#include "remotes/remote_file.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

namespace learn = remotes::learn;

// The demo's keys by the names a user gives them, as every format must give them back.
struct Expected {
    const char* name;
    const char* protocol;
    std::uint32_t address;
    std::uint32_t command;
};
const std::vector<Expected> kDemoKeys{
    {"POWER", "RC-5", 5, 12}, {"ONE", "RC-5", 5, 1},   {"TWO", "RC-5", 5, 2},
    {"MUTE", "RC-5", 0, 16},  {"THREE", "RC-5", 5, 3},
};

// The virtual clock's cost of a port call: the capture polls every 20 us of demo time, so that
// the minute and a half of presses takes well under a second.
constexpr std::int64_t kPollCostNs = 10'000;

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<Expected> keysOf(const remotes::Remote& remote) {
    std::vector<Expected> keys;
    for (const remotes::Key& key : remote.keys) {
        const remotes::Code* code = key.code();
        keys.push_back({key.name.c_str(), code != nullptr ? code->protocol.c_str() : "raw",
                        code != nullptr ? code->address : 0, code != nullptr ? code->command : 0});
    }
    return keys;
}

void expectKeys(const std::vector<Expected>& got, const std::vector<Expected>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(std::string(got[i].name), expected[i].name);
        EXPECT_EQ(std::string(got[i].protocol), expected[i].protocol);
        EXPECT_EQ(got[i].address, expected[i].address);
        EXPECT_EQ(got[i].command, expected[i].command);
    }
}

// The demo's remote sends its five keys in turn, each with a toggle that flips from one
// press of it to the next: every key is learned from presses five apart, the others between
// them kept or refused as keys learned already.
TEST(TarvikLearn, LearnsTheDemosFiveKeysInEveryFormatTarvikConvertReadsBack) {
    const tarvik_test::TempFolder folder;
    for (const char* file : {"demo.ir", "demo.conf", "demo.pronto", "demo.csv"}) {
        SCOPED_TRACE(file);
        // A learner that never finished would end with the demo's two minutes, not hang.
        std::vector<std::string> arguments{"--demo", "--seconds", "120", "--save", folder / file};
        for (const Expected& key : kDemoKeys) {
            arguments.emplace_back(key.name);
        }
        const learn::ParsedArguments parsed = learn::parseArguments(arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;

        const demo::VirtualRemote remote;
        auto port = std::make_shared<portlines::SimPort>(remote);
        port->setLogging(false);
        port->setCallCostNs(kPollCostNs);
        std::ostringstream out;
        std::ostringstream err;
        const std::atomic<bool> stop{false};
        const learn::Io io{out, err, nullptr, stop};
        const std::unique_ptr<reading::LiveSource> source =
            learn::openPort(*parsed.options, port, io);
        ASSERT_TRUE(source) << err.str();
        EXPECT_EQ(learn::learnLive(*parsed.options, *source, "the demo", io), learn::kExitLearned)
            << err.str();

        const std::string said = out.str();
        for (const char* line :
             {"press POWER…\n",
              "POWER: RC-5 address 0x5 command 0xC toggle 1; press POWER again…\n",
              "the second press (RC-5 address 0x5 command 0x1 toggle 0) differs from the first "
              "(RC-5 address 0x5 command 0xC toggle 1): press POWER again…\n",
              "POWER learned: RC-5 address 0x5 command 0xC toggle 1\npress ONE…\n",
              "the same as POWER (RC-5 address 0x5 command 0xC toggle 1): press ONE again…\n",
              "MUTE learned: RC-5 address 0x0 command 0x10 toggle 1\npress THREE…\n",
              "THREE learned: RC-5 address 0x5 command 0x3 toggle 1\nlearned 5 keys\n"}) {
            EXPECT_NE(said.find(line), std::string::npos) << line << "\nin:\n" << said;
        }
        EXPECT_NE(err.str().find("saved 5 keys to " + (folder / file)), std::string::npos)
            << err.str();

        const std::string back = folder / (std::string(file) + ".back.ir");
        const tarvik_test::ProgramResult converted =
            tarvik_test::runProgram({{TARVIK_CONVERT_PROGRAM, folder / file, back}, {}});
        EXPECT_EQ(converted.status, 0) << converted.err;
        expectKeys(keysOf(remotes::readRemote(readText(back), remotes::Format::Flipper, "demo")),
                   kDemoKeys);
    }
}

// A capture file of NEC presses made by the encoder, 300 ms apart, written as mode2 text.
class TarvikLearnProgram : public testing::Test {
protected:
    std::string capture(const std::vector<std::uint32_t>& commands) const {
        protocols::LevelWriter out;
        out.idle(kQuietNs);
        for (const std::uint32_t command : commands) {
            protocols::appendNec(out, kAddress, command);
            out.idle(kQuietNs);
        }
        const std::string path = folder_ / "presses.mode2";
        const std::unique_ptr<capture::CaptureWriter> writer =
            capture::createCaptureFile(path, capture::CaptureInfo{"file", "", 1'000});
        for (const capture::Level& level : out.levels()) {
            writer->append(level);
        }
        writer->commit();
        return path;
    }
    static tarvik_test::ProgramResult learnWith(const std::vector<std::string>& arguments,
                                                const std::string& typed = "") {
        std::vector<std::string> command{TARVIK_LEARN_PROGRAM};
        if (!typed.empty()) {
            // The names on a pipe, as a user pipes them in.
            command = {"/bin/sh", "-c", "printf '" + typed + "' | \"$0\" \"$@\"",
                       TARVIK_LEARN_PROGRAM};
        }
        command.insert(command.end(), arguments.begin(), arguments.end());
        return tarvik_test::runProgram({command, {}});
    }
    remotes::Remote saved(const std::string& name) const {
        return remotes::readRemote(readText(folder_ / name), remotes::Format::Flipper, "tv");
    }

    static constexpr std::uint32_t kAddress = 4;
    static constexpr std::int64_t kQuietNs = 300'000'000;
    tarvik_test::TempFolder folder_;
};

TEST_F(TarvikLearnProgram, LearnsFromACaptureFileByNamesGivenListedOrTyped) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> commands;
        std::vector<std::string> arguments;  // after --file and --save
        std::string typed;
        int status;
        std::vector<std::string> saidLines;
        std::vector<Expected> keys;
    };
    { std::ofstream(folder_ / "keys.txt") << "# the television\nPOWER\n\n  MUTE \n"; }
    const std::vector<Case> cases{
        {"names given",
         {8, 8, 9, 9},
         {"POWER", "MUTE"},
         "",
         0,
         {"press POWER…", "POWER: NEC address 0x4 command 0x8; press POWER again…",
          "POWER learned: NEC address 0x4 command 0x8", "press MUTE…",
          "MUTE: NEC address 0x4 command 0x9; press MUTE again…",
          "MUTE learned: NEC address 0x4 command 0x9", "learned 2 keys"},
         {{"POWER", "NEC", 4, 8}, {"MUTE", "NEC", 4, 9}}},
        {"a press that disagrees, and a key pressed again",
         {8, 8, 8, 9, 10, 9},
         {"POWER", "MUTE"},
         "",
         0,
         {"the same as POWER (NEC address 0x4 command 0x8): press MUTE…",
          "the second press (NEC address 0x4 command 0xA) differs from the first (NEC address "
          "0x4 command 0x9): press MUTE again…",
          "MUTE learned: NEC address 0x4 command 0x9", "learned 2 keys"},
         {{"POWER", "NEC", 4, 8}, {"MUTE", "NEC", 4, 9}}},
        {"names from a list file",
         {8, 8, 9, 9},
         {"--keys", folder_ / "keys.txt"},
         "",
         0,
         {"press POWER…", "press MUTE…", "learned 2 keys"},
         {{"POWER", "NEC", 4, 8}, {"MUTE", "NEC", 4, 9}}},
        {"names typed on a pipe, an empty line ends",
         {8, 8, 9, 9, 10, 10},
         {},
         "POWER\\nMUTE\\n\\nVOL+\\n",
         0,
         {"name the next key (nothing to finish):", "press POWER…",
          "MUTE learned: NEC address 0x4 command 0x9", "learned 2 keys"},
         {{"POWER", "NEC", 4, 8}, {"MUTE", "NEC", 4, 9}}},
        {"the capture ends before the last key: the keys learned are saved",
         {8, 8, 9},
         {"POWER", "MUTE"},
         "",
         1,
         {"POWER learned: NEC address 0x4 command 0x8",
          "MUTE: NEC address 0x4 command 0x9; press MUTE again…"},
         {{"POWER", "NEC", 4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder_ / "tv.ir");
        std::vector<std::string> arguments{"--file", capture(c.commands), "--save",
                                           folder_ / "tv.ir"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const tarvik_test::ProgramResult result = learnWith(arguments, c.typed);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::vector<std::string> said = tarvik_test::lines(result.out);
        for (const std::string& line : c.saidLines) {
            EXPECT_NE(std::find(said.begin(), said.end(), line), said.end()) << line << "\nin:\n"
                                                                             << result.out;
        }
        expectKeys(keysOf(saved("tv.ir")), c.keys);
    }
}

TEST_F(TarvikLearnProgram, NothingLearnedWritesNothing) {
    const std::string target = folder_ / "tv.ir";
    const tarvik_test::ProgramResult result =
        learnWith({"--file", capture({8}), "--save", target, "POWER"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("POWER not learned: the capture ended first"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("no key learned: " + target + " not written"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A stop while a key has one press of two (or none) saves no half key: here nothing at all.
TEST_F(TarvikLearnProgram, AStopSavesNoHalfKey) {
    const std::string target = folder_ / "tv.ir";
    const tarvik_test::StartedProgram child = tarvik_test::startProgram(
        {{TARVIK_LEARN_PROGRAM, "--demo", "--save", target, "POWER"}, {}});
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    while (out.find("press POWER…\n") == std::string::npos &&
           (got = read(child.out, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    kill(child.pid, SIGTERM);
    tarvik_test::readAll(child.out);
    const std::string err = tarvik_test::readAll(child.err);
    EXPECT_EQ(tarvik_test::waitFor(child.pid), 1) << err;
    EXPECT_NE(err.find("POWER not learned: stopped first"), std::string::npos) << err;
    EXPECT_NE(err.find("no key learned: " + target + " not written"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(TarvikLearnProgram, RefusesArgumentsWithTheirReasons) {
    std::ofstream(folder_ / "empty.txt") << "# nothing\n";
    const std::string file = folder_ / "c.mode2";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--file", file, "POWER"}, "tarvik-learn: needs --save FILE, the remote file to write"},
        {{"--save", "tv.ir", "POWER"},
         "tarvik-learn: needs a source: --demo, --port COMn, --audio [DEVICE] or --file CAPTURE"},
        {{"--demo", "--file", file, "--save", "tv.ir"},
         "tarvik-learn: needs one source: --demo, --port COMn, --audio [DEVICE] or --file "
         "CAPTURE"},
        {{"--demo", "--save", "tv.txt"}, "tarvik-learn: cannot tell the format of \"tv.txt\""},
        {{"--demo", "--save", "tv.ir", "--to", "wav"}, "tarvik-learn: unknown format \"wav\""},
        {{"--demo", "--save", "tv.ir", "POWER", "POWER"},
         "tarvik-learn: the key name \"POWER\" is given twice"},
        {{"--demo", "--save", "tv.ir", "--keys", folder_ / "empty.txt"},
         "tarvik-learn: " + (folder_ / "empty.txt") + ": no key names in it"},
        {{"--demo", "--save", "tv.ir", "--keys", folder_ / "empty.txt", "POWER"},
         "tarvik-learn: key names come from the command line or from --keys, not both"},
        {{"--file", file, "--seconds", "5", "--save", "tv.ir", "POWER"},
         "tarvik-learn: --seconds is for a live source, not --file"},
        {{"--file", folder_ / "none.mode2", "--save", folder_ / "tv.ir", "POWER"},
         "tarvik-learn: " + (folder_ / "none.mode2")},
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(error);
        const tarvik_test::ProgramResult result = learnWith(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind(error, 0), 0U) << result.err;
    }
}

TEST_F(TarvikLearnProgram, AnswersHelpAndVersion) {
    const tarvik_test::ProgramResult help = learnWith({"--demo", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tarvik-learn --save FILE SOURCE [OPTIONS] [KEY...]\n", 0), 0U);
    EXPECT_NE(help.out.find("--keys FILE"), std::string::npos);
    const tarvik_test::ProgramResult version = learnWith({"--version"});
    EXPECT_EQ(version.out.rfind("tarvik-learn ", 0), 0U);
}

}  // namespace
