// SPDX-License-Identifier: MIT
// Value change dumps: one 1-bit variable's changes read as levels, and one wire written in
// the plain form that sigrok, PulseView and GTKWave read.
#pragma once

#include <memory>
#include <string>

#include "capture/files.h"

namespace capture {

std::unique_ptr<LevelStream> openVcd(const std::string& path, const OpenOptions& options);
std::unique_ptr<CaptureWriter> createVcd(const std::string& path, const CaptureInfo& info);

}  // namespace capture
