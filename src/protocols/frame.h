// SPDX-License-Identifier: MIT
// What the protocol decoders find in a capture: frames with their fields and error marks,
// and key presses, the frames of one press of a key grouped with their repeat count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace protocols {

// A part of a frame as a logic analyser's decoder row shows it: "start", "toggle",
// "address", "command", a half-bit or a bit ("1", "0"), with its span and value.
struct Field {
    std::string name;
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
    std::uint32_t value = 0;
    int row = 0;  // 0: half-bits or bits, 1: fields
};

// Where a decoder found a frame wrong, and why.
struct ErrorMark {
    std::int64_t atNs = 0;
    std::string what;
};

// One frame as a decoder read it.
struct Frame {
    std::string protocol;  // "RC-5", "RC-5X", "NEC", "RC-6", "Sony", ..., "unknown"
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
    std::optional<int> toggle;  // only where the protocol has one
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;  // a customer, maker or extended code, where one is
    std::optional<bool> valid;           // only where the protocol carries a check
    bool repeatCode = false;             // a repeat code that carries no fields of its own
    std::string summary;                 // for a signal no decoder reads: coding, unit, bits
    std::vector<Field> fields;
    std::vector<ErrorMark> errors;
};

// The frames of one press of a key: same protocol and fields (and toggle, where there is
// one), each following the one before at the protocol's repeat period.
struct KeyPress {
    std::string protocol;
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
    std::optional<int> toggle;
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    std::optional<bool> valid;
    int repeats = 0;  // frames after the first (and repeat codes)
    std::vector<Frame> frames;
    std::vector<ErrorMark> errors;
};

}  // namespace protocols
