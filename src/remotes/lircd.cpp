// SPDX-License-Identifier: MIT
// LIRC's lircd.conf: remote blocks of a protocol's timing and a hex code per key, or of raw
// codes. Read by sending each code as LIRC would (header, plead, pre_data, the code,
// post_data, ptrail; space-coded or bi-phase bits) and decoding the timings with the rows;
// written as irrecord writes one, one block per protocol, raw keys in a raw_codes block.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "remotes/format_io.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

struct Pair {
    std::uint32_t pulse = 0;
    std::uint32_t space = 0;
};

// LIRC's tolerance, as irrecord writes it.
constexpr int kEpsPercent = 30;
constexpr int kAepsUs = 100;
constexpr int kPercent = 100;
constexpr int kMostBits = 64;

// How LIRC sends the bits of a remote block.
struct Timing {
    bool biphase = false;  // RC5 (SHIFT_ENC) and RC6: a 1 is quiet then a burst
    bool reverse = false;  // each part sent lowest bit first
    Pair header;
    std::uint32_t plead = 0;
    Pair one;
    Pair zero;
    std::uint32_t ptrail = 0;
    Pair foot;
    Pair pre;
    Pair post;
    int preBits = 0;
    std::uint64_t preData = 0;
    int bits = 0;
    int postBits = 0;
    std::uint64_t postData = 0;
    std::uint64_t rc6Mask = 0;  // bits of the whole (pre, code, post) sent twice as long
};

// ---- sending a code as LIRC does ----

class Sender {
public:
    void pulse(std::uint32_t us) { add(static_cast<std::int64_t>(us)); }
    void space(std::uint32_t us) { add(-static_cast<std::int64_t>(us)); }
    void pair(const Pair& p) {
        pulse(p.pulse);
        space(p.space);
    }
    const std::vector<std::int64_t>& runs() const { return runs_; }

private:
    void add(std::int64_t us) {
        if (us != 0) {
            runs_.push_back(us);
        }
    }
    std::vector<std::int64_t> runs_;
};

void sendBits(Sender& out, const Timing& timing, std::uint64_t value, int count, int& sent,
              int total) {
    for (int k = 0; k < count; ++k) {
        const int bit = timing.reverse ? k : count - 1 - k;
        const bool one = ((value >> bit) & 1) != 0;
        const int position = total - 1 - sent;
        const std::uint32_t times =
            position >= 0 && position < kMostBits && ((timing.rc6Mask >> position) & 1) != 0 ? 2
                                                                                             : 1;
        ++sent;
        const Pair& p = one ? timing.one : timing.zero;
        if (timing.biphase && one) {
            out.space(p.space * times);
            out.pulse(p.pulse * times);
        } else {
            out.pulse(p.pulse * times);
            out.space(p.space * times);
        }
    }
}

std::vector<std::int64_t> send(const Timing& timing, std::uint64_t code) {
    Sender out;
    const int total = timing.preBits + timing.bits + timing.postBits;
    int sent = 0;
    out.pair(timing.header);
    out.pulse(timing.plead);
    sendBits(out, timing, timing.preData, timing.preBits, sent, total);
    out.pair(timing.pre);
    sendBits(out, timing, code, timing.bits, sent, total);
    out.pair(timing.post);
    sendBits(out, timing, timing.postData, timing.postBits, sent, total);
    out.pulse(timing.ptrail);
    out.pair(timing.foot);
    return out.runs();
}

// ---- reading the bits of a frame's timings back, for the writer ----

class Walker {
public:
    explicit Walker(const std::vector<std::uint32_t>& runs) : runs_(runs) {
        left_ = runs_.empty() ? 0.0 : static_cast<double>(runs_[0]);
    }
    bool atEnd() const { return index_ >= runs_.size(); }
    bool atPulse() const { return index_ % 2 == 0; }
    double length() const { return left_; }

    // Takes `us` of the level from the current run; true when it is there.
    bool take(bool pulse, std::uint32_t us) {
        if (us == 0) {
            return true;
        }
        if (atEnd()) {
            return !pulse;  // the quiet after the last burst
        }
        const double wanted = us;
        if (atPulse() != pulse || left_ < wanted * (1.0 - kEpsPercent / 100.0)) {
            return false;
        }
        left_ -= wanted;
        if (left_ < wanted * kEpsPercent / 100.0) {
            ++index_;
            left_ = atEnd() ? 0.0 : static_cast<double>(runs_[index_]);
        }
        return true;
    }

private:
    const std::vector<std::uint32_t>& runs_;
    std::size_t index_ = 0;
    double left_ = 0;
};

double distance(double length, std::uint32_t us) {
    return std::abs(length - static_cast<double>(us));
}

std::optional<std::uint64_t> readBits(Walker& in, const Timing& timing, int count, int& seen,
                                      int total) {
    std::uint64_t value = 0;
    for (int k = 0; k < count; ++k) {
        const int position = total - 1 - seen;
        const std::uint32_t times = ((timing.rc6Mask >> position) & 1) != 0 ? 2 : 1;
        ++seen;
        bool one = false;
        if (timing.biphase) {
            one = !in.atPulse();
            const Pair& p = one ? timing.one : timing.zero;
            const bool fits =
                one ? in.take(false, p.space * times) && in.take(true, p.pulse * times)
                    : in.take(true, p.pulse * times) && in.take(false, p.space * times);
            if (!fits) {
                return std::nullopt;
            }
        } else {
            if (in.atEnd() || !in.atPulse()) {
                return std::nullopt;
            }
            if (timing.one.pulse != timing.zero.pulse) {
                one = distance(in.length(), timing.one.pulse) <
                      distance(in.length(), timing.zero.pulse);
                if (!in.take(true, one ? timing.one.pulse : timing.zero.pulse) ||
                    !in.take(false, one ? timing.one.space : timing.zero.space)) {
                    return std::nullopt;
                }
            } else {
                if (!in.take(true, timing.one.pulse)) {
                    return std::nullopt;
                }
                one = !in.atEnd() && distance(in.length(), timing.one.space) <
                                         distance(in.length(), timing.zero.space);
                if (!in.take(false, one ? timing.one.space : timing.zero.space)) {
                    return std::nullopt;
                }
            }
        }
        const int bit = timing.reverse ? k : count - 1 - k;
        value |= std::uint64_t{one ? 1u : 0u} << bit;
    }
    return value;
}

// The pre_data and code of a frame's timings; nothing when they are not of this timing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> codeOf(
    const Timing& timing, const std::vector<std::uint32_t>& runs) {
    Walker in(runs);
    const int total = timing.preBits + timing.bits;
    int seen = 0;
    if (!in.take(true, timing.header.pulse) || !in.take(false, timing.header.space) ||
        !in.take(true, timing.plead)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> pre = readBits(in, timing, timing.preBits, seen, total);
    const std::optional<std::uint64_t> code =
        pre ? readBits(in, timing, timing.bits, seen, total) : std::nullopt;
    if (!code || !in.take(true, timing.ptrail) || !in.atEnd()) {
        return std::nullopt;
    }
    return std::make_pair(*pre, *code);
}

// ---- the rows irrecord would write for the protocols here ----

struct Row {
    std::string_view id;  // the block's name after the remote's
    std::array<std::string_view, 2> protocols;
    int customerBits;  // RC-6A: which customer length
    std::string_view flags;
    Pair header;
    std::uint32_t plead;
    Pair one;
    Pair zero;
    std::uint32_t ptrail;
    Pair repeat;
    int preBits;    // the bits a remote's keys share, when they do
    int bits;       // all bits of the frame
    int toggleBit;  // sent as the n-th bit from 0; -1: none
    int doubleBit;  // RC-6's trailer, sent as the n-th bit; -1: none
};

// One row per protocol; the timings as LIRC's own configurations write them, in µs.
constexpr Row kRows[] = {
    {"NEC",
     {"NEC", "NECext"},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {9000, 4500},
     0,
     {563, 1688},
     {563, 563},
     563,
     {9000, 2250},
     16,
     32,
     -1,
     -1},
    {"Samsung",
     {"Samsung", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {4480, 4480},
     0,
     {560, 1680},
     {560, 560},
     560,
     {},
     16,
     32,
     -1,
     -1},
    {"Sony12",
     {"Sony12", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {2400, 600},
     0,
     {1200, 600},
     {600, 600},
     0,
     {},
     0,
     12,
     -1,
     -1},
    {"Sony15",
     {"Sony15", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {2400, 600},
     0,
     {1200, 600},
     {600, 600},
     0,
     {},
     0,
     15,
     -1,
     -1},
    {"Sony20",
     {"Sony20", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {2400, 600},
     0,
     {1200, 600},
     {600, 600},
     0,
     {},
     0,
     20,
     -1,
     -1},
    {"JVC",
     {"JVC", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {8400, 4200},
     0,
     {525, 1575},
     {525, 525},
     525,
     {},
     8,
     16,
     -1,
     -1},
    {"Kaseikyo",
     {"Kaseikyo", ""},
     0,
     "SPACE_ENC|CONST_LENGTH",
     {3456, 1728},
     0,
     {432, 1296},
     {432, 432},
     432,
     {},
     20,
     48,
     -1,
     -1},
    {"RC-5",
     {"RC-5", "RC-5X"},
     0,
     "RC5|CONST_LENGTH",
     {},
     889,
     {889, 889},
     {889, 889},
     0,
     {},
     0,
     13,
     1,
     -1},
    {"RC-6",
     {"RC-6", ""},
     0,
     "RC6|CONST_LENGTH",
     {2667, 889},
     0,
     {444, 444},
     {444, 444},
     0,
     {},
     5,
     21,
     4,
     4},
    {"RC-6A",
     {"RC-6A", ""},
     16,
     "RC6|CONST_LENGTH",
     {2667, 889},
     0,
     {444, 444},
     {444, 444},
     0,
     {},
     21,
     37,
     4,
     4},
    {"RC-6A8",
     {"RC-6A", ""},
     8,
     "RC6|CONST_LENGTH",
     {2667, 889},
     0,
     {444, 444},
     {444, 444},
     0,
     {},
     13,
     29,
     4,
     4},
};
constexpr std::uint32_t kRc6aLongCustomer = 0x8000;
constexpr std::uint32_t kMceCustomer = 0x800F;
constexpr int kMceToggleBit = 21;  // the address's top bit, after the customer

const Row* rowFor(const Code& code) {
    for (const Row& row : kRows) {
        if (row.protocols[0] != code.protocol && row.protocols[1] != code.protocol) {
            continue;
        }
        if (row.customerBits != 0 &&
            row.customerBits != (code.extra.value_or(0) >= kRc6aLongCustomer ? 16 : 8)) {
            continue;
        }
        return &row;
    }
    return nullptr;
}

Timing timingOf(const Row& row, int preBits) {
    Timing timing;
    timing.biphase = row.flags.find("RC") == 0;
    timing.header = row.header;
    timing.plead = row.plead;
    timing.one = row.one;
    timing.zero = row.zero;
    timing.ptrail = row.ptrail;
    timing.preBits = preBits;
    timing.bits = row.bits - preBits;
    if (row.doubleBit >= 0) {
        timing.rc6Mask = std::uint64_t{1} << (row.bits - 1 - row.doubleBit);
    }
    return timing;
}

std::string hexCode(std::uint64_t value, int bits) {
    return "0x" + text::hex(value, std::max(1, (bits + 3) / 4));
}

// ---- reading ----

struct Block {
    int line = 0;
    std::string name;
    std::set<std::string> flags;
    Timing timing;
    std::uint32_t frequency = kDefaultCarrierHz;
    std::optional<int> duty;
    int minRepeat = 0;
    struct Entry {
        int line;
        std::string name;
        std::uint64_t code = 0;
        std::vector<std::int64_t> raw;
    };
    std::vector<Entry> codes;
    std::vector<Entry> rawCodes;
};

std::uint32_t microseconds(const text::Line& line, std::string_view piece, std::string_view what) {
    const std::int64_t value = text::integerOn(line, piece, what);
    if (value < 0 || value > kLongestRunUs) {
        throw FormatError(line.number,
                          std::string(what) + " " + std::to_string(value) + " µs is out of range");
    }
    return static_cast<std::uint32_t>(value);
}

void setParameter(Block& block, const text::Line& line,
                  const std::vector<std::string_view>& words) {
    const std::string name = text::lower(words[0]);
    const auto need = [&](std::size_t count) {
        if (words.size() < count + 1) {
            throw FormatError(line.number, "\"" + name + "\" needs " + std::to_string(count) +
                                               (count == 1 ? " value" : " values"));
        }
    };
    const auto pair = [&](Pair& p) {
        need(2);
        p.pulse = microseconds(line, words[1], name);
        p.space = microseconds(line, words[2], name);
    };
    const auto bits = [&](int& count) {
        need(1);
        const std::int64_t value = text::integerOn(line, words[1], name);
        if (value < 0 || value > kMostBits) {
            throw FormatError(line.number, name + " " + std::to_string(value) + " is not 0 to 64");
        }
        count = static_cast<int>(value);
    };
    const auto code = [&](std::uint64_t& value) {
        need(1);
        const std::optional<std::int64_t> number = text::integer(words[1]);
        const std::optional<std::uint64_t> hexValue = text::hexNumber(words[1]);
        if (!number && !hexValue) {
            throw FormatError(line.number,
                              name + " \"" + std::string(words[1]) + "\" is not a number");
        }
        value = number ? static_cast<std::uint64_t>(*number) : *hexValue;
    };
    Timing& t = block.timing;
    if (name == "name") {
        need(1);
        block.name = std::string(words[1]);
    } else if (name == "flags") {
        need(1);
        for (const std::string_view flag : text::split(words[1], "|")) {
            block.flags.insert(std::string(flag));
        }
    } else if (name == "bits") {
        bits(t.bits);
    } else if (name == "pre_data_bits") {
        bits(t.preBits);
    } else if (name == "post_data_bits") {
        bits(t.postBits);
    } else if (name == "pre_data") {
        code(t.preData);
    } else if (name == "post_data") {
        code(t.postData);
    } else if (name == "rc6_mask") {
        code(t.rc6Mask);
    } else if (name == "header") {
        pair(t.header);
    } else if (name == "one") {
        pair(t.one);
    } else if (name == "zero") {
        pair(t.zero);
    } else if (name == "foot") {
        pair(t.foot);
    } else if (name == "pre") {
        pair(t.pre);
    } else if (name == "post") {
        pair(t.post);
    } else if (name == "plead") {
        need(1);
        t.plead = microseconds(line, words[1], name);
    } else if (name == "ptrail") {
        need(1);
        t.ptrail = microseconds(line, words[1], name);
    } else if (name == "frequency") {
        need(1);
        block.frequency = microseconds(line, words[1], name);
    } else if (name == "duty_cycle") {
        need(1);
        const std::int64_t duty = text::integerOn(line, words[1], name);
        if (duty < 1 || duty > kPercent) {
            throw FormatError(line.number,
                              "duty_cycle " + std::to_string(duty) + " is not 1 to 100");
        }
        block.duty = static_cast<int>(duty);
    } else if (name == "min_repeat") {
        need(1);
        const std::int64_t repeats = text::integerOn(line, words[1], name);
        block.minRepeat = static_cast<int>(std::clamp<std::int64_t>(repeats, 0, kPercent));
    }
    // Every other parameter (gap, eps, repeat, toggle_bit_mask, ...) tells nothing that the
    // timings of a key do not.
}

std::vector<Block> blocksOf(std::string_view content) {
    std::vector<Block> blocks;
    enum class Where { Outside, Remote, Codes, RawCodes } where = Where::Outside;
    Block block;
    for (const text::Line& line : text::linesOf(content)) {
        std::string_view body = line.text;
        const std::size_t hash = body.find('#');
        if (hash != std::string_view::npos) {
            body = body.substr(0, hash);
        }
        const std::vector<std::string_view> words = text::split(body, " \t");
        if (words.empty()) {
            continue;
        }
        const std::string first = text::lower(words[0]);
        const std::string second = words.size() > 1 ? text::lower(words[1]) : "";
        if (first == "begin" || first == "end") {
            const bool begin = first == "begin";
            if (begin && second == "remote" && where == Where::Outside) {
                block = Block{};
                block.line = line.number;
                where = Where::Remote;
            } else if (begin && second == "codes" && where == Where::Remote) {
                where = Where::Codes;
            } else if (begin && second == "raw_codes" && where == Where::Remote) {
                where = Where::RawCodes;
            } else if (!begin && ((second == "codes" && where == Where::Codes) ||
                                  (second == "raw_codes" && where == Where::RawCodes))) {
                where = Where::Remote;
            } else if (!begin && second == "remote" && where == Where::Remote) {
                if (block.name.empty()) {
                    throw FormatError(block.line, "the remote block has no name");
                }
                blocks.push_back(std::move(block));
                block = Block{};
                where = Where::Outside;
            } else {
                throw FormatError(
                    line.number, "\"" + std::string(text::trim(body)) + "\" where it cannot stand");
            }
            continue;
        }
        switch (where) {
            case Where::Outside:
                throw FormatError(line.number, "\"" + std::string(words[0]) +
                                                   "\" outside a \"begin remote\" block");
            case Where::Remote:
                setParameter(block, line, words);
                break;
            case Where::Codes: {
                if (words.size() < 2) {
                    throw FormatError(line.number,
                                      "key \"" + std::string(words[0]) + "\" has no code");
                }
                const std::optional<std::int64_t> number = text::integer(words[1]);
                const std::optional<std::uint64_t> hexValue = text::hexNumber(words[1]);
                if (!number && !hexValue) {
                    throw FormatError(line.number,
                                      "code \"" + std::string(words[1]) + "\" is not a number");
                }
                block.codes.push_back({line.number,
                                       std::string(words[0]),
                                       number ? static_cast<std::uint64_t>(*number) : *hexValue,
                                       {}});
                break;
            }
            case Where::RawCodes: {
                std::size_t from = 0;
                if (first == "name") {
                    if (words.size() < 2) {
                        throw FormatError(line.number, "\"name\" without a key's name");
                    }
                    block.rawCodes.push_back({line.number, std::string(words[1]), 0, {}});
                    from = 2;
                }
                if (from < words.size() && block.rawCodes.empty()) {
                    throw FormatError(line.number, "timings before the first \"name\" line");
                }
                for (std::size_t i = from; i < words.size(); ++i) {
                    const std::int64_t us = text::integerOn(line, words[i], "a timing");
                    if (us < 0 || us > kLongestRunUs ||
                        block.rawCodes.back().raw.size() >= kMostRuns) {
                        throw FormatError(line.number,
                                          "timing " + std::string(words[i]) + " is out of range");
                    }
                    block.rawCodes.back().raw.push_back(us);
                }
                break;
            }
        }
    }
    if (where != Where::Outside) {
        throw FormatError(block.line, "the remote block has no \"end remote\"");
    }
    return blocks;
}

Key keyOf(const Block& block, const std::string& name, const std::vector<std::int64_t>& signedRuns,
          int line) {
    Raw raw;
    try {
        raw.runsUs = runsFromSigned(signedRuns);
    } catch (const std::invalid_argument& error) {
        throw FormatError(line, "key \"" + name + "\": " + error.what());
    }
    if (block.frequency > 0) {
        raw.carrierHz = block.frequency;
    }
    if (block.duty) {
        raw.dutyCycle = *block.duty / static_cast<double>(kPercent);
    }
    Key key{name, raw, Repeat{}};
    if (const std::optional<Decoded> decoded = decode(raw)) {
        key.signal = decoded->code;
        key.repeat.framesPerPress = std::max(decoded->frames, block.minRepeat + 1);
    } else {
        key.repeat.framesPerPress = block.minRepeat + 1;
    }
    return key;
}

}  // namespace

Remote readLircd(std::string_view content, const std::string& name) {
    Remote remote;
    remote.name = name;
    const std::vector<Block> blocks = blocksOf(content);
    if (blocks.empty()) {
        throw FormatError(0, "no \"begin remote\" block");
    }
    remote.name = blocks.front().name;
    for (Block block : blocks) {
        if (block.flags.count("RCMM") != 0) {
            throw FormatError(block.line, "RC-MM remotes are not read here yet");
        }
        block.timing.biphase = block.flags.count("RC5") != 0 || block.flags.count("RC6") != 0 ||
                               block.flags.count("SHIFT_ENC") != 0;
        block.timing.reverse = block.flags.count("REVERSE") != 0;
        for (const Block::Entry& entry : block.codes) {
            if (block.timing.bits == 0) {
                throw FormatError(entry.line, "codes in a remote without \"bits\"");
            }
            remote.keys.push_back(
                keyOf(block, entry.name, send(block.timing, entry.code), entry.line));
        }
        for (const Block::Entry& entry : block.rawCodes) {
            std::vector<std::int64_t> signedRuns;
            for (std::size_t i = 0; i < entry.raw.size(); ++i) {
                signedRuns.push_back(i % 2 == 0 ? entry.raw[i] : -entry.raw[i]);
            }
            remote.keys.push_back(keyOf(block, entry.name, signedRuns, entry.line));
        }
    }
    return remote;
}

Written writeLircd(const Remote& remote) {
    Written written;
    // The keys of each row in the order of the rows, then the raw keys by carrier and duty.
    std::map<const Row*, std::vector<std::pair<std::string, Key>>> coded;
    std::map<std::pair<std::uint32_t, int>, std::vector<std::pair<std::string, RawFrame>>> raws;
    for (const Key& key : remote.keys) {
        const std::string keyName = nameWithoutSpaces(key, written.warnings);
        const Code* code = key.code();
        if (code != nullptr && rowOf(code->protocol) == nullptr) {
            written.warnings.push_back({key.name,
                                        "no encoder for " + code->protocol +
                                            " here yet, and lircd.conf holds timings only",
                                        true});
            continue;
        }
        if (code != nullptr) {
            if (const Row* row = rowFor(*code)) {
                coded[row].emplace_back(keyName, key);
                continue;
            }
        }
        RawFrame frame = rawFrameOf(key);
        const int duty = frame.raw.dutyCycle
                             ? static_cast<int>(std::lround(*frame.raw.dutyCycle * kPercent))
                             : 0;
        raws[{frame.raw.carrierHz.value_or(0), duty}].emplace_back(keyName, std::move(frame));
    }
    std::ostringstream out;
    out << "#\n# lircd.conf of the remote \"" << text::withoutSpaces(remote.name)
        << "\", written by tarvik-convert.\n#\n";
    bool first = true;
    const auto blockName = [&](std::string_view id) {
        std::string name = text::withoutSpaces(remote.name);
        if (!first) {
            name += "_" + std::string(id);
        }
        first = false;
        return name;
    };
    for (const Row& row : kRows) {
        const auto found = coded.find(&row);
        if (found == coded.end()) {
            continue;
        }
        const auto& keys = found->second;
        const Timing full = timingOf(row, 0);
        std::vector<std::uint64_t> values;
        bool allMce = true;
        int frames = keys.front().second.repeat.framesPerPress;
        bool sameFrames = true;
        for (const auto& [keyName, key] : keys) {
            const Code& code = std::get<Code>(key.signal);
            const std::optional<std::pair<std::uint64_t, std::uint64_t>> bits =
                codeOf(full, frameOf(code).runsUs);
            if (!bits) {
                throw std::logic_error("the " + std::string(row.id) +
                                       " row does not read its own frame");
            }
            values.push_back(bits->second);
            allMce = allMce && code.extra == kMceCustomer;
            sameFrames = sameFrames && key.repeat.framesPerPress == frames;
        }
        // pre_data: the row's leading bits, where every key shares them.
        const int codeBits = row.bits - row.preBits;
        bool shared = row.preBits > 0;
        for (const std::uint64_t value : values) {
            shared = shared && (value >> codeBits) == (values.front() >> codeBits);
        }
        const int preBits = shared ? row.preBits : 0;
        const int bits = row.bits - preBits;
        const std::uint64_t codeMask =
            bits >= kMostBits ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        int toggleBit = row.toggleBit;
        if (allMce && row.customerBits != 0) {
            toggleBit = kMceToggleBit;
        }
        out << "\nbegin remote\n\n  name  " << blockName(row.id) << "\n  bits           " << bits
            << "\n  flags " << row.flags << "\n  eps            " << kEpsPercent
            << "\n  aeps          " << kAepsUs << "\n\n";
        if (row.header.pulse != 0) {
            out << "  header       " << row.header.pulse << "  " << row.header.space << "\n";
        }
        out << "  one          " << row.one.pulse << "  " << row.one.space << "\n  zero         "
            << row.zero.pulse << "  " << row.zero.space << "\n";
        if (row.plead != 0) {
            out << "  plead        " << row.plead << "\n";
        }
        if (row.ptrail != 0) {
            out << "  ptrail       " << row.ptrail << "\n";
        }
        if (row.repeat.pulse != 0) {
            out << "  repeat       " << row.repeat.pulse << "  " << row.repeat.space << "\n";
        }
        if (preBits > 0) {
            out << "  pre_data_bits   " << preBits << "\n  pre_data       "
                << hexCode(values.front() >> bits, preBits) << "\n";
        }
        // A constant length fits every key: the shortest key's period where the row's frames
        // follow a gap after their end (no key's frames then wait longer than the row's gap).
        std::uint32_t gap = std::numeric_limits<std::uint32_t>::max();
        for (const auto& entry : keys) {
            gap = std::min(gap, repeatPeriodUs(std::get<Code>(entry.second.signal)));
        }
        out << "  gap          " << gap << "\n";
        if (sameFrames && frames > 1) {
            out << "  min_repeat      " << frames - 1 << "\n";
        } else if (!sameFrames) {
            for (const auto& [keyName, key] : keys) {
                written.warnings.push_back(
                    {key.name,
                     "its " + std::to_string(key.repeat.framesPerPress) +
                         " frames a press are not kept: the block's keys differ",
                     false});
            }
        }
        const std::uint64_t toggleMask =
            toggleBit >= 0 ? std::uint64_t{1} << (row.bits - 1 - toggleBit) : 0;
        out << "  toggle_bit_mask 0x" << text::hex(toggleMask, 1) << "\n";
        if (row.doubleBit >= 0) {
            out << "  rc6_mask     0x"
                << text::hex(std::uint64_t{1} << (row.bits - 1 - row.doubleBit), 1) << "\n";
        }
        const RowFields* fields = rowOf(row.protocols[0]);
        out << "  frequency    " << (fields != nullptr ? fields->carrierHz : kDefaultCarrierHz)
            << "\n\n      begin codes\n";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            out << "          " << keys[i].first << "    " << hexCode(values[i] & codeMask, bits)
                << "\n";
        }
        out << "      end codes\n\nend remote\n";
    }
    for (const auto& [kind, keys] : raws) {
        std::uint32_t gap = 0;
        for (const auto& entry : keys) {
            gap = std::max(gap, entry.second.gapUs);
        }
        out << "\nbegin remote\n\n  name  " << blockName("raw")
            << "\n  flags RAW_CODES\n  eps            " << kEpsPercent << "\n  aeps          "
            << kAepsUs << "\n  gap          " << gap << "\n";
        if (kind.first != 0) {
            out << "  frequency    " << kind.first << "\n";
        } else {
            for (const auto& entry : keys) {
                written.warnings.push_back(
                    {entry.first, "carrier not known: LIRC sends 38000 Hz", false});
            }
        }
        if (kind.second != 0) {
            out << "  duty_cycle   " << kind.second << "\n";
        }
        out << "\n      begin raw_codes\n";
        for (const auto& [keyName, frame] : keys) {
            out << "\n          name " << keyName;
            for (std::size_t i = 0; i < frame.raw.runsUs.size(); ++i) {
                out << (i % 6 == 0 ? "\n            " : " ") << frame.raw.runsUs[i];
            }
            out << "\n";
        }
        out << "\n      end raw_codes\n\nend remote\n";
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
