// SPDX-License-Identifier: MIT
// tarvik: the window on the real port library, a serial port's lines and the system clock.
#include <QApplication>
#include <QMetaObject>
#include <QString>

#include "ending/stop_signals.h"
#include "ending/stopping_port.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    ending::StopSignals stop;  // before Qt starts any thread
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));

    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort system(lines);
    // Ended from outside (SIGTERM, Ctrl+C, a closed terminal): a decode or a trace that is
    // running closes the port at its next call; an idle window quits its event loop, and the
    // window closes the port as it goes.
    ending::StoppingPort port(system, stop);
    stop.onStop(
        [&app] { QMetaObject::invokeMethod(&app, &QApplication::quit, Qt::QueuedConnection); });
    int status = 0;
    {
        ui::Form1 w(port);
        w.show();
        status = QApplication::exec();
    }  // the window closes the port as it goes, whether it was closed or told to stop
    return stop.finish(status);
}
