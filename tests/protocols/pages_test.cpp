// SPDX-License-Identifier: MIT
// tarvik-decode's page and the README name every protocol the rows give --protocol.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "protocols/protocols.h"

namespace protocols_test {
namespace {

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The --protocol entry of the page and the README's paragraph on it.
TEST(Rows, ThePagesNameEveryProtocol) {
    const std::string page = textOf(TARVIK_SOURCE_DIR "/packaging/man/tarvik-decode.1");
    const std::string readmeText = textOf(TARVIK_SOURCE_DIR "/README.md");
    ASSERT_FALSE(page.empty());
    ASSERT_NE(readmeText.find("`--protocol NAME`"), std::string::npos);
    const std::string fromOption = readmeText.substr(readmeText.find("`--protocol NAME`"));
    const std::string readme = fromOption.substr(0, fromOption.find("\n\n"));
    const std::string option = page.substr(page.find("\\-\\-protocol"));
    const std::string list = option.substr(0, option.find(".TP"));
    for (const std::string_view name : protocols::protocolNames()) {
        // roff writes a hyphen as "\-" where it may not break; either is the name.
        std::string roff(name);
        for (std::size_t at = roff.find('-'); at != std::string::npos;
             at = roff.find('-', at + 2)) {
            roff.replace(at, 1, "\\-");
        }
        EXPECT_TRUE(list.find(name) != std::string::npos || list.find(roff) != std::string::npos)
            << name << " is not in the --protocol entry of tarvik-decode.1";
        EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in README.md";
    }
}

}  // namespace
}  // namespace protocols_test
