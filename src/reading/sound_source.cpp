// SPDX-License-Identifier: MIT
// A sound card captured live: the samples' levels read by a threaded source.
#include "reading/sound_source.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "audio/sample_levels.h"
#include "audio/sound_file.h"
#include "saving/safe_file.h"

namespace reading {

class SoundSource::Capture final : public LiveProducer {
public:
    Capture(std::unique_ptr<audio::LiveSource> device, const SoundSetup& setup) : device_(*device) {
        capture::CaptureInfo info{"audio", device->deviceName(), 0};
        const std::size_t period = std::max<std::size_t>(device->periodFrames(), 1);
        std::unique_ptr<audio::SampleSource> samples = std::move(device);
        if (!setup.saveAudio.empty()) {
            samples = audio::savingTo(std::move(samples), setup.saveAudio);
        }
        levels_ = std::make_unique<audio::SampleLevels>(std::move(samples), setup.edges,
                                                        std::move(info), period, true);
    }

    bool read(std::vector<capture::Level>& out, std::size_t max) override {
        try {
            const bool more = levels_->read(out, max);
            keepReport();
            return more;
        } catch (const saving::WriteError& error) {
            // The raw sound cannot be kept: the capture ends with the disk's reason.
            keepReport();
            const std::lock_guard<std::mutex> lock(mutex_);
            saveFailure_ = error.what();
            throw;
        } catch (...) {
            keepReport();
            throw;
        }
    }
    std::int64_t knownUntilNs() const override { return levels_->knownUntilNs(); }
    std::uint64_t dropped() const override { return device_.droppedFrames(); }
    void stop() override { device_.stop(); }

    const capture::CaptureInfo& info() const { return levels_->info(); }
    audio::SignalReport report() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return report_;
    }
    std::string saveFailure() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return saveFailure_;
    }

private:
    void keepReport() {
        const audio::SignalReport report = levels_->report();
        const std::lock_guard<std::mutex> lock(mutex_);
        report_ = report;
    }

    audio::LiveSource& device_;  // owned by levels_
    std::unique_ptr<audio::SampleLevels> levels_;
    mutable std::mutex mutex_;
    audio::SignalReport report_;  // guarded by mutex_
    std::string saveFailure_;     // guarded by mutex_
};

SoundSource::SoundSource(audio::SoundInput& input, const SoundSetup& setup) {
    audio::SoundRequest request;
    request.device = setup.device == "default" ? std::string() : setup.device;
    request.maxSeconds = setup.maxSeconds;
    std::unique_ptr<audio::LiveSource> device = input.open(request);
    format_ = device->format();
    deviceName_ = device->deviceName();
    auto capture = std::make_unique<Capture>(std::move(device), setup);
    producer_ = capture.get();
    const capture::CaptureInfo info = capture->info();
    capture_ = std::make_unique<ThreadedSource>(std::move(capture), info, "frames");
}

SoundSource::~SoundSource() = default;

void SoundSource::take(LiveBlock& block, std::chrono::milliseconds wait) {
    capture_->take(block, wait);
}

void SoundSource::stop() {
    capture_->stop();
    // The device may be stopped from any thread: a read waiting for its samples ends at once.
    producer_->stop();
}

audio::SignalReport SoundSource::report() const {
    return producer_->report();
}

std::string SoundSource::saveFailure() const {
    return producer_->saveFailure();
}

}  // namespace reading
