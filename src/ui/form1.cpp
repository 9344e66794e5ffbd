// SPDX-License-Identifier: MIT
// Tarvik's only window in Qt: its controls as the layout table places them, and their looks;
// the handlers are Form1Logic's, with this window as their view.
#include "ui/form1.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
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
#include <QStyle>
#include <QTextCursor>
#include <algorithm>
#include <string>

#include "rc5/decoder.h"
#include "rc5/protocol.h"
#include "ui/form1_layout.h"
#include "ui/form1_logic.h"

namespace ui {

using namespace Qt::Literals::StringLiterals;

namespace {

// Twips to device-independent pixels, rounded to the nearest pixel.
constexpr int px(int twips) {
    return twipsToPixels(twips, kDeviceIndependentDpi);
}

QRect geometryOf(const ControlLayout& layout) {
    return QRect(px(layout.leftTwips), px(layout.topTwips), px(layout.widthTwips),
                 px(layout.heightTwips));
}

QColor qtColour(const Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// A control of the layout table: its name, caption and place.
template <typename Widget>
Widget* createControl(ControlIndex index, QWidget* parent) {
    const ControlLayout& layout = kControls[index];
    auto* widget = new Widget(QString::fromUtf8(layout.caption), parent);
    widget->setObjectName(QString::fromUtf8(layout.name));
    widget->setGeometry(geometryOf(layout));
    return widget;
}

const QString kCrLfText = u"\r\n"_s;

// A line edit's own gap between its frame and its text, and the cursor after the text, in
// pixels (Qt's, not the style's).
constexpr int kLineEditTextGapPx = 2;
constexpr int kCursorPx = 1;
constexpr int kFullStretch = 100;      // QFont's stretch of a face as it is
constexpr int kNarrowestStretch = 50;  // ultra-condensed: narrower would be unreadable

// Text1's font is the original window's. Where the system has no such face and substitutes
// a wider one (DejaVu Sans for MS Sans Serif, on most Linux systems), the longest texts
// would not fit and the field would scroll to the cursor at their end, cutting off their
// first letters: the substitute is narrowed until they fit, as they do in the original.
void narrowUntilTheTextsFit(QLineEdit* field, const QStringList& texts) {
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    const QMargins margins = field->textMargins();
    const int room = field->width() - 2 * frame - margins.left() - margins.right() -
                     2 * kLineEditTextGapPx - kCursorPx;
    QFont font = field->font();
    const auto widest = [&font, &texts] {
        const QFontMetrics metrics(font);
        int width = 0;
        for (const QString& text : texts) {
            width = std::max(width, metrics.horizontalAdvance(text));
        }
        return width;
    };
    for (int stretch = kFullStretch; widest() > room && stretch > kNarrowestStretch;) {
        --stretch;
        font.setStretch(stretch);
    }
    field->setFont(font);
}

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
    Text1 = createControl<QLineEdit>(kText1, this);
    QFont text1Font(QString::fromUtf8(kText1FontFamily), kText1PointSize, QFont::Normal);
    Text1->setFont(text1Font);
    const rc5::Frame errorMarks{-1, -1, -1};
    const rc5::Frame widestFrame{1, (1 << rc5::kAddressBits) - 1, (1 << rc5::kCommandBits) - 1};
    narrowUntilTheTextsFit(
        Text1, {QString::fromUtf8(kPrompt), QString::fromStdString(rc5::resultLine(errorMarks)),
                QString::fromStdString(rc5::resultLine(widestFrame))});
    Option1 = createControl<QRadioButton>(kOption1, this);
    Option2 = createControl<QRadioButton>(kOption2, this);
    Command1 = createControl<QPushButton>(kCommand1, this);
    Text2 = createControl<QPlainTextEdit>(kText2, this);
    // One change per line: no wrapping, and only the vertical scroll bar, always shown.
    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Command2 = createControl<QPushButton>(kCommand2, this);

    setTabOrder(Text1, Option1);
    setTabOrder(Option1, Option2);
    setTabOrder(Option2, Command1);
    setTabOrder(Command1, Text2);
    setTabOrder(Text2, Command2);

    // Light grey behind the radio buttons, their text in the window-text colour. Being
    // auto-exclusive children of the same window, they form one group.
    for (QRadioButton* option : {Option1, Option2}) {
        QPalette palette = option->palette();
        palette.setColor(QPalette::Window, qtColour(kOptionBackground));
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
    setFieldBackground(Text1, qtColour(kOpenFieldBackground));
    setFieldBackground(Text2, qtColour(kOpenFieldBackground));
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
