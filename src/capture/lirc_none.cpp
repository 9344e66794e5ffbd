// SPDX-License-Identifier: MIT
// Systems without Linux's IR core have no kernel IR devices to open.
#include "capture/lirc.h"

namespace capture {

std::unique_ptr<LircDevice> openLircDevice(const std::string& path) {
    throw LircError(path + ": kernel IR receivers (/dev/lirc) are Linux's; this system has none");
}

bool kernelIrAvailable() {
    return false;
}

}  // namespace capture
