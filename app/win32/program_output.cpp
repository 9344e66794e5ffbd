// SPDX-License-Identifier: MIT
// A Windows program's words: to a standard handle it was given, or to a message box.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "program_output.h"

#include <windows.h>

#include <shellapi.h>

#include "portlines/wide_text.h"

namespace win32_program {

namespace {

void say(DWORD handleName, const std::string& text, UINT icon) {
    HANDLE handle = GetStdHandle(handleName);
    DWORD written = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0) {
        return;
    }
    MessageBoxW(nullptr, portlines::widen(text).c_str(), L"Tarvik", MB_OK | icon);
}

}  // namespace

void sayOut(const std::string& text) {
    say(STD_OUTPUT_HANDLE, text, MB_ICONINFORMATION);
}

void sayError(const std::string& text) {
    say(STD_ERROR_HANDLE, text, MB_ICONERROR);
}

std::vector<std::string> arguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> result;
    for (int i = 1; i < argc; ++i) {
        result.push_back(portlines::narrow(argv[i]));
    }
    LocalFree(argv);
    return result;
}

}  // namespace win32_program
