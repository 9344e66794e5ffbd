// SPDX-License-Identifier: MIT
// Tarvik's only window in plain Win32: the controls laid out in twips at the window's DPI,
// their colours and fonts, and the clicks and the unload handed to Form1Logic.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "portlines/port.h"
#include "ui/form1_layout.h"
#include "ui/form1_logic.h"
#include "ui/form1_view.h"

namespace ui::win32 {

// The controls' identifiers, for GetDlgItem; none is IDOK or IDCANCEL, which the dialog
// keyboard handling sends for Enter and Esc.
enum ControlId : int {
    kCommand2Id = 102,
    kText1Id = 103,
    kOption1Id = 104,
    kOption2Id = 105,
    kCommand1Id = 106,
    kText2Id = 107,
};

inline constexpr wchar_t kWindowClass[] = L"Tarvik.Form1";
inline constexpr wchar_t kCaption[] = L"Tarvik";
// The programs' icon in their resources.
inline constexpr int kIconResourceId = 1;
// Room in Text2 for the longest trace there can be (the edit control's default is 32 767
// characters).
inline constexpr UINT kText2Limit = 0x7FFFFFFE;

// Twips to pixels at dpi, rounded to the nearest pixel (15 twips a pixel at 96 dpi).
constexpr int pixels(int twips, UINT dpi) {
    return twipsToPixels(twips, static_cast<int>(dpi));
}

class Form1 final : private Form1View {
public:
    // Creates the window and its controls, not yet shown. With quitOnClose, closing the
    // window ends the thread's message loop.
    Form1(portlines::Port& port, HINSTANCE instance, bool quitOnClose);
    // Destroys the window if it is still there, which unloads it.
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    HWND window() const { return window_; }
    HWND control(int id) const { return GetDlgItem(window_, id); }
    Form1Logic& logic() { return logic_; }
    Form1View& view() { return *this; }
    UINT dpi() const { return dpi_; }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    // Places the window's controls and sets their fonts for the current DPI.
    void layOut();
    void onClick(int id);

    void setFieldText(Field field, const std::string& text) override;
    void setFieldsWhite() override;
    void repaintNow() override;
    void showMessage(const std::string& text) override;
    void selectOption1() override;

    Form1Logic logic_;
    HINSTANCE instance_;
    bool quitOnClose_;
    HWND window_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool fieldsWhite_ = false;
    HBRUSH optionBrush_ = nullptr;
    HFONT text1Font_ = nullptr;
    HFONT controlFont_ = nullptr;
};

// Runs the thread's message loop, with Tab and arrow keys moving between the window's
// controls, until the loop is told to quit; returns the quit code.
int runMessageLoop(HWND window);

// A program's whole life with the window: shows it as the program was asked to, paints it,
// and runs the message loop until it closes; 1 if the window could not be made.
int runProgram(Form1& form, int show);

}  // namespace ui::win32
