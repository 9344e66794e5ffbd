// SPDX-License-Identifier: MIT
// The one parser of the programs' command lines, and the help made from the same rows.
#include "options/parser.h"

#include <algorithm>

#include "tarvik/version.h"

namespace options {

namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kOptionIndent = 2;
constexpr std::size_t kHelpColumn = 20;  // where an option's text begins
constexpr std::string_view kUsage = "Usage: ";

const Option* rowNamed(const Program& program, std::string_view name) {
    for (const Option& option : program.options) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) {
            return &option;
        }
    }
    return nullptr;
}

std::string missing(const Option& option) {
    return option.name + " needs " + (option.needs.empty() ? option.valueName : option.needs);
}

std::string label(const Option& option) {
    std::string text = option.alias.empty() ? option.name : option.alias + ", " + option.name;
    if (option.takes == Takes::Value) {
        text += " " + option.valueName;
    } else if (option.takes == Takes::OptionalValue) {
        text += " [" + option.valueName + "]";
    }
    return text;
}

}  // namespace

bool Parsed::has(std::string_view name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [name](const auto& given) { return given.first == name; });
}

std::optional<std::string> Parsed::value(std::string_view name) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->first == name) {
            return it->second;
        }
    }
    return std::nullopt;
}

ParseResult parse(const Program& program, const std::vector<std::string>& arguments) {
    ParseResult result;
    Parsed parsed;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (operandsOnly || argument.empty() || argument.front() != '-' || argument == "-") {
            parsed.operands_.push_back(argument);
            continue;
        }
        if (argument == "--") {
            operandsOnly = true;
            continue;
        }
        // "--name=value": the value joined on. A short spelling ("-h") takes none that way.
        const std::size_t equals =
            argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        const Option* option = rowNamed(program, name);
        if (option == nullptr) {
            result.error = "unknown option " + name;
            return result;
        }
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        }
        switch (option->takes) {
            case Takes::Nothing:
                if (value) {
                    result.error = option->name + " takes no value";
                    return result;
                }
                value = "";
                break;
            case Takes::Value:
                if (!value && i + 1 < arguments.size()) {
                    value = arguments[++i];
                }
                if (!value || (value->empty() && !option->needs.empty())) {
                    result.error = missing(*option);
                    return result;
                }
                break;
            case Takes::OptionalValue:
                if (!value && i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                    arguments[i + 1].front() != '-') {
                    value = arguments[++i];
                }
                break;
        }
        if (option->check && value && !value->empty()) {
            result.error = option->check(*value);
            if (!result.error.empty()) {
                return result;
            }
        }
        parsed.given_.emplace_back(option->name, value.value_or(""));
    }
    result.parsed = std::move(parsed);
    return result;
}

Info infoAsked(const std::vector<std::string>& arguments) {
    Info info = Info::None;
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            return Info::Help;  // the help says more than the version
        }
        if (argument == "--version") {
            info = Info::Version;
        }
    }
    return info;
}

std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent,
                    std::size_t width) {
    std::string out;
    std::size_t column = firstColumn;
    bool lineStarted = false;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t space = text.find(' ', from);
        const std::string_view word = text.substr(
            from, space == std::string_view::npos ? std::string_view::npos : space - from);
        from = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) {
            continue;
        }
        if (lineStarted && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineStarted = false;
        }
        if (lineStarted) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStarted = true;
    }
    return out;
}

std::string usageText(const Program& program) {
    std::string text;
    const std::string continuation(kUsage.size() + program.name.size(), ' ');
    for (std::size_t i = 0; i < program.synopsis.size(); ++i) {
        const std::string& line = program.synopsis[i];
        if (!line.empty() && line.front() == ' ') {
            text += continuation + line + "\n";  // a synopsis line too long for one
        } else {
            text += std::string(i == 0 ? kUsage : std::string_view("       ")) + program.name +
                    (line.empty() ? "" : " " + line) + "\n";
        }
    }
    text += program.description;
    if (!program.options.empty()) {
        text += "\n";
    }
    for (const Option& option : program.options) {
        std::string line = std::string(kOptionIndent, ' ') + label(option);
        line += line.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                               : std::string("  ");
        text += line + wrapped(option.help, line.size(), kHelpColumn, kHelpWidth) + "\n";
    }
    if (!program.notes.empty()) {
        text += "\n" + program.notes;
    }
    return text;
}

std::string versionText(const Program& program) {
    return program.name + " " + tarvik::kVersion + "\n";
}

std::string infoText(const Program& program, Info info) {
    switch (info) {
        case Info::Help:
            return usageText(program);
        case Info::Version:
            return versionText(program);
        case Info::None:
            break;
    }
    return {};
}

}  // namespace options
