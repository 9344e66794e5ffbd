// SPDX-License-Identifier: MIT
// The program tarvik-decode end to end: files in each output format, exit statuses, output
// that cannot be written, the demo listened to live, a capture saved and read again, a
// signal ending a capture with its file complete, a pseudo-terminal as the port, and
// captures of every protocol named with their fields, one protocol kept, and sigrok-cli's
// NEC and RC-6 decoders as the peer.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "capture/files.h"
#include "demo/virtual_remote.h"
#include "protocols/encoders.h"
#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"
#include "tarvik/version.h"
#include "trace/trace_text.h"

namespace {

using tarvik_test::lines;
using tarvik_test::readAll;
using tarvik_test::waitFor;
using Result = tarvik_test::ProgramResult;
using Child = tarvik_test::StartedProgram;

// tarvik-decode with these arguments, its output on pipes (or on the file outPath).
tarvik_test::ProgramRun decode(const std::vector<std::string>& arguments,
                               const std::vector<std::pair<std::string, std::string>>& variables,
                               const char* outPath) {
    std::vector<std::string> argv = {TARVIK_DECODE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return {argv, variables, outPath};
}

Child start(const std::vector<std::string>& arguments) {
    return tarvik_test::startProgram(decode(arguments, {}, nullptr));
}

Result run(const std::vector<std::string>& arguments,
           const std::vector<std::pair<std::string, std::string>>& variables = {},
           const char* outPath = nullptr) {
    return tarvik_test::runProgram(decode(arguments, variables, outPath));
}

std::string text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

class TarvikDecode : public testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvik-decode-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A trace text of the window's kind: a held key (3 frames), then the same key again.
    std::string pressesFile(bool invert = false) {
        portlines::Timeline line;
        line.add(portlines::kIdleLevel, 300'000.0);
        const auto press = [&line](const rc5::Frame& frame, int frames) {
            for (int i = 0; i < frames; ++i) {
                const std::int64_t startNs = line.endNs();
                rc5::appendFrame(line, frame, {});
                const double usedUs = static_cast<double>(line.endNs() - startNs) / 1'000.0;
                line.add(portlines::kIdleLevel,
                         i + 1 < frames
                             ? static_cast<double>(rc5::kRepeatPeriodNs) / 1'000.0 - usedUs
                             : 400'000.0);
            }
        };
        press({1, 5, 12}, 3);
        press({0, 5, 12}, 1);
        std::string trace;
        for (const auto& segment : line.segments()) {
            const std::int16_t level =
                invert ? static_cast<std::int16_t>(1 - segment.level) : segment.level;
            trace::appendTraceLine(
                trace, level, static_cast<std::int32_t>((segment.endNs - segment.startNs) / 1'000));
        }
        return write("presses.txt", trace);
    }

    std::string write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::filesystem::path folder_;
};

TEST_F(TarvikDecode, PrintsEachKeyPressAndASummary) {
    const Result result = run({pressesFile()});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto shown = lines(result.out);
    ASSERT_EQ(shown.size(), 4u) << result.out;
    EXPECT_EQ(shown[0],
              "      start  protocol  toggle  address  command  repeats  errors  valid  extra");
    EXPECT_EQ(shown[1], "    0.300 s  RC-5           1        5       12        2       0      -");
    EXPECT_EQ(shown[2].substr(11), "  RC-5           0        5       12        0       0      -");
    EXPECT_EQ(shown[3].rfind("2 key presses, 4 frames, ", 0), 0u) << shown[3];
}

TEST_F(TarvikDecode, WritesCsvAndJsonLines) {
    const std::string file = pressesFile();
    const Result csv = run({"--format", "csv", file});
    EXPECT_EQ(csv.status, 0);
    const auto rows = lines(csv.out);
    ASSERT_EQ(rows.size(), 3u) << csv.out;
    EXPECT_EQ(rows[0],
              "start_us,end_us,protocol,toggle,address,command,repeats,errors,valid,extra,summary,key");
    EXPECT_EQ(rows[1].rfind("300000,", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find(",RC-5,1,5,12,2,"), std::string::npos) << rows[1];
    EXPECT_NE(csv.err.find("2 key presses"), std::string::npos);  // the summary, apart

    const Result jsonl = run({"--format=jsonl", file});
    EXPECT_EQ(jsonl.status, 0);
    const auto objects = lines(jsonl.out);
    ASSERT_EQ(objects.size(), 3u) << jsonl.out;
    EXPECT_EQ(objects[0].rfind("{\"start_us\":300000,\"end_us\":", 0), 0u) << objects[0];
    EXPECT_NE(objects[0].find("\"protocol\":\"RC-5\",\"toggle\":1,\"address\":5,"
                              "\"address_hex\":\"0x05\",\"command\":12,\"command_hex\":\"0x0C\","
                              "\"repeats\":2,\"errors\":[],\"valid\":null}"),
              std::string::npos)
        << objects[0];
    EXPECT_EQ(objects[2].rfind("{\"summary\":{\"key_presses\":2,\"frames\":4,", 0), 0u)
        << objects[2];
}

TEST_F(TarvikDecode, DecodesAnInvertedLine) {
    const Result result = run({"--format", "csv", pressesFile(true)});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find(",RC-5,1,5,12,2,"), std::string::npos) << result.out;
}

TEST_F(TarvikDecode, PrintsTheLevelsAsTraceText) {
    const std::string file = pressesFile();
    const Result result = run({"--levels", file});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, text(file));  // a clean line: the levels as recorded
    const Result raw = run({"--raw", file});
    EXPECT_EQ(raw.out, text(file));
}

struct StatusCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* message;  // on standard error
};

void PrintTo(const StatusCase& c, std::ostream* out) {
    *out << c.name;
}

class TarvikDecodeStatus : public TarvikDecode, public testing::WithParamInterface<StatusCase> {};

TEST_P(TarvikDecodeStatus, ExitsWithItsStatusAndSaysWhy) {
    const StatusCase& c = GetParam();
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
        if (argument == "QUIET") {
            std::string quiet;
            trace::appendTraceLine(quiet, 1, 2'000'000);
            argument = write("quiet.txt", quiet);
        }
    }
    const Result result = run(arguments);
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    if (c.status == 2) {
        EXPECT_EQ(result.out, "");  // nothing but the message
    }
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, TarvikDecodeStatus,
    testing::Values(
        StatusCase{"NoKeyPress", {"QUIET"}, 1, ""},
        StatusCase{"MissingFile", {"/nonexistent/capture.vcd"}, 2, "/nonexistent/capture.vcd"},
        StatusCase{"NothingToDecode", {}, 2, "name a capture file"},
        StatusCase{"UnknownOption", {"--fast"}, 2, "unknown option --fast"},
        StatusCase{"BadFormat", {"--format", "xml", "QUIET"}, 2, "text, csv or jsonl"},
        StatusCase{"BadPort", {"--port", "LPT1"}, 2, "is not a port"},
        StatusCase{"BadSeconds", {"--demo", "--seconds", "0"}, 2, "--seconds takes"},
        StatusCase{"SecondsForAFile", {"--seconds", "3", "QUIET"}, 2, "--seconds is for"},
        StatusCase{"FilesAndPort", {"--port", "COM1", "QUIET"}, 2, "not both"},
        StatusCase{"PortNotThere", {"--port", "COM1", "--seconds", "1"}, 2, "COM1 not available"}),
    [](const testing::TestParamInfo<StatusCase>& param) { return std::string(param.param.name); });

TEST_F(TarvikDecode, FailsWhenTheOutputCannotBeWritten) {
    const Result result = run({pressesFile()}, {}, "/dev/full");
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("tarvik-decode: cannot write the output: "), std::string::npos)
        << result.err;
}

TEST(TarvikDecodeInfo, ShowsHelpAndVersion) {
    const Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tarvik-decode"), std::string::npos);
    const Result version = run({"--version"});
    EXPECT_EQ(version.out, std::string("tarvik-decode ") + tarvik::kVersion + "\n");
}

// The demo's remote presses its first key 1.5 s after the open: address 5, command 12,
// toggle 1, and its repeat. Saved, the capture reads back to the same press.
TEST_F(TarvikDecode, ListensToTheDemoAndSavesWhatItHeard) {
    const std::string saved = (folder_ / "demo.txt").string();
    const Result live = run({"--demo", "--seconds", "2", "--format", "csv", "--save", saved});
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_NE(live.out.find(",RC-5,1,5,12,1,"), std::string::npos) << live.out;
    EXPECT_NE(live.err.find("0 levels dropped"), std::string::npos) << live.err;

    const Result again = run({"--format", "csv", saved});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(",RC-5,1,5,12,1,"), std::string::npos) << again.out;
}

// A signal while listening ends the capture cleanly: the press found is printed, the summary
// follows and the saved file is complete.
TEST_F(TarvikDecode, EndsCleanlyOnASignal) {
    const std::string saved = (folder_ / "stopped.txt").string();
    const Child child = start({"--demo", "--format", "jsonl", "--save", saved});
    std::string out;
    char buffer[256];
    ssize_t got = 0;
    while (out.find('\n') == std::string::npos &&
           (got = read(child.out, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
    }
    kill(child.pid, SIGTERM);
    out += readAll(child.out);
    readAll(child.err);
    EXPECT_EQ(waitFor(child.pid), 0);
    EXPECT_NE(out.find("\"summary\""), std::string::npos) << out;
    const Result again = run({"--format", "csv", saved});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find(",RC-5,1,5,12,1,"), std::string::npos) << again.out;
}

// The frames of a run's CSV output: each press as often as it was sent.
std::vector<std::string> framesOfCsv(const std::string& csv) {
    std::vector<std::string> frames;
    for (const std::string& row : lines(csv)) {
        std::vector<std::string> cells;
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, ',');) {
            cells.push_back(cell);
        }
        if (cells.size() < 7 || cells[2] != "RC-5") {
            continue;
        }
        for (int i = 0; i <= std::stoi(cells[6]); ++i) {
            frames.push_back(cells[3] + " " + cells[4] + " " + cells[5]);
        }
    }
    return frames;
}

// The frames sigrok-cli's RC-5 decoder reads on a channel: toggle, address, command.
std::vector<std::string> sigrokFrames(const std::string& file, const std::string& channel,
                                      const std::filesystem::path& folder) {
    const std::string fields = (folder / "fields.txt").string();
    const std::string command = "sigrok-cli -i '" + file + "' -P ir_rc5:ir='" + channel +
                                "' -A ir_rc5=fields > '" + fields + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> frames;
    std::string frame;
    for (const std::string& line : lines(text(fields))) {
        const auto value = [&line](const std::string& name) {
            const std::size_t at = line.find(name + ": ");
            if (at == std::string::npos) {
                return std::string();
            }
            std::istringstream in(line.substr(at + name.size() + 2));
            std::string number;
            in >> number;
            return number;
        };
        if (const std::string toggle = value("Togglebit"); !toggle.empty()) {
            frame = toggle;
        } else if (const std::string address = value("Address"); !address.empty()) {
            frame += " " + address;
        } else if (const std::string code = value("Command"); !code.empty()) {
            frames.push_back(frame + " " + code);
        }
    }
    return frames;
}

// A session laid out as sigrok itself writes it (converted by sigrok-cli: deflated chunks,
// three channels, the receiver on the last): tarvik-decode reads the same frames as
// sigrok-cli's own RC-5 decoder, on the channel it finds by itself and on the one named.
TEST_F(TarvikDecode, ReadsTheSameFramesAsSigrokCli) {
    if (std::system("sigrok-cli --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli): the peer "
                        "check is skipped";
    }
    const demo::VirtualRemote remote;
    std::string vcd =
        "$timescale 1 us $end\n$scope module probe $end\n$var wire 1 ! D0 $end\n"
        "$var wire 1 \" D1 $end\n$var wire 1 # IR $end\n$upscope $end\n$enddefinitions $end\n"
        "#0\n$dumpvars\n0!\n1\"\n1#\n$end\n";
    constexpr std::int64_t kEndNs = 5'000'000'000;
    std::int64_t timeNs = 0;
    while (timeNs < kEndNs) {
        const demo::VirtualRemote::Span span = remote.spanAt(timeNs);
        timeNs = std::min(span.endNs, kEndNs);
        const std::int16_t next = remote.levelAt(timeNs);
        if (next != span.level || timeNs == kEndNs) {
            vcd += "#" + std::to_string(timeNs / 1'000) + "\n" +
                   (timeNs == kEndNs ? "" : std::to_string(next) + "#\n");
        }
    }
    const std::string vcdFile = write("three.vcd", vcd);
    const std::string session = (folder_ / "three.sr").string();
    ASSERT_EQ(std::system(("sigrok-cli -i '" + vcdFile + "' -o '" + session + "' 2>&1").c_str()),
              0);

    const std::vector<std::string> expected = sigrokFrames(session, "IR", folder_);
    ASSERT_EQ(expected.size(), 4u);  // two presses, each a frame and its repeat
    EXPECT_EQ(expected.front(), "1 5 12");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--format", "csv", session},
          std::vector<std::string>{"--format", "csv", "--channel", "IR", session},
          std::vector<std::string>{"--format", "csv", "--channel", "3", session}}) {
        const Result result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(framesOfCsv(result.out), expected) << result.out;
    }
}

// A pseudo-terminal as COM1: its modem lines cannot be read, so the line rests and nothing
// is found; the capture runs its seconds and ends. The port is polled on the real clock: its
// last poll may come a little after the second is over on a busy machine.
TEST_F(TarvikDecode, ListensToAPortUntilItsSecondsAreOver) {
    tarvik_test::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok()) << terminal.error();
    const Result result =
        run({"--port", "COM1", "--seconds", "1"}, {{"TARVIK_COM1", terminal.slavePath()}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(std::regex_search(
        result.out, std::regex("\n0 key presses, 0 frames, 1 level in 1\\.0[0-9]{2} s, 0 levels "
                               "dropped\n")))
        << result.out;
}

// A capture of one protocol's key, held for three frames, and what tarvik-decode's jsonl
// says of it from "protocol" on.
struct ProtocolFileCase {
    std::string name;
    std::string extension;
    std::function<void(protocols::LevelWriter&, bool first)> send;
    std::int64_t periodNs;
    std::string expected;
};

void PrintTo(const ProtocolFileCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr std::int64_t kMs = 1'000'000;

// Quiet line, the key held for `frames` frames at its period, quiet line.
std::vector<capture::Level> heldKey(
    const std::function<void(protocols::LevelWriter&, bool first)>& send, std::int64_t periodNs,
    int frames, protocols::LevelWriter& w) {
    w.idle(100 * kMs);
    for (int i = 0; i < frames; ++i) {
        const std::int64_t startNs = w.nowNs();
        send(w, i == 0);
        w.idle(i + 1 < frames ? startNs + periodNs - w.nowNs() : 300 * kMs);
    }
    return w.levels();
}

void writeCapture(const std::string& path, const std::vector<capture::Level>& levels) {
    const std::unique_ptr<capture::CaptureWriter> writer =
        capture::createCaptureFile(path, capture::CaptureInfo{"file", "ir", 1'000});
    for (const capture::Level& level : levels) {
        writer->append(level);
    }
    writer->commit();
}

class TarvikDecodeProtocols : public TarvikDecode,
                              public testing::WithParamInterface<ProtocolFileCase> {};

TEST_P(TarvikDecodeProtocols, NamesTheProtocolWithItsFields) {
    const ProtocolFileCase& c = GetParam();
    protocols::LevelWriter w({1.04, 60'000});
    const std::string file = (folder_ / ("held" + c.extension)).string();
    writeCapture(file, heldKey(c.send, c.periodNs, 3, w));
    const Result result = run({"--format", "jsonl", file});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto objects = lines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    const std::size_t at = objects[0].find("\"protocol\":");
    ASSERT_NE(at, std::string::npos) << objects[0];
    EXPECT_EQ(objects[0].substr(at), c.expected);
}

std::vector<ProtocolFileCase> protocolFileCases() {
    using namespace protocols;
    // The fields as numbers and in hex, each hex digit four bits of the field.
    const auto fields = [](const std::string& protocol, const std::string& toggle, int address,
                           const std::string& addressHex, int command,
                           const std::string& commandHex, const std::string& rest) {
        return "\"protocol\":\"" + protocol + "\",\"toggle\":" + toggle +
               ",\"address\":" + std::to_string(address) + ",\"address_hex\":\"" + addressHex +
               "\",\"command\":" + std::to_string(command) + ",\"command_hex\":\"" + commandHex +
               "\",\"repeats\":2,\"errors\":[]," + rest + "}";
    };
    return {
        {"Nec", ".vcd",
         [](LevelWriter& w, bool first) { first ? appendNec(w, 0x40, 0x12) : appendNecRepeat(w); },
         108 * kMs, fields("NEC", "null", 0x40, "0x40", 0x12, "0x12", "\"valid\":true")},
        {"NecExtended", ".sr",
         [](LevelWriter& w, bool first) {
             first ? appendNec(w, 0xABCD, 0x99) : appendNecRepeat(w);
         },
         108 * kMs, fields("NECext", "null", 0xABCD, "0xABCD", 0x99, "0x99", "\"valid\":true")},
        {"Samsung", ".txt", [](LevelWriter& w, bool) { appendSamsung(w, 0x07, 0x02); }, 108 * kMs,
         fields("Samsung", "null", 0x07, "0x07", 0x02, "0x02", "\"valid\":true")},
        {"Sony12", ".vcd", [](LevelWriter& w, bool) { appendSony(w, 12, 0x15, 0x01); }, 45 * kMs,
         fields("Sony12", "null", 0x01, "0x01", 0x15, "0x15", "\"valid\":null")},
        {"Sony20", ".sr", [](LevelWriter& w, bool) { appendSony(w, 20, 0x01, 0x02, 0x03); },
         45 * kMs,
         fields("Sony20", "null", 0x02, "0x02", 0x01, "0x01",
                "\"valid\":null,\"extra\":3,\"extra_hex\":\"0x03\"")},
        {"Jvc", ".txt", [](LevelWriter& w, bool first) { appendJvc(w, 0x03, 0x17, first); },
         55 * kMs, fields("JVC", "null", 0x03, "0x03", 0x17, "0x17", "\"valid\":null")},
        {"Kaseikyo", ".vcd", [](LevelWriter& w, bool) { appendKaseikyo(w, 0x2002, 0x123, 0x45); },
         130 * kMs,
         fields("Kaseikyo", "null", 0x123, "0x123", 0x45, "0x45",
                "\"valid\":true,\"extra\":8194,\"extra_hex\":\"0x2002\"")},
        {"Rc6", ".sr", [](LevelWriter& w, bool) { appendRc6(w, 1, {}, 0x03, 0x04); }, 106'667'000,
         fields("RC-6", "1", 0x03, "0x03", 0x04, "0x04", "\"valid\":null")},
        {"Rc6A", ".vcd", [](LevelWriter& w, bool) { appendRc6(w, 0, 0x800F, 0x84, 0x0D); },
         106'667'000,
         fields("RC-6A", "1", 0x04, "0x04", 0x0D, "0x0D",
                "\"valid\":null,\"extra\":32783,\"extra_hex\":\"0x800F\"")},
        {"Rc5x", ".txt", [](LevelWriter& w, bool) { appendRc5x(w, 1, 7, 99); },
         rc5::kRepeatPeriodNs, fields("RC-5X", "1", 7, "0x07", 99, "0x63", "\"valid\":null")},
        {"Rc5", ".sr", [](LevelWriter& w, bool) { appendRc5x(w, 0, 5, 12); }, rc5::kRepeatPeriodNs,
         fields("RC-5", "0", 5, "0x05", 12, "0x0C", "\"valid\":null")},
        {"Unknown", ".vcd",
         [](LevelWriter& w, bool) {
             w.burst(3'000'000);
             w.space(1'000'000);
             for (const bool one : {true, false, true, true, false, true}) {
                 w.burst(one ? 1'200'000 : 600'000);
                 w.space(600'000);
             }
             w.burst(600'000);
         },
         60 * kMs,
         // At the remote's clock 4 % fast and bursts 60 µs wide; the stop burst is a 0.
         fields("unknown", "null", 0, "0x0", 0x5A, "0x5A",
                "\"valid\":null,\"summary\":\"pulse width, unit 624 µs, 7 bits 0x5A, leader "
                "3180 µs burst, 980 µs space\"")},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, TarvikDecodeProtocols, testing::ValuesIn(protocolFileCases()),
                         [](const testing::TestParamInfo<ProtocolFileCase>& param) {
                             return param.param.name;
                         });

// Presses of three remotes in one capture; --protocol keeps one protocol or one family, in
// any case; a name it does not know is a bad argument that lists the names.
TEST_F(TarvikDecode, KeepsTheProtocolAsked) {
    protocols::LevelWriter w;
    heldKey([](protocols::LevelWriter& o, bool) { protocols::appendNec(o, 0x40, 0x12); }, 108 * kMs,
            1, w);
    heldKey([](protocols::LevelWriter& o, bool) { protocols::appendSony(o, 12, 0x15, 0x01); },
            45 * kMs, 2, w);
    heldKey([](protocols::LevelWriter& o, bool) { protocols::appendNec(o, 0xABCD, 0x99); },
            108 * kMs, 1, w);
    const std::vector<capture::Level> levels =
        heldKey([](protocols::LevelWriter& o, bool) { protocols::appendRc5x(o, 1, 5, 12); },
                rc5::kRepeatPeriodNs, 1, w);
    const std::string file = (folder_ / "three.vcd").string();
    writeCapture(file, levels);

    const auto protocolsOf = [](const std::string& csv) {
        std::vector<std::string> names;
        for (const std::string& row : lines(csv)) {
            std::istringstream in(row);
            std::string cell;
            for (int i = 0; i < 3 && std::getline(in, cell, ','); ++i) {
            }
            names.push_back(cell);
        }
        return names;
    };
    const Result all = run({"--format", "csv", file});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(protocolsOf(all.out),
              (std::vector<std::string>{"protocol", "NEC", "Sony12", "NECext", "RC-5"}));
    const Result nec = run({"--format", "csv", "--protocol", "nec", file});
    EXPECT_EQ(nec.status, 0) << nec.err;
    EXPECT_EQ(protocolsOf(nec.out), (std::vector<std::string>{"protocol", "NEC", "NECext"}));
    EXPECT_NE(nec.err.find("2 key presses, 2 frames"), std::string::npos) << nec.err;
    const Result sony = run({"--format", "csv", "--protocol=SONY12", file});
    EXPECT_EQ(protocolsOf(sony.out), (std::vector<std::string>{"protocol", "Sony12"}));
    const Result none = run({"--protocol", "JVC", file});
    EXPECT_EQ(none.status, 1) << none.err;
    const Result unknown = run({"--protocol", "Motorola", file});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown protocol \"Motorola\": name one of RC-5, RC-5X, RC-6"),
              std::string::npos)
        << unknown.err;
}

// Every number after "label: " in sigrok's annotations, in order (hex, as sigrok writes them).
std::vector<std::uint32_t> sigrokNumbers(const std::string& output, const std::string& label) {
    std::vector<std::uint32_t> numbers;
    const std::regex pattern(label + R"(: (?:0x)?([0-9A-Fa-f]+)\b)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        numbers.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str(), nullptr, 16)));
    }
    return numbers;
}

// A column of tarvik-decode's CSV output as numbers.
std::vector<std::uint32_t> csvNumbers(const std::string& csv, int column) {
    std::vector<std::uint32_t> numbers;
    for (const std::string& row : lines(csv)) {
        std::istringstream in(row);
        std::string cell;
        for (int i = 0; i <= column && std::getline(in, cell, ','); ++i) {
        }
        if (!cell.empty() && std::isdigit(static_cast<unsigned char>(cell.front())) != 0) {
            // Decimal, or hex as NEC's fields are written.
            numbers.push_back(static_cast<std::uint32_t>(std::stoul(cell, nullptr, 0)));
        }
    }
    return numbers;
}

// sigrok-cli's NEC and RC-6 decoders read the same addresses and commands as tarvik-decode
// in a capture tarvik writes.
TEST_F(TarvikDecode, ReadsNecAndRc6AsSigrokCliDoes) {
    if (std::system("sigrok-cli --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli): the peer "
                        "check is skipped";
    }
    struct Peer {
        std::string decoder;
        std::string commandLabel;
        std::function<void(protocols::LevelWriter&, std::uint32_t, std::uint32_t)> send;
        std::int64_t periodNs;
    };
    const std::vector<Peer> peers{
        {"ir_nec", "Command",
         [](protocols::LevelWriter& w, std::uint32_t a, std::uint32_t c) {
             protocols::appendNec(w, a, c);
         },
         108 * kMs},
        // sigrok's RC-6 decoder needs an edge after the last bit: commands ending in a 0.
        {"ir_rc6", "Data",
         [](protocols::LevelWriter& w, std::uint32_t a, std::uint32_t c) {
             protocols::appendRc6(w, static_cast<int>(c & 1), {}, a, c & ~1u);
         },
         106'667'000},
    };
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> keys{
        {0x40, 0x12}, {0x00, 0xFE}, {0xFF, 0x01}, {0x5A, 0xA4}};
    for (const Peer& peer : peers) {
        protocols::LevelWriter w({0.97, 80'000});
        w.idle(100 * kMs);
        for (const auto& [address, command] : keys) {
            peer.send(w, address, command);
            w.idle(300 * kMs);
        }
        const std::string file = (folder_ / (peer.decoder + ".vcd")).string();
        writeCapture(file, w.levels());
        const std::string annotations = (folder_ / (peer.decoder + ".txt")).string();
        const std::string command = "timeout 60 sigrok-cli -i '" + file + "' -P " + peer.decoder +
                                    " -A " + peer.decoder + " > '" + annotations + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string output = text(annotations);
        const Result ours = run({"--format", "csv", file});
        EXPECT_EQ(ours.status, 0) << ours.err;
        ASSERT_EQ(csvNumbers(ours.out, 4).size(), keys.size()) << ours.out;
        EXPECT_EQ(sigrokNumbers(output, "Address"), csvNumbers(ours.out, 4)) << peer.decoder << "\n"
                                                                             << output << ours.out;
        EXPECT_EQ(sigrokNumbers(output, peer.commandLabel), csvNumbers(ours.out, 5))
            << peer.decoder << "\n"
            << output << ours.out;
    }
}

}  // namespace
