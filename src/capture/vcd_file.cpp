// SPDX-License-Identifier: MIT
// Value change dumps, read a word at a time, so that both layouts tools write (a timestamp
// on its own line, or sigrok's "#t v!" on one line) read the same; written in the plain form.
#include "capture/vcd_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "capture/file_input.h"
#include "capture/file_output.h"
#include "capture/level_builder.h"
#include "portlines/levels.h"
#include "tarvik/version.h"

namespace capture {

namespace {

constexpr std::size_t kLongestWordChars = 4096;
constexpr std::size_t kMostVariables = 65536;
constexpr std::int64_t kPsPerNs = 1000;
constexpr std::string_view kWrittenTimescale = "1 us";
constexpr std::string_view kWrittenId = "!";
constexpr std::string_view kWrittenReference = "IR";

// A time unit of the file as a fraction of a nanosecond: nsPerUnit / unitsPerNs.
struct Timescale {
    std::int64_t nsPerUnit = 1;
    std::int64_t unitsPerNs = 1;
};

struct Variable {
    std::string id;
    std::string reference;
    bool oneBit = false;
};

// Words of the file with the line each begins on.
class WordReader {
public:
    WordReader(const std::string& path, const std::atomic<bool>* stop) : input_(path, stop) {}

    // The next word, or false at the end of the file.
    bool next(std::string& word) {
        word.clear();
        int byte = input_.get();
        while (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n' || byte == '\f' ||
               byte == '\v') {
            byte = input_.get();
        }
        if (byte < 0) {
            return false;
        }
        line_ = input_.line();
        while (byte > ' ') {
            if (word.size() == kLongestWordChars) {
                throw error("a word longer than " + std::to_string(kLongestWordChars) +
                            " characters");
            }
            word.push_back(static_cast<char>(byte));
            byte = input_.get();
        }
        if (byte >= 0 && byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n' &&
            byte != '\f' && byte != '\v') {
            throw error("a control character (byte " + std::to_string(byte) + ")");
        }
        return true;
    }

    // The words up to "$end" of the section whose keyword was read.
    std::vector<std::string> section(std::string_view keyword) {
        std::vector<std::string> words;
        std::string word;
        std::size_t chars = 0;
        while (next(word)) {
            if (word == "$end") {
                return words;
            }
            chars += word.size();
            if (chars > kLongestWordChars) {
                throw error(std::string(keyword) + " longer than " +
                            std::to_string(kLongestWordChars) + " characters");
            }
            words.push_back(word);
        }
        throw error(std::string(keyword) + " without $end");
    }

    // Skips what lies up to "$end" (a comment of any length).
    void skipSection(std::string_view keyword) {
        std::string word;
        while (next(word)) {
            if (word == "$end") {
                return;
            }
        }
        throw error(std::string(keyword) + " without $end");
    }

    ReadError error(std::string_view what) const { return ReadError(input_.atLine(line_, what)); }
    const std::string& path() const { return input_.path(); }

private:
    FileInput input_;
    std::int64_t line_ = 1;
};

Timescale parseTimescale(const WordReader& words, const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += part;
    }
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    const std::string_view number = std::string_view(text).substr(0, digits);
    const std::string_view unit = std::string_view(text).substr(digits);
    std::int64_t multiple = 0;
    if (number == "1") {
        multiple = 1;
    } else if (number == "10") {
        multiple = 10;
    } else if (number == "100") {
        multiple = 100;
    } else {
        throw words.error("timescale \"" + text + "\": not 1, 10 or 100 of a unit");
    }
    const std::pair<std::string_view, std::int64_t> unitsNs[] = {
        {"s", 1'000'000'000}, {"ms", 1'000'000}, {"us", 1'000}, {"ns", 1}};
    for (const auto& [name, ns] : unitsNs) {
        if (unit == name) {
            return Timescale{multiple * ns, 1};
        }
    }
    if (unit == "ps") {
        return Timescale{multiple, kPsPerNs};
    }
    throw words.error("timescale \"" + text + "\": the unit is none of s, ms, us, ns, ps");
}

// What a value says of the line: 0 a burst; 1 and z no burst (an open receiver output is
// pulled up); x unknown, a stretch the capture lost.
constexpr std::int16_t kLost = -1;

std::int16_t levelOf(char value) {
    switch (value) {
        case '0':
            return portlines::kBurstLevel;
        case 'x':
        case 'X':
            return kLost;
        default:
            return portlines::kIdleLevel;
    }
}

bool isScalarValue(char c) {
    return c == '0' || c == '1' || c == 'x' || c == 'X' || c == 'z' || c == 'Z';
}

// The declarations of a file up to $enddefinitions, read from its start.
struct Header {
    Timescale timescale;
    std::vector<Variable> variables;
};

Header readHeader(WordReader& words) {
    Header header;
    std::vector<std::string> scopes;
    std::string word;
    while (words.next(word)) {
        if (word == "$enddefinitions") {
            words.skipSection(word);
            return header;
        }
        if (word == "$timescale") {
            header.timescale = parseTimescale(words, words.section(word));
        } else if (word == "$var") {
            const std::vector<std::string> parts = words.section(word);
            if (parts.size() < 4) {
                throw words.error("$var without type, size, code and name");
            }
            if (header.variables.size() == kMostVariables) {
                throw words.error("more than " + std::to_string(kMostVariables) + " variables");
            }
            Variable variable{parts[2], parts[3], parts[1] == "1"};
            // sigrok writes a channel's name with its spaces: the name runs up to $end.
            for (std::size_t i = 4; i < parts.size(); ++i) {
                variable.reference += " " + parts[i];
            }
            header.variables.push_back(std::move(variable));
        } else if (word.starts_with("$")) {
            words.skipSection(word);  // $date, $version, $comment, $scope, $upscope, ...
        } else {
            throw words.error("\"" + word + "\" among the declarations");
        }
    }
    throw words.error("no $enddefinitions");
}

// One change of the data section: a time, or a value of a variable's code.
struct Change {
    enum class Kind { Time, Value, End } kind = Kind::End;
    std::int64_t time = 0;
    char value = '0';
    std::string_view id;
};

// The data section after the header, a change at a time.
class ChangeReader {
public:
    explicit ChangeReader(WordReader& words) : words_(words) {}

    Change next() {
        while (words_.next(word_)) {
            const char first = word_.front();
            if (first == '#') {
                return Change{Change::Kind::Time, parseTime(), '0', {}};
            }
            if (isScalarValue(first)) {
                if (word_.size() < 2) {
                    throw words_.error("value \"" + word_ + "\" without a variable's code");
                }
                return Change{Change::Kind::Value, 0, first, std::string_view(word_).substr(1)};
            }
            if (first == 'b' || first == 'B' || first == 'r' || first == 'R') {
                // A vector or a real: its code is the next word. A 1-bit variable written
                // as a vector gives its one bit.
                const char bit = first == 'b' || first == 'B' ? word_.back() : 'x';
                if (!words_.next(word_) || word_.front() == '$' || word_.front() == '#') {
                    throw words_.error("a vector's value without its code");
                }
                return Change{Change::Kind::Value, 0, isScalarValue(bit) ? bit : 'x', word_};
            }
            if (word_ == "$comment") {
                words_.skipSection(word_);
            } else if (word_ == "$dumpvars" || word_ == "$dumpall" || word_ == "$dumpon" ||
                       word_ == "$dumpoff" || word_ == "$end") {
                // The values inside these blocks read as any other value.
            } else {
                throw words_.error("\"" + word_ + "\" is neither a time nor a value");
            }
        }
        return Change{};
    }

    const WordReader& words() const { return words_; }

private:
    std::int64_t parseTime() {
        std::uint64_t time = 0;
        const char* const begin = word_.data() + 1;
        const char* const end = word_.data() + word_.size();
        const std::from_chars_result result = std::from_chars(begin, end, time);
        if (begin == end || result.ec != std::errc{} || result.ptr != end ||
            time > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw words_.error("time \"" + word_ + "\" is not a number of the timescale");
        }
        return static_cast<std::int64_t>(time);
    }

    WordReader& words_;
    std::string word_;
};

std::int64_t toNs(const WordReader& words, const Timescale& scale, std::int64_t time) {
    // Times are never negative; a time is held to 2^63 of the timescale's smaller unit.
    if (time > std::numeric_limits<std::int64_t>::max() / scale.nsPerUnit) {
        throw words.error("time " + std::to_string(time) + " is out of range");
    }
    return time * scale.nsPerUnit / scale.unitsPerNs;
}

// The variable asked for: by name, by its place among the declarations (from 1), or the
// 1-bit variable whose level changes first.
std::size_t chooseVariable(const std::string& path, const Header& header,
                           const std::string& channel) {
    if (!channel.empty()) {
        std::size_t chosen = header.variables.size();
        const auto named = std::find_if(header.variables.begin(), header.variables.end(),
                                        [&](const Variable& v) { return v.reference == channel; });
        if (named != header.variables.end()) {
            chosen = static_cast<std::size_t>(named - header.variables.begin());
        } else if (channel.find_first_not_of("0123456789") == std::string::npos &&
                   channel.size() < 6) {
            chosen = std::stoul(channel) - 1;
        }
        if (chosen >= header.variables.size()) {
            throw ReadError(path + ": no variable \"" + channel + "\" among its " +
                            std::to_string(header.variables.size()));
        }
        if (!header.variables[chosen].oneBit) {
            throw ReadError(path + ": variable \"" + header.variables[chosen].reference +
                            "\" is not 1 bit wide");
        }
        return chosen;
    }
    const auto first = std::find_if(header.variables.begin(), header.variables.end(),
                                    [](const Variable& v) { return v.oneBit; });
    if (first == header.variables.end()) {
        throw ReadError(path + ": no 1-bit variable");
    }
    return static_cast<std::size_t>(first - header.variables.begin());
}

// The 1-bit variable whose level changes first (of those changing at one time, the first
// declared); the first 1-bit variable when none changes.
std::size_t firstChanging(const std::string& path, std::size_t fallback,
                          const std::atomic<bool>* stop) {
    WordReader words(path, stop);
    const Header header = readHeader(words);
    std::unordered_map<std::string, std::vector<std::size_t>> byId;
    for (std::size_t i = 0; i < header.variables.size(); ++i) {
        if (header.variables[i].oneBit) {
            byId[header.variables[i].id].push_back(i);
        }
    }
    std::vector<std::optional<std::int16_t>> levels(header.variables.size());
    std::optional<std::size_t> changed;
    ChangeReader changes(words);
    for (Change change = changes.next(); change.kind != Change::Kind::End;
         change = changes.next()) {
        if (change.kind == Change::Kind::Time) {
            if (changed) {
                return *changed;
            }
            continue;
        }
        const auto found = byId.find(std::string(change.id));
        if (found == byId.end()) {
            continue;
        }
        const std::int16_t level = levelOf(change.value);
        if (level == kLost) {
            continue;  // not known, so no change
        }
        for (const std::size_t index : found->second) {
            if (levels[index] && *levels[index] != level) {
                changed = std::min(changed.value_or(index), index);
            }
            levels[index] = level;
        }
    }
    return changed.value_or(fallback);
}

class VcdReader : public LevelStream {
public:
    VcdReader(const std::string& path, const OpenOptions& options) : words_(path, options.stop) {
        const Header header = readHeader(words_);
        timescale_ = header.timescale;
        std::size_t chosen = chooseVariable(path, header, options.channel);
        if (options.channel.empty()) {
            chosen = firstChanging(path, chosen, options.stop);
        }
        id_ = header.variables[chosen].id;
        info_ =
            CaptureInfo{"file", header.variables[chosen].reference,
                        std::max<std::int64_t>(1, timescale_.nsPerUnit / timescale_.unitsPerNs)};
    }

    bool read(std::vector<Level>& out, std::size_t max) override {
        while (builder_.ready() < max && !ended_) {
            readChange();
        }
        return builder_.take(out, max) > 0;
    }

    const CaptureInfo& info() const override { return info_; }

private:
    void readChange() {
        const Change change = changes_.next();
        switch (change.kind) {
            case Change::Kind::End:
                if (firstNs_) {
                    builder_.finish(nowNs_ - *firstNs_);
                }
                ended_ = true;
                return;
            case Change::Kind::Time: {
                const std::int64_t ns = toNs(words_, timescale_, change.time);
                if (firstNs_ && ns < nowNs_) {
                    throw words_.error("time " + std::to_string(change.time) +
                                       " goes back before the one before it");
                }
                if (!firstNs_) {
                    firstNs_ = ns;
                    // A line without a value yet reads as no burst, as an open output does.
                    set(initial_.value_or(portlines::kIdleLevel), 0);
                }
                nowNs_ = ns;
                return;
            }
            case Change::Kind::Value:
                if (change.id != id_) {
                    return;
                }
                if (!firstNs_) {
                    initial_ = levelOf(change.value);  // a value before the first time
                } else {
                    set(levelOf(change.value), nowNs_ - *firstNs_);
                }
                return;
        }
    }

    void set(std::int16_t level, std::int64_t atNs) {
        if (level == kLost) {
            builder_.lose(atNs);
        } else {
            builder_.change(level, atNs);
        }
    }

    WordReader words_;
    ChangeReader changes_{words_};
    Timescale timescale_;
    std::string id_;
    CaptureInfo info_;
    LevelBuilder builder_;
    std::optional<std::int64_t> firstNs_;
    std::optional<std::int16_t> initial_;
    std::int64_t nowNs_ = 0;
    bool ended_ = false;
};

// Names as they may stand in a comment: no "$" to end it early.
std::string commentText(std::string text) {
    std::replace(text.begin(), text.end(), '$', '_');
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

class VcdWriter : public FileOutput {
public:
    VcdWriter(const std::string& path, const CaptureInfo& info, const WriteOptions& options)
        : FileOutput(path, options) {
        std::string header = "$version Tarvik " + std::string(tarvik::kVersion) + " $end\n";
        if (!info.source.empty() || !info.lineName.empty()) {
            header += "$comment " + commentText(info.source + " " + info.lineName) + " $end\n";
        }
        header += "$timescale " + std::string(kWrittenTimescale) + " $end\n" +
                  "$scope module tarvik $end\n" + "$var wire 1 " + std::string(kWrittenId) + ' ' +
                  std::string(kWrittenReference) + " $end\n" + "$upscope $end\n" +
                  "$enddefinitions $end\n";
        file().write(header);
    }

private:
    void writeLevel(const Level& level) override {
        change(roundedUs(level.startNs), level.level == portlines::kBurstLevel ? '0' : '1');
        endUs_ = std::max(endUs_, roundedUs(level.startNs + level.lengthNs));
    }

    // A lost stretch is the unknown value, x, up to the level after it.
    void writeLost(std::int64_t startNs, std::int64_t /*endNs*/) override {
        change(roundedUs(startNs), 'x');
    }

    void finish() override {
        flushPending();
        text_.clear();
        text_ += '#';
        appendNumber(std::max(endUs_, lastTimeUs_));
        text_ += '\n';
        file().write(text_);
    }

    std::string formatName() const override { return "a VCD"; }

    struct Pending {
        std::int64_t timeUs;
        char value;
    };

    void appendNumber(std::int64_t number) {
        char digits[24];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, number);
        text_.append(digits, written.ptr);
    }

    void change(std::int64_t timeUs, char value) {
        if (!started_) {
            // The first value at time 0 (sigrok skips what comes before the first time):
            // unknown up to a first level that starts later.
            const char first = timeUs == 0 ? value : 'x';
            text_ = "#0\n$dumpvars\n";
            text_ += first;
            text_ += kWrittenId;
            text_ += "\n$end\n";
            file().write(text_);
            started_ = true;
            written_ = first;
            if (timeUs == 0) {
                return;
            }
        }
        if (pending_ && timeUs > pending_->timeUs) {
            flushPending();
        }
        pending_ = Pending{std::max(timeUs, lastTimeUs_), value};
    }

    // A change is written once the next one lies later: of levels shorter than the half
    // microsecond that rounds them away, the last one stands.
    void flushPending() {
        if (!pending_ || pending_->value == written_) {
            pending_.reset();
            return;
        }
        text_ = "#";
        appendNumber(pending_->timeUs);
        text_ += '\n';
        text_ += pending_->value;
        text_ += kWrittenId;
        text_ += '\n';
        file().write(text_);
        lastTimeUs_ = pending_->timeUs;
        written_ = pending_->value;
        pending_.reset();
    }

    std::string text_;
    bool started_ = false;
    char written_ = '1';
    std::optional<Pending> pending_;
    std::int64_t lastTimeUs_ = 0;
    std::int64_t endUs_ = 0;
};

}  // namespace

std::unique_ptr<LevelStream> openVcd(const std::string& path, const OpenOptions& options) {
    return std::make_unique<VcdReader>(path, options);
}

std::unique_ptr<CaptureWriter> createVcd(const std::string& path, const CaptureInfo& info,
                                         const WriteOptions& options) {
    return std::make_unique<VcdWriter>(path, info, options);
}

}  // namespace capture
