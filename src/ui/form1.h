// Tarvik's only window: port selection, the decode and trace commands and their results.
// It owns the frame result and the last traced level.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>

#include "portlines/port.h"
#include "rc5/decoder.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace ui {

class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(portlines::Port& port, QWidget* parent = nullptr);
    ~Form1() override;

    const rc5::FrameResult& frameResult() const { return frame_; }
    std::int16_t lastLevel() const { return LastLevel; }

    // Opens COM2 at 1200 baud, else COM1 and selects its button; reports a failure of the
    // last attempt, powers the receiver by RTS and takes the line's level. No event runs it.
    void ComInit();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Option1_Click();
    void Option2_Click();
    void Command2_Click();
    void Command1_Click();
    void selectPort(const char* portText, const char* failureMessage);
    // A modal message with an OK button only, titled with the application's name.
    void showMessage(const char* text);
    // Shows text in Text2 from its first line, each CR LF ending a line.
    void setText2(QString text);
    void unload();

    portlines::Port& port_;
    rc5::FrameResult frame_;
    std::int16_t LastLevel = 0;
    bool unloaded_ = false;

    QPushButton* Command2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
};

}  // namespace ui
