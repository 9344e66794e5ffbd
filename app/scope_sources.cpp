// SPDX-License-Identifier: MIT
// The live sources that tarvik-scope's programs open: the demo's port, or a serial port, as
// a port source of the reading.
#include "scope_sources.h"

#include "capture/live.h"
#include "portlines/port_text.h"
#include "reading/port_source.h"
#include "reading/ports.h"

namespace scope_program {

std::unique_ptr<reading::LiveSource> openSource(const std::string& portText) {
    capture::LiveOptions options;
    if (portText == "demo") {
        options.info = {"demo", "demo remote", 1'000};
        options.realTime = false;  // the demo's levels come from the clock, not a device
        return std::make_unique<reading::PortSource>(reading::demoPort(),
                                                     portlines::windowPortText(1), options);
    }
    options.info = {"port", portText, 1'000};
    return std::make_unique<reading::PortSource>(reading::serialPort(), portText, options);
}

}  // namespace scope_program
