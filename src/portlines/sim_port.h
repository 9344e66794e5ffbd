// SPDX-License-Identifier: MIT
// The simulated line: a Port on a virtual clock whose DCD follows a timeline of levels.
// Every routine call advances virtual time by a fixed cost, DELAYUS(n) by n microseconds,
// and each call is logged, so that timing logic can be tested exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portlines/port.h"
#include "portlines/time_source.h"
#include "portlines/timeline.h"

namespace portlines {

enum class Routine {
    OPENCOM,
    CLOSECOM,
    TXD,
    RTS,
    DTR,
    DCD,
    TIMEINIT,
    TIMEREAD,
    TIMEINITUS,
    TIMEREADUS,
    DELAYUS,
    REALTIME
};
const char* routineName(Routine routine);

// One routine call: its argument or its result (0 where it has neither) and the virtual
// time at which it was made.
struct Call {
    Routine routine;
    std::int32_t value;
    std::int64_t timeNs;
};

class SimPort final : public Port, public TimeSource {
public:
    static constexpr std::int64_t kDefaultCallCostNs = 1'000;

    // DCD follows the given timeline.
    explicit SimPort(Timeline timeline = {});
    // DCD follows a level source that outlives the port.
    explicit SimPort(const LevelSource& line);
    SimPort(const SimPort&) = delete;
    SimPort& operator=(const SimPort&) = delete;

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

    std::int64_t nowNs() override { return nowNs_; }

    // Virtual time that each call other than DELAYUS takes.
    void setCallCostNs(std::int64_t costNs) { callCostNs_ = costNs; }
    // What OPENCOM gives; by default 1 for any text that parsePortText accepts, 0 otherwise.
    void setOpenResult(std::int16_t result);
    void setLogging(bool on) { logging_ = on; }
    const std::vector<Call>& log() const { return log_; }
    void clearLog() { log_.clear(); }

    bool realTime() const { return realTime_; }
    bool isOpen() const { return open_; }
    const std::string& openedText() const { return openedText_; }
    int closeCount() const { return closeCount_; }
    std::int16_t txd() const { return txd_; }
    std::int16_t rts() const { return rts_; }
    std::int16_t dtr() const { return dtr_; }

private:
    void record(Routine routine, std::int32_t value);
    void spend() { nowNs_ += callCostNs_; }

    Timeline ownTimeline_;
    const LevelSource& line_;
    std::int64_t nowNs_ = 0;
    std::int64_t callCostNs_ = kDefaultCallCostNs;
    std::int64_t coarseStartNs_ = 0;
    std::int64_t fineStartNs_ = 0;
    bool logging_ = true;
    std::vector<Call> log_;
    bool hasOpenResult_ = false;
    std::int16_t openResult_ = 0;
    bool open_ = false;
    std::string openedText_;
    int closeCount_ = 0;
    bool realTime_ = false;
    std::int16_t txd_ = 0;
    std::int16_t rts_ = 0;
    std::int16_t dtr_ = 0;
};

}  // namespace portlines
