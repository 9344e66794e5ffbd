// SPDX-License-Identifier: MIT
// Drives the shipped tarvik-scope.exe from outside, by messages: starts it on a capture
// file, waits for the file to be read (the title), reads the key-press list, zooms with the
// keys and reads the status line, closes the window and checks the settings it left.
//
//   drive_scope EXE FILE     FILE: the demo's capture with its three key presses
//
// Prints one line per check and exits with the number of failed checks.
#include <cstdio>
#include <string>
#include <vector>

#include "portlines/wide_text.h"
#include "scope/win32/scope_window_win32.h"

namespace {

using namespace scope::win32;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++failures;
    }
}

std::wstring textOf(HWND window) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10'000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, 10'000, &copied);
    text.resize(copied);
    return text;
}

std::wstring rowOf(HWND list, int row) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0, SMTO_NORMAL, 10'000,
                        &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, 10'000, &copied);
    text.resize(text.find(L'\0'));
    return text;
}

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && std::wstring(name) == kWindowClass &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits up to timeoutMs for `ready`; true once it holds.
template <typename Ready>
bool waitUntil(Ready ready, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        if (ready()) {
            return true;
        }
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

// Sends a key to the trace as the keyboard would.
void pressKey(HWND window, HWND trace, WPARAM key) {
    PostMessageW(trace, WM_KEYDOWN, key, 1);
    PostMessageW(trace, WM_KEYUP, key, 1 | (1U << 30) | (1U << 31));
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10'000, &result);
}

// What the status line may be waited for: the view fitted, another view than before, the
// same view as before, the view at the capture's end.
bool startsAsFitted(const std::wstring& text, const std::wstring&) {
    return text.rfind(L"view 0 ", 0) == 0;
}
bool differs(const std::wstring& text, const std::wstring& than) {
    return text != than;
}
bool equals(const std::wstring& text, const std::wstring& than) {
    return text == than;
}
bool endsAtTheEnd(const std::wstring& text, const std::wstring&) {
    return text.find(L" to 8") != std::wstring::npos;
}

// Waits at most 10 s until the status line shows what `shows` asks for.
void waitForStatus(HWND status, bool (*shows)(const std::wstring&, const std::wstring&),
                   const std::wstring& than) {
    const ULONGLONG end = GetTickCount64() + 10'000;
    while (!shows(textOf(status), than) && GetTickCount64() < end) {
        Sleep(50);
    }
}

std::wstring recentFiles() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<wchar_t> many(32'768, L'\0');
    DWORD size = static_cast<DWORD>((many.size() - 2) * sizeof(wchar_t));
    std::wstring first;
    if (RegQueryValueExW(key, L"RecentFiles", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(many.data()), &size) == ERROR_SUCCESS) {
        first = many.data();
    }
    RegCloseKey(key);
    return first;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drive_scope EXE FILE\n");
        return 100;
    }
    const std::wstring exe = argv[1];
    const std::wstring file = argv[2];
    std::wstring command = L"\"" + exe + L"\" \"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        check(false, "tarvik-scope.exe starts");
        return failures;
    }
    Search search{info.dwProcessId, nullptr};
    const bool shown = waitUntil(
        [&] {
            EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        15'000);
    check(shown, "its window is shown");
    if (!shown) {
        TerminateProcess(info.hProcess, 1);
        return failures;
    }
    const HWND window = search.found;
    const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
    const std::wstring title = name + L" - Tarvik Scope";
    const bool read = waitUntil([&] { return textOf(window) == title; }, 30'000);
    check(read, "the title once the file is read: " + portlines::narrow(textOf(window)));

    const HWND list = GetDlgItem(window, kPressListId);
    DWORD_PTR rows = 0;
    SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_NORMAL, 10'000, &rows);
    check(rows == 3, "three key presses in the list (" + std::to_string(rows) + ")");
    const std::wstring first = rowOf(list, 0);
    check(first == L"1.500 s\tRC-5\t1\t5\t12\t1\tCtr =  1 Adr =  5 DAT =  12",
          "the first row: " + portlines::narrow(first));
    check(rowOf(list, 1).find(L"Ctr =  0 Adr =  5 DAT =  1") != std::wstring::npos,
          "the second row: " + portlines::narrow(rowOf(list, 1)));

    const HWND trace = GetDlgItem(window, kTraceId);
    const HWND status = GetDlgItem(window, kStatusId);
    // A sent message overtakes posted ones, so each check waits for the status line itself
    // rather than trusting that the keys were handled when pressKey returns.
    const auto settles = [status](bool (*shows)(const std::wstring&, const std::wstring&),
                                  const std::wstring& than) { waitForStatus(status, shows, than); };
    pressKey(window, trace, 'F');
    settles(startsAsFitted, L"");
    const std::wstring fitted = textOf(status);
    check(fitted.rfind(L"view 0 ", 0) == 0,
          "F fits the whole capture: " + portlines::narrow(fitted));
    pressKey(window, trace, VK_ADD);
    settles(differs, fitted);
    const std::wstring zoomed = textOf(status);
    check(zoomed != fitted && zoomed.find(L" a pixel") != std::wstring::npos,
          "+ zooms in: " + portlines::narrow(zoomed));
    pressKey(window, trace, VK_SUBTRACT);
    settles(equals, fitted);
    check(textOf(status) == fitted, "- zooms out again: " + portlines::narrow(textOf(status)));
    pressKey(window, trace, VK_ADD);
    settles(equals, zoomed);
    pressKey(window, trace, VK_END);
    settles(endsAtTheEnd, L"");
    const std::wstring atEnd = textOf(status);
    check(atEnd.find(L" to 8") != std::wstring::npos,
          "End shows the end: " + portlines::narrow(atEnd));

    PostMessageW(window, WM_CLOSE, 0, 0);
    const bool ended = WaitForSingleObject(info.hProcess, 15'000) == WAIT_OBJECT_0;
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    check(ended && code == 0, "closing ends it with exit code 0 (" + std::to_string(code) + ")");
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const std::wstring remembered = recentFiles();
    check(remembered.size() >= name.size() &&
              remembered.compare(remembered.size() - name.size(), name.size(), name) == 0,
          "the file is the first of the recent files under HKCU: " + portlines::narrow(remembered));
    return failures;
}
