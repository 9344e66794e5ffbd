// SPDX-License-Identifier: MIT
// One frame of every protocol the readers take, with fields that vary with a key number, for
// the protocols' benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "protocols/encoders.h"

namespace bench {

struct ProtocolFrames {
    const char* name;       // the table's name of the protocol that reads it
    const char* frameName;  // what the frame reads as
    std::function<void(protocols::LevelWriter&, std::uint32_t key)> frame;
};

// A 24-bit pulse-distance code on a 500 µs unit with a 6/3 ms leader: no protocol's.
inline void unknownFrame(protocols::LevelWriter& w, std::uint32_t key) {
    constexpr std::int64_t kUnitNs = 500'000;
    constexpr int kBits = 24;
    constexpr int kKeyBits = 8;
    w.burst(12 * kUnitNs);
    w.space(6 * kUnitNs);
    for (int i = 0; i < kBits; ++i) {
        w.burst(kUnitNs);
        w.space(((key >> (i % kKeyBits)) & 1) != 0 ? 3 * kUnitNs : kUnitNs);
    }
    w.burst(kUnitNs);
}

inline const std::vector<ProtocolFrames>& protocolFrames() {
    using protocols::LevelWriter;
    static const std::vector<ProtocolFrames> all = {
        {"NEC", "NEC",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendNec(w, k & 0xFF, (k >> 8) & 0xFF);
         }},
        {"Samsung", "Samsung",
         [](LevelWriter& w, std::uint32_t k) { protocols::appendSamsung(w, 7, k & 0xFF); }},
        {"Sony", "Sony20",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendSony(w, 20, k & 0x7F, (k >> 7) & 0x1F, (k >> 4) & 0xFF);
         }},
        {"JVC", "JVC",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendJvc(w, k >> 8 & 0xFF, k & 0xFF, true);
         }},
        {"Kaseikyo", "Kaseikyo",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendKaseikyo(w, 0x2002, k & 0xFFF, (k >> 4) & 0xFF);
         }},
        {"RC-5X", "RC-5X",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendRc5x(w, static_cast<int>(k & 1), (k >> 1) & 0x1F,
                                   64 | ((k >> 3) & 0x3F));
         }},
        {"RC-6", "RC-6",
         [](LevelWriter& w, std::uint32_t k) {
             protocols::appendRc6(w, 0, static_cast<int>(k & 1), {}, (k >> 1) & 0xFF,
                                  (k >> 5) & 0xFF);
         }},
        {"unknown", "unknown", unknownFrame},
    };
    return all;
}

}  // namespace bench
