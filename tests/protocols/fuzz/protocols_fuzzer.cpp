// SPDX-License-Identifier: MIT
// libFuzzer target: every protocol reader at every burst of any levels, and the whole table
// as the search tries it. A reader may take nothing or a frame, never more levels than are
// left, never a frame that ends before it starts; the sanitizers catch the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_levels.h"
#include "protocols/protocols.h"
#include "support/protocol_scan.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkFrame(const protocols::Frame& frame) {
    check(frame.startNs <= frame.endNs);
    check(!frame.protocol.empty());
    for (const protocols::Field& field : frame.fields) {
        check(field.startNs <= field.endNs);
        check(field.row == 0 || field.row == 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<capture::Level> levels = tarvik_fuzz::levelsOf(data, size);
    const std::span<const capture::Level> all(levels);
    const std::span<const protocols::Protocol> table = protocols::extraProtocols();
    for (std::size_t first = 0; first < all.size(); ++first) {
        // All the levels, and only some after `first`, as of a capture still being read.
        const std::span<const capture::Level> spans[] = {
            all, all.first(first + 1 + (all.size() - first - 1) / 2)};
        for (const std::span<const capture::Level> seen : spans) {
            for (const protocols::Protocol& protocol : table) {
                if (const auto read = protocol.read(protocol, seen, first)) {
                    check(read->levelsUsed >= 1);
                    check(read->levelsUsed <= seen.size() - first);
                    checkFrame(read->frame);
                }
            }
        }
    }
    tarvik_test::scanLevels(all, table, [](protocols::Frame&& frame) { checkFrame(frame); });
    return 0;
}
