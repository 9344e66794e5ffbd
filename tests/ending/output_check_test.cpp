// SPDX-License-Identifier: MIT
// Output that fails is an error: the output check in a child process whose standard output
// is a full device, closed, a pipe nobody reads, or fine; and tarvik-check the same way.
#include "ending/output_check.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace ending {
namespace {

enum class Output { Fine, FullDevice, Closed, PipeNobodyReads };

struct Ran {
    int status = -1;  // -1: did not exit normally (a signal ended it)
    std::string errors;
};

// Runs body in a child whose standard output is as asked, standard error into a pipe.
template <typename Body>
Ran runWithOutput(Output output, Body body) {
    int errors[2];
    int outputPipe[2];
    Ran ran;
    if (pipe2(errors, O_CLOEXEC) != 0 || pipe2(outputPipe, O_CLOEXEC) != 0) {
        return ran;
    }
    if (output == Output::PipeNobodyReads) {
        ::close(outputPipe[0]);
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        switch (output) {
            case Output::Fine:
            case Output::PipeNobodyReads:
                dup2(outputPipe[1], STDOUT_FILENO);
                break;
            case Output::FullDevice: {
                const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
                dup2(full, STDOUT_FILENO);
                break;
            }
            case Output::Closed:
                ::close(STDOUT_FILENO);
                break;
        }
        _exit(body());
    }
    ::close(errors[1]);
    ::close(outputPipe[1]);
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(errors[0], buffer, sizeof buffer)) > 0) {
        ran.errors.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errors[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        ran.status = WEXITSTATUS(status);
    }
    if (output != Output::PipeNobodyReads) {
        ::close(outputPipe[0]);  // read by nobody, but open until the end: the text is small
    }
    return ran;
}

struct OutputCase {
    const char* name;
    Output output;
    int status;
    const char* message;  // on standard error; "" for none
};

const OutputCase kOutputCases[] = {
    {"fine", Output::Fine, 0, ""},
    {"a full device", Output::FullDevice, 2, "cannot write the output"},
    {"closed", Output::Closed, 2, "cannot write the output: standard output is closed"},
    {"a pipe nobody reads", Output::PipeNobodyReads, 2, "cannot write the output"},
};

std::string describe(const OutputCase& c, const Ran& ran) {
    return std::string(c.name) + ": status " + std::to_string(ran.status) + ", errors \"" +
           ran.errors + "\"";
}

TEST(OutputCheckTest, FailedOutputIsAnErrorWithAMessage) {
    for (const OutputCase& c : kOutputCases) {
        // A fine output is a pipe that is read only after the child ended: keep the text
        // within what a pipe holds.
        const Ran ran = runWithOutput(c.output, [] {
            guardOutput();
            std::cout << "a report\n" << std::string(100, 'x') << std::endl;
            return checkOutput("program", 0, 2);
        });
        EXPECT_EQ(ran.status, c.status) << describe(c, ran);
        if (*c.message == '\0') {
            EXPECT_EQ(ran.errors, "") << describe(c, ran);
        } else {
            EXPECT_NE(ran.errors.find(std::string("program: ") + c.message), std::string::npos)
                << describe(c, ran);
        }
    }
}

// With standard output closed, a file opened later must not take its number: the report
// would go into it (into the port, in a program that opens one).
TEST(OutputCheckTest, AFileOpenedLaterDoesNotTakeAClosedOutputsNumber) {
    const Ran ran = runWithOutput(Output::Closed, [] {
        guardOutput();
        const int later = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
        return later == STDOUT_FILENO ? 1 : checkOutput("program", 0, 2);
    });
    EXPECT_EQ(ran.status, 2) << ran.errors;
}

#ifdef TARVIK_CHECK_PROGRAM
TEST(OutputCheckTest, TarvikCheckFailsWhenItCannotWriteItsReport) {
    const std::vector<std::string> commands[] = {{"--help"}, {"--version"}, {"--demo"}};
    for (const std::vector<std::string>& arguments : commands) {
        for (const OutputCase& c : kOutputCases) {
            const Ran ran = runWithOutput(c.output, [&arguments] {
                setenv("TARVIK_COM1", "/nonexistent/tarvik-test-com1", 1);
                std::vector<char*> argv = {const_cast<char*>(TARVIK_CHECK_PROGRAM)};
                for (const std::string& argument : arguments) {
                    argv.push_back(const_cast<char*>(argument.c_str()));
                }
                argv.push_back(nullptr);
                execv(argv[0], argv.data());
                return 127;
            });
            const int expected = c.status != 0 ? 2 : (arguments[0] == "--demo" ? ran.status : 0);
            EXPECT_EQ(ran.status, expected) << arguments[0] << ", " << describe(c, ran);
            EXPECT_NE(ran.status, -1) << arguments[0] << ", " << describe(c, ran);
            if (*c.message != '\0') {
                EXPECT_NE(ran.errors.find(std::string("tarvik-check: ") + c.message),
                          std::string::npos)
                    << arguments[0] << ", " << describe(c, ran);
            }
        }
    }
}
#endif

}  // namespace
}  // namespace ending
