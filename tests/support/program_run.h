// SPDX-License-Identifier: MIT
// Running one of the programs from a test (POSIX): its arguments, an environment in which no
// TARVIK_COMn leads to a machine's serial port, and its exit status and output.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvik_test {

struct ProgramRun {
    std::vector<std::string> arguments;  // the program's path first
    // Set before the environment's own; TARVIK_COM1 and TARVIK_COM2 lead nowhere unless
    // named here, and the environment's TARVIK_COMn are left out.
    std::vector<std::pair<std::string, std::string>> variables;
    const char* outPath = nullptr;  // standard output into this file instead of a pipe
    bool errorsWithOutput = false;  // standard error on standard output's pipe
};

// A program started with its output on pipes (-1 where there is none).
struct StartedProgram {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

struct ProgramResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

StartedProgram startProgram(const ProgramRun& run);

// Everything a pipe still gives, to its end; closes it.
std::string readAll(int fd);

// The exit status of a started program, once it has ended; -1 when it did not exit normally.
int waitFor(pid_t pid);

// Starts the program, reads its output to the end and waits for it.
ProgramResult runProgram(const ProgramRun& run);

// A program's output cut into its lines, without their line ends.
std::vector<std::string> lines(const std::string& text);

}  // namespace tarvik_test
