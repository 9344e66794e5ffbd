// SPDX-License-Identifier: MIT
// UTF-8 and UTF-16 for the wide Win32 calls: letters beyond ASCII, characters beyond the
// basic plane (a surrogate pair), and bytes that are no UTF-8.
#include "portlines/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace portlines {
namespace {

struct TextCase {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

TEST(WideTextTest, ConvertsBothWays) {
    const TextCase cases[] = {
        {"empty", "", L""},
        {"ASCII", "COM1: baud=9600", L"COM1: baud=9600"},
        {"a micro sign", "300 \xC2\xB5s", L"300 \x00B5s"},
        {"German",
         "Taste dr\xC3\xBC"
         "cken",
         L"Taste dr\x00FC"
         L"cken"},
        {"a surrogate pair", "\xF0\x9F\x93\xA1", L"\xD83D\xDCE1"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(widen(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(narrow(c.utf16), c.utf8) << c.name;
    }
}

TEST(WideTextTest, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
    EXPECT_EQ(widen("a\xFF"
                    "b"),
              L"a\xFFFD"
              L"b");
    EXPECT_EQ(narrow(std::wstring(L"a\xD800"
                                  L"b")),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
}  // namespace portlines
