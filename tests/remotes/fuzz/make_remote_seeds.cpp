// SPDX-License-Identifier: MIT
// Writes the remote file fuzzer's seed corpus: a remote of keys of every row and a raw key,
// written in every format, each seed's first byte naming its format, into the folder given.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "remotes/formats.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_remote_seeds FOLDER\n");
        return EXIT_FAILURE;
    }
    using remotes::Code;
    using remotes::Key;
    const remotes::Remote remote{
        "TV",
        {Key{"power", Code{"NEC", 0x04, 0x08, {}, {}}, {}},
         Key{"vol up", Code{"NECext", 0x6B86, 0x12, {}, {}}, {}},
         Key{"one", Code{"Samsung", 0x07, 0x02, {}, {}}, {}},
         Key{"two", Code{"Sony20", 0x01, 0x15, 0x0B, {}}, {}},
         Key{"three", Code{"JVC", 0x03, 0x17, {}, {}}, {}},
         Key{"four", Code{"Kaseikyo", 0x124, 0x3D, 0x2002, {}}, {}},
         Key{"five", Code{"RC-5", 0x05, 0x23, {}, 1}, {}},
         Key{"six", Code{"RC-6A", 0x04, 0x0D, 0x800F, 0}, {}},
         Key{"ac", remotes::Raw{{3300, 1650, 410, 1230, 410}, 36'700, 0.4}, {}}}};
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "remotes";
    std::filesystem::create_directories(folder);
    const auto all = remotes::formats();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string text = remotes::writeRemote(remote, all[i].format).text;
        std::ofstream out(folder / std::string(all[i].name), std::ios::binary);
        out.put(static_cast<char>(i));
        out << text;
    }
    return EXIT_SUCCESS;
}
