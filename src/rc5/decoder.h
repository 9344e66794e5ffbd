// SPDX-License-Identifier: MIT
// The RC-5 frame decoder: waits for one frame on DCD, checks its start pattern and reads
// the control bit, the address and the command by timed samples; and the result line.
#pragma once

#include <cstdint>
#include <string>

#include "portlines/port.h"
#include "rc5/protocol.h"

namespace rc5 {

// The last frame read; -1 in a field marks an error.
using FrameResult = Frame;

// Reads one frame into result.
void RC5(portlines::Port& port, FrameResult& result);
// Reads one Manchester-coded bit; entered with the sample point in the middle of the
// bit's first half, left a quarter bit after its mid-bit change.
std::int16_t RC5Bit(portlines::Port& port, FrameResult& result);
// Marks all three fields as errors.
void RC5Error(FrameResult& result);
// "Ctr = ", " Adr = ", " DAT = " with each number after its sign position.
std::string resultLine(const FrameResult& result);

}  // namespace rc5
