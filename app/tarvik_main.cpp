// SPDX-License-Identifier: MIT
// tarvik: the window on the real port library, a serial port's lines and the system clock.
#include <QApplication>
#include <QString>
#include <optional>

#include "ending/stop_signals.h"
#include "portlines/serial_lines.h"
#include "portlines/system_port.h"
#include "window_program.h"

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered =
            window_program::answerInfo(argc, argv, ui::WindowProgram::Tarvik)) {
        return *answered;
    }
    ending::StopSignals stop;  // before Qt starts any thread
    QApplication app(argc, argv);
    window_program::name(QStringLiteral("tarvik"), QStringLiteral("io.github.tarvik.Tarvik"));
    if (const std::optional<int> refused =
            window_program::refuseLeftOver(ui::WindowProgram::Tarvik)) {
        return *refused;
    }

    // Declared before the window, so that the port is still there when the window closes it.
    portlines::SerialLines lines;
    portlines::SystemPort system(lines);
    return window_program::run(app, stop, system);
}
