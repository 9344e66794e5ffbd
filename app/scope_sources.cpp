// SPDX-License-Identifier: MIT
// The live sources that tarvik-scope's programs open: the port and what stands behind it are
// kept together for as long as the capture runs.
#include "scope_sources.h"

#include "capture/live.h"
#include "demo/virtual_remote.h"
#include "portlines/port_text.h"
#include "portlines/serial_lines.h"
#include "portlines/system_clock.h"
#include "portlines/system_port.h"

namespace scope_program {

namespace {

struct DemoPort {
    demo::VirtualRemote remote;
    portlines::SystemClock clock;
    demo::VirtualReceiver receiver{remote, clock};
    portlines::SystemPort port{receiver};
};

struct SerialPort {
    portlines::SerialLines lines;
    portlines::SystemPort port{lines};
};

}  // namespace

std::unique_ptr<scope::LiveSource> openSource(const std::string& portText) {
    capture::LiveOptions options;
    if (portText == "demo") {
        auto bundle = std::make_shared<DemoPort>();
        options.info = {"demo", "demo remote", 1'000};
        options.realTime = false;  // the demo's levels come from the clock, not a device
        return std::make_unique<scope::PortSource>(
            std::shared_ptr<portlines::Port>(bundle, &bundle->port), portlines::windowPortText(1),
            options);
    }
    auto bundle = std::make_shared<SerialPort>();
    options.info = {"port", portText, 1'000};
    return std::make_unique<scope::PortSource>(
        std::shared_ptr<portlines::Port>(bundle, &bundle->port), portText, options);
}

}  // namespace scope_program
