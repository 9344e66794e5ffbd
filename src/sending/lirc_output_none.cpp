// SPDX-License-Identifier: MIT
// A system without the kernel's IR core: no device to send through.
#include "sending/lirc_output.h"

namespace sending {

std::unique_ptr<LircTransmitter> openLircTransmitter(const std::string& path) {
    throw SendError(path + ": this system has no kernel IR transmitters (Linux's rc-core)");
}

}  // namespace sending
