// SPDX-License-Identifier: MIT
// A row's fields: bits to a key and back, the checks, and the notation of each field.
#include "protocols/fields.h"

#include <algorithm>
#include <cstdio>

#include "protocols/protocols.h"

namespace protocols {

namespace {

constexpr int kHexDigitBits = 4;

constexpr std::uint32_t maskOf(int width) {
    return width >= 32 ? 0xFFFF'FFFFu : (std::uint32_t{1} << width) - 1;
}

bool carriesValue(Role role) {
    return role == Role::Address || role == Role::Command || role == Role::Extra;
}

std::uint32_t* valueOf(Code& code, Role role, std::uint32_t& extra) {
    switch (role) {
        case Role::Address:
            return &code.address;
        case Role::Command:
            return &code.command;
        case Role::Extra:
            return &extra;
        default:
            return nullptr;
    }
}

std::uint32_t valueOf(const Code& code, Role role) {
    switch (role) {
        case Role::Address:
            return code.address;
        case Role::Command:
            return code.command;
        case Role::Extra:
            return code.extra.value_or(0);
        case Role::Toggle:
            return static_cast<std::uint32_t>(code.toggle);
        default:
            return 0;
    }
}

bool hasRole(const Variant& variant, Role role) {
    return std::any_of(variant.fields.begin(), variant.fields.end(),
                       [role](const FieldDesc& field) { return field.role == role; });
}

// A field's bits as sent, from the value it carries.
std::uint32_t sentBits(const FieldDesc& field, std::uint32_t value) {
    const std::uint32_t mask = maskOf(field.width);
    const std::uint32_t bits = (value >> field.shift) & mask;
    return field.inverted ? ~bits & mask : bits;
}

// What a check field should hold for these bits.
std::uint32_t expected(const Protocol& row, const FieldDesc& field, std::uint64_t bits) {
    const Check& check = field.check;
    const std::uint32_t mask = maskOf(field.width);
    switch (check.kind) {
        case CheckKind::Inverse:
            return ~numberAt(row, bits, check.fromBit, check.bits) & mask;
        case CheckKind::Copy:
            return numberAt(row, bits, check.fromBit, check.bits) & mask;
        case CheckKind::Xor: {
            std::uint32_t folded = 0;
            for (int at = check.fromBit; at < check.fromBit + check.bits; at += field.width) {
                folded ^= numberAt(row, bits, at, field.width);
            }
            return folded & mask;
        }
    }
    return 0;
}

// Bits as sent into a frame's bits at `at`, in the row's bit order.
std::uint64_t placed(const Protocol& row, std::uint32_t number, int at, int width) {
    std::uint64_t bits = 0;
    for (int i = 0; i < width; ++i) {
        const int from = row.bitOrder == BitOrder::LowestFirst ? i : width - 1 - i;
        bits |= std::uint64_t{(number >> from) & 1u} << (at + i);
    }
    return bits;
}

// The field that gives frames named `protocol` their value of `role`, the first variant so
// named whose fields of that role hold the value; and the bits the role's fields cover.
struct RoleField {
    const FieldDesc* field = nullptr;
    int width = 0;
};

RoleField roleField(std::string_view protocol, Role role, std::uint32_t value) {
    const std::optional<Named> named = rowOfFrame(protocol);
    if (!named) {
        return {};
    }
    RoleField fallback;
    for (const Variant& variant : named->row->variants) {
        if (variant.name != protocol) {
            continue;
        }
        RoleField found;
        bool holds = true;
        std::uint32_t covered = 0;
        for (const FieldDesc& field : variant.fields) {
            if (field.role != role) {
                continue;
            }
            found.field = found.field != nullptr ? found.field : &field;
            found.width = std::max(found.width, field.shift + field.width);
            covered |= maskOf(field.width) << field.shift;
            holds = holds && (sentBits(field, value) & field.mask) == field.match;
        }
        if (found.field == nullptr) {
            continue;
        }
        if (fallback.field == nullptr) {
            fallback = found;
        }
        if (holds && (value & ~covered) == 0) {
            return found;
        }
    }
    return fallback;
}

}  // namespace

int bitCount(const Variant& variant) {
    int bits = 0;
    for (const FieldDesc& field : variant.fields) {
        bits += field.width;
    }
    return bits;
}

std::uint32_t numberAt(const Protocol& row, std::uint64_t bits, int from, int width) {
    std::uint32_t number = 0;
    for (int i = 0; i < width; ++i) {
        const auto bit = static_cast<std::uint32_t>((bits >> (from + i)) & 1u);
        if (row.bitOrder == BitOrder::LowestFirst) {
            number |= bit << i;
        } else {
            number = (number << 1) | bit;
        }
    }
    return number;
}

const Variant* variantOf(const Protocol& row, std::uint64_t bits, int count) {
    for (const Variant& variant : row.variants) {
        if (bitCount(variant) != count) {
            continue;
        }
        bool fits = true;
        int at = 0;
        for (const FieldDesc& field : variant.fields) {
            const std::uint32_t number = numberAt(row, bits, at, field.width);
            fits = fits && (number & field.mask) == field.match;
            if (field.role == Role::Check && field.check.tellsVariant) {
                fits = fits && number == expected(row, field, bits);
            }
            at += field.width;
        }
        if (fits) {
            return &variant;
        }
    }
    return nullptr;
}

void nameFields(const Protocol& row, const Variant& variant, const BitRun& bits, Frame& frame) {
    frame.protocol = variant.name;
    frame.fields.reserve(frame.fields.size() + variant.fields.size() +
                         static_cast<std::size_t>(bits.count) + 1);
    const auto addBits = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            addBit(frame, bits.edgeNs(i), bits.edgeNs(i + 1),
                   static_cast<std::uint32_t>((bits.value >> i) & 1u));
        }
    };
    Code code;
    std::uint32_t extra = 0;
    bool anyCheck = false;
    bool allHold = true;
    int at = 0;
    for (const FieldDesc& field : variant.fields) {
        const std::uint32_t number = numberAt(row, bits.value, at, field.width);
        // In the order sent: a field's first bit, the field, its other bits.
        addBits(at, at + std::min(field.width, 1));
        addField(frame, std::string(field.name), bits.edgeNs(at), bits.edgeNs(at + field.width),
                 number);
        addBits(at + std::min(field.width, 1), at + field.width);
        if (std::uint32_t* value = valueOf(code, field.role, extra)) {
            const std::uint32_t unsent = field.inverted ? ~number & maskOf(field.width) : number;
            *value |= unsent << field.shift;
        } else if (field.role == Role::Toggle) {
            frame.toggle = static_cast<int>(number);
        } else if (field.role == Role::Check && !field.check.tellsVariant) {
            anyCheck = true;
            const std::uint32_t want = expected(row, field, bits.value);
            if (number != want) {
                allHold = false;
                frame.errors.push_back(
                    {bits.edgeNs(at), std::string(field.name) + " is " +
                                          formatValue(number, field.notation, field.width) +
                                          ", not " +
                                          formatValue(want, field.notation, field.width)});
            }
        }
        at += field.width;
    }
    frame.address = code.address;
    frame.command = code.command;
    if (hasRole(variant, Role::Extra)) {
        frame.extra = extra;
    }
    if (anyCheck) {
        frame.valid = allHold;
    }
}

const Variant* variantFor(const Protocol& row, const Code& code, std::string_view name) {
    for (const Variant& variant : row.variants) {
        if ((!name.empty() && variant.name != name) ||
            hasRole(variant, Role::Extra) != code.extra.has_value()) {
            continue;
        }
        bool holds = true;
        for (const FieldDesc& field : variant.fields) {
            if (carriesValue(field.role) || field.role == Role::Toggle) {
                holds = holds &&
                        (sentBits(field, valueOf(code, field.role)) & field.mask) == field.match;
            }
        }
        // Every bit of each value sent by some field of its role.
        for (const Role role : {Role::Address, Role::Command, Role::Extra}) {
            std::uint32_t covered = 0;
            for (const FieldDesc& field : variant.fields) {
                covered |= field.role == role ? maskOf(field.width) << field.shift : 0;
            }
            holds = holds && (valueOf(code, role) & ~covered) == 0;
        }
        if (holds) {
            return &variant;
        }
    }
    return nullptr;
}

std::uint64_t frameBits(const Protocol& row, const Variant& variant, const Code& code) {
    std::uint64_t bits = 0;
    int at = 0;
    for (const FieldDesc& field : variant.fields) {
        if (field.role == Role::Fixed) {
            bits |= placed(row, field.match, at, field.width);
        } else if (field.role != Role::Check) {
            bits |= placed(row, sentBits(field, valueOf(code, field.role)), at, field.width);
        }
        at += field.width;
    }
    // The checks last, in the order sent, each over the bits before it.
    at = 0;
    for (const FieldDesc& field : variant.fields) {
        if (field.role == Role::Check) {
            bits |= placed(row, expected(row, field, bits), at, field.width);
        }
        at += field.width;
    }
    return bits;
}

Code codeOfBits(const Protocol& row, const Variant& variant, std::uint64_t bits) {
    Code code;
    std::uint32_t extra = 0;
    int at = 0;
    for (const FieldDesc& field : variant.fields) {
        const std::uint32_t number =
            (numberAt(row, bits, at, field.width) & ~field.mask) | field.match;
        if (std::uint32_t* value = valueOf(code, field.role, extra)) {
            const std::uint32_t unsent = field.inverted ? ~number & maskOf(field.width) : number;
            *value |= unsent << field.shift;
        } else if (field.role == Role::Toggle) {
            code.toggle = static_cast<int>(number);
        }
        at += field.width;
    }
    if (hasRole(variant, Role::Extra)) {
        code.extra = extra;
    }
    return code;
}

std::string formatValue(std::uint32_t value, Notation notation, int width) {
    if (notation == Notation::Decimal) {
        return std::to_string(value);
    }
    const int digits = std::max(1, (width + kHexDigitBits - 1) / kHexDigitBits);
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::string fieldText(std::string_view protocol, Role role, std::uint32_t value,
                      std::optional<Notation> notation) {
    const RoleField found = roleField(protocol, role, value);
    if (found.field == nullptr) {
        return formatValue(value, notation.value_or(Notation::Decimal), 0);
    }
    return formatValue(value, notation.value_or(found.field->notation), found.width);
}

std::string_view extraName(std::string_view protocol) {
    const RoleField found = roleField(protocol, Role::Extra, 0);
    return found.field != nullptr ? found.field->name : "extra";
}

std::string describeKey(const KeyPress& press) {
    std::string text = "address " + fieldText(press.protocol, Role::Address, press.address) +
                       ", command " + fieldText(press.protocol, Role::Command, press.command);
    if (press.extra) {
        text += ", " + std::string(extraName(press.protocol)) + " " +
                fieldText(press.protocol, Role::Extra, *press.extra);
    }
    return text;
}

}  // namespace protocols
