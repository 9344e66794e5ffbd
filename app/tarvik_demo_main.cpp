// SPDX-License-Identifier: MIT
// tarvik-demo: the window on a virtual receiver lit by a virtual remote control, so that the
// tool can be tried without hardware. The window is the same as in tarvik.
#include <QApplication>
#include <QString>
#include <optional>

#include "demo/virtual_remote.h"
#include "ending/stop_signals.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"
#include "window_program.h"

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered =
            window_program::answerInfo(argc, argv, ui::WindowProgram::Demo)) {
        return *answered;
    }
    ending::StopSignals stop;  // before Qt starts any thread
    QApplication app(argc, argv);
    window_program::name(QStringLiteral("tarvik-demo"),
                         QStringLiteral("io.github.tarvik.TarvikDemo"));
    if (const std::optional<int> refused =
            window_program::refuseLeftOver(ui::WindowProgram::Demo)) {
        return *refused;
    }

    // Declared before the window, so that the port is still there when the window closes it.
    demo::VirtualRemote remote;
    portlines::SystemClock time;
    demo::VirtualReceiver receiver(remote, time);
    portlines::SystemPort system(receiver);
    return window_program::run(app, stop, system);
}
