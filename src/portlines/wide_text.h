// SPDX-License-Identifier: MIT
// Text between the UTF-8 that the code holds and the UTF-16 that Windows' wide routines
// take and give (Windows only).
#pragma once

#include <string>
#include <string_view>

namespace portlines {

// Text that is not valid UTF-8 (or UTF-16) has each invalid sequence replaced by U+FFFD,
// as Windows converts it.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace portlines
