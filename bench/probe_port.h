// SPDX-License-Identifier: MIT
// A Port that passes every call on to another Port and measures, on the monotonic clock,
// how long the caller went between calls and how far each call ran over what it asked for:
// the stalls that turn into timing errors of a decode or a trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "portlines/forwarding_port.h"
#include "portlines/port.h"

namespace bench {

// What one measuring window saw; times in nanoseconds.
struct ProbeWindow {
    static constexpr std::int64_t kStallNs = 20'000;          // a stall: over 20 µs
    static constexpr std::int64_t kLongStallNs = 10'000'000;  // the size of a throttling stop
    static constexpr std::size_t kKeptLongStalls = 16;

    struct LongStall {
        std::int64_t atNs;  // from the window's start
        std::int64_t lengthNs;
    };

    std::int64_t calls = 0;
    std::int64_t firstPollNs = -1;   // when the first DCD reading began, on the monotonic clock
    std::int64_t maxGapNs = 0;       // from the end of one call to the start of the next
    std::int64_t maxExcessNs = 0;    // DELAYUS(n) beyond n, any other call's whole duration
    std::int64_t maxPollGapNs = 0;   // between two DCD readings, beyond the delays asked for
    std::int64_t stalls = 0;         // gaps and excesses over kStallNs
    std::int64_t longStalls = 0;     // ... over kLongStallNs
    std::int64_t maxRealTimeNs = 0;  // the longest REALTIME call (not counted as a stall)
    std::vector<LongStall> firstLongStalls;
};

class ProbePort final : public portlines::ForwardingPort {
public:
    explicit ProbePort(portlines::Port& inner) : ForwardingPort(inner) {}

    // Whether REALTIME is passed on; when not, real-time mode simply stays off.
    void setRealTimePassed(bool passed) { realTimePassed_ = passed; }
    // Starts a new window; the time before it is not counted.
    void startWindow();
    const ProbeWindow& window() const { return window_; }

    // The routines of the timed loops are measured; the others pass on unmeasured.
    std::int16_t DCD() override;
    void TIMEINIT() override;
    std::int32_t TIMEREAD() override;
    void TIMEINITUS() override;
    std::int32_t TIMEREADUS() override;
    void DELAYUS(std::int32_t us) override;
    void REALTIME(std::int16_t on) override;

private:
    // Called at the start and the end of each measured call; requestedNs is the time the
    // call itself asked for (a delay), not counted as excess.
    std::int64_t enter();
    void leave(std::int64_t startNs, std::int64_t requestedNs, bool isPoll);
    void noteStall(std::int64_t atNs, std::int64_t lengthNs);

    bool realTimePassed_ = true;
    ProbeWindow window_;
    std::int64_t windowStartNs_ = 0;
    std::int64_t lastEndNs_ = -1;      // -1: no call yet in this window
    std::int64_t lastPollEndNs_ = -1;  // the end of the last DCD reading
    std::int64_t requestedSincePollNs_ = 0;
};

}  // namespace bench
