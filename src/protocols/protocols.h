// SPDX-License-Identifier: MIT
// The table of protocols, one row each in the order the key-press search tries them at each
// burst, and what every program asks of it: the row that reads a frame's protocol, the rows a
// --protocol name selects, the names it takes, a level's nominal length, a row's timings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocols/decoder.h"

namespace protocols {

// Every row: RC-5 as the window reads it first, the unknown signal's summary last.
std::span<const Protocol> knownProtocols();
// The rows after RC-5's, for the readers' own tests and benchmarks.
std::span<const Protocol> extraProtocols();

// The row called `name` ("NEC", "Sony"), in any case; nothing when none is.
const Protocol* rowNamed(std::string_view name);

// The row whose frames read as `protocol` ("NECext": NEC's; "Sony12": Sony's), with the first
// of its variants so named.
struct Named {
    const Protocol* row = nullptr;
    const Variant* variant = nullptr;
};
std::optional<Named> rowOfFrame(std::string_view protocol);

// What a --protocol name keeps: a row's name every variant of the row ("NEC": NEC and
// NECext), a variant's name its own frames, a family's name (where it is no row's) every row
// of the family; in any case. `name` is as the table spells it.
struct Selection {
    std::string_view name;
    std::vector<std::string_view> keeps;
};
std::optional<Selection> selectProtocols(std::string_view name);

// Every name selectProtocols takes, family by family in the table's order, each row's name
// before its variants'.
std::vector<std::string_view> protocolNames();

// A level's length against the nominal lengths of the protocol whose frame holds it (its
// leader, bursts and spaces; bi-phase: whole numbers of half-bits): the nearest one, and the
// difference (measured minus nominal). Nothing for a protocol without nominal lengths.
struct Nominal {
    std::int64_t nominalNs = 0;
    std::int64_t differenceNs = 0;
};
std::optional<Nominal> nominalLength(std::string_view protocol, std::int64_t lengthNs);

// The row's timings by name, those it has: "unit", the bursts and spaces in units ("leader
// burst", "1 space", "stop burst" ...), "repeat period"; for the tests that change one and the
// files that list a protocol's timing.
std::vector<std::string_view> timingNames(const Protocol& row);
double timingValue(const Protocol& row, std::string_view name);
// The row with that timing multiplied by `factor`.
Protocol withTimingScaled(const Protocol& row, std::string_view name, double factor);

}  // namespace protocols
