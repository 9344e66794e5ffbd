// SPDX-License-Identifier: MIT
// Tarvik's only window in Qt: the controls laid out in twips, their looks, and the clicks
// and the unload handed to Form1Logic, which owns the frame result and the last traced level.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "portlines/port.h"
#include "rc5/decoder.h"
#include "ui/form1_logic.h"
#include "ui/form1_view.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class Form1 : public QWidget, private Form1View {
    Q_OBJECT

public:
    explicit Form1(portlines::Port& port, QWidget* parent = nullptr);
    ~Form1() override;

    const rc5::FrameResult& frameResult() const { return logic_.frameResult(); }
    std::int16_t lastLevel() const { return logic_.lastLevel(); }

    // Opens COM2 at 1200 baud, else COM1 and selects its button; reports a failure of the
    // last attempt, powers the receiver by RTS and takes the line's level. No event runs it.
    void ComInit() { logic_.ComInit(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setFieldText(Field field, const std::string& text) override;
    void setFieldsWhite() override;
    void repaintNow() override;
    // A modal message with an OK button only, titled with the application's name.
    void showMessage(const std::string& text) override;
    void selectOption1() override;

    Form1Logic logic_;

    QPushButton* Command2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
};

}  // namespace ui
