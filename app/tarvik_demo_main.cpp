// SPDX-License-Identifier: MIT
// tarvik-demo: the window on a virtual receiver lit by a virtual remote control, so that the
// tool can be tried without hardware. The window is the same as in tarvik.
#include <QApplication>
#include <QMetaObject>
#include <QString>

#include "demo/virtual_remote.h"
#include "ending/stop_signals.h"
#include "ending/stopping_port.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    ending::StopSignals stop;  // before Qt starts any thread
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-demo"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.TarvikDemo"));

    // Declared before the window, so that the port is still there when the window closes it.
    demo::VirtualRemote remote;
    portlines::SystemClock time;
    demo::VirtualReceiver receiver(remote, time);
    portlines::SystemPort system(receiver);
    // Ended from outside, as tarvik: the port closes at the next call or as the window goes.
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
