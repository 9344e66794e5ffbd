// SPDX-License-Identifier: MIT
// What the two window programs, tarvik and tarvik-demo, do alike: their names, and the
// window on a port that the stop signals can end.
#pragma once

#include <QApplication>
#include <QString>

#include <optional>

#include "ending/stop_signals.h"
#include "portlines/port.h"
#include "ui/window_arguments.h"

namespace window_program {

// Answers --help and --version before Qt starts, so that they need no display: the exit
// status when the program ends here.
std::optional<int> answerInfo(int argc, char* argv[], ui::WindowProgram which);
// Once Qt has taken its own options out of the arguments: refuses any that are left, saying
// why; the exit status when the program ends here.
std::optional<int> refuseLeftOver(ui::WindowProgram which);

// Names the application: `program` on its version line, `desktopFile` the desktop's entry for
// it; its windows are titled "Tarvik".
void name(const QString& program, const QString& desktopFile);

// Shows the window on `port` until it is closed or the program is ended from outside
// (SIGTERM, Ctrl+C, a closed terminal): a decode or a trace that is running closes the port
// at its next call; an idle window quits its event loop, and the window closes the port as
// it goes. Gives the program's exit status.
int run(QApplication& app, ending::StopSignals& stop, portlines::Port& port);

}  // namespace window_program
