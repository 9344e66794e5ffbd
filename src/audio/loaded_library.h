// SPDX-License-Identifier: MIT
// A system library loaded by the system's loader when it is first needed rather than at the
// program's start, and its functions found by name; it stays loaded to the program's end.
// For the sound libraries on Linux, which most runs of a program never call.
#pragma once

#include <dlfcn.h>

#include <string>

namespace audio {

// The library `name` (its ABI name, "libpulse.so.0"), or nullptr with `why` saying why not.
inline void* loadLibrary(const char* name, std::string& why) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        why = std::string(name) + " cannot be loaded (" +
              (reason != nullptr ? reason : "no reason given") + ")";
    }
    return library;
}

// Sets `function` to the library's function `name`; false when it has none of that name.
template <typename Function>
bool found(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace audio
