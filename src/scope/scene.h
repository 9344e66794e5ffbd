// SPDX-License-Identifier: MIT
// The scope's picture of a capture: the time axis, the trace merged into pixel columns, the
// decoded rows under it, the cursors and the chosen level, as drawing steps; and the hit
// tests that tell which level, frame or field lies under a point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/level.h"
#include "protocols/frame.h"
#include "reading/reading.h"
#include "remotes/remote_capture.h"
#include "scope/drawing.h"
#include "scope/trace.h"
#include "scope/viewport.h"

namespace scope {

// What long views search instead of the frames themselves: each frame's span, and which
// frames carry error marks, so that a zoomed-out view finds every mark without a walk.
struct FrameIndex {
    std::vector<std::int64_t> startsNs;
    std::vector<std::int64_t> endsNs;
    std::vector<std::size_t> withErrors;
};

// A capture as the scope shows it.
struct Capture {
    capture::CaptureInfo info;
    Trace trace;               // the line as decoded: the carrier merged, the right way up
    Trace recorded;            // the line as recorded, where it differs from the trace; else empty
    reading::Summary reading;  // what the reading found, once the capture is read
    std::vector<protocols::Frame> frames;  // in time order, none overlapping
    std::vector<protocols::KeyPress> presses;
    std::uint64_t droppedLevels = 0;     // levels the capture had to drop: shown, never hidden
    std::string droppedUnit = "levels";  // what droppedLevels counts ("frames" for a sound card)
    FrameIndex frameIndex;               // kept by addPress; draw() makes its own if it is stale
    // A remote file's raw keys, by name and time span; none for a capture.
    std::vector<remotes::KeySpan> keys;
    std::size_t codeKeys = 0;  // a remote file's keys held as codes, which have no levels

    // The line as recorded, whether or not it differs from the trace.
    const Trace& recordedTrace() const { return recorded.empty() ? trace : recorded; }
};

// Adds a key press and its frames, keeping the frame index.
void addPress(Capture& capture, protocols::KeyPress press);
FrameIndex indexOf(const std::vector<protocols::Frame>& frames);

// A key press keeps its first protocols::kMaxFramesKept frames; the frames of a longer one
// that the view holds are found again from the levels when it is drawn, so that a press of
// any length is drawn to its end and costs nothing past its kept frames. Views longer than
// this are not searched: their frames are narrower than a column anyway.
inline constexpr std::int64_t kLongestSearchAgainNs = 60'000'000'000;
std::vector<protocols::Frame> framesFoundAgain(const Capture& capture, const Viewport& view);

// The frames of the key presses, in time order.
std::vector<protocols::Frame> framesOf(const std::vector<protocols::KeyPress>& presses);

// What the user has marked.
struct Marks {
    std::optional<std::int64_t> cursorA;
    std::optional<std::int64_t> cursorB;
    std::optional<std::size_t> chosenLevel;
};

struct Style {
    bool burstHigh = true;  // as logic analysers show an active receiver
    int charWidthPx = 7;    // the widest average character of the view's font
    // The line as recorded (a carrier's every pulse) in place of the line as decoded.
    bool asRecorded = false;
};

// The rows from top to bottom, in pixels.
enum class Row : std::uint8_t { Axis, Trace, Bits, Fields, Protocol, Errors, None };

struct Band {
    int top;
    int bottom;  // exclusive
    int middle() const { return (top + bottom) / 2; }
};

// The rows at a height: up to kNaturalHeightPx they keep their own heights; a taller picture
// gives half of what is more to the trace and shares the other half among the decoded rows,
// so that an export of any height is filled.
struct Layout {
    static constexpr int kMinimumHeightPx = 190;
    static constexpr int kNaturalHeightPx = 200;

    explicit Layout(int height);
    Band band(Row row) const;
    Row rowAt(int y) const;
    int levelY(Kind kind, const Style& style) const;

    int heightPx;
    int traceBottomPx;
    int rowHeightPx;
};

Picture draw(const Capture& capture, const Viewport& view, const Marks& marks, const Style& style,
             int heightPx);

// The trace's steps alone: the vertical edges as one batch, the flat stretches as another,
// lost stretches as rectangles. Several edges in one column are one vertical line.
void drawTrace(const Trace& trace, const Viewport& view, const Layout& layout, const Style& style,
               Picture& picture);

// Hit tests. The level under column x (npos where there is none), the frame that holds a
// time, the field of a row that holds a time.
std::size_t levelAt(const Trace& trace, const Viewport& view, double x);
std::optional<std::size_t> frameAt(const std::vector<protocols::Frame>& frames,
                                   std::int64_t timeNs);
const protocols::Field* fieldAt(const protocols::Frame& frame, int row, std::int64_t timeNs);
// The reasons of every error mark of the frames in column x, those found again from the
// levels too, in time order; and as the status line and the tooltip say them.
std::vector<std::string> reasonsAt(const Capture& capture, const Viewport& view, double x);
std::string describeReasons(const std::vector<std::string>& reasons);

// The column that + and - zoom about: the chosen level's start, else cursor A, else cursor
// B, whichever is first in view; the view's middle when none is.
double zoomColumn(const Trace& trace, const Viewport& view, const Marks& marks);

// A level's length against its protocol's nominal one: the nearest whole number of the
// protocol's units that its levels take (RC-5: one or two half-bits).
struct Nominal {
    std::int64_t nominalNs;
    std::int64_t differenceNs;  // measured minus nominal
};
std::optional<Nominal> nominalOf(const std::string& protocol, std::int64_t lengthNs);

// What the status bar says of the point at time t: the level's kind and length, and where a
// frame holds it, its distance from the nominal length.
std::string describeLevel(const Capture& capture, std::size_t index);
// "Δ 1.78 ms" between the cursors, or nothing while one is missing.
std::string describeCursors(const Marks& marks);

}  // namespace scope
