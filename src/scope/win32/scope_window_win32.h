// SPDX-License-Identifier: MIT
// The scope's main window in plain Win32: the trace drawn with GDI into a memory bitmap and
// copied in one BitBlt, the key-press list beside it, a menu bar with its shortcuts and a
// status line, over the scope's controller, which reads files and live sources, saves and
// keeps the recent files; pictures exported through WIC; settings under HKCU.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "scope/controller.h"
#include "scope/scene.h"
#include "scope/session.h"
#include "scope/viewport.h"

namespace scope::win32 {

inline constexpr wchar_t kWindowClass[] = L"Tarvik.Scope";
inline constexpr wchar_t kTraceClass[] = L"Tarvik.Scope.Trace";
inline constexpr wchar_t kTitle[] = L"Tarvik Scope";
// The registry key of the window's settings, under HKEY_CURRENT_USER.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tarvik\\Tarvik Scope";

// What a stop from outside posts to the window.
inline constexpr UINT kStopMessage = WM_APP + 1;

// The controls' identifiers, for GetDlgItem.
enum ControlId : int {
    kTraceId = 201,
    kPressListId = 202,
    kStatusId = 203,
    kPressHeaderId = 204,
    kAskTextId = 205,  // the edit field of the prompt for a port or a sound input
};

class ScopeWindow : private ScopeScreen {
public:
    ScopeWindow(HINSTANCE instance, LiveSourceFactory liveFactory);
    ~ScopeWindow() override;
    ScopeWindow(const ScopeWindow&) = delete;
    ScopeWindow& operator=(const ScopeWindow&) = delete;

    HWND window() const { return window_; }
    // The sound system whose inputs the window can listen to; none by default.
    void setSoundInput(std::shared_ptr<audio::SoundInput> input);
    // What the command line asked for: a file, the demo, a port or a sound input.
    void start(const Arguments& arguments) { logic_.start(arguments); }
    void openFile(const std::wstring& path);
    void openLive(const std::string& port) { logic_.openLive(port); }

    // Runs the message loop (with the menu's shortcuts) until the window closes.
    int run(int show);
    // From any thread (a console's control handler): the window stops its read and its live
    // capture and the program's loop ends, a message box's too.
    void requestStop() const { PostMessageW(window_, kStopMessage, 0, 0); }

private:
    // What the controller asks of the window.
    void showStatus(const std::string& text) override;
    void showDropped(const std::string& text) override;
    void showMessage(const std::string& text) override;
    void setTitle(const std::string& title) override;
    void captureReplaced(std::optional<std::int64_t> liveSpanNs) override;
    void captureGrew(std::size_t firstNewPress) override;
    void showProgress(const std::optional<std::string>& text) override;
    void setPolling(bool on) override;
    void recentFilesChanged() override;
    void pausedChanged(bool paused) override;

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK traceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleTrace(HWND trace, UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id);
    void captureCommand(CaptureCommand command);
    void buildCaptureMenu();
    void layOut();
    void paintTrace(HWND trace);
    void viewChanged();
    void viewKey(ViewKey key);
    // The tooltip at column x of the trace: the reasons of the frames there, or none.
    void showTip(HWND trace, int x);
    void setStatus(const std::wstring& text);
    void addPressRows(std::size_t from);
    void saveAs();
    void exportPicture();
    void choosePress();
    const Capture& capture() const { return logic_.capture(); }
    void loadSettings();
    void saveSettings();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    HWND trace_ = nullptr;
    HWND list_ = nullptr;
    HWND header_ = nullptr;  // the list's column titles, at the same tab stops
    HWND status_ = nullptr;
    HMENU recentMenu_ = nullptr;
    HMENU captureMenu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;

    HWND tip_ = nullptr;  // the tooltip that tells the reasons of the frame under the pointer
    std::string tipText_;
    std::wstring dropped_;  // what a live capture lost, after the status text

    ScopeController logic_;  // last: it calls back into the window above
};

}  // namespace scope::win32
