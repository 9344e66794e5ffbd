// SPDX-License-Identifier: MIT
// tarvik-decode's arguments: its rows, what they give together, the names --protocol takes
// (the protocol table's), and the help.
#include "decode/arguments.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "protocols/protocols.h"

namespace decode {

namespace {

// A value of a row that takes one of a few words.
options::Check oneOf(std::vector<std::string> words, std::string refusal) {
    return [words = std::move(words), refusal = std::move(refusal)](std::string_view value) {
        return std::find(words.begin(), words.end(), value) != words.end()
                   ? std::string()
                   : refusal + ", not \"" + std::string(value) + "\"";
    };
}

options::Program makeProgram() {
    options::Program p;
    p.name = "tarvik-decode";
    p.synopsis = {
        "[options] FILE...",
        "[options] --port COMn [--seconds N] [--save FILE]",
        "[options] --demo [--seconds N] [--save FILE]",
        "[options] --audio [DEVICE] [--seconds N] [--save FILE]",
        "              [--save-audio FILE.wav]",
        "[options] --lirc [DEVICE] [--seconds N] [--save FILE]",
        "--list-audio",
    };
    p.description =
        "Prints every key press of a remote control in a capture (the window's trace text,\n"
        "a VCD file, a sigrok session, or a sound file: WAV, FLAC, AIFF ...), or live as each\n"
        "one ends while listening to the DCD line of a serial port, to a receiver on a\n"
        "sound card's input or to one the kernel drives (/dev/lircN): its time from the capture's "
        "start, protocol, toggle bit,\n"
        "address, command, repeats, error marks, whether its check holds, its extra code\n"
        "(customer, maker or extended) and, for a signal no protocol reads, a summary of its\n"
        "coding; then a summary of the capture.\n"
        "A remote file (Flipper .ir, lircd.conf, Pronto, IRDB CSV, Girr, Broadlink, ESPHome,\n"
        "Tasmota) is read as its raw keys one after another, each press named by its key (the\n"
        "key column of csv and jsonl), and its keys held as codes are printed as they are.\n";
    using options::Takes;
    p.options = {
        {"--format", "", Takes::Value, "F", "text (the default), csv or jsonl",
         oneOf({"text", "csv", "jsonl"}, "--format takes text, csv or jsonl"),
         "text, csv or jsonl"},
        options::portOption("listen to COMn until Ctrl-C or the seconds are over"),
        options::demoOption("listen to the demo's virtual remote control"),
        options::audioOption(
            "listen to a receiver on a sound card's input (DEVICE: the device's name as "
            "--list-audio shows it; by default the system's default)"),
        options::lircOption(
            "listen to a receiver the kernel drives (DEVICE: /dev/lircN; by default the first "
            "receiver /sys/class/rc lists)"),
        {"--list-audio", "", Takes::Nothing, "", "list the sound capture devices", nullptr, ""},
        {"--polarity", "", Takes::Value, "P",
         "which way a burst moves a sound: down, up, or auto (found from the sound, the "
         "default)",
         oneOf({"down", "up", "auto"},
               "--polarity takes down, up or auto (which way a burst moves the sound)"),
         "down, up or auto"},
        {"--save-audio", "", Takes::Value, "FILE.wav", "also keep the raw sound of --audio",
         nullptr, "the name of the WAV file to write"},
        options::secondsOption("listen for N seconds"),
        {"--save", "", Takes::Value, "FILE", "also write the capture (.vcd, .sr, .txt or .mode2)",
         nullptr, "the name of the file to write"},
        {"--levels", "", Takes::Nothing, "",
         "print the levels as decoded (bursts at 0, carrier merged) as trace text instead of "
         "key presses",
         nullptr, ""},
        {"--raw", "", Takes::Nothing, "", "print the levels as captured as trace text instead",
         nullptr, ""},
        options::channelOption(
            "the line of a multi-line file, by name or number; a sound's channel by number, or "
            "left or right (by default the one that carries the signal)"),
        {"--protocol", "", Takes::Value, "P",
         "keep the presses of one protocol (any case): " + protocolNames(),
         [](std::string_view value) {
             return protocols::selectProtocols(value) ? std::string()
                                                      : "unknown protocol \"" + std::string(value) +
                                                            "\": name one of " + protocolNames();
         },
         "a protocol: name one of " + protocolNames()},
        options::helpOption(),
        options::versionOption(),
    };
    p.notes =
        "With csv, --levels or --raw the summary goes to standard error.\n"
        "On Linux COMn is the device TARVIK_COMn names, or /dev/ttyS(n-1).\n"
        "Exit status: 0 a key press was found, 1 none was, 2 bad argument, a file that\n"
        "cannot be read, a port, sound device or kernel IR receiver that does not open or\n"
        "fails, or output that cannot be written.\n";
    return p;
}

// What the rows give together, or why they do not go together.
std::string combinationError(const Options& options) {
    const bool live = options.demo || options.port || options.audioDevice || options.lircDevice;
    const int sources = (options.demo ? 1 : 0) + (options.port ? 1 : 0) +
                        (options.audioDevice ? 1 : 0) + (options.lircDevice ? 1 : 0);
    if (sources > 1) {
        return "listen to one of a port, the demo, a sound device or a kernel IR receiver";
    }
    if (!options.saveAudio.empty() && !options.audioDevice) {
        return "--save-audio keeps the sound of --audio";
    }
    if (live && !options.files.empty()) {
        return "decode files or listen to a port, not both";
    }
    if (!live && options.files.empty()) {
        return "name a capture file, or --port COMn, --demo, --audio or --lirc to listen";
    }
    if (!live && options.seconds) {
        return "--seconds is for listening to a port, the demo, a sound device or a kernel IR "
               "receiver";
    }
    if (options.files.size() > 1 && !options.save.empty()) {
        return "--save writes one capture: name one file";
    }
    if (options.levels && options.raw) {
        return "--levels and --raw each print the levels: choose one";
    }
    if (live && !options.audioDevice && !options.channel.empty()) {
        return "--channel picks a line of a capture file or a sound's channel";
    }
    return {};
}

}  // namespace

bool kept(const Options& options, const protocols::KeyPress& press) {
    if (options.protocol.empty()) {
        return true;
    }
    const std::optional<protocols::Selection> choice = protocols::selectProtocols(options.protocol);
    return choice && std::find(choice->keeps.begin(), choice->keeps.end(), press.protocol) !=
                         choice->keeps.end();
}

const options::Program& program() {
    static const options::Program theProgram = makeProgram();
    return theProgram;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    const options::ParseResult result = options::parse(program(), arguments);
    if (!result.parsed) {
        parsed.error = result.error;
        return parsed;
    }
    const options::Parsed& given = *result.parsed;
    Options options;
    options.demo = given.has("--demo");
    options.port = options::portOf(given);
    options.files = given.operands();
    const std::string format = given.value("--format").value_or("text");
    options.format = format == "csv"     ? Format::Csv
                     : format == "jsonl" ? Format::Jsonl
                                         : Format::Text;
    options.seconds = options::secondsOf(given);
    options.save = given.value("--save").value_or("");
    options.levels = given.has("--levels");
    options.raw = given.has("--raw");
    options.channel = given.value("--channel").value_or("");
    options.audioDevice = options::audioDeviceOf(given);
    options.listAudio = given.has("--list-audio");
    options.lircDevice = options::lircDeviceOf(given);
    options.saveAudio = given.value("--save-audio").value_or("");
    const std::string polarity = given.value("--polarity").value_or("auto");
    options.polarity = polarity == "auto" ? "" : polarity;
    if (const std::optional<std::string> protocol = given.value("--protocol")) {
        options.protocol = std::string(protocols::selectProtocols(*protocol)->name);
    }
    if (!options.listAudio) {
        parsed.error = combinationError(options);
    }
    if (parsed.error.empty()) {
        parsed.options = std::move(options);
    }
    return parsed;
}

std::string protocolNames() {
    std::string names;
    for (const std::string_view name : protocols::protocolNames()) {
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

}  // namespace decode
