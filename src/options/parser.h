// SPDX-License-Identifier: MIT
// The programs' command lines: each program's options declared once as rows of data, read
// by one parser ("--x=value" and "--x value" alike, "--" before names that look like
// options), and the program's help made from the same rows.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace options {

enum class Takes {
    Nothing,        // --demo
    Value,          // --seconds N: "=N", or else the next argument, whatever it is
    OptionalValue,  // --audio [DEVICE]: "=DEVICE", or the next argument unless it is an option
};

// Checks an option's value: empty when it will do, else why not, as the program says it
// ("--seconds takes a whole number of seconds from 1 to 2678400, not \"x\"").
using Check = std::function<std::string(std::string_view value)>;

// One row of a program's options.
struct Option {
    std::string name;   // "--seconds"
    std::string alias;  // another spelling, "-h"; empty for none
    Takes takes = Takes::Nothing;
    std::string valueName;  // "N", as the help shows the value
    std::string help;       // what it does, one sentence without a capital; wrapped by the help
    Check check;            // nothing: any value will do (an empty one too, unless `needs`)
    // What a missing value is called ("the name of the file to write"): an option of
    // Takes::Value without a value, or with an empty one, is then refused with
    // "NAME needs WHAT". Without it, a missing value is refused as "NAME needs VALUE".
    std::string needs;
};

// A program's command line as data.
struct Program {
    std::string name;                   // "tarvik-decode", as messages and --version name it
    std::vector<std::string> synopsis;  // the usage lines after the program's name
    std::string description;            // the paragraph after them (each line ends in "\n")
    std::vector<Option> options;        // in the help's order
    std::string notes;                  // the text after the options (each line ends in "\n")
};

struct ParseResult;

// What the arguments asked for, every value checked.
class Parsed {
public:
    bool has(std::string_view name) const;
    // The value given with the option (the last one, when it was given more than once):
    // empty for an OptionalValue given alone; nothing when the option was not given.
    std::optional<std::string> value(std::string_view name) const;
    // The arguments that are no options, in their order.
    const std::vector<std::string>& operands() const { return operands_; }

private:
    friend ParseResult parse(const Program& program, const std::vector<std::string>& arguments);
    std::vector<std::pair<std::string, std::string>> given_;  // name and value, in order
    std::vector<std::string> operands_;
};

struct ParseResult {
    std::optional<Parsed> parsed;
    std::string error;  // why the arguments will not do, for "NAME: ERROR"
};

// Reads the arguments (without the program's name) by the program's rows. An argument that
// begins with "-" and is no row's name is refused; "-" alone is an operand; after "--"
// every argument is an operand.
ParseResult parse(const Program& program, const std::vector<std::string>& arguments);

// --help and --version answer before anything else is looked at, so that they work beside
// any other argument, without a display and without a device.
enum class Info { None, Help, Version };
Info infoAsked(const std::vector<std::string>& arguments);

// The help: "Usage: NAME SYNOPSIS" lines, the description, the options in columns wrapped
// to 80 characters, and the notes.
std::string usageText(const Program& program);
// "NAME VERSION\n".
std::string versionText(const Program& program);
// The answer to infoAsked's Help or Version.
std::string infoText(const Program& program, Info info);

// Words on lines of at most `width` characters, each line after the first indented.
std::string wrapped(std::string_view text, std::size_t firstColumn, std::size_t indent,
                    std::size_t width);

}  // namespace options
