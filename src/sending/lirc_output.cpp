// SPDX-License-Identifier: MIT
#include "sending/lirc_output.h"

#include "capture/rc_sysfs.h"

#include <cerrno>
#include <cstring>

namespace sending {
namespace {

constexpr int kPercent = 100;

void setUp(LircTransmitter& device, const Signal& signal, const LircSendOptions& options) {
    const std::string& path = device.path();
    std::uint32_t features = 0;
    if (const int error = device.features(features); error != 0) {
        throw SendError(lircSendFailure(path, "asking what it can do", error));
    }
    if ((features & capture::kLircCanSendPulse) == 0) {
        throw SendError(path + " cannot send: its driver has no pulse mode (a receiver only)");
    }
    if (const int error = device.set(LircSendSetting::SendMode, capture::kLircModePulse);
        error != 0) {
        throw SendError(lircSendFailure(path, "setting pulse mode", error));
    }
    if ((features & capture::kLircCanSetSendCarrier) != 0) {
        if (const int error = device.set(LircSendSetting::Carrier, signal.carrierHz); error != 0) {
            throw SendError(path + " cannot send at a carrier of " +
                            std::to_string(signal.carrierHz) + " Hz: " + std::strerror(error));
        }
    }
    if ((features & capture::kLircCanSetSendDutyCycle) != 0 && signal.dutyPercent > 0 &&
        signal.dutyPercent < kPercent) {
        if (const int error = device.set(LircSendSetting::DutyCycle,
                                         static_cast<std::uint32_t>(signal.dutyPercent));
            error != 0) {
            throw SendError(path + " cannot take a duty cycle of " +
                            std::to_string(signal.dutyPercent) + " %: " + std::strerror(error));
        }
    }
    if (options.transmitterMask != 0) {
        if ((features & capture::kLircCanSetTransmitterMask) == 0) {
            throw SendError(path + " has one transmitter: it cannot choose among them");
        }
        std::uint32_t transmitters = 0;
        if (const int error = device.setTransmitters(options.transmitterMask, transmitters);
            error != 0) {
            throw SendError(lircSendFailure(path, "choosing the transmitters", error));
        }
        if (transmitters != 0) {
            throw SendError(path + " has " + std::to_string(transmitters) +
                            " transmitters: the mask names one it does not have");
        }
    }
}

}  // namespace

std::string lircSendFailure(const std::string& path, const std::string& what, int error) {
    std::string text = path + ": " + what + " failed: " + std::strerror(error);
    if (error == EBUSY) {
        text += " (another program is sending through it)";
    } else if (error == ENODEV || error == ENXIO) {
        text += " (the device went away)";
    } else if (error == EACCES || error == EPERM) {
        text += " (no permission to write to it)";
    }
    return text;
}

SendResult sendThroughLirc(LircTransmitter& device, const Signal& signal,
                           const LircSendOptions& options, const std::atomic<bool>& stop) {
    setUp(device, signal, options);
    SendResult result;
    const std::vector<Frame> frames = framesOf(signal);
    for (const Frame& frame : frames) {
        if (stop.load()) {
            result.stopped = true;
            return result;
        }
        if (const int error = device.write(frame.runsUs); error != 0) {
            throw SendError(lircSendFailure(
                device.path(), "sending frame " + std::to_string(result.framesSent + 1), error));
        }
        ++result.framesSent;
        if (frame.quietAfterUs != 0) {
            device.wait(frame.quietAfterUs, stop);
        }
    }
    return result;
}

std::optional<std::string> firstLircTransmitter(const LircOpener& open, std::string& tried,
                                                const std::filesystem::path& sysfsRoot) {
    tried.clear();
    for (const capture::RcReceiver& device : capture::listReceivers(sysfsRoot)) {
        if (device.lircDevice.empty()) {
            continue;
        }
        std::string why;
        try {
            const std::unique_ptr<LircTransmitter> transmitter = open(device.lircDevice);
            std::uint32_t features = 0;
            const int error = transmitter->features(features);
            if (error == 0 && (features & capture::kLircCanSendPulse) != 0) {
                return device.lircDevice;
            }
            why = error != 0 ? lircSendFailure(device.lircDevice, "asking its features", error)
                             : device.lircDevice + " cannot send";
        } catch (const SendError& error) {
            why = error.what();
        }
        tried += (tried.empty() ? "" : "; ") + why;
    }
    return std::nullopt;
}

}  // namespace sending
