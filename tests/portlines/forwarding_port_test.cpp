// SPDX-License-Identifier: MIT
// The forwarding port: each routine reaches the same routine of the port behind it with its
// argument and answer, the watcher's hook runs once before each call, and the line's failure
// is passed on without a call on the line.
#include "portlines/forwarding_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/recording_port.h"

namespace portlines {
namespace {

// Counts the calls it watches, and what the port behind had been asked at each one.
class CountingPort final : public ForwardingPort {
public:
    explicit CountingPort(tarvik_test::RecordingPort& inner)
        : ForwardingPort(inner), recording_(inner) {}
    int hooks = 0;
    std::vector<std::size_t> callsBeforeHook;

private:
    void beforeEachCall() override {
        ++hooks;
        callsBeforeHook.push_back(recording_.calls.size());
    }
    tarvik_test::RecordingPort& recording_;
};

struct RoutineCase {
    const char* name;
    std::function<std::int32_t(Port&)> call;
    const char* recorded;
    std::int32_t answer;
};

TEST(ForwardingPortTest, EachRoutineReachesTheSameRoutineBehindIt) {
    const RoutineCase cases[] = {
        {"OPENCOM", [](Port& p) { return p.OPENCOM("COM2: baud=9600 data=8 parity=N stop=1"); },
         "OPENCOM(COM2: baud=9600 data=8 parity=N stop=1)", 7},
        {"CLOSECOM", [](Port& p) { return p.CLOSECOM(), 0; }, "CLOSECOM()", 0},
        {"TXD", [](Port& p) { return p.TXD(1), 0; }, "TXD(1)", 0},
        {"RTS", [](Port& p) { return p.RTS(0), 0; }, "RTS(0)", 0},
        {"DTR", [](Port& p) { return p.DTR(1), 0; }, "DTR(1)", 0},
        {"DCD", [](Port& p) { return p.DCD(); }, "DCD()", 0},
        {"TIMEINIT", [](Port& p) { return p.TIMEINIT(), 0; }, "TIMEINIT()", 0},
        {"TIMEREAD", [](Port& p) { return p.TIMEREAD(); }, "TIMEREAD()", 321},
        {"TIMEINITUS", [](Port& p) { return p.TIMEINITUS(), 0; }, "TIMEINITUS()", 0},
        {"TIMEREADUS", [](Port& p) { return p.TIMEREADUS(); }, "TIMEREADUS()", 10},
        {"DELAYUS", [](Port& p) { return p.DELAYUS(250), 0; }, "DELAYUS(250)", 0},
        {"REALTIME", [](Port& p) { return p.REALTIME(kRealTimeOff), 0; }, "REALTIME(0)", 0},
    };
    for (const RoutineCase& c : cases) {
        tarvik_test::RecordingPort inner;
        inner.openResults["COM2: baud=9600 data=8 parity=N stop=1"] = 7;
        inner.timeReadResult = 321;
        inner.level = [](std::int64_t) -> std::int16_t { return kBurstLevel; };
        if (std::string(c.name) == "TIMEREADUS") {
            inner.TIMEINITUS();  // the timer then reads one call's 10 µs later
            inner.calls.clear();
        }
        CountingPort port(inner);
        EXPECT_EQ(c.call(port), c.answer) << c.name;
        EXPECT_EQ(inner.calls, std::vector<std::string>{c.recorded}) << c.name;
        EXPECT_EQ(port.hooks, 1) << c.name;
        EXPECT_EQ(port.callsBeforeHook, std::vector<std::size_t>{0}) << c.name << ": hook after";
    }
}

// A line that says why it went, as a serial line whose device was unplugged does.
class FailedLinePort final : public Port {
public:
    explicit FailedLinePort(std::string failure) : failure_(std::move(failure)) {}
    std::int16_t OPENCOM(const std::string&) override { return 0; }
    void CLOSECOM() override {}
    void TXD(std::int16_t) override {}
    void RTS(std::int16_t) override {}
    void DTR(std::int16_t) override {}
    std::int16_t DCD() override { return kIdleLevel; }
    void TIMEINIT() override {}
    std::int32_t TIMEREAD() override { return 0; }
    void TIMEINITUS() override {}
    std::int32_t TIMEREADUS() override { return 0; }
    void DELAYUS(std::int32_t) override {}
    void REALTIME(std::int16_t) override {}
    std::string lineFailure() const override { return failure_; }

private:
    std::string failure_;
};

class HookCountingPort final : public ForwardingPort {
public:
    using ForwardingPort::ForwardingPort;
    int hooks = 0;

private:
    void beforeEachCall() override { ++hooks; }
};

TEST(ForwardingPortTest, TheLinesFailureIsPassedOnWithoutTheHook) {
    struct Case {
        const char* name;
        const char* failure;
    };
    const Case cases[] = {
        {"a line that went away", "Input/output error"},
        {"a line that is well", ""},
    };
    for (const Case& c : cases) {
        FailedLinePort inner(c.failure);
        HookCountingPort port(inner);
        EXPECT_EQ(port.lineFailure(), c.failure) << c.name;
        EXPECT_EQ(port.hooks, 0) << c.name;
    }
}

}  // namespace
}  // namespace portlines
