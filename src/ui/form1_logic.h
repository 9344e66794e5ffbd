// SPDX-License-Identifier: MIT
// The window's behaviour without a toolkit: port selection, the decode and trace commands,
// unload and ComInit, on the port library and a Form1View. It owns the frame result and the
// last traced level.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/port.h"
#include "rc5/decoder.h"
#include "ui/form1_view.h"

namespace ui {

// The texts the window shows and hands to the port library (the COMn rows open their port
// with portlines::windowPortText).
inline constexpr char kCom1Failure[] = "COM1 not available";
inline constexpr char kCom2Failure[] = "COM2 not available";
inline constexpr char kComInitCom2Text[] = "COM2,1200,N,8,1";
inline constexpr char kComInitCom1Text[] = "COM1,1200,N,8,1";
inline constexpr char kComInitFailure[] = "COM Interface Error";
inline constexpr char kPrompt[] = "Taste auf Fernbedienung drücken";
inline constexpr char kCrLf[] = "\r\n";

class Form1Logic {
public:
    Form1Logic(portlines::Port& port, Form1View& view) : port_(port), view_(view) {}
    // Closes the port if no unload did.
    ~Form1Logic();
    Form1Logic(const Form1Logic&) = delete;
    Form1Logic& operator=(const Form1Logic&) = delete;

    // Port selection with the COM1 and the COM2 row.
    void Option1_Click();
    void Option2_Click();
    // The decode command: prompt in Text1, repaint, one frame, the result line.
    void Command2_Click();
    // The trace command: prompt in Text2, repaint, the recording, the trace.
    void Command1_Click();
    // Closes the port; only the first call of the window's life does.
    void Form_Unload();
    // Opens COM2 at 1200 baud, else COM1 and selects its button; reports a failure of the
    // last attempt, powers the receiver by RTS and takes the line's level. No event runs it.
    void ComInit();

    const rc5::FrameResult& frameResult() const { return frame_; }
    std::int16_t lastLevel() const { return LastLevel; }

private:
    void selectPort(const std::string& portText, const char* failureMessage);

    portlines::Port& port_;
    Form1View& view_;
    rc5::FrameResult frame_;
    std::int16_t LastLevel = 0;
    bool unloaded_ = false;
};

}  // namespace ui
