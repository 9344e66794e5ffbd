// SPDX-License-Identifier: MIT
// How a program that holds a port ends when it is told to from outside: SIGTERM, SIGINT and
// SIGHUP (on Windows the console's control events) become a request that the program's own
// thread acts on, closing the port where it is owned; no signal handler runs program code.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace ending {

// One per program, made first in main, before any other thread starts (on Linux every later
// thread inherits the blocked signals, so that only the watching thread receives them).
//
//   int main() {
//       ending::StopSignals stop;                 // first
//       portlines::SerialLines lines;
//       portlines::SystemPort system(lines);
//       ending::StoppingPort port(system, stop);  // what the program uses
//       stop.onStop([&] { /* ask an idle event loop to quit, if there is one */ });
//       ...                                          // port.CLOSECOM() when done, as always
//       return stop.finish(status);
//   }
//
// A busy loop on the port ends at its next port call (StoppingPort closes the port and ends
// the program); an event loop ends when onStop's callback asks it to, and the program then
// closes the port as it would on any exit. A second stop signal ends the program at once.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Called on the watching thread when a stop signal arrives, or at once if one already
    // has. It must only ask the program's thread to stop (for Qt, a queued quit); the port
    // belongs to that thread.
    void onStop(std::function<void()> ask);

    bool stopRequested() const { return signal_.load(std::memory_order_acquire) != 0; }
    // The signal that asked the program to stop; 0 while none has.
    int signalNumber() const { return signal_.load(std::memory_order_acquire); }

    // Ends the program after a stop request as the signal would have ended it had nothing
    // caught it (so that the parent sees the signal), after flushing standard output. The
    // caller has closed its port.
    [[noreturn]] void endProgram();

    // At the end of main: status when no stop was requested, else it does not return but
    // ends the program as endProgram does.
    int finish(int status);

    // Records a stop request and passes it on to the onStop callback; false when one was
    // recorded before. Called by the platform's watcher.
    bool requestStop(int signal);

private:
    void startWatching();
    void stopWatching();

    std::atomic<int> signal_{0};
    std::mutex mutex_;  // guards ask_
    std::function<void()> ask_;
    std::thread watcher_;
    std::atomic<bool> leaving_{false};
};

}  // namespace ending
