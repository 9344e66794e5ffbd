// SPDX-License-Identifier: MIT
// tarvik-check --lirc: whether a receiver the kernel drives (/dev/lircN) will do: the driver
// and its protocols as sysfs lists them, whether the kernel's own decoders are on, the
// device's features, resolution and timeout, then a key press recorded and judged as a
// port's is.
#pragma once

#include <filesystem>
#include <ostream>

#include "check/check_program.h"
#include "reading/lirc_source.h"

namespace check {

// Opens options.lircDevice (or the first receiver sysfsRoot's class/rc lists) through `open`,
// reports it, records for the seconds asked, and gives the verdict. Exit status as for a
// port: 0 fit, 1 not fit, 2 a device that does not open, is no receiver, or goes away.
int runLircCheck(const Options& options, const reading::LircOpener& open,
                 const std::filesystem::path& sysfsRoot, std::ostream& out);

// The features word as a user reads it: "0xb7040702: receives pulses and spaces, sends
// pulses, ...".
std::string featuresText(std::uint32_t features);

}  // namespace check
