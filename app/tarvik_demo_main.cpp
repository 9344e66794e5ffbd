// SPDX-License-Identifier: MIT
// tarvik-demo: the window on a virtual receiver lit by a virtual remote control, so that the
// tool can be tried without hardware. The window is the same as in tarvik.
#include <QApplication>
#include <QString>

#include "demo/virtual_remote.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik-demo"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.TarvikDemo"));

    // Declared before the window, so that the port is still there when the window closes it.
    demo::VirtualRemote remote;
    portlines::SystemClock time;
    demo::VirtualReceiver receiver(remote, time);
    portlines::SystemPort port(receiver);
    ui::Form1 w(port);
    w.show();
    return QApplication::exec();
}
