// SPDX-License-Identifier: MIT
// tarvik-decode on sound: key presses from sound files found by content or name, a live
// capture through ALSA's file plugin saved as levels and as raw sound, the device list, and
// the errors of files and devices, each with its exit status.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <sys/wait.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rc5/encoder.h"
#include "rc5/protocol.h"
#include "support/audio_model.h"
#include "support/pulse_server.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    // Stays -1 for a command that did not exit normally. A program stopped by timeout comes back
    // as 124.
    int status = -1;
    std::string out;
    std::string err;
};

// The path is fixed at the first call, while the folder is created at every call if it is not
// there.
fs::path folder() {
    static const fs::path path =
        fs::current_path() / ("decode-sound-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
}

// The folder goes when the tests are over.
class Cleanup : public testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }
};
// Registered while the program's globals are set up, ahead of the tests, so the teardown runs once
// after the last of them.
const auto* const kCleanup = testing::AddGlobalTestEnvironment(new Cleanup);

// A file that does not exist gives an empty string, not an error. The paced test relies on this
// while it waits for the program's first message.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a program with its output in files beside the test; `environment` goes first.
Result runProgram(const char* program, const std::string& arguments,
                  const std::string& environment) {
    // Each run overwrites these two files. Their text is copied into the Result before the
    // function returns, so an earlier Result stays valid after a later run.
    const fs::path out = folder() / "out.txt";
    const fs::path err = folder() / "err.txt";
    // The shell splits the arguments into words, so one string carries a whole list of options.
    // The environment stands before timeout, which hands it on to the program. Input comes from
    // /dev/null, so a program that reads it meets the end at once instead of waiting.
    const std::string command = environment + " timeout 60 " + program + " " + arguments + " >" +
                                out.string() + " 2>" + err.string() + " </dev/null";
    // system() returns a wait status, not the exit code, so it has to be unpacked with the macros
    // below.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

Result runDecode(const std::string& arguments, const std::string& environment = "") {
    return runProgram(TARVIK_DECODE_PROGRAM, arguments, environment);
}

// Two presses of one key (a frame and its repeat each, the toggle bit flipped) and one of
// another.
portlines::Timeline presses() {
    portlines::Timeline line;
    line.add(1, 200'000.0);
    // A repeat starts 113 778 µs after the start of its frame. A frame is 14 bits of two halves;
    // with a half bit of about 889 µs the gap is 113 778 - 24 892 + 889, close to 89 775 µs.
    const double repeatGapUs = 113'778.0 - 14 * 2 * rc5::kNominalHalfBitUs + rc5::kNominalHalfBitUs;
    for (const rc5::Frame& frame :
         {rc5::Frame{1, 5, 12}, rc5::Frame{0, 5, 12}, rc5::Frame{1, 0, 16}}) {
        rc5::appendFrame(line, frame, {}, repeatGapUs);
        rc5::appendFrame(line, frame);
        // 400 ms of rest, far longer than the repeat period of about 114 ms, so the next frame
        // cannot pass for a repeat of this press.
        line.add(1, 400'000.0);
    }
    return line;
}

// One line for each press in presses(). The first two are the same key and stay apart because the
// toggle bit differs. Each line ends in 1, since a press of two frames has one repeat.
const char* const kExpectedCsv =
    "5,12,1\n"
    "5,12,1\n"
    "0,16,1\n";

// address,command,repeats of each key press in CSV output.
std::string keys(const std::string& csv) {
    std::istringstream lines(csv);
    std::string line;
    std::string keys;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ',')) {
            fields.push_back(cell);
        }
        // fields[6] is the seventh column, so shorter lines are passed over rather than read
        // beyond their end.
        if (fields.size() >= 7) {
            keys += fields[4] + "," + fields[5] + "," + fields[6] + "\n";
        }
    }
    return keys;
}

// The rate must also be the one given to the file or device. Samples made at 44 100 Hz and played
// as 48 000 Hz would shrink a half bit from 889 to about 817 µs.
std::vector<float> pressSamples(int rate) {
    tarvik_test::InputModel model;
    model.rate = rate;
    model.noiseDb = -30.0;
    return tarvik_test::sampleLine(presses(), model, 0.0);
}

// The format decides the kind of file, not the name: the test below writes FLAC through it as
// well.
void writeWav(const fs::path& path, int rate, const std::vector<float>& samples, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

TEST(DecodeSoundFiles, PrintsTheKeyPressesOfAFileFoundByContentOrName) {
    const std::vector<float> samples = pressSamples(44'100);
    const fs::path wav = folder() / "presses.wav";
    writeWav(wav, 44'100, samples, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const fs::path flacNamedOddly = folder() / "presses.capture";
    // Nothing in this name says sound, so the program can find out only from the content.
    writeWav(flacNamedOddly, 44'100, samples, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    for (const fs::path& path : {wav, flacNamedOddly}) {
        const Result result = runDecode("--format csv " + path.string());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(keys(result.out), kExpectedCsv) << result.out;
        // The summary and the notes about the input go to the error stream, which leaves nothing
        // but CSV on the output for keys() to split.
        EXPECT_NE(result.err.find("3 key presses, 6 frames"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("sound at 44100 Hz"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("bursts go down"), std::string::npos) << result.err;
    }
}

// The exit statuses checked here: 0 when key presses were found, 1 when the sound could be read
// but held no edges, 2 when the file or an option cannot be used.
TEST(DecodeSoundFiles, SaysWhatIsWrongWithAFileOrChannel) {
    // The name claims sound and the content is text, so the name alone sends the file to the sound
    // reader, which then refuses it.
    const fs::path fake = folder() / "not-sound.wav";
    std::ofstream(fake) << "this is no sound\n";
    Result result = runDecode(fake.string());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("not a sound file"), std::string::npos) << result.err;

    // The polarity set against the sound turns every level the wrong way up (the line then
    // rests at 0); the key-press search still reads it, as it reads an inverted port.
    const fs::path pressFile = folder() / "polarity.wav";
    writeWav(pressFile, 48'000, pressSamples(48'000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    result = runDecode("--raw --polarity up " + pressFile.string());
    // Raw output starts with the first level and an equals sign. The line rests high for the first
    // 200 ms, so the right polarity gives "1=" and the wrong one "0=".
    EXPECT_EQ(result.out.substr(0, 2), "0=") << result.out.substr(0, 40);
    EXPECT_NE(result.err.find("bursts go up"), std::string::npos) << result.err;
    result = runDecode("--raw --polarity down " + pressFile.string());
    EXPECT_EQ(result.out.substr(0, 2), "1=") << result.out.substr(0, 40);
    result = runDecode("--format csv --polarity up " + pressFile.string());
    EXPECT_EQ(keys(result.out), kExpectedCsv) << result.out;
    EXPECT_EQ(runDecode("--polarity sideways " + pressFile.string()).status, 2);

    const fs::path silent = folder() / "silent.wav";
    // One second of zeros in a single channel, which also serves the two channel errors below.
    writeWav(silent, 48'000, std::vector<float>(48'000, 0.0F), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    result = runDecode(silent.string());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("no edges found"), std::string::npos) << result.err;
    result = runDecode("--channel 2 " + silent.string());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("no channel 2"), std::string::npos) << result.err;
    result = runDecode("--channel middle " + silent.string());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("a number from 1, or left or right"), std::string::npos)
        << result.err;

    // A line input turned up too far.
    tarvik_test::InputModel loud;
    loud.swing = 5.0;
    loud.noiseDb = -60.0;
    const fs::path clipped = folder() / "clipped.wav";
    writeWav(clipped, 48'000, tarvik_test::sampleLine(presses(), loud, 0.0),
             SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Clipping is only a warning here: the presses still decode and the status is 0. tarvik-check
    // gives status 1 for the same kind of input.
    result = runDecode("--format csv " + clipped.string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("the input is clipped"), std::string::npos) << result.err;
}

// Defines one ALSA device: what is played goes to /dev/null and what is captured comes from the
// raw file, which has no header, so its layout must match what the program asks for. The line
// break at the end lets several definitions be written one after another.
std::string fileDevice(const std::string& name, const fs::path& raw) {
    return "pcm." + name + " { type file; slave.pcm { type null }; file \"/dev/null\"; infile \"" +
           raw.string() + "\"; format \"raw\" }\n";
}

// ALSA's file plugin: a capture through the real ALSA path, from samples prepared here.
class DecodeLiveSound : public testing::Test {
protected:
    // Runs before each test of the class, so every test starts from freshly written files.
    void SetUp() override {
        // A line input is stereo: the receiver on the right, a quiet left.
        const std::vector<float> samples = pressSamples(48'000);
        // Counted per channel and before the silence is added, because the tests work out the
        // length of their capture from it.
        frames_ = samples.size();
        std::vector<std::vector<float>> channels{std::vector<float>(samples.size(), 0.0F), samples};
        std::vector<std::byte> bytes =
            tarvik_test::encodeSamples(channels, audio::SampleEncoding::S16);
        // 192 000 bytes are one second: 48 000 frames of two channels with 2 bytes each. resize()
        // fills them with zeros, which are silence in this encoding.
        bytes.resize(bytes.size() +
                     192'000);  // a second more: the plugin repeats stale data past the end
        const fs::path raw = folder() / "presses.raw";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // The same presses clipped, and a silent input.
        tarvik_test::InputModel loud;
        loud.swing = 5.0;
        loud.noiseDb = -60.0;
        const std::vector<float> clippedSamples = tarvik_test::sampleLine(presses(), loud, 0.0);
        std::vector<std::vector<float>> clipped{std::vector<float>(clippedSamples.size(), 0.0F),
                                                clippedSamples};
        std::vector<std::byte> clippedBytes =
            tarvik_test::encodeSamples(clipped, audio::SampleEncoding::S16);
        clippedBytes.resize(clippedBytes.size() + 192'000);
        const fs::path clippedRaw = folder() / "clipped.raw";
        std::ofstream(clippedRaw, std::ios::binary)
            .write(reinterpret_cast<const char*>(clippedBytes.data()),
                   static_cast<std::streamsize>(clippedBytes.size()));
        const fs::path silentRaw = folder() / "silent.raw";
        // Three seconds of silence at 4 bytes a frame, more than the 2 seconds the check listens
        // for.
        std::ofstream(silentRaw, std::ios::binary) << std::string(4 * 48'000 * 3, '\0');
        const fs::path conf = folder() / "asound.conf";
        // The exclamation mark makes this definition replace any earlier default device instead of
        // being merged with it.
        std::ofstream(conf) << fileDevice("irpresses", raw) << fileDevice("!default", raw)
                            << fileDevice("irclipped", clippedRaw)
                            << fileDevice("irsilent", silentRaw);
        // Goes in front of the command in runProgram(). The variable makes ALSA read this file in
        // place of the system's main configuration, so the devices do not depend on the machine.
        environment_ = "ALSA_CONFIG_PATH=" + conf.string();
    }

    std::size_t frames_ = 0;
    std::string environment_;
};

TEST_F(DecodeLiveSound, ListensSavesTheLevelsAndTheSoundAndDecodesBothAgain) {
    const fs::path levels = folder() / "live.vcd";
    const fs::path sound = folder() / "live.wav";
    // The file plugin is not paced: the seconds end the capture after the prepared samples.
    const int seconds = static_cast<int>(frames_ / 48'000) + 1;
    Result result =
        runDecode("--format csv --audio irpresses --seconds " + std::to_string(seconds) +
                      " --save " + levels.string() + " --save-audio " + sound.string(),
                  environment_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(keys(result.out), kExpectedCsv) << result.out;
    EXPECT_NE(result.err.find("listening to \"irpresses\" through ALSA at 48000 Hz, 2 channels"),
              std::string::npos)
        << result.err;
    // The signal was put on the second channel beside a silent first, so this shows that the
    // program chose the channel by itself.
    EXPECT_NE(result.err.find("channel 2 of 2"), std::string::npos) << result.err;
    // Both saved files are read as ordinary input, without the ALSA configuration, and must give
    // the same presses as the live capture did.
    for (const fs::path& saved : {levels, sound}) {
        result = runDecode("--format csv " + saved.string());
        EXPECT_EQ(result.status, 0) << saved << ": " << result.err;
        EXPECT_EQ(keys(result.out), kExpectedCsv) << saved << ": " << result.out;
    }
    // The default device, named by nothing after --audio.
    result =
        runDecode("--format csv --seconds " + std::to_string(seconds) + " --audio", environment_);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(keys(result.out), kExpectedCsv);
}

// --save-audio onto a disk that fills: the old recording stays whole, no temporary file is
// left, and the reason is the disk's, not advice about the receiver. The disk is a small image
// mounted in a mount namespace of the program's own (root only).
TEST_F(DecodeLiveSound, ADiskThatFillsKeepsTheOldRecordingAndSaysWhy) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a small disk in a namespace of its own";
    }
    const fs::path image = folder() / "small.img";
    const fs::path disk = folder() / "small";
    const fs::path old = folder() / "old.wav";
    const fs::path after = folder() / "after.wav";
    const fs::path listing = folder() / "listing.txt";
    fs::create_directories(disk);
    writeWav(old, 48'000, pressSamples(48'000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    if (std::system(("truncate -s 2M " + image.string() + " && mke2fs -q -F -m 0 " +
                     image.string() + " >/dev/null 2>&1")
                        .c_str()) != 0) {
        GTEST_SKIP() << "mke2fs cannot make a disk image";
    }
    const int seconds = static_cast<int>(frames_ / 48'000) + 1;
    // 60 KB left free beside the old recording: the new one fills it within a fifth of a
    // second.
    const std::string script =
        "mount -o loop " + image.string() + " " + disk.string() + " || exit 77; cp " +
        old.string() + " " + disk.string() + "/old.wav && dd if=/dev/zero of=" + disk.string() +
        "/filler bs=1024 count=$(( $(df -k --output=avail " + disk.string() +
        " | tail -1) - 60 )) 2>/dev/null; " + environment_ + " " + TARVIK_DECODE_PROGRAM +
        " --audio irpresses --seconds " + std::to_string(seconds) + " --save-audio " +
        disk.string() + "/old.wav; status=$?; cp " + disk.string() + "/old.wav " + after.string() +
        "; ls -A " + disk.string() + " >" + listing.string() + "; umount " + disk.string() +
        "; exit $status";
    const Result result =
        runProgram("unshare -m --propagation private sh -c", "'" + script + "'", "");
    if (result.status == 77) {
        GTEST_SKIP() << "no loop-mounted disk: " << result.err;
    }
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("no edges found"), std::string::npos) << result.err;
    EXPECT_TRUE(slurp(after) == slurp(old)) << "the old recording changed";
    EXPECT_EQ(slurp(listing), "filler\nlost+found\nold.wav\n");
}

// tarvik-check --audio: the verdict on a good, a clipped and a silent input, and on a device
// that does not open.
TEST_F(DecodeLiveSound, TarvikCheckJudgesTheSoundAndItsFirstFrame) {
    const int seconds = static_cast<int>(frames_ / 48'000) + 1;
    const std::string limit = " --seconds " + std::to_string(seconds);
    Result result = runProgram(TARVIK_CHECK_PROGRAM, "--audio irpresses" + limit, environment_);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Device:       \"irpresses\" through ALSA"), std::string::npos)
        << result.out;
    // One sample at 48 000 Hz lasts 20.83 µs, shown with one decimal.
    EXPECT_NE(result.out.find("a sample every 20.8 µs"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("channel 2 of 2"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("First frame:  Ctr =  1 Adr =  5 DAT =  12"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Verdict: Fit for RC-5"), std::string::npos) << result.out;

    result = runProgram(TARVIK_CHECK_PROGRAM, "--audio irclipped" + limit, environment_);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("Not fit for RC-5: the input is clipped"), std::string::npos)
        << result.out;

    result = runProgram(TARVIK_CHECK_PROGRAM, "--audio irsilent --seconds 2", environment_);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("Not fit for RC-5: no edges found"), std::string::npos) << result.out;

    result = runProgram(TARVIK_CHECK_PROGRAM, "--audio tarvik_no_such_device", environment_);
    EXPECT_EQ(result.status, 2) << result.out << result.err;
    EXPECT_NE(result.out.find("cannot be opened"), std::string::npos) << result.out;
    // --audio is followed by another option, so it stands for the default device. That device
    // opens in this set-up, which leaves the zero seconds as the reason for status 2.
    EXPECT_EQ(runProgram(TARVIK_CHECK_PROGRAM, "--audio --seconds 0", environment_).status, 2);
    EXPECT_NE(runProgram(TARVIK_CHECK_PROGRAM, "--help", "").out.find("--audio [DEVICE]"),
              std::string::npos);
}

TEST_F(DecodeLiveSound, ADeviceThatDoesNotOpenIsNamedWithExitStatusTwo) {
    const Result result = runDecode("--audio tarvik_no_such_device --seconds 1", environment_);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("\"tarvik_no_such_device\" cannot be opened: ALSA knows no device "
                              "of that name; tarvik-decode --list-audio lists those there are "
                              "(ALSA error -2: No such file or directory)"),
              std::string::npos)
        << result.err;
    // ALSA's own lines are told in the message, not printed beside it.
    EXPECT_EQ(result.err.find("ALSA lib"), std::string::npos) << result.err;
    // A machine with a sound card or a sound server lists it (exit 0); one with neither says
    // so (exit 2).
    const Result listed = runDecode("--list-audio", environment_);
    EXPECT_TRUE(listed.status == 0 ||
                (listed.status == 2 && listed.err.find("no sound input "
                                                       "device") != std::string::npos))
        << listed.status << listed.err;
    EXPECT_EQ(listed.err.find("ALSA lib"), std::string::npos) << listed.err;
    EXPECT_EQ(runDecode("--save-audio x.wav x.vcd").status, 2);
    EXPECT_EQ(runDecode("--audio --demo").status, 2);
}

// Paced, through a PulseAudio server of the test's own: each key press is printed as it
// ends. The pass rule: every press right, each printed within a second of the end of its
// last frame (the figure is printed; the search waits a repeat period for a frame that does
// not come before it closes a press).
TEST(DecodePacedSound, PrintsEachKeyPressSoonAfterItEnds) {
    if (!tarvik_test::havePulseAudio()) {
        GTEST_SKIP() << "pulseaudio is not installed (tools/setup.sh test installs it)";
    }
    // Declared before the writer thread and the program that use it, so it lives until both are
    // done.
    tarvik_test::PulseServer server(folder() / "pulse");
    ASSERT_TRUE(server.ready()) << "the PulseAudio server did not start; see its log in "
                                << folder();
    const fs::path conf = folder() / "paced.conf";
    // The capture still goes through ALSA, whose pulse plugin passes it on to the test's own
    // server, found by its address and not through the user's settings.
    std::ofstream(conf) << "pcm.irpaced { type pulse; device \"irpipe\"; server \""
                        << server.address() << "\" }\n";
    const std::vector<float> samples = pressSamples(tarvik_test::kPipeRate);
    std::vector<std::vector<float>> channels{samples};
    std::vector<std::byte> bytes = tarvik_test::encodeSamples(channels, audio::SampleEncoding::S16);
    // The samples are mono with 2 bytes each, so half a second is 2 * rate / 2 bytes, all of them
    // zero.
    bytes.resize(bytes.size() + 2 * tarvik_test::kPipeRate / 2);  // half a second of tail
    const int seconds = static_cast<int>(samples.size() / tarvik_test::kPipeRate) + 1;

    const fs::path err = folder() / "paced-err.txt";
    const std::string command = "ALSA_CONFIG_PATH=" + conf.string() + " timeout 60 " +
                                TARVIK_DECODE_PROGRAM + " --format csv --audio irpaced --seconds " +
                                std::to_string(seconds) + " 2>" + err.string();
    // popen() is used instead of runProgram(), which returns only when the program has ended: here
    // each line must be timed as it arrives. The error stream goes to a file that can be read
    // meanwhile.
    std::FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    // The writer starts once the program listens, so that the capture starts with its
    // first sample.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The file may not exist yet, which reads as empty. After ten seconds the wait ends either
    // way, and a program that never listened fails the checks at the end.
    while (slurp(err).find("listening") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::chrono::steady_clock::time_point start{};
    // A thread copies its arguments unless they are wrapped, so cref saves a copy of the samples
    // and ref lets the start time come back. Both must outlive the thread. Until join() below no
    // ASSERT may be added, as leaving the test with the thread still joinable would end the whole
    // program.
    std::thread writer(tarvik_test::feedPipe, server.fifo(), std::cref(bytes), SIZE_MAX,
                       std::ref(start));
    std::string csv;
    std::vector<double> latenciesMs;
    char line[512];
    // Read apart from the loop, so that the header gets no latency. This also waits until the
    // program has printed it.
    std::fgets(line, sizeof line, out);  // the header
    csv += line;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        // Taken before anything else is done with the line, so the test's own work is not counted.
        const auto arrived = std::chrono::steady_clock::now();
        csv += line;
        // The second column is the end of the press in microseconds of capture time; atoll stops
        // at the next comma. For a press that ends at 1 140 000 and a line that arrives 1.26 s
        // after the start, the latency is 120 ms.
        const long long endUs = std::atoll(std::strchr(line, ',') + 1);
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(
                                  arrived - (start + std::chrono::microseconds(endUs)))
                                  .count());
    }
    // pclose() waits for the program and returns a wait status, unpacked the same way as in
    // runProgram().
    const int status = ::pclose(out);
    writer.join();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << slurp(err);
    EXPECT_EQ(keys(csv), kExpectedCsv) << csv << slurp(err);
    // Stops the test here if a press is missing or extra, so the figures below are those of
    // exactly three presses.
    ASSERT_EQ(latenciesMs.size(), 3U);
    std::cout << "key press printed after its last frame's end: median "
              << tarvik_test::percentile(latenciesMs, 0.5) << " ms, max "
              << tarvik_test::percentile(latenciesMs, 1.0) << " ms\n";
    // The fraction 1.0 picks the largest latency, so this limit holds for every press and not just
    // for the typical one.
    EXPECT_LT(tarvik_test::percentile(latenciesMs, 1.0), 1'000.0);
}

}  // namespace
