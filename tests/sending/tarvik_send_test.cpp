// SPDX-License-Identifier: MIT
// tarvik-send end to end: keys saved as levels and read by tarvik-decode, keys saved as the
// sound-card drive read back through the LEDs and a receiver, and its refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "led_receiver.h"
#include "support/program_run.h"
#include "protocols/key_presses.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() /
                    ("tarvik-send-test-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

tarvik_test::ProgramResult send(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TARVIK_SEND_PROGRAM);
    return tarvik_test::runProgram({arguments, {}, nullptr, false});
}

TEST(TarvikSend, LevelsSavedAreReadByTarvikDecode) {
    const Folder folder;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* file;
        std::vector<std::string> rows;  // tarvik-decode's lines after its header
    };
    const std::vector<Case> cases{
        {"RC-5, two presses toggling",
         {"--protocol", "RC-5", "--address", "5", "--command", "12", "--presses", "2"},
         "rc5.vcd",
         {"    0.050 s  RC-5           0        5       12        0       0      -",
          "    0.273 s  RC-5           1        5       12        0       0      -"}},
        {"NEC with two repeat codes, as mode2",
         {"--protocol", "NEC", "--address", "0x40", "--command", "0x12", "--repeats", "2"},
         "nec.mode2",
         {"    0.050 s  NEC            -       64       18        2       0    yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (folder.path / c.file).string();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--save", file});
        const tarvik_test::ProgramResult sent = send(arguments);
        ASSERT_EQ(sent.status, 0) << sent.err;
        const tarvik_test::ProgramResult decoded =
            tarvik_test::runProgram({{TARVIK_DECODE_PROGRAM, file}, {}, nullptr, false});
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        std::vector<std::string> lines;
        std::size_t start = decoded.out.find('\n') + 1;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const std::size_t end = decoded.out.find('\n', start);
            lines.push_back(decoded.out.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(lines, c.rows) << decoded.out;
    }
}

TEST(TarvikSend, TheWaveDriveReadsBackThroughTheLedsAndAReceiver) {
    const Folder folder;
    const std::string file = (folder.path / "rc6.wav").string();
    const tarvik_test::ProgramResult sent =
        send({"--protocol", "RC-6", "--address", "0x10", "--command", "0x0c", "--rate", "48000",
              "--save", file});
    ASSERT_EQ(sent.status, 0) << sent.err;
    std::unique_ptr<audio::SampleSource> source = audio::openSampleFile(file);
    ASSERT_EQ(source->format().rate, 48'000);
    ASSERT_EQ(source->format().channels, 2);
    std::vector<float> samples;
    std::vector<float> block(8192);
    while (const std::size_t frames = source->read(block)) {
        samples.insert(samples.end(), block.begin(), block.begin() + static_cast<long>(2 * frames));
    }
    tarvik_test::LedReceiver model;
    model.carrierHz = 36'000;
    const std::vector<protocols::KeyPress> presses =
        protocols::findKeyPresses(tarvik_test::receive(model, samples, 48'000));
    ASSERT_EQ(presses.size(), 1U);
    EXPECT_EQ(presses[0].protocol, "RC-6");
    EXPECT_EQ(presses[0].address, 0x10U);
    EXPECT_EQ(presses[0].command, 0x0cU);
    EXPECT_EQ(presses[0].toggle, 0);
}

TEST(TarvikSend, RefusalsSayWhatAndWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {"nothing to send", {"--save", "x.vcd"},
         "tarvik-send: nothing to send: give --protocol with its fields, a remote file and a "
         "key, or a capture file\nTry 'tarvik-send --help'.\n"},
        {"no output", {"--protocol", "NEC"},
         "tarvik-send: send through --lirc [DEVICE] or --save FILE\nTry 'tarvik-send --help'.\n"},
        {"a device that is not there", {"--protocol", "NEC", "--lirc", "/dev/lirc-none"},
         "tarvik-send: /dev/lirc-none: opening it failed: No such file or directory\n"},
        {"a command too wide", {"--protocol", "NEC", "--command", "0x100", "--save", "x.vcd"},
         "tarvik-send: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tarvik_test::ProgramResult result = send(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.substr(0, c.error.size()), c.error);
    }
}

}  // namespace
