// SPDX-License-Identifier: MIT
// What the two Win32 window programs, tarvik.exe and tarvik-demo.exe, do alike before the
// window opens: --help and --version answered, any other argument refused.
#pragma once

#include <optional>

#include "ui/window_arguments.h"

namespace win32_program {

// The exit status when the program ends here, before its window.
std::optional<int> answerArguments(ui::WindowProgram which);

}  // namespace win32_program
