// SPDX-License-Identifier: MIT
// Stop signals on Linux: SIGTERM, SIGINT and SIGHUP are blocked in every thread and taken by
// one watching thread with sigwait, so that no handler ever interrupts the program. A signal
// the program was started with ignored (nohup's SIGHUP) stays ignored.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "ending/stop_signals.h"

namespace ending {

namespace {

constexpr int kSignalExitBase = 128;  // a shell's status for a program ended by a signal

// The stop signals the program was not started with ignored: a blocked signal is queued on
// Linux even when ignored, so an ignored one (nohup's SIGHUP) is left alone, not watched.
sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction current {};
        const bool ignored = sigaction(signal, nullptr, &current) == 0 &&
                             (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
        if (!ignored) {
            sigaddset(&set, signal);
        }
    }
    return set;
}

// One of the watched signals, to wake the watcher when it is to end; 0 for none.
int wakeSignalOf(const sigset_t& set) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        if (sigismember(&set, signal) == 1) {
            return signal;
        }
    }
    return 0;
}

// The constructing thread's mask before the stop signals were blocked, and the signal that
// wakes the watcher (one of each per program).
sigset_t savedMask;
int wakeSignal = 0;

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
    wakeSignal = wakeSignalOf(set);
    pthread_sigmask(SIG_BLOCK, &set, &savedMask);
    if (wakeSignal == 0) {
        return;  // all three ignored: nothing to watch
    }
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
    if (watcher_.joinable()) {
        // Wakes the watcher alone: blocked there, the signal only ends its sigwait.
        pthread_kill(watcher_.native_handle(), wakeSignal);
        watcher_.join();
    }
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
