// SPDX-License-Identifier: MIT
// The table of the public code tables' protocol names, one row each.
#include "remotes/irp_names.h"

#include <stdexcept>

#include "remotes/rows.h"
#include "remotes/text.h"

namespace remotes::irp {

namespace {

constexpr std::uint32_t kByteMask = 0xFF;
constexpr std::uint32_t kNibbleMask = 0xF;
constexpr std::uint32_t kPanasonicMaker = 0x2002;
constexpr std::uint32_t kMceCustomer = 0x800F;

using To = std::optional<Parameters> (*)(const Code&, std::string_view name);
using From = Code (*)(const Parameters&, std::string_view protocol);

std::optional<Parameters> plainTo(const Code& code, std::string_view name) {
    return Parameters{std::string(name), code.address, code.extra, code.command, code.toggle};
}
Code plainFrom(const Parameters& p, std::string_view protocol) {
    return Code{std::string(protocol), p.device, p.function, p.subdevice, p.toggle};
}

// NEC1: the subdevice is the device inverted unless it is given.
std::optional<Parameters> necTo(const Code& code, std::string_view name) {
    if (code.command > kByteMask) {
        return std::nullopt;
    }
    Parameters p{std::string(name), code.address & kByteMask, std::nullopt, code.command,
                 std::nullopt};
    if (code.protocol == "NECext") {
        p.subdevice = (code.address >> 8) & kByteMask;
    }
    return p;
}
std::optional<Parameters> necF16To(const Code& code, std::string_view name) {
    if (code.command <= kByteMask) {
        return std::nullopt;
    }
    return Parameters{std::string(name), code.address & kByteMask, (code.address >> 8) & kByteMask,
                      code.command, std::nullopt};
}
Code necFrom(const Parameters& p, std::string_view /*protocol*/) {
    if (p.device > kByteMask || p.function > 0xFFFF || (p.subdevice && *p.subdevice > kByteMask)) {
        throw std::invalid_argument("NEC's device, subdevice and function are bytes");
    }
    const std::uint32_t subdevice = p.subdevice.value_or(~p.device & kByteMask);
    return normalized(
        Code{"NECext", p.device | (subdevice << 8), p.function, std::nullopt, std::nullopt});
}

// Samsung's 32 bits: the device sent twice, as NECx2 with the subdevice the device.
std::optional<Parameters> samsungTo(const Code& code, std::string_view name) {
    return Parameters{std::string(name), code.address, code.address, code.command, std::nullopt};
}
Code samsungFrom(const Parameters& p, std::string_view protocol) {
    if (p.subdevice && *p.subdevice != p.device) {
        return Code{"NECx2", p.device, p.function, p.subdevice, std::nullopt};  // kept as it is
    }
    return Code{std::string(protocol), p.device, p.function, std::nullopt, std::nullopt};
}

// Panasonic: Kaseikyo of maker 0x2002; the device's low nibble is the maker's parity (0),
// its high nibble and the subdevice the 12-bit address.
std::optional<Parameters> panasonicTo(const Code& code, std::string_view name) {
    if (code.extra.value_or(kPanasonicMaker) != kPanasonicMaker) {
        return std::nullopt;
    }
    return Parameters{std::string(name), (code.address & kNibbleMask) << 4, code.address >> 4,
                      code.command, std::nullopt};
}
Code panasonicFrom(const Parameters& p, std::string_view protocol) {
    if ((p.device & kNibbleMask) != 0 || p.device > kByteMask ||
        p.subdevice.value_or(0) > kByteMask) {
        throw std::invalid_argument("Panasonic's device must be a byte whose low nibble is 0");
    }
    return Code{std::string(protocol), (p.device >> 4) | (p.subdevice.value_or(0) << 4), p.function,
                kPanasonicMaker, std::nullopt};
}

// Sony20: the subdevice is the extended code.
std::optional<Parameters> withSubdeviceTo(const Code& code, std::string_view name) {
    return Parameters{std::string(name), code.address, code.extra.value_or(0), code.command,
                      code.toggle};
}

// MCE: RC-6A of Microsoft's customer code, its toggle in the device's top bit.
std::optional<Parameters> mceTo(const Code& code, std::string_view name) {
    if (code.extra != kMceCustomer) {
        return std::nullopt;
    }
    return Parameters{std::string(name), code.address, std::nullopt, code.command, code.toggle};
}
Code mceFrom(const Parameters& p, std::string_view protocol) {
    return Code{std::string(protocol), p.device, p.function, kMceCustomer, p.toggle.value_or(0)};
}

Code rc5From(const Parameters& p, std::string_view /*protocol*/) {
    return normalized(Code{"RC-5", p.device, p.function, std::nullopt, p.toggle.value_or(0)});
}

struct Row {
    std::string_view name;      // the tables' spelling
    std::string_view protocol;  // the row here, or the name kept
    To to;                      // nullptr: read only
    From from;
};

// One row per name. NEC2 (full frames repeated) reads as NEC; RC5x (with a subdevice) is kept
// until a row here reads it.
constexpr Row kRows[] = {
    {"NEC1", "NEC", &necTo, &necFrom},
    {"NEC1", "NECext", &necTo, &necFrom},
    {"NEC1-f16", "NECext", &necF16To, &necFrom},
    {"NEC2", "NEC", nullptr, &necFrom},
    {"NECx2", "Samsung", &samsungTo, &samsungFrom},
    {"RC5", "RC-5", &plainTo, &rc5From},
    {"RC5", "RC-5X", &plainTo, &rc5From},
    {"RC6", "RC-6", &plainTo, &plainFrom},
    {"MCE", "RC-6A", &mceTo, &mceFrom},
    {"Sony12", "Sony12", &plainTo, &plainFrom},
    {"Sony15", "Sony15", &plainTo, &plainFrom},
    {"Sony20", "Sony20", &withSubdeviceTo, &plainFrom},
    {"JVC", "JVC", &plainTo, &plainFrom},
    {"Panasonic", "Kaseikyo", &panasonicTo, &panasonicFrom},
    {"RC5x", "RC-5X-20", &withSubdeviceTo, &plainFrom},
};

}  // namespace

std::optional<Parameters> parametersOf(const Code& code) {
    for (const Row& row : kRows) {
        if (row.protocol == code.protocol && row.to != nullptr) {
            if (std::optional<Parameters> p = row.to(code, row.name)) {
                return p;
            }
        }
    }
    if (rowOf(code.protocol) == nullptr) {
        // A protocol kept by its table name: written back as it came.
        return Parameters{code.protocol, code.address, code.extra, code.command, code.toggle};
    }
    return std::nullopt;
}

Code codeOf(const Parameters& parameters) {
    const std::string wanted = text::lower(parameters.protocol);
    for (const Row& row : kRows) {
        if (text::lower(row.name) == wanted) {
            Code code = row.from(parameters, row.protocol);
            code = normalized(code);
            if (const std::optional<std::string> error = fieldError(code)) {
                throw std::invalid_argument(*error);
            }
            return code;
        }
    }
    // A name that is no IRP name here but one of the rows' own ("NEC"): its fields as that row
    // holds them, or refused as the IRP names are.
    Code code = plainFrom(parameters, parameters.protocol);
    if (const std::optional<std::string> error = fieldError(code)) {
        throw std::invalid_argument(*error);
    }
    return code;
}

}  // namespace remotes::irp
