// SPDX-License-Identifier: MIT
// A capture coming into the scope: read from a stream in blocks (with progress and cancel),
// or level by level from a live source; key presses found by a search that main chooses;
// and a capture written back through the capture library's writers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/level.h"
#include "protocols/frame.h"
#include "scope/scene.h"

namespace scope {

// The key-press search as the scope uses it: levels handed on in time order, presses
// taken as they are found.
class PressSearch {
public:
    virtual ~PressSearch() = default;
    virtual void add(std::span<const capture::Level> levels) = 0;
    // A live line has rested at its last level up to nowNs: presses that this ends are over.
    virtual void advanceTo(std::int64_t nowNs) = 0;
    // The presses finished since the last call; with `atEnd`, also one still open.
    virtual std::vector<protocols::KeyPress> take(bool atEnd) = 0;
};
using PressSearchFactory = std::function<std::unique_ptr<PressSearch>()>;

// A source of levels that goes on while it is open: a port, the demo's virtual remote.
class LiveSource {
public:
    virtual ~LiveSource() = default;
    // Appends the levels finished since the last call; never waits.
    virtual void take(std::vector<capture::Level>& out) = 0;
    // Levels the source had to drop so far because the reader fell behind.
    virtual std::uint64_t dropped() const = 0;
    // What dropped() counts: "levels", or "frames" of a sound card's samples.
    virtual std::string droppedUnit() const { return "levels"; }
    // Every level that ended before this time has been taken.
    virtual std::int64_t knownUntilNs() const = 0;
    virtual const capture::CaptureInfo& info() const = 0;
    // Why the source ended on its own (a sound card pulled out, a port gone); empty while it
    // goes on. What it gave up to then has been or will be taken.
    virtual std::string failure() const { return {}; }
};
// Opens a live source on a port text ("COM1: baud=9600 data=8 parity=N stop=1") or "demo";
// throws std::runtime_error saying why it could not.
using LiveSourceFactory = std::function<std::unique_ptr<LiveSource>(const std::string& port)>;

// Where a read stands, shared with the thread that shows it.
struct LoadProgress {
    std::atomic<std::uint64_t> levels{0};
    std::atomic<bool> cancel{false};
};

// Reads the whole stream into `capture` (its trace, frames and presses), in blocks of
// bounded size; false when cancelled, leaving `capture` partly filled. Throws
// capture::ReadError when the stream cannot be read.
bool loadCapture(capture::LevelStream& stream, Capture& capture,
                 const PressSearchFactory& searchFactory, LoadProgress& progress);

// Adds a live source's new levels to the capture and the search; the presses found go to
// the capture's list. Returns the number of levels added.
std::size_t addLive(LiveSource& source, Capture& capture, PressSearch* search,
                    std::vector<capture::Level>& scratch);

// Writes the capture to `path` (the type from its extension: .vcd, .sr, .txt) through the
// capture library, atomically. Throws on failure, saying why.
void saveCapture(const Capture& capture, const std::string& path);

// A time as a user writes it: "1.5s", "200ms", "300us", "300µs", "250ns", or a plain
// number of seconds; nothing if it is not one.
std::optional<std::int64_t> parseTime(std::string_view text);

// The view of an exported picture: [fromNs, toNs) when given, else the whole capture.
Viewport exportView(const Capture& capture, int widthPx, std::optional<std::int64_t> fromNs,
                    std::optional<std::int64_t> toNs);

}  // namespace scope
