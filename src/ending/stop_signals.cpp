// SPDX-License-Identifier: MIT
// The stop request and its callback, the same on every platform.
#include <cstdio>
#include <utility>

#include "ending/stop_signals.h"

namespace ending {

StopSignals::StopSignals() {
    startWatching();
}

StopSignals::~StopSignals() {
    stopWatching();
}

void StopSignals::onStop(std::function<void()> ask) {
    std::function<void()> now;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ask_ = std::move(ask);
        now = ask_;
    }
    if (now && stopRequested()) {
        now();  // the signal came before the callback
    }
}

bool StopSignals::requestStop(int signal) {
    int none = 0;
    if (!signal_.compare_exchange_strong(none, signal, std::memory_order_acq_rel)) {
        return false;
    }
    std::function<void()> ask;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ask = ask_;
    }
    if (ask) {
        ask();
    }
    return true;
}

int StopSignals::finish(int status) {
    if (stopRequested()) {
        endProgram();
    }
    return status;
}

}  // namespace ending
