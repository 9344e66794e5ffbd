// SPDX-License-Identifier: MIT
// The serial port, held with its lines and clock, and the demo's paced simulated line.
#include "reading/ports.h"

#include <chrono>
#include <thread>

#include "demo/virtual_remote.h"
#include "portlines/forwarding_port.h"
#include "portlines/serial_lines.h"
#include "portlines/sim_port.h"
#include "portlines/system_port.h"

namespace reading {

namespace {

// The virtual clock may run this far ahead of the real one before a call waits: a press
// shows at most this much late, and the waits are few.
constexpr std::chrono::nanoseconds kMostAhead = std::chrono::milliseconds(2);

struct SerialPort {
    portlines::SerialLines lines;
    portlines::SystemPort port{lines};
};

// The remote and its line, made before the port that forwards to them.
struct DemoLine {
    DemoLine() { line.setLogging(false); }  // a live capture calls it for as long as it runs
    demo::VirtualRemote remote;
    portlines::SimPort line{remote};
};

class PacedDemoPort final : private DemoLine, public portlines::ForwardingPort {
public:
    PacedDemoPort() : ForwardingPort(line), startedAt_(std::chrono::steady_clock::now()) {}

private:
    void beforeEachCall() override {
        const std::chrono::nanoseconds ahead = std::chrono::nanoseconds(line.nowNs()) -
                                               (std::chrono::steady_clock::now() - startedAt_);
        if (ahead > kMostAhead) {
            std::this_thread::sleep_for(ahead);
        }
    }

    std::chrono::steady_clock::time_point startedAt_;
};

}  // namespace

std::shared_ptr<portlines::Port> serialPort() {
    auto bundle = std::make_shared<SerialPort>();
    return {bundle, &bundle->port};
}

std::shared_ptr<portlines::Port> demoPort() {
    return std::make_shared<PacedDemoPort>();
}

}  // namespace reading
