// SPDX-License-Identifier: MIT
// What the two window programs, tarvik and tarvik-demo, do alike: their names, and the
// window on a port that the stop signals can end.
#pragma once

#include <QApplication>
#include <QString>

#include "ending/stop_signals.h"
#include "portlines/port.h"

namespace window_program {

// Names the application: `program` on its version line, `desktopFile` the desktop's entry for
// it; its windows are titled "Tarvik".
void name(const QString& program, const QString& desktopFile);

// Shows the window on `port` until it is closed or the program is ended from outside
// (SIGTERM, Ctrl+C, a closed terminal): a decode or a trace that is running closes the port
// at its next call; an idle window quits its event loop, and the window closes the port as
// it goes. Gives the program's exit status.
int run(QApplication& app, ending::StopSignals& stop, portlines::Port& port);

}  // namespace window_program
