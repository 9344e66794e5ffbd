// SPDX-License-Identifier: MIT
// Sending through a kernel IR transmitter (/dev/lircN in pulse mode): the device set up for
// the signal's carrier, duty and transmitters, then one frame written at a time, so that a
// stop is obeyed between frames. The device sits behind LircTransmitter: the real one on a
// descriptor (lirc_output_linux.cpp), or a test's double that records what it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "capture/lirc.h"
#include "sending/signal.h"

namespace sending {

enum class LircSendSetting { SendMode, Carrier, DutyCycle };

// One kernel IR device, opened for sending. Every call gives 0 or the errno of its failure.
class LircTransmitter {
public:
    virtual ~LircTransmitter() = default;
    virtual int features(std::uint32_t& value) = 0;
    virtual int set(LircSendSetting what, std::uint32_t value) = 0;
    // Chooses the transmitters; where the mask names one the device does not have, gives 0
    // with `transmitters` set to how many it has (the kernel's answer), else leaves it 0.
    virtual int setTransmitters(std::uint32_t mask, std::uint32_t& transmitters) = 0;
    // Writes the words of one transmission; returns once the device has sent them.
    virtual int write(std::span<const std::uint32_t> words) = 0;
    // Waits the quiet between two transmissions, or less when a stop comes first.
    virtual void wait(std::uint32_t us, const std::atomic<bool>& stop) = 0;
    virtual const std::string& path() const = 0;
};

// A device that cannot send this signal, or stopped sending: what and why.
class SendError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the device for writing. Throws SendError: no such device, no permission, busy. On a
// system without the kernel's IR core it always throws.
std::unique_ptr<LircTransmitter> openLircTransmitter(const std::string& path);

using LircOpener = std::function<std::unique_ptr<LircTransmitter>(const std::string&)>;

// The default device: the first of /sys/class/rc (by number) whose lirc device opens and says
// it can send pulses. sysfs lists transmitters beside receivers but not which can send, so
// each is asked. Empty when none can; `tried` gets each device asked and why it was passed.
std::optional<std::string> firstLircTransmitter(const LircOpener& open, std::string& tried,
                                                const std::filesystem::path& sysfsRoot = "/sys");

struct LircSendOptions {
    std::uint32_t transmitterMask = 0;  // 0: the device's own choice
};

struct SendResult {
    std::size_t framesSent = 0;
    bool stopped = false;  // a stop came before the last frame
};

// Sets the device up for the signal and sends it frame by frame, looking at `stop` before
// each. Throws SendError when the device cannot send (no pulse mode), cannot take the carrier,
// the duty or the mask, is busy, or goes away mid-send (at once, with the frames sent so far).
SendResult sendThroughLirc(LircTransmitter& device, const Signal& signal,
                           const LircSendOptions& options, const std::atomic<bool>& stop);

// The text of a failure of `what` on `path` with errno `error`. Shared by the backends.
std::string lircSendFailure(const std::string& path, const std::string& what, int error);

}  // namespace sending
