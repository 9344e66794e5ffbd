// SPDX-License-Identifier: MIT
// The port a program uses once it has StopSignals: every call passes on to the real port,
// and the first call after a stop request closes that port instead and ends the program, so
// that a decode or a trace polling the line ends within one call.
#pragma once

#include <cstdint>
#include <string>

#include "ending/stop_signals.h"
#include "portlines/port.h"

namespace ending {

class StoppingPort final : public portlines::Port {
public:
    StoppingPort(portlines::Port& inner, StopSignals& stop) : inner_(inner), stop_(stop) {}

    std::int16_t OPENCOM(const std::string& portText) override;
    void CLOSECOM() override;
    void TXD(std::int16_t level) override;
    void RTS(std::int16_t level) override;
    void DTR(std::int16_t level) override;
    std::int16_t DCD() override;
    void TIMEINIT() override;
    std::int32_t TIMEREAD() override;
    void TIMEINITUS() override;
    std::int32_t TIMEREADUS() override;
    void DELAYUS(std::int32_t us) override;
    void REALTIME(std::int16_t on) override;
    std::string lineFailure() const override { return inner_.lineFailure(); }

private:
    // Closes the port and ends the program when a stop was requested.
    void stopIfAsked();

    portlines::Port& inner_;
    StopSignals& stop_;
};

}  // namespace ending
