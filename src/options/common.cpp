// SPDX-License-Identifier: MIT
// The shared options' rules.
#include "options/common.h"

#include <algorithm>
#include <utility>

#include "portlines/port_text.h"

namespace options {

namespace {

// Enough digits for kMaxSeconds and no more, so that reading them cannot overflow.
constexpr std::size_t kMostSecondsDigits = 7;

std::optional<std::int32_t> wholeSeconds(std::string_view text) {
    if (text.empty() || text.size() > kMostSecondsDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int32_t seconds = 0;
    for (const char c : text) {
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > kMaxSeconds) {
        return std::nullopt;
    }
    return seconds;
}

}  // namespace

Option helpOption() {
    return {"--help", "-h", Takes::Nothing, "", "show this help and exit", nullptr, ""};
}

Option versionOption() {
    return {"--version", "", Takes::Nothing, "", "show the version and exit", nullptr, ""};
}

Option demoOption(std::string help) {
    return {"--demo", "", Takes::Nothing, "", std::move(help), nullptr, ""};
}

Option portOption(std::string help) {
    return {
        "--port",
        "",
        Takes::Value,
        "COMn",
        std::move(help),
        [](std::string_view value) { return portChoice(value) ? std::string() : notAPort(value); },
        "a port, for example --port " + portlines::portName(1)};
}

Option secondsOption(std::string help) {
    return {"--seconds",
            "",
            Takes::Value,
            "N",
            std::move(help),
            [](std::string_view value) {
                return wholeSeconds(value)
                           ? std::string()
                           : "--seconds takes a whole number of seconds from 1 to " +
                                 std::to_string(kMaxSeconds) + ", not \"" + std::string(value) +
                                 "\"";
            },
            "a number of seconds"};
}

Option audioOption(std::string help) {
    return {"--audio", "", Takes::OptionalValue, "DEVICE", std::move(help), nullptr, ""};
}

Option lircOption(std::string help) {
    return {"--lirc", "", Takes::OptionalValue, "DEVICE", std::move(help), nullptr, ""};
}

Option channelOption(std::string help) {
    return {
        "--channel", "", Takes::Value, "C", std::move(help), nullptr, "a channel's name or number"};
}

std::optional<PortChoice> portChoice(std::string_view text) {
    if (const std::optional<int> number = portlines::parsePortName(text)) {
        return PortChoice{*number, portlines::windowPortText(*number)};
    }
    if (const std::optional<portlines::PortSettings> settings = portlines::parsePortText(text)) {
        return PortChoice{settings->portNumber, std::string(text)};
    }
    return std::nullopt;
}

std::string notAPort(std::string_view text) {
    return "\"" + std::string(text) + "\" is not a port: name it " + portlines::portName(1) + ", " +
           portlines::portName(2) + " ... " + portlines::portName(portlines::kHighestPortNumber) +
           ", or give a port text such as \"" + portlines::windowPortText(1) + "\"";
}

std::optional<std::int32_t> secondsOf(const Parsed& parsed) {
    const std::optional<std::string> value = parsed.value("--seconds");
    return value ? wholeSeconds(*value) : std::nullopt;
}

std::optional<PortChoice> portOf(const Parsed& parsed) {
    const std::optional<std::string> value = parsed.value("--port");
    return value ? portChoice(*value) : std::nullopt;
}

std::optional<std::string> audioDeviceOf(const Parsed& parsed) {
    return parsed.value("--audio");
}

std::optional<std::string> lircDeviceOf(const Parsed& parsed) {
    return parsed.value("--lirc");
}

}  // namespace options
