// SPDX-License-Identifier: MIT
// A port's DCD line as a live source (a serial port, or the demo's receiver behind a port):
// opened and powered as the window does it, captured on a thread of its own, closed at the
// end.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "capture/live.h"
#include "portlines/port.h"
#include "reading/live_source.h"

namespace reading {

// A port that does not open (missing, in use, or a port text that is not valid).
class PortNotOpened : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The capture of a port that its caller has opened and powered, and closes after: only
// TIMEINITUS, TIMEREADUS, DCD and REALTIME are called, from the capture's own threads.
std::unique_ptr<LiveSource> capturePort(portlines::Port& port, const capture::LiveOptions& options);

class PortSource final : public LiveSource {
public:
    // Opens the port with the port text and powers the receiver by TXD, RTS and DTR; throws
    // PortNotOpened when it does not open. `port` is shared so that whatever stands behind
    // it lives as long as the capture. The capture's line name is the port text unless the
    // options name it.
    PortSource(std::shared_ptr<portlines::Port> port, const std::string& portText,
               capture::LiveOptions options);
    ~PortSource() override;  // ends the capture, then closes the port
    PortSource(const PortSource&) = delete;
    PortSource& operator=(const PortSource&) = delete;

    void take(LiveBlock& block, std::chrono::milliseconds wait) override;
    void stop() override;
    const capture::CaptureInfo& info() const override { return capture_->info(); }

private:
    std::shared_ptr<portlines::Port> port_;
    std::unique_ptr<LiveSource> capture_;
};

}  // namespace reading
