// SPDX-License-Identifier: MIT
// What a Windows program without a console says: on its standard output or error when it
// has one (a console that started it with them redirected, a script), else in a message box.
#pragma once

#include <string>
#include <vector>

namespace win32_program {

void sayOut(const std::string& text);
void sayError(const std::string& text);

// The program's arguments without its name, in UTF-8.
std::vector<std::string> arguments();

}  // namespace win32_program
