// SPDX-License-Identifier: MIT
// The level writer, and a row's frames and held keys written by its encoder.
#include "protocols/encoders.h"

#include <algorithm>
#include <cmath>

#include "portlines/levels.h"
#include "protocols/fields.h"
#include "protocols/protocols.h"
#include "protocols/pulse_code.h"

namespace protocols {

namespace {

using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::uint32_t kByteMask = 0xFF;

const Protocol& row(std::string_view name) {
    return *rowNamed(name);
}

}  // namespace

void LevelWriter::add(std::int16_t level, std::int64_t lengthNs, bool widened) {
    if (lengthNs <= 0) {
        return;
    }
    nowNs_ += lengthNs;
    if (!pieces_.empty() && pieces_.back().level == level) {
        pieces_.back().lengthNs += lengthNs;
        pieces_.back().widened = pieces_.back().widened || widened;
        return;
    }
    pieces_.push_back({level, lengthNs, widened});
}

void LevelWriter::burst(std::int64_t nominalNs) {
    nominalNowNs_ += std::max<std::int64_t>(nominalNs, 0);
    add(kBurstLevel, std::llround(static_cast<double>(nominalNs) * timing_.scale), true);
}

void LevelWriter::space(std::int64_t nominalNs) {
    nominalNowNs_ += std::max<std::int64_t>(nominalNs, 0);
    add(kIdleLevel, std::llround(static_cast<double>(nominalNs) * timing_.scale), false);
}

void LevelWriter::idle(std::int64_t ns) {
    nominalNowNs_ += std::max<std::int64_t>(ns, 0);
    add(kIdleLevel, ns, false);
}

void LevelWriter::glitch(std::int64_t ns) {
    nominalNowNs_ += std::max<std::int64_t>(ns, 0);
    add(kBurstLevel, ns, false);
}

std::vector<capture::Level> LevelWriter::levels() const {
    std::vector<capture::Level> levels;
    levels.reserve(pieces_.size());
    std::int64_t startNs = 0;
    std::int64_t carriedNs = 0;  // what the last burst's widening took from this space
    for (const Piece& piece : pieces_) {
        std::int64_t lengthNs = piece.lengthNs - carriedNs;
        carriedNs = 0;
        if (piece.level == kBurstLevel && piece.widened) {
            lengthNs += timing_.wideningNs;
            carriedNs = timing_.wideningNs;
        }
        lengthNs = std::max<std::int64_t>(lengthNs, 1);
        levels.push_back({piece.level, startNs, lengthNs});
        startNs += lengthNs;
    }
    return levels;
}

const Variant* variantNamed(const Protocol& row, std::string_view name) {
    const auto found = std::find_if(row.variants.begin(), row.variants.end(),
                                    [name](const Variant& v) { return v.name == name; });
    return found == row.variants.end() ? nullptr : &*found;
}

bool encodeFrame(const Protocol& row, const Code& code, LevelWriter& out, const Variant* variant) {
    return encodePress(row, code, 1, out, variant);
}

bool encodePress(const Protocol& row, const Code& code, int frames, LevelWriter& out,
                 const Variant* variant) {
    if (variant == nullptr) {
        variant = variantFor(row, code);
    }
    if (variant == nullptr || row.encode == nullptr) {
        return false;
    }
    for (int i = 0; i < frames; ++i) {
        const std::int64_t startNs = out.nominalNowNs();
        row.encode(row, *variant, code, i == 0 ? FramePart::Whole : FramePart::Repeat, out);
        if (i + 1 < frames) {
            const std::int64_t sinceNs = row.repeat.afterEnd ? 0 : out.nominalNowNs() - startNs;
            out.space(row.repeat.periodNs - sinceNs);
        }
    }
    return true;
}

void appendNec(LevelWriter& out, std::uint32_t address, std::uint32_t command) {
    encodeFrame(row("NEC"), Code{address, command & kByteMask, {}, 0}, out);
}

void appendNecBits(LevelWriter& out, std::uint32_t bits) {
    encodePulseBits(row("NEC"), bits, 32, out);
}

void appendNecRepeat(LevelWriter& out) {
    const Protocol& nec = row("NEC");
    nec.encode(nec, nec.variants.front(), Code{}, FramePart::Repeat, out);
}

void appendSamsung(LevelWriter& out, std::uint32_t address, std::uint32_t command) {
    encodeFrame(row("Samsung"), Code{address & kByteMask, command & kByteMask, {}, 0}, out);
}

void appendSony(LevelWriter& out, int bits, std::uint32_t command, std::uint32_t address,
                std::uint32_t extended) {
    const Protocol& sony = row("Sony");
    const Variant* variant = variantNamed(sony, "Sony" + std::to_string(bits));
    const std::optional<std::uint32_t> extra =
        bits == 20 ? std::optional<std::uint32_t>(extended) : std::nullopt;
    encodeFrame(sony, Code{address, command, extra, 0}, out, variant);
}

void appendJvc(LevelWriter& out, std::uint32_t address, std::uint32_t command, bool header) {
    const Protocol& jvc = row("JVC");
    jvc.encode(jvc, jvc.variants.front(), Code{address & kByteMask, command & kByteMask, {}, 0},
               header ? FramePart::Whole : FramePart::Repeat, out);
}

void appendKaseikyo(LevelWriter& out, std::uint32_t maker, std::uint32_t address,
                    std::uint32_t command) {
    encodeFrame(row("Kaseikyo"), Code{address, command, maker, 0}, out);
}

void appendKaseikyoBits(LevelWriter& out, std::uint64_t bits) {
    encodePulseBits(row("Kaseikyo"), bits, 48, out);
}

void appendRc5x(LevelWriter& out, int toggle, std::uint32_t address, std::uint32_t command) {
    constexpr std::uint32_t kFirstExtended = 64;
    encodeFrame(row(command >= kFirstExtended ? "RC-5X" : "RC-5"),
                Code{address, command, {}, toggle & 1}, out);
}

void appendRc6(LevelWriter& out, int toggle, std::optional<std::uint32_t> customer,
               std::uint32_t address, std::uint32_t command) {
    encodeFrame(row("RC-6"), Code{address, command, customer, toggle & 1}, out);
}

}  // namespace protocols
