// SPDX-License-Identifier: MIT
// Remote files read whole and written through the safe writer.
#include "remotes/remote_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "remotes/text.h"
#include "saving/safe_file.h"

namespace remotes {

std::optional<Format> formatOfFile(const std::string& path, const std::string& content) {
    if (const std::optional<Format> byName = formatOfPath(path)) {
        return byName;
    }
    // Held here: the lines are views into it.
    const std::string head = content.substr(0, 4096);
    for (const text::Line& line : text::linesOf(head)) {
        const std::string_view body = text::trim(line.text);
        if (body.empty() || body.front() == '#') {
            continue;
        }
        const std::string low = text::lower(body);
        if (text::startsWith(body, "Filetype:")) {
            return Format::Flipper;
        }
        if (text::startsWith(low, "begin remote")) {
            return Format::Lircd;
        }
        if (text::startsWith(body, "<")) {
            return Format::Girr;
        }
        if (text::startsWith(low, "functionname,")) {
            return Format::Irdb;
        }
        if (text::startsWith(low, "irsend")) {
            return Format::Tasmota;
        }
        if (text::startsWith(low, "pulse ") || text::startsWith(low, "space ")) {
            return Format::Mode2;
        }
        if (low.find("0000 00") != std::string::npos || low.find("900a ") != std::string::npos ||
            low.find("5000 ") != std::string::npos) {
            return Format::Pronto;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string readFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error(path + ": cannot be opened");
    }
    std::string content;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (content.size() > kLargestFileBytes) {
            throw std::runtime_error(path + ": larger than " + std::to_string(kLargestFileBytes) +
                                     " bytes, no remote file");
        }
    }
    if (file.bad()) {
        throw std::runtime_error(path + ": a read failed");
    }
    return content;
}

// The one place a remote file is written, whole or not at all.
void writeRemoteFile(const std::string& path, const std::string& text) {
    saving::writeWholeFile(path, text);
}

std::optional<std::size_t> saveRemote(const Remote& remote, Format format, const std::string& path,
                                      std::ostream& out, std::ostream& err,
                                      const std::string& program) {
    Written written;
    try {
        written = writeRemote(remote, format);
    } catch (const std::exception& error) {
        err << program << "cannot write " << factsOf(format).title << ": " << error.what() << "\n";
        return std::nullopt;
    }
    std::size_t dropped = 0;
    for (const Warning& warning : written.warnings) {
        err << program << "key \"" << warning.key << "\": " << warning.what
            << (warning.dropped ? " (dropped)" : "") << "\n";
        dropped += warning.dropped ? 1 : 0;
    }
    try {
        if (path == "-") {
            out << written.text;
            out.flush();
        } else {
            writeRemoteFile(path, written.text);
        }
    } catch (const std::exception& error) {
        err << program << path << ": " << error.what() << "\n";
        return std::nullopt;
    }
    return dropped;
}

}  // namespace remotes
