// SPDX-License-Identifier: MIT
// Value change dumps: one 1-bit variable's changes read as levels, and one wire written in
// the plain form that sigrok, PulseView and GTKWave read.
#pragma once

#include <memory>
#include <string>

#include "capture/files.h"

namespace capture {

// The variable is options.channel by its name (which may hold spaces, as sigrok writes it) or
// its place among all declared variables from 1; by default the 1-bit variable whose level
// changes first. Values 0 read as a burst, 1 and z as none, x (unknown) as a stretch the
// capture lost: no level until the next value. Times count from the first timestamp; the last
// timestamp ends the capture. The writer writes a lost stretch as x.

std::unique_ptr<LevelStream> openVcd(const std::string& path, const OpenOptions& options);
std::unique_ptr<CaptureWriter> createVcd(const std::string& path, const CaptureInfo& info,
                                         const WriteOptions& options = {});

}  // namespace capture
