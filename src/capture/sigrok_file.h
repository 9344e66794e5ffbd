// SPDX-License-Identifier: MIT
// sigrok session files (.sr, version 2): one logic channel's samples read as levels, and a
// one-channel session written at the capture's resolution.
#pragma once

#include <memory>
#include <string>

#include "capture/files.h"

namespace capture {

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path, const OpenOptions& options);
std::unique_ptr<CaptureWriter> createSigrokSession(const std::string& path,
                                                   const CaptureInfo& info);

}  // namespace capture
