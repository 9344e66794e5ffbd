// SPDX-License-Identifier: MIT
// The table of the protocols beside RC-5, in the order the search tries them.
#include <array>

#include "protocols/readers.h"

namespace protocols {

namespace {

constexpr std::array kExtraProtocols{
    Protocol{"RC-6", &readRc6, rc6::kRepeatPeriodNs},
    Protocol{"NEC", &readNec, nec::kRepeatPeriodNs},
    Protocol{"Samsung", &readSamsung, samsung::kRepeatPeriodNs},
    Protocol{"JVC", &readJvc, jvc::kRepeatPeriodNs},
    Protocol{"Kaseikyo", &readKaseikyo, kaseikyo::kRepeatPeriodNs},
    Protocol{"Sony", &readSony, sony::kRepeatPeriodNs},
    Protocol{"RC-5X", &readRc5x, rc5x::kRepeatPeriodNs},
    Protocol{"unknown", &readUnknown, 0},
};

}  // namespace

std::span<const Protocol> extraProtocols() {
    return kExtraProtocols;
}

}  // namespace protocols
