// SPDX-License-Identifier: MIT
// Tarvik's only window in Qt: its controls as laid out in twips and their looks; the
// handlers are Form1Logic's, with this window as their view.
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

const QString kCrLfText = u"\r\n"_s;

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

Form1::Form1(portlines::Port& port, QWidget* parent) : QWidget(parent), logic_(port, *this) {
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
    connect(Option1, &QRadioButton::clicked, this, [this] { logic_.Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { logic_.Option2_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { logic_.Command2_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { logic_.Command1_Click(); });
}

Form1::~Form1() {
    // A window destroyed without being closed still closes the port, once.
    logic_.Form_Unload();
}

void Form1::closeEvent(QCloseEvent* event) {
    logic_.Form_Unload();
    event->accept();
}

void Form1::setFieldText(Field field, const std::string& text) {
    if (field == Field::Text1) {
        Text1->setText(QString::fromStdString(text));
        return;
    }
    // Each CR LF ends one line of the field; converted here so that no CR is left to show.
    QString shown = QString::fromStdString(text);
    shown.replace(kCrLfText, u"\n"_s);
    Text2->setPlainText(shown);
    Text2->moveCursor(QTextCursor::Start);
    Text2->verticalScrollBar()->setValue(0);
}

void Form1::setFieldsWhite() {
    setFieldBackground(Text1, kOpenFieldBackground);
    setFieldBackground(Text2, kOpenFieldBackground);
}

void Form1::repaintNow() {
    repaint();
}

void Form1::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
}

void Form1::selectOption1() {
    Option1->setChecked(true);
}

}  // namespace ui
