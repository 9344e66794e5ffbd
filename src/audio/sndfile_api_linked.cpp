// SPDX-License-Identifier: MIT
// libsndfile's functions from the library linked into the program.
#include "audio/sndfile_api.h"

namespace audio {

const SndfileApi* sndfileApi(std::string& /*why*/) {
    static const SndfileApi kLinked{&sf_open,        &sf_open_virtual, &sf_close,
                                    &sf_readf_float, &sf_writef_float, &sf_error,
                                    &sf_strerror,    &sf_error_number, &sf_command};
    return &kLinked;
}

}  // namespace audio
