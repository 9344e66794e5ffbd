// SPDX-License-Identifier: MIT
// tarvik-scope's rows and what they give together.
#include "scope/arguments.h"

#include <algorithm>

#include "capture/lirc.h"
#include "options/common.h"
#include "portlines/port_text.h"
#include "scope/session.h"

namespace scope {

namespace {

constexpr int kMostSideDigits = 5;

std::optional<int> pixels(std::string_view text) {
    if (text.empty() || text.size() > kMostSideDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text));
    if (value < 1 || value > kLargestPictureSidePx) {
        return std::nullopt;
    }
    return value;
}

std::string pixelsRefused(std::string_view) {
    return "--width and --height take a number of pixels, 1 to " +
           std::to_string(kLargestPictureSidePx);
}

std::string timeRefused(std::string_view) {
    return "--from and --to take a time such as 1.5s, 200ms or 300us";
}

options::Program makeProgram(bool soundInput) {
    options::Program p;
    p.name = "tarvik-scope";
    p.synopsis = {"[FILE]", "--demo", "--port COMn"};
    if (soundInput) {
        p.synopsis.emplace_back("--audio [DEVICE]");
    }
    if (capture::kernelIrAvailable()) {
        p.synopsis.emplace_back("--lirc [DEVICE]");
    }
    p.synopsis.emplace_back("--export PICTURE [--width W] [--height H] [--from T] [--to T] FILE");
    p.description =
        "Shows an infrared receiver's line over time with every frame decoded: from a FILE\n"
        "(the window's trace text, VCD, a sigrok session, or a sound file), from the demo's\n"
        "virtual remote, or live from a port" +
        std::string(soundInput ? ", a receiver on a sound card's input" : "") +
        std::string(capture::kernelIrAvailable() ? " or a receiver the kernel drives (/dev/lircN)"
                                                 : "") +
        ".\n";
    using options::Takes;
    p.options = {
        {"--export", "", Takes::Value, "PICTURE", "draw FILE's view into PICTURE (PNG) and quit",
         nullptr, "the name of the picture to write"},
        {"--width", "", Takes::Value, "W", "the picture's width in pixels (1200)",
         [](std::string_view v) { return pixels(v) ? std::string() : pixelsRefused(v); }, ""},
        {"--height", "", Takes::Value, "H", "the picture's height in pixels (200)",
         [](std::string_view v) { return pixels(v) ? std::string() : pixelsRefused(v); }, ""},
        {"--from", "", Takes::Value, "T", "the picture from this time (1.5s, 200ms, 300us)",
         [](std::string_view v) { return parseTime(v) ? std::string() : timeRefused(v); }, ""},
        {"--to", "", Takes::Value, "T", "the picture up to this time",
         [](std::string_view v) { return parseTime(v) ? std::string() : timeRefused(v); }, ""},
        options::demoOption("listen to the demo's virtual remote"),
        options::portOption("listen on a port: COMn, or a port text such as \"" +
                            portlines::windowPortText(1) + "\""),
    };
    if (soundInput) {
        p.options.push_back(options::audioOption(
            "listen to a receiver on a sound input (DEVICE: the system's default unless "
            "named)"));
    }
    if (capture::kernelIrAvailable()) {
        p.options.push_back(options::lircOption(
            "listen to a receiver the kernel drives (DEVICE: /dev/lircN; by default the first "
            "receiver /sys/class/rc lists)"));
    }
    p.options.push_back(options::helpOption());
    p.options.push_back(options::versionOption());
    p.notes =
        "Exit status: 0 when the window is closed or the picture is written, 2 for a bad\n"
        "argument or a file that cannot be read.\n";
    return p;
}

std::string combinationError(const Arguments& a) {
    const int live =
        (a.demo ? 1 : 0) + (a.port ? 1 : 0) + (a.audioDevice ? 1 : 0) + (a.lircDevice ? 1 : 0);
    if (a.exportTo) {
        if (a.files.size() != 1) {
            return "--export takes exactly one FILE";
        }
        if (a.fromNs && a.toNs && *a.toNs <= *a.fromNs) {
            return "--to must come after --from";
        }
    }
    if (a.files.size() > 1) {
        return "one FILE at a time";
    }
    if (live > 1) {
        return "listen to one of the demo, a port, a sound input or a kernel IR receiver";
    }
    if (live > 0 && (!a.files.empty() || a.exportTo)) {
        return "open a FILE or listen live, not both";
    }
    return {};
}

}  // namespace

const options::Program& program(bool soundInput) {
    static const options::Program withSound = makeProgram(true);
    static const options::Program withoutSound = makeProgram(false);
    return soundInput ? withSound : withoutSound;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments, bool soundInput) {
    ParsedArguments parsed;
    const options::ParseResult result = options::parse(program(soundInput), arguments);
    if (!result.parsed) {
        parsed.error = result.error;
        return parsed;
    }
    const options::Parsed& given = *result.parsed;
    Arguments a;
    a.exportTo = given.value("--export");
    a.width = pixels(given.value("--width").value_or("")).value_or(a.width);
    a.height = pixels(given.value("--height").value_or("")).value_or(a.height);
    if (const std::optional<std::string> from = given.value("--from")) {
        a.fromNs = parseTime(*from);
    }
    if (const std::optional<std::string> to = given.value("--to")) {
        a.toNs = parseTime(*to);
    }
    a.demo = given.has("--demo");
    if (const std::optional<options::PortChoice> port = options::portOf(given)) {
        a.port = port->text;
    }
    if (const std::optional<std::string> device = options::audioDeviceOf(given)) {
        a.audioDevice = device->empty() ? "default" : *device;
    }
    a.lircDevice = options::lircDeviceOf(given);
    a.files = given.operands();
    parsed.error = combinationError(a);
    if (parsed.error.empty()) {
        parsed.arguments = std::move(a);
    }
    return parsed;
}

bool exportAsked(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            return false;
        }
        if (argument == "--export" || argument.rfind("--export=", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace scope
