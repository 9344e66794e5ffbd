// SPDX-License-Identifier: MIT
// tarvik-scope.exe: the scope window on a file, the demo's virtual remote, a port or a sound
// input; or, with --export, a file's view drawn into a PNG picture without a window.
#include <exception>
#include <memory>
#include <string>

#include "../scope_sources.h"
#include "audio/sound_input.h"
#include "ending/stop_signals.h"
#include "options/parser.h"
#include "portlines/wide_text.h"
#include "program_output.h"
#include "reading/files.h"
#include "scope/arguments.h"
#include "scope/session.h"
#include "scope/win32/gdi_painter.h"
#include "scope/win32/scope_window_win32.h"

namespace {

constexpr int kBadArgument = 2;
// The window listens to the sound inputs that WASAPI gives.
constexpr bool kSoundInput = true;

int fail(const std::string& what) {
    win32_program::sayError("tarvik-scope: " + what + "\n");
    return kBadArgument;
}

int exportPicture(const scope::Arguments& a) {
    try {
        scope::Capture capture;
        scope::LoadProgress progress;
        const auto stream = reading::openAnyFile(a.files.front());
        scope::loadCapture(*stream, capture, progress);
        const scope::Viewport view = scope::exportView(capture, a.width, a.fromNs, a.toNs);
        scope::win32::savePng(scope::win32::renderPixels(capture, view, {}, {}, a.height),
                              portlines::widen(*a.exportTo));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show) {
    const std::vector<std::string> given = win32_program::arguments();
    if (const options::Info info = options::infoAsked(given); info != options::Info::None) {
        win32_program::sayOut(options::infoText(scope::program(kSoundInput), info));
        return 0;
    }
    const scope::ParsedArguments parsed = scope::parseArguments(given, kSoundInput);
    if (!parsed.arguments) {
        return fail(parsed.error);
    }
    const scope::Arguments& a = *parsed.arguments;
    if (a.exportTo) {
        return exportPicture(a);
    }
    ending::StopSignals stop;  // before the window's threads
    int status = 0;
    try {
        scope::win32::ScopeWindow window(instance, scope_program::openSource);
        // The console's Ctrl+C, Ctrl+Break or closing: the window ends its read and its live
        // capture, and the program ends as the event would have ended it.
        stop.onStop([&window] { window.requestStop(); });
        window.setSoundInput(audio::systemSoundInput());
        window.start(a);
        status = window.run(show);
        stop.onStop([] {});  // the window goes: a later event only ends the program
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return stop.finish(status);
}
