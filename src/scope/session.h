// SPDX-License-Identifier: MIT
// A capture coming into the scope through the one reading: read from a stream in blocks
// (with progress and cancel), or block by block from a live source; and a capture written
// back through the capture library's writers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "capture/level.h"
#include "reading/live_source.h"
#include "reading/reading.h"
#include "scope/scene.h"

namespace scope {

// Opens a live source on a port text ("COM1: baud=9600 data=8 parity=N stop=1") or "demo";
// throws std::runtime_error saying why it could not.
using LiveSourceFactory =
    std::function<std::unique_ptr<reading::LiveSource>(const std::string& port)>;

// Where a read stands, shared with the thread that shows it.
struct LoadProgress {
    std::atomic<std::uint64_t> levels{0};
    std::atomic<bool> cancel{false};
};

// Any file the scope opens: a remote file as its raw keys one after another, each press named
// by its key (remotes::openCaptureOrRemote), else a capture or sound file. Throws
// capture::ReadError naming the file and why.
std::unique_ptr<capture::LevelStream> openScopeFile(const std::string& path,
                                                    const std::atomic<bool>* stop);

// Reads the whole stream into `capture` (the line as decoded and as recorded, its frames,
// presses and the reading's summary), in blocks of bounded size; false when cancelled,
// leaving `capture` partly filled. A remote's stream gives the capture its keys' names and
// spans. Throws capture::ReadError when the stream cannot be read, and for a remote with no
// raw keys (nothing to show).
bool loadCapture(capture::LevelStream& stream, Capture& capture, LoadProgress& progress);

// The reading a live capture goes through.
std::unique_ptr<reading::Reading> liveReading();

// Takes the live source's next block (a window polls without waiting; a reader without a
// window may wait for it), and adds it to the capture (its levels, the time they are known up
// to, its losses) and to the reading; the presses found go to the capture's list. `block`
// then says whether the source has ended, and why.
void addLive(reading::LiveSource& source, Capture& capture, reading::Reading& reading,
             reading::LiveBlock& block, std::chrono::milliseconds wait = {});
// The live capture is over: the presses still open are finished with what was captured.
void endLive(Capture& capture, reading::Reading& reading);

// Writes the capture as recorded to `path` (the type from its extension: .vcd, .sr, .txt)
// through the capture library, atomically. Throws on failure, saying why.
void saveCapture(const Capture& capture, const std::string& path);

// A time as a user writes it: "1.5s", "200ms", "300us", "300µs", "250ns", or a plain
// number of seconds; nothing if it is not one.
std::optional<std::int64_t> parseTime(std::string_view text);

// The view of an exported picture: [fromNs, toNs) when given, else the whole capture.
Viewport exportView(const Capture& capture, int widthPx, std::optional<std::int64_t> fromNs,
                    std::optional<std::int64_t> toNs);

// The levels a live capture dropped, "480 frames dropped"; empty when none were.
std::string droppedText(const Capture& capture);

// What the status bar says when the line as recorded is shown: "the line as recorded: 2380
// levels, carrier 38.0 kHz at 33 % duty", or that it is the line as decoded.
std::string recordedText(const Capture& capture);

// What the status bar says of a capture read: "capture.sr: 1 key press, 2 frames, 66
// levels (2380 as recorded), carrier 38.0 kHz at 33 % duty merged".
std::string loadedText(const std::string& name, const Capture& capture);

}  // namespace scope
