// SPDX-License-Identifier: MIT
// Port texts: the texts that name a port with their settings, and the texts that name none.
#include "portlines/port_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace portlines {

// Settings shown as a short-form port text in failure messages.
void PrintTo(const PortSettings& s, std::ostream* out);

namespace {

// Builds the expected value of a row, with its arguments in the order of the short form:
// "COM2,1200,N,8,1" is settings(2, 1200, N, 8, one).
constexpr PortSettings settings(int port, std::int32_t baud, Parity parity, int dataBits,
                                StopBits stopBits) {
    // The braces fill the members by position, so this list must follow the order in which
    // PortSettings declares them. Port, baud and data bits are all integers, and a swap of two of
    // them could compile unnoticed.
    return PortSettings{port, baud, parity, dataBits, stopBits};
}

// Gives the letter that stands for the parity in a port text, so that a failure message can be
// compared with the row's text.
const char* parityName(Parity parity) {
    // The switch has no default, which lets a compiler warn when an enumerator without a case is
    // added.
    switch (parity) {
        case Parity::None:
            return "N";
        case Parity::Even:
            return "E";
        case Parity::Odd:
            return "O";
        case Parity::Mark:
            return "M";
        case Parity::Space:
            return "S";
    }
    // Reached only by a value outside the enumerators listed above, for instance one made by a
    // cast.
    return "?";
}

const char* stopBitsName(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::One:
            return "1";
        case StopBits::OneAndHalf:
            return "1.5";
        case StopBits::Two:
            return "2";
    }
    // As in parityName, a value that no case covers is still printed instead of running off the
    // end.
    return "?";
}

// Covers both forms, "COMn: key=value ..." and "COMn,baud,parity,data,stop", through the one
// parser.
TEST(PortTextTest, AcceptedTextsGiveTheSettingsTheyName) {
    constexpr Parity N = Parity::None;
    constexpr StopBits one = StopBits::One;
    struct Case {
        const char* name;
        std::string_view text;
        PortSettings expected;
    };
    // The row for "COM2: parity=M" shows how left-out keys work: only the parity is given, so
    // 9600, 8 data bits and one stop bit must be filled in. The rate and port rows sit on the
    // limits, 50 and 230400 baud and COM255.
    const Case cases[] = {
        {"the program's COM1 text", "COM1: baud=9600 data=8 parity=N stop=1",
         settings(1, 9600, N, 8, one)},
        {"the program's COM2 text", "COM2: baud=9600 data=8 parity=N stop=1",
         settings(2, 9600, N, 8, one)},
        {"the program's short COM2 text", "COM2,1200,N,8,1", settings(2, 1200, N, 8, one)},
        {"the program's short COM1 text", "COM1,1200,N,8,1", settings(1, 1200, N, 8, one)},
        {"keys in any order", "COM3: stop=2 parity=E data=7 baud=19200",
         settings(3, 19200, Parity::Even, 7, StopBits::Two)},
        {"keys and values in any case", "com4: BAUD=300 Data=5 PARITY=o Stop=1.5",
         settings(4, 300, Parity::Odd, 5, StopBits::OneAndHalf)},
        {"several blanks and tabs between keys", "COM1:  baud=57600 \t data=6",
         settings(1, 57600, N, 6, one)},
        {"no blank after the colon", "COM1:baud=2400", settings(1, 2400, N, 8, one)},
        {"trailing blanks", "COM1: baud=4800  ", settings(1, 4800, N, 8, one)},
        {"left-out keys take 9600 8N1", "COM2: parity=M", settings(2, 9600, Parity::Mark, 8, one)},
        {"no keys at all", "COM2:", settings(2, 9600, N, 8, one)},
        {"space parity", "COM1,110,s,8,1", settings(1, 110, Parity::Space, 8, one)},
        {"short form with 1.5 stop bits", "COM5,50,E,5,1.5",
         settings(5, 50, Parity::Even, 5, StopBits::OneAndHalf)},
        {"the slowest rate", "COM1: baud=50", settings(1, 50, N, 8, one)},
        {"the fastest rate", "COM1,230400,N,8,2", settings(1, 230400, N, 8, StopBits::Two)},
        {"the highest port number", "COM255,9600,N,8,1", settings(255, 9600, N, 8, one)},
        {"a leading zero in the number", "COM01: baud=9600", settings(1, 9600, N, 8, one)},
        {"two-digit port number", "COM12: data=8", settings(12, 9600, N, 8, one)},
    };
    for (const Case& c : cases) {
        const std::optional<PortSettings> parsed = parsePortText(c.text);
        // Must stop the test on an empty result, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value()) << c.name << ": \"" << c.text << "\"";
        EXPECT_EQ(*parsed, c.expected) << c.name << ": \"" << c.text << "\"";
    }
}

// Most rows differ from an accepted text in one detail, so that a row that is accepted points at
// the rule that was lost.
TEST(PortTextTest, RejectedTextsGiveNothing) {
    struct Case {
        const char* reason;
        std::string_view text;
    };
    // Numbers are tried on both sides of their limits: port 0 and 256, 4 and 9 data bits, stop
    // bits 0 and 3. The twenty-digit port number fits no 64-bit integer, so it must be refused as
    // an overflow and not wrapped into the range. The short form takes exactly five fields, none
    // of them empty and with no blanks.
    const Case cases[] = {
        {"empty text", ""},
        {"blanks only", "   "},
        {"no port name", ": baud=9600"},
        {"port name without number", "COM: baud=9600"},
        {"port number 0", "COM0: baud=9600"},
        {"negative port number", "COM-1: baud=9600"},
        {"signed port number", "COM+1: baud=9600"},
        {"port number not a number", "COMx: baud=9600"},
        {"port number above 255", "COM256,9600,N,8,1"},
        {"port number that overflows", "COM99999999999999999999: baud=9600"},
        {"other device name", "LPT1: baud=9600"},
        {"blank before the colon", "COM1 : baud=9600"},
        {"blank before the port name", " COM1: baud=9600"},
        {"missing colon in the mode form", "COM1 baud=9600 data=8 parity=N stop=1"},
        {"unknown key", "COM1: baud=9600 xon=on"},
        {"a key twice", "COM1: baud=9600 data=8 baud=1200"},
        {"a key twice with the same value", "COM1: data=8 data=8"},
        {"baud with no number", "COM1: baud= data=8"},
        {"key without value", "COM1: baud"},
        {"value without key", "COM1: =9600"},
        {"blank around the equals sign", "COM1: baud = 9600"},
        {"unsupported rate", "COM1: baud=9601"},
        {"rate 0", "COM1: baud=0"},
        {"rate with sign", "COM1: baud=+9600"},
        {"rate not a number", "COM1: baud=fast"},
        {"trailing garbage after a value", "COM1: baud=9600x"},
        {"keys run together", "COM1: baud=9600data=8"},
        {"trailing garbage after the keys", "COM1: baud=9600 data=8 ;"},
        {"parity word instead of letter", "COM1: parity=none"},
        {"unknown parity", "COM1: parity=X"},
        {"empty parity", "COM1: parity="},
        {"4 data bits", "COM1: data=4"},
        {"9 data bits", "COM1: data=9"},
        {"stop bits 0", "COM1: stop=0"},
        {"stop bits 3", "COM1: stop=3"},
        {"stop bits 1.0", "COM1: stop=1.0"},
        {"comma separated keys", "COM1: baud=9600,data=8"},
        {"short form with four fields", "COM2,1200,N,8"},
        {"short form with six fields", "COM2,1200,N,8,1,1"},
        {"short form with an empty field", "COM2,1200,,8,1"},
        {"short form with a trailing comma", "COM2,1200,N,8,1,"},
        {"short form with blanks", "COM2, 1200,N,8,1"},
        {"short form with trailing blank", "COM2,1200,N,8,1 "},
        {"short form fields out of order", "COM2,1200,8,N,1"},
        {"short form with an unsupported rate", "COM2,1201,N,8,1"},
        {"short form with a colon", "COM2:1200,N,8,1"},
        {"short form port number 0", "COM0,1200,N,8,1"},
        {"only a port name", "COM1"},
    };
    for (const Case& c : cases) {
        // Not fatal, so one wrongly accepted text does not hide the rows after it. The settings it
        // was read as are then printed by PrintTo.
        EXPECT_EQ(parsePortText(c.text), std::nullopt) << c.reason << ": \"" << c.text << "\"";
    }
}

TEST(WindowPortTextTest, IsTheModeStringOfNineThousandSixHundredBaudEightNOne) {
    EXPECT_EQ(portName(7), "COM7");
    EXPECT_EQ(windowPortText(1), "COM1: baud=9600 data=8 parity=N stop=1");
    // Ties the constant to the text: the highest port is 255, the same limit as the parser's rows.
    EXPECT_EQ(windowPortText(kHighestPortNumber), "COM255: baud=9600 data=8 parity=N stop=1");
    // The round trip: the text made for a window must be one that the parser accepts. An empty
    // optional compares unequal to the settings, so nothing is dereferenced here.
    EXPECT_EQ(parsePortText(windowPortText(2)), settings(2, 9600, Parity::None, 8, StopBits::One));
}

// A bare name is held to a stricter rule than the name at the start of a port text: "COM01" is
// refused here, while parsePortText reads "COM01: baud=9600" as port 1.
TEST(PortNameTest, NamesComOneToTwoHundredFiftyFiveInAnyCase) {
    struct Case {
        std::string_view text;
        // Empty braces in a row make an empty optional, which means that the text is no port name.
        std::optional<int> number;
    };
    const Case cases[] = {
        {"COM1", 1},   {"com2", 2}, {"Com255", 255}, {"COM10", 10}, {"COM256", {}}, {"COM0", {}},
        {"COM01", {}}, {"COM", {}}, {"COM1 ", {}},   {"COM+1", {}}, {"COM1:", {}},  {"COMX", {}},
        {"LPT1", {}},  {"", {}},    {"COM1000", {}}, {"CO1", {}},
    };
    for (const Case& c : cases) {
        // Two optionals are equal when both are empty or both hold the same number, so one
        // comparison serves accepted and refused names.
        EXPECT_EQ(parsePortName(c.text), c.number) << "\"" << c.text << "\"";
    }
}

}  // namespace

// GoogleTest finds this function through the namespace of PortSettings, so it stands outside the
// unnamed namespace. Its declaration before the tests makes it visible where they use it. Port 5
// at 50 baud with even parity, 5 data bits and 1.5 stop bits prints as "COM5,50,E,5,1.5".
void PrintTo(const PortSettings& s, std::ostream* out) {
    *out << "COM" << s.portNumber << "," << s.baud << "," << parityName(s.parity) << ","
         << s.dataBits << "," << stopBitsName(s.stopBits);
}

}  // namespace portlines
