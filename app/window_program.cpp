// SPDX-License-Identifier: MIT
// The window programs' names and their window, ended by the window or the stop signals.
#include "window_program.h"

#include <QGuiApplication>
#include <QMetaObject>

#include "ending/stopping_port.h"
#include "tarvik/version.h"
#include "ui/form1.h"

namespace window_program {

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
