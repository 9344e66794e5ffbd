// SPDX-License-Identifier: MIT
// IRDB's CSV: "functionname,protocol,device,subdevice,function", one key a line, protocols
// by the public tables' names (irp_names.h), -1 for no subdevice.
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/irp_names.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr std::string_view kHeader = "functionname,protocol,device,subdevice,function";
constexpr std::size_t kColumns = 5;
constexpr std::int64_t kLargestParameter = 0xFFFF'FFFF;

// The fields of a CSV line, quotes taken off ("" is a quote inside them).
std::vector<std::string> fieldsOf(const text::Line& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    const std::string_view s = line.text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        throw FormatError(line.number, "a quote that is not closed");
    }
    return fields;
}

std::string csvField(const std::string& value) {
    if (value.find_first_of(",\"") == std::string::npos) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::uint32_t parameter(const text::Line& line, const std::string& value, const char* what) {
    const std::int64_t number = text::integerOn(line, text::trim(value), what);
    if (number < 0 || number > kLargestParameter) {
        throw FormatError(line.number,
                          std::string(what) + " " + std::to_string(number) + " is out of range");
    }
    return static_cast<std::uint32_t>(number);
}

}  // namespace

Remote readIrdb(std::string_view content, const std::string& name) {
    Remote remote;
    remote.name = name;
    bool header = false;
    for (const text::Line& line : text::linesOf(content)) {
        if (text::trim(line.text).empty()) {
            continue;
        }
        if (!header) {
            if (text::lower(text::trim(line.text)) != kHeader) {
                throw FormatError(line.number,
                                  "an IRDB file begins with \"" + std::string(kHeader) + "\"");
            }
            header = true;
            continue;
        }
        const std::vector<std::string> fields = fieldsOf(line);
        if (fields.size() != kColumns) {
            throw FormatError(line.number, std::to_string(fields.size()) + " fields, not 5");
        }
        irp::Parameters p;
        p.protocol = std::string(text::trim(fields[1]));
        if (p.protocol.empty()) {
            throw FormatError(line.number, "no protocol");
        }
        p.device = parameter(line, fields[2], "device");
        if (text::trim(fields[3]) != "-1") {
            p.subdevice = parameter(line, fields[3], "subdevice");
        }
        p.function = parameter(line, fields[4], "function");
        try {
            remote.keys.push_back(Key{fields[0], irp::codeOf(p), Repeat{}});
        } catch (const std::invalid_argument& error) {
            throw FormatError(line.number, error.what());
        }
    }
    if (!header) {
        throw FormatError(0, "empty: no \"" + std::string(kHeader) + "\" line");
    }
    return remote;
}

Written writeIrdb(const Remote& remote) {
    Written written;
    std::ostringstream out;
    out << kHeader << "\n";
    for (const Key& key : remote.keys) {
        const Code* code = key.code();
        if (code == nullptr) {
            written.warnings.push_back(
                {key.name, "raw timings: IRDB holds decoded codes only", true});
            continue;
        }
        const std::optional<irp::Parameters> p = irp::parametersOf(*code);
        if (!p) {
            written.warnings.push_back(
                {key.name, "IRDB has no name for this " + code->protocol + " code", true});
            continue;
        }
        out << csvField(key.name) << "," << p->protocol << "," << p->device << ","
            << (p->subdevice ? std::to_string(*p->subdevice) : std::string("-1")) << ","
            << p->function << "\n";
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
