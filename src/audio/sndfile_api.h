// SPDX-License-Identifier: MIT
// libsndfile's functions as the sound files call them: from the library linked in (Windows),
// or from the system's, loaded by the system's loader when a sound file is first opened or
// written (Linux), so that a program reading a capture file never loads libsndfile and its
// codecs' libraries.
#pragma once

#include <sndfile.h>

#include <string>

namespace audio {

struct SndfileApi {
    decltype(&sf_open) open = nullptr;
    decltype(&sf_open_virtual) openVirtual = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_readf_float) readfFloat = nullptr;
    decltype(&sf_writef_float) writefFloat = nullptr;
    decltype(&sf_error) error = nullptr;
    decltype(&sf_strerror) strerror = nullptr;
    decltype(&sf_error_number) errorNumber = nullptr;
    decltype(&sf_command) command = nullptr;
};

// The functions, or nullptr with `why` saying what is missing.
const SndfileApi* sndfileApi(std::string& why);

}  // namespace audio
