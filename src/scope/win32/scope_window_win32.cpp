// SPDX-License-Identifier: MIT
// The scope's main window in plain Win32.
#include "scope/win32/scope_window_win32.h"

#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "capture/files.h"
#include "portlines/port_text.h"
#include "portlines/wide_text.h"
#include "reading/reading.h"
#include "remotes/remote_capture.h"
#include "scope/key_press_list.h"
#include "scope/time_axis.h"
#include "scope/win32/gdi_painter.h"

namespace scope::win32 {

namespace {

enum Command : int {
    kOpen = 1001,
    kSave,
    kExport,
    kQuit,
    kFit = 1010,
    kZoomIn,
    kZoomOut,
    kBurstLow,
    kHome,
    kEnd,
    kDemo = 1020,
    kCom1,
    kCom2,
    kPause,
    kStop,
    kCancelReading,
    kRecentFirst = 1100,
};

enum Timer : UINT_PTR { kLoadTimer = 1, kLiveTimer = 2 };
constexpr UINT kLoadPollMs = 50;
constexpr UINT kLivePollMs = 15;  // well inside the 50 ms a level may take to show
constexpr UINT kLoadDone = WM_APP + 1;
constexpr std::int64_t kLiveSpanNs = 2'000'000'000;  // a live view shows the last two seconds
constexpr double kKeyPanFraction = 0.1;
constexpr int kClickSlopPx = 3;
constexpr int kListWidthAt96 = 470;
constexpr int kStatusHeightAt96 = 22;
constexpr std::size_t kRecentFiles = 8;

std::wstring fileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void registerClasses(HINSTANCE instance, WNDPROC windowProc, WNDPROC traceProc) {
    WNDCLASSEXW main{};
    main.cbSize = sizeof(main);
    main.lpfnWndProc = windowProc;
    main.hInstance = instance;
    main.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = kWindowClass;
    RegisterClassExW(&main);
    WNDCLASSEXW trace{};
    trace.cbSize = sizeof(trace);
    trace.style = CS_DBLCLKS;
    trace.lpfnWndProc = traceProc;
    trace.hInstance = instance;
    trace.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    trace.hbrBackground = nullptr;  // the bitmap covers every pixel: nothing to erase
    trace.lpszClassName = kTraceClass;
    RegisterClassExW(&trace);
}

HMENU buildMenu(HMENU& recent) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kOpen, L"&Open...\tCtrl+O");
    recent = CreatePopupMenu();
    AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"Open &recent");
    AppendMenuW(file, MF_STRING, kSave, L"&Save as...\tCtrl+S");
    AppendMenuW(file, MF_STRING, kExport, L"&Export picture...\tCtrl+E");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kQuit, L"&Quit\tCtrl+Q");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, kFit, L"&Fit\tF");
    AppendMenuW(view, MF_STRING, kZoomIn, L"Zoom &in\t+");
    AppendMenuW(view, MF_STRING, kZoomOut, L"Zoom &out\t-");
    AppendMenuW(view, MF_STRING, kHome, L"&Start\tHome");
    AppendMenuW(view, MF_STRING, kEnd, L"&End\tEnd");
    AppendMenuW(view, MF_STRING, kBurstLow, L"Burst drawn &low");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    HMENU capture = CreatePopupMenu();
    AppendMenuW(capture, MF_STRING, kDemo, L"&Demo remote, live");
    AppendMenuW(capture, MF_STRING, kCom1, L"COM&1, live");
    AppendMenuW(capture, MF_STRING, kCom2, L"COM&2, live");
    AppendMenuW(capture, MF_STRING, kPause, L"P&ause\tSpace");
    AppendMenuW(capture, MF_STRING, kStop, L"S&top");
    AppendMenuW(capture, MF_STRING, kCancelReading, L"&Cancel reading\tEsc");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(capture), L"&Capture");
    return bar;
}

HACCEL buildAccelerators() {
    ACCEL keys[] = {
        {FCONTROL | FVIRTKEY, 'O', kOpen},
        {FCONTROL | FVIRTKEY, 'S', kSave},
        {FCONTROL | FVIRTKEY, 'E', kExport},
        {FCONTROL | FVIRTKEY, 'Q', kQuit},
        {FVIRTKEY, 'F', kFit},
        {FVIRTKEY, VK_ADD, kZoomIn},
        {FVIRTKEY, VK_OEM_PLUS, kZoomIn},
        {FVIRTKEY, VK_SUBTRACT, kZoomOut},
        {FVIRTKEY, VK_OEM_MINUS, kZoomOut},
        {FVIRTKEY, VK_SPACE, kPause},
        {FVIRTKEY, VK_ESCAPE, kCancelReading},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

}  // namespace

ScopeWindow::ScopeWindow(HINSTANCE instance, LiveSourceFactory liveFactory)
    : instance_(instance),
      liveFactory_(std::move(liveFactory)),
      capture_(std::make_unique<Capture>()),
      view_(0, 1'000'000, 1) {
    registerClasses(instance, windowProc, traceProc);
    const HMENU menu = buildMenu(recentMenu_);
    accelerators_ = buildAccelerators();
    window_ =
        CreateWindowExW(WS_EX_ACCEPTFILES, kWindowClass, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 1'300, 440, nullptr, menu, instance, this);
    if (window_ == nullptr) {
        throw std::runtime_error("the window could not be made");
    }
    dpi_ = GetDpiForWindow(window_);
    font_ = createScopeFont(dpi_);
    trace_ = CreateWindowExW(0, kTraceClass, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0,
                             window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTraceId)),
                             instance, this);
    list_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY |
                                LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                            0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPressListId)), instance,
                            nullptr);
    status_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, 0, 0, 0,
                              0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusId)),
                              instance, nullptr);
    header_ = CreateWindowExW(
        0, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_DISABLED | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 0, 0, 0, 0,
        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kPressHeaderId)), instance, nullptr);
    std::string titles;
    for (const std::string& title : keyPressColumns()) {
        titles += (titles.empty() ? "" : "\t") + title;
    }
    SendMessageW(header_, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(portlines::widen(titles).c_str()));
    SendMessageW(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Tab stops in dialog units: time, protocol, toggle, address, command, repeats, result.
    const int stops[] = {40, 74, 104, 138, 176, 212};
    SendMessageW(list_, LB_SETTABSTOPS, std::size(stops), reinterpret_cast<LPARAM>(stops));
    SendMessageW(header_, LB_SETTABSTOPS, std::size(stops), reinterpret_cast<LPARAM>(stops));
    loadSettings();
    updateRecentMenu();
    layOut();
}

ScopeWindow::~ScopeWindow() {
    loadProgress_.cancel = true;
    if (loader_.joinable()) {
        loader_.join();
    }
    stopLive();
    if (window_ != nullptr && IsWindow(window_)) {
        DestroyWindow(window_);
    }
    DeleteObject(font_);
    DestroyAcceleratorTable(accelerators_);
}

int ScopeWindow::run(int show) {
    ShowWindow(window_, show);
    UpdateWindow(window_);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(window_, accelerators_, &message) != 0) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK ScopeWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ScopeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT CALLBACK ScopeWindow::traceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<ScopeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handleTrace(window, message, wParam, lParam);
}

LRESULT ScopeWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            layOut();
            return 0;
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wParam);
            DeleteObject(font_);
            font_ = createScopeFont(dpi_);
            SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
            SendMessageW(header_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
            SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == kPressListId && HIWORD(wParam) == LBN_SELCHANGE) {
                choosePress();
            } else if (lParam == 0) {
                command(LOWORD(wParam));
            }
            return 0;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wParam);
            wchar_t path[MAX_PATH] = {};
            if (DragQueryFileW(drop, 0, path, MAX_PATH) > 0) {
                openFile(path);
            }
            DragFinish(drop);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kLoadTimer) {
                setStatus(L"Reading " + loadingPath_ + L": " +
                          portlines::widen(
                              reading::counted(loadProgress_.levels.load(), "level", "levels")) +
                          L" (Esc cancels)");
            } else if (wParam == kLiveTimer) {
                pollLive();
            }
            return 0;
        case kLoadDone:
            loadFinished();
            return 0;
        case WM_SETFOCUS:
            SetFocus(trace_);
            return 0;
        case WM_CLOSE:
            loadProgress_.cancel = true;
            if (loader_.joinable()) {
                loader_.join();
            }
            stopLive();
            saveSettings();
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void ScopeWindow::layOut() {
    RECT client{};
    GetClientRect(window_, &client);
    const int listWidth = MulDiv(kListWidthAt96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
    const int statusHeight =
        MulDiv(kStatusHeightAt96, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
    const int traceWidth = std::max<int>(client.right - listWidth, 1);
    const int height = std::max<int>(client.bottom - statusHeight, 1);
    MoveWindow(trace_, 0, 0, traceWidth, height, TRUE);
    const int headerHeight = static_cast<int>(SendMessageW(header_, LB_GETITEMHEIGHT, 0, 0)) + 4;
    MoveWindow(header_, traceWidth, 0, listWidth, headerHeight, TRUE);
    MoveWindow(list_, traceWidth, headerHeight, listWidth, std::max(height - headerHeight, 1),
               TRUE);
    MoveWindow(status_, 4, height + 2, client.right - 8, statusHeight - 4, TRUE);
    const bool wasFollowing = following_;
    view_.setWidth(traceWidth, endNs());
    if (fitPending_) {
        view_.fit(capture_->trace.firstNs(), endNs(), endNs());
    } else if (wasFollowing && live_) {
        view_.end(endNs());
    }
}

void ScopeWindow::command(int id) {
    switch (id) {
        case kOpen: {
            wchar_t path[MAX_PATH] = {};
            OPENFILENAMEW dialog{};
            dialog.lStructSize = sizeof(dialog);
            dialog.hwndOwner = window_;
            dialog.lpstrFilter = L"Captures (*.txt;*.vcd;*.sr)\0*.txt;*.vcd;*.sr\0All files\0*.*\0";
            dialog.lpstrFile = path;
            dialog.nMaxFile = MAX_PATH;
            dialog.lpstrInitialDir = lastFolder_.empty() ? nullptr : lastFolder_.c_str();
            dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
            if (GetOpenFileNameW(&dialog)) {
                openFile(path);
            }
            break;
        }
        case kSave:
            saveAs();
            break;
        case kExport:
            exportPicture();
            break;
        case kQuit:
            PostMessageW(window_, WM_CLOSE, 0, 0);
            break;
        case kFit:
            view_.fit(capture_->trace.firstNs(), endNs(), endNs());
            fitPending_ = true;
            viewChanged();
            break;
        case kZoomIn:
            view_.zoomAbout(view_.widthPx() / 2.0, 1.0 / kZoomStep, endNs());
            fitPending_ = false;
            viewChanged();
            break;
        case kZoomOut:
            view_.zoomAbout(view_.widthPx() / 2.0, kZoomStep, endNs());
            fitPending_ = false;
            viewChanged();
            break;
        case kHome:
            view_.home(endNs());
            fitPending_ = false;
            viewChanged();
            break;
        case kEnd:
            view_.end(endNs());
            fitPending_ = false;
            viewChanged();
            following_ = true;
            break;
        case kBurstLow: {
            style_.burstHigh = !style_.burstHigh;
            CheckMenuItem(GetMenu(window_), kBurstLow,
                          style_.burstHigh ? MF_UNCHECKED : MF_CHECKED);
            InvalidateRect(trace_, nullptr, FALSE);
            break;
        }
        case kDemo:
            openLive("demo");
            break;
        case kCom1:
            openLive(portlines::windowPortText(1));
            break;
        case kCom2:
            openLive(portlines::windowPortText(2));
            break;
        case kPause:
            paused_ = !paused_;
            CheckMenuItem(GetMenu(window_), kPause, paused_ ? MF_CHECKED : MF_UNCHECKED);
            if (!paused_ && live_) {
                pollLive();
                view_.end(endNs());
                following_ = true;
                viewChanged();
            }
            break;
        case kStop:
            stopLive();
            break;
        case kCancelReading:
            loadProgress_.cancel = true;
            break;
        default:
            if (id >= kRecentFirst && id < kRecentFirst + static_cast<int>(recent_.size())) {
                openFile(recent_[static_cast<std::size_t>(id - kRecentFirst)]);
            }
            break;
    }
}

void ScopeWindow::viewChanged() {
    following_ = view_.atEnd(endNs());
    InvalidateRect(trace_, nullptr, FALSE);
    const auto first = static_cast<std::int64_t>(view_.firstNs());
    const auto last = static_cast<std::int64_t>(view_.lastNs());
    const std::int64_t step = tickStepNs(view_.nsPerPixel(), 1);
    setStatus(L"view " + portlines::widen(formatTime(first, step)) + L" to " +
              portlines::widen(formatTime(last, step)) + L", " +
              portlines::widen(formatLength(static_cast<std::int64_t>(view_.nsPerPixel()))) +
              L" a pixel");
}

void ScopeWindow::setStatus(const std::wstring& text) {
    SetWindowTextW(status_, text.c_str());
}

void ScopeWindow::showError(const std::wstring& what) {
    setStatus(what);
    MessageBoxW(window_, what.c_str(), kTitle, MB_OK | MB_ICONWARNING);
}

LRESULT ScopeWindow::handleTrace(HWND trace, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // the memory bitmap covers every pixel: nothing flickers
        case WM_PAINT:
            paintTrace(trace);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_LBUTTONDOWN:
            SetFocus(trace);
            SetCapture(trace);
            dragging_ = true;
            dragged_ = false;
            dragX_ = GET_X_LPARAM(lParam);
            return 0;
        case WM_MOUSEMOVE: {
            const int x = GET_X_LPARAM(lParam);
            if (dragging_ && (dragged_ || std::abs(x - dragX_) >= kClickSlopPx)) {
                dragged_ = true;
                view_.panPixels(dragX_ - x, endNs());
                dragX_ = x;
                fitPending_ = false;
                viewChanged();
            }
            std::wstring text = portlines::widen(formatTime(
                static_cast<std::int64_t>(view_.timeAt(x)), tickStepNs(view_.nsPerPixel(), 1)));
            const std::size_t level = levelAt(capture_->trace, view_, x);
            if (level != Trace::npos) {
                text += L"   " + portlines::widen(describeLevel(*capture_, level));
            }
            const std::string between = describeCursors(marks_);
            if (!between.empty()) {
                text += L"   cursors " + portlines::widen(between);
            }
            setStatus(text);
            return 0;
        }
        case WM_LBUTTONUP:
            if (dragging_) {
                ReleaseCapture();
                dragging_ = false;
                if (!dragged_) {
                    const std::size_t level = levelAt(capture_->trace, view_, GET_X_LPARAM(lParam));
                    marks_.chosenLevel =
                        level != Trace::npos ? std::optional<std::size_t>(level) : std::nullopt;
                    if (level != Trace::npos) {
                        setStatus(portlines::widen(describeLevel(*capture_, level)));
                    }
                    InvalidateRect(trace, nullptr, FALSE);
                }
            }
            return 0;
        case WM_RBUTTONDOWN: {
            const auto t = static_cast<std::int64_t>(view_.timeAt(GET_X_LPARAM(lParam)));
            (nextCursorIsB_ ? marks_.cursorB : marks_.cursorA) = t;
            nextCursorIsB_ = !nextCursorIsB_;
            InvalidateRect(trace, nullptr, FALSE);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(trace, &at);
            const int notches = GET_WHEEL_DELTA_WPARAM(wParam);
            view_.zoomAbout(at.x, std::pow(kZoomStep, -static_cast<double>(notches) / WHEEL_DELTA),
                            endNs());
            fitPending_ = false;
            viewChanged();
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    view_.panPixels(-kKeyPanFraction * view_.widthPx(), endNs());
                    break;
                case VK_RIGHT:
                    view_.panPixels(kKeyPanFraction * view_.widthPx(), endNs());
                    break;
                case VK_HOME:
                    command(kHome);
                    return 0;
                case VK_END:
                    command(kEnd);
                    return 0;
                default:
                    return DefWindowProcW(trace, message, wParam, lParam);
            }
            fitPending_ = false;
            viewChanged();
            return 0;
        default:
            return DefWindowProcW(trace, message, wParam, lParam);
    }
}

void ScopeWindow::paintTrace(HWND trace) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(trace, &paint);
    RECT client{};
    GetClientRect(trace, &client);
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    // Drawn into a bitmap in memory, then copied in one BitBlt: the screen never shows a
    // half-drawn picture.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    HGDIOBJ oldFont = SelectObject(memory, font_);
    style_.charWidthPx = charWidthOf(memory);
    paintPicture(memory, draw(*capture_, view_, marks_, style_, height));
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(trace, &paint);
}

void ScopeWindow::setCapture(std::unique_ptr<Capture> capture, const std::wstring& title) {
    capture_ = std::move(capture);
    marks_ = {};
    following_ = true;
    fitPending_ = true;
    view_.fit(capture_->trace.firstNs(), endNs(), endNs());
    SetWindowTextW(window_, title.empty() ? kTitle : (title + L" - " + kTitle).c_str());
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    addPressRows(0);
    InvalidateRect(trace_, nullptr, FALSE);
}

void ScopeWindow::addPressRows(std::size_t from) {
    for (std::size_t i = from; i < capture_->presses.size(); ++i) {
        const KeyPressRow row = keyPressRow(
            capture_->presses[i], remotes::keyNameAt(capture_->keys, capture_->presses[i].startNs));
        const std::string line = row.time + "\t" + row.protocol + "\t" + row.toggle + "\t" +
                                 row.address + "\t" + row.command + "\t" + row.repeats + "\t" +
                                 row.resultLine;
        SendMessageW(list_, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(portlines::widen(line).c_str()));
    }
}

void ScopeWindow::choosePress() {
    const LRESULT row = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (row >= 0 && static_cast<std::size_t>(row) < capture_->presses.size()) {
        const protocols::KeyPress& press = capture_->presses[static_cast<std::size_t>(row)];
        view_.show(press.startNs, press.endNs, endNs());
        fitPending_ = false;
        viewChanged();
    }
}

void ScopeWindow::openFile(const std::wstring& path) {
    if (loader_.joinable()) {
        showError(L"Cannot open " + path + L": " + loadingPath_ + L" is still being read");
        return;
    }
    stopLive();
    loadingPath_ = path;
    loadProgress_.levels = 0;
    loadProgress_.cancel = false;
    loadDone_ = false;
    loaded_.reset();
    loadError_.clear();
    const std::string file = portlines::narrow(path);
    loader_ = std::thread([this, file] {
        try {
            auto capture = std::make_unique<Capture>();
            // A cancel also ends a long read inside it.
            std::unique_ptr<capture::LevelStream> stream =
                openScopeFile(file, &loadProgress_.cancel);
            if (loadCapture(*stream, *capture, loadProgress_)) {
                loaded_ = std::move(capture);
            }
        } catch (const capture::Stopped&) {
            // Cancelled inside the file's reader: as a cancel between blocks.
        } catch (const std::exception& e) {
            loadError_ = e.what();
        }
        PostMessageW(window_, kLoadDone, 0, 0);
    });
    SetTimer(window_, kLoadTimer, kLoadPollMs, nullptr);
}

void ScopeWindow::loadFinished() {
    KillTimer(window_, kLoadTimer);
    if (loader_.joinable()) {
        loader_.join();
    }
    const std::wstring path = loadingPath_;
    if (!loadError_.empty()) {
        showError(L"Cannot open " + path + L": " + portlines::widen(loadError_));
        return;
    }
    if (!loaded_) {
        setStatus(L"Reading " + path + L" cancelled; the view is as it was");
        return;
    }
    lastFolder_ = folderOf(path);
    rememberFile(path);
    setCapture(std::move(loaded_), fileName(path));
    setStatus(portlines::widen(loadedText(portlines::narrow(path), *capture_)));
}

void ScopeWindow::openLive(const std::string& port) {
    if (loader_.joinable()) {
        showError(L"Cannot listen on " + portlines::widen(port) + L" while " + loadingPath_ +
                  L" is being read");
        return;
    }
    std::unique_ptr<reading::LiveSource> source;
    try {
        if (!liveFactory_) {
            throw std::runtime_error("this program has no live sources");
        }
        source = liveFactory_(port);
    } catch (const std::exception& e) {
        showError(L"Cannot listen on " + portlines::widen(port) + L": " +
                  portlines::widen(e.what()));
        return;
    }
    stopLive();
    auto capture = std::make_unique<Capture>();
    capture->info = source->info();
    live_ = std::move(source);
    liveReading_ = liveReading();
    setCapture(std::move(capture),
               port == "demo" ? L"demo remote, live" : portlines::widen(port) + L", live");
    view_.fit(-kLiveSpanNs, 0, kLiveSpanNs);
    fitPending_ = false;
    paused_ = false;
    SetTimer(window_, kLiveTimer, kLivePollMs, nullptr);
}

void ScopeWindow::pollLive() {
    if (!live_ || paused_) {
        return;
    }
    const std::size_t before = capture_->presses.size();
    const std::int64_t endBefore = endNs();
    addLive(*live_, *capture_, *liveReading_, liveBlock_);
    if (endNs() != endBefore && following_) {
        view_.end(endNs());
        InvalidateRect(trace_, nullptr, FALSE);
    }
    addPressRows(before);
}

void ScopeWindow::stopLive() {
    if (window_ != nullptr) {
        KillTimer(window_, kLiveTimer);
    }
    if (live_) {
        const std::size_t before = capture_->presses.size();
        endLive(*capture_, *liveReading_);
        if (list_ != nullptr && IsWindow(list_)) {
            addPressRows(before);
        }
        live_.reset();
        liveReading_.reset();
    }
}

void ScopeWindow::saveAs() {
    wchar_t path[MAX_PATH] = L"capture.vcd";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter =
        L"VCD (*.vcd)\0*.vcd\0sigrok session (*.sr)\0*.sr\0Trace text (*.txt)\0*.txt\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = lastFolder_.empty() ? nullptr : lastFolder_.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    try {
        saveCapture(*capture_, portlines::narrow(path));
        lastFolder_ = folderOf(path);
        setStatus(L"Saved " +
                  portlines::widen(
                      reading::counted(capture_->recordedTrace().size(), "level", "levels")) +
                  L" to " + path);
    } catch (const std::exception& e) {
        showError(L"Cannot save " + std::wstring(path) + L": " + portlines::widen(e.what()));
    }
}

void ScopeWindow::exportPicture() {
    wchar_t path[MAX_PATH] = L"scope.png";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = L"PNG picture (*.png)\0*.png\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    RECT client{};
    GetClientRect(trace_, &client);
    try {
        savePng(renderPixels(*capture_, view_, marks_, style_, client.bottom), path);
        setStatus(L"Exported the picture to " + std::wstring(path));
    } catch (const std::exception& e) {
        showError(L"Cannot export the picture to " + std::wstring(path) + L": " +
                  portlines::widen(e.what()));
    }
}

void ScopeWindow::loadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    WINDOWPLACEMENT placement{};
    DWORD size = sizeof(placement);
    if (RegQueryValueExW(key, L"Placement", nullptr, nullptr, reinterpret_cast<BYTE*>(&placement),
                         &size) == ERROR_SUCCESS &&
        size == sizeof(placement)) {
        placement.length = sizeof(placement);
        placement.showCmd = SW_HIDE;  // shown later, as the program was asked to
        SetWindowPlacement(window_, &placement);
    }
    wchar_t text[4'096] = {};
    size = sizeof(text) - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"LastFolder", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                         &size) == ERROR_SUCCESS) {
        lastFolder_ = text;
    }
    std::vector<wchar_t> many(32'768, L'\0');
    size = static_cast<DWORD>((many.size() - 2) * sizeof(wchar_t));
    if (RegQueryValueExW(key, L"RecentFiles", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(many.data()), &size) == ERROR_SUCCESS) {
        for (const wchar_t* p = many.data(); *p != L'\0' && recent_.size() < kRecentFiles;
             p += wcslen(p) + 1) {
            recent_.emplace_back(p);
        }
    }
    RegCloseKey(key);
}

void ScopeWindow::saveSettings() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(window_, &placement)) {
        RegSetValueExW(key, L"Placement", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&placement),
                       sizeof(placement));
    }
    RegSetValueExW(key, L"LastFolder", 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(lastFolder_.c_str()),
                   static_cast<DWORD>((lastFolder_.size() + 1) * sizeof(wchar_t)));
    std::wstring many;
    for (const std::wstring& path : recent_) {
        many += path;
        many.push_back(L'\0');
    }
    many.push_back(L'\0');
    RegSetValueExW(key, L"RecentFiles", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(many.data()),
                   static_cast<DWORD>(many.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

void ScopeWindow::rememberFile(const std::wstring& path) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), path), recent_.end());
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > kRecentFiles) {
        recent_.resize(kRecentFiles);
    }
    updateRecentMenu();
}

void ScopeWindow::updateRecentMenu() {
    while (GetMenuItemCount(recentMenu_) > 0) {
        DeleteMenu(recentMenu_, 0, MF_BYPOSITION);
    }
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        AppendMenuW(recentMenu_, MF_STRING, kRecentFirst + static_cast<UINT_PTR>(i),
                    recent_[i].c_str());
    }
    if (recent_.empty()) {
        AppendMenuW(recentMenu_, MF_STRING | MF_GRAYED, 0, L"(none)");
    }
}

}  // namespace scope::win32
