// SPDX-License-Identifier: MIT
// Text helpers of the remote files.
#include "remotes/text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "remotes/remote.h"

namespace remotes::text {

std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> lines;
    int number = 1;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back({number++, line});
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return pieces;
}

std::optional<std::uint64_t> hexNumber(std::string_view text) {
    if (startsWith(text, "0x") || startsWith(text, "0X")) {
        text.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> integer(std::string_view text) {
    if (startsWith(text, "0x") || startsWith(text, "0X")) {
        const std::optional<std::uint64_t> value = hexNumber(text);
        if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(*value);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> decimal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::int64_t integerOn(const Line& line, std::string_view piece, std::string_view what) {
    const std::optional<std::int64_t> value = integer(piece);
    if (!value) {
        throw FormatError(line.number, std::string(what) + " \"" + std::string(piece) +
                                           "\" is not a whole number");
    }
    return *value;
}

std::uint64_t hexOn(const Line& line, std::string_view piece, std::string_view what) {
    const std::optional<std::uint64_t> value = hexNumber(piece);
    if (!value) {
        throw FormatError(line.number, std::string(what) + " \"" + std::string(piece) +
                                           "\" is not a hexadecimal number");
    }
    return *value;
}

std::string hex(std::uint64_t value, int digits) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
    return buffer;
}

std::string withoutSpaces(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '#') {
            c = '_';  // a comment would begin at '#'
        }
    }
    return result.empty() ? std::string("KEY") : result;
}

std::string oneLine(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (static_cast<unsigned char>(c) < ' ') {
            c = ' ';
        }
    }
    return result;
}

}  // namespace remotes::text
