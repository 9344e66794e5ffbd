// SPDX-License-Identifier: MIT
// tarvik-scope's command line, the same for its Qt and Win32 programs: what each argument
// gives, what the rows refuse with their reason, and --audio only where there is a sound
// input.
#include "scope/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scope {
namespace {

// What the arguments gave, as one line.
std::string reading(const std::vector<std::string>& arguments, bool soundInput = true) {
    const ParsedArguments parsed = parseArguments(arguments, soundInput);
    if (!parsed.arguments) {
        return "error: " + parsed.error;
    }
    const Arguments& a = *parsed.arguments;
    std::string text;
    if (a.exportTo) {
        text += "export " + *a.exportTo + " " + std::to_string(a.width) + "x" +
                std::to_string(a.height) + " ";
    }
    if (a.fromNs) {
        text += "from " + std::to_string(*a.fromNs) + " ";
    }
    if (a.toNs) {
        text += "to " + std::to_string(*a.toNs) + " ";
    }
    text += a.demo ? "demo " : "";
    text += a.port ? "port " + *a.port + " " : "";
    text += a.audioDevice ? "audio " + *a.audioDevice + " " : "";
    for (const std::string& file : a.files) {
        text += "[" + file + "] ";
    }
    return text;
}

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* read;
};

TEST(ScopeArgumentsTest, GivesWhatEachArgumentAsks) {
    const Case cases[] = {
        {"nothing", {}, ""},
        {"a file", {"demo.txt"}, "[demo.txt] "},
        {"an export",
         {"--export", "p.png", "--width=900", "--height", "240", "--from", "1.498s", "--to=1.528s",
          "demo.txt"},
         "export p.png 900x240 from 1498000000 to 1528000000 [demo.txt] "},
        {"the largest picture",
         {"--export=p.png", "--width", "32768", "x.vcd"},
         "export p.png 32768x200 [x.vcd] "},
        {"the demo", {"--demo"}, "demo "},
        {"a port by its name", {"--port", "com2"}, "port COM2: baud=9600 data=8 parity=N stop=1 "},
        {"a port text",
         {"--port=COM3: baud=1200 data=8 parity=N stop=1"},
         "port COM3: baud=1200 data=8 parity=N stop=1 "},
        {"the default sound input", {"--audio"}, "audio default "},
        {"a sound input", {"--audio", "hw:1,0"}, "audio hw:1,0 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reading(c.arguments), c.read) << c.name;
    }
}

TEST(ScopeArgumentsTest, RefusesWithTheReason) {
    const Case cases[] = {
        {"an export of no file", {"--export", "p.png"}, "error: --export takes exactly one FILE"},
        {"an export of two files",
         {"--export", "p.png", "a.txt", "b.txt"},
         "error: --export takes exactly one FILE"},
        {"two files", {"a.txt", "b.txt"}, "error: one FILE at a time"},
        {"no pixels",
         {"--width", "0"},
         "error: --width and --height take a number of pixels, 1 to 32768"},
        {"too many pixels",
         {"--height=32769"},
         "error: --width and --height take a number of pixels, 1 to 32768"},
        {"a time that is none",
         {"--from", "soon"},
         "error: --from and --to take a time such as 1.5s, 200ms or 300us"},
        {"the end before the start",
         {"--export=p.png", "--from=2s", "--to=1s", "a.txt"},
         "error: --to must come after --from"},
        {"not a port", {"--port", "LPT1"}, "error: \"LPT1\" is not a port: name it COM1, COM2 ..."},
        {"two live sources",
         {"--demo", "--port", "COM1"},
         "error: listen to one of the demo, a port, a sound input or a kernel IR receiver"},
        {"a file and live", {"--demo", "a.txt"}, "error: open a FILE or listen live, not both"},
        {"an unknown option", {"--fast"}, "error: unknown option --fast"},
    };
    for (const Case& c : cases) {
        const std::string read = reading(c.arguments);
        EXPECT_EQ(read.substr(0, std::string(c.read).size()), c.read) << c.name << ": " << read;
    }
}

TEST(ScopeArgumentsTest, OnlyAProgramWithASoundInputTakesAudio) {
    EXPECT_EQ(reading({"--audio"}, false), "error: unknown option --audio");
    EXPECT_NE(options::usageText(program(true)).find("--audio [DEVICE]"), std::string::npos);
    EXPECT_EQ(options::usageText(program(false)).find("--audio"), std::string::npos);
}

TEST(ScopeArgumentsTest, AnExportIsToldWithoutAParse) {
    EXPECT_TRUE(exportAsked({"--export", "p.png", "a.txt"}));
    EXPECT_TRUE(exportAsked({"a.txt", "--export=p.png"}));
    EXPECT_FALSE(exportAsked({"a.txt"}));
    EXPECT_FALSE(exportAsked({"--", "--export"}));
}

}  // namespace
}  // namespace scope
