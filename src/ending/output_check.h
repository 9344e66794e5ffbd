// SPDX-License-Identifier: MIT
// Whether a program's report reached its standard output: a full disk, a closed pipe or a
// closed standard output is an error with a message, never a silent success.
#pragma once

#include <string_view>

namespace ending {

// First thing in main of a program that prints. A standard stream that is closed gets
// /dev/null in its place, so that no file the program opens later (a port above all) takes
// its number and receives the report; a closed standard output is remembered as a failed
// output. A write to a closed pipe then fails with an error instead of ending the program
// by SIGPIPE with its port open.
void guardOutput();

// Last thing in main: flushes standard output. When everything written to it arrived, gives
// status; otherwise writes "<program>: cannot write the output: <why>" on standard error and
// gives failureStatus.
int checkOutput(std::string_view program, int status, int failureStatus);

// For the platform's guardOutput: standard output was closed when the program started.
void noteOutputClosedAtStart();

}  // namespace ending
