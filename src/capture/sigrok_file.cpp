// SPDX-License-Identifier: MIT
// sigrok sessions, read and written.
#include "capture/sigrok_file.h"

namespace capture {

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path,
                                               const OpenOptions& /*options*/) {
    throw ReadError(path + ": sigrok sessions cannot be read yet");
}

std::unique_ptr<CaptureWriter> createSigrokSession(const std::string& path,
                                                   const CaptureInfo& /*info*/) {
    throw std::invalid_argument(path + ": sigrok sessions cannot be written yet");
}

}  // namespace capture
