// SPDX-License-Identifier: MIT
// tarvik: the window on the real port library, a serial port's lines and the system clock.
#include <QApplication>
#include <QString>

#include "ending/stop_signals.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "window_program.h"

int main(int argc, char* argv[]) {
    ending::StopSignals stop;  // before Qt starts any thread
    QApplication app(argc, argv);
    window_program::name(QStringLiteral("tarvik"), QStringLiteral("io.github.tarvik.Tarvik"));

    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort system(lines);
    return window_program::run(app, stop, system);
}
