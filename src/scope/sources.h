// SPDX-License-Identifier: MIT
// The scope's sources and search on the libraries below it: the key-press search of the
// protocol decoders, a port (a serial port, the demo's receiver) and a sound input captured
// live.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_input.h"
#include "capture/live.h"
#include "portlines/port.h"
#include "scope/session.h"

namespace audio {
class SampleLevels;
}

namespace scope {

// The protocols' key-press search, for loadCapture and addLive.
std::unique_ptr<PressSearch> keyPressSearch();

// A file's levels: a sound file by its content (a RIFF WAVE, FLAC, AIFF ... header), a
// capture file by its content, or either by its name's extension, as tarvik-decode opens
// them. Throws capture::ReadError naming the file and the reason.
std::unique_ptr<capture::LevelStream> openAnyFile(const std::string& path);

// A port captured live on a thread of its own; a second thread takes the levels from the
// capture's queue, so that take() never waits.
class PortSource final : public LiveSource {
public:
    // Opens the port with the port text and powers the receiver by TXD, RTS and DTR, as the
    // window does; throws std::runtime_error when the port does not open. `port` is shared
    // so that whatever stands behind it lives as long as the capture.
    PortSource(std::shared_ptr<portlines::Port> port, const std::string& portText,
               capture::LiveOptions options);
    ~PortSource() override;  // stops the capture and closes the port
    PortSource(const PortSource&) = delete;
    PortSource& operator=(const PortSource&) = delete;

    void take(std::vector<capture::Level>& out) override;
    std::uint64_t dropped() const override;
    std::int64_t knownUntilNs() const override { return knownUntilNs_.load(); }
    const capture::CaptureInfo& info() const override { return capture_->info(); }

private:
    void readLevels();

    std::shared_ptr<portlines::Port> port_;
    std::unique_ptr<capture::LiveCapture> capture_;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<capture::Level> ready_;  // guarded by mutex_
    std::atomic<std::int64_t> knownUntilNs_{0};
};

// A sound card's input captured live: the samples' levels read on a thread of their own, so
// that take() never waits. A device that fails while the capture runs ends it; failure()
// then says what and why.
class SoundSource final : public LiveSource {
public:
    // Opens `device` ("default", "hw:1,0") of the sound system; throws capture::ReadError
    // naming the device and the sound system's reason when it does not open.
    SoundSource(audio::SoundInput& input, const std::string& device);
    ~SoundSource() override;  // stops the capture and closes the device
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    void take(std::vector<capture::Level>& out) override;
    // The sound card's dropped frames: each one a gap in the line.
    std::uint64_t dropped() const override { return dropped_.load(); }
    std::string droppedUnit() const override { return "frames"; }
    std::int64_t knownUntilNs() const override { return knownUntilNs_.load(); }
    const capture::CaptureInfo& info() const override;
    std::string failure() const override;

private:
    void readLevels();

    audio::LiveSource* device_ = nullptr;  // owned by levels_
    std::unique_ptr<audio::SampleLevels> levels_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<capture::Level> ready_;  // guarded by mutex_
    std::string failure_;                // guarded by mutex_
    std::atomic<std::int64_t> knownUntilNs_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace scope
