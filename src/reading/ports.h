// SPDX-License-Identifier: MIT
// The ports a program's main chooses between for a live source: a serial port of the
// machine, and the demo's virtual remote. Each is shared, with whatever stands behind it,
// for as long as a capture uses it.
#pragma once

#include <memory>

#include "portlines/port.h"

namespace reading {

std::shared_ptr<portlines::Port> serialPort();
// The demo's remote on the simulated line, its virtual clock held to the real one: every
// call takes a microsecond of virtual time, and a call that would run ahead of the real time
// waits for it. The remote's presses come at their real times, and what a capture sees of
// them is exact on any machine, however busy: a poll that comes late is only later.
std::shared_ptr<portlines::Port> demoPort();

}  // namespace reading
