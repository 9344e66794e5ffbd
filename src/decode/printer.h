// SPDX-License-Identifier: MIT
// tarvik-decode's output: key presses as they are found, in aligned columns, CSV or JSON
// lines; levels as trace text; and the summary of a capture.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/carrier.h"
#include "capture/level.h"
#include "decode/arguments.h"
#include "protocols/frame.h"

namespace decode {

// What a summary says about one capture.
struct Summary {
    std::string file;  // with several files
    std::uint64_t keyPresses = 0;
    std::uint64_t parsedKeys = 0;  // of keyPresses: a remote's keys held as codes
    std::uint64_t frames = 0;
    std::uint64_t levels = 0;
    std::int64_t lengthNs = 0;
    std::optional<std::uint64_t> dropped;  // live captures only
    capture::CarrierReport carrier;
};

class Printer {
public:
    Printer(std::ostream& out, std::ostream& err, Format format)
        : out_(out), err_(err), format_(format) {}

    void header();
    // The file's name, above its presses when several files are decoded.
    void file(const std::string& name);
    // A press found in the levels; `key` names the remote's key whose raw timings it was
    // found in (empty for a capture file): in text above its presses, in CSV and JSON lines
    // in the key column.
    void keyPress(const protocols::KeyPress& press, const std::string& key = {});
    // A remote's key held as a decoded code, printed as the file gave it: no time, no
    // errors, marked as not decoded from levels.
    void parsedKey(const protocols::KeyPress& code, const std::string& key);
    // Levels as trace text, on the output in place of key presses.
    void levels(const std::vector<capture::Level>& levels);
    void summary(const Summary& summary, bool toError);

private:
    void press(const protocols::KeyPress& press, const std::string& key, bool parsed);
    void keyHeading(const std::string& key, bool parsed);

    std::ostream& out_;
    std::ostream& err_;
    Format format_;
    std::string lastKey_;  // the key whose name text last printed above its presses
    bool lastParsed_ = false;
};

// A number with this many decimals.
std::string fixed(double value, int decimals);

}  // namespace decode
