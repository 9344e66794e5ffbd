// SPDX-License-Identifier: MIT
// tarvik-send end to end: keys saved as levels and read by tarvik-decode, keys saved as the
// sound-card drive read back through the LEDs and a receiver, and its refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "led_receiver.h"
#include "protocols/key_presses.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path = fs::temp_directory_path() / ("tarvik-send-test-" + std::to_string(::getpid()));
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
         {"    0.050 s  NEC            -     0x40     0x12        2       0    yes"}},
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

// A capture's Nth press sent again: the second of two RC-5 presses, toggle 1, alone (its
// last burst ending half a bit before the 14 bits' 24.9 ms); a press
// the capture does not hold is named with the count it does.
TEST(TarvikSend, ACapturesPressIsSentAlone) {
    const Folder folder;
    const std::string two = (folder.path / "two.vcd").string();
    const std::string second = (folder.path / "second.mode2").string();
    ASSERT_EQ(send({"--protocol", "RC-5", "--address", "5", "--command", "12", "--presses", "2",
                    "--save", two})
                  .status,
              0);
    const tarvik_test::ProgramResult sent = send({two, "--press", "2", "--save", second});
    ASSERT_EQ(sent.status, 0) << sent.err;
    const tarvik_test::ProgramResult decoded = tarvik_test::runProgram(
        {{TARVIK_DECODE_PROGRAM, "--format", "csv", second}, {}, nullptr, false});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out.substr(decoded.out.find('\n') + 1), "50000,74005,RC-5,1,5,12,0,,,,,\n")
        << decoded.out;
    const tarvik_test::ProgramResult refused = send({two, "--press", "3", "--save", second});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "tarvik-send: " + two + " holds 2 key presses; there is no press 3\n");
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

// ALSA's file plugin keeps what is played, as the device's samples (float, stereo), over a
// null device that takes any rate: so the rate chosen is the preferred one.
TEST(TarvikSend, TheSoundOutputReadsBackThroughTheLedsAndAReceiver) {
    const Folder folder;
    const fs::path played = folder.path / "played.raw";
    const fs::path conf = folder.path / "asound.conf";
    std::ofstream(conf) << "pcm.irout { type file; slave.pcm { type null }; file \""
                        << played.string() << "\"; format \"raw\" }\n";
    tarvik_test::ProgramRun run{{TARVIK_SEND_PROGRAM, "--protocol", "RC-5", "--address", "5",
                                 "--command", "12", "--presses", "3", "--audio", "irout"},
                                {{"ALSA_CONFIG_PATH", conf.string()}},
                                nullptr,
                                false};
    const tarvik_test::ProgramResult sent = tarvik_test::runProgram(run);
    ASSERT_EQ(sent.status, 0) << sent.err;
    std::ifstream in(played, std::ios::binary);
    std::vector<float> samples(fs::file_size(played) / sizeof(float));
    // Every frame played reached the device, at the preferred rate.
    EXPECT_EQ(sent.out, "played " + std::to_string(samples.size() / 2) +
                            " samples at 96000 Hz, carrier 36000 Hz, through irout\n");
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    tarvik_test::LedReceiver model;
    model.carrierHz = 36'000;
    const std::vector<protocols::KeyPress> presses =
        protocols::findKeyPresses(tarvik_test::receive(model, samples, 96'000));
    struct Frame {
        std::uint32_t address;
        std::uint32_t command;
        int toggle;
    };
    const std::vector<Frame> expected{{5, 12, 0}, {5, 12, 1}, {5, 12, 0}};
    ASSERT_EQ(presses.size(), expected.size()) << sent.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(presses[i].protocol, "RC-5");
        EXPECT_EQ(presses[i].address, expected[i].address);
        EXPECT_EQ(presses[i].command, expected[i].command);
        EXPECT_EQ(presses[i].toggle, expected[i].toggle);
    }
}

TEST(TarvikSend, RefusalsSayWhatAndWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {"nothing to send",
         {"--save", "x.vcd"},
         "tarvik-send: nothing to send: give --protocol with its fields, a remote file and a "
         "key, or a capture file\nTry 'tarvik-send --help'.\n"},
        {"no output",
         {"--protocol", "NEC"},
         "tarvik-send: send through --lirc [DEVICE], --audio [DEVICE] or --save FILE\nTry "
         "'tarvik-send --help'.\n"},
        {"two outputs",
         {"--protocol", "NEC", "--audio", "--save", "x.wav"},
         "tarvik-send: give one of --lirc, --audio and --save\nTry 'tarvik-send --help'.\n"},
        {"a sound device that is not there",
         {"--protocol", "NEC", "--audio", "nosuchcard"},
         "tarvik-send: the sound device \"nosuchcard\" cannot be opened for playback: "},
        {"a device that is not there",
         {"--protocol", "NEC", "--lirc", "/dev/lirc-none"},
         "tarvik-send: /dev/lirc-none: opening it failed: No such file or directory\n"},
        {"a command too wide",
         {"--protocol", "NEC", "--command", "0x100", "--save", "x.vcd"},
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
