// SPDX-License-Identifier: MIT
// The simulated line: a Port on a virtual clock whose DCD reads a level source.
#include "portlines/sim_port.h"

#include <utility>

#include "portlines/port_text.h"
#include "portlines/system_clock.h"

namespace portlines {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;

}  // namespace

const char* routineName(Routine routine) {
    switch (routine) {
        case Routine::OPENCOM:
            return "OPENCOM";
        case Routine::CLOSECOM:
            return "CLOSECOM";
        case Routine::TXD:
            return "TXD";
        case Routine::RTS:
            return "RTS";
        case Routine::DTR:
            return "DTR";
        case Routine::DCD:
            return "DCD";
        case Routine::TIMEINIT:
            return "TIMEINIT";
        case Routine::TIMEREAD:
            return "TIMEREAD";
        case Routine::TIMEINITUS:
            return "TIMEINITUS";
        case Routine::TIMEREADUS:
            return "TIMEREADUS";
        case Routine::DELAYUS:
            return "DELAYUS";
        case Routine::REALTIME:
            return "REALTIME";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "?";
}

// line_ refers to this object's own member, so ownTimeline_ must stay declared before line_ in the
// class to be built first.
SimPort::SimPort(Timeline timeline) : ownTimeline_(std::move(timeline)), line_(ownTimeline_) {}

SimPort::SimPort(const LevelSource& line) : line_(line) {}

// Runs before the caller's time step, so the logged time is the start of the call.
void SimPort::record(Routine routine, std::int32_t value) {
    if (logging_) {
        log_.push_back(Call{routine, value, nowNs_});
    }
}

// Stays in force for every later OPENCOM, whose text is then no longer parsed.
void SimPort::setOpenResult(std::int16_t result) {
    hasOpenResult_ = true;
    openResult_ = result;
}

std::int16_t SimPort::OPENCOM(const std::string& portText) {
    record(Routine::OPENCOM, 0);
    std::int16_t result = kOpenFailed;
    if (hasOpenResult_) {
        result = openResult_;
    } else {
        result = parsePortText(portText).has_value() ? kOpened : kOpenFailed;
    }
    // A failed attempt changes neither field: a port opened earlier stays open under its old text.
    if (result != kOpenFailed) {
        open_ = true;
        openedText_ = portText;
    }
    spend();
    return result;
}

// Counts every call, even on a closed port, and leaves openedText_ readable.
void SimPort::CLOSECOM() {
    record(Routine::CLOSECOM, 0);
    ++closeCount_;
    open_ = false;
    spend();
}

void SimPort::TXD(std::int16_t level) {
    record(Routine::TXD, level);
    txd_ = level;
    spend();
}

void SimPort::RTS(std::int16_t level) {
    record(Routine::RTS, level);
    rts_ = level;
    spend();
}

void SimPort::DTR(std::int16_t level) {
    record(Routine::DTR, level);
    dtr_ = level;
    spend();
}

std::int16_t SimPort::DCD() {
    // Sampled before the call's cost is spent: at 5000 ns with the default cost, this reads the
    // level at 5000 and the next call reads at 6000.
    const std::int16_t level = line_.levelAt(nowNs_);
    record(Routine::DCD, level);
    spend();
    return level;
}

void SimPort::TIMEINIT() {
    record(Routine::TIMEINIT, 0);
    coarseStartNs_ = nowNs_;
    spend();
}

std::int32_t SimPort::TIMEREAD() {
    const std::int32_t units = elapsedUnits(coarseStartNs_, nowNs_, SystemClock::kCoarseUnitNs);
    record(Routine::TIMEREAD, units);
    spend();
    return units;
}

void SimPort::TIMEINITUS() {
    record(Routine::TIMEINITUS, 0);
    // The start precedes this call's own cost, which the timer therefore includes: TIMEINITUS,
    // DELAYUS(5), TIMEREADUS gives 6 at the default cost.
    fineStartNs_ = nowNs_;
    spend();
}

std::int32_t SimPort::TIMEREADUS() {
    const std::int32_t us = elapsedUnits(fineStartNs_, nowNs_, SystemClock::kMicrosecondNs);
    record(Routine::TIMEREADUS, us);
    spend();
    return us;
}

void SimPort::DELAYUS(std::int32_t us) {
    record(Routine::DELAYUS, us);
    if (us > 0) {
        // Widened first, since 5,000,000 us is already 5,000,000,000 ns, too large for 32 bits. No
        // call cost is added.
        nowNs_ += static_cast<std::int64_t>(us) * kNsPerUs;
    }
}

void SimPort::REALTIME(std::int16_t on) {
    record(Routine::REALTIME, on);
    // Any nonzero value, -1 or 1, switches it on; virtual time runs the same either way.
    realTime_ = on != 0;
    spend();
}

}  // namespace portlines
