// SPDX-License-Identifier: MIT
// tarvik-send's command line: both spellings of a value, the default devices of a bare
// --lirc or --audio beside the files to send, and the refusals in words.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "options/parser.h"
#include "sending/send_program.h"

namespace sending::program {
namespace {

namespace fs = std::filesystem;

TEST(SendArguments, ValuesAndDevicesAsGiven) {
    // A remote file that is there, so that "--audio FILE" reads as the default device.
    const fs::path folder =
        fs::temp_directory_path() / ("tarvik-send-args-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string remote = (folder / "tv.ir").string();
    std::ofstream(remote) << "Filetype: IR signals file\n";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> inputs;
        std::optional<std::string> lirc;
        std::optional<std::string> audio;
        std::uint32_t command;
        std::uint32_t mask;
    };
    const std::vector<Case> cases{
        {"--x=value and --x value alike",
         {"--protocol=NEC", "--command=0x12", "--transmitters", "1,3", "--lirc"},
         {},
         "",
         std::nullopt,
         0x12,
         0b101},
        {"--lirc takes a device under /dev/",
         {"--protocol", "RC-5", "--lirc", "/dev/lirc1"},
         {},
         "/dev/lirc1",
         std::nullopt,
         0,
         0},
        {"a bare --lirc before a remote file and its key",
         {"--lirc", remote, "Power"},
         {remote, "Power"},
         "",
         std::nullopt,
         0,
         0},
        {"--audio before a file there is: the default device",
         {"--audio", remote, "Power"},
         {remote, "Power"},
         std::nullopt,
         "",
         0,
         0},
        {"--audio before a name that is no file: the device",
         {remote, "Power", "--audio", "irout"},
         {remote, "Power"},
         std::nullopt,
         "irout",
         0,
         0},
        {"a file after --",
         {"--save", "x.vcd", "--", "--odd.vcd"},
         {"--odd.vcd"},
         std::nullopt,
         std::nullopt,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedArguments parsed = parseArguments(c.arguments);
        ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
        EXPECT_EQ(parsed.options->inputs, c.inputs);
        EXPECT_EQ(parsed.options->lircDevice, c.lirc);
        EXPECT_EQ(parsed.options->audioDevice, c.audio);
        EXPECT_EQ(parsed.options->command, c.command);
        EXPECT_EQ(parsed.options->transmitterMask, c.mask);
    }
    fs::remove_all(folder);
}

TEST(SendArguments, RefusalsSayWhichValueAndWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const std::vector<Case> cases{
        {{"--protocol", "NEC", "--command", "twelve", "--lirc"},
         "--command takes a number (decimal or 0x hex), not twelve"},
        {{"--protocol", "NEC", "--carrier=19999", "--lirc"},
         "--carrier takes 20000 to 500000 Hz, not 19999"},
        {{"--protocol", "NEC", "--duty", "100", "--lirc"},
         "--duty takes a percentage from 1 to 99, not 100"},
        {{"--protocol", "NEC", "--transmitters", "0,2", "--lirc"},
         "--transmitters takes numbers from 1 to 32 parted by commas, not 0,2"},
        {{"--protocol", "NEC", "--hold", "long", "--lirc"}, "--hold takes seconds, not long"},
        {{"--protocol", "NEC", "--save"}, "--save needs the name of the file to write"},
        {{"--protocol", "NEC", "--loud", "--lirc"}, "unknown option --loud"},
        {{"--protocol", "NEC", "tv.ir", "--lirc"}, "give a protocol's fields or a file, not both"},
        {{"a.ir", "b", "c", "--lirc"},
         "too many arguments: a remote file and one key, or one capture file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ParsedArguments parsed = parseArguments(c.arguments);
        EXPECT_FALSE(parsed.options.has_value());
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(SendArguments, HelpAndVersionBesideAnyArgument) {
    struct Case {
        std::vector<std::string> arguments;
        options::Info info;
    };
    const std::vector<Case> cases{
        {{"--protocol", "NEC", "--bogus", "--help"}, options::Info::Help},
        {{"--save", "--version"}, options::Info::Version},
        {{"-h", "--version"}, options::Info::Help},
        {{"--save", "x.vcd", "--", "--help"}, options::Info::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(options::infoAsked(c.arguments), c.info);
    }
    const std::string help = options::infoText(program(), options::Info::Help);
    EXPECT_EQ(help.substr(0, help.find('\n')),
              "Usage: tarvik-send --protocol NAME --address N --command N [OPTIONS] THROUGH");
    EXPECT_NE(help.find("  --audio [DEVICE]"), std::string::npos) << help;
    EXPECT_NE(help.find("Exit status: 0 sent, 1 stopped by a signal, 2 failed.\n"),
              std::string::npos);
}

}  // namespace
}  // namespace sending::program
