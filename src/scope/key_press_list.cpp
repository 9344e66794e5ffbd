// SPDX-License-Identifier: MIT
// The key-press list's rows.
#include "scope/key_press_list.h"

#include <array>
#include <cstdio>
#include <limits>

#include "protocols/fields.h"
#include "rc5/decoder.h"
#include "reading/reading.h"

namespace scope {

namespace {

// A field as the window's frame result holds it; a value it cannot hold reads as an error.
std::int16_t resultField(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return -1;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

KeyPressRow keyPressRow(const protocols::KeyPress& press, const std::string& key) {
    KeyPressRow row;
    row.time = reading::pressTimeText(press.startNs);
    row.protocol = press.protocol;
    row.toggle = press.toggle ? std::to_string(*press.toggle) : std::string();
    row.address = protocols::fieldText(press.protocol, protocols::Role::Address, press.address);
    row.command = protocols::fieldText(press.protocol, protocols::Role::Command, press.command);
    row.repeats = std::to_string(press.repeats);
    if (press.protocol == "RC-5") {
        rc5::FrameResult result;
        result.Ctr = resultField(press.toggle.value_or(-1));
        result.Adr = resultField(press.address);
        result.Dat = resultField(press.command);
        row.resultLine = rc5::resultLine(result);
    }
    if (!key.empty()) {
        row.resultLine = row.resultLine.empty() ? key : key + "  " + row.resultLine;
    }
    row.startNs = press.startNs;
    row.endNs = press.endNs;
    return row;
}

std::vector<KeyPressRow> keyPressRows(const std::vector<protocols::KeyPress>& presses) {
    std::vector<KeyPressRow> rows;
    rows.reserve(presses.size());
    for (const protocols::KeyPress& press : presses) {
        rows.push_back(keyPressRow(press));
    }
    return rows;
}

std::vector<std::string> keyPressColumns() {
    return {"time", "protocol", "toggle", "address", "command", "repeats", "result"};
}

}  // namespace scope
