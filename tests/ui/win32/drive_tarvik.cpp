// SPDX-License-Identifier: MIT
// Drives a shipped Windows program from outside, as a user would, by messages: finds its
// window, clicks with BM_CLICK and reads the fields with WM_GETTEXT.
//
//   drive_tarvik demo   EXE [SHOT.bmp]  tarvik-demo.exe: COM1, a decode, a trace, close;
//                                       SHOT.bmp keeps the window after the decode
//   drive_tarvik com1   EXE [pixels]    tarvik.exe: COM1 opens (no message; with pixels, the
//                                       fields turn white on screen)
//   drive_tarvik com2   EXE             tarvik.exe: "COM2 not available" with OK only
//
// Prints one line per check and exits with the number of failed checks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "portlines/wide_text.h"
#include "ui/win32/form1_win32.h"

namespace {

using namespace ui::win32;

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) {
        ++failures;
    }
}

std::string textOf(HWND window) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_NORMAL, 10000, &copied);
    text.resize(copied);
    return portlines::narrow(text);
}

// Sends a click and waits until its handler returns (a decode or a trace included).
bool clickAndWait(HWND button, UINT timeoutMs) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

template <typename Found>
Found waitFor(Found (*find)(DWORD), DWORD process, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        if (Found found = find(process)) {
            return found;
        }
        Sleep(50);
    } while (GetTickCount64() < end);
    return Found{};
}

struct Search {
    DWORD process;
    const wchar_t* windowClass;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && std::wstring(name) == search->windowClass &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND topWindowOf(DWORD process, const wchar_t* windowClass) {
    Search search{process, windowClass, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND mainWindow(DWORD process) {
    return topWindowOf(process, kWindowClass);
}
HWND messageBox(DWORD process) {
    return topWindowOf(process, L"#32770");
}

BOOL CALLBACK countButton(HWND child, LPARAM param) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (std::wstring(name) == L"Button" && IsWindowVisible(child)) {
        reinterpret_cast<std::vector<int>*>(param)->push_back(GetDlgCtrlID(child));
    }
    return TRUE;
}

// The colour on screen at the middle of the lower right corner of a control's client area.
COLORREF screenColour(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    POINT at{client.right - 4, client.bottom - 4};
    ClientToScreen(control, &at);
    HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// Waits up to two seconds for the colour to reach the screen.
void checkColour(HWND control, COLORREF expected, const std::string& what) {
    COLORREF shown = screenColour(control);
    for (int i = 0; i < 40 && shown != expected; ++i) {
        Sleep(50);
        shown = screenColour(control);
    }
    char hex[32];
    std::snprintf(hex, sizeof(hex), " (%06lx)", static_cast<unsigned long>(shown));
    check(shown == expected, what + hex);
}

// Saves the window as it shows on screen, as a 32-bit BMP file.
bool saveShot(HWND window, const char* path) {
    RECT r{};
    GetWindowRect(window, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Pixel by pixel: Wine's BitBlt from the screen misses what other processes drew.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SetPixelV(memory, x, y, GetPixel(screen, r.left + x, r.top + y));
        }
    }
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const DWORD imageBytes = static_cast<DWORD>(width) * 4 * static_cast<DWORD>(height);
    std::vector<unsigned char> bits(imageBytes);
    const bool read = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits.data(), &info,
                                DIB_RGB_COLORS) == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    bool saved = false;
    if (FILE* out = std::fopen(path, "wb")) {
        saved = std::fwrite(&file, sizeof(file), 1, out) == 1 &&
                std::fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, out) == 1 &&
                std::fwrite(bits.data(), 1, imageBytes, out) == imageBytes;
        saved = std::fclose(out) == 0 && saved;
    }
    return read && saved;
}

struct Program {
    PROCESS_INFORMATION info{};
    HWND window = nullptr;

    bool start(const char* exe) {
        std::wstring command = L"\"" + portlines::widen(exe) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info)) {
            return false;
        }
        WaitForInputIdle(info.hProcess, 10000);
        window = waitFor(mainWindow, info.dwProcessId, 15000);
        return window != nullptr;
    }
    HWND control(int id) const { return GetDlgItem(window, id); }
    // Closes the window; the program must end by itself, with exit code 0.
    void close() {
        PostMessageW(window, WM_CLOSE, 0, 0);
        const bool ended = WaitForSingleObject(info.hProcess, 15000) == WAIT_OBJECT_0;
        DWORD code = 1;
        GetExitCodeProcess(info.hProcess, &code);
        check(ended && code == 0, "the program ends with its window, exit code 0");
        if (!ended) {
            TerminateProcess(info.hProcess, 1);
        }
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

// Trace lines "level=microseconds": apart from the pauses before and between frames, each
// level lasts about a half-bit or a whole bit of the demo remote (906.7 µs, bursts 40 µs
// wider). Pass rule: at least 15 lines (a frame of 14 bits), levels alternating, and nine in
// ten of the lines under 5 ms within 25 % of a half-bit or a whole bit (a busy machine may
// delay a few polls).
void checkTrace(const std::string& text) {
    constexpr double kHalfBitUs = 906.7;
    int lines = 0, shortLines = 0, nearBit = 0, alternating = 0, previousLevel = -1;
    std::size_t at = 0;
    bool wellFormed = true;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            wellFormed = false;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const std::size_t equals = line.find('=');
        if (equals != 1 || (line[0] != '0' && line[0] != '1')) {
            wellFormed = false;
            continue;
        }
        const int level = line[0] - '0';
        const double us = std::atof(line.c_str() + 2);
        ++lines;
        alternating += previousLevel != level ? 1 : 0;
        previousLevel = level;
        if (us < 5000.0) {
            ++shortLines;
            const bool half = us > kHalfBitUs * 0.75 && us < kHalfBitUs * 1.25;
            const bool whole = us > 2 * kHalfBitUs * 0.75 && us < 2 * kHalfBitUs * 1.25;
            nearBit += half || whole ? 1 : 0;
        }
    }
    check(wellFormed, "every trace line is level=microseconds and CR LF");
    check(lines >= 15, "the trace has " + std::to_string(lines) + " lines (a whole frame)");
    check(alternating == lines, "the trace's levels alternate");
    check(shortLines > 0 && nearBit * 10 >= shortLines * 9,
          std::to_string(nearBit) + " of " + std::to_string(shortLines) +
              " short levels last about a half-bit or a bit");
}

int driveDemo(const char* exe, const char* shot) {
    Program program;
    check(program.start(exe), std::string("the window of ") + exe + " shows");
    if (program.window == nullptr) {
        return failures;
    }
    check(textOf(program.window) == "Tarvik", "caption Tarvik");
    check(textOf(program.control(kText1Id)) == "Text1", "Text1 reads Text1");
    check(clickAndWait(program.control(kOption1Id), 10000), "COM1 clicked");
    check(messageBox(program.info.dwProcessId) == nullptr, "COM1 opens with no message");
    // The first press sends control bit 1, address 5, command 12, and its repeat 114 ms
    // later. Pass rule: the decode reads it; a decode that a busy machine spoiled (it shows
    // error marks) may try once more, right away, and then reads the repeat.
    constexpr char kFirstPress[] = "Ctr =  1 Adr =  5 DAT =  12";
    check(clickAndWait(program.control(kCommand2Id), 20000), "RC5 starten: the decode ends");
    std::string result = textOf(program.control(kText1Id));
    if (result != kFirstPress && result.find("-1") != std::string::npos) {
        std::printf("note: the decode read \"%s\"; once more, for the repeat\n", result.c_str());
        check(clickAndWait(program.control(kCommand2Id), 20000), "RC5 starten again: it ends");
        result = textOf(program.control(kText1Id));
    }
    check(result == kFirstPress, "Text1 reads \"" + result + "\"");
    if (shot != nullptr) {
        check(saveShot(program.window, shot), std::string("window saved in ") + shot);
    }
    check(clickAndWait(program.control(kCommand1Id), 30000), "Detail lesen: the trace ends");
    checkTrace(textOf(program.control(kText2Id)));
    program.close();
    return failures;
}

int driveCom1(const char* exe, bool pixels) {
    Program program;
    check(program.start(exe), std::string("the window of ") + exe + " shows");
    if (program.window == nullptr) {
        return failures;
    }
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    if (pixels) {
        checkColour(program.control(kText1Id), grey, "Text1 grey at start");
        checkColour(program.control(kText2Id), grey, "Text2 grey at start");
    }
    // Posted: a message box would stop a sent click.
    PostMessageW(program.control(kOption1Id), BM_CLICK, 0, 0);
    HWND box = waitFor(messageBox, program.info.dwProcessId, 2000);
    check(box == nullptr, "COM1 (a pseudo-terminal) opens with no message");
    if (box != nullptr) {
        check(false, "message: " + textOf(GetDlgItem(box, 0xFFFF)));
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    }
    DWORD_PTR state = 0;
    SendMessageTimeoutW(program.control(kOption1Id), BM_GETCHECK, 0, 0, SMTO_NORMAL, 5000, &state);
    check(state == BST_CHECKED, "COM1 chosen");
    if (pixels) {
        checkColour(program.control(kText1Id), RGB(255, 255, 255), "Text1 white");
        checkColour(program.control(kText2Id), RGB(255, 255, 255), "Text2 white");
    }
    program.close();
    return failures;
}

int driveCom2(const char* exe) {
    Program program;
    check(program.start(exe), std::string("the window of ") + exe + " shows");
    if (program.window == nullptr) {
        return failures;
    }
    PostMessageW(program.control(kOption2Id), BM_CLICK, 0, 0);
    HWND box = waitFor(messageBox, program.info.dwProcessId, 10000);
    check(box != nullptr, "a message box shows");
    if (box != nullptr) {
        check(textOf(box) == "Tarvik", "titled Tarvik");
        const std::string text = textOf(GetDlgItem(box, 0xFFFF));
        check(text == "COM2 not available", "it reads \"" + text + "\"");
        std::vector<int> buttons;
        EnumChildWindows(box, countButton, reinterpret_cast<LPARAM>(&buttons));
        check(buttons == std::vector<int>{IDOK}, "OK is its only button");
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        const ULONGLONG end = GetTickCount64() + 5000;
        while (IsWindow(box) && GetTickCount64() < end) {
            Sleep(20);
        }
        check(!IsWindow(box), "OK closes it");
    }
    program.close();
    return failures;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "demo") {
        return driveDemo(argv[2], argc > 3 ? argv[3] : nullptr);
    }
    if (mode == "com1") {
        return driveCom1(argv[2], argc > 3 && std::string(argv[3]) == "pixels");
    }
    if (mode == "com2") {
        return driveCom2(argv[2]);
    }
    std::fprintf(stderr, "usage: drive_tarvik demo|com1|com2 EXE [SHOT.bmp|pixels]\n");
    return 2;
}
