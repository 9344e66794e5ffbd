// SPDX-License-Identifier: MIT
// sigrok-cli's NEC, RC-5 (extended) and RC-6 decoders as the independent peer: captures written
// here as VCD files, read by them and by these readers, must give the same fields. Skipped when
// sigrok-cli is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "captures.h"

namespace protocols_test {
namespace {

using protocols::LevelWriter;

bool haveSigrok() {
    return std::system("command -v sigrok-cli > /dev/null 2>&1") == 0;
}

// The plain VCD that sigrok reads: one wire, microseconds, the idle level at 0.
void writeVcd(const std::filesystem::path& path, const std::vector<capture::Level>& levels) {
    std::ofstream out(path);
    out << "$timescale 1 us $end\n$scope module capture $end\n$var wire 1 ! ir $end\n"
           "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n1!\n$end\n";
    for (const capture::Level& level : levels) {
        out << '#' << (level.startNs + kUs / 2) / kUs << '\n' << level.level << "!\n";
    }
    const capture::Level& last = levels.back();
    out << '#' << (last.startNs + last.lengthNs) / kUs << '\n';
}

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) {
        output += buffer.data();
    }
    pclose(pipe);
    return output;
}

// Every number after "label: " in sigrok's annotations, in order: hex ("0x40" or "40") or,
// where sigrok writes them so, decimal.
std::vector<std::uint32_t> numbersAfter(const std::string& output, const std::string& label,
                                        int base = 16) {
    std::vector<std::uint32_t> numbers;
    const std::regex pattern(label + R"(: (?:0x)?([0-9A-Fa-f]+)\b)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        numbers.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str(), nullptr, base)));
    }
    return numbers;
}

// What these readers find in the levels, field by field, to set beside sigrok's numbers.
struct Fields {
    std::vector<std::uint32_t> toggles;  // -1 as a number where a frame has none
    std::vector<std::uint32_t> addresses;
    std::vector<std::uint32_t> commands;
};

Fields fieldsOf(const std::vector<capture::Level>& levels) {
    Fields fields;
    for (const protocols::Frame& frame : framesOf(levels)) {
        fields.toggles.push_back(static_cast<std::uint32_t>(frame.toggle.value_or(-1)));
        fields.addresses.push_back(frame.address);
        fields.commands.push_back(frame.command);
    }
    return fields;
}

class SigrokPeer : public testing::Test {
protected:
    void SetUp() override {
        if (!haveSigrok()) {
            GTEST_SKIP() << "sigrok-cli is not installed";
        }
        dir_ = std::filesystem::temp_directory_path() /
               ("tarvik-protocols-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string decodeWithSigrok(const std::vector<capture::Level>& levels,
                                 const std::string& decoder) {
        const std::filesystem::path file = dir_ / "capture.vcd";
        writeVcd(file, levels);
        const std::string id = decoder.substr(0, decoder.find(':'));
        return run("timeout 60 sigrok-cli -i '" + file.string() + "' -P " + decoder + " -A " + id +
                   " 2>&1");
    }

    std::filesystem::path dir_;
};

TEST_F(SigrokPeer, NecFramesReadAlike) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> keys = {
        {0x40, 0x12}, {0x00, 0xFF}, {0xFF, 0x00}, {0x5A, 0xA5}};
    const auto levels = captureOf(
        [&](LevelWriter& w) {
            for (const auto& [address, command] : keys) {
                protocols::appendNec(w, address, command);
                w.idle(50 * kMs);
            }
        },
        {1.04, 100 * kUs});
    const std::string output = decodeWithSigrok(levels, "ir_nec");
    const Fields ours = fieldsOf(levels);
    ASSERT_EQ(ours.addresses.size(), keys.size());
    EXPECT_EQ(numbersAfter(output, "Address"), ours.addresses) << output;
    EXPECT_EQ(numbersAfter(output, "Command"), ours.commands) << output;
}

// sigrok's RC-6 decoder needs an edge after the last bit: the commands here end in a 0, whose
// burst comes last.
TEST_F(SigrokPeer, Rc6FramesReadAlike) {
    const std::vector<std::array<std::uint32_t, 3>> keys = {
        {0, 0x00, 0x00}, {1, 0xFF, 0xFE}, {0, 0x04, 0x0C}, {1, 0x80, 0x02}};
    const auto levels = captureOf([&](LevelWriter& w) {
        for (const auto& [toggle, address, command] : keys) {
            protocols::appendRc6(w, static_cast<int>(toggle), {}, address, command);
            w.idle(80 * kMs);
        }
    });
    const std::string output = decodeWithSigrok(levels, "ir_rc6");
    Fields ours = fieldsOf(levels);
    ASSERT_EQ(ours.addresses.size(), keys.size());
    EXPECT_EQ(numbersAfter(output, "Address"), ours.addresses) << output;
    EXPECT_EQ(numbersAfter(output, "Data"), ours.commands) << output;
    // sigrok names the toggle of every start it finds; each frame's is among them, in order.
    std::vector<std::uint32_t> sigrokToggles = numbersAfter(output, "Toggle");
    sigrokToggles.erase(std::unique(sigrokToggles.begin(), sigrokToggles.end()),
                        sigrokToggles.end());
    ours.toggles.erase(std::unique(ours.toggles.begin(), ours.toggles.end()), ours.toggles.end());
    EXPECT_EQ(sigrokToggles, ours.toggles) << output;
}

// sigrok's RC-5 decoder in its extended form reads RC-5X's seventh command bit too.
TEST_F(SigrokPeer, Rc5xFramesReadAlike) {
    const std::vector<std::array<std::uint32_t, 3>> keys = {
        {0, 0, 64}, {1, 31, 127}, {0, 10, 85}, {1, 21, 106}};
    const auto levels = captureOf(
        [&](LevelWriter& w) {
            for (const auto& [toggle, address, command] : keys) {
                protocols::appendRc5x(w, static_cast<int>(toggle), address, command);
                w.idle(90 * kMs);
            }
        },
        {0.97, 90 * kUs});
    const std::string output = decodeWithSigrok(levels, "ir_rc5:protocol=extended");
    const Fields ours = fieldsOf(levels);
    ASSERT_EQ(ours.addresses.size(), keys.size());
    EXPECT_EQ(numbersAfter(output, "Togglebit", 10), ours.toggles) << output;
    EXPECT_EQ(numbersAfter(output, "Address", 10), ours.addresses) << output;
    EXPECT_EQ(numbersAfter(output, "Command", 10), ours.commands) << output;
}

}  // namespace
}  // namespace protocols_test
