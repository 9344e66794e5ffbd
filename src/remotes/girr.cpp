// SPDX-License-Identifier: MIT
// Girr XML (the published format for IR commands): remotes › remote › commandSet › command,
// each command holding parameters (a protocol of the public tables and D, S, F, T), raw
// timings (intro and repeat, signed µs) or Pronto hex (ccf). Read and written with pugixml.
#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/irp_names.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr const char* kNamespace = "http://www.harctoolbox.org/Girr";
constexpr const char* kVersion = "1.2";
constexpr std::int64_t kLargestParameter = 0xFFFF'FFFF;

// An element's name without its namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_node c : node.children()) {
        if (c.type() == pugi::node_element && localName(c) == name) {
            return c;
        }
    }
    return {};
}

// The line of a node, from its offset in the text.
int lineOf(std::string_view content, const pugi::xml_node& node) {
    const std::ptrdiff_t offset = node.offset_debug();
    if (offset < 0 || static_cast<std::size_t>(offset) > content.size()) {
        return 0;
    }
    int line = 1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(offset); ++i) {
        line += content[i] == '\n' ? 1 : 0;
    }
    return line;
}

std::uint32_t number(std::string_view content, const pugi::xml_node& node, const char* value,
                     const char* what) {
    const std::optional<std::int64_t> n = text::integer(text::trim(value));
    if (!n || *n < 0 || *n > kLargestParameter) {
        throw FormatError(lineOf(content, node), std::string(what) + " \"" + value +
                                                     "\" is not a number from 0 to 4294967295");
    }
    return static_cast<std::uint32_t>(*n);
}

Key keyOfCommand(std::string_view content, const pugi::xml_node& command) {
    const int line = lineOf(content, command);
    Key key;
    key.name = text::oneLine(command.attribute("name").as_string());
    if (!command.attribute("name")) {
        throw FormatError(line, "a command without a name");
    }
    if (const pugi::xml_node parameters = child(command, "parameters")) {
        irp::Parameters p;
        p.protocol = parameters.attribute("protocol").as_string();
        if (p.protocol.empty()) {
            throw FormatError(lineOf(content, parameters), "parameters without a protocol");
        }
        for (const pugi::xml_node parameter : parameters.children()) {
            if (parameter.type() != pugi::node_element || localName(parameter) != "parameter") {
                continue;
            }
            const std::string name = parameter.attribute("name").as_string();
            const std::uint32_t value = number(
                content, parameter, parameter.attribute("value").as_string(), "parameter value");
            if (name == "D") {
                p.device = value;
            } else if (name == "S") {
                p.subdevice = value;
            } else if (name == "F") {
                p.function = value;
            } else if (name == "T") {
                p.toggle = static_cast<int>(value & 1);
            } else {
                throw FormatError(lineOf(content, parameter),
                                  "parameter \"" + name + "\" is not read here (D, S, F, T)");
            }
        }
        try {
            key.signal = irp::codeOf(p);
        } catch (const std::invalid_argument& error) {
            throw FormatError(lineOf(content, parameters), error.what());
        }
        return key;
    }
    if (const pugi::xml_node raw = child(command, "raw")) {
        Raw timings;
        const pugi::xml_attribute frequency = raw.attribute("frequency")
                                                  ? raw.attribute("frequency")
                                                  : command.attribute("frequency");
        if (frequency) {
            const std::optional<std::int64_t> hz = text::integer(text::trim(frequency.as_string()));
            if (!hz || *hz < 0 || *hz > 1'000'000) {
                throw FormatError(
                    lineOf(content, raw),
                    "frequency \"" + std::string(frequency.as_string()) + "\" is not 0 to 1 MHz");
            }
            if (*hz > 0) {
                timings.carrierHz = static_cast<std::uint32_t>(*hz);
            }
        }
        if (const pugi::xml_attribute duty = raw.attribute("dutyCycle")) {
            const std::optional<double> share = text::decimal(text::trim(duty.as_string()));
            if (!share || *share <= 0.0 || *share > 1.0) {
                throw FormatError(lineOf(content, raw), "dutyCycle \"" +
                                                            std::string(duty.as_string()) +
                                                            "\" is not a share above 0 to 1");
            }
            timings.dutyCycle = *share;
        }
        // The intro is the key's frame; without one, the repeat part is.
        pugi::xml_node part = child(raw, "intro");
        if (!part || text::trim(part.text().as_string()).empty()) {
            part = child(raw, "repeat");
        }
        std::vector<std::int64_t> us;
        for (const std::string_view piece : text::split(part.text().as_string(), " \t\r\n,")) {
            const std::optional<std::int64_t> value = text::integer(piece);
            if (!value) {
                throw FormatError(lineOf(content, part),
                                  "timing \"" + std::string(piece) + "\" is not a whole number");
            }
            us.push_back(*value);
        }
        const bool signedRuns =
            !us.empty() &&
            std::string_view(part.text().as_string()).find_first_of("+-") != std::string_view::npos;
        try {
            timings.runsUs = signedRuns ? runsFromSigned(us) : runsFromAlternating(us);
        } catch (const std::invalid_argument& error) {
            throw FormatError(lineOf(content, part), error.what());
        }
        key.signal = timings;
        return key;
    }
    if (const pugi::xml_node ccf = child(command, "ccf")) {
        return prontoKey(ccf.text().as_string(), key.name, lineOf(content, ccf));
    }
    throw FormatError(line, "command \"" + key.name + "\" holds neither parameters, raw nor ccf");
}

std::string signedText(const RawFrame& frame) {
    std::string result;
    for (std::size_t i = 0; i < frame.raw.runsUs.size(); ++i) {
        result += (i == 0 ? "" : " ");
        result += (i % 2 == 0 ? "+" : "-") + std::to_string(frame.raw.runsUs[i]);
    }
    return result + " -" + std::to_string(std::max<std::uint32_t>(frame.gapUs, 1));
}

struct TextWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

Remote readGirr(std::string_view content, const std::string& name) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(content.data(), content.size());
    if (!parsed) {
        int line = 1;
        for (std::ptrdiff_t i = 0;
             i < parsed.offset && static_cast<std::size_t>(i) < content.size(); ++i) {
            line += content[static_cast<std::size_t>(i)] == '\n' ? 1 : 0;
        }
        throw FormatError(line, std::string("not XML: ") + parsed.description());
    }
    const pugi::xml_node root = document.document_element();
    const std::string_view rootName = localName(root);
    if (rootName != "remotes" && rootName != "remote" && rootName != "commandSet" &&
        rootName != "command") {
        throw FormatError(lineOf(content, root),
                          "the root element <" + std::string(root.name()) +
                              "> is none of Girr's (remotes, remote, commandSet, command)");
    }
    Remote remote;
    remote.name = name;
    if (rootName == "remote" && root.attribute("name")) {
        remote.name = text::oneLine(root.attribute("name").as_string());
    } else if (const pugi::xml_node first = child(root, "remote");
               first && first.attribute("name")) {
        remote.name = text::oneLine(first.attribute("name").as_string());
    }
    // Every command in document order, however deep.
    std::vector<pugi::xml_node> commands;
    if (rootName == "command") {
        commands.push_back(root);
    }
    for (const pugi::xpath_node found : root.select_nodes(".//*[local-name()='command']")) {
        commands.push_back(found.node());
    }
    for (const pugi::xml_node& command : commands) {
        remote.keys.push_back(keyOfCommand(content, command));
    }
    return remote;
}

Written writeGirr(const Remote& remote) {
    Written written;
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node remotes = document.append_child("remotes");
    remotes.append_attribute("xmlns") = kNamespace;
    remotes.append_attribute("girrVersion") = kVersion;
    remotes.append_attribute("title") = "Written by tarvik-convert";
    pugi::xml_node remoteNode = remotes.append_child("remote");
    remoteNode.append_attribute("name") = remote.name.c_str();
    pugi::xml_node commandSet = remoteNode.append_child("commandSet");
    commandSet.append_attribute("name") = remote.name.c_str();
    for (const Key& key : remote.keys) {
        const Code* code = key.code();
        const std::optional<irp::Parameters> p =
            code != nullptr ? irp::parametersOf(*code) : std::nullopt;
        if (code != nullptr && !p && rowOf(code->protocol) == nullptr) {
            written.warnings.push_back(
                {key.name, "no encoder for " + code->protocol + " here yet", true});
            continue;
        }
        pugi::xml_node command = commandSet.append_child("command");
        command.append_attribute("name") = key.name.c_str();
        if (p) {
            pugi::xml_node parameters = command.append_child("parameters");
            // The tables' names in Girr's lower case; a name kept from a file as it came.
            const std::string protocol = code != nullptr && rowOf(code->protocol) != nullptr
                                             ? text::lower(p->protocol)
                                             : p->protocol;
            parameters.append_attribute("protocol") = protocol.c_str();
            const auto add = [&](const char* name, std::uint32_t value) {
                pugi::xml_node parameter = parameters.append_child("parameter");
                parameter.append_attribute("name") = name;
                parameter.append_attribute("value") = value;
            };
            add("D", p->device);
            if (p->subdevice) {
                add("S", *p->subdevice);
            }
            add("F", p->function);
            if (p->toggle) {
                add("T", static_cast<std::uint32_t>(*p->toggle));
            }
            continue;
        }
        const RawFrame frame = rawFrameOf(key);
        pugi::xml_node raw = command.append_child("raw");
        if (frame.raw.carrierHz) {
            raw.append_attribute("frequency") = *frame.raw.carrierHz;
        } else {
            written.warnings.push_back({key.name, "carrier not known: written without one", false});
        }
        if (frame.raw.dutyCycle) {
            raw.append_attribute("dutyCycle") = *frame.raw.dutyCycle;
        }
        raw.append_child("intro").text() = signedText(frame).c_str();
        if (code != nullptr) {
            raw.append_child("repeat").text() = signedText(repeatFrameOf(key)).c_str();
        }
    }
    TextWriter out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    written.text = out.text;
    return written;
}

}  // namespace remotes::io
