// SPDX-License-Identifier: MIT
// A kernel IR receiver captured live: the words' levels read by a threaded source.
#include "reading/lirc_source.h"

#include <optional>
#include <utility>
#include <vector>

#include "capture/rc_sysfs.h"

namespace reading {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

std::string lircDevicePath(const std::string& device, const std::filesystem::path& sysfsRoot) {
    if (!device.empty()) {
        return device;
    }
    const std::optional<capture::RcReceiver> first = capture::firstLircReceiver(sysfsRoot);
    if (!first) {
        throw capture::LircError(
            "no kernel IR receiver: " + (sysfsRoot / "class" / "rc").string() +
            " lists none with a lirc device (is the receiver plugged in and its driver "
            "loaded?)");
    }
    return first->lircDevice;
}

class LircSource::Capture final : public LiveProducer {
public:
    Capture(std::unique_ptr<capture::LircDevice> device, capture::LircOptions options)
        : device_(*device),
          maxNs_(options.limits.maxNs),
          capture_(std::move(device), std::move(options)),
          openedNs_(device_.nowNs()) {}

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        const bool more = capture_.read(out, max);
        // The line's own time stands still while no word comes (before the first press, or
        // after an overflow); the time asked for is also over on the device's clock.
        if (more && maxNs_ != 0 && device_.nowNs() - openedNs_ >= maxNs_) {
            capture_.stop();
        }
        const capture::LircResult result = capture_.result();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            result_ = result;
        }
        // The levels up to the failure are handed over first; the failure ends the source.
        if (!more && !result.failure.empty()) {
            throw capture::ReadError(result.failure);
        }
        return more;
    }
    std::int64_t knownUntilNs() const override { return capture_.knownUntilNs(); }
    std::uint64_t dropped() const override { return capture_.result().dropped; }
    void stop() override { capture_.stop(); }

    const capture::LircCapture& capture() const { return capture_; }
    capture::LircResult result() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return result_;
    }

private:
    capture::LircDevice& device_;  // owned by capture_
    const std::int64_t maxNs_;
    capture::LircCapture capture_;  // read on the reader thread alone
    const std::int64_t openedNs_;
    mutable std::mutex mutex_;
    capture::LircResult result_;  // guarded by mutex_
};

LircSource::LircSource(std::unique_ptr<capture::LircDevice> device, const LircRequest& request) {
    capture::LircOptions options;
    options.timeoutUs = request.timeoutUs;
    options.limits.maxNs = std::int64_t{request.maxSeconds} * kNsPerSecond;
    options.info.lineName = device->path();
    auto capture = std::make_unique<Capture>(std::move(device), std::move(options));
    setup_ = capture->capture().setup();
    producer_ = capture.get();
    const capture::CaptureInfo info = capture->capture().info();
    capture_ = std::make_unique<ThreadedSource>(std::move(capture), info, "overflows");
}

LircSource::~LircSource() = default;

void LircSource::take(LiveBlock& block, std::chrono::milliseconds wait) {
    capture_->take(block, wait);
}

void LircSource::stop() {
    // The reader thread ends the capture itself, within one read's wait.
    capture_->stop();
}

capture::LircResult LircSource::result() const {
    return producer_->result();
}

}  // namespace reading
