// SPDX-License-Identifier: MIT
// "--version" for the benchmark programs: the program's name and the project's version.
#pragma once

#include <cstdio>
#include <string_view>

#include "tarvik/version.h"

namespace bench {

// True, after printing the version, when the only argument is --version.
inline bool printedVersion(int argc, char** argv, const char* program) {
    if (argc != 2 || std::string_view(argv[1]) != "--version") {
        return false;
    }
    std::printf("%s %s\n", program, tarvik::kVersion);
    return true;
}

}  // namespace bench
