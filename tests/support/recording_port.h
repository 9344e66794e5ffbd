// SPDX-License-Identifier: MIT
// A port library for the window's tests: records every call in order and answers from a
// script, on the simulated line's virtual clock, which every call moves on.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "portlines/port.h"
#include "portlines/sim_port.h"
#include "portlines/timeline.h"

namespace tarvik_test {

class RecordingPort final : public portlines::Port {
public:
    // "OPENCOM(port text)", "TXD(1)", "CLOSECOM()", ... in the order they were made.
    std::vector<std::string> calls;
    // OPENCOM's answer for each port text; a text not listed gives 0.
    std::map<std::string, std::int16_t> openResults;
    // The level DCD reads at a virtual time in microseconds.
    std::function<std::int16_t(std::int64_t)> level = [](std::int64_t) -> std::int16_t {
        return portlines::kIdleLevel;
    };
    // What the coarse timer reads, whatever the time.
    std::int32_t timeReadResult = 500;

    RecordingPort() : clock_(line_) {
        clock_.setLogging(false);
        setUsPerCall(10);
    }
    RecordingPort(const RecordingPort&) = delete;
    RecordingPort& operator=(const RecordingPort&) = delete;

    // How far the virtual clock moves on at each call.
    void setUsPerCall(std::int64_t us) { clock_.setCallCostNs(us * kNsPerUs); }

    // Runs once, at the next call and before it is answered.
    void atNextCall(std::function<void()> check) { atNextCall_ = std::move(check); }

    std::int16_t OPENCOM(const std::string& portText) override {
        record("OPENCOM(" + portText + ")");
        clock_.OPENCOM(portText);  // for the call's time; the script gives the answer
        const auto found = openResults.find(portText);
        return found == openResults.end() ? std::int16_t{0} : found->second;
    }
    void CLOSECOM() override {
        record("CLOSECOM()");
        clock_.CLOSECOM();
    }
    void TXD(std::int16_t on) override {
        record("TXD(" + std::to_string(on) + ")");
        clock_.TXD(on);
    }
    void RTS(std::int16_t on) override {
        record("RTS(" + std::to_string(on) + ")");
        clock_.RTS(on);
    }
    void DTR(std::int16_t on) override {
        record("DTR(" + std::to_string(on) + ")");
        clock_.DTR(on);
    }
    std::int16_t DCD() override {
        record("DCD()");
        return clock_.DCD();
    }
    void TIMEINIT() override {
        record("TIMEINIT()");
        clock_.TIMEINIT();
    }
    std::int32_t TIMEREAD() override {
        record("TIMEREAD()");
        clock_.TIMEREAD();
        return timeReadResult;
    }
    void TIMEINITUS() override {
        record("TIMEINITUS()");
        clock_.TIMEINITUS();
    }
    std::int32_t TIMEREADUS() override {
        record("TIMEREADUS()");
        return clock_.TIMEREADUS();
    }
    void DELAYUS(std::int32_t us) override {
        record("DELAYUS(" + std::to_string(us) + ")");
        clock_.DELAYUS(us);
    }
    void REALTIME(std::int16_t on) override {
        record("REALTIME(" + std::to_string(on) + ")");
        clock_.REALTIME(on);
    }

private:
    static constexpr std::int64_t kNsPerUs = 1'000;

    // The scripted level, read at the virtual clock's time.
    class ScriptedLine final : public portlines::LevelSource {
    public:
        explicit ScriptedLine(const RecordingPort& port) : port_(port) {}
        std::int16_t levelAt(std::int64_t timeNs) const override {
            return port_.level(timeNs / kNsPerUs);
        }

    private:
        const RecordingPort& port_;
    };

    void record(std::string call) {
        if (atNextCall_) {
            const std::function<void()> check = std::move(atNextCall_);
            atNextCall_ = nullptr;
            check();
        }
        calls.push_back(std::move(call));
    }

    std::function<void()> atNextCall_;
    ScriptedLine line_{*this};
    portlines::SimPort clock_;
};

}  // namespace tarvik_test
