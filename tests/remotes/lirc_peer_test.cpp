// SPDX-License-Identifier: MIT
// LIRC as the peer, without a daemon: irsimsend sends the lircd.conf that Tarvik wrote as
// mode2, and Tarvik reads the same keys from it; irsimreceive names, with Tarvik's lircd.conf,
// the keys of a capture that Tarvik wrote as mode2.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/level.h"
#include "portlines/levels.h"
#include "protocols/key_presses.h"
#include "remotes/formats.h"
#include "support/program_run.h"

namespace {

using remotes::Code;
using remotes::Key;
using remotes::Remote;
using remotes::Repeat;

// The keys of every row LIRC's lircd.conf can describe, with the names irrecord would give.
Remote tarvikRemote() {
    return Remote{"TARVIK",
                  {Key{"KEY_POWER", Code{"NEC", 0x04, 0x08, {}, {}}, Repeat{}},
                   Key{"KEY_MUTE", Code{"NEC", 0x04, 0x09, {}, {}}, Repeat{}},
                   Key{"KEY_VOLUMEUP", Code{"NECext", 0x6B86, 0x12, {}, {}}, Repeat{}},
                   Key{"KEY_1", Code{"Samsung", 0x07, 0x02, {}, {}}, Repeat{}},
                   Key{"KEY_2", Code{"Sony12", 0x01, 0x15, {}, {}}, Repeat{}},
                   Key{"KEY_3", Code{"Sony20", 0x01, 0x15, 0x0B, {}}, Repeat{}},
                   Key{"KEY_4", Code{"JVC", 0x03, 0x17, {}, {}}, Repeat{}},
                   Key{"KEY_5", Code{"Kaseikyo", 0x124, 0x3D, 0x2002, {}}, Repeat{}},
                   Key{"KEY_6", Code{"RC-5", 0x05, 0x23, {}, 0}, Repeat{}},
                   Key{"KEY_7", Code{"RC-5X", 0x05, 0x63, {}, 0}, Repeat{}},
                   Key{"KEY_8", Code{"RC-6", 0x04, 0x0C, {}, 0}, Repeat{}},
                   Key{"KEY_9", Code{"RC-6A", 0x04, 0x0D, 0x800F, 0}, Repeat{}}}};
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

class LircPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!onPath("irsimsend") || !onPath("irsimreceive")) {
            GTEST_SKIP() << "LIRC's irsimsend and irsimreceive are not installed (Debian's lirc)";
        }
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvik-lirc-peer-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        write("tarvik.lircd.conf",
              remotes::writeRemote(tarvikRemote(), remotes::Format::Lircd).text);
    }
    void TearDown() override {
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_);
        }
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // A LIRC tool in the folder, with its log there too, ended after 30 s at the latest.
    tarvik_test::ProgramResult lirc(const std::string& command) const {
        return tarvik_test::runProgram(
            {{"/bin/sh", "-c", "cd '" + folder_.string() + "' && exec timeout 30 " + command},
             {{"XDG_CACHE_HOME", folder_.string()}, {"LIRC_LOGLEVEL", "error"}}});
    }

    std::filesystem::path folder_;
};

TEST_F(LircPeer, IrsimsendSendsTarviksLircdConfAsTheSameKeys) {
    const tarvik_test::ProgramResult sent = lirc("irsimsend -s 200000 tarvik.lircd.conf");
    ASSERT_EQ(sent.status, 0) << sent.err;
    std::ifstream file(folder_ / "simsend.out");
    std::stringstream mode2;
    mode2 << file.rdbuf();
    // The whole output is one raw "key"; its presses are the keys, in the order they were sent.
    const Remote capture = remotes::readRemote(mode2.str(), remotes::Format::Mode2, "simsend");
    ASSERT_EQ(capture.keys.size(), 1u);
    std::vector<capture::Level> levels{{portlines::kIdleLevel, 0, 200'000'000}};
    std::int64_t nowNs = levels.back().lengthNs;
    const std::vector<std::uint32_t>& runs = std::get<remotes::Raw>(capture.keys[0].signal).runsUs;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::int64_t lengthNs = std::int64_t{runs[i]} * 1'000;
        levels.push_back(
            {i % 2 == 0 ? portlines::kBurstLevel : portlines::kIdleLevel, nowNs, lengthNs});
        nowNs += lengthNs;
    }
    levels.push_back({portlines::kIdleLevel, nowNs, 200'000'000});
    const std::vector<protocols::KeyPress> presses = protocols::findKeyPresses(levels);

    // irsimsend sends the keys block by block, in the order of the blocks.
    const std::vector<std::string> sentNames = [&] {
        std::vector<std::string> names;
        std::istringstream lines(sent.out);
        for (std::string line; std::getline(lines, line);) {
            names.push_back(line);
        }
        return names;
    }();
    const Remote remote = tarvikRemote();
    ASSERT_EQ(presses.size(), remote.keys.size());
    ASSERT_EQ(sentNames.size(), remote.keys.size());
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(sentNames[i]);
        const Key* key = nullptr;
        for (const Key& k : remote.keys) {
            key = k.name == sentNames[i] ? &k : key;
        }
        ASSERT_NE(key, nullptr);
        const Code& code = std::get<Code>(key->signal);
        EXPECT_EQ(presses[i].protocol, code.protocol);
        EXPECT_EQ(presses[i].address, code.address);
        EXPECT_EQ(presses[i].command, code.command);
        EXPECT_EQ(presses[i].extra, code.extra);
        EXPECT_TRUE(presses[i].errors.empty());
    }
}

TEST_F(LircPeer, IrsimreceiveNamesTheKeysOfACaptureTarvikWroteAsMode2) {
    const remotes::Written capture = remotes::writeRemote(tarvikRemote(), remotes::Format::Mode2);
    write("capture.mode2", capture.text);
    const tarvik_test::ProgramResult received =
        lirc("irsimreceive tarvik.lircd.conf capture.mode2");
    ASSERT_EQ(received.status, 0) << received.err;
    std::vector<std::string> names;
    std::istringstream lines(received.out);
    for (std::string line; std::getline(lines, line);) {
        // "0000000020df10ef 00 KEY_POWER TARVIK": the code, the repeat count, key, remote.
        std::istringstream words(line);
        std::string code;
        std::string repeat;
        std::string name;
        words >> code >> repeat >> name;
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    std::vector<std::string> expected;
    for (const Key& key : tarvikRemote().keys) {
        expected.push_back(key.name);
    }
    EXPECT_EQ(names, expected) << received.out;
}

}  // namespace
