// SPDX-License-Identifier: MIT
// The serial port and the demo's port, each held together with its lines and clock.
#include "reading/ports.h"

#include "demo/virtual_remote.h"
#include "portlines/serial_lines.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"

namespace reading {

namespace {

struct SerialPort {
    portlines::SerialLines lines;
    portlines::SystemPort port{lines};
};

struct DemoPort {
    demo::VirtualRemote remote;
    portlines::SystemClock clock;
    demo::VirtualReceiver receiver{remote, clock};
    portlines::SystemPort port{receiver};
};

}  // namespace

std::shared_ptr<portlines::Port> serialPort() {
    auto bundle = std::make_shared<SerialPort>();
    return {bundle, &bundle->port};
}

std::shared_ptr<portlines::Port> demoPort() {
    auto bundle = std::make_shared<DemoPort>();
    return {bundle, &bundle->port};
}

}  // namespace reading
