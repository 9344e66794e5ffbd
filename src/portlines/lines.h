// SPDX-License-Identifier: MIT
// The lines of one serial port, apart from any timing: open and close, the three
// output lines that power the receiver, and the DCD input that carries its signal.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/port_text.h"

namespace portlines {

// What opening a port came to: it opened, or why not.
enum class OpenResult {
    Opened,
    NotFound,         // no such device
    NotATerminal,     // a device or file that is no serial port
    Busy,             // taken by another program
    NoPermission,     // not permitted to this user
    SettingsRefused,  // the device would not take the port text's settings
};

class Lines {
public:
    virtual ~Lines() = default;
    // Opens the port the settings name. On failure the port that was open stays open.
    virtual OpenResult open(const PortSettings& settings) = 0;
    // Closes the port; harmless when none is open.
    virtual void close() = 0;
    virtual void setTxd(bool on) = 0;
    virtual void setRts(bool on) = 0;
    virtual void setDtr(bool on) = 0;
    // 1 while carrier is asserted (no burst), 0 while not (a burst); 1 when no port is
    // open or the modem lines cannot be read.
    virtual std::int16_t dcd() = 0;
    // Why the open line stopped working (its device went away, a pseudo-terminal lost its
    // other side), in the system's words, once a dcd() found it so; empty while it works, when
    // no port is open, and for a line whose modem lines were never readable. dcd() still
    // reads 1 on such a line.
    virtual std::string failure() const { return {}; }
};

}  // namespace portlines
