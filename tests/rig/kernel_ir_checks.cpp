// SPDX-License-Identifier: MIT
// Checks of the kernel IR source on Linux's own IR core, run inside an emulated PC by
// tools/kernel-ir-tests.sh: rc-loopback loops what is sent on its /dev/lirc0 back to its
// receiver. The kernel's encoders (ir-ctl -S) send every protocol that both the kernel and
// Tarvik know; Tarvik reads the words live through capture::LircCapture and the key-press
// search, and a second descriptor in scancode mode gives the kernel decoders' reading of the
// same signal. Then a timeout closing a press at once, an overflow counted, the device
// removed mid-capture and loaded again, and the refusals the guest can make. Then Tarvik's
// own sender (sending::sendThroughLirc) sends every row, read back by both with the words'
// timing held against the row's, and a carrier outside the receiver's range is dropped by the
// kernel. The verdicts are tests/rig/kernel_judge's, tested on the host.
#include <fcntl.h>
#include <linux/lirc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/files.h"
#include "capture/lirc.h"
#include "capture/rc_sysfs.h"
#include "check/percentile.h"
#include "kernel_judge.h"
#include "protocols/key_presses.h"
#include "remotes/remote.h"
#include "sending/lirc_output.h"
#include "sending/signal.h"
#include "tarvik/version.h"

namespace {

using namespace rig::kernel;  // the rig's judge

constexpr const char* kIrCtl = "/bin/ir-ctl";
constexpr const char* kIrKeytable = "/bin/ir-keytable";
constexpr const char* kTarvikCheck = "/bin/tarvik-check";
constexpr const char* kTarvikDecode = "/bin/tarvik-decode";
constexpr const char* kBusybox = "/bin/busybox";
constexpr const char* kLoopbackModule = "/lib/modules/rc-loopback.ko";
// The guest's folder for the files its checks write (a tmpfs of its own).
constexpr const char* kScratch = "/scratch";
constexpr std::size_t kReadBlock = 4'096;
// How long the words of one send may take to be read, and the quiet after them that ends
// the reading (the kernel hands over a send's words as soon as it begins): longer than any
// protocol's latest repeat, after which the last press has come out.
constexpr std::int64_t kMostSendNs = 5'000'000'000;
constexpr std::int64_t kQuietAfterSendNs = 300'000'000;
// ir-ctl's repeats: frames sent one after another, this far apart.
constexpr int kRepeatedFrames = 3;
constexpr int kRepeatGapUs = 40'000;
// A repeat period from the protocols' public descriptions, for frames in one send.
struct PeriodRow {
    const char* irCtlName;
    std::uint64_t scancode;
    std::uint32_t periodUs;
};
constexpr PeriodRow kPeriodRows[] = {
    {"nec", 0x4012, 108'000},  // NEC: a frame every 108 ms
    {"rc5", 0x1e01, 113'778},  // RC-5: every 64 bits of 1.778 ms
};
// Tarvik's sender against rc-loopback's receive carrier range: a range set round the usual
// 38 kHz, a carrier outside it that the loopback must drop, and the range open again after.
constexpr std::uint32_t kRangeLowHz = 36'000;
constexpr std::uint32_t kRangeHighHz = 40'000;
constexpr std::uint32_t kOutsideCarrierHz = 56'000;
constexpr std::uint32_t kOpenRangeLowHz = 1;
constexpr std::uint32_t kOpenRangeHighHz = 1'000'000;
// How far a word read back may lie from what was written: rc-loopback hands the written
// words to its receiver unchanged, in whole µs.
constexpr std::uint32_t kMostTimingErrorUs = 1;
// The sends that ir-ctl -1 --receive may miss while it sets the device up.
constexpr int kMostIrCtlReceiveSends = 5;
// A pulse longer than rc-loopback passes on becomes an overflow word.
constexpr const char* kOverlongPulse = "+60000 -1000 +500\n";

int passed = 0;
int failed = 0;

std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void check(bool ok, const std::string& name, const std::string& detail = {}) {
    (ok ? passed : failed) += 1;
    std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    std::fflush(stdout);
}

void figure(const std::string& name, const std::string& value) {
    std::printf("FIGURE %s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

std::string fixed(double value, int decimals = 1) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

std::string hex(std::uint64_t value) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%llx", static_cast<unsigned long long>(value));
    return text.data();
}

// In a child: becomes the program these arguments name.
[[noreturn]] void execArgs(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Starts a program with these arguments, its output on ours; its process id.
pid_t spawn(const std::vector<std::string>& args) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execArgs(args);
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run(const std::vector<std::string>& args) {
    return waitFor(spawn(args));
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

std::string fileText(const std::string& path);

// Sends these µs (pulse, space, ..., pulse) through a lirc device in LIRC_MODE_PULSE, from a
// process of its own, since a write lasts as long as the signal; its process id.
pid_t sendPulses(const std::string& device, const std::vector<std::uint32_t>& us) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(device.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            _exit(2);
        }
        const auto bytes = static_cast<ssize_t>(us.size() * sizeof(std::uint32_t));
        _exit(write(fd, us.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
    }
    return child;
}

// A descriptor of the device of the rig's own, read without waiting, one setting made at open.
class Descriptor {
public:
    Descriptor(const std::string& device, unsigned long setting, std::uint32_t value)
        : fd_(open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
        ok_ = fd_ >= 0 && ioctl(fd_, setting, &value) == 0;
    }
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// The kernel decoders' reading: a descriptor of the device in scancode mode.
class ScancodeReader {
public:
    explicit ScancodeReader(const std::string& device)
        : descriptor_(device, LIRC_SET_REC_MODE, LIRC_MODE_SCANCODE), fd_(descriptor_.fd()) {}

    bool ok() const { return descriptor_.ok(); }
    // The receive mode of this descriptor as the kernel reports it.
    std::uint32_t mode() const {
        std::uint32_t mode = 0;
        return fd_ >= 0 && ioctl(fd_, LIRC_GET_REC_MODE, &mode) == 0 ? mode : 0;
    }
    std::vector<ScancodeEvent> take() {
        std::vector<ScancodeEvent> events;
        lirc_scancode report{};
        while (read(fd_, &report, sizeof report) == static_cast<ssize_t>(sizeof report)) {
            events.push_back({report.rc_proto, report.scancode, report.flags});
        }
        return events;
    }

private:
    Descriptor descriptor_;
    int fd_;
};

// The live source and the key-press search, read together as a program reads them.
class Reader {
public:
    explicit Reader(capture::LircCapture& capture) : capture_(capture) { search_.keepLevels(true); }

    struct Reading {
        std::vector<protocols::KeyPress> presses;
        std::vector<capture::Level> levels;    // as the search read them
        std::vector<double> closeLatenciesUs;  // from the read that took a press's last words
        int senderStatus = -1;
    };

    // Reads while `sender` runs and until the line has been quiet a while after it.
    Reading readWhile(pid_t sender) {
        Reading reading;
        const std::int64_t startNs = monotonicNs();
        std::int64_t lastWordNs = startNs;
        std::int64_t senderEndNs = 0;
        std::vector<capture::Level> block;
        for (;;) {
            const std::int64_t readNs = monotonicNs();
            block.clear();
            const bool more = capture_.read(block, kReadBlock);
            search_.push(block);
            search_.advanceTo(capture_.knownUntilNs());
            if (!block.empty()) {
                lastWordNs = readNs;
            }
            for (protocols::KeyPress& press : search_.takeKeyPresses()) {
                reading.closeLatenciesUs.push_back(static_cast<double>(monotonicNs() - lastWordNs) /
                                                   1e3);
                reading.presses.push_back(std::move(press));
            }
            for (const capture::Level& level : search_.takeLevels()) {
                reading.levels.push_back(level);
            }
            const std::int64_t nowNs = monotonicNs();
            if (senderEndNs == 0 && sender > 0) {
                int status = 0;
                if (waitpid(sender, &status, WNOHANG) == sender) {
                    reading.senderStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                    senderEndNs = nowNs;
                }
            }
            const bool senderDone = sender <= 0 || senderEndNs != 0;
            if (!more || nowNs - startNs > kMostSendNs ||
                (senderDone && nowNs - std::max(lastWordNs, senderEndNs) > kQuietAfterSendNs)) {
                break;
            }
        }
        if (senderEndNs == 0 && sender > 0) {
            // The capture ended first (its device went away), or the send took too long.
            if (monotonicNs() - startNs > kMostSendNs) {
                kill(sender, SIGKILL);
            }
            reading.senderStatus = waitFor(sender);
        }
        return reading;
    }

private:
    capture::LircCapture& capture_;
    protocols::KeyPressSearch search_;
};

std::vector<std::string> irCtl(const std::string& device, const std::vector<std::string>& more) {
    std::vector<std::string> args{kIrCtl, "-d", device};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The µs of the frame in these levels: from the first burst to the last.
std::vector<std::uint32_t> frameUs(const std::vector<capture::Level>& levels) {
    std::vector<std::uint32_t> us;
    std::size_t first = 0;
    while (first < levels.size() && levels[first].level != portlines::kBurstLevel) {
        ++first;
    }
    std::size_t last = levels.size();
    while (last > first && levels[last - 1].level != portlines::kBurstLevel) {
        --last;
    }
    for (std::size_t i = first; i < last; ++i) {
        us.push_back(static_cast<std::uint32_t>((levels[i].lengthNs + 500) / 1'000));
    }
    return us;
}

std::uint32_t sumOf(const std::vector<std::uint32_t>& us) {
    std::uint32_t sum = 0;
    for (const std::uint32_t value : us) {
        sum += value;
    }
    return sum;
}

struct Rig {
    std::string device;
    std::string receiver;  // rcN
};

void checkReceiver(Rig& rig) {
    const std::optional<capture::RcReceiver> first = capture::firstLircReceiver();
    check(first && first->driver == "rc-loopback" && !first->kernelDecoding(),
          "the first receiver in /sys/class/rc is rc-loopback's, its decoders off",
          first ? capture::receiverText(*first) : "none");
    if (first) {
        rig.device = first->lircDevice;
        rig.receiver = first->name;
        std::string protocols;
        for (const std::string& name : first->protocols) {
            protocols += " " + name;
        }
        figure("protocols the kernel decodes on " + first->name, protocols);
    }
}

void checkSetup(const capture::LircCapture& capture) {
    const capture::LircSetup& setup = capture.setup();
    figure("features", hex(setup.features));
    figure("resolution", std::to_string(setup.resolutionUs) + " µs");
    figure("receive timeout", std::to_string(setup.timeoutUs) + " µs");
    check(setup.timeoutReports && setup.timeoutSettable && setup.canMeasureCarrier,
          "rc-loopback receives mode2 with timeout reports, a settable timeout and carrier "
          "measuring");
}

void setDecoder(const Rig& rig, const char* decoder) {
    writeText("/sys/class/rc/" + rig.receiver + "/protocols", decoder);
}

// One protocol row: its edge scancodes one by one, then ir-ctl's repeats of the last.
void checkProtocol(const Rig& rig, Reader& reader, const KernelProtocol& protocol,
                   std::vector<double>& latencies) {
    setDecoder(rig, protocol.decoder);
    const std::optional<capture::RcReceiver> receiver = capture::receiverOfLircDevice(rig.device);
    const bool decoderOn = receiver && std::find(receiver->enabled.begin(), receiver->enabled.end(),
                                                 protocol.decoder) != receiver->enabled.end();
    ScancodeReader kernel(rig.device);
    check(decoderOn && kernel.ok(),
          std::string("the kernel's ") + protocol.decoder + " decoder on, its scancodes read",
          receiver ? capture::receiverText(*receiver) : "no receiver");
    for (const std::uint64_t scancode : edgeScancodes(protocol)) {
        const std::string argument = scancodeArgument(protocol, scancode);
        const Reader::Reading reading =
            reader.readWhile(spawn(irCtl(rig.device, {"-S", argument})));
        const std::string tarvik =
            judgePresses(protocol, scancode, 1, Repeats::OnePress, reading.presses);
        const std::string kernelSays = judgeKernelReading(protocol, scancode, 1, kernel.take());
        check(kernelSays.empty(), argument + " read by the kernel's decoder", kernelSays);
        if (!protocol.tarvikReads) {
            std::string read;
            for (const protocols::KeyPress& press : reading.presses) {
                read += (read.empty() ? "" : "; ") + pressText(press);
            }
            if (tarvik.empty()) {
                check(false, argument + " is now read by Tarvik: mark its row as read");
            } else {
                std::printf("NOT READ %s: Tarvik does not read this protocol yet; it reads %s\n",
                            argument.c_str(), read.empty() ? "nothing" : read.c_str());
            }
            continue;
        }
        latencies.insert(latencies.end(), reading.closeLatenciesUs.begin(),
                         reading.closeLatenciesUs.end());
        check(reading.senderStatus == 0 && tarvik.empty(), argument + " read by Tarvik",
              reading.senderStatus != 0
                  ? "ir-ctl ended with " + std::to_string(reading.senderStatus)
                  : (tarvik.empty() ? pressText(reading.presses.front()) + ", out " +
                                          fixed(reading.closeLatenciesUs.front() / 1e3) +
                                          " ms after its last word was read"
                                    : tarvik));
    }
    if (!protocol.tarvikReads) {
        return;
    }
    const std::uint64_t scancode = edgeScancodes(protocol).back();
    const std::string argument = scancodeArgument(protocol, scancode);
    std::vector<std::string> args{"--gap", std::to_string(kRepeatGapUs)};
    for (int i = 0; i < kRepeatedFrames; ++i) {
        args.insert(args.end(), {"-S", argument});
    }
    const Reader::Reading reading = reader.readWhile(spawn(irCtl(rig.device, args)));
    const std::string tarvik =
        judgePresses(protocol, scancode, kRepeatedFrames, Repeats::Separate, reading.presses);
    const std::string kernelSays =
        judgeKernelReading(protocol, scancode, kRepeatedFrames, kernel.take());
    std::string presses;
    for (const protocols::KeyPress& press : reading.presses) {
        presses += (presses.empty() ? "" : "; ") + pressText(press);
    }
    check(tarvik.empty() && kernelSays.empty(),
          argument + " sent " + std::to_string(kRepeatedFrames) + " times (ir-ctl's repeats)",
          tarvik.empty() && kernelSays.empty() ? presses : tarvik + " " + kernelSays);
}

// Frames of the kernel's encoder sent in one write at the protocol's period: one press and
// its repeats.
void checkRepeatPeriod(const Rig& rig, Reader& reader, const PeriodRow& row) {
    const KernelProtocol* protocol = kernelProtocol(row.irCtlName);
    setDecoder(rig, protocol->decoder);
    const std::string argument = scancodeArgument(*protocol, row.scancode);
    const std::vector<std::uint32_t> frame =
        frameUs(reader.readWhile(spawn(irCtl(rig.device, {"-S", argument}))).levels);
    std::vector<std::uint32_t> signal;
    for (int i = 0; i < kRepeatedFrames; ++i) {
        if (i > 0) {
            signal.push_back(row.periodUs - sumOf(frame));
        }
        signal.insert(signal.end(), frame.begin(), frame.end());
    }
    ScancodeReader kernel(rig.device);
    const Reader::Reading reading = reader.readWhile(sendPulses(rig.device, signal));
    const std::string tarvik =
        judgePresses(*protocol, row.scancode, kRepeatedFrames, Repeats::OnePress, reading.presses);
    const std::string kernelSays =
        judgeKernelReading(*protocol, row.scancode, kRepeatedFrames, kernel.take());
    check(!frame.empty() && reading.senderStatus == 0 && tarvik.empty() && kernelSays.empty(),
          argument + ": " + std::to_string(kRepeatedFrames) + " frames " +
              std::to_string(row.periodUs) + " µs apart in one send are one press",
          std::to_string(frame.size()) + " values a frame, sent with status " +
              std::to_string(reading.senderStatus) + "; " +
              (tarvik.empty() && kernelSays.empty() && !reading.presses.empty()
                   ? pressText(reading.presses.front())
                   : tarvik + " " + kernelSays));
}

// What Tarvik's sender is asked to send for a scancode: the fields Tarvik reads from it, one
// frame. NEC32's command copy, where it is not the inverse, rides in NECext's high byte.
remotes::Key keyOfScancode(const KernelProtocol& protocol, std::uint64_t scancode) {
    const ExpectedPress expected = protocol.expected(scancode);
    remotes::Code code{expected.protocol, expected.address, expected.command, expected.extra, {}};
    if (expected.valid == false) {
        code.command |= static_cast<std::uint32_t>((scancode >> 8) & 0xff) << 8;
    }
    code.toggle =
        std::string(protocol.irCtlName) == "rc6_mce" ? static_cast<int>((scancode >> 15) & 1) : 0;
    return remotes::Key{protocol.irCtlName, code, {}};
}

// Sends the signal through Tarvik's sender from a process of its own (a write lasts as long
// as the signal); its process id. The child's status: 0 sent, 1 refused (the reason printed).
pid_t sendSignal(const std::string& device, const sending::Signal& signal) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        try {
            const std::unique_ptr<sending::LircTransmitter> transmitter =
                sending::openLircTransmitter(device);
            const std::atomic<bool> stop{false};
            sending::sendThroughLirc(*transmitter, signal, {}, stop);
            _exit(0);
        } catch (const sending::SendError& error) {
            std::printf("sender: %s\n", error.what());
            std::fflush(stdout);
            _exit(1);
        }
    }
    return child;
}

// The largest difference between the words read back and those written; nothing when they
// do not pair up.
std::optional<std::uint32_t> timingError(const std::vector<std::uint32_t>& written,
                                         const std::vector<std::uint32_t>& read) {
    if (written.size() != read.size()) {
        return std::nullopt;
    }
    std::uint32_t most = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        most = std::max(most, written[i] > read[i] ? written[i] - read[i] : read[i] - written[i]);
    }
    return most;
}

// One press of a single frame, no repeats.
sending::Length oneFrame() {
    sending::Length length;
    length.repeats = 0;
    return length;
}

// Tarvik's sender, one row: one frame of a scancode the sender can name, read back by Tarvik's
// key-press search and by the kernel's decoder, the words within kMostTimingErrorUs.

void checkSendingRow(const Rig& rig, Reader& reader, const KernelProtocol& protocol,
                     std::uint32_t& mostErrorUs) {
    setDecoder(rig, protocol.decoder);
    // The alternating fields, else the first edge the rows can name (a valid NEC copy).
    const std::vector<std::uint64_t> edges = edgeScancodes(protocol);
    std::uint64_t scancode = edges[2];
    if (protocol.expected(scancode).valid == false) {
        scancode = edges[3];
    }
    const std::string name = std::string("tarvik-send ") + scancodeArgument(protocol, scancode);
    sending::Signal signal;
    try {
        signal = sending::signalOf(keyOfScancode(protocol, scancode), oneFrame());
    } catch (const std::invalid_argument& error) {
        check(false, name + " through rc-loopback", error.what());
        return;
    }
    ScancodeReader kernel(rig.device);
    const Reader::Reading reading = reader.readWhile(sendSignal(rig.device, signal));
    const std::string tarvik =
        judgePresses(protocol, scancode, 1, Repeats::OnePress, reading.presses);
    const std::string kernelSays = judgeKernelReading(protocol, scancode, 1, kernel.take());
    const std::optional<std::uint32_t> error = timingError(signal.runsUs, frameUs(reading.levels));
    if (error) {
        mostErrorUs = std::max(mostErrorUs, *error);
    }
    check(reading.senderStatus == 0 && tarvik.empty() && kernelSays.empty(),
          name + " read by Tarvik and by the kernel's decoder",
          reading.senderStatus != 0
              ? "the sender ended with " + std::to_string(reading.senderStatus)
              : (tarvik.empty() && kernelSays.empty() ? pressText(reading.presses.front())
                                                      : tarvik + " " + kernelSays));
    check(error && *error <= kMostTimingErrorUs,
          name + ": every word read back within " + std::to_string(kMostTimingErrorUs) +
              " µs of the row's",
          error ? std::to_string(signal.runsUs.size()) + " words, at most " +
                      std::to_string(*error) + " µs off"
                : std::to_string(signal.runsUs.size()) + " words written, " +
                      std::to_string(frameUs(reading.levels).size()) + " read");
}

// Sets rc-loopback's receive carrier range; 0 or the errno.
int setReceiveRange(const std::string& device, std::uint32_t lowHz, std::uint32_t highHz) {
    const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int answer = ioctl(fd, LIRC_SET_REC_CARRIER_RANGE, &lowHz) == 0 &&
                               ioctl(fd, LIRC_SET_REC_CARRIER, &highHz) == 0
                           ? 0
                           : errno;
    close(fd);
    return answer;
}

// The carrier Tarvik's sender sets reaches the device: the loopback drops a send whose
// carrier is outside its receive range and passes the same key at a carrier inside it.
void checkSendingCarrier(const Rig& rig, Reader& reader) {
    const KernelProtocol& protocol = *kernelProtocol("nec");
    setDecoder(rig, protocol.decoder);
    constexpr std::uint64_t kScancode = 0x4012;
    sending::Signal signal = sending::signalOf(keyOfScancode(protocol, kScancode), oneFrame());
    const int ranged = setReceiveRange(rig.device, kRangeLowHz, kRangeHighHz);
    signal.carrierHz = kOutsideCarrierHz;
    ScancodeReader kernel(rig.device);
    const Reader::Reading outside = reader.readWhile(sendSignal(rig.device, signal));
    const std::vector<ScancodeEvent> outsideEvents = kernel.take();
    signal.carrierHz = sending::kDefaultCarrierHz;
    const Reader::Reading inside = reader.readWhile(sendSignal(rig.device, signal));
    const std::string insideSays =
        judgePresses(protocol, kScancode, 1, Repeats::OnePress, inside.presses) +
        judgeKernelReading(protocol, kScancode, 1, kernel.take());
    const int opened = setReceiveRange(rig.device, kOpenRangeLowHz, kOpenRangeHighHz);
    check(ranged == 0 && opened == 0 && outside.senderStatus == 0 && outside.levels.empty() &&
              outsideEvents.empty() && inside.senderStatus == 0 && insideSays.empty(),
          "tarvik-send at " + std::to_string(kOutsideCarrierHz) +
              " Hz is dropped by a receiver of " + std::to_string(kRangeLowHz) + " to " +
              std::to_string(kRangeHighHz) + " Hz, at " +
              std::to_string(sending::kDefaultCarrierHz) + " Hz read",
          "range set: " + std::string(ranged == 0 ? "yes" : std::strerror(ranged)) +
              "; outside: " + std::to_string(outside.levels.size()) + " levels, " +
              std::to_string(outsideEvents.size()) + " scancodes; inside: " +
              (insideSays.empty() ? pressText(inside.presses.front()) : insideSays));
}

// Whether a process holds the device open (it has begun to receive).
bool holds(pid_t process, const std::string& device) {
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string() == device) {
            return true;
        }
    }
    return false;
}

// What ir-ctl itself receives, as mode2 lines and as runs, read back as a capture file.
void checkIrCtlFiles(const Rig& rig, Reader& reader) {
    setDecoder(rig, "nec");
    for (const char* format : {"--mode2", ""}) {
        const std::string file =
            std::string(kScratch) + "/received" + (*format != 0 ? ".mode2" : ".txt");
        std::vector<std::string> args{"-1", "--receive=" + file};
        if (*format != 0) {
            args.emplace_back(format);
        }
        const pid_t receiver = spawn(irCtl(rig.device, args));
        const std::int64_t startNs = monotonicNs();
        while (!holds(receiver, rig.device) && monotonicNs() - startNs < kMostSendNs) {
            usleep(1'000);
        }
        // ir-ctl holds the device before it has set it up for receiving: a message it
        // missed is sent again, and a receiver that never ends is stopped, not waited for.
        int sends = 0;
        int received = -1;
        while (received < 0 && sends < kMostIrCtlReceiveSends) {
            reader.readWhile(spawn(irCtl(rig.device, {"-S", "nec:0x4012"})));
            ++sends;
            int status = 0;
            if (waitpid(receiver, &status, WNOHANG) == receiver) {
                received = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
        }
        if (received < 0) {
            kill(receiver, SIGKILL);
            received = waitFor(receiver);
        }
        std::string verdict = "ir-ctl ended with " + std::to_string(received) + " after " +
                              std::to_string(sends) + " send(s)";
        try {
            const std::unique_ptr<capture::LevelStream> stream = capture::openCaptureFile(file);
            std::vector<capture::Level> levels;
            while (stream->read(levels, kReadBlock)) {
            }
            const std::vector<protocols::KeyPress> presses = protocols::findKeyPresses(levels);
            const std::string wrong =
                judgePresses(*kernelProtocol("nec"), 0x4012, 1, Repeats::OnePress, presses);
            verdict += ", " + std::to_string(levels.size()) + " levels, " +
                       (wrong.empty() ? pressText(presses.front()) : wrong);
            check(received == 0 && wrong.empty(),
                  std::string("ir-ctl -r ") + format + "'s file read as a capture", verdict);
        } catch (const capture::ReadError& error) {
            check(false, std::string("ir-ctl -r ") + format + "'s file read as a capture",
                  verdict + ", " + error.what());
        }
    }
}

// With carrier reports on, the kernel sends frequency words: counted, never levels; the
// frame around them is still read once the next send's words close it. (rc-loopback reports
// the carrier, 36 kHz for RC-5, and then the trailing silence as a frequency word of the
// timeout's value instead of a timeout word.)
void checkCarrierReports(const Rig& rig, Reader& reader, const capture::LircCapture& capture) {
    setDecoder(rig, "rc-5");
    const std::uint64_t before = capture.result().frequencyReports;
    run(irCtl(rig.device, {"--measure-carrier"}));
    Reader::Reading reading = reader.readWhile(spawn(irCtl(rig.device, {"-S", "rc5:0x1e01"})));
    const capture::LircResult result = capture.result();
    run(irCtl(rig.device, {"--no-measure-carrier"}));
    const Reader::Reading after = reader.readWhile(spawn(irCtl(rig.device, {"-S", "rc5:0x1e02"})));
    reading.presses.insert(reading.presses.end(), after.presses.begin(), after.presses.end());
    const bool firstRead =
        !reading.presses.empty() && judgePresses(*kernelProtocol("rc5"), 0x1e01, 1,
                                                 Repeats::OnePress, {reading.presses.front()})
                                        .empty();
    check(result.frequencyReports > before && firstRead,
          "carrier reports are counted, never levels, and the frame around them is read",
          std::to_string(result.frequencyReports - before) + " reports, the last of " +
              std::to_string(result.lastCarrierHz) + " Hz; read " +
              (reading.presses.empty() ? "nothing" : pressText(reading.presses.front())));
}

void checkOverflow(const Rig& rig, Reader& reader, const capture::LircCapture& capture) {
    const std::string overlong = std::string(kScratch) + "/overlong";
    writeText(overlong, kOverlongPulse);
    const std::uint64_t droppedBefore = capture.result().dropped;
    const Reader::Reading reading = reader.readWhile(spawn(irCtl(rig.device, {"-s", overlong})));
    const std::uint64_t dropped = capture.result().dropped - droppedBefore;
    check(reading.senderStatus == 0 && dropped == 1,
          "a 60 ms pulse comes as an overflow word, counted as dropped",
          std::to_string(dropped) + " dropped");
}

void checkRefusals(const Rig& rig) {
    try {
        const capture::LircCapture capture(capture::openLircDevice("/dev/null"));
        check(false, "/dev/null is refused as no kernel IR device", "accepted");
    } catch (const capture::LircError& error) {
        check(std::strstr(error.what(), "not a kernel IR (lirc) device") != nullptr,
              "/dev/null is refused as no kernel IR device", error.what());
    }
    // Without privilege: the device node is root's alone (crw------- in devtmpfs).
    int toParent[2];
    if (pipe(toParent) != 0) {
        return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(toParent[0]);
        std::string text = "kept privilege";
        if (setgid(65534) == 0 && setuid(65534) == 0) {
            try {
                capture::openLircDevice(rig.device);
                text = "opened";
            } catch (const capture::LircError& error) {
                text = error.what();
            }
        }
        const ssize_t written = write(toParent[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(toParent[1]);
    std::string text;
    std::array<char, 512> buffer{};
    ssize_t got = 0;
    while ((got = read(toParent[0], buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(toParent[0]);
    waitFor(child);
    check(text.find("no permission to read it (Permission denied): it belongs to root alone") !=
              std::string::npos,
          "an unprivileged user is refused with the device's owner named", text);
}

// Where the kernel decoders' reading comes from: the features of a raw receiver do not
// list scancode receiving (LIRC_CAN_REC_SCANCODE), yet a second descriptor of the one device
// takes scancode mode for itself while the capture's stays in mode2.
void checkScancodeDescriptor(const Rig& rig, const capture::LircCapture& capture) {
    const std::uint32_t features = capture.setup().features;
    int devices = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        devices += entry.path().filename().string().starts_with("lirc") ? 1 : 0;
    }
    const ScancodeReader kernel(rig.device);
    const ScancodeReader other(rig.device);
    std::uint32_t otherMode = 0;
    const int fd = open(rig.device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool otherRead = fd >= 0 && ioctl(fd, LIRC_GET_REC_MODE, &otherMode) == 0;
    if (fd >= 0) {
        close(fd);
    }
    check((features & capture::kLircCanRecScancode) == 0 && devices == 1 && kernel.ok() &&
              kernel.mode() == LIRC_MODE_SCANCODE && otherRead && otherMode == LIRC_MODE_MODE2,
          "the kernel decoders' scancodes come on a second descriptor of " + rig.device +
              " in scancode mode, which its features do not list; a new descriptor is in mode2",
          "features " + hex(features) + ", " + std::to_string(devices) +
              " lirc device(s), the second descriptor's mode " + std::to_string(kernel.mode()) +
              ", a new one's " + std::to_string(otherMode));
}

// Whether the kernel's decoders keep words from Tarvik: with one on, with "none" written to
// the receiver's protocols, and with ir-keytable -p lirc (where the guest has it), Tarvik
// reads the same press; the kernel decodes it only in the first.
void checkDecodersBeside(const Rig& rig, Reader& reader) {
    struct Row {
        const char* how;
        std::vector<std::string> command;  // empty: the text written to protocols
        const char* protocols;
        std::size_t kernelReports;
    };
    const std::string protocolsFile = "/sys/class/rc/" + rig.receiver + "/protocols";
    const Row rows[] = {
        {"with the kernel's nec decoder on", {}, "nec", 1},
        {"with \"none\" written to its protocols", {}, "none", 0},
        {"after ir-keytable -s rc0 -p lirc",
         {kIrKeytable, "-s", rig.receiver, "-p", "lirc"},
         "nec",
         0},
    };
    for (const Row& row : rows) {
        setDecoder(rig, row.protocols);
        int status = 0;
        if (!row.command.empty()) {
            if (access(row.command.front().c_str(), X_OK) != 0) {
                std::printf("NOT RUN %s: %s is not in the guest\n", row.how,
                            row.command.front().c_str());
                continue;
            }
            status = run(row.command);
        }
        const std::string written = fileText(protocolsFile);
        ScancodeReader kernel(rig.device);
        const Reader::Reading reading =
            reader.readWhile(spawn(irCtl(rig.device, {"-S", "nec:0x4012"})));
        const std::string tarvik =
            judgePresses(*kernelProtocol("nec"), 0x4012, 1, Repeats::OnePress, reading.presses);
        const std::vector<ScancodeEvent> reports = kernel.take();
        check(status == 0 && tarvik.empty() && reports.size() == row.kernelReports,
              std::string(row.how) + ", Tarvik reads nec:0x4012 and the kernel decodes it " +
                  std::to_string(row.kernelReports) + " time(s)",
              "status " + std::to_string(status) + ", " +
                  (tarvik.empty() ? pressText(reading.presses.front()) : tarvik) + ", " +
                  std::to_string(reports.size()) +
                  " kernel report(s); protocols: " + written.substr(0, written.find('\n')));
    }
}

// rmmod while a capture reads: it keeps what it had and ends with the message; after insmod
// the receiver chosen again opens.
void checkRemoval(Rig& rig, capture::LircCapture& capture, Reader& reader) {
    setDecoder(rig, "nec");
    const Reader::Reading before = reader.readWhile(spawn(irCtl(rig.device, {"-S", "nec:0x4012"})));
    const std::uint64_t levelsBefore = capture.result().levels;
    const pid_t remover = spawn({kBusybox, "rmmod", "rc-loopback"});
    const Reader::Reading during = reader.readWhile(remover);
    const capture::LircResult result = capture.result();
    check(before.presses.size() == 1 && result.ended &&
              result.failure == rig.device + " went away (No such device)" &&
              result.levels >= levelsBefore,
          "a device removed mid-capture ends it with the message, keeping what it had",
          "\"" + result.failure + "\", " + std::to_string(result.levels) + " levels, rmmod " +
              std::to_string(during.senderStatus));

    const int loaded = run({kBusybox, "insmod", kLoopbackModule});
    const std::optional<capture::RcReceiver> again = capture::firstLircReceiver();
    bool readAgain = false;
    std::string detail = "insmod " + std::to_string(loaded);
    if (again) {
        detail += ", " + capture::receiverText(*again);
        try {
            capture::LircCapture fresh(capture::openLircDevice(again->lircDevice));
            Reader freshReader(fresh);
            Rig freshRig{again->lircDevice, again->name};
            const Reader::Reading reading =
                freshReader.readWhile(spawn(irCtl(freshRig.device, {"-S", "nec:0x4012"})));
            readAgain =
                judgePresses(*kernelProtocol("nec"), 0x4012, 1, Repeats::OnePress, reading.presses)
                    .empty();
            rig = freshRig;
        } catch (const capture::LircError& error) {
            detail += std::string(", ") + error.what();
        }
    }
    check(readAgain, "after insmod, the receiver chosen again opens and reads", detail);
}

// --- The real programs, as a user runs them.

// How long a program may take to print what one send gives it, and tarvik-check's recording.
constexpr std::int64_t kMostPrintNs = 5'000'000'000;
constexpr const char* kCheckSeconds = "2";

// A program started with its standard output on a pipe and its errors in a file.
struct Piped {
    pid_t pid = -1;
    int out = -1;
};

Piped spawnPiped(const std::vector<std::string>& args, const std::string& errorsFile) {
    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_CLOEXEC) != 0) {
        return {};
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int errors = open(errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fds[1], STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        execArgs(args);
    }
    close(fds[1]);
    return {child, fds[0]};
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
        text += line + "\n";
    }
    return text;
}

// A descriptor of the device of our own, in mode2 with timeout reports: when the last word
// of a send (its timeout) came, on the same clock as a program's printed line.
class WordWatcher {
public:
    explicit WordWatcher(const std::string& device)
        : descriptor_(device, LIRC_SET_REC_TIMEOUT_REPORTS, 1), fd_(descriptor_.fd()) {}

    bool ok() const { return descriptor_.ok(); }
    int fd() const { return fd_; }
    void take() {
        std::array<std::uint32_t, 256> words{};
        ssize_t got = 0;
        while ((got = read(fd_, words.data(), sizeof words)) > 0) {
            const std::int64_t nowNs = monotonicNs();
            for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(std::uint32_t)); ++i) {
                lastWordNs_ = nowNs;
                if (LIRC_IS_TIMEOUT(words[static_cast<std::size_t>(i)])) {
                    lastTimeoutNs_ = nowNs;
                }
            }
        }
    }
    std::int64_t lastWordNs() const { return lastWordNs_; }
    std::int64_t lastTimeoutNs() const { return lastTimeoutNs_; }

private:
    Descriptor descriptor_;
    int fd_;
    std::int64_t lastWordNs_ = 0;
    std::int64_t lastTimeoutNs_ = 0;
};

// A program's output line by line as it comes, each line's time taken when it is read;
// the watcher's words are taken meanwhile.
class LineReader {
public:
    explicit LineReader(int fd, WordWatcher* watcher = nullptr) : fd_(fd), watcher_(watcher) {}
    ~LineReader() { close(fd_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next whole line (without its newline); nothing at the end of the output or when
    // none came within waitNs.
    std::optional<std::string> next(std::int64_t waitNs) {
        const std::int64_t deadlineNs = monotonicNs() + waitNs;
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const std::int64_t leftNs = deadlineNs - monotonicNs();
            if (ended_ || leftNs <= 0) {
                return std::nullopt;
            }
            std::array<pollfd, 2> polled{pollfd{fd_, POLLIN, 0},
                                         pollfd{watcher_ ? watcher_->fd() : -1, POLLIN, 0}};
            if (poll(polled.data(), polled.size(), static_cast<int>(leftNs / 1'000'000) + 1) <= 0) {
                continue;
            }
            if (watcher_ != nullptr && (polled[1].revents & POLLIN) != 0) {
                watcher_->take();
            }
            if ((polled[0].revents & (POLLIN | POLLHUP)) != 0) {
                std::array<char, 4'096> buffer{};
                const ssize_t got = read(fd_, buffer.data(), buffer.size());
                lineReadNs_ = monotonicNs();
                if (got <= 0) {
                    ended_ = true;
                } else {
                    pending_.append(buffer.data(), static_cast<std::size_t>(got));
                }
            }
        }
    }
    // When the read that gave the latest line came.
    std::int64_t lineReadNs() const { return lineReadNs_; }
    // Every line left, up to the end of the output.
    std::string rest() {
        std::string text;
        while (const std::optional<std::string> line = next(kMostPrintNs)) {
            text += *line + "\n";
        }
        return text;
    }

private:
    int fd_;
    WordWatcher* watcher_;
    std::string pending_;
    bool ended_ = false;
    std::int64_t lineReadNs_ = 0;
};

// tarvik-check --lirc gives its verdict on a key sent while it records.
void checkCheckProgram(const Rig& rig) {
    struct Row {
        const char* send;
        int status;           // tarvik-check's exit status
        const char* verdict;  // in its last line
    };
    const Row rows[] = {
        {"rc5:0x1e01", 0, "Verdict: Fit for RC-5"},
        {"nec:0x4012", 1, "this remote speaks NEC (address 0x40, command 0x12)"},
    };
    setDecoder(rig, "nec");
    for (const Row& row : rows) {
        const std::string errors = std::string(kScratch) + "/check-errors.txt";
        Piped program =
            spawnPiped({kTarvikCheck, "--lirc", rig.device, "--seconds", kCheckSeconds}, errors);
        LineReader lines(program.out);
        std::string output;
        while (const std::optional<std::string> line = lines.next(kMostPrintNs)) {
            output += *line + "\n";
            if (line->starts_with("Press a key")) {
                break;
            }
        }
        const int sent = run(irCtl(rig.device, {"-S", row.send}));
        output += lines.rest();
        const int status = waitFor(program.pid);
        const std::size_t verdictAt = output.rfind("Verdict: ");
        const std::string verdict =
            verdictAt == std::string::npos ? "no verdict" : output.substr(verdictAt);
        check(sent == 0 && status == row.status && verdict.find(row.verdict) != std::string::npos,
              std::string("tarvik-check --lirc ") + rig.device + " --seconds " + kCheckSeconds +
                  " on ir-ctl -S " + row.send + " exits " + std::to_string(row.status) +
                  " with \"" + row.verdict + "\"",
              "exit " + std::to_string(status) + ", " + verdict.substr(0, verdict.find('\n')) +
                  (status == row.status ? "" : "\n" + output + fileText(errors)));
    }
}

// tarvik-decode --lirc --format jsonl names each key as it comes, its fields as the kernel's
// scancode splits them; the latency from the send's last word to the printed press. Then the
// device removed under it: the message, the exit status, and what it had kept.
void checkDecodeProgram(Rig& rig) {
    const char* sends[] = {"nec",       "necx",    "nec32", "rc5",    "rc6_0",  "rc6_6a_24",
                           "rc6_6a_32", "rc6_mce", "jvc",   "sony12", "sony15", "sony20"};
    setDecoder(rig, "none");
    const std::string saved = std::string(kScratch) + "/decoded.mode2";
    const std::string errors = std::string(kScratch) + "/decode-errors.txt";
    WordWatcher watcher(rig.device);
    // The default device: the first receiver that /sys/class/rc lists.
    Piped program =
        spawnPiped({kTarvikDecode, "--lirc", "--format", "jsonl", "--save", saved}, errors);
    LineReader lines(program.out, &watcher);
    const std::int64_t startNs = monotonicNs();
    // It says so once its capture is set up and read.
    while (fileText(errors).find("listening to") == std::string::npos &&
           monotonicNs() - startNs < kMostPrintNs) {
        usleep(1'000);
    }
    std::vector<double> latencies;
    int named = 0;
    for (const char* name : sends) {
        const KernelProtocol& protocol = *kernelProtocol(name);
        for (const std::uint64_t scancode :
             {edgeScancodes(protocol)[2], edgeScancodes(protocol)[3]}) {
            const std::string argument = scancodeArgument(protocol, scancode);
            const int sent = run(irCtl(rig.device, {"-S", argument}));
            const std::optional<std::string> line = lines.next(kMostPrintNs);
            const std::optional<protocols::KeyPress> press =
                line ? pressOfJsonLine(*line) : std::nullopt;
            const std::string wrong =
                press ? judgePresses(protocol, scancode, 1, Repeats::OnePress, {*press})
                      : "no press line: " + line.value_or("none");
            const double latencyUs =
                static_cast<double>(lines.lineReadNs() - watcher.lastTimeoutNs()) / 1e3;
            if (wrong.empty()) {
                ++named;
                latencies.push_back(latencyUs);
            }
            check(sent == 0 && wrong.empty() && watcher.ok(),
                  "tarvik-decode --lirc --format jsonl names " + argument,
                  wrong.empty() ? pressText(*press) + ", printed " + fixed(latencyUs, 0) +
                                      " µs after the timeout word"
                                : wrong);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        figure("tarvik-decode --lirc: from the send's last word (its timeout) to the printed press",
               "median " + fixed(check::nearestRank(latencies, 0.5), 0) + " µs, largest " +
                   fixed(latencies.back(), 0) + " µs over " + std::to_string(latencies.size()) +
                   " presses");
    }

    // Removed mid-capture: a press first, then rmmod.
    const int sent = run(irCtl(rig.device, {"-S", "nec:0x4012"}));
    const std::optional<std::string> last = lines.next(kMostPrintNs);
    const int removed = run({kBusybox, "rmmod", "rc-loopback"});
    lines.rest();  // up to the end of its output
    const int status = waitFor(program.pid);
    const std::string message = fileText(errors);
    const std::string wentAway = rig.device + " went away (No such device)";
    check(sent == 0 && removed == 0 && last && pressOfJsonLine(*last) && status == 2 &&
              message.find("tarvik-decode: " + wentAway) != std::string::npos,
          "tarvik-decode --lirc ends with \"" + wentAway +
              "\" and exit status 2 when rmmod "
              "rc-loopback removes its device",
          "exit " + std::to_string(status) + ", rmmod " + std::to_string(removed) + "; " + message);
    std::string keptText = "nothing";
    std::size_t kept = 0;
    try {
        const std::unique_ptr<capture::LevelStream> stream = capture::openCaptureFile(saved);
        std::vector<capture::Level> levels;
        while (stream->read(levels, kReadBlock)) {
        }
        kept = protocols::findKeyPresses(levels).size();
        keptText = std::to_string(levels.size()) + " levels, " + std::to_string(kept) + " presses";
    } catch (const capture::ReadError& error) {
        keptText = error.what();
    }
    const std::size_t printed = static_cast<std::size_t>(named) + 1;
    check(kept == printed, "what tarvik-decode had when its device went away is printed and saved",
          std::to_string(printed) + " presses printed; saved " + keptText);
    const int loaded = run({kBusybox, "insmod", kLoopbackModule});
    if (const std::optional<capture::RcReceiver> again = capture::firstLircReceiver()) {
        rig = Rig{again->lircDevice, again->name};
    }
    check(loaded == 0, "rc-loopback loaded again", "insmod " + std::to_string(loaded));
}

int runGuestChecks() {
    Rig rig;
    checkReceiver(rig);
    if (rig.device.empty()) {
        std::printf("guest: %d passed, %d failed\n", passed, failed);
        return 1;
    }
    try {
        capture::LircCapture capture(capture::openLircDevice(rig.device));
        checkSetup(capture);
        Reader reader(capture);
        std::vector<double> latencies;
        const std::int64_t startNs = monotonicNs();
        for (const KernelProtocol& protocol : kernelProtocols()) {
            checkProtocol(rig, reader, protocol, latencies);
        }
        figure("protocol rows", fixed(static_cast<double>(monotonicNs() - startNs) / 1e9, 1) +
                                    " s of the guest's time");
        std::sort(latencies.begin(), latencies.end());
        if (!latencies.empty()) {
            figure("from the read of a press's last word (its timeout) to the press",
                   "median " + fixed(check::nearestRank(latencies, 0.5), 0) + " µs, p99 " +
                       fixed(check::nearestRank(latencies, 0.99), 0) + " µs, most " +
                       fixed(latencies.back(), 0) + " µs over " + std::to_string(latencies.size()) +
                       " presses");
        }
        std::size_t singles = 0;
        for (const KernelProtocol& protocol : kernelProtocols()) {
            singles += protocol.tarvikReads ? edgeScancodes(protocol).size() : 0;
        }
        check(latencies.size() == singles,
              "every press of a single frame came out once its timeout word was read",
              std::to_string(latencies.size()) + " of " + std::to_string(singles) + " presses");
        for (const PeriodRow& row : kPeriodRows) {
            checkRepeatPeriod(rig, reader, row);
        }
        checkOverflow(rig, reader, capture);
        checkCarrierReports(rig, reader, capture);
        checkIrCtlFiles(rig, reader);
        checkRefusals(rig);
        std::uint32_t mostErrorUs = 0;
        for (const KernelProtocol& protocol : kernelProtocols()) {
            if (protocol.tarvikReads) {
                checkSendingRow(rig, reader, protocol, mostErrorUs);
            }
        }
        figure("tarvik-send's words read back through rc-loopback",
               "at most " + std::to_string(mostErrorUs) + " µs from those written");
        checkSendingCarrier(rig, reader);
        checkScancodeDescriptor(rig, capture);
        checkDecodersBeside(rig, reader);
        checkRemoval(rig, capture, reader);
        checkCheckProgram(rig);
        checkDecodeProgram(rig);
    } catch (const capture::LircError& error) {
        check(false, "the receiver opens", error.what());
    }
    std::printf("guest: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--guest") == 0) {
        return runGuestChecks();
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("kernel_ir_checks %s\n", tarvik::kVersion);
        return 0;
    }
    std::fprintf(stderr, "usage: %s --guest | --version\n", argv[0]);
    return 2;
}
