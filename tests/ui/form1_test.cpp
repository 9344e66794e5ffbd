// SPDX-License-Identifier: MIT
// Tests of the window on a recording port: its state at start, port selection and its
// messages, unload, the decode and trace commands with their prompts, and ComInit.
#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "portlines/port_text.h"
#include "support/recording_port.h"
#include "trace/recorder.h"
#include "ui/form1.h"

using namespace Qt::Literals::StringLiterals;
using tarvik_test::RecordingPort;
using Calls = std::vector<std::string>;

Q_DECLARE_METATYPE(Calls)

namespace {

const QString kPrompt = u"Taste auf Fernbedienung drücken"_s;
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kLightGrey = qRgb(0xC0, 0xC0, 0xC0);

const std::string kOpenCom1 = "OPENCOM(COM1: baud=9600 data=8 parity=N stop=1)";
const std::string kOpenCom2 = "OPENCOM(COM2: baud=9600 data=8 parity=N stop=1)";

// The grey that the text fields show before a port is open: the platform's grey text.
QRgb greyText() {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb();
}

template <typename T>
T* control(ui::Form1& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (found == nullptr) {
        qFatal("the window has no control %s", name);
    }
    return found;
}

// The colour the control shows at a point, as rendered.
QRgb shownColour(QWidget* widget, QPoint point) {
    return widget->grab().toImage().pixel(point);
}

// The background that each text field shows, sampled where no text is.
QRgb shownBackground(QLineEdit* field) {
    return shownColour(field, QPoint(field->width() - 8, field->height() / 2));
}
QRgb shownBackground(QPlainTextEdit* field) {
    return shownColour(field->viewport(),
                       QPoint(field->viewport()->width() / 2, field->viewport()->height() - 4));
}

QString shownText(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return line->text();
    }
    if (auto* field = qobject_cast<QPlainTextEdit*>(widget)) {
        return field->toPlainText();
    }
    return {};
}

// The six controls' names in the order that Tab visits them from the window.
QStringList tabOrder(ui::Form1& w) {
    static const QStringList kControls = {u"Command1"_s, u"Command2"_s, u"Text1"_s,
                                          u"Text2"_s,    u"Option1"_s,  u"Option2"_s};
    QStringList order;
    for (QWidget* next = w.nextInFocusChain(); next != &w; next = next->nextInFocusChain()) {
        if (next->parentWidget() == &w && kControls.contains(next->objectName())) {
            order << next->objectName();
        }
    }
    return order;
}

// Records what a text field held each time it was painted.
class PaintRecorder : public QObject {
public:
    PaintRecorder(QWidget* field, std::function<QString()> text) : text_(std::move(text)) {
        field->installEventFilter(this);
    }
    QStringList painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted << text_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<QString()> text_;
};

// What a modal message box showed, as the user saw it.
struct SeenMessage {
    bool shown = false;
    QString text;
    QString title;
    bool okOnly = false;
};

// Answers the next modal message box: notes what it shows and clicks its OK button.
class MessageAnswerer {
public:
    MessageAnswerer() {
        QTimer::singleShot(0, &context_, [this] { answer(); });
    }
    SeenMessage seen;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            return;
        }
        seen.shown = true;
        seen.title = modal->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            modal->close();
            return;
        }
        seen.text = box->text();
        const QList<QAbstractButton*> buttons = box->buttons();
        seen.okOnly = buttons.size() == 1 && box->standardButton(buttons[0]) == QMessageBox::Ok;
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->done(0);
        }
    }
    QObject context_;  // cancels the answer when the answerer goes
};

// DCD of a line that starts at startLevel and changes at each of the times (in µs).
std::function<std::int16_t(std::int64_t)> lineWithChanges(std::int16_t startLevel,
                                                          std::vector<std::int64_t> changesUs) {
    return [startLevel, changesUs](std::int64_t nowUs) -> std::int16_t {
        const auto passed = std::count_if(changesUs.begin(), changesUs.end(),
                                          [nowUs](std::int64_t at) { return at <= nowUs; });
        return static_cast<std::int16_t>(passed % 2 == 0 ? startLevel : 1 - startLevel);
    };
}

// Leaves LastLevel at level: a trace on a line that stays there.
void traceQuietLine(ui::Form1& w, RecordingPort& port, std::int16_t level) {
    port.level = [level](std::int64_t) { return level; };
    port.setUsPerCall(1000);
    control<QPushButton>(w, "Command1")->click();
    port.calls.clear();
}

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void startStateOfEachControl_data();
    void startStateOfEachControl();
    void startStateOfTheWindow();

    void portSelection_data();
    void portSelection();
    void laterFailureKeepsFieldsWhite();

    void unloadClosesThePortOnce_data();
    void unloadClosesThePortOnce();

    void decodeShowsPromptThenResult();
    void text1ShowsItsTextsWhole_data();
    void text1ShowsItsTextsWhole();
    void traceShowsPromptThenTrace_data();
    void traceShowsPromptThenTrace();

    void comInit_data();
    void comInit();

    void screenshot();
};

void Form1Test::initTestCase() {
    QGuiApplication::setApplicationDisplayName(u"Tarvik"_s);
    // Closing a test's window must not end the application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void Form1Test::startStateOfEachControl_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<QString>("text");

    // Twips from the window's table divided by 15 and rounded.
    QTest::newRow("Command2: RC5 starten")
        << u"Command2"_s << u"QPushButton"_s << QRect(32, 24, 89, 25) << 5 << u"RC5 starten"_s;
    QTest::newRow("Text1: single line")
        << u"Text1"_s << u"QLineEdit"_s << QRect(32, 56, 257, 41) << 0 << u"Text1"_s;
    QTest::newRow("Option1: COM1")
        << u"Option1"_s << u"QRadioButton"_s << QRect(40, 112, 73, 17) << 1 << u"COM1"_s;
    QTest::newRow("Option2: COM2")
        << u"Option2"_s << u"QRadioButton"_s << QRect(144, 112, 73, 17) << 2 << u"COM2"_s;
    QTest::newRow("Command1: Detail lesen")
        << u"Command1"_s << u"QPushButton"_s << QRect(32, 168, 89, 25) << 3 << u"Detail lesen"_s;
    QTest::newRow("Text2: multi-line")
        << u"Text2"_s << u"QPlainTextEdit"_s << QRect(32, 200, 257, 329) << 4 << u"Text2"_s;
}

void Form1Test::startStateOfEachControl() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(int, tabIndex);
    QFETCH(QString, text);

    RecordingPort port;
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window keeps its size and the controls their places.
    w.resize(800, 900);
    QCoreApplication::processEvents();

    auto* widget = w.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget != nullptr);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    QCOMPARE(shownText(widget), text);
    QCOMPARE(tabOrder(w).indexOf(name), tabIndex);
    QVERIFY(port.calls.empty());
}

void Form1Test::startStateOfTheWindow() {
    RecordingPort port;
    ui::Form1 w(port);
    QCOMPARE(w.windowTitle(), u"Tarvik"_s);
    QCOMPARE(w.pos(), QPoint(279, 266));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(331, 548));
    QCOMPARE(w.minimumSize(), QSize(331, 548));
    QCOMPARE(w.maximumSize(), QSize(331, 548));

    auto* Text1 = control<QLineEdit>(w, "Text1");
    const QFont font = Text1->font();
    QCOMPARE(font.family(), u"MS Sans Serif"_s);
    QCOMPARE(font.pointSize(), 12);
    QCOMPARE(font.weight(), QFont::Normal);
    QVERIFY(!font.italic());

    // Both fields grey, and a grey that differs from the white of an open port.
    auto* Text2 = control<QPlainTextEdit>(w, "Text2");
    QVERIFY(greyText() != kWhite);
    QCOMPARE(shownBackground(Text1), greyText());
    QCOMPARE(shownBackground(Text2), greyText());
    QVERIFY(Text2->verticalScrollBar()->isVisible());

    for (const char* name : {"Option1", "Option2"}) {
        auto* option = control<QRadioButton>(w, name);
        QVERIFY2(!option->isChecked(), name);
        QVERIFY2(option->autoExclusive(), name);
        // Right of the caption, where only the background shows.
        QCOMPARE(shownColour(option, QPoint(option->width() - 3, option->height() / 2)),
                 kLightGrey);
        QCOMPARE(option->palette().color(QPalette::WindowText),
                 QGuiApplication::palette().color(QPalette::WindowText));
    }
    QVERIFY(port.calls.empty());
}

// The view's part of a port selection: which button raises it, the message box and the
// fields' colour. The port calls and every case of what OPENCOM gives are the logic's, and
// tested there.
void Form1Test::portSelection_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<std::string>("portText");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("white");

    QTest::newRow("COM1 not available: message box, fields stay grey")
        << u"Option1"_s << portlines::windowPortText(1) << 0 << u"COM1 not available"_s << false;
    QTest::newRow("COM2 opens: fields white, no message box")
        << u"Option2"_s << portlines::windowPortText(2) << 1 << QString() << true;
}

void Form1Test::portSelection() {
    QFETCH(QString, option);
    QFETCH(std::string, portText);
    QFETCH(int, opened);
    QFETCH(QString, message);
    QFETCH(bool, white);

    RecordingPort port;
    port.openResults[portText] = static_cast<std::int16_t>(opened);
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    MessageAnswerer answerer;
    auto* button = w.findChild<QRadioButton*>(option);
    button->click();

    QCOMPARE(port.calls.front(), "OPENCOM(" + portText + ")");  // this button's port
    QCOMPARE(answerer.seen.shown, !message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(answerer.seen.text, message);
        QVERIFY(answerer.seen.okOnly);
        QCOMPARE(answerer.seen.title, QGuiApplication::applicationDisplayName());
    }
    const QRgb background = white ? kWhite : greyText();
    QCOMPARE(shownBackground(control<QLineEdit>(w, "Text1")), background);
    QCOMPARE(shownBackground(control<QPlainTextEdit>(w, "Text2")), background);
    // The button stays chosen also when its port is not available.
    QVERIFY(button->isChecked());
}

void Form1Test::laterFailureKeepsFieldsWhite() {
    RecordingPort port;
    port.openResults["COM1: baud=9600 data=8 parity=N stop=1"] = 1;
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    control<QRadioButton>(w, "Option1")->click();
    MessageAnswerer answerer;
    control<QRadioButton>(w, "Option2")->click();

    QCOMPARE(answerer.seen.text, u"COM2 not available"_s);
    // COM1 stays open: no CLOSECOM before the second OPENCOM, and no line touched after it.
    const Calls expected = {kOpenCom1, "TXD(1)", "RTS(1)", "DTR(1)", kOpenCom2};
    QCOMPARE(port.calls, expected);
    QCOMPARE(shownBackground(control<QLineEdit>(w, "Text1")), kWhite);
    QCOMPARE(shownBackground(control<QPlainTextEdit>(w, "Text2")), kWhite);
    // One group: choosing COM2 leaves COM1 unchosen.
    QVERIFY(control<QRadioButton>(w, "Option2")->isChecked());
    QVERIFY(!control<QRadioButton>(w, "Option1")->isChecked());
}

void Form1Test::unloadClosesThePortOnce_data() {
    QTest::addColumn<bool>("portOpened");
    QTest::addColumn<bool>("closed");

    QTest::newRow("closed with no port chosen") << false << true;
    QTest::newRow("closed after a port was opened") << true << true;
    QTest::newRow("destroyed without being closed, no port chosen") << false << false;
    QTest::newRow("destroyed without being closed, a port open") << true << false;
}

void Form1Test::unloadClosesThePortOnce() {
    QFETCH(bool, portOpened);
    QFETCH(bool, closed);

    RecordingPort port;
    port.openResults["COM2: baud=9600 data=8 parity=N stop=1"] = 1;
    auto w = std::make_unique<ui::Form1>(port);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (portOpened) {
        control<QRadioButton>(*w, "Option2")->click();
    }
    auto closeCount = [&port] {
        return std::count(port.calls.begin(), port.calls.end(), "CLOSECOM()");
    };
    QCOMPARE(closeCount(), 0);

    if (closed) {
        QVERIFY(w->close());  // never cancelled
        QVERIFY(!w->isVisible());
        QCOMPARE(closeCount(), 1);
    }
    w.reset();
    QCOMPARE(closeCount(), 1);
    QCOMPARE(port.calls.back(), std::string("CLOSECOM()"));
}

void Form1Test::decodeShowsPromptThenResult() {
    RecordingPort port;  // an idle line, and the frame wait over at once
    port.level = [](std::int64_t) -> std::int16_t { return 1; };
    port.timeReadResult = 500;
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    auto* Text1 = control<QLineEdit>(w, "Text1");
    PaintRecorder recorder(Text1, [Text1] { return Text1->text(); });
    QString textAtFirstCall;
    QStringList paintedAtFirstCall;
    port.atNextCall([&] {
        textAtFirstCall = Text1->text();
        paintedAtFirstCall = recorder.painted;
    });

    control<QPushButton>(w, "Command2")->click();

    QVERIFY(!port.calls.empty());
    QCOMPARE(textAtFirstCall, kPrompt);
    QVERIFY(!paintedAtFirstCall.isEmpty());
    QCOMPARE(paintedAtFirstCall.last(), kPrompt);
    QCOMPARE(Text1->text(), u"Ctr = -1 Adr = -1 DAT =  0"_s);
    QCOMPARE(w.frameResult().Ctr, -1);
    QCOMPARE(w.frameResult().Adr, -1);
    QCOMPARE(w.frameResult().Dat, 0);
}

void Form1Test::text1ShowsItsTextsWhole_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("the prompt") << kPrompt;
    QTest::newRow("a frame with error marks") << u"Ctr = -1 Adr = -1 DAT = -1"_s;
    QTest::newRow("the widest frame") << u"Ctr =  1 Adr = 31 DAT = 63"_s;
}

// Each text that Text1 shows fits inside its frame, first letter to last, with the cursor at
// its end as after setText (a field that scrolls to its cursor cuts off the first letters).
void Form1Test::text1ShowsItsTextsWhole() {
    QFETCH(QString, text);
    RecordingPort port;
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* Text1 = control<QLineEdit>(w, "Text1");
    Text1->setText(text);
    QCOMPARE(Text1->width(), 257);
    // In a field of 257 pixels: its frame (a pixel a side), Qt's gap of 2 pixels either side
    // of the text and the cursor's pixel leave 250 pixels for the text.
    const int textWidth = QFontMetrics(Text1->font()).horizontalAdvance(text);
    QVERIFY2(textWidth <= 250, qPrintable(u"%1 pixels of text"_s.arg(textWidth)));
    constexpr int kFrameAndGap = 3;
    const int middle = Text1->height() / 2;
    QCOMPARE(Text1->cursorPositionAt(QPoint(kFrameAndGap + 1, middle)), 0);
    QCOMPARE(Text1->cursorPositionAt(QPoint(Text1->width() - kFrameAndGap - 1, middle)),
             static_cast<int>(text.size()));
    // Drawn from its first letter: ink in the first columns of the text.
    const QImage shown = Text1->grab().toImage();
    bool inkAtStart = false;
    for (int x = kFrameAndGap; x < kFrameAndGap + 4; ++x) {
        for (int y = 0; y < shown.height(); ++y) {
            inkAtStart = inkAtStart || qGray(shown.pixel(x, y)) < 128;
        }
    }
    QVERIFY2(inkAtStart, "the first letter is not drawn at the field's left");
}

void Form1Test::traceShowsPromptThenTrace_data() {
    QTest::addColumn<int>("startLevel");
    QTest::addColumn<std::vector<std::int64_t>>("changesUs");

    std::vector<std::int64_t> frames;
    for (std::int64_t at = 100'000; at < 400'000; at += 1'000) {
        frames.push_back(at);
    }
    // The view's part: the prompt painted first, the CR LF lines shown as lines, a long text
    // from the top. What the trace holds for each kind of line is the recorder's and the
    // logic's, and tested there.
    QTest::newRow("quiet line: empty field") << 1 << std::vector<std::int64_t>{};
    QTest::newRow("300 changes: longer than the field, shown from the top") << 1 << frames;
}

void Form1Test::traceShowsPromptThenTrace() {
    QFETCH(int, startLevel);
    QFETCH(std::vector<std::int64_t>, changesUs);
    auto script = [&](RecordingPort& port) {
        port.level = lineWithChanges(static_cast<std::int16_t>(startLevel), changesUs);
        port.setUsPerCall(100);
    };

    // What the recorder gives on this line, to compare the field with.
    RecordingPort direct;
    script(direct);
    std::int16_t expectedLevel = 0;
    const std::string traceText = trace::DetAusw(direct, expectedLevel);
    QCOMPARE(std::count(traceText.begin(), traceText.end(), '\n'),
             static_cast<std::ptrdiff_t>(changesUs.size()));

    RecordingPort port;
    script(port);
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* Text2 = control<QPlainTextEdit>(w, "Text2");
    // A long text scrolled to its end, so that the trace must be brought to the top.
    QString earlier;
    for (int i = 0; i < 500; ++i) {
        earlier += u"earlier line\n"_s;
    }
    Text2->setPlainText(earlier);
    Text2->verticalScrollBar()->setValue(Text2->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QVERIFY(Text2->verticalScrollBar()->value() > 0);

    PaintRecorder recorder(Text2->viewport(), [Text2] { return Text2->toPlainText(); });
    QString textAtFirstCall;
    QStringList paintedAtFirstCall;
    port.atNextCall([&] {
        textAtFirstCall = Text2->toPlainText();
        paintedAtFirstCall = recorder.painted;
    });

    control<QPushButton>(w, "Command1")->click();

    // The prompt and its line end, painted before the recorder's first call.
    const QString promptShown = kPrompt + u"\n"_s;
    QCOMPARE(textAtFirstCall, promptShown);
    QVERIFY(!paintedAtFirstCall.isEmpty());
    QCOMPARE(paintedAtFirstCall.last(), promptShown);

    // The trace replaces the prompt, one change per line, no CR left to show.
    const QString expected = QString::fromStdString(traceText).replace(u"\r\n"_s, u"\n"_s);
    QCOMPARE(Text2->toPlainText(), expected);
    QVERIFY(!Text2->toPlainText().contains(u'\r'));
    QCOMPARE(Text2->blockCount(), static_cast<int>(changesUs.size()) + 1);
    QCOMPARE(w.lastLevel(), expectedLevel);
    QCOMPARE(Text2->verticalScrollBar()->value(), 0);
    QCOMPARE(Text2->textCursor().position(), 0);
}

void Form1Test::comInit_data() {
    QTest::addColumn<int>("com2Opened");
    QTest::addColumn<int>("com1Opened");
    QTest::addColumn<int>("level");
    QTest::addColumn<Calls>("calls");
    QTest::addColumn<bool>("option1Checked");
    QTest::addColumn<QString>("message");

    // The view's part: the COM1 button chosen and the message box. The port calls of each
    // case are the logic's, and tested there.
    const std::string com2 = "OPENCOM(COM2,1200,N,8,1)";
    const std::string com1 = "OPENCOM(COM1,1200,N,8,1)";
    QTest::newRow("COM2 opens: no button chosen, no message box")
        << 1 << 1 << 0 << Calls{com2, "RTS(1)", "RTS(1)", "DCD()"} << false << QString();
    QTest::newRow("both fail: COM1 chosen all the same, COM Interface Error")
        << 0 << 0 << 1 << Calls{com2, com1, "RTS(1)", "RTS(1)", "DCD()"} << true
        << u"COM Interface Error"_s;
}

void Form1Test::comInit() {
    QFETCH(int, com2Opened);
    QFETCH(int, com1Opened);
    QFETCH(int, level);
    QFETCH(Calls, calls);
    QFETCH(bool, option1Checked);
    QFETCH(QString, message);

    RecordingPort port;
    port.openResults["COM2,1200,N,8,1"] = static_cast<std::int16_t>(com2Opened);
    port.openResults["COM1,1200,N,8,1"] = static_cast<std::int16_t>(com1Opened);
    ui::Form1 w(port);
    // LastLevel at the other level first, so that ComInit must be what sets it.
    traceQuietLine(w, port, static_cast<std::int16_t>(1 - level));
    QCOMPARE(w.lastLevel(), 1 - level);
    port.level = [level](std::int64_t) { return static_cast<std::int16_t>(level); };

    MessageAnswerer answerer;
    w.ComInit();

    QCOMPARE(port.calls, calls);
    QCOMPARE(w.lastLevel(), level);
    QCOMPARE(control<QRadioButton>(w, "Option1")->isChecked(), option1Checked);
    QVERIFY(!control<QRadioButton>(w, "Option2")->isChecked());
    QCOMPARE(answerer.seen.shown, !message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(answerer.seen.text, message);
        QVERIFY(answerer.seen.okOnly);
        QCOMPARE(answerer.seen.title, QGuiApplication::applicationDisplayName());
    }
}

// Opt-in: TARVIK_SCREENSHOT=FILE.png saves the window at start there, and beside it
// FILE-open.png with a port open, a decode result and a trace shown.
void Form1Test::screenshot() {
    const QString path = qEnvironmentVariable("TARVIK_SCREENSHOT");
    if (path.isEmpty()) {
        QSKIP("TARVIK_SCREENSHOT names no file to save the window in");
    }
    RecordingPort port;
    port.openResults["COM2: baud=9600 data=8 parity=N stop=1"] = 1;
    ui::Form1 w(port);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.grab().save(path));

    control<QRadioButton>(w, "Option2")->click();
    control<QPushButton>(w, "Command2")->click();
    std::vector<std::int64_t> changes;
    for (std::int64_t at = 10'000; at < 60'000; at += 889) {
        changes.push_back(at);
    }
    port.level = lineWithChanges(1, changes);
    port.setUsPerCall(100);
    control<QPushButton>(w, "Command1")->click();
    const QFileInfo info(path);
    QVERIFY(w.grab().save(info.path() + u"/"_s + info.completeBaseName() + u"-open."_s +
                          info.suffix()));
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
