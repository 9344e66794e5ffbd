// SPDX-License-Identifier: MIT
// tarvik-convert: read, decode the raw keys a row reads, write, warn.
#include "remotes/convert.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "options/common.h"
#include "remotes/remote_file.h"

namespace remotes::convert {

namespace {

options::Program makeProgram() {
    options::Program p;
    p.name = "tarvik-convert";
    p.synopsis = {"[OPTIONS] IN OUT"};
    p.description =
        "Converts a remote control's file into another IR tool's format. Raw keys that a\n"
        "protocol row reads are written as that protocol's codes.\n";
    // A format by its name, as --to and --from take it.
    const options::Check aFormat = [](std::string_view value) {
        return formatNamed(value)
                   ? std::string()
                   : "unknown format \"" + std::string(value) + "\" (" + formatNames() + ")";
    };
    const std::string needsAFormat = "a format (" + formatNames() + ")";
    using options::Takes;
    p.options = {
        {"--to", "", Takes::Value, "FORMAT", "the format of OUT (else told by OUT's extension)",
         aFormat, needsAFormat},
        {"--from", "", Takes::Value, "FORMAT",
         "the format of IN (else told by its extension or its content)", aFormat, needsAFormat},
        {"--keep-raw", "", Takes::Nothing, "", "keep raw keys raw", nullptr, ""},
        options::helpOption(),
        options::versionOption(),
    };
    p.notes = "OUT may be - for standard output (with --to). Formats:\n" + formatTable();
    p.notes +=
        "\n"
        "Exit status: 0 every key written, 1 written but some keys dropped (each named on\n"
        "standard error), 2 bad arguments or a file that cannot be read or written.\n";
    return p;
}

}  // namespace

const options::Program& program() {
    static const options::Program theProgram = makeProgram();
    return theProgram;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    const options::ParseResult result = options::parse(program(), arguments);
    if (!result.parsed) {
        return {std::nullopt, result.error};
    }
    const options::Parsed& given = *result.parsed;
    Options options;
    options.keepRaw = given.has("--keep-raw");
    if (const std::optional<std::string> to = given.value("--to")) {
        options.to = formatNamed(*to);
    }
    if (const std::optional<std::string> from = given.value("--from")) {
        options.from = formatNamed(*from);
    }
    const std::vector<std::string>& files = given.operands();
    if (files.size() != 2) {
        return {std::nullopt,
                "needs IN and OUT, two files (" + std::to_string(files.size()) + " given)"};
    }
    options.input = files[0];
    options.output = files[1];
    if (!options.to && options.output == "-") {
        return {std::nullopt, "writing to standard output needs --to FORMAT"};
    }
    if (!options.to && !formatOfPath(options.output)) {
        return {std::nullopt, "cannot tell OUT's format from \"" + options.output +
                                  "\": name it with --to (" + formatNames() + ")"};
    }
    return {options, ""};
}

int run(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string program = "tarvik-convert: ";
    std::string content;
    try {
        content = readFileText(options.input);
    } catch (const std::exception& error) {
        err << program << error.what() << "\n";
        return kExitFailed;
    }
    const std::optional<Format> from =
        options.from ? options.from : formatOfFile(options.input, content);
    if (!from) {
        err << program << options.input << ": cannot tell its format; name it with --from\n";
        return kExitFailed;
    }
    Remote remote;
    try {
        remote = readRemote(content, *from, std::filesystem::path(options.input).stem().string());
    } catch (const FormatError& error) {
        err << program << options.input << ": not a " << factsOf(*from).title
            << " file: " << error.what() << "\n";
        return kExitFailed;
    }
    if (!options.keepRaw) {
        const int decoded = decodeRawKeys(remote);
        if (decoded > 0) {
            err << program << decoded << (decoded == 1 ? " raw key" : " raw keys")
                << " decoded (--keep-raw keeps them raw)\n";
        }
    }
    const Format to = options.to ? *options.to : *formatOfPath(options.output);
    const std::optional<std::size_t> dropped =
        saveRemote(remote, to, options.output, out, err, program);
    if (!dropped) {
        return kExitFailed;
    }
    const std::size_t kept = remote.keys.size() - *dropped;
    err << program << kept << " of " << remote.keys.size() << " keys written as "
        << factsOf(to).title << (*dropped > 0 ? ", " + std::to_string(*dropped) + " dropped" : "")
        << "\n";
    return *dropped > 0 ? kExitKeysDropped : kExitConverted;
}

}  // namespace remotes::convert
