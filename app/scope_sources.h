// SPDX-License-Identifier: MIT
// The live sources that tarvik-scope's programs open, on Linux and on Windows: the demo's
// virtual remote, or a serial port by its port text.
#pragma once

#include <memory>
#include <string>

#include "reading/live_source.h"

namespace scope_program {

// "demo" gives the demo's virtual remote and receiver; any other text is a port text.
std::unique_ptr<reading::LiveSource> openSource(const std::string& portText);

}  // namespace scope_program
