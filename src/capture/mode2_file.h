// SPDX-License-Identifier: MIT
// Pulses and spaces as text, as LIRC's mode2, ir-ctl and irsimsend print them: "pulse N",
// "space N" and "timeout N" lines in microseconds, or runs of "+N -N" values.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "capture/files.h"

namespace capture {

// Whether the text opens as mode2 text: its first line that is not blank, a comment or one
// of mode2's own headers holds a pulse, space or timeout, or a run of signed values.
bool looksLikeMode2Text(std::string_view head);

// A pulse is a burst, a space or a timeout the idle line (a timeout is the rest of the line
// that the receiver waited through); "carrier N" and "frequency N" state the carrier and are
// no levels; "overflow" (the receiver lost samples) is a lost stretch, of the length it
// gives in microseconds or of the kernel's overflow value when it gives none: a gap between
// one level's end and the next one's start. In runs a value's sign tells pulse (+) from
// space (-); a value without one is the other kind than the value before (a pulse first).
std::unique_ptr<LevelStream> openMode2Text(const std::string& path,
                                           const OpenOptions& options = {});

// Writes "pulse N" and "space N" lines (no longer than the kernel's largest value, a longer
// level on several lines), and a lost stretch as "overflow N" whatever options.fillLost says.
std::unique_ptr<CaptureWriter> createMode2Text(const std::string& path, const CaptureInfo& info,
                                               const WriteOptions& options = {});

}  // namespace capture
