// SPDX-License-Identifier: MIT
// The window programs' names and their window, ended by the window or the stop signals.
#include "window_program.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "ending/stopping_port.h"
#include "options/parser.h"
#include "tarvik/version.h"
#include "ui/form1.h"

namespace window_program {

namespace {

constexpr int kBadArgument = 2;

}  // namespace

std::optional<int> answerInfo(int argc, char* argv[], ui::WindowProgram which) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const options::Info info = options::infoAsked(arguments);
    if (info == options::Info::None) {
        return std::nullopt;
    }
    std::fputs(options::infoText(ui::windowProgram(which), info).c_str(), stdout);
    return 0;
}

std::optional<int> refuseLeftOver(ui::WindowProgram which) {
    std::vector<std::string> arguments;
    const QStringList left = QApplication::arguments();
    for (qsizetype i = 1; i < left.size(); ++i) {
        arguments.push_back(left[i].toStdString());
    }
    const std::string error = ui::windowArgumentsError(which, arguments);
    if (error.empty()) {
        return std::nullopt;
    }
    const std::string& name = ui::windowProgram(which).name;
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name.c_str(), error.c_str(), name.c_str());
    return kBadArgument;
}

void name(const QString& program, const QString& desktopFile) {
    QApplication::setApplicationName(program);
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    QGuiApplication::setDesktopFileName(desktopFile);
}

int run(QApplication& app, ending::StopSignals& stop, portlines::Port& port) {
    // Declared before the window, so that it is still there when the window closes it.
    ending::StoppingPort stopping(port, stop);
    stop.onStop(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    int status = 0;
    {
        ui::Form1 w(stopping);
        w.show();
        status = QApplication::exec();
    }  // the window closes the port as it goes, whether it was closed or told to stop
    return stop.finish(status);
}

}  // namespace window_program
