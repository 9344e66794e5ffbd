// SPDX-License-Identifier: MIT
// A kernel IR receiver (/dev/lircN) as a live source: its mode2 words read into levels on a
// thread of its own, the driver's overflows counted as losses, and a device that goes away
// ending the source with what it had.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "capture/lirc.h"
#include "reading/live_source.h"

namespace reading {

// Opens a kernel IR device by its path (capture::openLircDevice in a program; a test's
// double otherwise). Throws capture::LircError when it cannot.
using LircOpener = std::function<std::unique_ptr<capture::LircDevice>(const std::string& path)>;

struct LircRequest {
    std::string device;           // the path; empty: the first receiver /sys/class/rc lists
    std::int32_t maxSeconds = 0;  // the capture ends after this long; 0: when stopped
    std::uint32_t timeoutUs = 0;  // the receive timeout to ask for; 0: the driver's
};

// The device a request names, or the first receiver with a lirc device under sysfsRoot.
// Throws capture::LircError when none is named and the kernel drives no receiver.
std::string lircDevicePath(const std::string& device,
                           const std::filesystem::path& sysfsRoot = "/sys");

class LircSource final : public LiveSource {
public:
    // Sets the device up for receiving (capture::LircCapture); throws capture::LircError
    // when it cannot: not a kernel IR device, a device that only sends.
    LircSource(std::unique_ptr<capture::LircDevice> device, const LircRequest& request);
    ~LircSource() override;  // ends the capture and closes the device
    LircSource(const LircSource&) = delete;
    LircSource& operator=(const LircSource&) = delete;

    void take(LiveBlock& block, std::chrono::milliseconds wait) override;
    void stop() override;
    const capture::CaptureInfo& info() const override { return capture_->info(); }
    // Each loss is one overflow word: the driver lost samples there.
    std::string droppedUnit() const override { return "overflows"; }

    // How the driver set the device up, as it reported it.
    const capture::LircSetup& setup() const { return setup_; }
    // What the words gave so far (timeouts, carrier reports ...), from any thread.
    capture::LircResult result() const;

private:
    class Capture;

    capture::LircSetup setup_;
    Capture* producer_ = nullptr;  // owned by capture_
    std::unique_ptr<LiveSource> capture_;
};

}  // namespace reading
