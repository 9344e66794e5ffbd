// SPDX-License-Identifier: MIT
// The scope's sources and search on the libraries below it.
#include "scope/sources.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <stdexcept>

#include "audio/sample_levels.h"
#include "audio/sound_file.h"
#include "capture/files.h"
#include "protocols/key_presses.h"

namespace scope {

namespace {

constexpr std::int16_t kLineOn = 1;
constexpr std::size_t kReadLevels = 4'096;
// Enough of a file's start to tell a sound file by its header.
constexpr std::size_t kSoundHeadBytes = 16;

class ProtocolSearch final : public PressSearch {
public:
    void add(std::span<const capture::Level> levels) override { search_.push(levels); }
    void advanceTo(std::int64_t nowNs) override { search_.advanceTo(nowNs); }
    std::vector<protocols::KeyPress> take(bool atEnd) override {
        if (atEnd) {
            search_.finish();
        }
        return search_.takeKeyPresses();
    }

private:
    protocols::KeyPressSearch search_;
};

}  // namespace

std::unique_ptr<PressSearch> keyPressSearch() {
    return std::make_unique<ProtocolSearch>();
}

std::unique_ptr<capture::LevelStream> openAnyFile(const std::string& path) {
    std::vector<std::byte> head(kSoundHeadBytes);
    {
        std::ifstream file(path, std::ios::binary);
        file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    }
    if (!head.empty() && audio::looksLikeSoundFile(head, "")) {
        return audio::openSoundFile(path);
    }
    try {
        return capture::openCaptureFile(path);
    } catch (const capture::ReadError&) {
        // A sound file whose header says nothing (a raw .au) is known by its name alone.
        if (audio::looksLikeSoundFile({}, path)) {
            return audio::openSoundFile(path);
        }
        throw;
    }
}

PortSource::PortSource(std::shared_ptr<portlines::Port> port, const std::string& portText,
                       capture::LiveOptions options)
    : port_(std::move(port)) {
    if (port_->OPENCOM(portText) == portlines::kOpenFailed) {
        throw std::runtime_error(
            "the port does not open (it is missing, in use, or the port "
            "text is not valid)");
    }
    port_->TXD(kLineOn);
    port_->RTS(kLineOn);
    port_->DTR(kLineOn);
    if (options.info.lineName.empty()) {
        options.info.lineName = portText;
    }
    capture_ = std::make_unique<capture::LiveCapture>(*port_, options);
    capture_->start();
    reader_ = std::thread([this] { readLevels(); });
}

PortSource::~PortSource() {
    capture_->stop();
    reader_.join();
    capture_.reset();
    port_->CLOSECOM();
}

void PortSource::readLevels() {
    std::vector<capture::Level> block;
    for (;;) {
        block.clear();
        const bool more = capture_->read(block, kReadLevels);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ready_.insert(ready_.end(), block.begin(), block.end());
        }
        knownUntilNs_.store(capture_->knownUntilNs());
        if (!more) {
            return;
        }
    }
}

void PortSource::take(std::vector<capture::Level>& out) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out.insert(out.end(), ready_.begin(), ready_.end());
    ready_.clear();
}

std::uint64_t PortSource::dropped() const {
    return capture_->result().dropped;
}

SoundSource::SoundSource(audio::SoundInput& input, const std::string& device) {
    audio::SoundRequest request;
    request.device = device == "default" ? std::string() : device;
    std::unique_ptr<audio::LiveSource> live = input.open(request);
    device_ = live.get();
    levels_ = audio::liveLevels(std::move(live));
    reader_ = std::thread([this] { readLevels(); });
}

SoundSource::~SoundSource() {
    device_->stop();
    reader_.join();
}

void SoundSource::readLevels() {
    std::vector<capture::Level> block;
    for (;;) {
        block.clear();
        bool more = false;
        std::string why;
        try {
            more = levels_->read(block, kReadLevels);
        } catch (const capture::ReadError& e) {
            why = e.what();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ready_.insert(ready_.end(), block.begin(), block.end());
            if (!why.empty()) {
                failure_ = why;
            }
        }
        knownUntilNs_.store(levels_->knownUntilNs());
        dropped_.store(device_->droppedFrames());
        if (!more) {
            return;
        }
    }
}

void SoundSource::take(std::vector<capture::Level>& out) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out.insert(out.end(), ready_.begin(), ready_.end());
    ready_.clear();
}

const capture::CaptureInfo& SoundSource::info() const {
    return levels_->info();
}

std::string SoundSource::failure() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

}  // namespace scope
