// SPDX-License-Identifier: MIT
// Live sound output on Linux through ALSA: the device by its ALSA name ("default" also reaches
// PulseAudio and PipeWire through their ALSA plugins), written interleaved, a period at a time,
// at exactly the rate asked for (ALSA's resampler is kept out, so that the drive's timing is
// what reaches the outputs).
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/alsa_devices.h"
#include "audio/sound_output.h"

namespace audio {

namespace {

using alsa::kDefaultDevice;
constexpr unsigned kPeriodUs = 10'000;
constexpr unsigned kBufferPeriods = 8;
constexpr double kS16FullScale = 32'767.0;
constexpr double kS32FullScale = 2'147'483'647.0;

// Float first: no conversion on the way; else the integer forms most cards take.
constexpr snd_pcm_format_t kFormats[] = {SND_PCM_FORMAT_FLOAT_LE, SND_PCM_FORMAT_S32_LE,
                                         SND_PCM_FORMAT_S16_LE};

using alsa::quoted;

constexpr const char* kNoOutput =
    "no sound output device: ALSA finds no sound card, and no sound server (PulseAudio or "
    "PipeWire) answers";

std::string deviceOf(const std::string& requested) {
    return requested.empty() ? kDefaultDevice : requested;
}

// An open PCM, closed when it goes out of scope.
struct Pcm {
    snd_pcm_t* pcm = nullptr;
    Pcm() = default;
    Pcm(const Pcm&) = delete;
    Pcm& operator=(const Pcm&) = delete;
    ~Pcm() {
        if (pcm != nullptr) {
            snd_pcm_close(pcm);
        }
    }
    snd_pcm_t* release() { return std::exchange(pcm, nullptr); }
};

struct HwParams {
    snd_pcm_hw_params_t* params = nullptr;
    HwParams() { snd_pcm_hw_params_malloc(&params); }
    HwParams(const HwParams&) = delete;
    HwParams& operator=(const HwParams&) = delete;
    ~HwParams() { snd_pcm_hw_params_free(params); }
};

void openPcm(Pcm& pcm, const std::string& device) {
    alsa::messages.clear();
    const int error = snd_pcm_open(&pcm.pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (error < 0) {
        throw PlaybackError("the sound device " + quoted(device) +
                            " cannot be opened for playback: " +
                            alsa::openFailure(device, error, kNoOutput, "aplay -L"));
    }
}

// Access, channels and no resampling; then the first format of kFormats the device takes.
// Returns false when it takes none of them at these channels.
bool narrow(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, int channels, snd_pcm_format_t& format) {
    if (snd_pcm_hw_params_any(pcm, params) < 0 ||
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_rate_resample(pcm, params, 0) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, params, static_cast<unsigned>(channels)) < 0) {
        return false;
    }
    for (const snd_pcm_format_t candidate : kFormats) {
        if (snd_pcm_hw_params_test_format(pcm, params, candidate) == 0) {
            format = candidate;
            return snd_pcm_hw_params_set_format(pcm, params, candidate) == 0;
        }
    }
    return false;
}

class AlsaPlayback final : public Playback {
public:
    AlsaPlayback(snd_pcm_t* pcm, std::string device, snd_pcm_format_t format, int channels,
                 std::size_t periodFrames)
        : pcm_(pcm),
          device_(std::move(device)),
          format_(format),
          channels_(static_cast<std::size_t>(channels)),
          periodFrames_(periodFrames) {}
    ~AlsaPlayback() override { snd_pcm_close(pcm_); }
    AlsaPlayback(const AlsaPlayback&) = delete;
    AlsaPlayback& operator=(const AlsaPlayback&) = delete;

    void write(std::span<const float> interleaved) override {
        const std::size_t frames = interleaved.size() / channels_;
        std::size_t done = 0;
        while (done < frames) {
            const std::span<const float> rest = interleaved.subspan(done * channels_);
            const void* data = encoded(rest);
            const snd_pcm_sframes_t written =
                snd_pcm_writei(pcm_, data, static_cast<snd_pcm_uframes_t>(frames - done));
            if (written < 0) {
                recover(static_cast<int>(written));
                continue;
            }
            done += static_cast<std::size_t>(written);
        }
    }

    void drain() override {
        const int error = snd_pcm_drain(pcm_);
        if (error < 0 && error != -EPIPE) {
            fail(error);
        }
    }

    void drop() override { snd_pcm_drop(pcm_); }
    std::size_t periodFrames() const override { return periodFrames_; }
    const std::string& deviceName() const override { return device_; }

private:
    // The samples in the device's format (float as they are).
    const void* encoded(std::span<const float> samples) {
        if (format_ == SND_PCM_FORMAT_FLOAT_LE) {
            return samples.data();
        }
        if (format_ == SND_PCM_FORMAT_S32_LE) {
            wide_.resize(samples.size());
            std::transform(samples.begin(), samples.end(), wide_.begin(), [](float s) {
                return static_cast<std::int32_t>(
                    std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * kS32FullScale));
            });
            return wide_.data();
        }
        narrow_.resize(samples.size());
        std::transform(samples.begin(), samples.end(), narrow_.begin(), [](float s) {
            return static_cast<std::int16_t>(
                std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * kS16FullScale));
        });
        return narrow_.data();
    }

    // An underrun is taken up again; a device that went away (or any other failure) ends the
    // playback with the reason.
    void recover(int error) {
        if (error == -EAGAIN) {
            return;
        }
        if (error == -EPIPE || error == -ESTRPIPE || error == -EINTR) {
            if (snd_pcm_recover(pcm_, error, 1) == 0) {
                return;
            }
        }
        fail(error);
    }

    [[noreturn]] void fail(int error) {
        throw PlaybackError("the sound device " + quoted(device_) +
                            (error == -ENODEV
                                 ? " went away while playing"
                                 : " stopped playing: " + std::string(snd_strerror(error))));
    }

    snd_pcm_t* pcm_;
    std::string device_;
    snd_pcm_format_t format_;
    std::size_t channels_;
    std::size_t periodFrames_;
    std::vector<std::int32_t> wide_;
    std::vector<std::int16_t> narrow_;
};

class AlsaOutput final : public SoundOutput {
public:
    AlsaOutput() { alsa::keepMessages(); }

    std::vector<SoundDevice> devices() override {
        std::vector<SoundDevice> found =
            alsa::deviceList(ServerDirection::Sinks, "Output", "the sound server's default output");
        if (found.empty()) {
            throw PlaybackError(kNoOutput);
        }
        return found;
    }

    std::vector<int> offeredRates(const std::string& requested, int channels) override {
        const std::string device = deviceOf(requested);
        Pcm pcm;
        openPcm(pcm, device);
        HwParams hw;
        snd_pcm_format_t format{};
        std::vector<int> rates;
        if (!narrow(pcm.pcm, hw.params, channels, format)) {
            return rates;
        }
        for (const int rate : kPlaybackRates) {
            if (snd_pcm_hw_params_test_rate(pcm.pcm, hw.params, static_cast<unsigned>(rate), 0) ==
                0) {
                rates.push_back(rate);
            }
        }
        return rates;
    }

    std::unique_ptr<Playback> open(const PlaybackRequest& request) override {
        const std::string device = deviceOf(request.device);
        Pcm pcm;
        openPcm(pcm, device);
        HwParams hw;
        snd_pcm_format_t format{};
        if (!narrow(pcm.pcm, hw.params, request.channels, format)) {
            throw PlaybackError("the sound device " + quoted(device) + " cannot play " +
                                std::to_string(request.channels) +
                                " channels of float, 32-bit or 16-bit samples");
        }
        if (snd_pcm_hw_params_set_rate(pcm.pcm, hw.params, static_cast<unsigned>(request.rate), 0) <
            0) {
            throw PlaybackError("the sound device " + quoted(device) + " cannot play at " +
                                std::to_string(request.rate) + " Hz");
        }
        unsigned periodUs = kPeriodUs;
        unsigned bufferUs = kPeriodUs * kBufferPeriods;
        snd_pcm_hw_params_set_period_time_near(pcm.pcm, hw.params, &periodUs, nullptr);
        snd_pcm_hw_params_set_buffer_time_near(pcm.pcm, hw.params, &bufferUs, nullptr);
        if (const int error = snd_pcm_hw_params(pcm.pcm, hw.params); error < 0) {
            throw PlaybackError("the sound device " + quoted(device) +
                                " cannot be set up for playback: " + snd_strerror(error));
        }
        snd_pcm_uframes_t period = 0;
        snd_pcm_hw_params_get_period_size(hw.params, &period, nullptr);
        return std::make_unique<AlsaPlayback>(pcm.release(), device, format, request.channels,
                                              static_cast<std::size_t>(period));
    }

    std::string systemName() const override { return "ALSA"; }
};

}  // namespace

std::unique_ptr<SoundOutput> systemSoundOutput() {
    return std::make_unique<AlsaOutput>();
}

}  // namespace audio
