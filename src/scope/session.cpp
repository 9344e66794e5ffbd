// SPDX-License-Identifier: MIT
// A capture coming into the scope and going out to a file.
#include "scope/session.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "capture/files.h"

namespace scope {

namespace {

// Levels read at a time: a few megabytes of capture::Level, whatever the file's length.
constexpr std::size_t kBlockLevels = 1 << 16;

void addPresses(Capture& capture, std::vector<protocols::KeyPress> presses) {
    for (protocols::KeyPress& press : presses) {
        addPress(capture, std::move(press));
    }
}

}  // namespace

bool loadCapture(capture::LevelStream& stream, Capture& capture,
                 const PressSearchFactory& searchFactory, LoadProgress& progress) {
    capture.info = stream.info();
    std::unique_ptr<PressSearch> search = searchFactory ? searchFactory() : nullptr;
    std::vector<capture::Level> block;
    block.reserve(kBlockLevels);
    while (!progress.cancel.load(std::memory_order_relaxed)) {
        block.clear();
        if (!stream.read(block, kBlockLevels) && block.empty()) {
            if (search) {
                addPresses(capture, search->take(true));
            }
            capture.trace.compact();
            return true;
        }
        capture.trace.append(block);
        if (search) {
            search->add(block);
            addPresses(capture, search->take(false));
        }
        progress.levels.fetch_add(block.size(), std::memory_order_relaxed);
    }
    return false;
}

std::size_t addLive(LiveSource& source, Capture& capture, PressSearch* search,
                    std::vector<capture::Level>& scratch) {
    scratch.clear();
    source.take(scratch);
    capture.trace.append(scratch);
    capture.trace.extendLive(source.knownUntilNs());
    capture.droppedLevels = source.dropped();
    capture.droppedUnit = source.droppedUnit();
    if (search) {
        search->add(scratch);
        search->advanceTo(source.knownUntilNs());
        addPresses(capture, search->take(false));
    }
    return scratch.size();
}

void saveCapture(const Capture& capture, const std::string& path) {
    std::unique_ptr<capture::CaptureWriter> writer = capture::createCaptureFile(path, capture.info);
    const Trace& trace = capture.trace;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace.kind(i) == Kind::Lost) {
            continue;
        }
        const std::int16_t level =
            trace.kind(i) == Kind::Burst ? portlines::kBurstLevel : portlines::kIdleLevel;
        writer->append({level, trace.startNs(i), trace.lengthNs(i)});
    }
    writer->commit();
}

std::optional<std::int64_t> parseTime(std::string_view text) {
    struct Suffix {
        std::string_view text;
        double ns;
    };
    static const Suffix kSuffixes[] = {{"ns", 1.0}, {"us", 1e3}, {"\xC2\xB5s", 1e3},
                                       {"ms", 1e6}, {"s", 1e9},  {"", 1e9}};
    for (const Suffix& suffix : kSuffixes) {
        if (!text.ends_with(suffix.text)) {
            continue;
        }
        const std::string number(text.substr(0, text.size() - suffix.text.size()));
        if (number.empty()) {
            return std::nullopt;
        }
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size() || errno != 0 || !std::isfinite(value) ||
            value < 0.0 || value * suffix.ns > static_cast<double>(Trace::kLatestStartNs)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(std::llround(value * suffix.ns));
    }
    return std::nullopt;
}

Viewport exportView(const Capture& capture, int widthPx, std::optional<std::int64_t> fromNs,
                    std::optional<std::int64_t> toNs) {
    Viewport view(0, 1, widthPx);
    const std::int64_t endNs = capture.trace.endNs();
    const std::int64_t from = fromNs.value_or(0);
    const std::int64_t to = std::max(toNs.value_or(endNs), from + 1);
    view.fit(from, to, std::max(endNs, to));
    return view;
}

}  // namespace scope
