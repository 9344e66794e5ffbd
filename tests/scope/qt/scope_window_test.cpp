// SPDX-License-Identifier: MIT
// The scope's Qt window and export: wheel, drag and keys on the trace, the menu's actions,
// opening by drag and drop, a file that cannot be read, a live source followed and paused,
// and pictures read back (edges along the trace, the error mark); a sound file opened.

// The sound library before Qt: its edge finder has a method named as Qt's `emit` keyword.
#include "audio/sound_file.h"
#include "audio/sound_input.h"
#include "support/audio_model.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/lirc.h"
#include "captures.h"
#include "hand_source.h"
#include "picture_reading.h"
#include "rc5/protocol.h"
#include "reading/live_source.h"
#include "scope/drawing.h"
#include "scope/qt/export.h"
#include "scope/qt/scope_view.h"
#include "scope/qt/scope_window.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;
constexpr std::int64_t kDemoNs = 8'000'000'000;  // presses at 1.5, 4.5 and 7.5 s

using scope_test::rgb;
using scope_test::runsAlong;

bool anyInRow(const QImage& image, int top, int bottom, QRgb colour) {
    for (int y = top; y < bottom; ++y) {
        if (runsAlong(image, y, colour) > 0) {
            return true;
        }
    }
    return false;
}

int traceMiddle() {
    return scope::Layout(200).band(scope::Row::Trace).middle();
}

using scope_test::HandSource;

}  // namespace

class ScopeWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exportDrawsEveryEdgeOfAFrame();
    void exportMarksTheFrameTheDecoderFoundWrong();
    void exportRefusesWhatItCannotDo();
    void dropOpensTheFileAndListsItsPresses();
    void choosingAPressBringsItIntoView();
    void wheelZoomsAboutThePointer();
    void dragPans();
    void keysZoomPanAndJump();
    void menuActions();
    void aFileThatCannotBeReadLeavesTheViewAsItWas();
    void aLongReadShowsItsProgressAndCanBeCancelled();
    void liveFollowsTheNewestLevelUntilScrolledAway();
    void portThatDoesNotOpenSaysWhy();
    void aSoundFileOpensAsACaptureAndExports();
    void aSoundInputListsItsKeyPressesLive();
    void aSoundInputThatDoesNotOpenSaysWhy();
    void aSourceThatEndsSaysWhyAndKeepsWhatItGave();

private:
    std::unique_ptr<scope::qt::ScopeWindow> openedWindow(const QString& path);

    QTemporaryDir dir_;
    QString demo_;
    QString error_;
};

void ScopeWindowTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);  // settings of the tests' own
    QVERIFY(dir_.isValid());
    demo_ = dir_.filePath(QStringLiteral("demo.txt"));
    error_ = dir_.filePath(QStringLiteral("error.txt"));
    scope_test::writeCapture(demo_.toStdString(), scope_test::demoLevels(kDemoNs));
    scope_test::writeCapture(error_.toStdString(), scope_test::errorFrameLevels());
}

std::unique_ptr<scope::qt::ScopeWindow> ScopeWindowTest::openedWindow(const QString& path) {
    auto window = std::make_unique<scope::qt::ScopeWindow>(nullptr);
    window->setMessageBoxes(false);
    window->resize(1'000, 400);
    window->show();
    window->openFile(path);
    if (!QTest::qWaitFor([&] { return !window->loading(); }, 10'000)) {
        qFatal("reading %s did not end", qPrintable(path));
    }
    return window;
}

void ScopeWindowTest::exportDrawsEveryEdgeOfAFrame() {
    // The first press from 1.5 s, at 25 µs a pixel: every edge in a column of its own.
    scope::qt::ExportOptions options;
    options.picture = dir_.filePath(QStringLiteral("frame.png")).toStdString();
    options.file = demo_.toStdString();
    options.fromNs = 1'490 * kMs;
    options.toNs = 1'530 * kMs;
    scope::qt::exportFile(options);
    const QImage image(QString::fromStdString(options.picture));
    QCOMPARE(image.size(), QSize(1'200, 200));
    int edges = 0;
    for (const capture::Level& level : scope_test::demoLevels(kDemoNs)) {
        edges += level.startNs > *options.fromNs && level.startNs < *options.toNs ? 1 : 0;
    }
    QVERIFY(edges >= 20);  // the frame 1/5/12 has 21 levels
    QCOMPARE(runsAlong(image, traceMiddle(), rgb(scope::Colour::Trace)), edges);
    const scope::Band protocol = scope::Layout(200).band(scope::Row::Protocol);
    QVERIFY(anyInRow(image, protocol.top, protocol.bottom, rgb(scope::Colour::Protocol)));
    QVERIFY(!anyInRow(image, 0, image.height(), rgb(scope::Colour::Error)));
}

void ScopeWindowTest::exportMarksTheFrameTheDecoderFoundWrong() {
    scope::qt::ExportOptions options;
    options.picture = dir_.filePath(QStringLiteral("error.png")).toStdString();
    options.file = error_.toStdString();
    options.fromNs = 95 * kMs;
    options.toNs = 130 * kMs;
    scope::qt::exportFile(options);
    const QImage image(QString::fromStdString(options.picture));
    const scope::Band protocol = scope::Layout(200).band(scope::Row::Protocol);
    QVERIFY(anyInRow(image, protocol.top, protocol.bottom, rgb(scope::Colour::Error)));
    // The mark stands where the decoder went wrong: in the stretched level (the 16th).
    const std::vector<capture::Level> levels = scope_test::errorFrameLevels();
    const double nsPerPixel = 35.0 * kMs / 1'200;
    const auto xAt = [&](std::int64_t ns) {
        return static_cast<int>(static_cast<double>(ns - *options.fromNs) / nsPerPixel);
    };
    int firstMark = -1;
    for (int x = 0; x < image.width() && firstMark < 0; ++x) {
        firstMark = image.pixel(x, protocol.middle()) == rgb(scope::Colour::Error) ? x : -1;
    }
    const QString where = QString::number(firstMark);
    QVERIFY2(firstMark >= xAt(levels[16].startNs) - 4, qPrintable(where));
    QVERIFY2(firstMark <= xAt(levels[16].startNs + levels[16].lengthNs), qPrintable(where));
}

void ScopeWindowTest::exportRefusesWhatItCannotDo() {
    scope::qt::ExportOptions options;
    options.picture = dir_.filePath(QStringLiteral("none.png")).toStdString();
    options.file = dir_.filePath(QStringLiteral("missing.txt")).toStdString();
    QVERIFY_THROWS_EXCEPTION(capture::ReadError, scope::qt::exportFile(options));
    options.file = demo_.toStdString();
    options.width = 0;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, scope::qt::exportFile(options));
    options.width = 100;
    options.fromNs = 2 * kSecond;
    options.toNs = kSecond;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, scope::qt::exportFile(options));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(options.picture)));
}

void ScopeWindowTest::dropOpensTheFileAndListsItsPresses() {
    scope::qt::ScopeWindow window(nullptr);
    window.setMessageBoxes(false);
    window.show();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(demo_)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QTRY_VERIFY_WITH_TIMEOUT(!window.loading(), 10'000);
    delete mime;
    QCOMPARE(window.windowTitle(), QStringLiteral("demo.txt - Tarvik Scope"));
    QCOMPARE(window.lastError(), QString());
    QTableWidget* list = window.pressList();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->item(0, 0)->text(), QStringLiteral("1.500 s"));
    QCOMPARE(list->item(0, 1)->text(), QStringLiteral("RC-5"));
    QCOMPARE(list->item(0, 5)->text(), QStringLiteral("1"));  // the frame and its repeat
    QCOMPARE(list->item(0, 6)->text(), QStringLiteral("Ctr =  1 Adr =  5 DAT =  12"));
    QCOMPARE(list->item(1, 6)->text(), QStringLiteral("Ctr =  0 Adr =  5 DAT =  1"));
    QVERIFY(window.recentFiles().contains(QFileInfo(demo_).absoluteFilePath()));
}

void ScopeWindowTest::choosingAPressBringsItIntoView() {
    const auto window = openedWindow(demo_);
    const scope::Capture& capture = window->capture();
    QCOMPARE(capture.presses.size(), std::size_t{3});
    window->pressList()->selectRow(2);
    const scope::Viewport& view = window->view()->viewport();
    const protocols::KeyPress& press = capture.presses[2];
    QVERIFY(view.firstNs() <= static_cast<double>(press.startNs));
    QVERIFY(view.lastNs() >= static_cast<double>(press.endNs));
    QVERIFY(view.spanNs() < 1.0 * kSecond);
}

void ScopeWindowTest::wheelZoomsAboutThePointer() {
    const auto window = openedWindow(demo_);
    scope::qt::ScopeView* view = window->view();
    const double before = view->viewport().nsPerPixel();
    const QPointF at(300, 50);
    const double pinned = view->viewport().timeAt(at.x());
    QWheelEvent in(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &in);
    QCOMPARE(view->viewport().nsPerPixel(), before / 2);
    QVERIFY(qAbs(view->viewport().timeAt(at.x()) - pinned) < 1.0);
    QWheelEvent out(at, view->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &out);
    // Two notches out from half the fitted scale would be twice the whole capture: the view
    // stops at the whole capture and a tenth of it.
    QVERIFY2(qAbs(view->viewport().nsPerPixel() / before - 1.1) < 1e-3,
             qPrintable(QString::number(view->viewport().nsPerPixel() / before)));
}

void ScopeWindowTest::dragPans() {
    const auto window = openedWindow(demo_);
    scope::qt::ScopeView* view = window->view();
    view->zoomAboutCentre(1.0 / 16);
    const double first = view->viewport().firstNs();
    const double nsPerPixel = view->viewport().nsPerPixel();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 50));
    QTest::mouseMove(view, QPoint(420, 50));
    QTest::mouseMove(view, QPoint(500, 50));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 50));
    // Dragged 100 pixels to the right: earlier times come into view.
    QVERIFY(qAbs(view->viewport().firstNs() - (first - 100 * nsPerPixel)) < 1.0);
    QVERIFY(!view->marks().chosenLevel);
    // A click without a drag chooses the level under it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 50));
    QVERIFY(view->marks().chosenLevel.has_value());
}

void ScopeWindowTest::keysZoomPanAndJump() {
    const auto window = openedWindow(demo_);
    scope::qt::ScopeView* view = window->view();
    view->setFocus();
    const double fitted = view->viewport().nsPerPixel();
    QTest::keyClick(view, Qt::Key_Plus);
    QTest::keyClick(view, Qt::Key_Plus);
    QCOMPARE(view->viewport().nsPerPixel(), fitted / 4);
    QTest::keyClick(view, Qt::Key_Minus);
    QCOMPARE(view->viewport().nsPerPixel(), fitted / 2);
    QTest::keyClick(view, Qt::Key_End);
    QVERIFY(view->viewport().atEnd(window->capture().trace.endNs()));
    const double atEnd = view->viewport().firstNs();
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY(qAbs(view->viewport().firstNs() - (atEnd - 0.1 * view->viewport().spanNs())) < 1.0);
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->viewport().firstNs(), atEnd);
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->viewport().firstNs(), 0.0);
}

void ScopeWindowTest::menuActions() {
    const auto window = openedWindow(demo_);
    scope::qt::ScopeView* view = window->view();
    view->zoomAboutCentre(1.0 / 64);
    window->findChild<QAction*>(QStringLiteral("fit"))->trigger();
    QCOMPARE(view->viewport().lastNs(), static_cast<double>(window->capture().trace.endNs()));
    window->findChild<QAction*>(QStringLiteral("burstLow"))->trigger();
    QVERIFY(!view->style().burstHigh);
    QCOMPARE(window->findChild<QAction*>(QStringLiteral("open"))->shortcut(), QKeySequence::Open);
    QCOMPARE(window->findChild<QAction*>(QStringLiteral("save"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(window->findChild<QAction*>(QStringLiteral("export"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_E));
    QCOMPARE(window->findChild<QAction*>(QStringLiteral("quit"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The kernel IR receiver's row of the Capture menu only where the program can open one.
    QVERIFY(window->findChild<QAction*>(QStringLiteral("lirc")) == nullptr);
    window->setLircOpener(
        [](const std::string&) -> std::unique_ptr<capture::LircDevice> { return nullptr; });
    const QAction* lirc = window->findChild<QAction*>(QStringLiteral("lirc"));
    QVERIFY(lirc != nullptr);
    QCOMPARE(lirc->text(), QStringLiteral("&Kernel IR receiver\u2026"));

    // Save: the same levels read back, through the capture library's writers.
    for (const char* name : {"saved.txt", "saved.vcd", "saved.sr"}) {
        const QString saved = dir_.filePath(QString::fromLatin1(name));
        window->saveTo(saved);
        QCOMPARE(window->lastError(), QString());
        const auto reopened = openedWindow(saved);
        QCOMPARE(reopened->lastError(), QString());
        QCOMPARE(reopened->capture().trace.levels(), window->capture().trace.levels());
        QCOMPARE(reopened->capture().presses.size(), std::size_t{3});
    }
    window->saveTo(dir_.filePath(QStringLiteral("no-folder/saved.txt")));
    QVERIFY(window->lastError().startsWith(QStringLiteral("Cannot save")));

    // Export: the picture of the window's view, burst drawn low.
    const QString picture = dir_.filePath(QStringLiteral("window.png"));
    window->exportTo(picture);
    const QImage image(picture);
    QCOMPARE(image.width(), view->width());
    QVERIFY(runsAlong(image, scope::Layout(view->height()).band(scope::Row::Trace).middle(),
                      rgb(scope::Colour::Trace)) > 0);

    // Quit closes the window.
    window->findChild<QAction*>(QStringLiteral("quit"))->trigger();
    QVERIFY(!window->isVisible());
}

void ScopeWindowTest::aFileThatCannotBeReadLeavesTheViewAsItWas() {
    const auto window = openedWindow(demo_);
    const std::size_t levels = window->capture().trace.size();
    const QString bad = dir_.filePath(QStringLiteral("bad.txt"));
    {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1=100\r\n0=200\r\nnot a level\r\n");
    }
    window->openFile(bad);
    QTRY_VERIFY_WITH_TIMEOUT(!window->loading(), 10'000);
    QVERIFY2(
        window->lastError().startsWith(QStringLiteral("Cannot open ") + bad + QStringLiteral(": ")),
        qPrintable(window->lastError()));
    QVERIFY2(window->lastError().contains(QStringLiteral("line 3")),
             qPrintable(window->lastError()));
    QCOMPARE(window->capture().trace.size(), levels);
    QCOMPARE(window->windowTitle(), QStringLiteral("demo.txt - Tarvik Scope"));
}

// A stream that never ends: a thousand levels at a time for as long as it is read.
class EndlessStream final : public capture::LevelStream {
public:
    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        for (std::size_t i = 0; i < std::min<std::size_t>(max, 1'000); ++i) {
            out.push_back({static_cast<std::int16_t>(next_ % 2), next_ * 1'000, 1'000});
            ++next_;
        }
        return true;
    }
    const capture::CaptureInfo& info() const override { return info_; }

private:
    std::int64_t next_ = 0;
    capture::CaptureInfo info_{"file", "endless", 1'000};
};

void ScopeWindowTest::aLongReadShowsItsProgressAndCanBeCancelled() {
    const auto window = openedWindow(demo_);
    const std::size_t levels = window->capture().trace.size();
    window->setOpener([](const std::string&, const std::atomic<bool>*) {
        return std::make_unique<EndlessStream>();
    });
    window->openFile(QStringLiteral("endless.txt"));
    QVERIFY(window->loading());
    QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QProgressBar*>()->isVisible(), 5'000);
    // The window goes on meanwhile, and the bar counts the levels read.
    QTRY_VERIFY_WITH_TIMEOUT(
        window->findChild<QProgressBar*>()->format() != QStringLiteral("0 levels"), 5'000);
    window->openFile(demo_);
    QVERIFY(window->lastError().contains(QStringLiteral("is still being read")));
    window->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->loading(), 10'000);
    QVERIFY2(window->statusText().contains(QStringLiteral("cancelled")),
             qPrintable(window->statusText()));
    QVERIFY(!window->findChild<QProgressBar*>()->isVisible());
    QCOMPARE(window->capture().trace.size(), levels);
    QCOMPARE(window->windowTitle(), QStringLiteral("demo.txt - Tarvik Scope"));
}

void ScopeWindowTest::liveFollowsTheNewestLevelUntilScrolledAway() {
    HandSource* source = nullptr;
    scope::qt::ScopeWindow window([&](const std::string&) {
        auto made = std::make_unique<HandSource>();
        source = made.get();
        return made;
    });
    window.setMessageBoxes(false);
    window.resize(1'000, 400);
    window.show();
    window.openLive(QStringLiteral("demo"));
    QVERIFY(source != nullptr);
    scope::qt::ScopeView* view = window.view();
    const std::vector<capture::Level> levels = scope_test::demoLevels(kDemoNs);
    std::size_t next = 0;
    const auto feedUntil = [&](std::int64_t ns) {
        while (next < levels.size() && levels[next].startNs + levels[next].lengthNs <= ns) {
            source->pending.push_back(levels[next++]);
        }
        source->knownNs = ns;
        window.pollLive();
    };
    feedUntil(2 * kSecond);
    QVERIFY(view->following());
    QCOMPARE(view->viewport().lastNs(), 2.0 * kSecond);
    QCOMPARE(window.pressList()->rowCount(), 1);
    feedUntil(3 * kSecond);
    QCOMPARE(view->viewport().lastNs(), 3.0 * kSecond);
    // Scrolled away: the view stays while the capture grows.
    QTest::keyClick(view, Qt::Key_Left);
    const double first = view->viewport().firstNs();
    feedUntil(4 * kSecond);
    QVERIFY(!view->following());
    QCOMPARE(view->viewport().firstNs(), first);
    // Paused: nothing is taken; going on takes it all and follows again.
    window.setPaused(true);
    feedUntil(5 * kSecond);
    QCOMPARE(window.capture().trace.endNs(), 4 * kSecond);
    source->droppedLevels = 7;
    window.setPaused(false);
    QCOMPARE(window.capture().trace.endNs(), 5 * kSecond);
    QVERIFY(view->following());
    QCOMPARE(view->viewport().lastNs(), 5.0 * kSecond);
    QCOMPARE(window.capture().droppedLevels, std::uint64_t{7});
    QCOMPARE(window.pressList()->rowCount(), 2);
}

void ScopeWindowTest::portThatDoesNotOpenSaysWhy() {
    scope::qt::ScopeWindow window([](const std::string&) -> std::unique_ptr<reading::LiveSource> {
        throw std::runtime_error("the port does not open");
    });
    window.setMessageBoxes(false);
    window.openLive(QStringLiteral("COM7: baud=9600 data=8 parity=N stop=1"));
    QCOMPARE(
        window.lastError(),
        QStringLiteral(
            "Cannot listen on COM7: baud=9600 data=8 parity=N stop=1: the port does not open"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarvik Scope"));
}

void ScopeWindowTest::aSoundFileOpensAsACaptureAndExports() {
    if (!audio::soundFilesSupported()) {
        QSKIP("this build reads no sound files");
    }
    // A receiver on a sound card's input, recorded as a WAV file with a name that says
    // nothing: its header tells it.
    const std::vector<rc5::Frame> frames{{1, 5, 12}, {0, 21, 42}};
    const portlines::Timeline line =
        tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 100.0, 60'000.0);
    const QString path = dir_.filePath(QStringLiteral("recording.bin"));
    {
        audio::SoundFileWriter writer(path.toStdString(), {48'000, 1, audio::SampleEncoding::S16});
        writer.write(tarvik_test::sampleLine(line, tarvik_test::InputModel{}, 0.0));
        writer.close();
    }
    const auto window = openedWindow(path);
    QCOMPARE(window->capture().frames.size(), std::size_t{2});
    QCOMPARE(window->capture().frames[1].command, 42U);
    QVERIFY(window->capture().trace.size() > 30);

    scope::qt::ExportOptions options;
    options.picture = dir_.filePath(QStringLiteral("recording.png")).toStdString();
    options.file = path.toStdString();
    scope::qt::exportFile(options);
    const QImage image(QString::fromStdString(options.picture));
    const scope::Band protocol = scope::Layout(image.height()).band(scope::Row::Protocol);
    QVERIFY(anyInRow(image, protocol.top, protocol.bottom, rgb(scope::Colour::Protocol)));
}

void ScopeWindowTest::aSoundInputListsItsKeyPressesLive() {
    const std::shared_ptr<audio::SoundInput> input = audio::systemSoundInput();
    if (input->systemName() != "ALSA") {
        QSKIP("this build captures sound through no ALSA");
    }
    // ALSA's file plugin replays prepared samples as a capture device: a receiver's three
    // frames on a sound card's input, then a second of idle line.
    const std::vector<rc5::Frame> frames{{1, 5, 12}, {0, 21, 42}, {1, 10, 21}};
    const portlines::Timeline line =
        tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 0.0, 60'000.0);
    const double lengthUs = static_cast<double>(line.endNs()) / 1e3 + 1e6;
    // Stereo at 48 kHz, as the scope asks a device for (the file plugin takes any format):
    // the receiver on the right, a quiet left.
    tarvik_test::InputModel quiet;
    quiet.swing = 0.01;
    std::vector<std::vector<float>> channels{
        tarvik_test::sampleLine(portlines::Timeline{}, quiet, lengthUs),
        tarvik_test::sampleLine(line, tarvik_test::InputModel{}, lengthUs)};
    channels.front().resize(channels.back().size());
    const QString raw = dir_.filePath(QStringLiteral("input.raw"));
    {
        const std::vector<std::byte> bytes =
            tarvik_test::encodeSamples(channels, audio::SampleEncoding::S16);
        std::ofstream out(raw.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    const QString conf = dir_.filePath(QStringLiteral("asound.conf"));
    {
        std::ofstream out(conf.toStdString());
        out << "pcm.irinput { type file; slave.pcm { type null }; file \"/dev/null\"; infile \""
            << raw.toStdString() << "\"; format \"raw\" }\n";
    }
    // Before ALSA's first use in this program: it reads its configuration once.
    qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());

    scope::qt::ScopeWindow window(nullptr);
    window.setMessageBoxes(false);
    window.setSoundInput(input);
    window.resize(1'000, 400);
    window.show();
    window.openSound(QStringLiteral("irinput"));
    QCOMPARE(window.lastError(), QString());
    QCOMPARE(window.windowTitle(), QStringLiteral("the sound input irinput, live - Tarvik Scope"));
    QTRY_VERIFY_WITH_TIMEOUT(window.pressList()->rowCount() >= 3, 20'000);
    const std::vector<protocols::KeyPress>& presses = window.capture().presses;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        QCOMPARE(presses[i].address, static_cast<std::uint32_t>(frames[i].Adr));
        QCOMPARE(presses[i].command, static_cast<std::uint32_t>(frames[i].Dat));
        QCOMPARE(presses[i].toggle, std::optional<int>(frames[i].Ctr));
    }
    QVERIFY(window.view()->following());
    // Paused, the capture stands still though the device goes on.
    window.setPaused(true);
    const std::int64_t pausedEnd = window.capture().trace.endNs();
    QTest::qWait(3 * scope::ScopeController::kPollMs);
    QCOMPARE(window.capture().trace.endNs(), pausedEnd);
}

void ScopeWindowTest::aSoundInputThatDoesNotOpenSaysWhy() {
    const std::shared_ptr<audio::SoundInput> input = audio::systemSoundInput();
    if (input->systemName() != "ALSA") {
        QSKIP("this build captures sound through no ALSA");
    }
    const auto window = openedWindow(demo_);
    window->setSoundInput(input);
    const std::size_t levels = window->capture().trace.size();
    window->openSound(QStringLiteral("no-such-card"));
    QVERIFY2(
        window->lastError().startsWith(QStringLiteral(
            "Cannot listen to the sound input no-such-card: the sound device \"no-such-card\"")),
        qPrintable(window->lastError()));
    // The window goes on with what it had.
    QCOMPARE(window->capture().trace.size(), levels);
    QCOMPARE(window->windowTitle(), QStringLiteral("demo.txt - Tarvik Scope"));
}

void ScopeWindowTest::aSourceThatEndsSaysWhyAndKeepsWhatItGave() {
    HandSource* source = nullptr;
    scope::qt::ScopeWindow window(
        [&source](const std::string&) -> std::unique_ptr<reading::LiveSource> {
            auto made = std::make_unique<HandSource>();
            source = made.get();
            return made;
        });
    window.setMessageBoxes(false);
    window.openLive(QStringLiteral("demo"));
    QVERIFY(source != nullptr);
    // The last levels come with the failure: they are kept, then the capture ends.
    source->pending = {{portlines::kIdleLevel, 0, 1'000'000},
                       {portlines::kBurstLevel, 1'000'000, 889'000}};
    source->knownNs = 2'000'000;
    source->droppedLevels = 480;
    source->unit = "frames";
    source->failed = "the sound device \"hw:1,0\" stopped after 0 s: No such device";
    window.pollLive();
    QCOMPARE(window.capture().trace.endNs(), std::int64_t{2'000'000});
    QCOMPARE(window.capture().droppedLevels, std::uint64_t{480});
    QCOMPARE(window.capture().droppedUnit, std::string("frames"));
    QCOMPARE(window.lastError(),
             QStringLiteral("The live capture from demo remote has ended: the sound device "
                            "\"hw:1,0\" stopped after 0 s: No such device"));
    // Ended: nothing more is taken, and the window still shows what came.
    window.pollLive();
    QCOMPARE(window.capture().trace.endNs(), std::int64_t{2'000'000});
}

QTEST_MAIN(ScopeWindowTest)
#include "scope_window_test.moc"
