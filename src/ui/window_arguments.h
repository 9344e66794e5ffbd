// SPDX-License-Identifier: MIT
// The window programs' command lines, the same for the Qt and the Win32 window: tarvik and
// tarvik-demo take --help and --version (and, in Qt, Qt's own options), and nothing else.
#pragma once

#include <string>
#include <vector>

#include "options/parser.h"

namespace ui {

enum class WindowProgram { Tarvik, Demo };

const options::Program& windowProgram(WindowProgram which);

// Why the arguments (without the program's name, a toolkit's own options taken out) will not
// do; empty when they will. --help and --version are answered before (options::infoAsked).
std::string windowArgumentsError(WindowProgram which, const std::vector<std::string>& arguments);

}  // namespace ui
