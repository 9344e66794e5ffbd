// SPDX-License-Identifier: MIT
// A Port that passes every call on to another Port: the base of ports that watch calls or
// change a few answers, each overriding only the routines it looks at.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/port.h"

namespace tarvik_test {

class ForwardingPort : public portlines::Port {
public:
    explicit ForwardingPort(portlines::Port& inner) : inner_(inner) {}

    std::int16_t OPENCOM(const std::string& portText) override { return inner_.OPENCOM(portText); }
    void CLOSECOM() override { inner_.CLOSECOM(); }
    void TXD(std::int16_t level) override { inner_.TXD(level); }
    void RTS(std::int16_t level) override { inner_.RTS(level); }
    void DTR(std::int16_t level) override { inner_.DTR(level); }
    std::int16_t DCD() override { return inner_.DCD(); }
    void TIMEINIT() override { inner_.TIMEINIT(); }
    std::int32_t TIMEREAD() override { return inner_.TIMEREAD(); }
    void TIMEINITUS() override { inner_.TIMEINITUS(); }
    std::int32_t TIMEREADUS() override { return inner_.TIMEREADUS(); }
    void DELAYUS(std::int32_t us) override { inner_.DELAYUS(us); }
    void REALTIME(std::int16_t on) override { inner_.REALTIME(on); }
    std::string lineFailure() const override { return inner_.lineFailure(); }

protected:
    portlines::Port& inner() { return inner_; }

private:
    portlines::Port& inner_;
};

}  // namespace tarvik_test
