// SPDX-License-Identifier: MIT
// Writes the protocol fuzzer's seed corpus: one frame of every protocol, a held key, and an
// unknown signal, as the fuzzer's bytes, into the folder given.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_levels.h"
#include "protocols/encoders.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: protocols_fuzz_seeds FOLDER\n");
        return EXIT_FAILURE;
    }
    using protocols::LevelWriter;
    constexpr std::int64_t kGapNs = 30'000'000;
    const std::vector<std::pair<std::string, std::function<void(LevelWriter&)>>> seeds = {
        {"nec",
         [](LevelWriter& w) {
             protocols::appendNec(w, 0x40, 0x12);
             w.idle(kGapNs);
             protocols::appendNecRepeat(w);
         }},
        {"necext", [](LevelWriter& w) { protocols::appendNec(w, 0x1234, 0x56); }},
        {"samsung", [](LevelWriter& w) { protocols::appendSamsung(w, 7, 2); }},
        {"sony",
         [](LevelWriter& w) {
             protocols::appendSony(w, 12, 1, 2);
             w.idle(kGapNs);
             protocols::appendSony(w, 20, 1, 2, 3);
         }},
        {"jvc",
         [](LevelWriter& w) {
             protocols::appendJvc(w, 3, 0x17, true);
             w.idle(kGapNs);
             protocols::appendJvc(w, 3, 0x17, false);
         }},
        {"kaseikyo", [](LevelWriter& w) { protocols::appendKaseikyo(w, 0x2002, 0x123, 0x45); }},
        {"rc5x", [](LevelWriter& w) { protocols::appendRc5x(w, 1, 5, 99); }},
        {"rc6", [](LevelWriter& w) { protocols::appendRc6(w, 1, {}, 4, 12); }},
        {"rc6a", [](LevelWriter& w) { protocols::appendRc6(w, 0, 0x800F, 0x84, 12); }},
        {"rc5", [](LevelWriter& w) { protocols::appendRc5x(w, 0, 31, 12); }},
    };
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, encode] : seeds) {
        LevelWriter w(protocols::EncoderTiming{1.02, 60'000});
        encode(w);
        w.idle(kGapNs);
        const std::vector<std::uint8_t> bytes = tarvik_fuzz::bytesOf(w.levels());
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    return EXIT_SUCCESS;
}
