// SPDX-License-Identifier: MIT
// The RC-5 frame reader: a frame read as the window's own decoder reads it, at the capture's
// recorded moments. The decoder's sample times are worked out from the levels; the replay of
// the decoder itself on the simulated line (rc5_replay.h) gives the same samples, and the
// frame is built from them in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "capture/level.h"
#include "protocols/decoder.h"
#include "rc5/decoder.h"
#include "rc5/protocol.h"

namespace protocols {

// The line the window's decoder reads a frame from: the line at rest for a while, then the
// capture from the frame's first burst on for longer than the slowest frame the decoder can
// still read (14 bits of up to 2.1 ms each, with every wait for a change running out), then
// the line at rest again. Each port call takes the simulated line's time for a call.
namespace rc5_line {

// The rest lasts long enough for the decoder's wait for a frame to begin on a resting line.
inline constexpr std::int64_t kRestNs = 2'000'000;
inline constexpr std::int64_t kWindowNs = 40'000'000;
inline constexpr std::int64_t kTailNs = 10'000'000;

}  // namespace rc5_line

inline constexpr std::size_t kRc5StartSamples = 3;
inline constexpr std::size_t kRc5DataBits = static_cast<std::size_t>(rc5::kControlBits) +
                                            static_cast<std::size_t>(rc5::kAddressBits) +
                                            static_cast<std::size_t>(rc5::kCommandBits);

// One reading of the line by the decoder: when (capture time) and what it showed.
struct Rc5Sample {
    std::int64_t atNs = 0;
    std::int16_t level = 0;
    friend bool operator==(const Rc5Sample&, const Rc5Sample&) = default;
};

// One data bit as the decoder read it.
struct Rc5BitReading {
    Rc5Sample firstHalf;        // the bit's value follows it
    std::int64_t changeNs = 0;  // the last look of the wait for the mid-bit change
    std::int64_t checkNs = 0;   // the bit timer's check after the wait
    bool timedOut = false;      // the wait ran out: an error mark at checkNs
    Rc5Sample secondHalf;
    bool wrongHalf = false;  // the second half shows the first half's level: a mark there
    friend bool operator==(const Rc5BitReading&, const Rc5BitReading&) = default;
};

// Everything the decoder took from one frame, and what the window shows after it.
struct Rc5Reading {
    std::array<Rc5Sample, kRc5StartSamples> start{};  // burst, quiet, burst
    std::array<Rc5BitReading, kRc5DataBits> bits{};   // toggle, address, command
    rc5::FrameResult window;
    friend bool operator==(const Rc5Reading&, const Rc5Reading&) = default;
};

// The reading with every time moved by offsetNs: from the replayed line's time (rc5_line) to
// the capture's.
void moveReading(Rc5Reading& reading, std::int64_t offsetNs);

// Whether levels[first] may begin an RC-5 frame: a burst after a pause longer than the
// longest quiet stretch inside a frame (or at the capture's start). A burst inside another
// signal is never tried.
bool mayStartRc5Frame(std::span<const capture::Level> levels, std::size_t first);

// The decoder's samples of the frame whose first burst (the middle of start bit 1) is
// levels[first], worked out from the levels. Nothing where mayStartRc5Frame does not hold or
// where the decoder's start pattern fails.
std::optional<Rc5Reading> rc5Samples(std::span<const capture::Level> levels, std::size_t first);

// The frame of a reading: its fields are the bits the decoder took, and where the decoder
// set an error mark the frame has an ErrorMark at that sample, the last one naming what the
// window shows.
Read rc5Frame(std::span<const capture::Level> levels, std::size_t first, const Rc5Reading& reading);
// The same where there may be no reading (then no frame).
std::optional<Read> rc5Frame(std::span<const capture::Level> levels, std::size_t first,
                             const std::optional<Rc5Reading>& reading);

// Reads the RC-5 frame whose first burst is levels[first], as rc5::RC5 reads it (the two
// steps above). Nothing when the decoder's start pattern does not hold there, or when the
// burst follows a pause too short for a frame's start (it lies inside another signal).
std::optional<Read> readRc5(std::span<const capture::Level> levels, std::size_t first);

}  // namespace protocols
