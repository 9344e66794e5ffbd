// SPDX-License-Identifier: MIT
// The window's trace text, read line by line and written with the trace's own line writer.
#include "capture/trace_file.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "capture/atomic_file.h"
#include "capture/file_input.h"
#include "capture/level_builder.h"
#include "portlines/levels.h"
#include "trace/trace_text.h"

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int32_t kLongestDurationUs = std::numeric_limits<std::int32_t>::max();
// Room for a few spaces a hand-edited file may carry, no more.
constexpr std::size_t kLongestLineChars = trace::kLongestLineChars + 16;

template <typename Number>
bool readDigits(std::string_view text, Number& number) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

class TraceTextReader : public LevelStream {
public:
    explicit TraceTextReader(const std::string& path)
        : input_(path), info_{"file", path, kNsPerUs} {}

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
            builder_.finish(nowNs_);
            ended_ = true;
            return;
        }
        if (line_.find_first_not_of(" \t") == std::string::npos) {
            return;  // a blank line, as an editor may leave at the end
        }
        const std::optional<TraceTextLine> parsed = parseTraceTextLine(line_);
        if (!parsed) {
            throw ReadError(input_.atLine(
                lineNumber, "not a trace line (\"0=microseconds\" or \"1=microseconds\")"));
        }
        builder_.change(parsed->level, nowNs_);
        nowNs_ += parsed->durationUs * kNsPerUs;
    }

    FileInput input_;
    CaptureInfo info_;
    LevelBuilder builder_;
    std::string line_;
    std::int64_t nowNs_ = 0;
    bool ended_ = false;
};

class TraceTextWriter : public CaptureWriter {
public:
    explicit TraceTextWriter(const std::string& path) : file_(path) {}

    void append(const Level& level) override {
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
            file_.stream() << text_;
            durationUs -= part;
        }
    }

    void commit() override { file_.commit(); }

private:
    static std::int64_t roundedUs(std::int64_t ns) { return (ns + kNsPerUs / 2) / kNsPerUs; }

    AtomicTextFile file_;
    std::string text_;
    std::int64_t writtenUs_ = 0;
};

}  // namespace

std::optional<TraceTextLine> parseTraceTextLine(std::string_view line) {
    const std::size_t separator = line.find('=');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    TraceTextLine parsed{};
    if (!readDigits(line.substr(0, separator), parsed.level) ||
        !readDigits(line.substr(separator + 1), parsed.durationUs)) {
        return std::nullopt;
    }
    if (parsed.level != portlines::kIdleLevel && parsed.level != portlines::kBurstLevel) {
        return std::nullopt;
    }
    return parsed;
}

std::unique_ptr<LevelStream> openTraceText(const std::string& path) {
    return std::make_unique<TraceTextReader>(path);
}

std::unique_ptr<CaptureWriter> createTraceText(const std::string& path,
                                               const CaptureInfo& /*info*/) {
    return std::make_unique<TraceTextWriter>(path);
}

}  // namespace capture
