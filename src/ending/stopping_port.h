// SPDX-License-Identifier: MIT
// The port a program uses once it has StopSignals: every call passes on to the real port,
// and the first call after a stop request closes that port instead and ends the program, so
// that a decode or a trace polling the line ends within one call.
#pragma once

#include "ending/stop_signals.h"
#include "portlines/forwarding_port.h"

namespace ending {

class StoppingPort final : public portlines::ForwardingPort {
public:
    StoppingPort(portlines::Port& inner, StopSignals& stop) : ForwardingPort(inner), stop_(stop) {}

private:
    // Closes the port and ends the program when a stop was requested.
    void beforeEachCall() override;

    StopSignals& stop_;
};

}  // namespace ending
