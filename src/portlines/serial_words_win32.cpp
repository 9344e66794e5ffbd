// SPDX-License-Identifier: MIT
// What the serial lines tell a user on Windows: why a COM port did not open, and the call
// that reads the modem lines, in Windows' own words.
#include <string>

#include "portlines/serial_lines.h"

namespace portlines {

std::string SerialLines::openFailureText(OpenResult result, const std::string& path) {
    switch (result) {
        case OpenResult::Opened:
            return path + " opened";
        case OpenResult::NotFound:
            return "Windows has no port " + path + " (see Device Manager, Ports (COM & LPT))";
        case OpenResult::NotATerminal:
            return path + " is not a communications port (GetCommState fails)";
        case OpenResult::Busy:
        case OpenResult::NoPermission:
            return path + " is in use by another program (access denied)";
        case OpenResult::SettingsRefused:
            return path + " refused the settings of the port text (SetCommState fails)";
    }
    return path + " did not open";
}

const char* SerialLines::modemStatusCall() {
    return "GetCommModemStatus";
}

}  // namespace portlines
