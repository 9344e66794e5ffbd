// SPDX-License-Identifier: MIT
// The protocol names of the public code tables (DecodeIR's and the IRP notation's: "NEC1",
// "RC5", "Sony12", "Panasonic" ...), which IRDB's CSV and Girr's parameters use, each with
// its parameters D (device), S (subdevice), F (function) and T (toggle).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remotes/remote.h"

namespace remotes::irp {

struct Parameters {
    std::string protocol;  // the table's spelling
    std::uint32_t device = 0;
    std::optional<std::uint32_t> subdevice;
    std::uint32_t function = 0;
    std::optional<int> toggle;
};

// A key's code by the table's name; nothing when no name of the table fits it (a Kaseikyo of
// another maker than Panasonic, RC-6A other than MCE, a protocol the table does not know).
std::optional<Parameters> parametersOf(const Code& code);

// The code of a table name and its parameters: a row read here where one fits; otherwise the
// name and parameters kept as they are (device as the address, subdevice as the extra field,
// function as the command). Throws std::invalid_argument when a parameter does not fit.
Code codeOf(const Parameters& parameters);

}  // namespace remotes::irp
