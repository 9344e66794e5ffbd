// SPDX-License-Identifier: MIT
// The window programs' command line: nothing, or --help and --version; anything else is
// refused with its reason.
#include "ui/window_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

TEST(WindowArgumentsTest, TakeNothingButHelpAndVersion) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {{}, ""},
        {{"--fast"}, "unknown option --fast"},
        {{"-platform"}, "unknown option -platform"},  // Qt takes its own out first
        {{"capture.txt"}, "the window opens no file: \"capture.txt\""},
        {{"--version=2"}, "--version takes no value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowArgumentsError(WindowProgram::Tarvik, c.arguments), c.error)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(windowArgumentsError(WindowProgram::Demo, c.arguments), c.error)
            << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(options::usageText(windowProgram(WindowProgram::Demo)).substr(0, 19),
              "Usage: tarvik-demo\n");
    EXPECT_EQ(options::versionText(windowProgram(WindowProgram::Tarvik)).substr(0, 7), "tarvik ");
}

}  // namespace
}  // namespace ui
