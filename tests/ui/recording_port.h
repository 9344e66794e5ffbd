// A port library for the window's tests: records every call in order and answers from a
// script, with a virtual microsecond clock that every call moves on.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "portlines/port.h"

class RecordingPort final : public portlines::Port {
public:
    // "OPENCOM(port text)", "TXD(1)", "CLOSECOM()", ... in the order they were made.
    std::vector<std::string> calls;
    // OPENCOM's answer for each port text; a text not listed gives 0.
    std::map<std::string, std::int16_t> openResults;
    // The level DCD reads at a virtual time in microseconds.
    std::function<std::int16_t(std::int64_t)> level = [](std::int64_t) -> std::int16_t {
        return 1;
    };
    // What the coarse timer reads, whatever the time.
    std::int32_t timeReadResult = 500;
    // How far the virtual clock moves on at each call.
    std::int64_t usPerCall = 10;

    // Runs once, at the next call and before it is answered.
    void atNextCall(std::function<void()> check) { atNextCall_ = std::move(check); }

    std::int16_t OPENCOM(const std::string& portText) override {
        record("OPENCOM(" + portText + ")");
        const auto found = openResults.find(portText);
        return found == openResults.end() ? std::int16_t{0} : found->second;
    }
    void CLOSECOM() override { record("CLOSECOM()"); }
    void TXD(std::int16_t on) override { record("TXD(" + std::to_string(on) + ")"); }
    void RTS(std::int16_t on) override { record("RTS(" + std::to_string(on) + ")"); }
    void DTR(std::int16_t on) override { record("DTR(" + std::to_string(on) + ")"); }
    std::int16_t DCD() override {
        record("DCD()");
        return level(nowUs_);
    }
    void TIMEINIT() override { record("TIMEINIT()"); }
    std::int32_t TIMEREAD() override {
        record("TIMEREAD()");
        return timeReadResult;
    }
    void TIMEINITUS() override {
        record("TIMEINITUS()");
        fineStartUs_ = nowUs_;
    }
    std::int32_t TIMEREADUS() override {
        record("TIMEREADUS()");
        const std::int64_t elapsed = nowUs_ - fineStartUs_;
        constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(elapsed < kLargest ? elapsed : kLargest);
    }
    void DELAYUS(std::int32_t us) override {
        record("DELAYUS(" + std::to_string(us) + ")");
        nowUs_ += us;
    }
    void REALTIME(std::int16_t on) override { record("REALTIME(" + std::to_string(on) + ")"); }

private:
    void record(std::string call) {
        if (atNextCall_) {
            const std::function<void()> check = std::move(atNextCall_);
            atNextCall_ = nullptr;
            check();
        }
        calls.push_back(std::move(call));
        nowUs_ += usPerCall;
    }

    std::function<void()> atNextCall_;
    std::int64_t nowUs_ = 0;
    std::int64_t fineStartUs_ = 0;
};
