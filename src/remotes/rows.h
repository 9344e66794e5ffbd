// SPDX-License-Identifier: MIT
// The protocol rows as the remotes use them: which protocols a key may name, their fields'
// widths, a decoded key's levels through the protocol's encoder, and a raw key decoded by the
// key-press search. Every call into protocols/ is made here, and nowhere else in this room.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/level.h"
#include "protocols/frame.h"
#include "remotes/remote.h"

namespace remotes {

// What a key of a protocol row holds.
struct RowFields {
    std::string_view protocol;  // as protocols::Frame::protocol spells it
    int addressBits;
    int commandBits;  // NECext: 16, its copy in the high byte where that is not the inverse
    int extraBits;    // 0: no extra field
    bool toggle;
    std::uint32_t carrierHz;
};

// The rows whose keys this room can turn into levels and read back, in a fixed order.
const std::vector<RowFields>& rows();
// The row of a protocol name; nothing for a protocol not read here yet.
const RowFields* rowOf(std::string_view protocol);

// Why a decoded key's fields do not fit its row (a field too wide, an extra field missing or
// given where the row has none); nothing when they fit or the row is not one read here.
std::optional<std::string> fieldError(const Code& code);

// A code as the key-press search would name the same frame: NECext with the standard form's
// inverses becomes NEC, RC-5 with a command from 64 RC-5X and the other way round, a toggle
// only where the row has one (0 when the file gave none).
Code normalized(Code code);

// One frame of a decoded key, nominal timing, as runs from its first burst to its last, with
// the row's carrier. Throws std::invalid_argument for a protocol not read here yet or fields
// that do not fit.
Raw frameOf(const Code& code);

// A whole press of a key: its frames at the repeat period (NEC's repeat codes after the first),
// from the first burst to the last, ending before the quiet after it.
Raw pressOf(const Key& key);

// A key's repeat period: from one frame's start to the next while it is held (for a row whose
// frames follow a fixed gap after the one before ended, this key's frame and that gap); 0 for
// a protocol not read here yet.
std::uint32_t repeatPeriodUs(const Code& code);

// The quiet time a press of this protocol needs after it before another begins.
std::uint32_t gapAfterUs(const Code& code);

struct Decoded {
    Code code;
    int frames = 1;
};
// A raw key read as the key-press search reads a capture: one press of one row with no error
// marks (a 32-bit NEC frame whose copies fail read as NECext with its whole command); nothing
// when no row reads it or it holds more than one press.
std::optional<Decoded> decode(const Raw& raw);

// A key press as the search found it, as a key's code: nothing for an unknown signal, a row no
// key names yet, or a press with error marks (NEC's failing copy aside, read as NECext).
std::optional<Decoded> decodePress(const protocols::KeyPress& press);

// The levels of a press as a raw key: its runs from the first burst to the last, carrier not
// known (a demodulating receiver's line).
Raw rawOf(std::span<const capture::Level> levels);

}  // namespace remotes
