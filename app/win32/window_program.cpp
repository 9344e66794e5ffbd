// SPDX-License-Identifier: MIT
// The Win32 window programs' arguments, answered or refused before the window opens.
#include "window_program.h"

#include <string>
#include <vector>

#include "options/parser.h"
#include "program_output.h"

namespace win32_program {

namespace {

constexpr int kBadArgument = 2;

}  // namespace

std::optional<int> answerArguments(ui::WindowProgram which) {
    const std::vector<std::string> given = arguments();
    if (const options::Info info = options::infoAsked(given); info != options::Info::None) {
        sayOut(options::infoText(ui::windowProgram(which), info));
        return 0;
    }
    if (const std::string error = ui::windowArgumentsError(which, given); !error.empty()) {
        const std::string& name = ui::windowProgram(which).name;
        sayError(name + ": " + error + "\nTry '" + name + " --help'.\n");
        return kBadArgument;
    }
    return std::nullopt;
}

}  // namespace win32_program
