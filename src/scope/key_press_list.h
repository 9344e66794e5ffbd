// SPDX-License-Identifier: MIT
// The list of key presses beside the trace: one row of texts per press, and the window's
// result line for it, as "RC5 starten" would have shown that press.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocols/frame.h"

namespace scope {

struct KeyPressRow {
    std::string time;      // from the capture's start, "1.500 s"
    std::string protocol;  // "RC-5"
    std::string toggle;    // "1", or "" where the protocol has none
    std::string address;
    std::string command;
    std::string repeats;
    // The key's name, then "Ctr =  1 Adr =  5 DAT =  12" for RC-5; else "".
    std::string resultLine;
    std::int64_t startNs = 0;
    std::int64_t endNs = 0;
};

// `key`: the name of a remote's key the press was read from (remotes::keyNameAt).
KeyPressRow keyPressRow(const protocols::KeyPress& press, const std::string& key = {});
std::vector<KeyPressRow> keyPressRows(const std::vector<protocols::KeyPress>& presses);

// The column titles, in the order of KeyPressRow's texts.
std::vector<std::string> keyPressColumns();

}  // namespace scope
