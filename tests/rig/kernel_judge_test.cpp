// SPDX-License-Identifier: MIT
// The kernel IR rig's judge on the host: what Tarvik must read from each protocol's
// scancodes as the kernel splits them, the scancodes at the fields' edges, and the verdicts
// on presses and on the kernel's own reading.
#include "kernel_judge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rig::kernel {
namespace {

protocols::KeyPress press(const std::string& protocol, std::uint32_t address, std::uint32_t command,
                          std::optional<std::uint32_t> extra = {}, int repeats = 0,
                          std::optional<bool> valid = {}) {
    protocols::KeyPress p;
    p.protocol = protocol;
    p.address = address;
    p.command = command;
    p.extra = extra;
    p.repeats = repeats;
    p.valid = valid;
    return p;
}

TEST(KernelJudge, TarviksFieldsFromTheKernelsScancodes) {
    struct Case {
        const char* protocol;
        std::uint64_t scancode;
        const char* name;
        std::uint32_t address;
        std::uint32_t command;
        std::optional<std::uint32_t> extra;
        std::optional<bool> valid;
    };
    const Case cases[] = {
        {"nec", 0x4012, "NEC", 0x40, 0x12, {}, true},
        {"necx", 0x12'3456, "NECext", 0x3412, 0x56, {}, true},
        {"necx", 0x40'bf12, "NEC", 0x40, 0x12, {}, true},  // a plain NEC address in NECX's form
        {"nec32", 0x1234'5678, "NECext", 0x1234, 0x78, {}, false},
        {"nec32", 0x0000'0000, "NECext", 0x0000, 0x00, {}, false},
        {"rc5", 0x1e01, "RC-5", 0x1e, 0x01, {}, {}},
        {"rc5", 0x1f7f, "RC-5X", 0x1f, 0x7f, {}, {}},
        {"rc5x_20", 0x1f'7f3f, "RC-5X-20", 0x1f, 0x7f, 0x3f, {}},
        {"rc6_0", 0x1234, "RC-6", 0x12, 0x34, {}, {}},
        {"rc6_6a_20", 0xf'ff12, "RC-6A-20", 0xfff, 0x12, {}, {}},
        {"rc6_6a_24", 0x7f'1234, "RC-6A", 0x12, 0x34, 0x7f, {}},
        {"rc6_6a_32", 0x8001'1234, "RC-6A", 0x12, 0x34, 0x8001, {}},
        {"rc6_mce", 0x800f'8412, "RC-6A", 0x04, 0x12, 0x800f, {}},
        {"jvc", 0xa15e, "JVC", 0xa1, 0x5e, {}, {}},
        {"sony12", 0x1f'007f, "Sony12", 0x1f, 0x7f, {}, {}},
        {"sony15", 0xff'0001, "Sony15", 0xff, 0x01, {}, {}},
        {"sony20", 0x1f'ff7f, "Sony20", 0x1f, 0x7f, 0xff, {}},
    };
    for (const Case& c : cases) {
        const KernelProtocol* protocol = kernelProtocol(c.protocol);
        ASSERT_NE(protocol, nullptr) << c.protocol;
        const ExpectedPress want = protocol->expected(c.scancode);
        const std::string row = std::string(c.protocol) + " " + std::to_string(c.scancode);
        EXPECT_EQ(want.protocol, c.name) << row;
        EXPECT_EQ(want.address, c.address) << row;
        EXPECT_EQ(want.command, c.command) << row;
        EXPECT_EQ(want.extra, c.extra) << row;
        EXPECT_EQ(want.valid, c.valid) << row;
    }
    EXPECT_EQ(kernelProtocol("xmp"), nullptr);
    EXPECT_FALSE(kernelProtocol("rc5x_20")->tarvikReads);
    EXPECT_FALSE(kernelProtocol("rc6_6a_20")->tarvikReads);
    EXPECT_TRUE(kernelProtocol("rc6_mce")->tarvikReads);
}

TEST(KernelJudge, EdgeScancodes) {
    using Codes = std::vector<std::uint64_t>;
    struct Case {
        const char* protocol;
        Codes scancodes;
    };
    const Case cases[] = {
        {"nec", {0x0000, 0xffff, 0x5555, 0xaaaa}},
        {"nec32", {0x0000'0000, 0xffff'ffff, 0x5555'5555, 0xaaaa'aaaa}},
        {"rc5", {0x0000, 0x1f7f, 0x1555, 0x0a2a}},
        {"rc6_6a_24", {0x00'0000, 0x7f'ffff, 0x55'5555, 0x2a'aaaa}},
        {"rc6_6a_32", {0x8000'0000, 0xffff'ffff, 0xd555'5555, 0xaaaa'aaaa}},
        {"rc6_mce", {0x800f'0000, 0x800f'7fff, 0x800f'5555, 0x800f'2aaa}},
        {"sony20", {0x00'0000, 0x1f'ff7f, 0x15'5555, 0x0a'aa2a}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(edgeScancodes(*kernelProtocol(c.protocol)), c.scancodes) << c.protocol;
    }
    EXPECT_EQ(scancodeArgument(*kernelProtocol("rc6_mce"), 0x800f'0410), "rc6_mce:0x800f0410");
}

TEST(KernelJudge, Presses) {
    const KernelProtocol& nec = *kernelProtocol("nec");
    const std::string expected = "expected NEC a=0x40 c=0x12 repeats ";
    struct Case {
        const char* name;
        int frames;
        Repeats repeats;
        std::vector<protocols::KeyPress> presses;
        std::string verdict;
    };
    const Case cases[] = {
        {"the press", 1, Repeats::OnePress, {press("NEC", 0x40, 0x12, {}, 0, true)}, ""},
        {"another command",
         1,
         Repeats::OnePress,
         {press("NEC", 0x40, 0x13, {}, 0, true)},
         expected + "0, read NEC a=0x40 c=0x13 repeats 0"},
        {"a failed check",
         1,
         Repeats::OnePress,
         {press("NEC", 0x40, 0x12, {}, 0, false)},
         expected + "0, read NEC a=0x40 c=0x12 (check fails) repeats 0"},
        {"an extra field",
         1,
         Repeats::OnePress,
         {press("NEC", 0x40, 0x12, 7u, 0, true)},
         expected + "0, read NEC a=0x40 c=0x12 x=0x7 repeats 0"},
        {"nothing read", 1, Repeats::OnePress, {}, expected + "0, read 0 of 1 frames in 0 presses"},
        {"separate sends as one press",
         3,
         Repeats::Separate,
         {press("NEC", 0x40, 0x12, {}, 2, true)},
         ""},
        {"separate sends as presses of their own",
         3,
         Repeats::Separate,
         {press("NEC", 0x40, 0x12, {}, 0, true), press("NEC", 0x40, 0x12, {}, 0, true),
          press("NEC", 0x40, 0x12, {}, 0, true)},
         ""},
        {"a frame missed",
         3,
         Repeats::Separate,
         {press("NEC", 0x40, 0x12, {}, 0, true), press("NEC", 0x40, 0x12, {}, 0, true)},
         expected + "2, read 2 of 3 frames in 2 presses"},
        {"a frame too many",
         3,
         Repeats::Separate,
         {press("NEC", 0x40, 0x12, {}, 3, true)},
         expected + "2, read 4 of 3 frames in 1 presses"},
        {"one send split into presses",
         3,
         Repeats::OnePress,
         {press("NEC", 0x40, 0x12, {}, 0, true), press("NEC", 0x40, 0x12, {}, 1, true)},
         expected + "2, read 2 presses"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judgePresses(nec, 0x4012, c.frames, c.repeats, c.presses), c.verdict) << c.name;
    }
}

TEST(KernelJudge, TheKernelsReading) {
    struct Case {
        const char* name;
        const char* protocol;
        std::uint64_t scancode;
        int frames;
        std::vector<ScancodeEvent> events;
        std::string verdict;
    };
    const Case cases[] = {
        {"agrees", "nec", 0x4012, 1, {{9, 0x4012, 0}}, ""},
        {"repeats flagged", "nec", 0x4012, 2, {{9, 0x4012, 0}, {9, 0x4012, 2}}, ""},
        {"another protocol",
         "necx",
         0x40bf12,
         1,
         {{9, 0x4012, 0}},
         "sent 1 of 10:0x40bf12 (rc_proto:scancode), the kernel's decoders reported 9:0x4012"},
        {"a frame missed",
         "rc5",
         0x1e01,
         2,
         {{2, 0x1e01, 0}},
         "sent 2 of 2:0x1e01 (rc_proto:scancode), the kernel's decoders reported 2:0x1e01"},
        {"nothing",
         "jvc",
         0xa15e,
         1,
         {},
         "sent 1 of 5:0xa15e (rc_proto:scancode), the kernel's decoders reported nothing"},
        {"MCE's toggle is not the scancode's", "rc6_mce", 0x800f0410, 1, {{19, 0x800f8410, 1}}, ""},
        {"MCE's other bits are",
         "rc6_mce",
         0x800f0410,
         1,
         {{19, 0x800f0411, 0}},
         "sent 1 of 19:0x800f0410 (rc_proto:scancode), the kernel's decoders reported "
         "19:0x800f0411"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judgeKernelReading(*kernelProtocol(c.protocol), c.scancode, c.frames, c.events),
                  c.verdict)
            << c.name;
    }
}

// tarvik-decode's press lines read back for the judge; the summary and broken lines are none.
TEST(KernelJudge, PressesOfJsonLines) {
    struct Case {
        const char* name;
        const char* line;
        const char* read;  // pressText, or "none"
    };
    const Case cases[] = {
        {"NEC with its check",
         R"({"start_us":125000,"end_us":192500,"protocol":"NEC","toggle":null,"address":64,)"
         R"("address_hex":"0x40","command":18,"command_hex":"0x12","repeats":0,"errors":[],)"
         R"("valid":true})",
         "NEC a=0x40 c=0x12 repeats 0"},
        {"a failed check shown",
         R"({"start_us":0,"end_us":1,"protocol":"NECext","toggle":null,"address":13330,)"
         R"("address_hex":"0x3412","command":120,"command_hex":"0x78","repeats":2,"errors":[],)"
         R"("valid":false})",
         "NECext a=0x3412 c=0x78 (check fails) repeats 2"},
        {"an extra code, not its hex",
         R"({"start_us":0,"end_us":1,"protocol":"RC-6A","toggle":0,"address":18,)"
         R"("address_hex":"0x12","command":52,"command_hex":"0x34","repeats":0,"errors":[],)"
         R"("valid":null,"extra":32769,"extra_hex":"0x8001","summary":"RC-6A 0x8001"})",
         "RC-6A a=0x12 c=0x34 x=0x8001 repeats 0"},
        {"the summary line",
         R"({"summary":{"key_presses":1,"frames":1,"levels":68,"length_us":192500}})", "none"},
        {"no command", R"({"protocol":"NEC","address":64,"command_hex":"0x12"})", "none"},
        {"a command that is no number", R"({"protocol":"NEC","address":64,"command":"x"})", "none"},
        {"an unclosed protocol", R"({"protocol":"NEC)", "none"},
        {"an empty line", "", "none"},
    };
    for (const Case& c : cases) {
        const std::optional<protocols::KeyPress> read = pressOfJsonLine(c.line);
        EXPECT_EQ(read ? pressText(*read) : "none", c.read) << c.name;
    }
}

}  // namespace
}  // namespace rig::kernel
