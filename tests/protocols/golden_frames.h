// SPDX-License-Identifier: MIT
// Golden frames: each row's frames as the protocol's public description gives them, in
// literal microseconds, with the key each one carries; and the check of a row against them,
// read by the row's reader in the key-press search and written by the row's encoder.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "protocols/decoder.h"

namespace protocols_test {

// A row's symbols, each as the runs it stands for.
using Legend = std::vector<std::pair<char, std::string>>;

// What a golden frame reads as.
struct GoldenKey {
    std::string protocol{};
    std::uint32_t address = 0;
    std::uint32_t command = 0;
    std::optional<std::uint32_t> extra{};
    std::optional<int> toggle{};
    std::optional<bool> valid{};
    std::string summary{};  // an unknown signal's
};

struct Golden {
    std::string name;  // what it shows
    std::string row;   // the row that reads it
    const Legend* legend;
    // Literal runs: "+9000" a burst, "-4500" a space, in µs; other words are symbols of the
    // legend. Neighbours of one level join; the quiet line before the first burst and after
    // the last is the capture's.
    std::string runs;
    GoldenKey key;
    int frames = 1;  // a held key's frames, in the row's repeat form
};

inline void PrintTo(const Golden& golden, std::ostream* out) {
    *out << golden.name;
}

const std::vector<Golden>& goldenFrames();

// The runs of a golden frame, bursts positive and spaces negative, in µs, joined where
// neighbours are of one level and without the quiet line around them.
std::vector<double> runsOf(const Golden& golden);

// Empty when `row` (the table's row of that name, or a changed copy of it) reads the golden
// frame's levels as its key in the key-press search, one press with its repeats, and its
// encoder writes those levels to within a microsecond each; else what went wrong.
std::string checkGolden(const Golden& golden, const protocols::Protocol& row);

}  // namespace protocols_test
