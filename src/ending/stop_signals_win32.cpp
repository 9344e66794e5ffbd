// SPDX-License-Identifier: MIT
// Stop signals on Windows: the console's control events. The system runs the handler on a
// thread of its own; Ctrl+C and Ctrl+Break become a stop request (a second one ends the
// program at once), and for a closing console, a logoff or a shutdown the handler waits a
// moment, since the system ends the process as soon as it returns.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ending/stop_signals.h"

namespace ending {

namespace {

constexpr int kSignalExitBase = 128;
// Less than the five seconds after which Windows ends a process whose console closes.
constexpr DWORD kCloseGraceMs = 4'000;

StopSignals* instance = nullptr;  // one per program

BOOL WINAPI onControlEvent(DWORD event) {
    if (instance == nullptr) {
        return FALSE;
    }
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (!instance->requestStop(interrupt ? SIGINT : SIGTERM) && interrupt) {
        return FALSE;  // asked twice: the system's own handler ends the program
    }
    if (!interrupt) {
        Sleep(kCloseGraceMs);  // the program's thread closes its port and ends meanwhile
    }
    return TRUE;
}

}  // namespace

void StopSignals::startWatching() {
    instance = this;
    SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void StopSignals::stopWatching() {
    SetConsoleCtrlHandler(onControlEvent, FALSE);
    instance = nullptr;
}

void StopSignals::endProgram() {
    std::fflush(nullptr);
    const int signal = signalNumber();
    std::_Exit(signal == 0 ? EXIT_FAILURE : kSignalExitBase + signal);
}

}  // namespace ending
