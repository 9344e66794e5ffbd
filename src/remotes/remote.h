// SPDX-License-Identifier: MIT
// A remote control as the files of IR tools keep one: its name and its keys, each a decoded
// code (a protocol's row and its fields) or raw timings, with how a press repeats it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace remotes {

// A key as a protocol's frame: the protocol named as protocols::Frame::protocol spells it
// ("NEC", "NECext", "RC-5", "Sony12", ...), or by the name of a row not read here yet
// ("NEC42", "RCA", "Pioneer", ...), whose fields are kept as the file gave them.
struct Code {
    std::string protocol;
    std::uint32_t address = 0;
    // NECext's command holds its copy in the high byte when the copy is not the inverse.
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra;  // customer (RC-6A), maker (Kaseikyo), extended (Sony20)
    std::optional<int> toggle;           // where the protocol has one

    friend bool operator==(const Code&, const Code&) = default;
};

// A key as timings: microseconds of burst and quiet in turn, from a burst, ending with one.
struct Raw {
    std::vector<std::uint32_t> runsUs;
    std::optional<std::uint32_t> carrierHz;  // none: not known, or sent unmodulated
    std::optional<double> dutyCycle;         // share of a carrier period lit, 0 to 1

    friend bool operator==(const Raw&, const Raw&) = default;
};

// How one press sends the key.
struct Repeat {
    int framesPerPress = 1;      // the frame and its repeats (NEC's repeat codes among them)
    std::uint32_t periodUs = 0;  // from one frame's start to the next; 0: the protocol's own

    friend bool operator==(const Repeat&, const Repeat&) = default;
};

struct Key {
    std::string name;
    std::variant<Code, Raw> signal;
    Repeat repeat;

    const Code* code() const { return std::get_if<Code>(&signal); }
    const Raw* raw() const { return std::get_if<Raw>(&signal); }

    friend bool operator==(const Key&, const Key&) = default;
};

struct Remote {
    std::string name;
    std::vector<Key> keys;

    friend bool operator==(const Remote&, const Remote&) = default;
};

// A remote file that is not what its name says: which line, and why.
class FormatError : public std::runtime_error {
public:
    FormatError(int line, const std::string& reason);
    int line() const { return line_; }

private:
    int line_;
};

// The longest run a raw key holds, and the most runs (more than any remote's press needs).
inline constexpr std::int64_t kLongestRunUs = 10'000'000;
inline constexpr std::size_t kMostRuns = 65'536;

// A raw key's runs from signed microseconds (positive a burst, negative quiet, as ESPHome
// writes them) or from plain ones in turn from a burst: runs of 0 dropped, neighbours of one
// level joined, quiet before the first burst and after the last dropped. Throws
// std::invalid_argument, saying why, when no burst is left or a run is out of range.
std::vector<std::uint32_t> runsFromSigned(const std::vector<std::int64_t>& us);
std::vector<std::uint32_t> runsFromAlternating(const std::vector<std::int64_t>& us);

}  // namespace remotes
