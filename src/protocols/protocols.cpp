// SPDX-License-Identifier: MIT
// The table of protocols: one row per protocol; a new protocol is a new row.
#include "protocols/protocols.h"

#include <array>

#include "protocols/rc5_reader.h"
#include "rc5/protocol.h"

namespace protocols {

namespace {

const std::array kProtocols{
    Protocol{"RC-5", &readRc5, rc5::kRepeatPeriodNs},
};

}  // namespace

std::span<const Protocol> knownProtocols() {
    return kProtocols;
}

}  // namespace protocols
