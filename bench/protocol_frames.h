// SPDX-License-Identifier: MIT
// One frame of every variant of every row that has an encoder, with fields that vary with a
// key number, and a signal no row reads; for the protocols' benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocols/encoders.h"
#include "protocols/fields.h"
#include "protocols/protocols.h"

namespace bench {

struct ProtocolFrames {
    std::string name;       // the row that reads it
    std::string frameName;  // what the frame reads as
    std::function<void(protocols::LevelWriter&, std::uint32_t key)> frame;
};

// A 24-bit pulse-distance code on a 500 µs unit with a 6/3 ms leader: no row's.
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

// The bits of key number `key`, spread over 64 so that every field of a frame varies.
inline std::uint64_t keyBits(std::uint32_t key) {
    constexpr std::uint64_t kSpread = 0x9E37'79B9'7F4A'7C15;
    return (std::uint64_t{key} + 1) * kSpread;
}

// A variant's name, and where the row has several of that name, what tells this one apart:
// its extra field's fixed value or its width ("RC-6A, customer 0x800F").
inline std::string variantTitle(const protocols::Protocol& row, const protocols::Variant& variant) {
    std::size_t named = 0;
    for (const protocols::Variant& other : row.variants) {
        named += other.name == variant.name ? 1U : 0U;
    }
    std::string title(variant.name);
    for (const protocols::FieldDesc& field : variant.fields) {
        if (named > 1 && field.role == protocols::Role::Extra) {
            const bool fixed =
                field.mask == (std::uint32_t{1} << static_cast<unsigned>(field.width)) - 1;
            title += ", " + std::string(field.name) + " " +
                     (fixed ? protocols::formatValue(field.match, field.notation, field.width)
                            : std::to_string(field.width) + " bits");
        }
    }
    return title;
}

inline const std::vector<ProtocolFrames>& protocolFrames() {
    static const std::vector<ProtocolFrames> all = [] {
        std::vector<ProtocolFrames> frames;
        for (const protocols::Protocol& row : protocols::extraProtocols()) {
            if (row.encode == nullptr) {
                continue;
            }
            for (const protocols::Variant& variant : row.variants) {
                const protocols::Protocol* r = &row;
                const protocols::Variant* v = &variant;
                frames.push_back({std::string(row.name), variantTitle(row, variant),
                                  [r, v](protocols::LevelWriter& w, std::uint32_t key) {
                                      protocols::encodeFrame(
                                          *r, protocols::codeOfBits(*r, *v, keyBits(key)), w, v);
                                  }});
            }
        }
        frames.push_back({"unknown", "unknown", unknownFrame});
        return frames;
    }();
    return all;
}

}  // namespace bench
