// SPDX-License-Identifier: MIT
// The output check: the C++ stream and the C stream under it both flushed and asked.
#include "ending/output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace ending {

namespace {

bool outputClosedAtStart = false;

}  // namespace

void noteOutputClosedAtStart() {
    outputClosedAtStart = true;
}

int checkOutput(std::string_view program, int status, int failureStatus) {
    // The reason is known when this last flush fails; a write that failed earlier left only
    // the stream's error mark.
    errno = 0;
    std::cout.flush();
    const bool streamFailed = !std::cout.good();
    const bool flushFailed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int error = errno;
    if (!outputClosedAtStart && !streamFailed && !flushFailed) {
        return status;
    }
    std::string why = "standard output is closed";
    if (!outputClosedAtStart) {
        why = error != 0 ? std::strerror(error) : "the write failed";
    }
    std::cerr << program << ": cannot write the output: " << why << std::endl;
    return failureStatus;
}

}  // namespace ending
