// SPDX-License-Identifier: MIT
// A protocol as one row of data, as every program reads it: its names, its carrier, its
// timing in units, its coding and bit order, its frame's fields and checks, its repeats and
// tolerances; and the hooks for what stays code: the reader the key-press search calls at a
// burst, and the encoder that turns a key into levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/level.h"
#include "protocols/frame.h"

namespace protocols {

class LevelWriter;
struct Protocol;
struct Variant;
struct Code;

// A frame read, and how many levels from the first one it took.
struct Read {
    Frame frame;
    std::size_t levelsUsed = 0;
};

// Reads one frame of the row's protocol from levels[first], a burst. The levels are the
// capture's with bursts at portlines::kBurstLevel (the search has already turned an
// inverted line the right way up and merged any carrier). Nothing when the levels there are
// not a frame of this protocol; a reader never looks past the end of `levels`, nor further
// back than kLevelsBeforeFrame levels before `first`. It takes every fact from `row`, so
// that a row changed in a test is read as it says.
using FrameReader = std::optional<Read> (*)(const Protocol& row,
                                            std::span<const capture::Level> levels,
                                            std::size_t first);

// How far back a reader looks: the pause before a frame, and before a JVC repeat's gap the
// stop burst of the frame before it. The search keeps this many levels before the next burst.
inline constexpr std::size_t kLevelsBeforeFrame = 2;

// Which part of a held key's frames to write: the whole frame, or the repeat the row's repeat
// form sends after it (the frame again, without its leader, or the repeat code).
enum class FramePart : std::uint8_t { Whole, Repeat };

// Writes one frame of `variant` carrying `code` (its checks filled in) in nominal lengths.
using FrameEncoder = void (*)(const Protocol& row, const Variant& variant, const Code& code,
                              FramePart part, LevelWriter& out);

enum class Coding : std::uint8_t {
    PulseDistance,  // bursts of one length; a 1 told by the longer space after its burst
    PulseWidth,     // spaces of one length; a 1 told by its longer burst
    BiPhase,        // each bit two halves of opposite level (Manchester)
    Summary,        // no coding of its own: the unknown signal's summary
};

// In bi-phase, which half of a 1 is the burst.
enum class Phase : std::uint8_t {
    OneQuietFirst,  // a 1 is a quiet half then a burst (RC-5)
    OneBurstFirst,  // a 1 is a burst then a quiet half (RC-6)
};

enum class BitOrder : std::uint8_t {
    LowestFirst,   // a field's lowest bit is sent first
    HighestFirst,  // its highest
};

// How a field's value is written, as the protocol's community writes it.
enum class Notation : std::uint8_t { Decimal, Hex };

// What a field's bits are to the key it sends.
enum class Role : std::uint8_t {
    Address,
    Command,
    Extra,   // a customer, maker or extended code: the frame's `extra`
    Toggle,  // the bit that flips with each new press
    Fixed,   // bits the protocol fixes (a start bit, a mode): `match`
    Check,   // bits worked out from others: `check`
};

enum class CheckKind : std::uint8_t {
    Inverse,  // the bits covered, inverted
    Copy,     // the bits covered again
    Xor,      // the covered bits cut into pieces of the check's width, exclusive-ored
};

// A check field's rule over other bits of the frame, counted as sent from its first.
struct Check {
    CheckKind kind = CheckKind::Inverse;
    int fromBit = 0;
    int bits = 0;
    // A failed check makes the frame another variant of the row (NEC's address copy names
    // the extended form), not a frame with a wrong check.
    bool tellsVariant = false;
};

// One field of a frame, as sent.
struct FieldDesc {
    std::string_view name;
    int width = 0;  // bits
    Role role = Role::Fixed;
    Notation notation = Notation::Decimal;
    // The field carries bits shift to shift + width - 1 of its value (RC-5X's command bit 6
    // sits apart from the other six), sent inverted where `inverted`.
    int shift = 0;
    bool inverted = false;
    // The field's bits as sent, masked, must be `match`: all of them for a fixed field, the
    // first bit of RC-6A's customer that tells its length.
    std::uint32_t mask = 0;
    std::uint32_t match = 0;
    // In bi-phase, each half of the field's bits lasts the row's long half (RC-6's trailer),
    // not one unit.
    bool longHalves = false;
    Check check{};
};

// One form of a row's frame, with the name its frames read as.
struct Variant {
    std::string_view name;                // "NECext", "Sony12", "RC-6A"
    std::span<const FieldDesc> fields{};  // first sent first
    // The name another tradition gives the same frames, which --protocol takes for them too
    // (the kernel's "Sanyo" for NEC42).
    std::string_view alsoNamed{};
};

// A burst and the space after it, in units of the row (0: none).
struct Pulse {
    double burst = 0;
    double space = 0;
};

// The row's lengths: one unit, and every burst and space as a multiple of it.
struct Timing {
    double unitNs = 0;    // bi-phase: a half-bit
    Pulse leader{};       // the frame's first burst and space (none: 0)
    Pulse zero{};         // pulse codes: a 0's burst and the space after it
    Pulse one{};          // a 1's
    double stop = 0;      // the burst that ends the last bit's space (none: 0)
    Pulse repeatCode{};   // a repeat code's burst and space, before the stop burst (NEC's)
    double longHalf = 0;  // bi-phase: a half of a field with long halves (RC-6's trailer)
    // Pulse codes: a burst and a space sent inside the frame after `pauseAfterBits` bits
    // (Samsung36's after its 16th), which no bit reads as (none: 0).
    int pauseAfterBits = 0;
    Pulse pause{};
};

enum class RepeatForm : std::uint8_t {
    None,        // no repeats: each frame is a press of its own (the unknown signal)
    Frame,       // a held key sends the whole frame again
    Code,        // a repeat code that carries no fields (NEC's)
    Headerless,  // the frame again without its leader (JVC's)
};

struct Repeat {
    RepeatForm form = RepeatForm::None;
    // From one frame's start to the next one's while a key is held, or from one frame's end
    // to the next one's start where `afterEnd` (a fixed gap after frames of any length).
    std::int64_t periodNs = 0;
    bool afterEnd = false;
    int framesPerPress = 1;  // a press sends at least this many frames
};

// How far a level may be from its nominal length and still count: the remote's clock off
// by up to `percent`, and the receiver widening (or narrowing) each burst by up to
// `wideningNs`, which shortens (or lengthens) the space after it by as much. A row that
// measures its unit on the leader takes the unit within `percent` and the widening up to
// `wideningNs`.
struct Tolerance {
    std::int64_t percent = 0;
    std::int64_t wideningNs = 0;
};

// The shortest and longest first burst a row's reader can take.
struct BurstRange {
    std::int64_t shortestNs = 0;
    std::int64_t longestNs = 0;
};

struct Protocol {
    std::string_view name;    // the row's own, as --protocol takes it: "NEC", "Sony", "RC-6"
    std::string_view family;  // the rows of one maker's scheme: "NEC", "RC-5"
    // The forms its frames read as, tried in this order (the first one that fits a code is
    // the one a code is sent as).
    std::span<const Variant> variants{};
    std::int32_t carrierHz = 0;
    Coding coding = Coding::Summary;
    Phase phase = Phase::OneQuietFirst;
    BitOrder bitOrder = BitOrder::LowestFirst;
    Timing timing{};
    // Sony's and RC-6's readers take the unit and the receiver's widening from the leader
    // they see, so that a remote whose clock is off is read as well as one that is not.
    bool unitFromLeader = false;
    Repeat repeat{};
    // The remote's clock may be this far off, as a share, and still be read: the repeat
    // window of a held key is stretched by it.
    double clockTolerance = 0;
    Tolerance tolerance{};
    std::int64_t minGapNs = 0;  // the quiet line that must follow a frame
    // Where a reader's start is not the leader's burst with the tolerance (0: it is).
    BurstRange firstBurst{};
    FrameReader read = nullptr;
    FrameEncoder encode = nullptr;  // none for the unknown signal
};

// What a key sends: the fields the frame reads as.
struct Code {
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;
    int toggle = 0;
};

// A length of `units` of the row's unit, to the nearest nanosecond.
std::int64_t unitsNs(const Protocol& row, double units);

// The levels from levels[first] read by the row, if its first burst can start one of its
// frames at all (as the key-press search tries each row).
std::optional<Read> readFrame(const Protocol& row, std::span<const capture::Level> levels,
                              std::size_t first);

// The first bursts the row's reader can take.
BurstRange firstBurstRange(const Protocol& row);

}  // namespace protocols
