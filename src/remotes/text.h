// SPDX-License-Identifier: MIT
// What the remote files' readers and writers share: lines with their numbers, trimming,
// numbers read whole or refused with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remotes::text {

struct Line {
    int number;  // from 1
    std::string_view text;
};

// The lines of a text, "\n" or "\r\n" ended, each without its end.
std::vector<Line> linesOf(std::string_view text);
std::string_view trim(std::string_view text);
bool startsWith(std::string_view text, std::string_view prefix);
std::string lower(std::string_view text);
// Pieces between separators (any of `separators`), empty ones left out.
std::vector<std::string_view> split(std::string_view text, std::string_view separators);

// A whole number in decimal, or in hex after 0x; nothing when the text is not one or it does
// not fit 64 bits.
std::optional<std::int64_t> integer(std::string_view text);
std::optional<std::uint64_t> hexNumber(std::string_view text);  // without 0x, or with it
std::optional<double> decimal(std::string_view text);

// The number or a FormatError on that line naming what it was meant to be.
std::int64_t integerOn(const Line& line, std::string_view piece, std::string_view what);
std::uint64_t hexOn(const Line& line, std::string_view piece, std::string_view what);

std::string hex(std::uint64_t value, int digits);  // upper case, no 0x

// A key name as a file that cannot hold spaces takes it: spaces, other blanks and '#' as
// underscores.
std::string withoutSpaces(std::string_view name);
// A name on one line: line ends and other control characters as spaces.
std::string oneLine(std::string_view name);

}  // namespace remotes::text
