// SPDX-License-Identifier: MIT
// The table of protocols: RC-5 as the window reads it first, then the other protocols' rows
// in their own order (the unknown signal's summary last of all).
#include "protocols/protocols.h"

#include <vector>

#include "protocols/rc5_reader.h"
#include "protocols/readers.h"
#include "rc5/protocol.h"

namespace protocols {

std::span<const Protocol> knownProtocols() {
    static const std::vector<Protocol> table = [] {
        std::vector<Protocol> rows{Protocol{"RC-5", &readRc5, rc5::kRepeatPeriodNs}};
        const std::span<const Protocol> extra = extraProtocols();
        rows.insert(rows.end(), extra.begin(), extra.end());
        return rows;
    }();
    return table;
}

}  // namespace protocols
