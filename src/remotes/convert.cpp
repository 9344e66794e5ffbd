// SPDX-License-Identifier: MIT
// tarvik-convert: read, decode the raw keys a row reads, write, warn.
#include "remotes/convert.h"

#include <filesystem>
#include <stdexcept>

#include "remotes/remote_file.h"

namespace remotes::convert {

namespace {

std::string formatList() {
    std::string list;
    for (const FormatFacts& facts : formats()) {
        list += (list.empty() ? "" : ", ") + std::string(facts.name);
    }
    return list;
}

}  // namespace

std::string usageText() {
    std::string text =
        "Usage: tarvik-convert [OPTIONS] IN OUT\n"
        "Converts a remote control's file into another IR tool's format. Raw keys that a\n"
        "protocol row reads are written as that protocol's codes.\n"
        "\n"
        "  --to FORMAT    the format of OUT (else told by OUT's extension)\n"
        "  --from FORMAT  the format of IN (else told by its extension or its content)\n"
        "  --keep-raw     keep raw keys raw\n"
        "  --help         this text\n"
        "  --version      the version\n"
        "\n"
        "OUT may be - for standard output (with --to). Formats:\n";
    for (const FormatFacts& facts : formats()) {
        text += "  " + std::string(facts.name) + std::string(12 - facts.name.size(), ' ') +
                std::string(facts.title) + " (" + std::string(facts.extension) + ")\n";
    }
    text +=
        "\n"
        "Exit status: 0 every key written, 1 written but some keys dropped (each named on\n"
        "standard error), 2 bad arguments or a file that cannot be read or written.\n";
    return text;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto format = [&](std::optional<Format>& into) -> std::string {
            if (i + 1 >= arguments.size()) {
                return argument + " needs a format (" + formatList() + ")";
            }
            into = formatNamed(arguments[++i]);
            if (!into) {
                return "unknown format \"" + arguments[i] + "\" (" + formatList() + ")";
            }
            return "";
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--keep-raw") {
            options.keepRaw = true;
        } else if (argument == "--to" || argument == "--from") {
            const std::string error = format(argument == "--to" ? options.to : options.from);
            if (!error.empty()) {
                return {std::nullopt, error};
            }
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
            return {std::nullopt, "unknown option " + argument};
        } else {
            files.push_back(argument);
        }
    }
    if (options.help || options.version) {
        return {options, ""};
    }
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
                                  "\": name it with --to (" + formatList() + ")"};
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
    Written written;
    try {
        written = writeRemote(remote, to);
    } catch (const std::exception& error) {
        err << program << "cannot write " << factsOf(to).title << ": " << error.what() << "\n";
        return kExitFailed;
    }
    int dropped = 0;
    for (const Warning& warning : written.warnings) {
        err << program << "key \"" << warning.key << "\": " << warning.what
            << (warning.dropped ? " (dropped)" : "") << "\n";
        dropped += warning.dropped ? 1 : 0;
    }
    try {
        if (options.output == "-") {
            out << written.text;
            out.flush();
        } else {
            writeRemoteFile(options.output, written.text);
        }
    } catch (const std::exception& error) {
        err << program << options.output << ": " << error.what() << "\n";
        return kExitFailed;
    }
    const std::size_t kept = remote.keys.size() - static_cast<std::size_t>(dropped);
    err << program << kept << " of " << remote.keys.size() << " keys written as "
        << factsOf(to).title << (dropped > 0 ? ", " + std::to_string(dropped) + " dropped" : "")
        << "\n";
    return dropped > 0 ? kExitKeysDropped : kExitConverted;
}

}  // namespace remotes::convert
