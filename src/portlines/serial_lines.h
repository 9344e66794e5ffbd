// The lines of a real serial port: COMn opened exclusively with the port text's settings,
// the output lines driven, and DCD read from the modem status.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/lines.h"

namespace portlines {

class SerialLines final : public Lines {
public:
    // COMn is the device devicePrefix followed by the platform's number for it
    // (on Linux n - 1, so "/dev/ttyS0" for COM1). Opening the port that is open already
    // applies the new settings to it, as it cannot be taken a second time; one whose device
    // has hung up or been replaced since is closed and opened afresh (on Linux).
    explicit SerialLines(std::string devicePrefix = defaultDevicePrefix());
    ~SerialLines() override;
    SerialLines(const SerialLines&) = delete;
    SerialLines& operator=(const SerialLines&) = delete;

    bool open(const PortSettings& settings) override;
    void close() override;
    void setTxd(bool on) override;
    void setRts(bool on) override;
    void setDtr(bool on) override;
    std::int16_t dcd() override;

    bool isOpen() const { return handle_ != kNoHandle; }
    // The device that COMn names with this prefix.
    std::string devicePath(int portNumber) const;
    static std::string defaultDevicePrefix();

private:
    static constexpr std::intptr_t kNoHandle = -1;

    std::string devicePrefix_;
    std::intptr_t handle_ = kNoHandle;  // a file descriptor or a HANDLE, by platform
    std::string openPath_;              // the device of the open port
};

}  // namespace portlines
