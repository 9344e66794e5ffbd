// SPDX-License-Identifier: MIT
// A kernel IR receiver (/dev/lircN, Linux's rc-core) as a live source: the device set up for
// mode2 words at open, and the words read into levels. The device itself sits behind
// LircDevice: the real one on a descriptor, or a test's double that hands out words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/level.h"
#include "capture/live.h"

namespace capture {

// The kernel's mode2 word: a type in the top byte, a value (µs, or Hz for a frequency) in the
// lower three. These are the kernel's interface; the Linux backend checks them against its
// header.
inline constexpr std::uint32_t kLircValueMask = 0x00ff'ffff;
inline constexpr std::uint32_t kLircTypeMask = 0xff00'0000;
inline constexpr std::uint32_t kLircSpaceWord = 0x0000'0000;
inline constexpr std::uint32_t kLircPulseWord = 0x0100'0000;
inline constexpr std::uint32_t kLircFrequencyWord = 0x0200'0000;
inline constexpr std::uint32_t kLircTimeoutWord = 0x0300'0000;
inline constexpr std::uint32_t kLircOverflowWord = 0x0400'0000;

// Feature bits of LIRC_GET_FEATURES, and the receive and send modes asked for.
inline constexpr std::uint32_t kLircCanSendPulse = 0x0000'0002;
inline constexpr std::uint32_t kLircCanSendMask = 0x0000'003f;
inline constexpr std::uint32_t kLircCanSetSendCarrier = 0x0000'0100;
inline constexpr std::uint32_t kLircCanSetSendDutyCycle = 0x0000'0200;
inline constexpr std::uint32_t kLircCanSetTransmitterMask = 0x0000'0400;
inline constexpr std::uint32_t kLircCanRecMode2 = 0x0004'0000;
inline constexpr std::uint32_t kLircCanRecScancode = 0x0008'0000;
inline constexpr std::uint32_t kLircCanMeasureCarrier = 0x0200'0000;
inline constexpr std::uint32_t kLircCanSetRecTimeout = 0x1000'0000;
inline constexpr std::uint32_t kLircCanGetRecResolution = 0x2000'0000;
inline constexpr std::uint32_t kLircModeMode2 = 0x0000'0004;
inline constexpr std::uint32_t kLircModePulse = 0x0000'0002;

// What a device is asked (each an ioctl of the kernel's LIRC interface).
enum class LircQuery { Features, RecMode, RecResolution, RecTimeout, MinRecTimeout, MaxRecTimeout };
enum class LircSetting { RecMode, RecTimeout, RecTimeoutReports };

// One kernel IR device, opened for receiving. Every call gives 0 or the errno of its failure.
class LircDevice {
public:
    virtual ~LircDevice() = default;
    virtual int query(LircQuery what, std::uint32_t& value) = 0;
    virtual int set(LircSetting what, std::uint32_t value) = 0;
    // Waits up to waitUs for words, then takes those ready (at most words.size()) into
    // `words` and sets `count`; count 0 when none came in that time.
    virtual int readWords(std::span<std::uint32_t> words, std::size_t& count, int waitUs) = 0;
    // A monotonic clock in nanoseconds, read when words arrive (the real device's is the
    // system's; a test's double keeps a virtual one).
    virtual std::int64_t nowNs() = 0;
    virtual const std::string& path() const = 0;
};

// A device that cannot be used, with what and why.
class LircError : public ReadError {
public:
    using ReadError::ReadError;
};

// Opens the device read-only (receiving needs no more). Throws LircError: no such device,
// no permission (naming the device's group and how to join it), not a character device.
// On a system without the kernel's IR core it always throws.
std::unique_ptr<LircDevice> openLircDevice(const std::string& path);

// Whether this system has the kernel's IR core, whose devices openLircDevice opens (Linux).
bool kernelIrAvailable();

// The text of a failure to open `path` with errno `error`; for EACCES and EPERM it names the
// group that the device's owner gave it (`group`, empty when it has none to name) and how to
// join it. Shared by the backends and their tests.
std::string lircOpenFailure(const std::string& path, int error, const std::string& group);

// How the device was set up, as the driver reported it.
struct LircSetup {
    std::uint32_t features = 0;
    std::uint32_t resolutionUs = 0;  // 0: the driver does not say
    std::uint32_t timeoutUs = 0;     // the receive timeout in force; 0: not known
    bool timeoutSettable = false;
    bool timeoutReports = false;  // a timeout word closes each message
    bool canSend = false;
    bool canMeasureCarrier = false;
};

struct LircOptions {
    LiveLimits limits;
    // The receive timeout to ask for where the driver can set it; 0 leaves the driver's.
    std::uint32_t timeoutUs = 0;
    // Words read at a time (the kernel keeps some 512 for a reader).
    std::size_t wordsPerRead = 512;
    CaptureInfo info{"lirc", "", 1'000};
};

// What a capture gave, as far as it has come.
struct LircResult {
    std::uint64_t levels = 0;            // handed to the reader
    std::uint64_t dropped = 0;           // lost stretches: the driver's overflow words
    std::uint64_t timeouts = 0;          // timeout words: messages closed by the receiver
    std::uint64_t frequencyReports = 0;  // carrier reports (never levels)
    std::uint32_t lastCarrierHz = 0;     // the latest carrier report's frequency; 0: none
    std::uint64_t unknownWords = 0;      // words of a type this reader does not know
    std::int64_t lengthNs = 0;           // how far the line is known
    bool limitReached = false;           // ended by one of its limits
    bool ended = false;
    std::string failure;  // why the capture ended on its own: the device went away ...
};

// The live source. Its times are the kernel's durations added up from the first word: a
// pulse is a burst, a space an idle level. A timeout word is the idle line the receiver
// waited through before it closed the message, and it closes the line's rest: the line is
// known up to the timeout's end at once, and from then on stays idle for as long as no
// further word comes (measured on the device's clock from the timeout word's arrival; the
// kernel's next space measures the same silence from the same moment, so the two agree). A
// consumer so closes a key press as soon as its repeat can no longer come, without waiting
// for the next word. An overflow word (the
// driver lost samples) ends the level in progress and leaves a lost stretch of
// kOverflowLostUs in the times before the next level: a gap between one level's end and the
// next one's start, never a level. The line also rests from the open until the first word,
// and after an overflow from the lost stretch's end: known further on the device's clock,
// so a press before the overflow closes at once; the kernel measures no gap there, so the
// next word's level follows an idle level of the measured silence. A frequency word is a carrier
// report: counted and kept in the result, never a level.
//
// All calls belong to the reader's one thread.
class LircCapture final : public LevelStream {
public:
    // The reader's longest wait in read() when no word is ready.
    static constexpr int kReadWaitUs = 10'000;
    // The kernel's overflow word carries its largest value, "a long space" that resets any
    // decoder reading the words: the lost stretch is given that length.
    static constexpr std::int64_t kOverflowLostUs = kLircValueMask;

    // Sets the device up for receiving mode2 words. Throws LircError when it cannot: not a
    // kernel IR device, a device that only sends, a driver that refuses mode2.
    explicit LircCapture(std::unique_ptr<LircDevice> device, LircOptions options = {});

    const LircSetup& setup() const { return setup_; }

    // Takes the levels ready, waiting up to kReadWaitUs for words when none are; true with
    // none appended when none came, false once the capture has ended and every level is read.
    bool read(std::vector<Level>& out, std::size_t max) override;
    const CaptureInfo& info() const override { return options_.info; }

    // Every level that ended before this time has been returned by read(), and the level
    // after the last one returned has lasted at least up to here.
    std::int64_t knownUntilNs() const { return knownUntilNs_; }
    // Ends the capture: the level in progress is handed over as the last one, up to the
    // time the line is known.
    void stop();
    LircResult result() const { return result_; }

    // The words' decoding alone (for the reader and its tests): each word moves the line on.
    void takeWord(std::uint32_t word);

private:
    void extend(std::int16_t level, std::int64_t lengthNs);
    // The line rests idle from here while no word comes.
    void rest(bool kernelMeasuresGap);
    void closeOpenLevel();
    void end(std::string failure);

    std::unique_ptr<LircDevice> device_;
    LircOptions options_;
    LircSetup setup_;
    std::optional<Level> open_;  // the latest level: a further word of its kind lengthens it
    std::deque<Level> ready_;
    std::vector<std::uint32_t> words_;
    LircResult result_;
    std::int64_t nowNs_ = 0;          // the end of the last word's duration
    std::int64_t lineKnownNs_ = 0;    // the end of the last level: a lost stretch is not known
    bool resting_ = false;            // no word since the open, a timeout or an overflow
    bool kernelMeasuresGap_ = false;  // a timeout's: the kernel's next space is the silence
    std::int64_t restFromNs_ = 0;     // where on the line the rest began
    std::int64_t restArrivedNs_ = 0;  // when, on the device's clock
    std::int64_t knownUntilNs_ = 0;
    bool ended_ = false;
};

}  // namespace capture
