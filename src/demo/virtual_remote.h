// SPDX-License-Identifier: MIT
// The demo's virtual remote control and the receiver it shines on: from the moment a
// port is open, a short key press every few seconds, computed from the time alone.
#pragma once

#include <cstdint>
#include <vector>

#include "portlines/lines.h"
#include "portlines/time_source.h"
#include "portlines/timeline.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"

namespace demo {

struct Key {
    std::int16_t adr = 0;
    std::int16_t cmd = 0;
};

// A real remote sends a slightly slow half-bit, and the receiver widens every burst.
constexpr double kDemoHalfBitFactor = 1.02;
constexpr double kDemoBurstWideningUs = 40.0;

// The demo's keys and the timing its remote and receiver show.
std::vector<Key> demoKeys();
rc5::EncoderTiming demoTiming();

class VirtualRemote final : public portlines::LevelSource {
public:
    static constexpr std::int64_t kFirstPressNs = 1'500'000'000;
    static constexpr std::int64_t kPressPeriodNs = 3'000'000'000;
    static constexpr std::int64_t kRepeatNs = rc5::kRepeatPeriodNs;  // a frame and its repeat

    // Address 5 with commands 12, 1 and 2, address 0 with command 16, and address 5 with
    // command 3; half-bit 2 % long, bursts 40 µs wider, as a real remote and receiver show.
    VirtualRemote();
    // Press k sends key k modulo the number of keys with control bit (k + 1) modulo 2. The
    // press period must be longer than one press (about 139 ms).
    VirtualRemote(std::vector<Key> keys, const rc5::EncoderTiming& timing,
                  std::int64_t firstPressNs = kFirstPressNs,
                  std::int64_t pressPeriodNs = kPressPeriodNs);

    // The level at a time counted from the moment the port was opened.
    std::int16_t levelAt(std::int64_t timeNs) const override;

    // The level at timeNs and the stretch of time [startNs, endNs) around it for which the
    // line stays at that level.
    struct Span {
        std::int16_t level;
        std::int64_t startNs;
        std::int64_t endNs;
    };
    Span spanAt(std::int64_t timeNs) const;

    // Press number index (from 0): its start time, and the frame it sends.
    std::int64_t pressTimeNs(std::int64_t index) const;
    rc5::Frame frameOfPress(std::int64_t index) const;

private:
    std::vector<Key> keys_;
    std::int64_t firstPressNs_;
    std::int64_t pressPeriodNs_;
    // One press (frame, pause, repeat) for each key and toggle value, from the first burst.
    std::vector<portlines::Timeline> presses_;
};

// The receiver lines of the demo: every port text opens it; while open, DCD shows the
// remote's level at the time since the first open.
class VirtualReceiver final : public portlines::Lines {
public:
    VirtualReceiver(const VirtualRemote& remote, portlines::TimeSource& time)
        : remote_(remote), time_(time) {}

    portlines::OpenResult open(const portlines::PortSettings& settings) override;
    void close() override { open_ = false; }
    void setTxd(bool) override {}
    void setRts(bool) override {}
    void setDtr(bool) override {}
    std::int16_t dcd() override;

private:
    const VirtualRemote& remote_;
    portlines::TimeSource& time_;
    bool open_ = false;
    bool started_ = false;
    std::int64_t startNs_ = 0;
    // The level last looked up and how long it holds: a poll inside it needs no look-up.
    VirtualRemote::Span span_{1, 0, 0};
};

}  // namespace demo
