// SPDX-License-Identifier: MIT
// A Form1View for tests: writes each call into a log, which may be the recording port's own,
// so that port calls and view calls are seen in one order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/form1_view.h"

namespace tarvik_test {

class RecordingView final : public ui::Form1View {
public:
    explicit RecordingView(std::vector<std::string>& log) : log_(log) {}

    // "Text1 := text", "Text2 := text", "fields white", "repaint", "message(text)",
    // "Option1 selected".
    void setFieldText(ui::Field field, const std::string& text) override {
        log_.push_back((field == ui::Field::Text1 ? "Text1 := " : "Text2 := ") + text);
    }
    void setFieldsWhite() override { log_.emplace_back("fields white"); }
    void repaintNow() override { log_.emplace_back("repaint"); }
    void showMessage(const std::string& text) override { log_.push_back("message(" + text + ")"); }
    void selectOption1() override { log_.emplace_back("Option1 selected"); }

private:
    std::vector<std::string>& log_;
};

}  // namespace tarvik_test
