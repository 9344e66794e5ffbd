// SPDX-License-Identifier: MIT
// Pseudo-terminals for the tests and benchmarks of the serial lines, so that no real
// serial port is ever touched: one on its own, and one reachable as COM1 through a device
// prefix in a temporary folder.
#pragma once

#include <string>

namespace tarvik_test {

// A pseudo-terminal whose master side stays open as long as this object lives.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return !slavePath_.empty(); }
    const std::string& error() const { return error_; }
    // Terminal settings asked of the master side are those of the slave side.
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    std::string slavePath_;
    std::string error_;
};

// A pseudo-terminal behind a temporary "<folder>/ttyS0" link; removed again on exit.
class PtyDevice {
public:
    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The prefix under which COM1 names the pseudo-terminal.
    std::string devicePrefix() const { return folder_ + "/ttyS"; }
    const std::string& slavePath() const { return terminal_.slavePath(); }
    int master() const { return terminal_.master(); }

private:
    PseudoTerminal terminal_;
    bool ok_ = false;
    std::string error_;
    std::string folder_;
    std::string linkPath_;
};

}  // namespace tarvik_test
