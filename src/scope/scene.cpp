// SPDX-License-Identifier: MIT
// The scope's picture: every part walks only the visible stretch, found by binary search,
// and at most a few steps per pixel column, so that drawing follows the view's width.
#include "scope/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "portlines/levels.h"
#include "protocols/key_presses.h"
#include "protocols/protocols.h"
#include "scope/time_axis.h"

namespace scope {

namespace {

constexpr int kAxisBottomPx = 22;
constexpr int kTraceTopPx = 26;
constexpr int kTraceBottomPx = 82;
constexpr int kTraceMarginPx = 6;  // between the trace row's edge and a level's line
constexpr int kRowHeightPx = 18;
constexpr int kRowGapPx = 4;
constexpr int kTickGapPx = 90;  // at least this far between two labelled ticks
constexpr int kTickLengthPx = 5;
constexpr int kLabelPaddingPx = 4;  // free space a box's label wants around it
constexpr int kErrorMarkPx = 7;
constexpr double kNarrowestBoxPx = 1.0;  // below this a field is not drawn

int textWidth(std::string_view text, const Style& style) {
    // UTF-8: count the characters, not the bytes that continue one.
    const auto chars = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    });
    return static_cast<int>(chars) * style.charWidthPx;
}

int column(double x) {
    constexpr double kFarOutsidePx = 1'000'000.0;  // keeps pixel values in int's range
    return static_cast<int>(std::floor(std::clamp(x, -kFarOutsidePx, kFarOutsidePx)));
}

// A new batch. Room for all of a picture's batches is made at once, so that a reference to
// one stays good while the next ones are added.
LineBatch& batch(Picture& picture, Colour colour) {
    constexpr std::size_t kBatchesAtMost = 16;
    if (picture.batches.capacity() < kBatchesAtMost) {
        picture.batches.reserve(kBatchesAtMost);
    }
    picture.batches.push_back({colour, {}});
    return picture.batches.back();
}

// The first of the labels, longest first, that fits in a box of widthPx.
const std::string* fittingLabel(const std::vector<std::string>& labels, double widthPx,
                                const Style& style) {
    for (const std::string& label : labels) {
        if (textWidth(label, style) + 2 * kLabelPaddingPx <= widthPx) {
            return &label;
        }
    }
    return nullptr;
}

void drawBox(Picture& picture, const Viewport& view, const Band& band, std::int64_t startNs,
             std::int64_t endNs, Colour fill, Colour edge, const std::vector<std::string>& labels,
             const Style& style) {
    const double x0 = std::max(view.xAt(static_cast<double>(startNs)), -1.0);
    const double x1 = std::min(view.xAt(static_cast<double>(endNs)), view.widthPx() + 1.0);
    if (x1 - x0 < kNarrowestBoxPx) {
        return;
    }
    const int left = column(x0);
    const int right = std::max(column(x1), left + 1);
    picture.rects.push_back({left, band.top, right - left, band.bottom - band.top, fill, edge});
    if (const std::string* label = fittingLabel(labels, x1 - x0, style)) {
        picture.texts.push_back(
            {(left + right) / 2, band.middle(), Anchor::Centre, Colour::BoxText, *label});
    }
}

std::vector<std::string> fieldLabels(const protocols::Field& field) {
    if (field.row == 0) {
        return {field.name};
    }
    const std::string value = std::to_string(field.value);
    return {field.name + " " + value, field.name.substr(0, 1) + value, value};
}

std::vector<std::string> frameLabels(const protocols::Frame& frame) {
    std::vector<std::string> labels;
    if (frame.toggle) {
        labels.push_back(frame.protocol + "  toggle " + std::to_string(*frame.toggle) +
                         "  address " + std::to_string(frame.address) + "  command " +
                         std::to_string(frame.command));
    }
    labels.push_back(frame.protocol + " " + std::to_string(frame.address) + "/" +
                     std::to_string(frame.command));
    labels.push_back(frame.protocol);
    return labels;
}

void drawAxis(const Viewport& view, const Layout& layout, Picture& picture) {
    LineBatch& marks = batch(picture, Colour::Axis);
    LineBatch& grid = batch(picture, Colour::Grid);
    const int width = view.widthPx();
    marks.lines.push_back({0, kAxisBottomPx, width - 1, kAxisBottomPx});
    const Band trace = layout.band(Row::Trace);
    for (const Tick& tick : ticks(view, kTickGapPx)) {
        const int x = column(tick.x);
        marks.lines.push_back({x, kAxisBottomPx - kTickLengthPx, x, kAxisBottomPx});
        grid.lines.push_back({x, trace.top, x, trace.bottom - 1});
        picture.texts.push_back(
            {x + 2, (kAxisBottomPx - kTickLengthPx) / 2, Anchor::Left, Colour::Axis, tick.label});
    }
}

// The first frame at or after `from` whose end lies after timeNs: frames are in time order
// and do not overlap, so their ends are in order too. A walk along the columns moves a few
// frames at a time: gallop, then search the last bracket.
std::size_t firstFrameEndingAfter(const std::vector<std::int64_t>& endsNs, double timeNs,
                                  std::size_t from) {
    const auto endsBefore = [timeNs](std::int64_t endNs) {
        return static_cast<double>(endNs) <= timeNs;
    };
    if (from >= endsNs.size() || !endsBefore(endsNs[from])) {
        return from;
    }
    std::size_t below = from;  // ends at or before timeNs
    std::size_t step = 1;
    std::size_t above = below + step;
    while (above < endsNs.size() && endsBefore(endsNs[above])) {
        below = above;
        step *= 2;
        above = below + step;
    }
    above = std::min(above, endsNs.size());
    const auto it =
        std::partition_point(endsNs.begin() + static_cast<std::ptrdiff_t>(below) + 1,
                             endsNs.begin() + static_cast<std::ptrdiff_t>(above), endsBefore);
    return static_cast<std::size_t>(it - endsNs.begin());
}

// The spans of the error row that reasons already take, in columns: a reason is drawn only
// where it overlaps none of them.
using TakenSpans = std::vector<std::pair<int, int>>;

bool isFree(const TakenSpans& taken, int left, int right) {
    return std::none_of(taken.begin(), taken.end(), [&](const std::pair<int, int>& span) {
        return left < span.second + kLabelPaddingPx && span.first < right + kLabelPaddingPx;
    });
}

void drawError(const protocols::Frame& frame, const protocols::ErrorMark& mark, int x,
               const Viewport& view, const Layout& layout, const Style& style, Picture& picture,
               LineBatch& lines, TakenSpans& taken) {
    const Band protocol = layout.band(Row::Protocol);
    const Band errors = layout.band(Row::Errors);
    const Band trace = layout.band(Row::Trace);
    lines.lines.push_back({x, trace.top, x, errors.top});
    picture.rects.push_back({x - kErrorMarkPx / 2, protocol.top, kErrorMarkPx,
                             protocol.bottom - protocol.top, Colour::Error, Colour::Error});
    // The reason under the mark, once the frame is wide enough to tell marks apart.
    const double frameWidthPx =
        static_cast<double>(frame.endNs - frame.startNs) / view.nsPerPixel();
    if (frameWidthPx < 2.0 * kTickGapPx) {
        return;
    }
    // The whole reason, or where room is short, the part before its explanation.
    const std::string shortWhat = mark.what.substr(0, mark.what.find(" ("));
    // Where none fits, the status line and the tooltip still tell it.
    for (const std::string* what : {&mark.what, &shortWhat}) {
        const int width = textWidth(*what, style);
        if (x + width + kLabelPaddingPx <= view.widthPx() && isFree(taken, x, x + width)) {
            picture.texts.push_back({x, errors.middle(), Anchor::Left, Colour::Error, *what});
            taken.emplace_back(x, x + width);
            return;
        }
        if (x - width >= 0 && isFree(taken, x - width, x)) {
            picture.texts.push_back({x, errors.middle(), Anchor::Right, Colour::Error, *what});
            taken.emplace_back(x - width, x);
            return;
        }
    }
}

// Every error mark in view, at most one a column: a mark is never hidden by the zoom.
void drawErrors(const std::vector<protocols::Frame>& frames, const FrameIndex& index,
                const Viewport& view, const Layout& layout, const Style& style, Picture& picture,
                TakenSpans& taken) {
    LineBatch& lines = batch(picture, Colour::Error);
    const std::vector<std::size_t>& bad = index.withErrors;
    auto it = std::partition_point(bad.begin(), bad.end(), [&](std::size_t f) {
        return static_cast<double>(index.endsNs[f]) <= view.firstNs();
    });
    int lastX = std::numeric_limits<int>::min();
    while (it != bad.end() && static_cast<double>(index.startsNs[*it]) < view.lastNs()) {
        const protocols::Frame& frame = frames[*it];
        for (const protocols::ErrorMark& mark : frame.errors) {
            const int x = column(view.xAt(static_cast<double>(mark.atNs)));
            if (x == lastX || x < -kErrorMarkPx || x > view.widthPx() + kErrorMarkPx) {
                continue;
            }
            drawError(frame, mark, x, view, layout, style, picture, lines, taken);
            lastX = x;
        }
        // Frames with errors that end inside the last marked column have their marks there
        // (none of them can start before this one ends): the next one ends after it.
        if (lastX == std::numeric_limits<int>::min()) {
            ++it;
            continue;
        }
        const double nextNs = view.timeAt(lastX + 1);
        it = std::partition_point(it + 1, bad.end(), [&](std::size_t f) {
            return static_cast<double>(index.endsNs[f]) <= nextNs;
        });
    }
}

void drawFrames(const std::vector<protocols::Frame>& frames, const FrameIndex& index,
                const Viewport& view, const Layout& layout, const Style& style, Picture& picture) {
    const Band protocolBand = layout.band(Row::Protocol);
    std::size_t i = firstFrameEndingAfter(index.endsNs, view.firstNs(), 0);
    std::size_t framesPerColumn = 0;
    while (i < frames.size() && static_cast<double>(index.startsNs[i]) < view.lastNs()) {
        const double x0 = view.xAt(static_cast<double>(index.startsNs[i]));
        const double x1 = view.xAt(static_cast<double>(index.endsNs[i]));
        if (x1 - x0 < 2.0) {
            // Frames narrower than two columns: one mark for the column, then the next
            // column's frames, so that a zoomed-out hour costs no more than a minute.
            const int x = column(x0);
            picture.rects.push_back({x, protocolBand.top, 1, protocolBand.bottom - protocolBand.top,
                                     Colour::Protocol, Colour::Protocol});
            // Columns of a long view hold about as many frames as the one before: try that
            // first, then search.
            const double nextNs = view.timeAt(x + 1);
            const std::size_t guess = i + framesPerColumn;
            const bool guessed = framesPerColumn > 1 && guess < frames.size() &&
                                 static_cast<double>(index.endsNs[guess - 1]) <= nextNs &&
                                 static_cast<double>(index.endsNs[guess]) > nextNs;
            const std::size_t next =
                guessed ? guess : std::max(i + 1, firstFrameEndingAfter(index.endsNs, nextNs, i));
            framesPerColumn = next - i;
            i = next;
            continue;
        }
        const protocols::Frame& frame = frames[i];
        for (const protocols::Field& field : frame.fields) {
            const Row row = field.row == 0 ? Row::Bits : Row::Fields;
            drawBox(picture, view, layout.band(row), field.startNs, field.endNs, Colour::Box,
                    Colour::Protocol, fieldLabels(field), style);
        }
        drawBox(picture, view, protocolBand, frame.startNs, frame.endNs, Colour::Background,
                Colour::Protocol, frameLabels(frame), style);
        ++i;
    }
}

// The line as decoded over [fromNs, toNs), as the reading takes levels; Lost stretches left
// out.
std::vector<capture::Level> decodedLevels(const Trace& trace, std::int64_t fromNs,
                                          std::int64_t toNs) {
    std::vector<capture::Level> levels;
    std::size_t i = trace.indexAt(fromNs);
    if (i == Trace::npos) {
        i = 0;
    }
    for (; i < trace.size() && trace.startNs(i) < toNs; ++i) {
        if (trace.kind(i) == Kind::Lost) {
            continue;
        }
        levels.push_back(
            {trace.kind(i) == Kind::Burst ? portlines::kBurstLevel : portlines::kIdleLevel,
             trace.startNs(i), trace.lengthNs(i)});
    }
    return levels;
}

// The chosen level's background, under everything else.
void drawChosen(const Capture& capture, const Viewport& view, const Layout& layout,
                const Marks& marks, Picture& picture) {
    if (!marks.chosenLevel || *marks.chosenLevel >= capture.trace.size()) {
        return;
    }
    const Band trace = layout.band(Row::Trace);
    const std::size_t i = *marks.chosenLevel;
    const int x0 = column(view.xAt(static_cast<double>(capture.trace.startNs(i))));
    const int x1 = column(view.xAt(static_cast<double>(capture.trace.endNs(i))));
    picture.rects.push_back({x0, trace.top, std::max(x1 - x0, 1), trace.bottom - trace.top,
                             Colour::Chosen, Colour::Chosen});
}

void drawMarks(const Capture& capture, const Viewport& view, const Layout& layout,
               const Marks& marks, Picture& picture) {
    LineBatch& cursors = batch(picture, Colour::Cursor);
    for (const std::optional<std::int64_t>& cursor : {marks.cursorA, marks.cursorB}) {
        if (cursor) {
            const int x = column(view.xAt(static_cast<double>(*cursor)));
            cursors.lines.push_back({x, kAxisBottomPx, x, layout.heightPx - 1});
        }
    }
    const std::string between = describeCursors(marks);
    if (!between.empty()) {
        const int x = column(view.xAt(static_cast<double>(*marks.cursorB)));
        picture.texts.push_back(
            {x + 3, layout.band(Row::Errors).bottom + 8, Anchor::Left, Colour::Cursor, between});
    }
    if (capture.droppedLevels > 0) {
        picture.texts.push_back(
            {view.widthPx() - 4, layout.band(Row::Errors).bottom + 8, Anchor::Right, Colour::Error,
             std::to_string(capture.droppedLevels) + " " + capture.droppedUnit + " dropped"});
    }
}

}  // namespace

std::vector<protocols::Frame> framesFoundAgain(const Capture& capture, const Viewport& view) {
    // A frame and its repeat before the view's start, so that a frame across its left edge
    // is found whole.
    constexpr std::int64_t kLeadNs = 250'000'000;
    std::vector<protocols::Frame> found;
    if (view.spanNs() > static_cast<double>(kLongestSearchAgainNs)) {
        return found;
    }
    const auto viewFirst = static_cast<std::int64_t>(view.firstNs());
    const auto viewLast = static_cast<std::int64_t>(std::ceil(view.lastNs()));
    const std::vector<protocols::KeyPress>& presses = capture.presses;
    auto it = std::partition_point(
        presses.begin(), presses.end(),
        [viewFirst](const protocols::KeyPress& press) { return press.endNs <= viewFirst; });
    for (; it != presses.end() && it->startNs < viewLast; ++it) {
        if (it->frames.size() < protocols::kMaxFramesKept) {
            continue;  // every frame kept
        }
        const std::int64_t keptEndNs = it->frames.back().endNs;
        const std::int64_t fromNs = std::max(keptEndNs, viewFirst - kLeadNs);
        const std::int64_t toNs = std::min(it->endNs, viewLast + kLeadNs);
        if (fromNs >= toNs) {
            continue;
        }
        for (protocols::KeyPress& again :
             reading::keyPressesOf(decodedLevels(capture.trace, fromNs, toNs))) {
            for (protocols::Frame& frame : again.frames) {
                if (frame.startNs >= keptEndNs && frame.endNs <= it->endNs &&
                    (found.empty() || frame.startNs >= found.back().endNs)) {
                    found.push_back(std::move(frame));
                }
            }
        }
    }
    return found;
}

std::vector<protocols::Frame> framesOf(const std::vector<protocols::KeyPress>& presses) {
    std::vector<protocols::Frame> frames;
    for (const protocols::KeyPress& press : presses) {
        frames.insert(frames.end(), press.frames.begin(), press.frames.end());
    }
    std::stable_sort(
        frames.begin(), frames.end(),
        [](const protocols::Frame& a, const protocols::Frame& b) { return a.startNs < b.startNs; });
    return frames;
}

FrameIndex indexOf(const std::vector<protocols::Frame>& frames) {
    FrameIndex index;
    index.startsNs.reserve(frames.size());
    index.endsNs.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        index.startsNs.push_back(frames[i].startNs);
        index.endsNs.push_back(frames[i].endNs);
        if (!frames[i].errors.empty()) {
            index.withErrors.push_back(i);
        }
    }
    return index;
}

void addPress(Capture& capture, protocols::KeyPress press) {
    for (protocols::Frame& frame : press.frames) {
        if (!capture.frames.empty() && frame.startNs < capture.frames.back().endNs) {
            continue;  // frames overlap only when a search reports one twice
        }
        if (!frame.errors.empty()) {
            capture.frameIndex.withErrors.push_back(capture.frames.size());
        }
        capture.frameIndex.startsNs.push_back(frame.startNs);
        capture.frameIndex.endsNs.push_back(frame.endNs);
        capture.frames.push_back(frame);
    }
    capture.presses.push_back(std::move(press));
}

Layout::Layout(int height)
    : heightPx(std::max(height, 1)), traceBottomPx(kTraceBottomPx), rowHeightPx(kRowHeightPx) {
    constexpr int kDecodedRows = 4;
    const int extra = std::max(heightPx - kNaturalHeightPx, 0);
    traceBottomPx += extra / 2;
    rowHeightPx += (extra - extra / 2) / kDecodedRows;
}

Band Layout::band(Row row) const {
    const int bits = traceBottomPx + kRowGapPx + 2;
    const int step = rowHeightPx + kRowGapPx;
    switch (row) {
        case Row::Axis:
            return {0, kAxisBottomPx};
        case Row::Trace:
            return {kTraceTopPx, traceBottomPx};
        case Row::Bits:
            return {bits, bits + rowHeightPx};
        case Row::Fields:
            return {bits + step, bits + step + rowHeightPx};
        case Row::Protocol:
            return {bits + 2 * step, bits + 2 * step + rowHeightPx};
        case Row::Errors:
            return {bits + 3 * step, bits + 3 * step + rowHeightPx};
        case Row::None:
            break;
    }
    return {heightPx, heightPx};
}

Row Layout::rowAt(int y) const {
    for (const Row row :
         {Row::Axis, Row::Trace, Row::Bits, Row::Fields, Row::Protocol, Row::Errors}) {
        const Band b = band(row);
        if (y >= b.top && y < b.bottom) {
            return row;
        }
    }
    return Row::None;
}

int Layout::levelY(Kind kind, const Style& style) const {
    const Band trace = band(Row::Trace);
    const int high = trace.top + kTraceMarginPx;
    const int low = trace.bottom - 1 - kTraceMarginPx;
    switch (kind) {
        case Kind::Burst:
            return style.burstHigh ? high : low;
        case Kind::Idle:
            return style.burstHigh ? low : high;
        case Kind::Lost:
            break;
    }
    return trace.middle();
}

void drawTrace(const Trace& trace, const Viewport& view, const Layout& layout, const Style& style,
               Picture& picture) {
    LineBatch& edges = batch(picture, Colour::Trace);
    LineBatch& flats = batch(picture, Colour::Trace);
    if (trace.empty()) {
        return;
    }
    const int width = view.widthPx();
    const int firstColumn = std::max(0, column(view.xAt(static_cast<double>(trace.firstNs()))));
    const int lastColumn =
        std::min(width - 1, column(std::ceil(view.xAt(static_cast<double>(trace.endNs()))) - 1.0));
    if (firstColumn > lastColumn) {
        return;
    }
    const Band band = layout.band(Row::Trace);
    const auto timeAt = [&view](int x) {
        return static_cast<std::int64_t>(std::ceil(view.timeAt(x)));
    };
    std::size_t i = trace.indexAt(std::max(timeAt(firstColumn), trace.firstNs()));
    if (i == Trace::npos) {
        i = 0;
    }
    int runStart = firstColumn;
    bool runFromEdge = false;
    const auto endRun = [&](int x, Kind kind) {
        // A run of one column between two edges lies on their vertical lines already.
        const int shortest = runFromEdge ? 2 : 1;
        if (kind != Kind::Lost && x - runStart >= shortest) {
            const int y = layout.levelY(kind, style);
            flats.lines.push_back({runStart, y, x, y});
        }
        runStart = x;
        runFromEdge = true;
    };
    const int fullTop = band.top + kTraceMarginPx;
    const int fullBottom = band.bottom - 1 - kTraceMarginPx;
    // Where a whole block of levels falls into one column, the column is found from the
    // blocks alone and i is only the block's first level; the first column after such a
    // stretch finds its exact level again.
    bool iExact = true;
    std::size_t blocksPerColumn = 0;
    for (int x = firstColumn; x <= lastColumn; ++x) {
        const std::int64_t endNs = timeAt(x + 1);
        if (iExact && (i + 1 >= trace.size() || trace.startNs(i + 1) >= endNs)) {
            continue;  // the most common column of a close view: no edge at all
        }
        const std::size_t block = i / Trace::kBlockLevels;
        const bool dense = block + 2 < trace.blocks() && trace.blockStartNs(block + 2) < endNs;
        if (dense) {
            // Columns of a long view hold about as many blocks as the one before: try that
            // first, then search.
            std::size_t lastBlock = block + blocksPerColumn;
            const bool guessed =
                blocksPerColumn > 2 && lastBlock < trace.blocks() &&
                trace.blockStartNs(lastBlock) < endNs &&
                (lastBlock + 1 == trace.blocks() || trace.blockStartNs(lastBlock + 1) >= endNs);
            if (!guessed) {
                lastBlock = trace.lastBlockStartingBefore(endNs, block + 2);
            }
            blocksPerColumn = lastBlock - block;
            if (iExact) {
                endRun(x, trace.kind(i));
            }
            runStart = x;
            runFromEdge = true;
            edges.lines.push_back({x, fullTop, x, fullBottom});
            i = lastBlock * Trace::kBlockLevels;
            iExact = false;
            continue;
        }
        if (!iExact) {
            i = trace.lastStartingBefore(timeAt(x), i);
            iExact = true;
        }
        const std::size_t j = trace.lastStartingBefore(endNs, i);
        if (j == Trace::npos || j == i) {
            continue;
        }
        endRun(x, trace.kind(i));
        int top =
            std::min(layout.levelY(trace.kind(i), style), layout.levelY(trace.kind(j), style));
        int bottom =
            std::max(layout.levelY(trace.kind(i), style), layout.levelY(trace.kind(j), style));
        if (j - i > 1) {
            // Three levels or more in one column: both levels were there.
            top = fullTop;
            bottom = fullBottom;
        }
        edges.lines.push_back({x, top, x, bottom});
        i = j;
    }
    endRun(lastColumn + 1, trace.kind(i));
    const std::vector<Trace::Gap>& gaps = trace.gaps();
    const auto firstGap = std::partition_point(
        gaps.begin(), gaps.end(),
        [&view](const Trace::Gap& g) { return static_cast<double>(g.endNs) < view.firstNs(); });
    for (auto gap = firstGap;
         gap != gaps.end() && static_cast<double>(gap->startNs) <= view.lastNs(); ++gap) {
        const double x0 = view.xAt(static_cast<double>(gap->startNs));
        const double x1 = view.xAt(static_cast<double>(gap->endNs));
        if (x1 < 0.0 || x0 > width) {
            continue;
        }
        const int left = column(std::max(x0, 0.0));
        const int right = std::max(column(std::min(x1, static_cast<double>(width))), left + 1);
        picture.rects.push_back(
            {left, band.top, right - left, band.bottom - band.top, Colour::Lost, Colour::Lost});
    }
}

Picture draw(const Capture& capture, const Viewport& view, const Marks& marks, const Style& style,
             int heightPx) {
    Picture picture;
    picture.width = view.widthPx();
    picture.height = std::max(heightPx, 1);
    const Layout layout(picture.height);
    drawChosen(capture, view, layout, marks, picture);
    drawAxis(view, layout, picture);
    drawTrace(style.asRecorded ? capture.recordedTrace() : capture.trace, view, layout, style,
              picture);
    TakenSpans taken;
    if (capture.frameIndex.endsNs.size() == capture.frames.size() &&
        capture.frameIndex.startsNs.size() == capture.frames.size()) {
        drawFrames(capture.frames, capture.frameIndex, view, layout, style, picture);
        drawErrors(capture.frames, capture.frameIndex, view, layout, style, picture, taken);
    } else {
        const FrameIndex index = indexOf(capture.frames);
        drawFrames(capture.frames, index, view, layout, style, picture);
        drawErrors(capture.frames, index, view, layout, style, picture, taken);
    }
    if (const std::vector<protocols::Frame> again = framesFoundAgain(capture, view);
        !again.empty()) {
        const FrameIndex index = indexOf(again);
        drawFrames(again, index, view, layout, style, picture);
        drawErrors(again, index, view, layout, style, picture, taken);
    }
    drawMarks(capture, view, layout, marks, picture);
    return picture;
}

std::size_t levelAt(const Trace& trace, const Viewport& view, double x) {
    return trace.indexAt(static_cast<std::int64_t>(std::floor(view.timeAt(x))));
}

std::optional<std::size_t> frameAt(const std::vector<protocols::Frame>& frames,
                                   std::int64_t timeNs) {
    const auto it =
        std::partition_point(frames.begin(), frames.end(),
                             [timeNs](const protocols::Frame& f) { return f.endNs <= timeNs; });
    if (it != frames.end() && it->startNs <= timeNs) {
        return static_cast<std::size_t>(it - frames.begin());
    }
    return std::nullopt;
}

std::vector<std::string> reasonsAt(const Capture& capture, const Viewport& view, double x) {
    const double fromNs = view.timeAt(std::floor(x));
    const double toNs = view.timeAt(std::floor(x) + 1);
    std::vector<std::string> reasons;
    const auto add = [&](const std::vector<protocols::Frame>& frames) {
        auto it = std::partition_point(
            frames.begin(), frames.end(),
            [&](const protocols::Frame& f) { return static_cast<double>(f.endNs) <= fromNs; });
        for (; it != frames.end() && static_cast<double>(it->startNs) < toNs; ++it) {
            for (const protocols::ErrorMark& mark : it->errors) {
                reasons.push_back(mark.what);
            }
        }
    };
    add(capture.frames);
    // The frames of a long press past those it keeps, found again in this column alone.
    add(framesFoundAgain(capture, Viewport(std::floor(fromNs), view.nsPerPixel(), 1)));
    return reasons;
}

std::string describeReasons(const std::vector<std::string>& reasons) {
    constexpr std::size_t kReasonsTold = 4;  // a column of a long view may hold hundreds
    std::string text;
    for (std::size_t i = 0; i < reasons.size() && i < kReasonsTold; ++i) {
        text += (i == 0 ? "" : "; ") + reasons[i];
    }
    if (reasons.size() > kReasonsTold) {
        text += "; and " + std::to_string(reasons.size() - kReasonsTold) + " more";
    }
    return text;
}

const protocols::Field* fieldAt(const protocols::Frame& frame, int row, std::int64_t timeNs) {
    for (const protocols::Field& field : frame.fields) {
        if (field.row == row && field.startNs <= timeNs && timeNs < field.endNs) {
            return &field;
        }
    }
    return nullptr;
}

std::optional<Nominal> nominalOf(const std::string& protocol, std::int64_t lengthNs) {
    const std::optional<protocols::Nominal> nominal = protocols::nominalLength(protocol, lengthNs);
    if (!nominal) {
        return std::nullopt;
    }
    return Nominal{nominal->nominalNs, nominal->differenceNs};
}

std::string describeLevel(const Capture& capture, std::size_t index) {
    if (index >= capture.trace.size()) {
        return {};
    }
    const Trace& trace = capture.trace;
    const Kind kind = trace.kind(index);
    std::string text = kind == Kind::Burst ? "burst" : kind == Kind::Idle ? "no infrared" : "lost";
    text += " " + formatLength(trace.lengthNs(index)) + " from " +
            formatTime(trace.startNs(index), 1'000);
    const std::optional<std::size_t> frame = frameAt(capture.frames, trace.startNs(index));
    if (kind != Kind::Lost && frame && trace.endNs(index) <= capture.frames[*frame].endNs) {
        const std::string& protocol = capture.frames[*frame].protocol;
        if (const std::optional<Nominal> nominal = nominalOf(protocol, trace.lengthNs(index))) {
            const std::int64_t d = nominal->differenceNs;
            text += ", " + formatLength(d < 0 ? -d : d) + (d < 0 ? " under " : " over ") +
                    protocol + "'s " + formatLength(nominal->nominalNs);
        }
    }
    return text;
}

double zoomColumn(const Trace& trace, const Viewport& view, const Marks& marks) {
    std::vector<std::int64_t> candidates;
    if (marks.chosenLevel && *marks.chosenLevel < trace.size()) {
        candidates.push_back(trace.startNs(*marks.chosenLevel));
    }
    for (const std::optional<std::int64_t>& cursor : {marks.cursorA, marks.cursorB}) {
        if (cursor) {
            candidates.push_back(*cursor);
        }
    }
    for (const std::int64_t timeNs : candidates) {
        const double x = view.xAt(static_cast<double>(timeNs));
        if (x >= 0.0 && x <= view.widthPx()) {
            return x;
        }
    }
    return view.widthPx() / 2.0;
}

std::string describeCursors(const Marks& marks) {
    if (!marks.cursorA || !marks.cursorB) {
        return {};
    }
    const std::int64_t d = *marks.cursorB - *marks.cursorA;
    return "\xCE\x94 " + formatLength(d < 0 ? -d : d);  // Δ in UTF-8
}

}  // namespace scope
