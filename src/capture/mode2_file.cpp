// SPDX-License-Identifier: MIT
// mode2 text: read line by line into levels, written a level a line.
#include "capture/mode2_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "capture/file_input.h"
#include "capture/file_output.h"
#include "capture/level_builder.h"
#include "capture/lirc.h"
#include "portlines/levels.h"

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1000;
// A value no receiver gives and no sum of them reaches: far below the overflow of the
// nanosecond times.
constexpr std::int64_t kLongestValueUs = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLongestCaptureNs = std::int64_t{1} << 62;
constexpr std::size_t kLongestLineChars = 4096;
constexpr std::int64_t kLinesBetweenStopLooks = 4096;

enum class Kind { Pulse, Space, Timeout, Lost, Carrier, Header, Blank };

struct Item {
    Kind kind;
    std::int64_t us;
};

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The words of a line, split at spaces and tabs.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        result.push_back(line.substr(start, end - start));
        at = end;
    }
    return result;
}

std::optional<std::int64_t> number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() ||
        value > kLongestValueUs) {
        return std::nullopt;
    }
    return value;
}

// One line's items, or nothing when it is no mode2 line. `pulseNext` carries the kind of a
// run's next unsigned value across lines.
std::optional<std::vector<Item>> parseLine(std::string_view raw, bool& pulseNext) {
    const std::string_view line = trimmed(raw);
    if (line.empty() || line.front() == '#') {
        return std::vector<Item>{{Kind::Blank, 0}};
    }
    // What mode2 says of the device before the signal.
    if (line.starts_with("Using driver ") || line.starts_with("Using device ") ||
        line.starts_with("Trying device")) {
        return std::vector<Item>{{Kind::Header, 0}};
    }
    const std::vector<std::string_view> tokens = words(line);
    const std::string_view keyword = tokens.front();
    const auto keyed = [&](Kind kind) -> std::optional<std::vector<Item>> {
        if (tokens.size() != 2) {
            return std::nullopt;
        }
        const std::optional<std::int64_t> us = number(tokens[1]);
        if (!us) {
            return std::nullopt;
        }
        if (kind == Kind::Pulse || kind == Kind::Space) {
            pulseNext = kind == Kind::Space;
        }
        return std::vector<Item>{{kind, *us}};
    };
    if (keyword == "pulse") {
        return keyed(Kind::Pulse);
    }
    if (keyword == "space") {
        return keyed(Kind::Space);
    }
    if (keyword == "timeout") {
        return keyed(Kind::Timeout);
    }
    if (keyword == "carrier" || keyword == "frequency") {
        return keyed(Kind::Carrier);
    }
    if (keyword == "overflow") {
        if (tokens.size() == 1) {
            return std::vector<Item>{{Kind::Lost, LircCapture::kOverflowLostUs}};
        }
        return keyed(Kind::Lost);
    }
    std::vector<Item> items;
    for (const std::string_view token : tokens) {
        const bool signedValue = token.front() == '+' || token.front() == '-';
        const bool pulse = signedValue ? token.front() == '+' : pulseNext;
        const std::optional<std::int64_t> us = number(signedValue ? token.substr(1) : token);
        if (!us) {
            return std::nullopt;
        }
        items.push_back({pulse ? Kind::Pulse : Kind::Space, *us});
        pulseNext = !pulse;
    }
    return items;
}

class Mode2Reader : public LevelStream {
public:
    Mode2Reader(const std::string& path, const OpenOptions& options)
        : input_(path, options.stop), options_(options), info_{"file", path, kNsPerUs} {}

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
        if (lineNumber % kLinesBetweenStopLooks == 0 && stopAsked(options_)) {
            throw Stopped(input_.atLine(lineNumber, "stopped"));
        }
        if (!input_.getLine(line_, kLongestLineChars)) {
            builder_.finish(nowNs_);
            ended_ = true;
            return;
        }
        const std::optional<std::vector<Item>> items = parseLine(line_, pulseNext_);
        if (!items) {
            throw ReadError(input_.atLine(
                lineNumber, trimmed(line_).starts_with("scancode")
                                ? "a scancode to be encoded, not pulses and spaces"
                                : "not a mode2 line (\"pulse N\", \"space N\", \"timeout N\" or "
                                  "a run of +N -N values)"));
        }
        for (const Item& item : *items) {
            take(item, lineNumber);
        }
    }

    void take(const Item& item, std::int64_t lineNumber) {
        switch (item.kind) {
            case Kind::Pulse:
                builder_.change(portlines::kBurstLevel, nowNs_);
                break;
            case Kind::Space:
            case Kind::Timeout:
                builder_.change(portlines::kIdleLevel, nowNs_);
                break;
            case Kind::Lost:
                builder_.finish(nowNs_);  // what came before is complete; the loss is a gap
                break;
            case Kind::Carrier:
            case Kind::Header:
            case Kind::Blank:
                return;
        }
        if (nowNs_ > kLongestCaptureNs - item.us * kNsPerUs) {
            throw ReadError(input_.atLine(lineNumber, "the capture grows too long to be timed"));
        }
        nowNs_ += item.us * kNsPerUs;
    }

    FileInput input_;
    OpenOptions options_;
    CaptureInfo info_;
    LevelBuilder builder_;
    std::string line_;
    std::int64_t nowNs_ = 0;
    bool pulseNext_ = true;
    bool ended_ = false;
};

class Mode2Writer : public FileOutput {
public:
    Mode2Writer(const std::string& path, const WriteOptions& options) : FileOutput(path, options) {}

private:
    void writeLevel(const Level& level) override {
        write(level.level == portlines::kBurstLevel ? "pulse" : "space",
              roundedUs(level.startNs + level.lengthNs));
    }

    // mode2 holds a loss as the receiver reports it, so fillLost changes nothing here.
    void writeLost(std::int64_t /*startNs*/, std::int64_t endNs) override {
        write("overflow", roundedUs(endNs));
    }

    std::string formatName() const override { return "mode2 text"; }

    // Whole microseconds up to `endUs`, so that rounding never adds up; one line per value of
    // at most the kernel's largest, which the reader joins again.
    void write(const char* keyword, std::int64_t endUs) {
        std::int64_t us = endUs - writtenUs_;
        writtenUs_ = std::max(writtenUs_, endUs);
        while (us > 0) {
            const std::int64_t part = std::min<std::int64_t>(us, kLircValueMask);
            text_.assign(keyword);
            text_ += ' ';
            text_ += std::to_string(part);
            text_ += '\n';
            file().write(text_);
            us -= part;
            if (++lines_ % kLinesBetweenStopLooks == 0) {
                stopIfAsked();  // a level of years is millions of lines
            }
        }
    }

    std::string text_;
    std::int64_t writtenUs_ = 0;
    std::uint64_t lines_ = 0;
};

}  // namespace

bool looksLikeMode2Text(std::string_view head) {
    bool pulseNext = true;
    std::size_t at = 0;
    while (at < head.size()) {
        std::size_t end = head.find('\n', at);
        std::string_view line = head.substr(at, end - at);
        if (end == std::string_view::npos) {
            // A line longer than the head (ir-ctl's runs): its last word may be cut short.
            const std::size_t lastSpace = line.find_last_of(" \t");
            if (lastSpace != std::string_view::npos) {
                line = line.substr(0, lastSpace);
            }
            end = head.size();
        }
        at = end + 1;
        const std::optional<std::vector<Item>> items = parseLine(line, pulseNext);
        if (!items) {
            return false;
        }
        const Kind kind = items->front().kind;
        if (kind == Kind::Blank || kind == Kind::Header) {
            continue;
        }
        // A run tells only by a sign: a line of bare numbers could be anything.
        const std::string_view first = trimmed(line);
        return kind == Kind::Carrier || kind == Kind::Timeout || kind == Kind::Lost ||
               first.starts_with("pulse") || first.starts_with("space") || first.front() == '+' ||
               first.front() == '-';
    }
    return false;
}

std::unique_ptr<LevelStream> openMode2Text(const std::string& path, const OpenOptions& options) {
    return std::make_unique<Mode2Reader>(path, options);
}

std::unique_ptr<CaptureWriter> createMode2Text(const std::string& path, const CaptureInfo& /*info*/,
                                               const WriteOptions& options) {
    return std::make_unique<Mode2Writer>(path, options);
}

}  // namespace capture
