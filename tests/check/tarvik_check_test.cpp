// SPDX-License-Identifier: MIT
// The program tarvik-check end to end: the demo, a pseudo-terminal named by TARVIK_COM1,
// and bad arguments, each checked by its report and its exit status.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/pseudo_terminal.h"
#include "tarvik/version.h"

namespace {

extern "C" char** environ;

struct Result {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs the program with the arguments, in this environment without any TARVIK_COMn but the
// ones given, so that no test can reach a machine's serial port by default.
Result runProgram(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& variables) {
    // getenv takes the first entry of a name: the case's own come first, then COM1 and COM2
    // leading nowhere.
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        environment.push_back(name + "=" + value);
    }
    environment.push_back("TARVIK_COM1=/nonexistent/tarvik-test-com1");
    environment.push_back("TARVIK_COM2=/nonexistent/tarvik-test-com2");
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("TARVIK_COM", 0) != 0) {
            environment.push_back(variable);
        }
    }

    std::vector<std::string> argv = {TARVIK_CHECK_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argPointers;
    for (std::string& argument : argv) {
        argPointers.push_back(argument.data());
    }
    argPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (std::string& variable : environment) {
        envPointers.push_back(variable.data());
    }
    envPointers.push_back(nullptr);

    Result result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        execve(argPointers[0], argPointers.data(), envPointers.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The demo remote's first press comes 1.5 s after the open; two seconds of recording hold
// it and its repeat.
TEST(TarvikCheckTest, DemoIsFitAndShowsItsFirstFrame) {
    const Result run = runProgram({"--demo", "--seconds", "2"}, {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "First frame:  Ctr =  1 Adr =  5 DAT =  12\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "▔▁▔▁▔▁▁▔▁▔▔▁▁▔▔▁▁▔▁▔▔▁▔▁▁▔▁▔\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "1 1 1 0 0 1 0 1 0 0 1 1 0 0\n")) << run.output;
    EXPECT_TRUE(contains(run.output, "Verdict: Fit for RC-5")) << run.output;
}

TEST(TarvikCheckTest, PseudoTerminalOpensButHasNoModemLines) {
    const tarvik_test::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const Result run = runProgram({"COM1"}, {{"TARVIK_COM1", pty.slavePath()}});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(contains(run.output, "COM1 is " + pty.slavePath() + " (from TARVIK_COM1)"))
        << run.output;
    EXPECT_TRUE(contains(run.output, "Opened:")) << run.output;
    EXPECT_TRUE(contains(run.output, "Modem lines:  cannot be read")) << run.output;
    EXPECT_TRUE(contains(run.output, "Verdict: Not fit for RC-5: the modem lines cannot be read"))
        << run.output;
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
        EXPECT_EQ(run.status, 2) << c.name << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, c.says)) << c.name << "\n" << run.output;
    }
}

TEST(TarvikCheckTest, HelpAndVersion) {
    const Result help = runProgram({"--help"}, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.output, "Usage: tarvik-check")) << help.output;
    const Result version = runProgram({"--version"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, std::string("tarvik-check ") + tarvik::kVersion + "\n");
}

}  // namespace
