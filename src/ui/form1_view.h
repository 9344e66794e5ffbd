// SPDX-License-Identifier: MIT
// What the window's behaviour needs of a toolkit: the few things Form1Logic does to the
// controls, so that the same handlers drive the Qt window and the Win32 window.
#pragma once

#include <string>

namespace ui {

enum class Field { Text1, Text2 };

class Form1View {
public:
    virtual ~Form1View() = default;

    // Replaces the field's text (UTF-8); Text2's lines end in CR LF.
    virtual void setFieldText(Field field, const std::string& text) = 0;
    // Gives Text1, then Text2, a white background.
    virtual void setFieldsWhite() = 0;
    // Repaints the window and its controls before returning.
    virtual void repaintNow() = 0;
    // A modal message with an OK button only; returns when it is closed.
    virtual void showMessage(const std::string& text) = 0;
    // Selects the COM1 radio button without running its click handler.
    virtual void selectOption1() = 0;
};

}  // namespace ui
