// SPDX-License-Identifier: MIT
// libFuzzer target: every remote file reader on any text (the first byte picks the format),
// then what it read written in every format and read back. A reader may refuse with a
// FormatError, never fault; a key it gives has its fields in range and raw runs from a burst.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "remotes/formats.h"
#include "remotes/rows.h"

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void checkRemote(const remotes::Remote& remote) {
    for (const remotes::Key& key : remote.keys) {
        if (const remotes::Raw* raw = key.raw()) {
            check(!raw->runsUs.empty() && raw->runsUs.size() % 2 == 1);
            for (const std::uint32_t run : raw->runsUs) {
                check(run > 0 && run <= remotes::kLongestRunUs);
            }
        } else {
            check(!remotes::fieldError(*key.code()).has_value());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto all = remotes::formats();
    const remotes::Format format = all[data[0] % all.size()].format;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    remotes::Remote remote;
    try {
        remote = remotes::readRemote(text, format, "fuzz");
    } catch (const remotes::FormatError&) {
        return 0;
    }
    checkRemote(remote);
    remotes::decodeRawKeys(remote);
    checkRemote(remote);
    for (const remotes::FormatFacts& facts : all) {
        const remotes::Written written = remotes::writeRemote(remote, facts.format);
        try {
            checkRemote(remotes::readRemote(written.text, facts.format, "fuzz"));
        } catch (const remotes::FormatError& error) {
            // A remote of no keys, or of keys only another format holds, is no file of some
            // formats; what was written must otherwise read back.
            const bool mayFail = remote.keys.empty() ||
                                 written.warnings.size() >= remote.keys.size() ||
                                 facts.format == remotes::Format::Mode2;
            if (!mayFail) {
                std::fprintf(stderr, "fuzz: %s read back: %s\n", std::string(facts.name).c_str(),
                             error.what());
            }
            check(mayFail);
        }
    }
    return 0;
}
