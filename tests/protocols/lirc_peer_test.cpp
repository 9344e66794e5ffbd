// SPDX-License-Identifier: MIT
// LIRC's irsimsend and irsimreceive as the independent peer of mode2 text: a remote
// described here in lircd.conf's form, its key sent by irsimsend as mode2 text and read by
// Tarvik as that key; and Tarvik's own frames saved as mode2 text and decoded by irsimreceive
// as the remote's key. Both run in the test's folder, where they leave their own files.
// Skipped when LIRC's tools are not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/files.h"
#include "captures.h"
#include "protocols/key_presses.h"
#include "support/program_run.h"

namespace protocols_test {
namespace {

namespace fs = std::filesystem;

bool haveLirc() {
    return std::system(
               "command -v irsimsend > /dev/null 2>&1 && "
               "command -v irsimreceive > /dev/null 2>&1") == 0;
}

// A shell command's output, its errors with it.
std::string run(const std::string& command) {
    return tarvik_test::runProgram({{"/bin/sh", "-c", command}, {}, nullptr, true}).out;
}

// A NEC remote as lircd.conf describes one: address 0x40 and command 0x12 sent lowest bit
// first are 0x02FD and 0x48B7 in LIRC's order, highest bit first.
constexpr const char* kRemote = R"(begin remote
  name  tarvik-nec
  bits           16
  flags SPACE_ENC|CONST_LENGTH
  eps            30
  aeps          100
  header       9000  4500
  one           563  1687
  zero          563   563
  ptrail        563
  repeat       9000  2250
  pre_data_bits   16
  pre_data       0x02FD
  gap          108000
      begin codes
          KEY_POWER                0x48B7
          KEY_MUTE                 0x0AF5
      end codes
end remote
)";

class LircPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!haveLirc()) {
            GTEST_SKIP() << "LIRC's irsimsend and irsimreceive are not installed";
        }
        folder_ = fs::temp_directory_path() / ("tarvik-lirc-peer-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        std::ofstream(folder_ / "remote.conf") << kRemote;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
};

std::vector<protocols::KeyPress> pressesOf(const std::string& path) {
    const std::unique_ptr<capture::LevelStream> stream = capture::openCaptureFile(path);
    std::vector<capture::Level> levels;
    while (stream->read(levels, 1'024)) {
    }
    return protocols::findKeyPresses(levels);
}

TEST_F(LircPeer, IrsimsendsKeysReadByTarvik) {
    struct Case {
        const char* key;
        std::uint32_t command;  // 0x48 and 0x0A lowest bit first
    };
    for (const Case c : {Case{"KEY_POWER", 0x12}, Case{"KEY_MUTE", 0x50}}) {
        const fs::path out = folder_ / "simsend.out";
        fs::remove(out);
        run("cd '" + folder_.string() + "' && irsimsend -k " + c.key + " remote.conf");
        ASSERT_TRUE(fs::exists(out)) << c.key;
        EXPECT_EQ(capture::fileTypeOf(out.string()), capture::FileType::Mode2Text) << c.key;
        const std::vector<protocols::KeyPress> presses = pressesOf(out.string());
        ASSERT_EQ(presses.size(), 1u) << c.key;
        EXPECT_EQ(presses[0].protocol, "NEC") << c.key;
        EXPECT_EQ(presses[0].address, 0x40u) << c.key;
        EXPECT_EQ(presses[0].command, c.command) << c.key;
        EXPECT_EQ(presses[0].valid, true) << c.key;
    }
}

TEST_F(LircPeer, TarviksMode2DecodedByIrsimreceive) {
    struct Case {
        std::uint32_t command;
        const char* key;
    };
    for (const Case c : {Case{0x12, "KEY_POWER"}, Case{0x50, "KEY_MUTE"}}) {
        const fs::path file = folder_ / "saved.mode2";
        {
            const std::unique_ptr<capture::CaptureWriter> writer = capture::createCaptureFile(
                file.string(), capture::CaptureInfo{"test", "IR", 1'000});
            for (const capture::Level& level : captureOf([&](protocols::LevelWriter& out) {
                     out.idle(100 * kMs);
                     protocols::appendNec(out, 0x40, c.command);
                 })) {
                writer->append(level);
            }
            writer->commit();
        }
        const std::string decoded =
            run("cd '" + folder_.string() + "' && irsimreceive remote.conf saved.mode2");
        EXPECT_NE(decoded.find(std::string(" 00 ") + c.key + " tarvik-nec"), std::string::npos)
            << c.key << ": irsimreceive said: " << decoded;
    }
}

}  // namespace
}  // namespace protocols_test
