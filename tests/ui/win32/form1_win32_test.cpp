// SPDX-License-Identifier: MIT
// The Win32 window on a recording port, driven by messages in this process: its start state
// (texts, colours as rendered, geometry, fonts, tab order), port selection and its message
// box, the decode and trace commands with their prompts on screen, DPI changes and unload.
#include "ui/win32/form1_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "portlines/port_text.h"
#include "portlines/timeline.h"
#include "portlines/wide_text.h"
#include "rc5/encoder.h"
#include "support/recording_port.h"
#include "trace/recorder.h"

namespace {

using tarvik_test::RecordingPort;

using ui::win32::Form1;
using ui::win32::pixels;
using namespace ui::win32;

// The recording port keeps each call as a line of text, and the tests compare whole lists of them,
// so the spelling, spaces and line settings here must match exactly.
const std::string kOpenCom1 = "OPENCOM(COM1: baud=9600 data=8 parity=N stop=1)";
const std::string kOpenCom2 = "OPENCOM(COM2: baud=9600 data=8 parity=N stop=1)";
// Compared with text that has passed through narrow(), so the u with umlaut must have the same
// bytes in this literal as narrow() gives it.
const std::string kPrompt = "Taste auf Fernbedienung dr\u00fccken";
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kLightGrey = RGB(0xC0, 0xC0, 0xC0);

std::string textOf(HWND window) {
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return portlines::narrow(text);
}

// Names longer than 63 characters would come back cut; the names compared here are far shorter.
std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

// The control as it renders itself into memory (WM_PRINTCLIENT, with the colours its
// parent gives it), read at a point of its client area.
COLORREF renderedColour(HWND control, POINT at) {
    RECT client{};
    GetClientRect(control, &client);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    // A negative height makes a top-down bitmap, with row 0 at the top as in the client area.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A colour no control paints, so that a control that paints nothing shows.
    HBRUSH marker = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    FillRect(memory, &client, marker);
    DeleteObject(marker);
    // Sent, not posted, so the control has finished drawing when the call returns. Drawing into
    // memory also makes the result independent of other windows that cover the control.
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory),
                 PRF_CLIENT | PRF_ERASEBKGND);
    // GDI may hold drawing calls back in a batch; this completes them before the pixel is read.
    GdiFlush();
    const COLORREF colour = GetPixel(memory, at.x, at.y);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first, then the bitmap, then the context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return colour;
}

// Where a field shows only its background: right of any text, low in the field.
COLORREF fieldBackground(HWND field) {
    RECT client{};
    GetClientRect(field, &client);
    // Four pixels in from the right and bottom edges: a client area of 257 by 41 is read at (253,
    // 37).
    return renderedColour(field, POINT{client.right - 4, client.bottom - 4});
}

// What a modal message box showed, as the user saw it.
struct SeenMessage {
    // Stays false until a box has been found, which tells no box at all from a box with empty
    // texts.
    bool shown = false;
    std::string title;
    std::string text;
    std::vector<int> buttons;  // identifiers of its push buttons
};

// Where the window callbacks below put what they find. It points into the living MessageAnswerer
// and is null otherwise; the callbacks use it without a check, so they may run only while an
// answerer exists, and only one may exist at a time.
SeenMessage* g_seen = nullptr;

// Called for each child of the box. It goes by window class alone and returns TRUE so that the
// enumeration reaches the last child.
BOOL CALLBACK collectButton(HWND child, LPARAM) {
    if (classOf(child) == L"Button") {
        g_seen->buttons.push_back(GetDlgCtrlID(child));
    }
    return TRUE;
}

// Called for each top-level window of the thread until one is a visible dialog. #32770 is the
// window class of Windows dialogs, message boxes among them; TRUE moves on to the next window,
// FALSE ends the search once a box has been answered.
BOOL CALLBACK answerBox(HWND window, LPARAM) {
    if (classOf(window) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    g_seen->shown = true;
    g_seen->title = textOf(window);
    g_seen->text = textOf(GetDlgItem(window, 0xFFFF));  // the box's message text
    EnumChildWindows(window, collectButton, 0);
    // Comes last, because the click on OK closes the box and its texts and buttons can no longer
    // be read afterwards.
    SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
    return FALSE;
}

// Answers the next modal message box of this thread: notes what it shows and clicks OK.
class MessageAnswerer {
public:
    // A modal box runs its own message loop inside the call that shows it, so the test's code
    // stands still until someone answers. That loop also dispatches timer messages, which lets
    // this timer look for the box every 20 ms from within the same thread.
    MessageAnswerer() {
        g_seen = &seen;
        timer_ = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
            EnumThreadWindows(GetCurrentThreadId(), answerBox, 0);
        });
    }
    // The timer stops before the pointer is cleared, since answerBox writes through the pointer.
    ~MessageAnswerer() {
        KillTimer(nullptr, timer_);
        g_seen = nullptr;
    }
    // A copy would stop the same timer a second time, and g_seen would still point into the first
    // object.
    MessageAnswerer(const MessageAnswerer&) = delete;
    MessageAnswerer& operator=(const MessageAnswerer&) = delete;
    // Read by the test after the click has returned; by then the box, if there was one, is closed.
    SeenMessage seen;

private:
    // With no window given, SetTimer chooses the identifier itself, so its return value is the
    // only way to stop the timer.
    UINT_PTR timer_ = 0;
};

// Nothing of the window or its controls waits to be painted.
bool allPainted(HWND window) {
    // GetUpdateRect returns nonzero while part of the window is invalid. FALSE keeps it from
    // erasing the background, so asking changes nothing.
    if (GetUpdateRect(window, nullptr, FALSE)) {
        return false;
    }
    // Each control has its own update region, which the parent's does not report, so the children
    // are asked one by one. Only direct children are visited.
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetUpdateRect(child, nullptr, FALSE)) {
            return false;
        }
    }
    return true;
}

// Makes the port's input follow a prepared signal. The port asks in microseconds and the timeline
// is read at a thousand times that, so 250 becomes 250000. The function object owns the timeline,
// so a caller may pass a temporary.
void followLine(RecordingPort& port, portlines::Timeline line) {
    port.level = [line = std::move(line)](std::int64_t us) { return line.levelAt(us * 1000); };
}

// Gives each test its own port and a shown, painted window. Everything runs in one thread and by
// sent messages, so an effect can be checked on the line after its cause.
class Form1Win32 : public testing::Test {
protected:
    void SetUp() override {
        w = std::make_unique<Form1>(port, GetModuleHandleW(nullptr), false);
        ASSERT_NE(w->window(), nullptr);
        // Shows the window without activating it; UpdateWindow then has it painted at once instead
        // of when the message loop next runs.
        ShowWindow(w->window(), SW_SHOWNOACTIVATE);
        UpdateWindow(w->window());
    }
    HWND control(int id) const { return w->control(id); }
    // Returns only when the click's handler has finished. A handler that shows a message box
    // therefore blocks here unless a MessageAnswerer is alive.
    void click(int id) const { SendMessageW(control(id), BM_CLICK, 0, 0); }
    bool checked(int id) const {
        return SendMessageW(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // A system colour that depends on the user's settings, so it is asked for and not written as a
    // constant.
    COLORREF grey() const { return GetSysColor(COLOR_GRAYTEXT); }

    // Declared before the window so that it is destroyed after it: the window still calls CLOSECOM
    // on the port when it goes.
    RecordingPort port;
    std::unique_ptr<Form1> w;
};

// What one control must look like at the start. Places are in twips, 1440 to the inch, so at 96
// dpi 15 twips make a pixel and a left of 480 lies at 32.
struct ControlRow {
    int id;
    const wchar_t* windowClass;
    const char* text;
    int left, top, width, height;  // twips, from the window's table
};

// The rows stand in creation order, not from top to bottom: Command2 is last although its top of
// 360 lies above Text1's 840.
const ControlRow kTable[] = {
    {kText1Id, L"Edit", "Text1", 480, 840, 3855, 615},
    {kOption1Id, L"Button", "COM1", 600, 1680, 1095, 255},
    {kOption2Id, L"Button", "COM2", 2160, 1680, 1095, 255},
    {kCommand1Id, L"Button", "Detail lesen", 480, 2520, 1335, 375},
    {kText2Id, L"Edit", "Text2", 480, 3000, 3855, 4935},
    {kCommand2Id, L"Button", "RC5 starten", 480, 360, 1330, 370},
};

// Allows one pixel for rounding. A width of 1330 twips is 88.67 pixels at 96 dpi, and both 88 and
// 89 pass.
bool within1(long actual, int expected) {
    return std::labs(actual - expected) <= 1;
}

TEST_F(Form1Win32, StartState) {
    HWND window = w->window();
    EXPECT_EQ(textOf(window), "Tarvik");
    EXPECT_EQ(classOf(window), kWindowClass);
    const UINT dpi = w->dpi();
    RECT client{};
    GetClientRect(window, &client);
    // The client area is measured, without frame and caption, whose sizes vary with the system's
    // settings. At 96 dpi 4965 by 8220 twips are 331 by 548 pixels.
    EXPECT_TRUE(within1(client.right, pixels(4965, dpi))) << client.right;
    EXPECT_TRUE(within1(client.bottom, pixels(8220, dpi))) << client.bottom;

    for (const ControlRow& row : kTable) {
        HWND c = control(row.id);
        ASSERT_NE(c, nullptr) << row.text;
        EXPECT_EQ(classOf(c), row.windowClass) << row.text;
        EXPECT_EQ(textOf(c), row.text);
        EXPECT_TRUE(IsWindowVisible(c)) << row.text;
        RECT r{};
        GetWindowRect(c, &r);
        // GetWindowRect answers in screen coordinates; this turns both corners into the form's
        // client coordinates, which the table uses.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(within1(r.left, pixels(row.left, dpi))) << row.text << " left " << r.left;
        EXPECT_TRUE(within1(r.top, pixels(row.top, dpi))) << row.text << " top " << r.top;
        EXPECT_TRUE(within1(r.right - r.left, pixels(row.width, dpi)))
            << row.text << " width " << r.right - r.left;
        EXPECT_TRUE(within1(r.bottom - r.top, pixels(row.height, dpi)))
            << row.text << " height " << r.bottom - r.top;
    }
    EXPECT_FALSE(checked(kOption1Id));
    EXPECT_FALSE(checked(kOption2Id));
    // Building and showing the window must not touch the port; only a choice by the user may.
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(Form1Win32, StylesFontsAndTabOrder) {
    // Tab visits the controls in the table's order, which is the order of creation.
    const std::vector<int> tabOrder = {kText1Id,    kOption1Id, kOption2Id,
                                       kCommand1Id, kText2Id,   kCommand2Id};
    std::vector<int> created;
    // Walks the children in sibling order, which the dialog functions for Tab and the arrow keys
    // also follow.
    for (HWND c = GetWindow(w->window(), GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        created.push_back(GetDlgCtrlID(c));
    }
    EXPECT_EQ(created, tabOrder);
    std::vector<int> visited;
    HWND at = GetNextDlgTabItem(w->window(), nullptr, FALSE);
    // The search for the next tab stop wraps round to the first, so the loop is bounded by the
    // expected count and would not end by itself.
    for (std::size_t i = 0; i < tabOrder.size() && at != nullptr; ++i) {
        visited.push_back(GetDlgCtrlID(at));
        at = GetNextDlgTabItem(w->window(), at, FALSE);
    }
    EXPECT_EQ(visited, tabOrder);
    for (int id : tabOrder) {
        EXPECT_TRUE(GetWindowLongW(control(id), GWL_STYLE) & WS_TABSTOP) << id;
    }
    // One radio group: Option1 starts it, Option2 is in it, Command1 starts the next.
    EXPECT_TRUE(GetWindowLongW(control(kOption1Id), GWL_STYLE) & WS_GROUP);
    EXPECT_FALSE(GetWindowLongW(control(kOption2Id), GWL_STYLE) & WS_GROUP);
    EXPECT_TRUE(GetWindowLongW(control(kCommand1Id), GWL_STYLE) & WS_GROUP);
    for (int id : {kOption1Id, kOption2Id}) {
        // The button type is a number in the low bits of the style and not a single flag, so it is
        // masked out and compared whole.
        EXPECT_EQ(GetWindowLongW(control(id), GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    }
    // This is the step an arrow key takes inside a group, from Option1 to Option2.
    EXPECT_EQ(GetNextDlgGroupItem(w->window(), control(kOption1Id), FALSE), control(kOption2Id));

    // Text1 in MS Sans Serif, 12 point, regular.
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control(kText1Id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof(logFont), &logFont), 0);
    EXPECT_EQ(std::wstring(logFont.lfFaceName), L"MS Sans Serif");
    // A negative height means the height of the characters without internal leading. At 96 dpi 12
    // points give 12 * 96 / 72 = 16, so -16.
    EXPECT_EQ(logFont.lfHeight, -MulDiv(12, static_cast<int>(w->dpi()), 72));
    EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
    EXPECT_FALSE(logFont.lfItalic);

    // Text2: several lines, a vertical scroll bar, and room for a long trace.
    const LONG text2Style = GetWindowLongW(control(kText2Id), GWL_STYLE);
    EXPECT_TRUE(text2Style & ES_MULTILINE);
    EXPECT_TRUE(text2Style & WS_VSCROLL);
    EXPECT_FALSE(GetWindowLongW(control(kText1Id), GWL_STYLE) & ES_MULTILINE);
}

TEST_F(Form1Win32, StartColoursAsRendered) {
    // If the system's grey were white, the tests could not tell a field before a selection from
    // one after it.
    ASSERT_NE(grey(), kWhite);
    EXPECT_EQ(fieldBackground(control(kText1Id)), grey());
    EXPECT_EQ(fieldBackground(control(kText2Id)), grey());
    for (int id : {kOption1Id, kOption2Id}) {
        RECT client{};
        GetClientRect(control(id), &client);
        // Right of the caption, where only the background shows.
        EXPECT_EQ(renderedColour(control(id), POINT{client.right - 3, client.bottom / 2}),
                  kLightGrey)
            << id;
    }
}

// One row: the button clicked, what OPENCOM answers, the port calls that must follow, and the
// message. An empty message means that no box may show.
struct SelectionCase {
    const char* name;
    int option;
    // The port's answer to OPENCOM: 0 in the rows that expect a message, 1 in those where the port
    // opens.
    std::int16_t opened;
    std::vector<std::string> calls;
    std::string message;
};

// CTest shows a row by its name.
void PrintTo(const SelectionCase& row, std::ostream* out) {
    *out << row.name;
}

class PortSelection : public Form1Win32, public testing::WithParamInterface<SelectionCase> {};

TEST_P(PortSelection, MessageOrWhiteFieldsThenLines) {
    const SelectionCase& c = GetParam();
    port.openResults[c.option == kOption1Id ? portlines::windowPortText(1)
                                            : portlines::windowPortText(2)] = c.opened;
    // At OPENCOM the fields are still grey; at the first call after it they show what the
    // selection made of them.
    COLORREF atOpen[2] = {};
    COLORREF atNext[2] = {kWhite, kWhite};
    // The inner hook is set from inside the outer one, so it waits for the call after OPENCOM.
    // Checking within the calls shows the order of events, which the colours after the click could
    // not.
    port.atNextCall([&] {
        atOpen[0] = fieldBackground(control(kText1Id));
        atOpen[1] = fieldBackground(control(kText2Id));
        port.atNextCall([&] {
            atNext[0] = fieldBackground(control(kText1Id));
            atNext[1] = fieldBackground(control(kText2Id));
        });
    });
    // Must exist before the click, since a message box would otherwise keep click() from
    // returning.
    MessageAnswerer answerer;
    click(c.option);

    EXPECT_EQ(port.calls, c.calls);
    EXPECT_EQ(atOpen[0], grey());
    EXPECT_EQ(atOpen[1], grey());
    EXPECT_EQ(answerer.seen.shown, !c.message.empty());
    // A port that is not available leaves the fields grey; one that opens turns them white.
    const COLORREF after = c.message.empty() ? kWhite : grey();
    if (!c.message.empty()) {
        EXPECT_EQ(answerer.seen.text, c.message);
        EXPECT_EQ(answerer.seen.title, "Tarvik");
        EXPECT_EQ(answerer.seen.buttons, std::vector<int>{IDOK});
    } else {
        // White already when TXD, the first line, is set.
        EXPECT_EQ(atNext[0], kWhite);
        EXPECT_EQ(atNext[1], kWhite);
    }
    EXPECT_EQ(fieldBackground(control(kText1Id)), after);
    EXPECT_EQ(fieldBackground(control(kText2Id)), after);
    // The button stays chosen also when its port is not available.
    EXPECT_TRUE(checked(c.option));
}

// Both ports with both answers. A refused port ends after the single OPENCOM call, while an open
// one goes on to set TXD, RTS and DTR in that order.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortSelection,
    testing::Values(
        SelectionCase{"Com1NotAvailable", kOption1Id, 0, {kOpenCom1}, "COM1 not available"},
        SelectionCase{"Com2NotAvailable", kOption2Id, 0, {kOpenCom2}, "COM2 not available"},
        SelectionCase{"Com1Opens", kOption1Id, 1, {kOpenCom1, "TXD(1)", "RTS(1)", "DTR(1)"}, ""},
        SelectionCase{"Com2Opens", kOption2Id, 1, {kOpenCom2, "TXD(1)", "RTS(1)", "DTR(1)"}, ""}),
    [](const testing::TestParamInfo<SelectionCase>& row) { return row.param.name; });

TEST_F(Form1Win32, ChoosingTheOtherButtonUnchoosesTheFirst) {
    port.openResults[portlines::windowPortText(1)] = 1;
    port.openResults[portlines::windowPortText(2)] = 1;
    click(kOption1Id);
    click(kOption2Id);
    EXPECT_FALSE(checked(kOption1Id));
    EXPECT_TRUE(checked(kOption2Id));
    // The second choice opens COM2 directly: the full list holds no CLOSECOM() between the two
    // ports.
    const std::vector<std::string> expected = {kOpenCom1, "TXD(1)", "RTS(1)", "DTR(1)",
                                               kOpenCom2, "TXD(1)", "RTS(1)", "DTR(1)"};
    EXPECT_EQ(port.calls, expected);
}

TEST_F(Form1Win32, FocusAloneOpensNoPort) {
    // Focus reaches a radio button also by keyboard, without a choice being made; it must neither
    // check the button nor open its port.
    SetFocus(control(kOption1Id));
    EXPECT_TRUE(port.calls.empty());
    EXPECT_FALSE(checked(kOption1Id));
}

TEST_F(Form1Win32, DecodeShowsPromptThenResult) {
    // The three numbers come back in the result text: 1 as Ctr, 5 as Adr and 12 as DAT.
    followLine(port, rc5::encodeFrame({1, 5, 12}, {}, 10'000.0));
    port.setUsPerCall(1);
    port.timeReadResult = 0;
    std::string textAtFirstCall;
    bool paintedAtFirstCall = false;
    // The hook runs in the first port call, while the click's handler is still at work. The prompt
    // can be seen only then, because the result has replaced it when click() returns. The paint
    // check matters because the handler holds up the message loop: text set but not painted would
    // not reach the user.
    port.atNextCall([&] {
        textAtFirstCall = textOf(control(kText1Id));
        paintedAtFirstCall = allPainted(w->window());
    });
    click(kCommand2Id);
    EXPECT_EQ(textAtFirstCall, kPrompt);
    EXPECT_TRUE(paintedAtFirstCall);
    EXPECT_EQ(port.calls.front(), "REALTIME(-1)");
    EXPECT_EQ(textOf(control(kText1Id)), "Ctr =  1 Adr =  5 DAT =  12");
}

TEST_F(Form1Win32, TraceShowsPromptThenItsLines) {
    const portlines::Timeline line = rc5::encodeFrame({1, 5, 12}, {}, 10'000.0);
    // A second port with the same signal and the same time step runs the recorder directly. Its
    // text is the expected one, so the test checks what the window does with a trace and not the
    // trace itself.
    RecordingPort direct;
    followLine(direct, line);
    direct.setUsPerCall(100);
    std::int16_t level = 0;
    const std::string expected = trace::DetAusw(direct, level);
    // Guards against a comparison of two nearly empty texts, which would prove little.
    ASSERT_GT(expected.size(), 100U);

    followLine(port, line);
    port.setUsPerCall(100);
    std::string textAtFirstCall;
    bool paintedAtFirstCall = false;
    port.atNextCall([&] {
        textAtFirstCall = textOf(control(kText2Id));
        paintedAtFirstCall = allPainted(w->window());
    });
    click(kCommand1Id);
    // In this field the prompt ends with CR LF, unlike the one in Text1.
    EXPECT_EQ(textAtFirstCall, kPrompt + "\r\n");
    EXPECT_TRUE(paintedAtFirstCall);
    // The lines as the recorder made them, CR LF and all, one per line of the field.
    EXPECT_EQ(textOf(control(kText2Id)), expected);
    const auto lines = std::count(expected.begin(), expected.end(), '\n');
    // The text ends with a line break, and the edit control counts the empty line after it: 3
    // trace lines count as 4.
    EXPECT_EQ(SendMessageW(control(kText2Id), EM_GETLINECOUNT, 0, 0), lines + 1);
    // The field shows the trace from its first line and is not scrolled to the end.
    EXPECT_EQ(SendMessageW(control(kText2Id), EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(Form1Win32, LongestTraceShowsWhole) {
    std::string text;
    // Each line has 11 characters, such as 1=1000000 with CR LF, because the numbers keep seven
    // digits up to 1099999. That makes 1,100,000 characters in all.
    for (int i = 0; i < 100'000; ++i) {
        text += (i % 2 == 0 ? "1=" : "0=") + std::to_string(1'000'000 + i) + "\r\n";
    }
    ASSERT_GT(text.size(), 1'000'000U);
    w->view().setFieldText(ui::Field::Text2, text);
    // The text is plain ASCII, so the control's count of characters equals the string's count of
    // bytes.
    EXPECT_EQ(static_cast<std::size_t>(SendMessageW(control(kText2Id), WM_GETTEXTLENGTH, 0, 0)),
              text.size());
    EXPECT_EQ(SendMessageW(control(kText2Id), EM_GETLINECOUNT, 0, 0), 100'001);
}

TEST_F(Form1Win32, NewDpiScalesPlacesAndFont) {
    // One and a half times 96 dpi: a left of 480 twips moves from 32 to 48 pixels.
    const UINT newDpi = 144;
    RECT suggested{100, 100, 100 + 600, 100 + 900};
    // Sent by hand in the form Windows uses, with the new dpi in both halves of the first
    // parameter and a pointer to the suggested window rectangle in the second, so no second
    // monitor is needed.
    SendMessageW(w->window(), WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
    for (const ControlRow& row : kTable) {
        RECT r{};
        GetWindowRect(control(row.id), &r);
        MapWindowPoints(nullptr, w->window(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_TRUE(within1(r.left, pixels(row.left, newDpi))) << row.text;
        EXPECT_TRUE(within1(r.bottom - r.top, pixels(row.height, newDpi))) << row.text;
    }
    auto* font = reinterpret_cast<HFONT>(SendMessageW(control(kText1Id), WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    ASSERT_NE(GetObjectW(font, sizeof(logFont), &logFont), 0);
    // 12 points at 144 dpi: 12 * 144 / 72 = 24, negative for character height.
    EXPECT_EQ(logFont.lfHeight, -24);
}

TEST_F(Form1Win32, ClosingCallsClosecomOnce) {
    struct Case {
        const char* name;
        bool openFirst;
        bool close;  // else the window object goes without a close
    };
    for (const Case& c :
         {Case{"closed, no port", false, true}, Case{"closed, port open", true, true},
          Case{"destroyed, no port", false, false}}) {
        // Each case has its own port, so that its count of calls starts at zero; it is declared
        // before the window, which still calls it while being destroyed.
        RecordingPort own;
        own.openResults[portlines::windowPortText(2)] = 1;
        auto window = std::make_unique<Form1>(own, GetModuleHandleW(nullptr), false);
        if (c.openFirst) {
            SendMessageW(window->control(kOption2Id), BM_CLICK, 0, 0);
        }
        // Counts afresh each time it is called, as it refers to the port's list and holds no copy.
        const auto closes = [&own] {
            return std::count(own.calls.begin(), own.calls.end(), "CLOSECOM()");
        };
        EXPECT_EQ(closes(), 0) << c.name;
        if (c.close) {
            // Kept in a variable so that the same handle can be tested after the window is gone.
            HWND handle = window->window();
            SendMessageW(handle, WM_CLOSE, 0, 0);
            EXPECT_FALSE(IsWindow(handle)) << c.name;
            EXPECT_EQ(closes(), 1) << c.name;
        }
        // After a close this must add no second CLOSECOM(); without one, destroying the object has
        // to make the call itself. Either way the count below is 1, even when no port was opened.
        window.reset();
        EXPECT_EQ(closes(), 1) << c.name;
        EXPECT_EQ(own.calls.back(), "CLOSECOM()") << c.name;
    }
}

}  // namespace
