// SPDX-License-Identifier: MIT
// A capture coming into the scope and going out to a file.
#include "scope/session.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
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

std::unique_ptr<capture::LevelStream> openScopeFile(const std::string& path,
                                                    const std::atomic<bool>* stop) {
    reading::FileOptions options;
    options.stop = stop;
    return remotes::openCaptureOrRemote(path, options);
}

bool loadCapture(capture::LevelStream& stream, Capture& capture, LoadProgress& progress) {
    capture.info = stream.info();
    if (const auto* remote = dynamic_cast<const remotes::RemoteLevels*>(&stream)) {
        if (remote->remote().spans.empty()) {
            throw capture::ReadError(
                "the remote \"" + remote->remote().name + "\" holds its " +
                reading::counted(remote->remote().parsed.size(), "key", "keys") +
                " as codes, with no timings to show (tarvik-decode prints them)");
        }
        capture.keys = remote->remote().spans;
        capture.codeKeys = remote->remote().parsed.size();
    }
    reading::Reading reading({true, true});
    std::vector<capture::Level> recorded;
    recorded.reserve(kBlockLevels);
    while (!progress.cancel.load(std::memory_order_relaxed)) {
        const bool more = reading.readBlock(stream, recorded, kBlockLevels);
        capture.recorded.append(recorded);
        capture.trace.append(reading.takeDecoded());
        addPresses(capture, reading.takePresses());
        progress.levels.fetch_add(recorded.size(), std::memory_order_relaxed);
        if (!more) {
            capture.reading = reading.summary();
            // The levels as recorded are kept only where the reading changed them.
            if (capture.recorded.sameLevels(capture.trace)) {
                capture.recorded.clear();
            }
            capture.trace.compact();
            capture.recorded.compact();
            return true;
        }
    }
    return false;
}

std::unique_ptr<reading::Reading> liveReading() {
    // A live port's or sound card's receiver has taken the carrier out; the trace shows the
    // levels as they come.
    return std::make_unique<reading::Reading>(reading::Setup{false, false});
}

void addLive(reading::LiveSource& source, Capture& capture, reading::Reading& reading,
             reading::LiveBlock& block, std::chrono::milliseconds wait) {
    reading.readBlock(source, block, wait);
    capture.trace.append(block.levels);
    capture.trace.extendLive(block.knownUntilNs);
    capture.droppedLevels = block.dropped;
    capture.droppedUnit = source.droppedUnit();
    addPresses(capture, reading.takePresses());
    capture.reading = reading.summary();
}

void endLive(Capture& capture, reading::Reading& reading) {
    reading.finish();
    addPresses(capture, reading.takePresses());
    capture.reading = reading.summary();
}

void saveCapture(const Capture& capture, const std::string& path) {
    std::unique_ptr<capture::CaptureWriter> writer = capture::createCaptureFile(path, capture.info);
    const Trace& trace = capture.recordedTrace();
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

std::string droppedText(const Capture& capture) {
    if (capture.droppedLevels == 0) {
        return {};
    }
    const std::string& unit = capture.droppedUnit;  // "levels", "frames"
    return reading::counted(capture.droppedLevels, unit.substr(0, unit.size() - 1), unit) +
           " dropped";
}

std::string recordedText(const Capture& capture) {
    const capture::CarrierReport& carrier = capture.reading.carrier;
    if (capture.recorded.empty() || !carrier.present) {
        return "the line as recorded: as decoded, no carrier in it";
    }
    char text[96];
    std::snprintf(text, sizeof(text), "carrier %.1f kHz at %.0f %% duty",
                  carrier.frequencyHz / 1'000.0, carrier.dutyCycle * 100.0);
    return "the line as recorded: " + reading::counted(capture.recorded.size(), "level", "levels") +
           ", " + text;
}

std::string loadedText(const std::string& name, const Capture& capture) {
    const reading::Summary& read = capture.reading;
    const std::string carrier = reading::carrierText(read.carrier);
    return name + ": " + reading::counted(capture.presses.size(), "key press", "key presses") +
           ", " + reading::counted(read.frames, "frame", "frames") + ", " +
           reading::counted(capture.trace.size(), "level", "levels") +
           (capture.recorded.empty()
                ? ""
                : " (" + std::to_string(capture.recorded.size()) + " as recorded)") +
           (carrier.empty() ? "" : ", " + carrier) +
           (capture.keys.empty()
                ? ""
                : ", " + reading::counted(capture.keys.size(), "raw key", "raw keys") +
                      " of a remote") +
           (capture.codeKeys == 0 ? ""
                                  : " (" + reading::counted(capture.codeKeys, "key", "keys") +
                                        " held as codes not shown)");
}

}  // namespace scope
