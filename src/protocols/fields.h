// SPDX-License-Identifier: MIT
// A row's fields, for every step that reads or builds a frame: the bits read into a key and
// its checks, a key into the bits to send, and each field written in its protocol's notation
// (the one formatter of tarvik-decode, tarvik-check and the scope).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocols/decoder.h"
#include "protocols/frame.h"
#include "protocols/reading.h"

namespace protocols {

// The bits a variant's frame holds.
int bitCount(const Variant& variant);

// Bits from to from + width - 1 of `bits` (the first sent in bit 0), as a number in the row's
// bit order.
std::uint32_t numberAt(const Protocol& row, std::uint64_t bits, int from, int width);

// The first of the row's variants of `count` bits whose fixed bits and telling checks hold
// for these bits; nothing when none does.
const Variant* variantOf(const Protocol& row, std::uint64_t bits, int count);

// Names a frame read as `variant`: its protocol, address, command, extra and toggle; every
// bit on the scope's first row and every field on its second; its checks (`valid`, and an
// error mark where one fails).
void nameFields(const Protocol& row, const Variant& variant, const BitRun& bits, Frame& frame);

// The first of the row's variants (of those named `name`, where a name is given) whose fields
// can hold the code (an extra code only where the variant has one); nothing when none can.
const Variant* variantFor(const Protocol& row, const Code& code, std::string_view name = {});

// The bits that send the code as `variant` (its fixed bits and checks worked out), the first
// sent in bit 0.
std::uint64_t frameBits(const Protocol& row, const Variant& variant, const Code& code);

// The code that bits of `variant` carry (its checks left out), its fixed and masked bits taken
// as the variant has them whatever `bits` holds there: a code from any bits, for frames that
// vary with a number.
Code codeOfBits(const Protocol& row, const Variant& variant, std::uint64_t bits);

// A value in a notation: "0x40", with a hex digit for every four of `width` bits (as many as
// it needs where the width is 0); or "64".
std::string formatValue(std::uint32_t value, Notation notation, int width);

// The value of the field with this role in frames named `protocol`, as that protocol's
// community writes it (NEC's address "0x40", RC-5's "5"), or in `notation` where one is
// given; in decimal where no row names the protocol or its frames have no such field.
std::string fieldText(std::string_view protocol, Role role, std::uint32_t value,
                      std::optional<Notation> notation = {});

// The name of the extra field in frames named `protocol` ("maker", "customer"), or "extra".
std::string_view extraName(std::string_view protocol);

// The key a press sends, each field by its name and in its notation: "address 0x40,
// command 0x12", "address 291, command 69, maker 0x2002".
std::string describeKey(const KeyPress& press);

}  // namespace protocols
