// SPDX-License-Identifier: MIT
// Remote files written through the safe writer: every kind of target a writer meets.
#include <gtest/gtest.h>

#include <string>

#include "remotes/formats.h"
#include "remotes/remote_file.h"
#include "support/target_kinds.h"

namespace {

using remotes::Code;
using remotes::Format;
using remotes::Remote;

TEST(RemoteFileWriter, EveryKindOfTarget) {
    const Remote remote{"TV", {{"K", Code{"NECext", 0x6B86, 0x3412, {}, {}}, {}}}};
    const std::string text = remotes::writeRemote(remote, Format::Flipper).text;
    ASSERT_EQ(text,
              "Filetype: IR signals file\nVersion: 1\n# \nname: K\ntype: parsed\nprotocol: NECext\n"
              "address: 86 6B 00 00\ncommand: 12 34 00 00\n");
    const tarvik_test::TargetKindsReport report = tarvik_test::checkTargetKinds(
        {".ir", [&text](const std::string& path) { remotes::writeRemoteFile(path, text); },
         [&text](const std::string& path) {
             const std::string back = remotes::readFileText(path);
             const Remote read = remotes::readRemote(back, Format::Flipper, "TV");
             return back == text && read.keys.size() == 1 && read.keys[0].name == "K";
         }});
    EXPECT_TRUE(report.failures.empty()) << report.text();
}

}  // namespace
