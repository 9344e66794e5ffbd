// Tarvik's only window: its controls as laid out in twips, port selection, unload, and the
// decode and trace commands with their prompts painted before the busy loops start.
#include "ui/form1.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QTextCursor>
#include <string>

#include "trace/recorder.h"

namespace ui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTwipsPerPixel = 15;  // at 96 dots per inch

// Twips to device-independent pixels, rounded to the nearest pixel.
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

constexpr int kClientWidthTwips = 4965;
constexpr int kClientHeightTwips = 8220;
constexpr int kLeftTwips = 4185;
constexpr int kTopTwips = 3990;

const QColor kOptionBackground(0xC0, 0xC0, 0xC0);
const QColor kOpenFieldBackground(0xFF, 0xFF, 0xFF);

constexpr std::int16_t kLineOn = 1;
constexpr std::int16_t kOpenFailed = 0;

constexpr char kCom1Text[] = "COM1: baud=9600 data=8 parity=N stop=1";
constexpr char kCom2Text[] = "COM2: baud=9600 data=8 parity=N stop=1";
constexpr char kCom1Failure[] = "COM1 not available";
constexpr char kCom2Failure[] = "COM2 not available";
constexpr char kComInitCom2Text[] = "COM2,1200,N,8,1";
constexpr char kComInitCom1Text[] = "COM1,1200,N,8,1";
constexpr char kComInitFailure[] = "COM Interface Error";

const QString kPrompt = u"Taste auf Fernbedienung drücken"_s;
const QString kCrLf = u"\r\n"_s;

// The background of a text field before any port is open: the platform's colour for grey
// (disabled) text, made opaque so that it never mixes with the window behind it.
QColor greyTextColour() {
    QColor colour = QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    colour.setAlpha(255);
    return colour;
}

void setFieldBackground(QWidget* field, const QColor& colour) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, colour);
    field->setPalette(palette);
}

}  // namespace

Form1::Form1(portlines::Port& port, QWidget* parent) : QWidget(parent), port_(port) {
    setWindowTitle(u"Tarvik"_s);
    setFixedSize(px(kClientWidthTwips), px(kClientHeightTwips));
    move(px(kLeftTwips), px(kTopTwips));

    // Created in tab order, so that the focus chain starts out in that order as well.
    Text1 = new QLineEdit(u"Text1"_s, this);
    Text1->setObjectName(u"Text1"_s);
    Text1->setGeometry(twipsRect(480, 840, 3855, 615));
    QFont text1Font(u"MS Sans Serif"_s, 12, QFont::Normal);
    Text1->setFont(text1Font);

    Option1 = new QRadioButton(u"COM1"_s, this);
    Option1->setObjectName(u"Option1"_s);
    Option1->setGeometry(twipsRect(600, 1680, 1095, 255));

    Option2 = new QRadioButton(u"COM2"_s, this);
    Option2->setObjectName(u"Option2"_s);
    Option2->setGeometry(twipsRect(2160, 1680, 1095, 255));

    Command1 = new QPushButton(u"Detail lesen"_s, this);
    Command1->setObjectName(u"Command1"_s);
    Command1->setGeometry(twipsRect(480, 2520, 1335, 375));

    Text2 = new QPlainTextEdit(u"Text2"_s, this);
    Text2->setObjectName(u"Text2"_s);
    Text2->setGeometry(twipsRect(480, 3000, 3855, 4935));
    // One change per line: no wrapping, and only the vertical scroll bar, always shown.
    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Command2 = new QPushButton(u"RC5 starten"_s, this);
    Command2->setObjectName(u"Command2"_s);
    Command2->setGeometry(twipsRect(480, 360, 1330, 370));

    setTabOrder(Text1, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Command1);
    setTabOrder(Command1, Text2);
    setTabOrder(Text2, Command2);

    // Light grey behind the radio buttons, their text in the window-text colour. Being
    // auto-exclusive children of the same window, they form one group.
    for (QRadioButton* option : {Option1, Option2}) {
        QPalette palette = option->palette();
        palette.setColor(QPalette::Window, kOptionBackground);
        palette.setColor(QPalette::WindowText,
                         QGuiApplication::palette().color(QPalette::WindowText));
        option->setPalette(palette);
        option->setBackgroundRole(QPalette::Window);
        option->setAutoFillBackground(true);
    }

    setFieldBackground(Text1, greyTextColour());
    setFieldBackground(Text2, greyTextColour());

    // Clicks only: checking a button from code (as ComInit does) runs no handler.
    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

Form1::~Form1() {
    // A window destroyed without being closed still closes the port, once.
    unload();
}

void Form1::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

void Form1::unload() {
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    port_.CLOSECOM();
}

void Form1::Option1_Click() {
    selectPort(kCom1Text, kCom1Failure);
}

void Form1::Option2_Click() {
    selectPort(kCom2Text, kCom2Failure);
}

void Form1::selectPort(const char* portText, const char* failureMessage) {
    // The port that was open stays open: no CLOSECOM before the next OPENCOM.
    if (port_.OPENCOM(portText) == kOpenFailed) {
        showMessage(failureMessage);
        return;
    }
    setFieldBackground(Text1, kOpenFieldBackground);
    setFieldBackground(Text2, kOpenFieldBackground);
    port_.TXD(kLineOn);
    port_.RTS(kLineOn);
    port_.DTR(kLineOn);
}

void Form1::showMessage(const char* text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromUtf8(text), QMessageBox::Ok, this);
    box.exec();
}

void Form1::Command2_Click() {
    Text1->setText(kPrompt);
    // The decode blocks the window's thread, so the prompt must be on screen before it.
    repaint();
    rc5::RC5(port_, frame_);
    Text1->setText(QString::fromStdString(rc5::resultLine(frame_)));
}

void Form1::Command1_Click() {
    setText2(kPrompt + kCrLf);
    // The recording blocks the window's thread, so the prompt must be on screen before it.
    repaint();
    const std::string traceText = trace::DetAusw(port_, LastLevel);
    setText2(QString::fromStdString(traceText));
}

void Form1::setText2(QString text) {
    // Each CR LF ends one line of the field; converted here so that no CR is left to show.
    text.replace(kCrLf, u"\n"_s);
    Text2->setPlainText(text);
    Text2->moveCursor(QTextCursor::Start);
    Text2->verticalScrollBar()->setValue(0);
}

void Form1::ComInit() {
    std::int16_t opened = port_.OPENCOM(kComInitCom2Text);
    if (opened == kOpenFailed) {
        opened = port_.OPENCOM(kComInitCom1Text);
        Option1->setChecked(true);  // whatever the attempt gave
    }
    if (opened == kOpenFailed) {
        showMessage(kComInitFailure);
    }
    port_.RTS(kLineOn);
    port_.RTS(kLineOn);
    LastLevel = port_.DCD();
}

}  // namespace ui
