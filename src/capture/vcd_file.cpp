// SPDX-License-Identifier: MIT
// Value change dumps, read and written.
#include "capture/vcd_file.h"

namespace capture {

std::unique_ptr<LevelStream> openVcd(const std::string& path, const OpenOptions& /*options*/) {
    throw ReadError(path + ": VCD files cannot be read yet");
}

std::unique_ptr<CaptureWriter> createVcd(const std::string& path, const CaptureInfo& /*info*/) {
    throw std::invalid_argument(path + ": VCD files cannot be written yet");
}

}  // namespace capture
