// SPDX-License-Identifier: MIT
// tarvik-scope: the scope window on a file, the demo's virtual remote, a port, a sound
// input or a kernel IR receiver; or, with --export, a file's view drawn into a PNG picture without
// a window.
#include <QApplication>
#include <QMetaObject>
#include <QString>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "audio/sound_input.h"
#include "capture/lirc.h"
#include "ending/stop_signals.h"
#include "options/parser.h"
#include "scope/arguments.h"
#include "scope/qt/export.h"
#include "scope/qt/scope_window.h"
#include "scope/session.h"
#include "scope_sources.h"
#include "tarvik/version.h"

namespace {

constexpr int kBadArgument = 2;

int fail(const std::string& what) {
    std::fprintf(stderr, "tarvik-scope: %s\n", what.c_str());
    return kBadArgument;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> given(argv + 1, argv + argc);
    // Answered before Qt starts: no display is needed for them.
    if (const options::Info info = options::infoAsked(given); info != options::Info::None) {
        std::fputs(options::infoText(scope::program(true), info).c_str(), stdout);
        return 0;
    }
    ending::StopSignals stop;  // before Qt starts any thread
    // An export draws into memory: it needs no display, wherever it runs.
    if (scope::exportAsked(given) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-scope"));
    QApplication::setOrganizationName(QStringLiteral("tarvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik Scope"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.TarvikScope"));

    // Qt has taken its own options (-platform, -style ...) out of the arguments by now.
    std::vector<std::string> arguments;
    const QStringList left = QApplication::arguments();
    for (qsizetype i = 1; i < left.size(); ++i) {
        arguments.push_back(left[i].toStdString());
    }
    const scope::ParsedArguments parsed = scope::parseArguments(arguments, true);
    if (!parsed.arguments) {
        return fail(parsed.error);
    }
    const scope::Arguments& a = *parsed.arguments;

    if (a.exportTo) {
        scope::qt::ExportOptions options;
        options.picture = *a.exportTo;
        options.file = a.files.front();
        options.width = a.width;
        options.height = a.height;
        options.fromNs = a.fromNs;
        options.toNs = a.toNs;
        try {
            scope::qt::exportFile(options);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return 0;
    }

    // Ended from outside (SIGTERM, Ctrl+C, a closed terminal): the event loop quits, and the
    // window stops its reading and its live capture, closing the port, as it goes.
    stop.onStop(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    int status = 0;
    {
        scope::qt::ScopeWindow window(scope_program::openSource);
        window.setSoundInput(audio::systemSoundInput());
        if (capture::kernelIrAvailable()) {
            window.setLircOpener(capture::openLircDevice);
        }
        window.show();
        window.start(a);
        status = QApplication::exec();
    }
    return stop.finish(status);
}
