// SPDX-License-Identifier: MIT
// tarvik-scope.exe: the scope window on a file, the demo's virtual remote or a port; or, with
// --export, a file's view drawn into a PNG picture without a window.
#include <cstdio>
#include <cwchar>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../scope_sources.h"
#include "portlines/wide_text.h"
#include "reading/files.h"
#include "scope/session.h"
#include "scope/win32/gdi_painter.h"
#include "scope/win32/scope_window_win32.h"

namespace {

constexpr int kBadArgument = 2;
constexpr int kLargestSidePx = 32'768;

int fail(const std::string& what) {
    std::fprintf(stderr, "tarvik-scope: %s\n", what.c_str());
    std::fflush(stderr);
    return kBadArgument;
}

struct Arguments {
    std::optional<std::wstring> exportTo;
    int width = 1'200;
    int height = 200;
    std::optional<std::int64_t> fromNs;
    std::optional<std::int64_t> toNs;
    bool demo = false;
    std::optional<std::string> port;
    std::vector<std::wstring> files;
    std::string error;
};

Arguments parse(int argc, wchar_t** argv) {
    Arguments a;
    const auto value = [&](int& i) -> std::optional<std::wstring> {
        if (i + 1 >= argc) {
            a.error = portlines::narrow(argv[i]) + " needs a value";
            return std::nullopt;
        }
        return std::wstring(argv[++i]);
    };
    const auto number = [&](const std::wstring& text, int& out) {
        wchar_t* end = nullptr;
        const long n = std::wcstol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != L'\0' || n < 1 || n > kLargestSidePx) {
            a.error = "--width and --height take a number of pixels, 1 to 32768";
            return;
        }
        out = static_cast<int>(n);
    };
    const auto time = [&](const std::wstring& text, std::optional<std::int64_t>& out) {
        out = scope::parseTime(portlines::narrow(text));
        if (!out) {
            a.error = "--from and --to take a time such as 1.5s, 200ms or 300us";
        }
    };
    for (int i = 1; i < argc && a.error.empty(); ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--export") {
            a.exportTo = value(i);
        } else if (arg == L"--width") {
            if (auto v = value(i)) {
                number(*v, a.width);
            }
        } else if (arg == L"--height") {
            if (auto v = value(i)) {
                number(*v, a.height);
            }
        } else if (arg == L"--from") {
            if (auto v = value(i)) {
                time(*v, a.fromNs);
            }
        } else if (arg == L"--to") {
            if (auto v = value(i)) {
                time(*v, a.toNs);
            }
        } else if (arg == L"--demo") {
            a.demo = true;
        } else if (arg == L"--port") {
            if (auto v = value(i)) {
                a.port = portlines::narrow(*v);
            }
        } else if (arg.rfind(L"--", 0) == 0) {
            a.error = "unknown option " + portlines::narrow(arg);
        } else {
            a.files.push_back(arg);
        }
    }
    return a;
}

int exportPicture(const Arguments& a) {
    if (a.files.size() != 1) {
        return fail("--export takes exactly one FILE");
    }
    if (a.fromNs && a.toNs && *a.toNs <= *a.fromNs) {
        return fail("--to must come after --from");
    }
    try {
        scope::Capture capture;
        scope::LoadProgress progress;
        const auto stream = reading::openAnyFile(portlines::narrow(a.files.front()));
        scope::loadCapture(*stream, capture, progress);
        const scope::Viewport view = scope::exportView(capture, a.width, a.fromNs, a.toNs);
        scope::win32::savePng(scope::win32::renderPixels(capture, view, {}, {}, a.height),
                              *a.exportTo);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const Arguments arguments = parse(argc, argv);
    LocalFree(argv);
    if (!arguments.error.empty()) {
        return fail(arguments.error);
    }
    if (arguments.exportTo) {
        return exportPicture(arguments);
    }
    if (arguments.files.size() > 1) {
        return fail("one FILE at a time");
    }
    try {
        scope::win32::ScopeWindow window(instance, scope_program::openSource);
        if (!arguments.files.empty()) {
            window.openFile(arguments.files.front());
        } else if (arguments.demo) {
            window.openLive("demo");
        } else if (arguments.port) {
            window.openLive(*arguments.port);
        }
        return window.run(show);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
