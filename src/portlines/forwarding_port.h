// SPDX-License-Identifier: MIT
// A Port that passes every call on to another Port: the base of the ports that watch the
// calls (a stop request, a measurement) or change a few of their answers, each overriding
// only what it looks at.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/port.h"

namespace portlines {

class ForwardingPort : public Port {
public:
    explicit ForwardingPort(Port& inner) : inner_(inner) {}

    std::int16_t OPENCOM(const std::string& portText) override {
        beforeEachCall();
        return inner_.OPENCOM(portText);
    }
    void CLOSECOM() override {
        beforeEachCall();
        inner_.CLOSECOM();
    }
    void TXD(std::int16_t level) override {
        beforeEachCall();
        inner_.TXD(level);
    }
    void RTS(std::int16_t level) override {
        beforeEachCall();
        inner_.RTS(level);
    }
    void DTR(std::int16_t level) override {
        beforeEachCall();
        inner_.DTR(level);
    }
    std::int16_t DCD() override {
        beforeEachCall();
        return inner_.DCD();
    }
    void TIMEINIT() override {
        beforeEachCall();
        inner_.TIMEINIT();
    }
    std::int32_t TIMEREAD() override {
        beforeEachCall();
        return inner_.TIMEREAD();
    }
    void TIMEINITUS() override {
        beforeEachCall();
        inner_.TIMEINITUS();
    }
    std::int32_t TIMEREADUS() override {
        beforeEachCall();
        return inner_.TIMEREADUS();
    }
    void DELAYUS(std::int32_t us) override {
        beforeEachCall();
        inner_.DELAYUS(us);
    }
    void REALTIME(std::int16_t on) override {
        beforeEachCall();
        inner_.REALTIME(on);
    }
    // A question about the line, not a call on it: the hook does not run, so that a watcher
    // that ends the program on a call can still be asked why the line went.
    std::string lineFailure() const override { return inner_.lineFailure(); }

protected:
    Port& inner() const { return inner_; }
    // Runs first in every routine that is not overridden: a watcher that looks at every
    // call alike overrides this alone.
    virtual void beforeEachCall() {}

private:
    Port& inner_;
};

}  // namespace portlines
