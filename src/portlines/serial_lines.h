// SPDX-License-Identifier: MIT
// The lines of a real serial port: COMn opened exclusively with the port text's settings,
// the output lines driven, and DCD read from the modem status.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "portlines/lines.h"

namespace portlines {

class SerialLines final : public Lines {
public:
    // COMn is the device devicePrefix followed by the platform's number for it
    // (on Linux n - 1, so "/dev/ttyS0" for COM1). On Linux the environment variable
    // TARVIK_COMn, when set, names COMn's device instead (see devicePath). Opening the port
    // that is open already applies the new settings to it, as it cannot be taken a second
    // time. On Linux a held port whose device hung up is closed at the next open, whatever
    // it opens, and so is one whose name no longer leads to its device when it is chosen
    // again; then the name is opened afresh. Only a serial line is opened: a device is
    // looked at before it is opened, and this program's own terminal, pseudo-terminal
    // masters and every device that is no serial line are refused unopened. Closing gives
    // the terminal back with the settings it had before the open.
    explicit SerialLines(std::string devicePrefix = defaultDevicePrefix());
    ~SerialLines() override;
    SerialLines(const SerialLines&) = delete;
    SerialLines& operator=(const SerialLines&) = delete;

    OpenResult open(const PortSettings& settings) override;
    void close() override;
    void setTxd(bool on) override;
    void setRts(bool on) override;
    void setDtr(bool on) override;
    std::int16_t dcd() override;
    // Set by dcd() when the modem status read fails for a reason other than a device without
    // modem lines (a pseudo-terminal): EIO or ENXIO from TIOCMGET on Linux (an unplugged
    // adapter, a pseudo-terminal whose master closed), a failed GetCommModemStatus on Windows.
    std::string failure() const override { return failure_; }

    bool isOpen() const { return handle_ != kNoHandle; }
    // Whether the open port's modem status can be read; false with no port open. Where it
    // cannot, dcd() reads 1 for ever.
    bool modemLinesReadable() const;
    // The device that COMn names. On Linux: the value of TARVIK_COMn when that variable is
    // set, provided it is an absolute path to a character device, and an empty path (which
    // opens nothing) for any other value; the prefix's device when it is not set.
    std::string devicePath(int portNumber) const;
    static std::string defaultDevicePrefix();
    // The name of the environment variable that can name COMn's device: "TARVIK_COMn".
    static std::string environmentVariable(int portNumber);
    // Why the device at path did not open, in this platform's own words.
    static std::string openFailureText(OpenResult result, const std::string& path);
    // The call that reads the modem lines on this platform, for messages.
    static const char* modemStatusCall();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    struct SavedSettings;  // by platform

    std::string devicePrefix_;
    std::intptr_t handle_ = kNoHandle;      // a file descriptor or a HANDLE, by platform
    std::string openPath_;                  // the device of the open port
    int openPortNumber_ = 0;                // its n of COMn
    std::unique_ptr<SavedSettings> saved_;  // what to give back on close
    std::string failure_;                   // why the open line stopped working
};

}  // namespace portlines
