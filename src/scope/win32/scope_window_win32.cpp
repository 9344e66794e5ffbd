// SPDX-License-Identifier: MIT
// The scope's main window in plain Win32.
#include "scope/win32/scope_window_win32.h"

#include <commctrl.h>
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
    kAsRecorded,
    kHome,
    kEnd,
    kCaptureFirst = 1020,  // + the row of the Capture menu's table
    kRecentFirst = 1100,
};

constexpr UINT_PTR kPollTimer = 1;
constexpr int kListWidthAt96 = 470;
constexpr int kStatusHeightAt96 = 22;

std::wstring widened(std::string_view text) {
    return portlines::widen(std::string(text));
}

// A prompt for one line of text (a port text, a sound input's name), built in memory as a
// dialog template: the label, the field, OK and Cancel.
struct AskText {
    std::wstring label;
    std::wstring text;
};

INT_PTR CALLBACK askTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* ask = reinterpret_cast<AskText*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            ask = reinterpret_cast<AskText*>(lParam);
            SetDlgItemTextW(dialog, kAskTextId, ask->text.c_str());
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                const int length = GetWindowTextLengthW(GetDlgItem(dialog, kAskTextId));
                std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
                GetDlgItemTextW(dialog, kAskTextId, text.data(), length + 1);
                text.resize(static_cast<std::size_t>(length));
                ask->text = text;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// The template's words: DLGTEMPLATE and its items, each DWORD-aligned, no menu, the class
// by its atom, the title in place.
class DialogTemplate {
public:
    DialogTemplate(const std::wstring& title, short cx, short cy, WORD items) {
        DLGTEMPLATE head{};
        head.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        head.cdit = items;
        head.cx = cx;
        head.cy = cy;
        raw(&head, sizeof(head));
        word(0);  // no menu
        word(0);  // the dialog class
        text(title);
        word(9);  // points
        text(L"Segoe UI");
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
              const std::wstring& title) {
        while (words_.size() % 2 != 0) {
            word(0);
        }
        DLGITEMTEMPLATE item{};
        item.style = style | WS_CHILD | WS_VISIBLE;
        item.x = x;
        item.y = y;
        item.cx = cx;
        item.cy = cy;
        item.id = id;
        raw(&item, sizeof(item));
        word(0xFFFF);
        word(atom);
        text(title);
        word(0);  // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void word(WORD w) { words_.push_back(w); }
    void raw(const void* data, std::size_t bytes) {
        const auto* w = static_cast<const WORD*>(data);
        words_.insert(words_.end(), w, w + bytes / sizeof(WORD));
    }
    void text(const std::wstring& t) {
        for (wchar_t c : t) {
            word(static_cast<WORD>(c));
        }
        word(0);
    }
    std::vector<WORD> words_;
};

std::optional<std::wstring> askText(HINSTANCE instance, HWND owner, const std::wstring& title,
                                    const std::wstring& label, const std::wstring& initial) {
    constexpr WORD kButton = 0x0080;
    constexpr WORD kEdit = 0x0081;
    constexpr WORD kStatic = 0x0082;
    DialogTemplate dialog(title, 240, 70, 4);
    dialog.item(SS_LEFT, 7, 7, 226, 10, 0xFFFF, kStatic, label);
    dialog.item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 20, 226, 14, kAskTextId, kEdit, L"");
    dialog.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 129, 46, 50, 14, IDOK, kButton, L"OK");
    dialog.item(BS_PUSHBUTTON | WS_TABSTOP, 183, 46, 50, 14, IDCANCEL, kButton, L"Cancel");
    AskText ask{label, initial};
    if (DialogBoxIndirectParamW(instance, dialog.get(), owner, askTextProc,
                                reinterpret_cast<LPARAM>(&ask)) != IDOK ||
        ask.text.empty()) {
        return std::nullopt;
    }
    return ask.text;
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

HMENU buildMenu(HMENU& recent, HMENU& capture) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kOpen, L"&Open\u2026\tCtrl+O");
    recent = CreatePopupMenu();
    AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"Open &recent");
    AppendMenuW(file, MF_STRING, kSave, L"&Save as\u2026\tCtrl+S");
    AppendMenuW(file, MF_STRING, kExport, L"&Export picture\u2026\tCtrl+E");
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
    AppendMenuW(view, MF_STRING, kAsRecorded, L"&Carrier as recorded");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    capture = CreatePopupMenu();
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(capture), L"&Capture");
    return bar;
}

// A Capture menu item's command identifier.
WORD captureId(CaptureCommand command) {
    return static_cast<WORD>(kCaptureFirst + static_cast<int>(command));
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
        {FVIRTKEY, VK_SPACE, captureId(CaptureCommand::Pause)},
        {FVIRTKEY, VK_ESCAPE, captureId(CaptureCommand::CancelReading)},
    };
    return CreateAcceleratorTableW(keys, static_cast<int>(std::size(keys)));
}

}  // namespace

ScopeWindow::ScopeWindow(HINSTANCE instance, LiveSourceFactory liveFactory)
    : instance_(instance), logic_(*this, std::move(liveFactory)) {
    registerClasses(instance, windowProc, traceProc);
    const HMENU menu = buildMenu(recentMenu_, captureMenu_);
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
    buildCaptureMenu();
    loadSettings();
    layOut();
}

ScopeWindow::~ScopeWindow() {
    logic_.cancelLoading();
    logic_.stopLive();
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
            if (wParam == kPollTimer) {
                logic_.poll();
            }
            return 0;
        case WM_SETFOCUS:
            SetFocus(trace_);
            return 0;
        case WM_CLOSE:
            // A read still going ends on its own at its reader's next check: closing never
            // waits for it.
            logic_.cancelLoading();
            logic_.stopLive();
            saveSettings();
            DestroyWindow(window_);
            return 0;
        case kStopMessage:
            // Told to stop from outside (a console's Ctrl+C or closing, a stop signal): the
            // read and the live capture end, and the quit ends a message box's own loop too
            // (it hands the quit on to the program's loop), so that the program ends at once.
            logic_.requestStop();
            logic_.stopLive();
            saveSettings();
            PostQuitMessage(0);
            return 0;
        case WM_ENDSESSION:
            // Windows is logging off or shutting down and ends the program without destroying
            // the window: the port is closed and the settings kept here.
            if (wParam != FALSE) {
                logic_.requestStop();
                logic_.stopLive();
                saveSettings();
            }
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
    logic_.view().setWidth(traceWidth);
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
            const std::wstring folder = portlines::widen(logic_.lastFolder());
            dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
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
            logic_.view().fit();
            viewChanged();
            break;
        case kZoomIn:
            viewKey(ViewKey::ZoomIn);
            break;
        case kZoomOut:
            viewKey(ViewKey::ZoomOut);
            break;
        case kHome:
            viewKey(ViewKey::Home);
            break;
        case kEnd:
            viewKey(ViewKey::End);
            break;
        case kAsRecorded: {
            Style& style = logic_.view().style();
            style.asRecorded = !style.asRecorded;
            CheckMenuItem(GetMenu(window_), kAsRecorded,
                          style.asRecorded ? MF_CHECKED : MF_UNCHECKED);
            setStatus(portlines::widen(logic_.summary(style.asRecorded)));
            InvalidateRect(trace_, nullptr, FALSE);
            break;
        }
        case kBurstLow: {
            Style& style = logic_.view().style();
            style.burstHigh = !style.burstHigh;
            CheckMenuItem(GetMenu(window_), kBurstLow, style.burstHigh ? MF_UNCHECKED : MF_CHECKED);
            InvalidateRect(trace_, nullptr, FALSE);
            break;
        }
        default:
            if (id >= kRecentFirst &&
                id < kRecentFirst + static_cast<int>(logic_.recentFiles().size())) {
                logic_.openFile(logic_.recentFiles()[static_cast<std::size_t>(id - kRecentFirst)]);
            } else if (id >= kCaptureFirst && id < kRecentFirst) {
                captureCommand(static_cast<CaptureCommand>(id - kCaptureFirst));
            }
            break;
    }
}

void ScopeWindow::captureCommand(CaptureCommand command) {
    switch (command) {
        case CaptureCommand::Demo:
            logic_.openLive("demo");
            break;
        case CaptureCommand::Port:
            if (const auto port = askText(instance_, window_, L"Listen to a port", L"Port text:",
                                          portlines::widen(portlines::windowPortText(1)))) {
                logic_.openLive(portlines::narrow(*port));
            }
            break;
        case CaptureCommand::Sound:
            if (const auto device = askText(instance_, window_, L"Listen to a sound input",
                                            L"Sound input:", L"default")) {
                logic_.openSound(portlines::narrow(*device));
            }
            break;
        case CaptureCommand::KernelIr:
            if (const auto device =
                    askText(instance_, window_, L"Listen to a kernel IR receiver", L"Receiver:",
                            portlines::widen(kernelIrReceivers().front()))) {
                logic_.openLirc(portlines::narrow(*device));
            }
            break;
        case CaptureCommand::Pause:
            logic_.setPaused(!logic_.paused());
            break;
        case CaptureCommand::Stop:
            logic_.stopLive();
            break;
        case CaptureCommand::CancelReading:
            logic_.cancelLoading();
            break;
    }
}

void ScopeWindow::buildCaptureMenu() {
    while (GetMenuItemCount(captureMenu_) > 0) {
        DeleteMenu(captureMenu_, 0, MF_BYPOSITION);
    }
    for (const MenuItem& item : captureMenu(logic_.soundInput() != nullptr, logic_.kernelIr())) {
        std::wstring text = widened(item.text);
        if (!item.shortcut.empty()) {
            text += L"\t" + widened(item.shortcut);
        }
        AppendMenuW(captureMenu_, MF_STRING, captureId(item.command), text.c_str());
    }
    CheckMenuItem(captureMenu_, captureId(CaptureCommand::Pause),
                  logic_.paused() ? MF_CHECKED : MF_UNCHECKED);
    if (window_ != nullptr) {
        DrawMenuBar(window_);
    }
}

void ScopeWindow::setSoundInput(std::shared_ptr<audio::SoundInput> input) {
    logic_.setSoundInput(std::move(input));
    buildCaptureMenu();
}

void ScopeWindow::viewKey(ViewKey key) {
    logic_.view().key(key);
    viewChanged();
}

void ScopeWindow::showTip(HWND trace, int x) {
    const std::string text = logic_.view().tooltipAt(x);
    if (text == tipText_) {
        return;
    }
    tipText_ = text;
    static wchar_t empty[] = L"";
    if (tip_ == nullptr) {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        tip_ =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                            WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
        if (tip_ == nullptr) {
            return;  // the status line tells the same
        }
        constexpr int kTipWidthPx = 480;  // wide enough for a reason; more lines, not wider
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, kTipWidthPx);
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.uId = reinterpret_cast<UINT_PTR>(trace);
        tool.lpszText = empty;
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    std::wstring wide = portlines::widen(text);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(trace);
    tool.lpszText = wide.empty() ? empty : wide.data();
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ScopeWindow::viewChanged() {
    InvalidateRect(trace_, nullptr, FALSE);
    setStatus(portlines::widen(logic_.view().describeView()));
}

void ScopeWindow::setStatus(const std::wstring& text) {
    SetWindowTextW(status_, (dropped_.empty() ? text : text + L"   " + dropped_).c_str());
}

void ScopeWindow::showStatus(const std::string& text) {
    setStatus(portlines::widen(text));
}

void ScopeWindow::showDropped(const std::string& text) {
    dropped_ = portlines::widen(text);
}

void ScopeWindow::showMessage(const std::string& text) {
    const std::wstring what = portlines::widen(text);
    setStatus(what);
    MessageBoxW(window_, what.c_str(), kTitle, MB_OK | MB_ICONWARNING);
}

void ScopeWindow::setTitle(const std::string& title) {
    SetWindowTextW(window_, portlines::widen(title).c_str());
}

void ScopeWindow::captureReplaced(std::optional<std::int64_t> /*liveSpanNs*/) {
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    addPressRows(0);
    InvalidateRect(trace_, nullptr, FALSE);
}

void ScopeWindow::captureGrew(std::size_t firstNewPress) {
    InvalidateRect(trace_, nullptr, FALSE);
    if (list_ != nullptr && IsWindow(list_)) {
        addPressRows(firstNewPress);
    }
}

void ScopeWindow::showProgress(const std::optional<std::string>& text) {
    if (text) {
        setStatus(portlines::widen(logic_.status() + ": " + *text + " (Esc cancels)"));
    }
}

void ScopeWindow::setPolling(bool on) {
    if (window_ == nullptr) {
        return;
    }
    if (on) {
        SetTimer(window_, kPollTimer, ScopeController::kPollMs, nullptr);
    } else {
        KillTimer(window_, kPollTimer);
    }
}

void ScopeWindow::pausedChanged(bool paused) {
    CheckMenuItem(captureMenu_, captureId(CaptureCommand::Pause),
                  paused ? MF_CHECKED : MF_UNCHECKED);
    if (!paused) {
        viewChanged();  // going on: the view follows the newest levels again
    }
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
            logic_.view().leftDown(GET_X_LPARAM(lParam));
            return 0;
        case WM_MOUSEMOVE: {
            const int x = GET_X_LPARAM(lParam);
            if (logic_.view().dragging()) {
                const std::uint64_t before = logic_.view().changes();
                logic_.view().pointerMoved(x);
                if (logic_.view().changes() != before) {
                    InvalidateRect(trace, nullptr, FALSE);
                }
            }
            setStatus(portlines::widen(logic_.view().describeColumn(x)));
            showTip(trace, x);
            return 0;
        }
        case WM_LBUTTONUP:
            if (logic_.view().dragging()) {
                ReleaseCapture();
                logic_.view().leftUp(GET_X_LPARAM(lParam));
                setStatus(portlines::widen(logic_.view().describeColumn(GET_X_LPARAM(lParam))));
                InvalidateRect(trace, nullptr, FALSE);
            }
            return 0;
        case WM_RBUTTONDOWN:
            logic_.view().rightDown(GET_X_LPARAM(lParam));
            setStatus(portlines::widen(logic_.view().describeColumn(GET_X_LPARAM(lParam))));
            InvalidateRect(trace, nullptr, FALSE);
            return 0;
        case WM_MOUSEWHEEL: {
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(trace, &at);
            logic_.view().wheel(at.x, GET_WHEEL_DELTA_WPARAM(wParam), WHEEL_DELTA);
            viewChanged();
            return 0;
        }
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_LEFT:
                    viewKey(ViewKey::PanLeft);
                    return 0;
                case VK_RIGHT:
                    viewKey(ViewKey::PanRight);
                    return 0;
                case VK_HOME:
                    viewKey(ViewKey::Home);
                    return 0;
                case VK_END:
                    viewKey(ViewKey::End);
                    return 0;
                default:
                    return DefWindowProcW(trace, message, wParam, lParam);
            }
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
    logic_.view().style().charWidthPx = charWidthOf(memory);
    paintPicture(memory, logic_.view().picture(height));
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(trace, &paint);
}

void ScopeWindow::addPressRows(std::size_t from) {
    for (std::size_t i = from; i < capture().presses.size(); ++i) {
        const KeyPressRow row = logic_.pressRow(i);
        const std::string line = row.time + "\t" + row.protocol + "\t" + row.toggle + "\t" +
                                 row.address + "\t" + row.command + "\t" + row.repeats + "\t" +
                                 row.resultLine;
        SendMessageW(list_, LB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(portlines::widen(line).c_str()));
    }
}

void ScopeWindow::choosePress() {
    const LRESULT row = SendMessageW(list_, LB_GETCURSEL, 0, 0);
    if (row >= 0) {
        logic_.choosePress(static_cast<std::size_t>(row));
        viewChanged();
    }
}

void ScopeWindow::openFile(const std::wstring& path) {
    logic_.openFile(portlines::narrow(path));
}

void ScopeWindow::saveAs() {
    wchar_t path[MAX_PATH] = L"capture";
    std::wstring filter;
    for (const SaveTypeRow& row : saveTypes()) {
        const std::wstring extension = widened(row.extension);
        filter += widened(row.name) + L" (*" + extension + L")" + L'\0' + L"*" + extension + L'\0';
    }
    filter += L'\0';
    const std::wstring folder = portlines::widen(logic_.lastFolder());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) {
        return;
    }
    // The type chosen adds its extension; the controller, not the dialog, so that both
    // windows name the file alike.
    const std::size_t index = std::min<std::size_t>(
        dialog.nFilterIndex > 0 ? dialog.nFilterIndex - 1 : 0, saveTypes().size() - 1);
    logic_.saveAs(portlines::narrow(path), saveTypes()[index].type);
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
        const ViewModel& view = logic_.view();
        savePng(renderPixels(capture(), view.viewport(), view.marks(), view.style(), client.bottom),
                path);
        setStatus(L"Exported the picture to " + std::wstring(path));
    } catch (const std::exception& e) {
        showMessage("Cannot export the picture to " + portlines::narrow(path) + ": " + e.what());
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
        logic_.setLastFolder(portlines::narrow(text));
    }
    std::vector<wchar_t> many(32'768, L'\0');
    size = static_cast<DWORD>((many.size() - 2) * sizeof(wchar_t));
    if (RegQueryValueExW(key, L"RecentFiles", nullptr, nullptr,
                         reinterpret_cast<BYTE*>(many.data()), &size) == ERROR_SUCCESS) {
        std::vector<std::string> recent;
        for (const wchar_t* p = many.data(); *p != L'\0'; p += wcslen(p) + 1) {
            recent.push_back(portlines::narrow(p));
        }
        logic_.setRecentFiles(std::move(recent));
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
    const std::wstring folder = portlines::widen(logic_.lastFolder());
    RegSetValueExW(key, L"LastFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    std::wstring many;
    for (const std::string& path : logic_.recentFiles()) {
        many += portlines::widen(path);
        many.push_back(L'\0');
    }
    many.push_back(L'\0');
    RegSetValueExW(key, L"RecentFiles", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(many.data()),
                   static_cast<DWORD>(many.size() * sizeof(wchar_t)));
    RegCloseKey(key);
}

void ScopeWindow::recentFilesChanged() {
    while (GetMenuItemCount(recentMenu_) > 0) {
        DeleteMenu(recentMenu_, 0, MF_BYPOSITION);
    }
    const std::vector<std::string>& recent = logic_.recentFiles();
    for (std::size_t i = 0; i < recent.size(); ++i) {
        AppendMenuW(recentMenu_, MF_STRING, kRecentFirst + static_cast<UINT_PTR>(i),
                    portlines::widen(recent[i]).c_str());
    }
    if (recent.empty()) {
        AppendMenuW(recentMenu_, MF_STRING | MF_GRAYED, 0, L"(none)");
    }
}

}  // namespace scope::win32
