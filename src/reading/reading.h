// SPDX-License-Identifier: MIT
// One reading of a capture, the same for every program: the levels as recorded go in, block
// by block, from a file or a live source; the carrier is merged where the source may carry
// it, the line turned the right way up, and the key-press search finds the presses, frames,
// fields and error marks; with a summary of what was read.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/carrier.h"
#include "capture/level.h"
#include "protocols/frame.h"
#include "protocols/key_presses.h"
#include "reading/live_source.h"

namespace reading {

// Levels read from a file at a time: a few hundred kilobytes, whatever the file's length.
inline constexpr std::size_t kBlockLevels = 4'096;

struct Setup {
    // The source may hold the carrier inside its bursts: a file (a logic analyser's session
    // of a photodiode or of an analyser's detector line). A live port's or sound card's
    // receiver has taken it out.
    bool carrierPossible = true;
    // Hand out the levels as the protocols read them (takeDecoded): for a view that shows
    // the line as decoded, or --levels.
    bool keepDecoded = false;
};

// What was read, as far as the reading has come.
struct Summary {
    std::uint64_t recordedLevels = 0;  // as the source gave them
    std::uint64_t levels = 0;          // as the protocols read them (carrier merged)
    std::uint64_t frames = 0;
    std::uint64_t presses = 0;
    std::int64_t endNs = 0;  // how far the line is known
    capture::CarrierReport carrier;
    // The line rested at 0 and was turned so that bursts read 0; nothing until it is known.
    std::optional<bool> turned;
    std::optional<std::uint64_t> dropped;  // a live source's losses, in droppedUnit
    std::string droppedUnit = "levels";
    std::string failure;  // why a live source ended on its own
};

class Reading {
public:
    explicit Reading(const Setup& setup = {});

    // Reads the stream's next block (at most maxLevels) and adds it; `recorded` holds the
    // block as read. False once the stream has ended: the reading is finished then. Throws
    // the stream's capture::ReadError.
    bool readBlock(capture::LevelStream& stream, std::vector<capture::Level>& recorded,
                   std::size_t maxLevels = kBlockLevels);
    // Takes the live source's next block, waiting up to `wait` for it, and adds its levels,
    // then the time they are known up to, its losses and its failure. False once the source
    // has ended and everything it gave is in: the reading is finished then.
    bool readBlock(LiveSource& source, LiveBlock& block, std::chrono::milliseconds wait);

    // Levels as recorded, in time order.
    void add(std::span<const capture::Level> recorded);
    // A live line has rested at its last level up to nowNs: presses that this ends are over.
    void advanceTo(std::int64_t nowNs);
    // The capture has ended: whatever is open is decided.
    void finish();
    bool finished() const { return finished_; }

    // The levels as the protocols read them since the last call (with Setup::keepDecoded).
    std::vector<capture::Level> takeDecoded();
    // The key presses finished since the last call, in time order.
    std::vector<protocols::KeyPress> takePresses();
    const Summary& summary() const { return summary_; }

private:
    void pass(std::span<const capture::Level> levels);
    void update();

    Setup setup_;
    capture::CarrierMerging merging_;
    protocols::KeyPressSearch search_;
    std::vector<capture::Level> merged_;
    Summary summary_;
    bool finished_ = false;
};

// The key presses of a whole capture held in memory (a remote file's raw key, levels made
// by a test), read as a file is.
std::vector<protocols::KeyPress> keyPressesOf(std::span<const capture::Level> recorded);

// A key press's time as every program lists it, rounded to the millisecond: "1.499 s".
std::string pressTimeText(std::int64_t timeNs);
// "1 key press", "2 key presses": a count with its noun.
std::string counted(std::uint64_t count, std::string_view one, std::string_view many);
// "carrier 38.0 kHz at 33 % duty merged", or nothing when no carrier was merged.
std::string carrierText(const capture::CarrierReport& carrier);

}  // namespace reading
