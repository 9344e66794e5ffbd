// A pseudo-terminal reachable as COM1 through a device prefix in a temporary folder, so
// that the serial lines can be measured without touching a real serial port.
#pragma once

#include <string>

namespace bench {

class PtyDevice {
public:
    // Opens a pseudo-terminal and links "<folder>/ttyS0" to its slave side.
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The prefix under which COM1 names the pseudo-terminal.
    std::string devicePrefix() const { return folder_ + "/ttyS"; }
    const std::string& slavePath() const { return slavePath_; }

private:
    bool ok_ = false;
    std::string error_;
    int masterFd_ = -1;
    std::string slavePath_;
    std::string folder_;
    std::string linkPath_;
};

}  // namespace bench
