// SPDX-License-Identifier: MIT
// The window's trace text, read line by line and written with the trace's own line writer.
#include "capture/trace_file.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "capture/file_input.h"
#include "capture/file_output.h"
#include "capture/level_builder.h"
#include "portlines/levels.h"

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int32_t kLongestDurationUs = std::numeric_limits<std::int32_t>::max();
constexpr std::uint64_t kLinesBetweenStopChecks = 4096;
// Room for a few spaces a hand-edited file may carry, no more.
constexpr std::size_t kLongestLineChars = trace::kLongestLineChars + 16;

class TraceTextReader : public LevelStream {
public:
    TraceTextReader(const std::string& path, const OpenOptions& options)
        : input_(path, options.stop), info_{"file", path, kNsPerUs} {}

    bool read(std::vector<Level>& out, std::size_t max) override {
        while (builder_.ready() < max && !ended_) {
            readLine();
        }
        return builder_.take(out, max) > 0;
    }

    const CaptureInfo& info() const override { return info_; }

private:
    void readLine() {
        const std::int64_t lineNumber = input_.line();
        if (!input_.getLine(line_, kLongestLineChars)) {
            builder_.finish(std::max(nowNs_, latestNs_));
            ended_ = true;
            return;
        }
        if (line_.find_first_not_of(" \t") == std::string::npos) {
            return;  // a blank line, as an editor may leave at the end
        }
        std::string why;
        const std::optional<trace::TraceLine> parsed = trace::parseTraceLine(line_, &why);
        if (!parsed) {
            throw ReadError(input_.atLine(
                lineNumber, "not a trace line (\"0=microseconds\" or \"1=microseconds\"): " + why));
        }
        latestNs_ = std::max(latestNs_, nowNs_);
        builder_.change(parsed->level, latestNs_);
        if (__builtin_add_overflow(nowNs_, parsed->durationUs * kNsPerUs, &nowNs_)) {
            throw ReadError(input_.atLine(
                lineNumber, "the capture's time would pass 2^63 ns (292 years) here"));
        }
    }

    FileInput input_;
    CaptureInfo info_;
    LevelBuilder builder_;
    std::string line_;
    std::int64_t nowNs_ = 0;     // the durations summed, which a timer that went back lowers
    std::int64_t latestNs_ = 0;  // the latest time handed to the builder
    bool ended_ = false;
};

class TraceTextWriter : public FileOutput {
public:
    TraceTextWriter(const std::string& path, const WriteOptions& options)
        : FileOutput(path, options) {}

private:
    void writeLevel(const Level& level) override {
        // Whole microseconds from the level's end, so that rounding never adds up.
        const std::int64_t endUs = roundedUs(level.startNs + level.lengthNs);
        std::int64_t durationUs = endUs - writtenUs_;
        writtenUs_ = endUs;
        // A level longer than a line can hold goes on over several lines of the same level.
        while (durationUs > 0) {
            const auto part =
                static_cast<std::int32_t>(std::min<std::int64_t>(durationUs, kLongestDurationUs));
            text_.clear();
            trace::appendTraceLine(text_, level.level, part);
            file().write(text_);
            durationUs -= part;
            if (++lines_ % kLinesBetweenStopChecks == 0) {
                stopIfAsked();  // a level of years is millions of lines
            }
        }
    }

    std::string formatName() const override { return "a trace text"; }

    std::string text_;
    std::int64_t writtenUs_ = 0;
    std::uint64_t lines_ = 0;
};

}  // namespace

std::optional<TraceTextLine> parseTraceTextLine(std::string_view line) {
    return trace::parseTraceLine(line);
}

std::unique_ptr<LevelStream> openTraceText(const std::string& path, const OpenOptions& options) {
    return std::make_unique<TraceTextReader>(path, options);
}

std::unique_ptr<CaptureWriter> createTraceText(const std::string& path, const CaptureInfo& /*info*/,
                                               const WriteOptions& options) {
    return std::make_unique<TraceTextWriter>(path, options);
}

}  // namespace capture
