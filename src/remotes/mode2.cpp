// SPDX-License-Identifier: MIT
// mode2 text ("pulse N", "space N", "timeout N" lines, as mode2, ir-ctl and irsimsend write
// them; or ir-ctl's "+889 -889 ..."): for the remotes, one file is one raw key. Written as the
// keys' presses one after another with the quiet between, as a capture of them would be.
#include <sstream>

#include "remotes/format_io.h"
#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::io {

namespace {

constexpr std::uint32_t kQuietBeforeUs = 100'000;

}  // namespace

Remote readMode2(std::string_view content, const std::string& name) {
    std::vector<std::int64_t> us;
    int firstLine = 0;
    for (const text::Line& line : text::linesOf(content)) {
        const std::string_view body = text::trim(line.text);
        if (body.empty() || body.front() == '#') {
            continue;
        }
        firstLine = firstLine == 0 ? line.number : firstLine;
        const std::vector<std::string_view> words = text::split(body, " \t");
        const std::string kind = text::lower(words[0]);
        if (kind == "pulse" || kind == "space" || kind == "timeout") {
            if (words.size() != 2) {
                throw FormatError(line.number, "\"" + kind + "\" needs one length");
            }
            const std::int64_t value = text::integerOn(line, words[1], kind);
            if (value < 0 || value > kLongestRunUs) {
                throw FormatError(line.number,
                                  kind + " " + std::to_string(value) + " µs is out of range");
            }
            if (us.size() >= kMostRuns) {
                throw FormatError(line.number, "more than " + std::to_string(kMostRuns) + " runs");
            }
            us.push_back(kind == "pulse" ? value : -value);
            continue;
        }
        if (body.front() != '+' && body.front() != '-') {
            throw FormatError(line.number, "\"" + std::string(body) +
                                               "\" is no mode2 line (pulse, space, timeout)");
        }
        for (const std::string_view word : words) {
            if (word.front() != '+' && word.front() != '-') {
                throw FormatError(line.number, "\"" + std::string(word) + "\" has no + or -");
            }
            const std::int64_t value = text::integerOn(line, word.substr(1), "a length");
            if (value > kLongestRunUs || us.size() >= kMostRuns) {
                throw FormatError(line.number, "length " + std::string(word) + " is out of range");
            }
            us.push_back(word.front() == '+' ? value : -value);
        }
    }
    Raw raw;
    try {
        raw.runsUs = runsFromSigned(us);
    } catch (const std::invalid_argument& error) {
        throw FormatError(firstLine, error.what());
    }
    return Remote{name, {Key{name, raw, Repeat{}}}};
}

Written writeMode2(const Remote& remote) {
    Written written;
    std::ostringstream out;
    for (const Key& key : remote.keys) {
        RawFrame frame;
        Raw press;
        try {
            frame = rawFrameOf(key);
            press = key.code() != nullptr ? pressOf(key) : frame.raw;
        } catch (const std::invalid_argument& error) {
            written.warnings.push_back({key.name, error.what(), true});
            continue;
        }
        if (remote.keys.size() > 1) {
            written.warnings.push_back(
                {key.name, "mode2 keeps no names: the keys follow each other", false});
        }
        out << "space " << kQuietBeforeUs << "\n";
        for (std::size_t i = 0; i < press.runsUs.size(); ++i) {
            out << (i % 2 == 0 ? "pulse " : "space ") << press.runsUs[i] << "\n";
        }
        out << "space " << frame.gapUs << "\n";
    }
    written.text = out.str();
    return written;
}

}  // namespace remotes::io
