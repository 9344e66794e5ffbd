// SPDX-License-Identifier: MIT
// The program tarvik-check end to end: the demo, a pseudo-terminal named by TARVIK_COM1,
// and bad arguments, each checked by its report and its exit status.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"
#include "support/pseudo_terminal.h"
#include "tarvik/version.h"

namespace {

using Result = tarvik_test::ProgramResult;

// Runs the program with the arguments, standard output and standard error together in `out`.
Result runProgram(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> argv = {TARVIK_CHECK_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tarvik_test::runProgram({argv, variables, nullptr, true});
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The demo remote's first press comes 1.5 s after the open; two seconds of recording hold
// it and its repeat.
TEST(TarvikCheckTest, DemoIsFitAndShowsItsFirstFrame) {
    const Result run = runProgram({"--demo", "--seconds", "2"}, {});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(contains(run.out, "First frame:  Ctr =  1 Adr =  5 DAT =  12\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "▔▁▔▁▔▁▁▔▁▔▔▁▁▔▔▁▁▔▁▔▔▁▔▁▁▔▁▔\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "1 1 1 0 0 1 0 1 0 0 1 1 0 0\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "Verdict: Fit for RC-5")) << run.out;
}

TEST(TarvikCheckTest, PseudoTerminalOpensButHasNoModemLines) {
    const tarvik_test::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const Result run = runProgram({"COM1"}, {{"TARVIK_COM1", pty.slavePath()}});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(contains(run.out, "COM1 is " + pty.slavePath() + " (from TARVIK_COM1)")) << run.out;
    EXPECT_TRUE(contains(run.out, "Opened:")) << run.out;
    EXPECT_TRUE(contains(run.out, "Modem lines:  cannot be read")) << run.out;
    EXPECT_TRUE(contains(run.out, "Verdict: Not fit for RC-5: the modem lines cannot be read"))
        << run.out;
}

TEST(TarvikCheckTest, BadArgumentsAndPortsThatDoNotOpenGiveTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, std::string>> variables;
        const char* says;
    };
    const Case cases[] = {
        {"no argument", {}, {}, "name the port"},
        {"not a port", {"LPT1"}, {}, "is not a port"},
        {"an unknown option", {"--fast", "COM1"}, {}, "unknown option --fast"},
        {"bad seconds", {"--demo", "--seconds", "0"}, {}, "--seconds takes"},
        {"a missing device", {"COM1"}, {}, "COM1 not available"},
        {"an empty TARVIK_COM2", {"COM2"}, {{"TARVIK_COM2", ""}}, "COM2 not available"},
        {"a relative TARVIK_COM1", {"COM1"}, {{"TARVIK_COM1", "dev/ttyS0"}}, "COM1 not available"},
        {"a character device that is no terminal",
         {"COM1"},
         {{"TARVIK_COM1", "/dev/null"}},
         "is not a serial port"},
    };
    for (const Case& c : cases) {
        const Result run = runProgram(c.arguments, c.variables);
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.out;
        EXPECT_TRUE(contains(run.out, c.says)) << c.name << "\n" << run.out;
    }
}

TEST(TarvikCheckTest, HelpAndVersion) {
    const Result help = runProgram({"--help"}, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: tarvik-check")) << help.out;
    const Result version = runProgram({"--version"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tarvik-check ") + tarvik::kVersion + "\n");
}

}  // namespace
