// SPDX-License-Identifier: MIT
// The command-line parser on a program of every kind of row: both spellings of a value,
// optional values, operands, "--", the shared options' limits, the refusals with their
// words, --help and --version beside anything, and the help made from the rows.
#include "options/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/common.h"
#include "tarvik/version.h"

namespace options {
namespace {

Program example() {
    Program program;
    program.name = "tarvik-example";
    program.synopsis = {"[options] FILE...", "--demo [--seconds N]", "             [--save FILE]"};
    program.description = "Reads what it is given.\n";
    program.options = {
        {"--format", "", Takes::Value, "F", "text or csv",
         [](std::string_view v) {
             return v == "text" || v == "csv"
                        ? std::string()
                        : "--format takes text or csv, not \"" + std::string(v) + "\"";
         },
         ""},
        {"--save", "", Takes::Value, "FILE", "also write the capture", nullptr,
         "the name of the file to write"},
        {"--channel", "", Takes::Value, "C", "the line of a file", nullptr, ""},
        {"--levels", "", Takes::Nothing, "", "print the levels", nullptr, ""},
        demoOption("listen to the demo"),
        portOption("listen to a port"),
        secondsOption("listen for N seconds"),
        audioOption("listen to a sound card's input"),
        helpOption(),
        versionOption(),
    };
    program.notes = "Exit status: 0 found, 1 not.\n";
    return program;
}

// What parse() made of the arguments, as one line: each row given with its value, then the
// operands; or the error.
std::string reading(const std::vector<std::string>& arguments) {
    const ParseResult result = parse(example(), arguments);
    if (!result.parsed) {
        return "error: " + result.error;
    }
    std::string text;
    for (const Option& option : example().options) {
        if (const std::optional<std::string> value = result.parsed->value(option.name)) {
            text += option.name + "=" + *value + " ";
        }
    }
    for (const std::string& operand : result.parsed->operands()) {
        text += "[" + operand + "] ";
    }
    return text;
}

struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* read;
};

TEST(ParserTest, ReadsEveryKindOfRow) {
    const ParseCase cases[] = {
        {"nothing", {}, ""},
        {"a value after the name", {"--format", "csv", "a.vcd"}, "--format=csv [a.vcd] "},
        {"a value joined on", {"--format=csv", "a.vcd"}, "--format=csv [a.vcd] "},
        {"the last value counts", {"--format=csv", "--format", "text"}, "--format=text "},
        {"a value that looks like an option", {"--save", "--levels"}, "--save=--levels "},
        {"an empty value allowed", {"--channel="}, "--channel= "},
        {"a flag", {"--levels", "x.txt"}, "--levels= [x.txt] "},
        {"an optional value given", {"--audio", "hw:1,0"}, "--audio=hw:1,0 "},
        {"an optional value joined on", {"--audio=hw:1,0"}, "--audio=hw:1,0 "},
        {"an optional value left out before an option",
         {"--audio", "--seconds", "3"},
         "--seconds=3 --audio= "},
        {"an optional value left out at the end", {"--audio"}, "--audio= "},
        {"a dash alone is an operand", {"-"}, "[-] "},
        {"operands after --", {"--", "--levels", "-x"}, "[--levels] [-x] "},
        {"a port by its name", {"--port", "com2"}, "--port=com2 "},
        {"a port text",
         {"--port=COM3: baud=1200 data=8 parity=N stop=1"},
         "--port=COM3: baud=1200 data=8 parity=N stop=1 "},
        {"the most seconds", {"--seconds=2678400"}, "--seconds=2678400 "},
        {"one second", {"--seconds", "1"}, "--seconds=1 "},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(reading(c.arguments), c.read) << c.name;
    }
}

TEST(ParserTest, RefusesWithTheReason) {
    const ParseCase cases[] = {
        {"an unknown option", {"--fast"}, "error: unknown option --fast"},
        {"an unknown option with a value", {"--fast=1"}, "error: unknown option --fast"},
        {"an unknown short option", {"-x"}, "error: unknown option -x"},
        {"a value for a flag", {"--levels=1"}, "error: --levels takes no value"},
        {"a bad value", {"--format", "xml"}, "error: --format takes text or csv, not \"xml\""},
        {"a missing value", {"--format"}, "error: --format needs F"},
        {"a missing value with its name",
         {"--save"},
         "error: --save needs the name of the file to write"},
        {"an empty value with its name",
         {"--save="},
         "error: --save needs the name of the file to write"},
        {"no seconds", {"--seconds"}, "error: --seconds needs a number of seconds"},
        {"zero seconds",
         {"--seconds", "0"},
         "error: --seconds takes a whole number of seconds from 1 to 2678400, not \"0\""},
        {"a second too many",
         {"--seconds=2678401"},
         "error: --seconds takes a whole number of seconds from 1 to 2678400, not \"2678401\""},
        {"fractional seconds",
         {"--seconds=1.5"},
         "error: --seconds takes a whole number of seconds from 1 to 2678400, not \"1.5\""},
        {"digits beyond any int",
         {"--seconds=99999999999"},
         "error: --seconds takes a whole number of seconds from 1 to 2678400, not "
         "\"99999999999\""},
        {"no port", {"--port"}, "error: --port needs a port, for example --port COM1"},
        {"not a port",
         {"--port", "LPT1"},
         "error: \"LPT1\" is not a port: name it COM1, COM2 ... COM255, or give a port "
         "text such as \"COM1: baud=9600 data=8 parity=N stop=1\""},
        {"port 256",
         {"--port=COM256"},
         "error: \"COM256\" is not a port: name it COM1, COM2 ... COM255, or give a port "
         "text such as \"COM1: baud=9600 data=8 parity=N stop=1\""},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(reading(c.arguments), c.read) << c.name;
    }
}

TEST(ParserTest, TheSharedOptionsGiveTheirValues) {
    const ParseResult result =
        parse(example(), {"--port", "com7", "--seconds", "0012", "--audio", "--demo"});
    ASSERT_TRUE(result.parsed) << result.error;
    ASSERT_TRUE(portOf(*result.parsed));
    EXPECT_EQ(portOf(*result.parsed)->number, 7);
    EXPECT_EQ(portOf(*result.parsed)->text, "COM7: baud=9600 data=8 parity=N stop=1");
    EXPECT_EQ(secondsOf(*result.parsed), 12);
    EXPECT_EQ(audioDeviceOf(*result.parsed), "");
    EXPECT_TRUE(result.parsed->has("--demo"));
    EXPECT_FALSE(result.parsed->has("--levels"));

    const ParseResult text = parse(example(), {"--port=COM12,1200,N,8,1"});
    ASSERT_TRUE(text.parsed) << text.error;
    EXPECT_EQ(portOf(*text.parsed)->number, 12);
    EXPECT_EQ(portOf(*text.parsed)->text, "COM12,1200,N,8,1");
    EXPECT_EQ(secondsOf(*text.parsed), std::nullopt);
    EXPECT_EQ(audioDeviceOf(*text.parsed), std::nullopt);
}

TEST(ParserTest, HelpAndVersionAnswerBesideAnything) {
    struct Case {
        std::vector<std::string> arguments;
        Info info;
    };
    const Case cases[] = {
        {{}, Info::None},
        {{"--help"}, Info::Help},
        {{"-h"}, Info::Help},
        {{"--version"}, Info::Version},
        {{"--fast", "--version", "--port", "LPT1"}, Info::Version},
        {{"--version", "--help"}, Info::Help},
        {{"--", "--help"}, Info::None},
        {{"--help=1"}, Info::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(infoAsked(c.arguments), c.info) << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(infoText(example(), Info::Version),
              std::string("tarvik-example ") + tarvik::kVersion + "\n");
}

TEST(ParserTest, TheHelpIsMadeFromTheRows) {
    EXPECT_EQ(usageText(example()),
              "Usage: tarvik-example [options] FILE...\n"
              "       tarvik-example --demo [--seconds N]\n"
              "                                  [--save FILE]\n"
              "Reads what it is given.\n"
              "\n"
              "  --format F        text or csv\n"
              "  --save FILE       also write the capture\n"
              "  --channel C       the line of a file\n"
              "  --levels          print the levels\n"
              "  --demo            listen to the demo\n"
              "  --port COMn       listen to a port\n"
              "  --seconds N       listen for N seconds\n"
              "  --audio [DEVICE]  listen to a sound card's input\n"
              "  -h, --help        show this help and exit\n"
              "  --version         show the version and exit\n"
              "\n"
              "Exit status: 0 found, 1 not.\n");
}

TEST(ParserTest, WrapsLongTextsUnderTheirColumn) {
    EXPECT_EQ(wrapped("one two three four", 0, 2, 9), "one two\n  three\n  four");
    EXPECT_EQ(wrapped("a  b", 5, 0, 80), "a b");
    EXPECT_EQ(wrapped("averyveryverylongword x", 0, 4, 8), "averyveryverylongword\n    x");
}

}  // namespace
}  // namespace options
