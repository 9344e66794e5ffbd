// SPDX-License-Identifier: MIT
// Each format's own facts, from files written here by hand after the formats' descriptions:
// the fields of Flipper's rows, LIRC's codes, Pronto's words, Broadlink's ticks, the public
// tables' names; and files that are not what their names say, named by line and reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "remotes/formats.h"
#include "remotes/rows.h"

namespace {

using remotes::Code;
using remotes::Format;
using remotes::Raw;
using remotes::Remote;

Code onlyCode(const Remote& remote) {
    EXPECT_EQ(remote.keys.size(), 1u);
    const Code* code = remote.keys.empty() ? nullptr : remote.keys[0].code();
    EXPECT_NE(code, nullptr);
    return code != nullptr ? *code : Code{};
}

std::string flipperKey(const char* protocol, const char* address, const char* command) {
    return std::string(
               "Filetype: IR signals file\nVersion: 1\n# \nname: K\ntype: parsed\nprotocol: ") +
           protocol + "\naddress: " + address + "\ncommand: " + command + "\n";
}

TEST(FlipperFormat, ReadsEachRowsFieldsAsFlipperLaysThemOut) {
    struct Case {
        const char* protocol;
        const char* address;
        const char* command;
        Code expected;
    };
    const std::vector<Case> cases{
        {"NEC", "04 00 00 00", "08 00 00 00", {"NEC", 0x04, 0x08, {}, {}}},
        // NECext's command holds its copy; where that is the inverse it is an 8-bit command.
        {"NECext", "86 6B 00 00", "12 ED 00 00", {"NECext", 0x6B86, 0x12, {}, {}}},
        {"NECext", "86 6B 00 00", "12 34 00 00", {"NECext", 0x6B86, 0x3412, {}, {}}},
        // A standard NEC address under NECext is the standard form.
        {"NECext", "04 FB 00 00", "08 F7 00 00", {"NEC", 0x04, 0x08, {}, {}}},
        {"Samsung32", "07 00 00 00", "02 00 00 00", {"Samsung", 0x07, 0x02, {}, {}}},
        {"RC5", "05 00 00 00", "23 00 00 00", {"RC-5", 0x05, 0x23, {}, 0}},
        // RC5X's command is the six bits after the start bits.
        {"RC5X", "05 00 00 00", "23 00 00 00", {"RC-5X", 0x05, 0x63, {}, 0}},
        {"RC6", "04 00 00 00", "0C 00 00 00", {"RC-6", 0x04, 0x0C, {}, 0}},
        {"SIRC", "01 00 00 00", "15 00 00 00", {"Sony12", 0x01, 0x15, {}, {}}},
        {"SIRC15", "9A 00 00 00", "15 00 00 00", {"Sony15", 0x9A, 0x15, {}, {}}},
        // SIRC20's address holds the extended code above its 5 bits.
        {"SIRC20", "61 01 00 00", "15 00 00 00", {"Sony20", 0x01, 0x15, 0x0B, {}}},
        // Kaseikyo: id << 24 | maker << 8 | genre1 << 4 | genre2, a 10-bit command.
        {"Kaseikyo", "42 02 20 00", "D1 03 00 00", {"Kaseikyo", 0x124, 0x3D, 0x2002, {}}},
        {"Kaseikyo", "42 02 20 01", "D1 03 00 00", {"Kaseikyo", 0x124, 0x7D, 0x2002, {}}},
        // Rows not read here yet, kept as they are.
        {"NEC42", "34 12 00 00", "56 00 00 00", {"NEC42", 0x1234, 0x56, {}, {}}},
        {"Pioneer", "AA 00 00 00", "1C 00 00 00", {"Pioneer", 0xAA, 0x1C, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.address + " / " + c.command);
        EXPECT_EQ(onlyCode(remotes::readRemote(flipperKey(c.protocol, c.address, c.command),
                                               Format::Flipper, "TV")),
                  c.expected);
    }
}

TEST(FlipperFormat, AnNecFrameWhoseCopiesFailIsWrittenAsNecext) {
    const Remote remote{"TV", {{"K", Code{"NECext", 0x6B86, 0x3412, {}, {}}, {}}}};
    EXPECT_EQ(remotes::writeRemote(remote, Format::Flipper).text,
              "Filetype: IR signals file\nVersion: 1\n# \nname: K\ntype: parsed\nprotocol: NECext\n"
              "address: 86 6B 00 00\ncommand: 12 34 00 00\n");
}

TEST(FlipperFormat, KeysFlipperNamesNoRowForAreWrittenRawWithTheirCarrier) {
    const Remote remote{"TV", {{"K", Code{"JVC", 0x03, 0x17, {}, {}}, {}}}};
    const remotes::Written written = remotes::writeRemote(remote, Format::Flipper);
    EXPECT_NE(written.text.find("type: raw\nfrequency: 38000\nduty_cycle: 0.330000\ndata: 8400 "
                                "4200 525 1575 525 1575 525 525"),
              std::string::npos)
        << written.text;
    ASSERT_EQ(written.warnings.size(), 1u);
    EXPECT_FALSE(written.warnings[0].dropped);
}

// A duty cycle reads back above 0 however small another format gave it.
TEST(FlipperFormat, ARawKeysDutyCycleIsWrittenAsItReadsBack) {
    struct Case {
        const char* name;
        std::optional<double> duty;
        const char* written;
        double readBack;
    };
    const Case cases[] = {
        {"none given", std::nullopt, "duty_cycle: 0.330000\n", 0.33},
        {"a quarter", 0.25, "duty_cycle: 0.250000\n", 0.25},
        {"below six decimals", 0.0000004, "duty_cycle: 0.000001\n", 0.000001},
    };
    for (const Case& c : cases) {
        const Remote remote{"TV", {{"K", Raw{{9000, 4500, 560}, 38'000, c.duty}, {}}}};
        const std::string text = remotes::writeRemote(remote, Format::Flipper).text;
        EXPECT_NE(text.find(c.written), std::string::npos) << c.name << "\n" << text;
        const Remote back = remotes::readRemote(text, Format::Flipper, "TV");
        ASSERT_EQ(back.keys.size(), 1u) << c.name;
        const Raw expected{{9000, 4500, 560}, 38'000, c.readBack};
        EXPECT_EQ(back.keys[0].signal, (std::variant<Code, Raw>{expected})) << c.name;
    }
}

TEST(LircdFormat, WritesNecAsIrrecordDoes) {
    const Remote remote{"LG",
                        {{"KEY_POWER", Code{"NEC", 0x04, 0x08, {}, {}}, {}},
                         {"KEY_MUTE", Code{"NEC", 0x04, 0x09, {}, {}}, {}}}};
    const std::string text = remotes::writeRemote(remote, Format::Lircd).text;
    for (const char* line :
         {"  bits           16\n", "  flags SPACE_ENC|CONST_LENGTH\n",
          "  header       9000  4500\n", "  one          563  1688\n", "  zero         563  563\n",
          "  ptrail       563\n", "  repeat       9000  2250\n", "  pre_data_bits   16\n",
          "  pre_data       0x20DF\n", "  gap          108000\n", "  frequency    38000\n",
          "KEY_POWER    0x10EF\n", "KEY_MUTE    0x906F\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(LircdFormat, ReadsCodesOfTheFlagsAndTimingsOfEachRow) {
    struct Case {
        const char* what;
        const char* remote;
        Code expected;
    };
    const std::vector<Case> cases{
        {"NEC with pre_data",
         "bits 16\nflags SPACE_ENC|CONST_LENGTH\nheader 9000 4500\none 560 1690\nzero 560 560\n"
         "ptrail 560\npre_data_bits 16\npre_data 0x20DF\ngap 108000\n"
         "begin codes\nKEY_POWER 0x10EF\nend codes\n",
         {"NEC", 0x04, 0x08, {}, {}}},
        {"NEC in 32 bits, REVERSE: the bits lowest first",
         "bits 32\nflags SPACE_ENC|REVERSE\nheader 9000 4500\none 560 1690\nzero 560 560\n"
         "ptrail 560\nbegin codes\nKEY_POWER 0xF708FB04\nend codes\n",
         {"NEC", 0x04, 0x08, {}, {}}},
        {"RC-5 with the toggle set",
         "bits 13\nflags RC5|CONST_LENGTH\none 889 889\nzero 889 889\nplead 889\n"
         "toggle_bit_mask 0x800\nbegin codes\nK 0x1963\nend codes\n",
         {"RC-5", 0x05, 0x23, {}, 1}},
        {"RC-6 mode 0, LIRC's bits the inverse of the frame's",
         "bits 16\nflags RC6|CONST_LENGTH\nheader 2667 889\none 444 444\nzero 444 444\n"
         "pre_data_bits 5\npre_data 0x0F\nrc6_mask 0x10000\nbegin codes\nK 0xFBF3\nend codes\n",
         {"RC-6", 0x04, 0x0C, {}, 0}},
        {"Sony 12 bits",
         "bits 12\nflags SPACE_ENC|CONST_LENGTH\nheader 2400 600\none 1200 600\nzero 600 600\n"
         "gap 45000\nbegin codes\nK 0xA90\nend codes\n",
         {"Sony12", 0x01, 0x15, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("begin remote\nname R\n") + c.remote + "end remote\n";
        EXPECT_EQ(onlyCode(remotes::readRemote(text, Format::Lircd, "x")), c.expected);
    }
}

TEST(LircdFormat, RawCodesOfNoRowStayRawWithTheBlocksCarrier) {
    const std::string text =
        "begin remote\n  name AC\n  flags RAW_CODES\n  frequency 36700\n  duty_cycle 40\n"
        "  begin raw_codes\n    name ON\n      3300 1650 410\n      1230 410\n    name OFF\n"
        "      3300 1650 410 410 410\n  end raw_codes\nend remote\n";
    const Remote remote = remotes::readRemote(text, Format::Lircd, "x");
    ASSERT_EQ(remote.keys.size(), 2u);
    EXPECT_EQ(remote.name, "AC");
    EXPECT_EQ(remote.keys[0].name, "ON");
    EXPECT_EQ(*remote.keys[0].raw(), (Raw{{3300, 1650, 410, 1230, 410}, 36'700, 0.4}));
    EXPECT_EQ(remote.keys[1].raw()->runsUs,
              (std::vector<std::uint32_t>{3300, 1650, 410, 410, 410}));
}

TEST(ProntoFormat, ReadsTheShortFormsAndLearnedCodes) {
    struct Case {
        const char* line;
        Code expected;
    };
    const std::vector<Case> cases{
        {"K: 5000 0073 0000 0001 0005 0023", {"RC-5", 0x05, 0x23, {}, 0}},
        {"K: 5000 0073 0000 0001 0005 0063", {"RC-5X", 0x05, 0x63, {}, 0}},
        {"K: 6000 0073 0000 0001 0004 000C", {"RC-6", 0x04, 0x0C, {}, 0}},
        {"K: 900A 006D 0000 0001 04FB 08F7", {"NEC", 0x04, 0x08, {}, {}}},
        {"K: 900A 006D 0000 0001 866B 12ED", {"NECext", 0x6B86, 0x12, {}, {}}},
        {"K: 5001 0073 0000 0002 0005 0003 0023 0000", {"RC-5X-20", 0x05, 0x23, 0x03, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(onlyCode(remotes::readRemote(c.line, Format::Pronto, "x")), c.expected);
    }
    // A learned code: 0x006D is 26.2958 µs a period (38.03 kHz); the once part is the frame.
    const Remote learned =
        remotes::readRemote("AC: 0000 006D 0002 0000 0156 00AB 0015 05EE\n", Format::Pronto, "x");
    ASSERT_EQ(learned.keys.size(), 1u);
    EXPECT_EQ(learned.keys[0].name, "AC");
    EXPECT_EQ(*learned.keys[0].raw(), (Raw{{8993, 4497, 552}, 38'029, {}}));
}

TEST(ProntoFormat, WritesTheLearnedFormWithItsRepeatAndTheShortForm) {
    const Remote remote{"TV", {{"Power", Code{"NEC", 0x04, 0x08, {}, {}}, {}}}};
    const std::string text = remotes::writeRemote(remote, Format::Pronto).text;
    EXPECT_NE(text.find("Power: 0000 006D 0022 0002 0156 00AB 0015 0015 "), std::string::npos)
        << text;
    // The repeat part is NEC's repeat code: 9 ms, 2.25 ms, a stop burst.
    EXPECT_NE(text.find(" 0156 0056 0015 0E4A\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#   short form: 900A 006D 0000 0001 04FB 08F7\n"), std::string::npos)
        << text;
}

TEST(IrdbFormat, ReadsTheTablesNamesAndWritesThemBack) {
    const std::string text =
        "functionname,protocol,device,subdevice,function\n"
        "Power,NEC1,4,-1,8\nVol up,NEC1,134,107,18\nCh,RC5,5,-1,35\n\"Pana, "
        "1\",Panasonic,64,18,61\n"
        "Sony,Sony20,1,11,21\nSam,NECx2,7,7,2\nMute,Denon,1,-1,22\n";
    const Remote remote = remotes::readRemote(text, Format::Irdb, "x");
    const std::vector<Code> expected{
        {"NEC", 0x04, 0x08, {}, {}},      {"NECext", 0x6B86, 0x12, {}, {}},
        {"RC-5", 0x05, 0x23, {}, 0},      {"Kaseikyo", 0x124, 0x3D, 0x2002, {}},
        {"Sony20", 0x01, 0x15, 0x0B, {}}, {"Samsung", 0x07, 0x02, {}, {}},
        {"Denon", 0x01, 0x16, {}, {}},
    };
    ASSERT_EQ(remote.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(*remote.keys[i].code(), expected[i]) << remote.keys[i].name;
    }
    EXPECT_EQ(remote.keys[3].name, "Pana, 1");
    EXPECT_EQ(remotes::writeRemote(remote, Format::Irdb).text, text);
}

TEST(GirrFormat, ReadsParametersRawAndCcfCommands) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<remotes xmlns="http://www.harctoolbox.org/Girr" girrVersion="1.2">
  <remote name="TV">
    <commandSet name="TV">
      <command name="power"><parameters protocol="nec1"><parameter name="D" value="4"/><parameter name="F" value="8"/></parameters></command>
      <command name="ch"><parameters protocol="rc5"><parameter name="D" value="5"/><parameter name="F" value="35"/><parameter name="T" value="1"/></parameters></command>
      <command name="ac"><raw frequency="36700" dutyCycle="0.4"><intro>+3300 -1650 +410 -40000</intro></raw></command>
      <command name="up"><ccf>900A 006D 0000 0001 04FB 08F7</ccf></command>
    </commandSet>
  </remote>
</remotes>
)";
    const Remote remote = remotes::readRemote(text, Format::Girr, "x");
    EXPECT_EQ(remote.name, "TV");
    ASSERT_EQ(remote.keys.size(), 4u);
    EXPECT_EQ(*remote.keys[0].code(), (Code{"NEC", 0x04, 0x08, {}, {}}));
    EXPECT_EQ(*remote.keys[1].code(), (Code{"RC-5", 0x05, 0x23, {}, 1}));
    EXPECT_EQ(*remote.keys[2].raw(), (Raw{{3300, 1650, 410}, 36'700, 0.4}));
    EXPECT_EQ(*remote.keys[3].code(), (Code{"NEC", 0x04, 0x08, {}, {}}));
}

TEST(BroadlinkFormat, ReadsTicksOfOneByteAndEscapedOnesAndTheRepeatCount) {
    // 0x26, 2 repeats, 12 bytes: 0x00 0x0112 (274 ticks), 0x89 (137), 0x11 (17) ..., 0x33
    // (51), then the long quiet 0x00 0x0D05 that ends it.
    const Remote remote =
        remotes::readRemote("K: JgIMAAABEokREREzEQANBQ==\n", Format::Broadlink, "x");
    ASSERT_EQ(remote.keys.size(), 1u);
    EXPECT_EQ(*remote.keys[0].raw(), (Raw{{8997, 4499, 558, 558, 558, 1675, 558}, {}, {}}));
    EXPECT_EQ(remote.keys[0].repeat.framesPerPress, 3);
}

TEST(RawArrayFormats, ReadEsphomeTasmotaAndMode2Timings) {
    struct Case {
        Format format;
        const char* text;
        Raw expected;
    };
    const std::vector<Case> cases{
        {Format::Esphome,
         "button:\n  - platform: template\n    name: \"K\"\n    on_press:\n"
         "      - remote_transmitter.transmit_raw:\n          carrier_frequency: 38kHz\n"
         "          code: [9000, -4500,\n                 560, -560, 560]\n",
         {{9000, 4500, 560, 560, 560}, 38'000, {}}},
        {Format::Tasmota, "# K\nIRsend 38,9000,4500,560\n", {{9000, 4500, 560}, 38'000, {}}},
        {Format::Tasmota,
         "# K\nIRsend 0,+9000-4500+560-560+560\n",
         {{9000, 4500, 560, 560, 560}, {}, {}}},
        {Format::Mode2,
         "space 100000\npulse 9000\nspace 4500\npulse 560\ntimeout 30000\n",
         {{9000, 4500, 560}, {}, {}}},
        {Format::Mode2, "+9000 -4500 +560 -40000\n", {{9000, 4500, 560}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Remote remote = remotes::readRemote(c.text, c.format, "K");
        ASSERT_EQ(remote.keys.size(), 1u);
        EXPECT_EQ(remote.keys[0].name, "K");
        EXPECT_EQ(*remote.keys[0].raw(), c.expected);
    }
}

TEST(RemoteFiles, AFileThatIsNotWhatItsNameSaysIsNamedByLineAndReason) {
    struct Case {
        Format format;
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases{
        {Format::Flipper, "Filetype: IR library file\nVersion: 1\n",
         "line 1: a Flipper IR file begins with \"Filetype: IR signals file\""},
        {Format::Flipper,
         "Filetype: IR signals file\nVersion: 1\nname: K\ntype: parsed\nprotocol: NEC\naddress: 04 "
         "00 00\ncommand: 08 00 00 00\n",
         "line 6: address has 3 bytes, not 4"},
        {Format::Flipper,
         "Filetype: IR signals file\nVersion: 1\nname: K\ntype: parsed\nprotocol: NEC\naddress: 04 "
         "01 00 00\ncommand: 08 00 00 00\n",
         "line 5: address 260 does not fit NEC's 8 bits"},
        {Format::Flipper,
         "Filetype: IR signals file\nVersion: 1\nname: K\ntype: raw\nfrequency: 38000\ndata: 9000 "
         "x 560\n",
         "line 6: data value \"x\" is not a whole number"},
        {Format::Flipper, "Filetype: IR signals file\nVersion: 1\nname: K\ntype: parsed\n",
         "line 3: the key's record has no \"protocol:\" line"},
        {Format::Lircd,
         "begin remote\nname R\nbits 16\nbegin codes\nK 0xZZ\nend codes\nend remote\n",
         "line 5: code \"0xZZ\" is not a number"},
        {Format::Lircd, "begin remote\nname R\nbits 16\n",
         "line 1: the remote block has no \"end remote\""},
        {Format::Lircd, "name R\n", "line 1: \"name\" outside a \"begin remote\" block"},
        {Format::Pronto, "K: 0000 006D 0002 0000 0156 00AB\n",
         "line 1: 2 once and 0 repeat pairs need 8 words, not 6"},
        {Format::Pronto, "K: 0000 006D 0001 0000 0156 0AB\n",
         "line 1: word \"0AB\" is not 4 hex digits"},
        {Format::Pronto, "K: 7000 006D 0000 0000\n",
         "line 1: type 7000 is not read here (0000, 0100, 5000, 5001, 6000, 900A)"},
        {Format::Irdb, "name,protocol\n",
         "line 1: an IRDB file begins with \"functionname,protocol,device,subdevice,function\""},
        {Format::Irdb, "functionname,protocol,device,subdevice,function\nK,NEC1,4,-1\n",
         "line 2: 4 fields, not 5"},
        {Format::Irdb, "functionname,protocol,device,subdevice,function\nK,RC5,40,-1,3\n",
         "line 2: address 40 does not fit RC-5's 5 bits"},
        // A row's own name where the table holds IRP names: its fields as the row has them.
        {Format::Irdb, "functionname,protocol,device,subdevice,function\nK,NEC,64,18,61\n",
         "line 2: NEC has no extra field"},
        {Format::Girr,
         "<remotes><remote name=\"TV\">\n<command name=\"K\"/>\n</remote></remotes>\n",
         "line 2: command \"K\" holds neither parameters, raw nor ccf"},
        {Format::Girr, "<remotes>\n<remote>\n", "line 2: not XML: Start-end tags mismatch"},
        {Format::Broadlink, "K: sgAEAAECAwQ=\n", "line 1: a radio code (RF), not infrared"},
        {Format::Broadlink, "K: JgAgAAECAw==\n", "line 1: its length says 32 bytes, but 3 follow"},
        {Format::Tasmota, "IRsend {\"Protocol\":\"NEC\"}\n",
         "line 1: IRsend without raw timings (FREQ,µs,...); protocol commands are not read here"},
        {Format::Tasmota, "IRsend 0,+9000A+560\n",
         "line 1: \"A\" in the compact form: its back-references are not read here"},
        {Format::Esphome, "code: [9000, -4500\n", "line 1: the code list has no closing \"]\""},
        {Format::Mode2, "pulse 9000\nblip 3\n",
         "line 2: \"blip 3\" is no mode2 line (pulse, space, timeout)"},
        {Format::Mode2, "space 9000\n", "line 1: no burst in the timings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            remotes::readRemote(c.text, c.format, "x");
            ADD_FAILURE() << "read without an error";
        } catch (const remotes::FormatError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
