// SPDX-License-Identifier: MIT
// Stop signals on Linux: SIGTERM, SIGINT and SIGHUP are blocked in every thread and taken by
// one watching thread with sigwait, so that no handler ever interrupts the program. A signal
// the program was started with ignored (nohup's SIGHUP) is never delivered and stays ignored.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ending/stop_signals.h"

namespace ending {

namespace {

constexpr int kSignalExitBase = 128;  // a shell's status for a program ended by a signal

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The constructing thread's mask before the stop signals were blocked (one per program).
sigset_t savedMask;

// Ends the process by the signal's default action, from the calling thread.
[[noreturn]] void dieBy(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
    _exit(kSignalExitBase + signal);  // only if the signal did not end it
}

}  // namespace

void StopSignals::startWatching() {
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, &savedMask);
    watcher_ = std::thread([this, set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0) {
                continue;
            }
            if (leaving_.load(std::memory_order_acquire)) {
                return;
            }
            if (!requestStop(signal)) {
                // Asked twice: the program did not get to its port in time; end it now.
                dieBy(signal);
            }
        }
    });
}

void StopSignals::stopWatching() {
    leaving_.store(true, std::memory_order_release);
    // Wakes the watcher alone: blocked there, the signal only ends its sigwait.
    pthread_kill(watcher_.native_handle(), SIGHUP);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
}

void StopSignals::endProgram() {
    std::fflush(nullptr);
    const int signal = signalNumber();
    if (signal == 0) {
        std::_Exit(EXIT_FAILURE);
    }
    dieBy(signal);
}

}  // namespace ending
