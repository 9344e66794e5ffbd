// SPDX-License-Identifier: MIT
// The window's handlers as plain sequences of port and view calls.
#include "ui/form1_logic.h"

#include <string>

#include "portlines/port_text.h"
#include "trace/recorder.h"

namespace ui {

namespace {

constexpr std::int16_t kLineOn = 1;
constexpr int kCom1 = 1;
constexpr int kCom2 = 2;
using portlines::kOpenFailed;

}  // namespace

Form1Logic::~Form1Logic() {
    Form_Unload();
}

void Form1Logic::Option1_Click() {
    selectPort(portlines::windowPortText(kCom1), kCom1Failure);
}

void Form1Logic::Option2_Click() {
    selectPort(portlines::windowPortText(kCom2), kCom2Failure);
}

void Form1Logic::selectPort(const std::string& portText, const char* failureMessage) {
    // The port that was open stays open: no CLOSECOM before the next OPENCOM.
    if (port_.OPENCOM(portText) == kOpenFailed) {
        view_.showMessage(failureMessage);
        return;
    }
    view_.setFieldsWhite();
    port_.TXD(kLineOn);
    port_.RTS(kLineOn);
    port_.DTR(kLineOn);
}

void Form1Logic::Command2_Click() {
    view_.setFieldText(Field::Text1, kPrompt);
    // The decode blocks the window's thread, so the prompt must be on screen before it.
    view_.repaintNow();
    rc5::RC5(port_, frame_);
    view_.setFieldText(Field::Text1, rc5::resultLine(frame_));
}

void Form1Logic::Command1_Click() {
    view_.setFieldText(Field::Text2, std::string(kPrompt) + kCrLf);
    // The recording blocks the window's thread, so the prompt must be on screen before it.
    view_.repaintNow();
    const std::string traceText = trace::DetAusw(port_, LastLevel);
    view_.setFieldText(Field::Text2, traceText);
}

void Form1Logic::Form_Unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    port_.CLOSECOM();
}

void Form1Logic::ComInit() {
    std::int16_t opened = port_.OPENCOM(kComInitCom2Text);
    if (opened == kOpenFailed) {
        opened = port_.OPENCOM(kComInitCom1Text);
        view_.selectOption1();  // whatever the attempt gave
    }
    if (opened == kOpenFailed) {
        view_.showMessage(kComInitFailure);
    }
    port_.RTS(kLineOn);
    port_.RTS(kLineOn);
    LastLevel = port_.DCD();
}

}  // namespace ui
