// SPDX-License-Identifier: MIT
// What the serial lines tell a user on Linux and other POSIX systems: why a device did not
// open, and the call that reads the modem lines, in this platform's own words.
#include <string>

#include "portlines/serial_lines.h"

namespace portlines {

std::string SerialLines::openFailureText(OpenResult result, const std::string& path) {
    if (path.empty()) {
        return "no device";
    }
    switch (result) {
        case OpenResult::Opened:
            return path + " opened";
        case OpenResult::NotFound:
            return "there is no device " + path;
        case OpenResult::NotATerminal:
            return path + " is not a serial port (no terminal device)";
        case OpenResult::Busy:
            return path + " is taken by another program";
        case OpenResult::NoPermission:
            return "no permission to open " + path +
                   " (add yourself to its group, usually dialout, and log in again)";
        case OpenResult::SettingsRefused:
            return path + " refused the settings of the port text (tcsetattr)";
    }
    return path + " did not open";
}

const char* SerialLines::modemStatusCall() {
    return "TIOCMGET";
}

}  // namespace portlines
