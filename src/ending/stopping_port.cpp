// SPDX-License-Identifier: MIT
// The stopping port: one look at the stop request before each call, a load of one atomic.
#include "ending/stopping_port.h"

namespace ending {

// Forwards port calls to inner_ on the caller's thread, looking first for a stop request recorded
// by another thread. If there is one, inner_ is closed before endProgram, which never returns, so
// the pending call is dropped. CLOSECOM alone forwards before it looks.
void StoppingPort::stopIfAsked() {
    if (stop_.stopRequested()) {
        inner_.CLOSECOM();
        stop_.endProgram();
    }
}

std::int16_t StoppingPort::OPENCOM(const std::string& portText) {
    stopIfAsked();
    return inner_.OPENCOM(portText);
}

void StoppingPort::CLOSECOM() {
    // With a stop pending, inner_ gets CLOSECOM twice, here and in stopIfAsked, so it must accept
    // a repeated close.
    inner_.CLOSECOM();
    stopIfAsked();
}

void StoppingPort::TXD(std::int16_t level) {
    stopIfAsked();
    inner_.TXD(level);
}

void StoppingPort::RTS(std::int16_t level) {
    stopIfAsked();
    inner_.RTS(level);
}

void StoppingPort::DTR(std::int16_t level) {
    stopIfAsked();
    inner_.DTR(level);
}

std::int16_t StoppingPort::DCD() {
    stopIfAsked();
    return inner_.DCD();
}

void StoppingPort::TIMEINIT() {
    stopIfAsked();
    inner_.TIMEINIT();
}

std::int32_t StoppingPort::TIMEREAD() {
    stopIfAsked();
    return inner_.TIMEREAD();
}

void StoppingPort::TIMEINITUS() {
    stopIfAsked();
    inner_.TIMEINITUS();
}

std::int32_t StoppingPort::TIMEREADUS() {
    stopIfAsked();
    return inner_.TIMEREADUS();
}

void StoppingPort::DELAYUS(std::int32_t us) {
    // A stop that arrives during the delay is acted on only at the next port call.
    stopIfAsked();
    inner_.DELAYUS(us);
}

void StoppingPort::REALTIME(std::int16_t on) {
    stopIfAsked();
    inner_.REALTIME(on);
}

}  // namespace ending
