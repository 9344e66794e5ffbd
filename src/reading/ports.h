// SPDX-License-Identifier: MIT
// The ports a program's main chooses between for a live source: a serial port of the
// machine, and the demo's virtual remote and receiver on the system clock. Each is shared,
// with whatever stands behind it, for as long as a capture uses it.
#pragma once

#include <memory>

#include "portlines/port.h"

namespace reading {

std::shared_ptr<portlines::Port> serialPort();
std::shared_ptr<portlines::Port> demoPort();

}  // namespace reading
