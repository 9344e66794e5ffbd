// SPDX-License-Identifier: MIT
// Captures for the protocols' tests: frames from the encoders with quiet line around them,
// read as the search reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "capture/level.h"
#include "protocols/encoders.h"
#include "protocols/frame.h"
#include "protocols/protocols.h"
#include "support/protocol_scan.h"

namespace protocols_test {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kLeadingIdleNs = 5 * kMs;
constexpr std::int64_t kTrailingIdleNs = 60 * kMs;

using Encode = std::function<void(protocols::LevelWriter&)>;

// Quiet line, the frames, quiet line.
inline std::vector<capture::Level> captureOf(const Encode& encode,
                                             protocols::EncoderTiming timing = {}) {
    protocols::LevelWriter out(timing);
    out.idle(kLeadingIdleNs);
    encode(out);
    out.idle(kTrailingIdleNs);
    return out.levels();
}

inline std::vector<protocols::Frame> framesOf(const std::vector<capture::Level>& levels) {
    return tarvik_test::scanFrames(levels, protocols::extraProtocols());
}

// What a frame should read as.
struct Expected {
    Expected(std::string protocol_, std::uint32_t address_ = 0, std::uint32_t command_ = 0,
             std::optional<std::uint32_t> extra_ = {}, std::optional<int> toggle_ = {},
             std::optional<bool> valid_ = {})
        : protocol(std::move(protocol_)),
          address(address_),
          command(command_),
          extra(extra_),
          toggle(toggle_),
          valid(valid_) {}

    std::string protocol;
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    std::optional<int> toggle;
    std::optional<bool> valid;
};

inline Expected expectedOf(const protocols::Frame& frame) {
    return {frame.protocol, frame.address, frame.command, frame.extra, frame.toggle, frame.valid};
}

inline bool operator==(const Expected& a, const Expected& b) {
    return a.protocol == b.protocol && a.address == b.address && a.command == b.command &&
           a.extra == b.extra && a.toggle == b.toggle && a.valid == b.valid;
}

inline std::ostream& operator<<(std::ostream& out, const Expected& e) {
    out << e.protocol << " address 0x" << std::hex << e.address << " command 0x" << e.command;
    if (e.extra) {
        out << " extra 0x" << *e.extra;
    }
    out << std::dec;
    if (e.toggle) {
        out << " toggle " << *e.toggle;
    }
    if (e.valid) {
        out << (*e.valid ? " valid" : " not valid");
    }
    return out;
}

}  // namespace protocols_test

namespace protocols {

// A frame in a test's message: what it read as, and the unknown signal's summary.
inline void PrintTo(const Frame& frame, std::ostream* out) {
    *out << protocols_test::expectedOf(frame);
    if (!frame.summary.empty()) {
        *out << " (" << frame.summary << ")";
    }
}

}  // namespace protocols
