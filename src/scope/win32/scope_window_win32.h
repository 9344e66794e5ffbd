// SPDX-License-Identifier: MIT
// The scope's main window in plain Win32: the trace drawn with GDI into a memory bitmap and
// copied in one BitBlt, the key-press list beside it, a menu bar with its shortcuts and a
// status line; files read on a worker thread, saved through the capture library and exported
// as pictures; live sources followed as they grow; settings under HKCU.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scope/scene.h"
#include "scope/session.h"
#include "scope/viewport.h"

namespace scope::win32 {

inline constexpr wchar_t kWindowClass[] = L"Tarvik.Scope";
inline constexpr wchar_t kTraceClass[] = L"Tarvik.Scope.Trace";
inline constexpr wchar_t kTitle[] = L"Tarvik Scope";
// The registry key of the window's settings, under HKEY_CURRENT_USER.
inline constexpr wchar_t kSettingsKey[] = L"Software\\Tarvik\\Tarvik Scope";

// The controls' identifiers, for GetDlgItem.
enum ControlId : int { kTraceId = 201, kPressListId = 202, kStatusId = 203, kPressHeaderId = 204 };

class ScopeWindow {
public:
    ScopeWindow(HINSTANCE instance, LiveSourceFactory liveFactory);
    ~ScopeWindow();
    ScopeWindow(const ScopeWindow&) = delete;
    ScopeWindow& operator=(const ScopeWindow&) = delete;

    HWND window() const { return window_; }
    void openFile(const std::wstring& path);
    void openLive(const std::string& port);

    // Runs the message loop (with the menu's shortcuts) until the window closes.
    int run(int show);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK traceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleTrace(HWND trace, UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id);
    void layOut();
    void paintTrace(HWND trace);
    void viewChanged();
    void setStatus(const std::wstring& text);
    void showError(const std::wstring& what);
    void setCapture(std::unique_ptr<Capture> capture, const std::wstring& title);
    void addPressRows(std::size_t from);
    void loadFinished();
    void pollLive();
    void stopLive();
    void saveAs();
    void exportPicture();
    void choosePress();
    std::int64_t endNs() const { return capture_->trace.endNs(); }
    void loadSettings();
    void saveSettings();
    void rememberFile(const std::wstring& path);
    void updateRecentMenu();

    HINSTANCE instance_;
    LiveSourceFactory liveFactory_;
    std::unique_ptr<Capture> capture_;
    HWND window_ = nullptr;
    HWND trace_ = nullptr;
    HWND list_ = nullptr;
    HWND header_ = nullptr;  // the list's column titles, at the same tab stops
    HWND status_ = nullptr;
    HMENU recentMenu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;

    Viewport view_;
    Marks marks_;
    Style style_;
    bool following_ = true;
    bool fitPending_ = true;
    bool dragging_ = false;
    bool dragged_ = false;
    int dragX_ = 0;
    bool nextCursorIsB_ = false;

    std::thread loader_;
    LoadProgress loadProgress_;
    std::atomic<bool> loadDone_{false};
    std::unique_ptr<Capture> loaded_;
    std::string loadError_;
    std::wstring loadingPath_;

    std::unique_ptr<reading::LiveSource> live_;
    std::unique_ptr<reading::Reading> liveReading_;
    reading::LiveBlock liveBlock_;
    bool paused_ = false;

    std::vector<std::wstring> recent_;
    std::wstring lastFolder_;
};

}  // namespace scope::win32
