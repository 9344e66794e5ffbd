// SPDX-License-Identifier: MIT
// The port library on real hardware: port texts parsed, lines from a Lines backend,
// timing from the system clock.
#pragma once

#include "portlines/lines.h"
#include "portlines/port.h"
#include "portlines/system_clock.h"

namespace portlines {

class SystemPort final : public Port {
public:
    explicit SystemPort(Lines& lines) : lines_(lines) {}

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
    std::string lineFailure() const override { return lines_.failure(); }

    SystemClock& clock() { return clock_; }
    // What the last OPENCOM came to (a port text that is none: its settings refused).
    OpenResult lastOpenResult() const { return lastOpenResult_; }

private:
    Lines& lines_;
    OpenResult lastOpenResult_ = OpenResult::NotFound;
    SystemClock clock_;
};

}  // namespace portlines
