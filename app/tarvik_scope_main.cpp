// SPDX-License-Identifier: MIT
// tarvik-scope: the scope window on a file, the demo's virtual remote, a port or a sound
// input; or, with
// --export, a file's view drawn into a PNG picture without a window.
#include <QApplication>
#include <QCommandLineParser>
#include <QMetaObject>
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "audio/sound_input.h"
#include "ending/stop_signals.h"
#include "portlines/port_text.h"
#include "scope/qt/export.h"
#include "scope/qt/scope_window.h"
#include "scope/session.h"
#include "scope_sources.h"
#include "tarvik/version.h"

namespace {

constexpr int kBadArgument = 2;

// An export, --help or --version: no window, so no display needed.
bool windowless(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--help", "-h", "--help-all", "--version", "-v"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
        if (std::strcmp(argv[i], "--export") == 0 || std::strncmp(argv[i], "--export=", 9) == 0) {
            return true;
        }
    }
    return false;
}

int fail(const QString& what) {
    std::fprintf(stderr, "tarvik-scope: %s\n", what.toLocal8Bit().constData());
    return kBadArgument;
}

std::optional<std::int64_t> timeOption(const QCommandLineParser& parser, const QString& name,
                                       bool& bad) {
    if (!parser.isSet(name)) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> t = scope::parseTime(parser.value(name).toStdString());
    bad = bad || !t;
    return t;
}

// --audio takes its device as tarvik-decode does: the next argument unless it is another
// option, "default" when none is named. The parser wants a value, so the device is joined on.
QStringList joinAudioDevice(QStringList arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] != QStringLiteral("--audio")) {
            continue;
        }
        if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty() &&
            !arguments[i + 1].startsWith(QLatin1Char('-'))) {
            arguments[i] = QStringLiteral("--audio=") + arguments[i + 1];
            arguments.removeAt(i + 1);
        } else {
            arguments[i] = QStringLiteral("--audio=default");
        }
    }
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    ending::StopSignals stop;  // before Qt starts any thread
    // An export draws into memory: it needs no display, wherever it runs.
    if (windowless(argc, argv) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-scope"));
    QApplication::setOrganizationName(QStringLiteral("tarvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik Scope"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.TarvikScope"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows an infrared receiver's line over time with every frame decoded."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("export"), QStringLiteral("Draw FILE's view into PICTURE (PNG) and quit."),
         QStringLiteral("PICTURE")},
        {QStringLiteral("width"), QStringLiteral("The picture's width in pixels (1200)."),
         QStringLiteral("W"), QStringLiteral("1200")},
        {QStringLiteral("height"), QStringLiteral("The picture's height in pixels (200)."),
         QStringLiteral("H"), QStringLiteral("200")},
        {QStringLiteral("from"), QStringLiteral("The picture from this time (1.5s, 200ms, 300us)."),
         QStringLiteral("T")},
        {QStringLiteral("to"), QStringLiteral("The picture up to this time."), QStringLiteral("T")},
        {QStringLiteral("demo"), QStringLiteral("Listen to the demo's virtual remote.")},
        {QStringLiteral("port"),
         QStringLiteral("Listen on a port, e.g. \"%1\".")
             .arg(QString::fromStdString(portlines::windowPortText(1))),
         QStringLiteral("TEXT")},
        {QStringLiteral("audio"),
         QStringLiteral(
             "Listen to a receiver on a sound input (DEVICE: \"default\" unless named)."),
         QStringLiteral("DEVICE")},
    });
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A capture: trace text, VCD or sigrok session."));
    parser.process(joinAudioDevice(QApplication::arguments()));
    const QStringList files = parser.positionalArguments();

    const scope::LiveSourceFactory liveFactory = scope_program::openSource;

    if (parser.isSet(QStringLiteral("export"))) {
        if (files.size() != 1) {
            return fail(QStringLiteral("--export takes exactly one FILE"));
        }
        scope::qt::ExportOptions options;
        options.picture = parser.value(QStringLiteral("export")).toStdString();
        options.file = files.front().toStdString();
        bool widthOk = false;
        bool heightOk = false;
        options.width = parser.value(QStringLiteral("width")).toInt(&widthOk);
        options.height = parser.value(QStringLiteral("height")).toInt(&heightOk);
        bool badTime = false;
        options.fromNs = timeOption(parser, QStringLiteral("from"), badTime);
        options.toNs = timeOption(parser, QStringLiteral("to"), badTime);
        if (!widthOk || !heightOk) {
            return fail(QStringLiteral("--width and --height take a number of pixels"));
        }
        if (badTime) {
            return fail(QStringLiteral("--from and --to take a time such as 1.5s, 200ms or 300us"));
        }
        try {
            scope::qt::exportFile(options);
        } catch (const std::exception& e) {
            return fail(QString::fromUtf8(e.what()));
        }
        return 0;
    }
    if (files.size() > 1) {
        return fail(QStringLiteral("one FILE at a time"));
    }

    // Ended from outside (SIGTERM, Ctrl+C, a closed terminal): the event loop quits, and the
    // window stops its reading and its live capture, closing the port, as it goes.
    stop.onStop(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    int status = 0;
    {
        scope::qt::ScopeWindow window(liveFactory);
        window.setSoundInput(audio::systemSoundInput());
        window.show();
        if (!files.isEmpty()) {
            window.openFile(files.front());
        } else if (parser.isSet(QStringLiteral("demo"))) {
            window.openLive(QStringLiteral("demo"));
        } else if (parser.isSet(QStringLiteral("port"))) {
            window.openLive(parser.value(QStringLiteral("port")));
        } else if (parser.isSet(QStringLiteral("audio"))) {
            const QString device = parser.value(QStringLiteral("audio"));
            window.openSound(device.isEmpty() ? QStringLiteral("default") : device);
        }
        status = QApplication::exec();
    }
    return stop.finish(status);
}
