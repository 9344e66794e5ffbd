// SPDX-License-Identifier: MIT
// tarvik-decode's arguments, the names --protocol takes, and the help.
#include "decode/arguments.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "portlines/port_text.h"

namespace decode {

namespace {

constexpr std::int32_t kMaxSeconds = 31 * 24 * 3600;

std::optional<std::int32_t> secondsOf(const std::string& text) {
    if (text.empty() || text.size() > 7) {
        return std::nullopt;
    }
    std::int32_t seconds = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// A name --protocol takes and the protocols of the presses it keeps.
struct ProtocolChoice {
    std::string_view name;
    std::vector<std::string_view> keeps;
};

const std::vector<ProtocolChoice>& protocolChoices() {
    static const std::vector<ProtocolChoice> choices{
        {"RC-5", {"RC-5"}},          {"RC-5X", {"RC-5X"}},
        {"RC-6", {"RC-6", "RC-6A"}}, {"RC-6A", {"RC-6A"}},
        {"NEC", {"NEC", "NECext"}},  {"NECext", {"NECext"}},
        {"Samsung", {"Samsung"}},    {"JVC", {"JVC"}},
        {"Kaseikyo", {"Kaseikyo"}},  {"Sony", {"Sony12", "Sony15", "Sony20"}},
        {"Sony12", {"Sony12"}},      {"Sony15", {"Sony15"}},
        {"Sony20", {"Sony20"}},      {"unknown", {"unknown"}},
    };
    return choices;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

const ProtocolChoice* choiceNamed(std::string_view name) {
    for (const ProtocolChoice& choice : protocolChoices()) {
        if (sameName(choice.name, name)) {
            return &choice;
        }
    }
    return nullptr;
}

}  // namespace

bool kept(const Options& options, const protocols::KeyPress& press) {
    if (options.protocol.empty()) {
        return true;
    }
    const ProtocolChoice* choice = choiceNamed(options.protocol);
    return choice != nullptr && std::find(choice->keeps.begin(), choice->keeps.end(),
                                          press.protocol) != choice->keeps.end();
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    Options options;
    // An option's value: after "=", or the next argument.
    const auto valueOf = [&arguments](std::size_t& i, const std::string& name, std::string& value) {
        const std::string& argument = arguments[i];
        if (argument.size() > name.size() && argument[name.size()] == '=') {
            value = argument.substr(name.size() + 1);
            return true;
        }
        if (i + 1 == arguments.size()) {
            return false;
        }
        value = arguments[++i];
        return true;
    };
    const auto is = [](const std::string& argument, const std::string& name) {
        return argument == name || argument.rfind(name + "=", 0) == 0;
    };
    bool filesOnly = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string value;
        if (filesOnly || argument.empty() || argument.front() != '-' || argument == "-") {
            options.files.push_back(argument);
        } else if (argument == "--") {
            filesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--demo") {
            options.demo = true;
        } else if (argument == "--levels") {
            options.levels = true;
        } else if (argument == "--raw") {
            options.raw = true;
        } else if (is(argument, "--port")) {
            if (!valueOf(i, "--port", value)) {
                parsed.error = "--port needs a port, for example --port COM1";
                return parsed;
            }
            const std::optional<int> number = portlines::parsePortName(value);
            if (!number) {
                parsed.error = "\"" + value + "\" is not a port: name it " +
                               portlines::portName(1) + ", " + portlines::portName(2) + " ... " +
                               portlines::portName(portlines::kHighestPortNumber);
                return parsed;
            }
            options.portNumber = *number;
        } else if (argument == "--list-audio") {
            options.listAudio = true;
        } else if (argument == "--audio") {
            // The device is optional: the next argument, unless it is another option.
            options.audioDevice = "";
            if (i + 1 < arguments.size() && !arguments[i + 1].empty() &&
                arguments[i + 1].front() != '-') {
                options.audioDevice = arguments[++i];
            }
        } else if (argument.rfind("--audio=", 0) == 0) {
            options.audioDevice = argument.substr(std::string("--audio=").size());
        } else if (is(argument, "--save-audio")) {
            if (!valueOf(i, "--save-audio", value) || value.empty()) {
                parsed.error = "--save-audio needs the name of the WAV file to write";
                return parsed;
            }
            options.saveAudio = value;
        } else if (is(argument, "--polarity")) {
            if (!valueOf(i, "--polarity", value) ||
                (value != "down" && value != "up" && value != "auto")) {
                parsed.error =
                    "--polarity takes down, up or auto (which way a burst moves the sound)";
                return parsed;
            }
            options.polarity = value == "auto" ? "" : value;
        } else if (is(argument, "--seconds")) {
            if (!valueOf(i, "--seconds", value) || !secondsOf(value)) {
                parsed.error = "--seconds takes a whole number of seconds from 1 to " +
                               std::to_string(kMaxSeconds) +
                               (value.empty() ? "" : ", not \"" + value + "\"");
                return parsed;
            }
            options.seconds = secondsOf(value);
        } else if (is(argument, "--format")) {
            if (!valueOf(i, "--format", value)) {
                value.clear();
            }
            if (value == "text") {
                options.format = Format::Text;
            } else if (value == "csv") {
                options.format = Format::Csv;
            } else if (value == "jsonl") {
                options.format = Format::Jsonl;
            } else {
                parsed.error = "--format takes text, csv or jsonl, not \"" + value + "\"";
                return parsed;
            }
        } else if (is(argument, "--save")) {
            if (!valueOf(i, "--save", value) || value.empty()) {
                parsed.error = "--save needs the name of the file to write";
                return parsed;
            }
            options.save = value;
        } else if (is(argument, "--protocol")) {
            if (!valueOf(i, "--protocol", value) || choiceNamed(value) == nullptr) {
                parsed.error = (value.empty() ? std::string("--protocol needs a protocol")
                                              : "unknown protocol \"" + value + "\"") +
                               ": name one of " + protocolNames();
                return parsed;
            }
            options.protocol = std::string(choiceNamed(value)->name);
        } else if (is(argument, "--channel")) {
            if (!valueOf(i, "--channel", value) || value.empty()) {
                parsed.error = "--channel needs a channel's name or number";
                return parsed;
            }
            options.channel = value;
        } else {
            parsed.error = "unknown option " + argument;
            return parsed;
        }
    }
    if (options.help || options.version || options.listAudio) {
        parsed.options = options;
        return parsed;
    }
    const bool live = options.demo || options.portNumber || options.audioDevice;
    const int sources =
        (options.demo ? 1 : 0) + (options.portNumber ? 1 : 0) + (options.audioDevice ? 1 : 0);
    if (sources > 1) {
        parsed.error = "listen to one of a port, the demo or a sound device";
    } else if (!options.saveAudio.empty() && !options.audioDevice) {
        parsed.error = "--save-audio keeps the sound of --audio";
    } else if (live && !options.files.empty()) {
        parsed.error = "decode files or listen to a port, not both";
    } else if (!live && options.files.empty()) {
        parsed.error = "name a capture file, or --port COMn, --demo or --audio to listen";
    } else if (!live && options.seconds) {
        parsed.error = "--seconds is for listening to a port, the demo or a sound device";
    } else if (options.files.size() > 1 && !options.save.empty()) {
        parsed.error = "--save writes one capture: name one file";
    } else if (options.levels && options.raw) {
        parsed.error = "--levels and --raw each print the levels: choose one";
    } else if (live && !options.audioDevice && !options.channel.empty()) {
        parsed.error = "--channel picks a line of a capture file or a sound's channel";
    }
    if (!parsed.error.empty()) {
        return parsed;
    }
    parsed.options = options;
    return parsed;
}

namespace {

constexpr std::size_t kHelpWidth = 80;

// Words of a list on lines of the help's width, each line indented.
std::string wrapped(const std::string& list, const std::string& indent) {
    std::string text;
    std::string line = indent;
    std::size_t from = 0;
    while (from < list.size()) {
        const std::size_t space = list.find(' ', from);
        const std::string word =
            list.substr(from, space == std::string::npos ? std::string::npos : space - from);
        from = space == std::string::npos ? list.size() : space + 1;
        if (line.size() > indent.size() && line.size() + 1 + word.size() > kHelpWidth) {
            text += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
    }
    return text + line + "\n";
}

}  // namespace

std::string protocolNames() {
    std::string names;
    for (const ProtocolChoice& choice : protocolChoices()) {
        names += (names.empty() ? "" : ", ") + std::string(choice.name);
    }
    return names;
}

std::string usageText() {
    return "Usage: tarvik-decode [options] FILE...\n"
           "       tarvik-decode [options] --port COMn [--seconds N] [--save FILE]\n"
           "       tarvik-decode [options] --demo [--seconds N] [--save FILE]\n"
           "       tarvik-decode [options] --audio [DEVICE] [--seconds N] [--save FILE]\n"
           "                     [--save-audio FILE.wav]\n"
           "       tarvik-decode --list-audio\n"
           "Prints every key press of a remote control in a capture (the window's trace text,\n"
           "a VCD file, a sigrok session, or a sound file: WAV, FLAC, AIFF ...), or live as each\n"
           "one ends while listening to the DCD line of a serial port or to a receiver on a\n"
           "sound card's input: its time from the capture's start, protocol, toggle bit,\n"
           "address, command, repeats, error marks, whether its check holds, its extra code\n"
           "(customer, maker or extended) and, for a signal no protocol reads, a summary of its\n"
           "coding; then a summary of the capture.\n"
           "\n"
           "  --format F    text (the default), csv or jsonl\n"
           "  --port COMn   listen to COMn until Ctrl-C or the seconds are over\n"
           "  --demo        listen to the demo's virtual remote control\n"
           "  --audio [DEV] listen to a receiver on a sound card's input (DEV: the device's\n"
           "                name as --list-audio shows it; by default the system's default)\n"
           "  --list-audio  list the sound capture devices\n"
           "  --polarity P  which way a burst moves a sound: down, up, or auto (found from\n"
           "                the sound, the default)\n"
           "  --save-audio FILE.wav  also keep the raw sound of --audio\n"
           "  --seconds N   listen for N seconds\n"
           "  --save FILE   also write the capture (.vcd, .sr or .txt)\n"
           "  --levels      print the levels as decoded (bursts at 0, carrier merged) as trace\n"
           "                text instead of key presses\n"
           "  --raw         print the levels as captured as trace text instead\n"
           "  --channel C   the line of a multi-line file, by name or number; a sound's\n"
           "                channel by number, or left or right (by default the one that\n"
           "                carries the signal)\n"
           "  --protocol P  keep the presses of one protocol (any case):\n" +
           wrapped(protocolNames(), "                ") +
           "  --help        show this help\n"
           "  --version     show the version\n"
           "\n"
           "With csv, --levels or --raw the summary goes to standard error.\n"
           "On Linux COMn is the device TARVIK_COMn names, or /dev/ttyS(n-1).\n"
           "Exit status: 0 a key press was found, 1 none was, 2 bad argument, a file that\n"
           "cannot be read, a port or sound device that does not open or fails, or output\n"
           "that cannot be written.\n";
}

}  // namespace decode
