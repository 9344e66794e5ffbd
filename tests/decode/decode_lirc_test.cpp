// SPDX-License-Identifier: MIT
// tarvik-decode --lirc on a device double and a sysfs tree of the test's own: the first
// receiver taken by default and named with its driver, a press printed from the words, a
// receiver that goes away ending with what it had and "DEVICE went away (REASON)", the
// driver's overflows said, and a device that does not open refused with the reason.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decode/decode_program.h"
#include "support/lirc_words.h"
#include "support/rc_tree.h"
#include "support/temp_folder.h"

namespace decode {
namespace {

using tarvik_test::kOverflow;
using tarvik_test::pulse;
using tarvik_test::rc5Words;
using tarvik_test::space;
using tarvik_test::timeout;
using tarvik_test::Words;
using tarvik_test::operator+;

struct Decoded {
    int status = 0;
    std::string out;
    std::string err;
};

Decoded decodeWith(const std::vector<std::string>& arguments,
                   const std::vector<tarvik_test::WordDevice::Batch>& batches,
                   const std::string& openFailure = {}) {
    const tarvik_test::TempFolder sys;
    tarvik_test::addRcReceiver(sys.path(), "rc0", "rc-5 nec rc-6 [lirc]", "DRV_NAME=rc-loopback\n",
                               "lirc0");
    const ParsedArguments parsed = parseArguments(arguments);
    EXPECT_TRUE(parsed.options) << parsed.error;
    std::vector<std::string> opened;
    const reading::LircOpener open = [&](const std::string& path) {
        opened.push_back(path);
        if (!openFailure.empty()) {
            throw capture::LircError(openFailure);
        }
        auto device = std::make_unique<tarvik_test::WordDevice>();
        device->devicePath = path;
        for (const tarvik_test::WordDevice::Batch& batch : batches) {
            device->batches.push_back(batch);
        }
        return device;
    };
    std::ostringstream out;
    std::ostringstream err;
    const std::atomic<bool> stop{false};
    Decoded run;
    run.status = decodeLirc(*parsed.options, open, sys.path(), {out, err, stop});
    run.out = out.str();
    run.err = err.str();
    EXPECT_EQ(opened, std::vector<std::string>{"/dev/lirc0"});
    return run;
}

TEST(DecodeLirc, ListensToTheFirstReceiverUntilItGoesAway) {
    const Decoded run = decodeWith({"--lirc", "--format", "csv"},
                                   {{rc5Words() + Words{timeout(60'000)}, 0}, {{}, ENODEV}});
    EXPECT_EQ(run.status, kExitBadArgument);
    EXPECT_NE(run.out.find(",RC-5,1,5,12,"), std::string::npos) << run.out;
    EXPECT_EQ(run.err,
              "tarvik-decode: listening to rc-loopback (rc0, /dev/lirc0); kernel decoders: off "
              "(Ctrl-C ends)\n"
              "tarvik-decode: /dev/lirc0 went away (No such device)\n");
}

TEST(DecodeLirc, EndsAtItsTimeAndSaysTheDriversOverflows) {
    const Decoded run =
        decodeWith({"--lirc=/dev/lirc0", "--seconds", "30"},
                   {{rc5Words() + Words{timeout(60'000), kOverflow, timeout(60'000)}, 0}});
    EXPECT_EQ(run.status, kExitFound);
    EXPECT_NE(run.out.find("RC-5"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("tarvik-decode: 1 overflow of the receiver: its driver lost samples "
                           "there\n"),
              std::string::npos)
        << run.err;
}

TEST(DecodeLirc, ADeviceThatDoesNotOpenIsRefusedWithTheReason) {
    const std::string why =
        "/dev/lirc0: no permission to read it (Permission denied): it belongs to the group "
        "\"video\"; add yourself to that group (sudo usermod -aG video $USER) and log in again";
    const Decoded run = decodeWith({"--lirc"}, {}, why);
    EXPECT_EQ(run.status, kExitBadArgument);
    EXPECT_EQ(run.err, "tarvik-decode: " + why + "\n");
    EXPECT_EQ(run.out, "");
}

TEST(DecodeLirc, TheOptionGoesWithNoOtherSource) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--lirc", "--demo"},
         "listen to one of a port, the demo, a sound device or a kernel IR receiver"},
        {{"--lirc", "--audio"},
         "listen to one of a port, the demo, a sound device or a kernel IR receiver"},
        {{"--lirc", "--", "a.vcd"}, "decode files or listen to a port, not both"},
        {{"--lirc", "--channel", "2"},
         "--channel picks a line of a capture file or a sound's channel"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseArguments(c.arguments).error, c.error) << c.arguments.front();
    }
    EXPECT_EQ(parseArguments({"--lirc", "/dev/lirc3"}).options->lircDevice, "/dev/lirc3");
    EXPECT_EQ(parseArguments({"--lirc"}).options->lircDevice, "");
}

}  // namespace
}  // namespace decode
