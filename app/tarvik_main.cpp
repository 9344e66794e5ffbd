// SPDX-License-Identifier: MIT
// tarvik: the window on the real port library, a serial port's lines and the system clock.
#include <QApplication>
#include <QString>

#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "tarvik/version.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvik"));
    QApplication::setApplicationVersion(QString::fromLatin1(tarvik::kVersion));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tarvik.Tarvik"));

    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort port(lines);
    ui::Form1 w(port);
    w.show();
    return QApplication::exec();
}
