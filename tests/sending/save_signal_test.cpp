// SPDX-License-Identifier: MIT
// A key saved whole or not at all: a stop before the end leaves the old file as it was, a
// target that is no file is refused with the reason, and a finished save replaces the old
// file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "remotes/remote.h"
#include "sending/send_program.h"
#include "sending/signal.h"

namespace sending::program {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(SaveSignal, WholeOrNotAtAll) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarvik-save-signal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Signal signal = signalOf(
        remotes::Key{"", remotes::Code{"NEC", 4, 9, std::nullopt, std::nullopt}, {}}, Length{});
    struct Case {
        const char* name;
        bool stop;
        bool saved;        // saveSignal's answer
        bool oldFileKept;  // "old" still the file's content afterwards
    };
    const std::vector<Case> cases{
        {"finished: the old file replaced", false, true, false},
        {"stopped: the old file kept", true, false, true},
    };
    for (const char* file : {"key.vcd", "key.mode2", "key.wav"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            const fs::path path = folder / file;
            std::ofstream(path) << "old";
            const std::atomic<bool> stop{c.stop};
            EXPECT_EQ(saveSignal(signal, path.string(), 48'000, stop), c.saved);
            EXPECT_EQ(contentOf(path) == "old", c.oldFileKept);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
                << "a temporary file left beside it";
            fs::remove(path);
        }
    }
    // A folder of the target's name is not written over.
    fs::create_directories(folder / "taken.vcd");
    const std::atomic<bool> noStop{false};
    try {
        saveSignal(signal, (folder / "taken.vcd").string(), 48'000, noStop);
        ADD_FAILURE() << "a folder was written over";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(
            std::string(error.what()),
            (folder / "taken.vcd").string() + ": is a folder, not a file: it is not written over");
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace sending::program
