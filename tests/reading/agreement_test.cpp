// SPDX-License-Identifier: MIT
// The programs agree: for every kind of source (trace text, VCD, a sigrok session without
// and with the carrier inside its bursts sampled at 1, 8 and 16 MHz, a sound file, the demo
// live and a pseudo-terminal live) tarvik-decode's JSON lines, the scope's key-press list
// (through the scope's model, no window) and tarvik-check's list of key presses give the
// same presses with the same fields, repeats, checks and error marks. The captures are made
// here: the protocols' encoders, a frame damaged on purpose, the carrier added by the test.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_file.h"
#include "capture/files.h"
#include "capture/live.h"
#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/protocols.h"
#include "rc5/protocol.h"
#include "reading/files.h"
#include "reading/port_source.h"
#include "reading/ports.h"
#include "scope/session.h"
#include "support/audio_model.h"
#include "support/capture_levels.h"
#include "support/program_run.h"
#include "support/pseudo_terminal.h"

namespace {

using tarvik_test::lines;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kHalfBitNs = 889'000;
constexpr double kCarrierPeriodNs = 1e9 / 38'000.0;
constexpr double kCarrierOnNs = kCarrierPeriodNs / 3.0;
constexpr std::chrono::milliseconds kPoll{50};

// An RC-5 frame whose given bit has a second half 1.9 times too long: the window's decoder
// marks it, and the frames after it.
void appendDamagedRc5(protocols::LevelWriter& w, std::uint32_t address, std::uint32_t command,
                      int damagedBit) {
    std::vector<int> bits{1, 1, 0};
    for (int i = rc5::kAddressBits - 1; i >= 0; --i) {
        bits.push_back(static_cast<int>((address >> i) & 1U));
    }
    for (int i = rc5::kCommandBits - 1; i >= 0; --i) {
        bits.push_back(static_cast<int>((command >> i) & 1U));
    }
    for (std::size_t i = 0; i < bits.size(); ++i) {
        const std::int64_t second =
            static_cast<int>(i) == damagedBit ? kHalfBitNs * 19 / 10 : kHalfBitNs;
        if (bits[i] == 1) {
            w.space(kHalfBitNs);
            w.burst(second);
        } else {
            w.burst(kHalfBitNs);
            w.space(second);
        }
    }
}

// Three remotes in one capture: an RC-5 key held for three frames, a NEC key held with two
// repeat codes, and an RC-5 frame damaged; quiet line between them.
std::vector<capture::Level> threeRemotes() {
    protocols::LevelWriter w;
    w.idle(100 * kMs);
    for (int i = 0; i < 3; ++i) {
        const std::int64_t startNs = w.nowNs();
        protocols::appendRc5x(w, 1, 5, 12);
        w.idle(startNs + rc5::kRepeatPeriodNs - w.nowNs());
    }
    w.idle(150 * kMs);
    for (int i = 0; i < 3; ++i) {
        const std::int64_t startNs = w.nowNs();
        i == 0 ? protocols::appendNec(w, 0x40, 0x12) : protocols::appendNecRepeat(w);
        w.idle(startNs + protocols::rowNamed("NEC")->repeat.periodNs - w.nowNs());
    }
    w.idle(150 * kMs);
    appendDamagedRc5(w, 21, 42, 8);
    w.idle(300 * kMs);
    return w.levels();
}

// A press in words that every program's output gives: its start to the millisecond (left out
// where the programs' captures start apart), protocol, fields, repeats, check and error marks
// (to the microsecond).
std::string pressText(std::int64_t startUs, bool withStart, const std::string& protocol,
                      std::optional<int> toggle, std::uint32_t address, std::uint32_t command,
                      std::optional<std::uint32_t> extra, int repeats, std::optional<bool> valid,
                      const std::string& summary, const std::string& errors) {
    std::ostringstream text;
    if (withStart) {
        text << (startUs + 500) / 1000 << " ms ";
    }
    text << protocol;
    if (protocol == "unknown") {
        text << " (" << summary << ")";
    } else {
        text << " t=" << (toggle ? std::to_string(*toggle) : "-") << " a=" << address
             << " c=" << command << " x=" << (extra ? std::to_string(*extra) : "-");
    }
    text << " r=" << repeats << " v=" << (valid ? (*valid ? "yes" : "no") : "-") << " e=[" << errors
         << "]";
    return text.str();
}

std::optional<std::uint32_t> number(const std::string& line, const std::string& key) {
    const std::regex pattern("\"" + key + "\":([0-9]+)");
    std::smatch match;
    if (!std::regex_search(line, match, pattern)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::stoul(match[1].str()));
}

// What tarvik-decode's JSON lines say of each press.
std::vector<std::string> decodePresses(const std::string& jsonl, bool withStart) {
    std::vector<std::string> presses;
    for (const std::string& line : lines(jsonl)) {
        if (line.rfind("{\"start_us\":", 0) != 0) {
            continue;
        }
        std::smatch match;
        std::regex_search(line, match, std::regex("\"protocol\":\"([^\"]*)\""));
        const std::string protocol = match[1].str();
        std::optional<bool> valid;
        if (line.find("\"valid\":true") != std::string::npos) {
            valid = true;
        } else if (line.find("\"valid\":false") != std::string::npos) {
            valid = false;
        }
        std::string summary;
        if (std::regex_search(line, match, std::regex("\"summary\":\"([^\"]*)\""))) {
            summary = match[1].str();
        }
        std::string errors;
        const std::regex mark("\\{\"at_us\":([0-9]+),\"what\":\"([^\"]*)\"\\}");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), mark);
             it != std::sregex_iterator(); ++it) {
            errors += (*it)[1].str() + ":" + (*it)[2].str() + ";";
        }
        const std::optional<std::uint32_t> toggle = number(line, "toggle");
        presses.push_back(
            pressText(number(line, "start_us").value_or(0), withStart, protocol,
                      toggle ? std::optional<int>(static_cast<int>(*toggle)) : std::nullopt,
                      number(line, "address").value_or(0), number(line, "command").value_or(0),
                      number(line, "extra"), static_cast<int>(number(line, "repeats").value_or(0)),
                      valid, summary, errors));
    }
    return presses;
}

// What the scope's key-press list holds.
std::vector<std::string> scopePresses(const std::vector<protocols::KeyPress>& list,
                                      bool withStart) {
    std::vector<std::string> presses;
    for (const protocols::KeyPress& press : list) {
        std::string errors;
        for (const protocols::ErrorMark& mark : press.errors) {
            errors += std::to_string(mark.atNs / 1'000) + ":" + mark.what + ";";
        }
        presses.push_back(
            pressText(press.startNs / 1'000, withStart, press.protocol, press.toggle, press.address,
                      press.command, press.extra, press.repeats, press.valid,
                      press.frames.empty() ? "" : press.frames.front().summary, errors));
    }
    return presses;
}

// What tarvik-check's report lists under "Key presses:".
std::vector<std::string> checkPresses(const std::string& report, bool withStart) {
    std::vector<std::string> presses;
    const std::regex press(
        R"(^ {14}([0-9]+)\.([0-9]{3}) s  (\S+) \((.*)\)(, its check (holds|fails))?, ([0-9]+) repeats?$)");
    const std::regex mark(R"(^ {16}error at ([0-9]+)\.([0-9]{6}) s: (.*)$)");
    // A field by its name, in the notation of its protocol: "address 0x40", "address 5".
    const auto fieldOf = [](const std::string& fields, const std::string& name) {
        std::smatch match;
        return std::regex_search(fields, match,
                                 std::regex("(?:^|, )(?:" + name + ") (0x[0-9A-F]+|[0-9]+)"))
                   ? std::optional<std::uint32_t>(
                         static_cast<std::uint32_t>(std::stoul(match[1].str(), nullptr, 0)))
                   : std::nullopt;
    };
    struct Open {
        std::int64_t startUs;
        std::string protocol;
        std::string fields;
        std::optional<bool> valid;
        int repeats;
        std::string errors;
    };
    std::optional<Open> open;
    const auto close = [&] {
        if (!open) {
            return;
        }
        std::optional<int> toggle;
        std::smatch match;
        if (std::regex_search(open->fields, match, std::regex("toggle ([0-9])"))) {
            toggle = std::stoi(match[1].str());
        }
        presses.push_back(pressText(open->startUs, withStart, open->protocol, toggle,
                                    fieldOf(open->fields, "address").value_or(0),
                                    fieldOf(open->fields, "command").value_or(0),
                                    fieldOf(open->fields, "maker|customer|extended|extra"),
                                    open->repeats, open->valid, open->fields, open->errors));
        open.reset();
    };
    bool listing = false;
    for (const std::string& line : lines(report)) {
        std::smatch match;
        if (line.rfind("Key presses:", 0) == 0) {
            listing = true;
        } else if (listing && std::regex_match(line, match, press)) {
            close();
            open = Open{
                std::stoll(match[1].str()) * 1'000'000 + std::stoll(match[2].str()) * 1'000,
                match[3].str(),
                match[4].str(),
                match[5].matched ? std::optional<bool>(match[6].str() == "holds") : std::nullopt,
                std::stoi(match[7].str()),
                ""};
        } else if (listing && open && std::regex_match(line, match, mark)) {
            open->errors += std::to_string(std::stoll(match[1].str()) * 1'000'000 +
                                           std::stoll(match[2].str())) +
                            ":" + match[3].str() + ";";
        } else {
            close();
            listing = false;
        }
    }
    close();
    return presses;
}

// A sigrok session as sigrok writes one: samples of one byte (the line on bit 0) at the rate,
// in deflated chunks of 4 MiB.
void writeSession(const std::string& path, const std::vector<capture::Level>& levels, double rateHz,
                  const std::string& rateText) {
    const auto sampleAt = [rateHz](std::int64_t ns) {
        return static_cast<std::size_t>(static_cast<double>(ns) * rateHz / 1e9 + 0.5);
    };
    const capture::Level& last = levels.back();
    std::string samples(sampleAt(last.startNs + last.lengthNs), '\0');
    for (const capture::Level& level : levels) {
        const std::size_t from = sampleAt(level.startNs);
        const std::size_t to = std::min(samples.size(), sampleAt(level.startNs + level.lengthNs));
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
                  samples.begin() + static_cast<std::ptrdiff_t>(to),
                  static_cast<char>(level.level));
    }
    const std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=1\n"
        "samplerate=" +
        rateText + "\ntotal analog=0\nprobe1=IR\nunitsize=1\n";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    const auto entry = [&zip](const std::string& name, std::string_view bytes) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        Z_DEFLATED, 1, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    };
    entry("version", "2");
    entry("metadata", metadata);
    constexpr std::size_t kChunk = std::size_t{4} << 20;
    for (std::size_t at = 0, chunk = 1; at < samples.size(); at += kChunk, ++chunk) {
        entry("logic-1-" + std::to_string(chunk),
              std::string_view(samples).substr(at, std::min(kChunk, samples.size() - at)));
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

void writeCapture(const std::string& path, const std::vector<capture::Level>& levels) {
    const auto writer = capture::createCaptureFile(path, {"file", "IR", 1'000});
    for (const capture::Level& level : levels) {
        writer->append(level);
    }
    writer->commit();
}

void writeSound(const std::string& path, const std::vector<capture::Level>& levels) {
    portlines::Timeline line;
    for (const capture::Level& level : levels) {
        line.add(level.level, static_cast<double>(level.lengthNs) / 1e3);
    }
    audio::SoundFileWriter writer(path, {48'000, 1, audio::SampleEncoding::S16});
    writer.write(tarvik_test::sampleLine(line, tarvik_test::InputModel{}, 0.0));
    writer.close();
}

enum class Kind { File, Demo, PseudoTerminal };

struct SourceCase {
    std::string name;
    Kind kind;
    // Writes the file (for Kind::File) and gives its name in the folder.
    std::function<std::string(const std::filesystem::path& folder)> make;
    std::size_t presses;   // how many each program must find
    bool carrier = false;  // each program says that it merged a carrier of 38 kHz
};

void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramsAgree : public testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvik-agree-" + GetParam().name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

tarvik_test::ProgramResult run(const char* program, std::vector<std::string> arguments,
                               std::vector<std::pair<std::string, std::string>> variables = {}) {
    arguments.insert(arguments.begin(), program);
    return tarvik_test::runProgram({arguments, variables, nullptr});
}

// The scope's model on a live source, as the window polls it, until the source ends.
std::vector<protocols::KeyPress> scopeLive(reading::LiveSource& source) {
    scope::Capture capture;
    const std::unique_ptr<reading::Reading> reading = scope::liveReading();
    reading::LiveBlock block;
    do {
        scope::addLive(source, capture, *reading, block, kPoll);
    } while (!block.ended);
    scope::endLive(capture, *reading);
    return capture.presses;
}

TEST_P(ProgramsAgree, OnTheSamePressesFieldsAndErrorMarks) {
    const SourceCase& c = GetParam();
    std::vector<std::string> decoded;
    std::vector<std::string> scoped;
    std::vector<std::string> checked;
    switch (c.kind) {
        case Kind::File: {
            const std::string file = c.make(folder_);
            const tarvik_test::ProgramResult decode =
                run(TARVIK_DECODE_PROGRAM, {"--format", "jsonl", file});
            ASSERT_EQ(decode.status, 0) << decode.err;
            decoded = decodePresses(decode.out, true);
            scope::Capture capture;
            scope::LoadProgress progress;
            const std::unique_ptr<capture::LevelStream> stream = reading::openAnyFile(file);
            ASSERT_TRUE(scope::loadCapture(*stream, capture, progress));
            scoped = scopePresses(capture.presses, true);
            const tarvik_test::ProgramResult check = run(TARVIK_CHECK_PROGRAM, {"--file", file});
            checked = checkPresses(check.out, true);
            EXPECT_EQ(std::regex_search(decode.out, std::regex("\"carrier_hz\":3[78][0-9]{3},")),
                      c.carrier)
                << decode.out;
            EXPECT_EQ(capture.reading.carrier.present, c.carrier);
            EXPECT_EQ(check.out.find("Carrier:      carrier 38.0 kHz at 33 % duty merged\n") !=
                          std::string::npos,
                      c.carrier)
                << check.out;
            break;
        }
        case Kind::Demo: {
            // Each program captures the demo on its own: their captures start apart.
            const tarvik_test::ProgramResult decode =
                run(TARVIK_DECODE_PROGRAM, {"--format", "jsonl", "--demo", "--seconds", "2"});
            ASSERT_EQ(decode.status, 0) << decode.err;
            decoded = decodePresses(decode.out, false);
            capture::LiveOptions options;
            options.limits.maxNs = 2'000 * kMs;
            options.realTime = false;
            reading::PortSource source(reading::demoPort(), portlines::windowPortText(1), options);
            scoped = scopePresses(scopeLive(source), false);
            const tarvik_test::ProgramResult check =
                run(TARVIK_CHECK_PROGRAM, {"--demo", "--seconds", "2"});
            checked = checkPresses(check.out, false);
            break;
        }
        case Kind::PseudoTerminal: {
            tarvik_test::PseudoTerminal terminal;
            ASSERT_TRUE(terminal.ok()) << terminal.error();
            const std::vector<std::pair<std::string, std::string>> com1{
                {"TARVIK_COM1", terminal.slavePath()}};
            const tarvik_test::ProgramResult decode =
                run(TARVIK_DECODE_PROGRAM,
                    {"--format", "jsonl", "--port", "COM1", "--seconds", "1"}, com1);
            ASSERT_EQ(decode.status, 1) << decode.err;
            decoded = decodePresses(decode.out, true);
            ASSERT_EQ(setenv("TARVIK_COM1", terminal.slavePath().c_str(), 1), 0);
            {
                capture::LiveOptions options;
                options.limits.maxNs = 1'000 * kMs;
                reading::PortSource source(reading::serialPort(), portlines::windowPortText(1),
                                           options);
                scoped = scopePresses(scopeLive(source), true);
            }  // closed before the check opens it
            unsetenv("TARVIK_COM1");
            const tarvik_test::ProgramResult check = run(TARVIK_CHECK_PROGRAM, {"COM1"}, com1);
            EXPECT_NE(check.out.find("Modem lines:  cannot be read"), std::string::npos)
                << check.out;
            checked = checkPresses(check.out, true);
            break;
        }
    }
    EXPECT_EQ(decoded.size(), c.presses) << testing::PrintToString(decoded);
    EXPECT_EQ(scoped, decoded);
    EXPECT_EQ(checked, decoded);
}

std::vector<SourceCase> sourceCases() {
    const auto file =
        [](const std::string& name,
           std::function<void(const std::string&, const std::vector<capture::Level>&)> write,
           std::function<std::vector<capture::Level>()> levels = threeRemotes) {
            return [name, write, levels](const std::filesystem::path& folder) {
                const std::string path = (folder / name).string();
                write(path, levels());
                return path;
            };
        };
    const auto carried = [](double sampleNs) {
        return [sampleNs] {
            return tarvik_test::withCarrier(threeRemotes(), kCarrierPeriodNs, kCarrierOnNs,
                                            sampleNs);
        };
    };
    const auto session = [](double rateHz, const std::string& rateText) {
        return
            [rateHz, rateText](const std::string& path, const std::vector<capture::Level>& levels) {
                writeSession(path, levels, rateHz, rateText);
            };
    };
    std::vector<SourceCase> cases{
        {"TraceText", Kind::File, file("remotes.txt", writeCapture), 3},
        {"Vcd", Kind::File, file("remotes.vcd", writeCapture), 3},
        {"Session", Kind::File, file("remotes.sr", session(1e6, "1 MHz")), 3},
        {"SessionWithTheCarrierAt1MHz", Kind::File,
         file("carrier1.sr", session(1e6, "1 MHz"), carried(1'000.0)), 3, true},
        {"SessionWithTheCarrierAt8MHz", Kind::File,
         file("carrier8.sr", session(8e6, "8 MHz"), carried(125.0)), 3, true},
        {"SessionWithTheCarrierAt16MHz", Kind::File,
         file("carrier16.sr", session(16e6, "16 MHz"), carried(62.5)), 3, true},
        {"DemoLive", Kind::Demo, nullptr, 1},
        {"PseudoTerminalLive", Kind::PseudoTerminal, nullptr, 0},
    };
    if (audio::soundFilesSupported()) {
        cases.push_back({"SoundFile", Kind::File, file("remotes.wav", writeSound), 3});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sources, ProgramsAgree, testing::ValuesIn(sourceCases()),
                         [](const testing::TestParamInfo<SourceCase>& param) {
                             return param.param.name;
                         });

}  // namespace
