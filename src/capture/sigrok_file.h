// SPDX-License-Identifier: MIT
// sigrok session files (.sr, version 2): one logic channel's samples read as levels, and a
// one-channel session written at the capture's resolution, of at most 2^32 samples (71 min 35 s
// at 1 MHz; more is refused with CannotHold). A session cannot mark a lost stretch: its writer
// refuses one, or writes it as idle when WriteOptions::fillLost asks.
#pragma once

#include <memory>
#include <string>

#include "capture/files.h"

namespace capture {

// The channel is options.channel by its probe name or number from 1; by default the one whose
// level changes first (of several at one sample, the lowest numbered). A sample's bit 0 reads
// as a burst, 1 as none.

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path, const OpenOptions& options);
std::unique_ptr<CaptureWriter> createSigrokSession(const std::string& path, const CaptureInfo& info,
                                                   const WriteOptions& options = {});

}  // namespace capture
