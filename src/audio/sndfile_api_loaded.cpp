// SPDX-License-Identifier: MIT
// libsndfile's functions from the system's library, loaded at the first sound file: with the
// codecs' libraries it needs (FLAC, Ogg, Vorbis, Opus, MP3) it costs some 0.7 ms of every
// start of a program otherwise.
#include <dlfcn.h>

#include <optional>

#include "audio/loaded_library.h"
#include "audio/sndfile_api.h"

namespace audio {

namespace {

constexpr const char* kSndfileLibrary = "libsndfile.so.1";  // the library's ABI

struct Loaded {
    std::optional<SndfileApi> api;
    std::string why;
};

Loaded load() {
    std::string why;
    void* library = loadLibrary(kSndfileLibrary, why);
    if (library == nullptr) {
        return {std::nullopt, why};
    }
    SndfileApi api;
    if (found(library, "sf_open", api.open) && found(library, "sf_open_virtual", api.openVirtual) &&
        found(library, "sf_close", api.close) && found(library, "sf_readf_float", api.readfFloat) &&
        found(library, "sf_writef_float", api.writefFloat) &&
        found(library, "sf_error", api.error) && found(library, "sf_strerror", api.strerror) &&
        found(library, "sf_error_number", api.errorNumber) &&
        found(library, "sf_command", api.command)) {
        return {api, ""};  // kept loaded to the program's end
    }
    dlclose(library);
    return {std::nullopt, std::string(kSndfileLibrary) + " lacks a function this program calls"};
}

}  // namespace

const SndfileApi* sndfileApi(std::string& why) {
    static const Loaded loaded = load();
    why = loaded.why;
    return loaded.api ? &*loaded.api : nullptr;
}

}  // namespace audio
