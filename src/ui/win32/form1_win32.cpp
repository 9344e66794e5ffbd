// SPDX-License-Identifier: MIT
// The Win32 window: one window class, six child controls created in tab order, colours
// through WM_CTLCOLOR*, fonts and places recomputed when the window's DPI changes.
#include "ui/win32/form1_win32.h"

#include <array>
#include <cstddef>

#include "portlines/wide_text.h"
#include "ui/form1_layout.h"

namespace ui::win32 {

namespace {

// A COLORREF keeps red in its low byte, the reverse of the usual hex notation, so a table colour
// must go through RGB.
constexpr COLORREF colorRef(const Colour& colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

// Without WS_THICKFRAME and WS_MAXIMIZEBOX the user cannot resize the window, so layOut has to run
// only after creation and when the DPI changes. Without WS_VISIBLE the window stays hidden until
// runProgram shows it. outerSize must be given this same style, or the client area comes out the
// wrong size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// What Win32 needs besides the layout table's row: the control's id, window class and
// styles. In the table's order, which is the tab order: each control is a tab stop, visited
// in the order of creation. Option1 starts the radio group and Command1 the next group, so
// that the two buttons form one.
struct Win32Control {
    int id;
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Row i belongs to row i of kControls by position alone: createControls takes the caption and
// layOut the rectangle from there. A control moved in one table must be moved in the other. A row
// too few would still compile, leaving a null window class at the end.
const std::array<Win32Control, kControls.size()> kWin32Controls = {{
    {kText1Id, L"EDIT", kChild | WS_GROUP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {kOption1Id, L"BUTTON", kChild | WS_GROUP | BS_AUTORADIOBUTTON, 0},
    {kOption2Id, L"BUTTON", kChild | BS_AUTORADIOBUTTON, 0},
    {kCommand1Id, L"BUTTON", kChild | WS_GROUP | BS_PUSHBUTTON, 0},
    {kText2Id, L"EDIT",
     kChild | WS_GROUP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
         ES_WANTRETURN,
     WS_EX_CLIENTEDGE},
    {kCommand2Id, L"BUTTON", kChild | WS_GROUP | BS_PUSHBUTTON, 0},
}};

// The window's outer size for a client area of the table's size at dpi.
SIZE outerSize(UINT dpi) {
    // At 96 dpi the client area is 331 by 548 pixels (4965 and 8220 twips at 15 a pixel). The
    // adjustment pushes left and top below zero to make room for frame and caption, hence the
    // differences below.
    RECT rect{0, 0, pixels(kClientWidthTwips, dpi), pixels(kClientHeightTwips, dpi)};
    AdjustWindowRectExForDpi(&rect, kWindowStyle, FALSE, 0, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void registerClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    // A class name can be registered only once for an instance, so a second Form1 in the same
    // process reuses the class the first one registered.
    if (GetClassInfoExW(instance, kWindowClass, &windowClass)) {
        return;
    }
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour brush belongs to the system and is not deleted by this code.
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
}

}  // namespace

Form1::Form1(portlines::Port& port, HINSTANCE instance, bool quitOnClose)
    : logic_(port, *this), instance_(instance), quitOnClose_(quitOnClose) {
    // The class must exist before the window is created. Passing this as view while it is still
    // being built works because Form1Logic's constructor only stores the reference.
    registerClass(instance, &Form1::windowProc);
    optionBrush_ = CreateSolidBrush(colorRef(kOptionBackground));
    // Placed at the system's DPI first; once the window knows its own, it is sized again.
    const UINT systemDpi = GetDpiForSystem();
    const SIZE size = outerSize(systemDpi);
    // The last argument, this, comes back in WM_NCCREATE while this call is still running; that is
    // how windowProc finds its object.
    window_ = CreateWindowExW(0, kWindowClass, kCaption, kWindowStyle,
                              pixels(kLeftTwips, systemDpi), pixels(kTopTwips, systemDpi), size.cx,
                              size.cy, nullptr, nullptr, instance, this);
    // With no window there are no controls or fonts either; runProgram sees the null handle and
    // returns 1.
    if (window_ == nullptr) {
        return;
    }
    dpi_ = GetDpiForWindow(window_);
    // Only the size changes here, the position stays. With a system DPI of 96 and a window DPI of
    // 144, the client width goes from 331 to 497 pixels.
    if (dpi_ != systemDpi) {
        const SIZE own = outerSize(dpi_);
        SetWindowPos(window_, nullptr, 0, 0, own.cx, own.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls must exist before layOut, which looks each of them up by its id.
    createControls();
    layOut();
}

Form1::~Form1() {
    // DestroyWindow sends WM_DESTROY and WM_NCDESTROY into handle before it returns, so it must
    // run while the members are alive. If the user has closed the window, WM_NCDESTROY has already
    // set window_ to null.
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    // Closes the port when no window was ever created; after a WM_DESTROY it does nothing.
    logic_.Form_Unload();
    // The brush and the fonts are freed last, because the controls use them for as long as the
    // window exists.
    DeleteObject(optionBrush_);
    DeleteObject(text1Font_);
    DeleteObject(controlFont_);
}

void Form1::createControls() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const Win32Control& win32 = kWin32Controls[i];
        CreateWindowExW(win32.exStyle, win32.windowClass,
                        portlines::widen(kControls[i].caption).c_str(), win32.style, 0, 0, 0, 0,
                        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(win32.id)), instance_,
                        nullptr);
    }
    SendMessageW(control(kText2Id), EM_SETLIMITTEXT, kText2Limit, 0);
}

void Form1::layOut() {
    HFONT oldText1Font = text1Font_;
    HFONT oldControlFont = controlFont_;
    text1Font_ = CreateFontW(-MulDiv(kText1PointSize, static_cast<int>(dpi_), 72), 0, 0, 0,
                             FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                             portlines::widen(kText1FontFamily).c_str());
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi_);
    controlFont_ = CreateFontIndirectW(&metrics.lfMessageFont);

    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlLayout& layout = kControls[i];
        const int id = kWin32Controls[i].id;
        HWND child = control(id);
        SetWindowPos(child, nullptr, pixels(layout.leftTwips, dpi_), pixels(layout.topTwips, dpi_),
                     pixels(layout.widthTwips, dpi_), pixels(layout.heightTwips, dpi_),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = id == kText1Id ? text1Font_ : controlFont_;
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    DeleteObject(oldText1Font);
    DeleteObject(oldControlFont);
}

LRESULT CALLBACK Form1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Form1*>(create->lpCreateParams);
        // CreateWindowExW has not returned yet, but handle already passes window_ to
        // DefWindowProcW for this very message, so the handle is stored here.
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Form1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, or after WM_NCDESTROY
    // have no object to go to.
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT Form1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // The high word is the notification code, so the edit fields' own notifications stop
            // here. BN_CLICKED is 0, so the commands that IsDialogMessageW sends for Enter and Esc
            // also pass, and onClick drops them by their id.
            if (HIWORD(wParam) == BN_CLICKED) {
                onClick(LOWORD(wParam));
            }
            return 0;
        case WM_CTLCOLOREDIT: {
            // Both fields grey (the system's grey-text colour) until a port opens.
            auto* hdc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            if (id == kText1Id || id == kText2Id) {
                SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
                if (fieldsWhite_) {
                    // The colour behind the letters and the returned brush, which fills the rest
                    // of the field, must match, or the text would stand in a box of another
                    // colour.
                    SetBkColor(hdc, colorRef(kOpenFieldBackground));
                    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
                }
                SetBkColor(hdc, GetSysColor(COLOR_GRAYTEXT));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_GRAYTEXT));
            }
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            // The radio buttons on light grey, their captions in the window-text colour.
            auto* hdc = reinterpret_cast<HDC>(wParam);
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            // Other controls that send these messages, such as the push buttons, keep their
            // default colours.
            if (id == kOption1Id || id == kOption2Id) {
                SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(hdc, colorRef(kOptionBackground));
                return reinterpret_cast<LRESULT>(optionBrush_);
            }
            break;
        }
        case WM_DPICHANGED: {
            // Moved to a display of another scale: the suggested place, and everything in it
            // at the new DPI.
            dpi_ = HIWORD(wParam);
            // The suggested rectangle is the outer one, so it is used without going through
            // outerSize.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            // Reads dpi_, which must therefore be set before this call.
            layOut();
            return 0;
        }
        case WM_ENDSESSION:
            // Windows is logging off or shutting down and ends the program without destroying
            // the window: the port is closed here, as it would be on an unload.
            if (wParam != FALSE) {
                logic_.Form_Unload();
            }
            return 0;
        case WM_DESTROY:
            logic_.Form_Unload();
            // Without quitOnClose the thread's message loop goes on after the window has gone.
            if (quitOnClose_) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY: {
            // The handle is copied because window_ is cleared before the default handling that
            // still needs it. Clearing the user data keeps later messages away from the object,
            // and clearing window_ keeps the destructor from destroying the window again.
            HWND window = window_;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Form1::onClick(int id) {
    switch (id) {
        case kOption1Id:
        case kOption2Id:
            // A radio button also reports BN_CLICKED when it gets the focus unchosen; only a
            // click, which chooses it first, selects the port.
            if (SendMessageW(control(id), BM_GETCHECK, 0, 0) != BST_CHECKED) {
                return;
            }
            if (id == kOption1Id) {
                logic_.Option1_Click();
            } else {
                logic_.Option2_Click();
            }
            return;
        case kCommand2Id:
            logic_.Command2_Click();
            return;
        case kCommand1Id:
            logic_.Command1_Click();
            return;
        default:
            return;
    }
}

void Form1::setFieldText(Field field, const std::string& text) {
    HWND edit = control(field == Field::Text1 ? kText1Id : kText2Id);
    SetWindowTextW(edit, portlines::widen(text).c_str());
    // From the first line on.
    SendMessageW(edit, EM_SETSEL, 0, 0);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void Form1::setFieldsWhite() {
    // The flag is set before the fields are invalidated, as they ask for their colour through
    // WM_CTLCOLOREDIT when they repaint. It is never reset, so the fields stay white.
    fieldsWhite_ = true;
    InvalidateRect(control(kText1Id), nullptr, TRUE);
    InvalidateRect(control(kText2Id), nullptr, TRUE);
}

void Form1::repaintNow() {
    // RDW_UPDATENOW paints before the call returns, without waiting for the message loop, which
    // the decode or recording that follows would hold up. RDW_ALLCHILDREN includes the field that
    // shows the prompt.
    RedrawWindow(window_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Form1::showMessage(const std::string& text) {
    MessageBoxW(window_, portlines::widen(text).c_str(), kCaption, MB_OK);
}

void Form1::selectOption1() {
    SendMessageW(control(kOption1Id), BM_SETCHECK, BST_CHECKED, 0);
}

int runMessageLoop(HWND window) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // IsDialogMessageW dispatches what it handles, so such a message must not be dispatched
        // again below. Once the window is destroyed, IsWindow fails and the remaining messages
        // take the plain path until WM_QUIT.
        if (window != nullptr && IsWindow(window) && IsDialogMessageW(window, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // WM_QUIT carries the code given to PostQuitMessage in wParam.
    return static_cast<int>(message.wParam);
}

int runProgram(Form1& form, int show) {
    if (form.window() == nullptr) {
        return 1;
    }
    ShowWindow(form.window(), show);
    UpdateWindow(form.window());
    return runMessageLoop(form.window());
}

}  // namespace ui::win32
