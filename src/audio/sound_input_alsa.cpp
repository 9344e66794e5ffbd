// SPDX-License-Identifier: MIT
// Live sound input on Linux through ALSA: the device by its ALSA name ("default" also reaches
// PulseAudio and PipeWire through their ALSA plugins), read interleaved a period at a time.
// The list offers what a user knows: the default, the sound server's sources and the sound
// cards' inputs; ALSA's plugins open when named, but are not offered. ALSA's own messages
// never reach stderr: they are kept and told in the error they explain.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/alsa_devices.h"
#include "audio/live_source_base.h"
#include "audio/sound_input.h"
#include "capture/level.h"

namespace audio {

namespace {

using alsa::kDefaultDevice;
constexpr int kWaitMs = 100;  // how often a waiting read looks at stop()
constexpr unsigned kBufferPeriods = 32;
constexpr unsigned kUsPerMs = 1'000;

struct FormatChoice {
    SampleEncoding encoding;
    snd_pcm_format_t alsa;
};

constexpr FormatChoice kFormats[] = {
    {SampleEncoding::S16, SND_PCM_FORMAT_S16_LE},
    {SampleEncoding::S32, SND_PCM_FORMAT_S32_LE},
    {SampleEncoding::Float32, SND_PCM_FORMAT_FLOAT_LE},
    {SampleEncoding::S24, SND_PCM_FORMAT_S24_3LE},
    {SampleEncoding::U8, SND_PCM_FORMAT_U8},
    {SampleEncoding::S8, SND_PCM_FORMAT_S8},
};

using alsa::inWords;
using alsa::quoted;
using alsa::saidByAlsa;

constexpr const char* kNoInput =
    "no sound input device: ALSA finds no sound card, and no sound server (PulseAudio or "
    "PipeWire) answers";

// Why a device did not open, in the words of an input.
std::string openFailure(const std::string& device, int error) {
    return alsa::openFailure(device, error, kNoInput, "tarvik-decode --list-audio");
}

// What ended a running capture. A device of an external plugin is a sound server's
// (PulseAudio's, PipeWire's, JACK's).
std::string captureFailure(snd_pcm_t* pcm, int error) {
    const char* why = nullptr;
    if (error == -ENODEV) {
        why = "the device was unplugged";
    } else if (snd_pcm_type(pcm) == SND_PCM_TYPE_IOPLUG || saidByAlsa("PulseAudio")) {
        why = "the sound server went away";
    }
    return inWords(why, "the device failed", error);
}

class AlsaSource final : public LiveSourceBase {
public:
    AlsaSource(snd_pcm_t* pcm, std::string device, const SampleFormat& format,
               std::size_t periodFrames, std::uint64_t maxFrames)
        : LiveSourceBase(std::move(device), format, periodFrames, maxFrames),
          pcm_(pcm),
          frameBytes_(bytesPerSample(format.encoding) * static_cast<std::size_t>(format.channels)) {
    }
    ~AlsaSource() override { snd_pcm_close(pcm_); }
    AlsaSource(const AlsaSource&) = delete;
    AlsaSource& operator=(const AlsaSource&) = delete;

    std::size_t read(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(format().channels);
        const std::size_t want = framesWanted(out);
        if (!started_) {
            started_ = true;
            start_ = std::chrono::steady_clock::now();
        }
        while (want > 0 && !stopped()) {
            if (held_ > 0) {
                return deliverHeld(out, want);
            }
            const int ready = snd_pcm_wait(pcm_, kWaitMs);
            if (ready < 0) {
                alsa::messages.clear();
                recover(ready);
                continue;
            }
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
            if (avail < 0) {
                recover(static_cast<int>(avail));
                continue;
            }
            if (ready == 0 && avail == 0) {
                continue;
            }
            const auto count = std::min<std::size_t>(
                want, static_cast<std::size_t>(std::max<snd_pcm_sframes_t>(avail, 1)));
            bytes_.resize(count * frameBytes_);
            const snd_pcm_sframes_t got =
                snd_pcm_readi(pcm_, bytes_.data(), static_cast<snd_pcm_uframes_t>(count));
            if (got == -EAGAIN) {
                continue;
            }
            if (got < 0) {
                recover(static_cast<int>(got));
                continue;
            }
            const auto frames = static_cast<std::size_t>(got);
            toFloat(format().encoding,
                    std::span<const std::byte>(bytes_).first(frames * frameBytes_),
                    out.first(frames * channels));
            std::copy_n(out.begin() + static_cast<std::ptrdiff_t>((frames - 1) * channels),
                        channels, last_.begin());
            addDelivered(frames);
            return frames;
        }
        return 0;
    }

private:
    // An overrun loses samples: the capture goes on at once, and the time they would have
    // taken is filled with the last sample (no edge in it), counted as dropped, so that every
    // later level keeps its true time. Any other error means the device is gone.
    void recover(int error) {
        if (error == -EPIPE || error == -ESTRPIPE) {
            if (snd_pcm_recover(pcm_, error, 1) == 0) {
                snd_pcm_start(pcm_);
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start_)
                        .count();
                const auto due = static_cast<std::uint64_t>(elapsed * format().rate);
                if (due > delivered()) {
                    held_ = due - delivered();
                    addDropped(held_);
                }
                return;
            }
        }
        fail(captureFailure(pcm_, error));
    }

    std::size_t deliverHeld(std::span<float> out, std::size_t want) {
        const auto channels = static_cast<std::size_t>(format().channels);
        const auto frames = static_cast<std::size_t>(std::min<std::uint64_t>(want, held_));
        for (std::size_t i = 0; i < frames; ++i) {
            std::copy_n(last_.begin(), channels,
                        out.begin() + static_cast<std::ptrdiff_t>(i * channels));
        }
        held_ -= frames;
        addDelivered(frames);
        return frames;
    }

    snd_pcm_t* pcm_;
    std::size_t frameBytes_;
    std::vector<std::byte> bytes_;
    std::vector<float> last_ = std::vector<float>(kMaxChannels, 0.0F);
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t held_ = 0;
};

// Sets the hardware parameters, or says what the device refused.
void configure(snd_pcm_t* pcm, const std::string& device, const SoundRequest& request,
               SampleFormat& format, snd_pcm_uframes_t& period) {
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    auto refused = [&](const std::string& what, int error) {
        return capture::ReadError("the sound device " + quoted(device) + " refuses " + what + ": " +
                                  snd_strerror(error));
    };
    int error = snd_pcm_hw_params_any(pcm, params);
    if (error < 0) {
        throw refused("to capture", error);
    }
    error = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error < 0) {
        throw refused("interleaved reading", error);
    }
    std::vector<FormatChoice> order(std::begin(kFormats), std::end(kFormats));
    std::stable_partition(order.begin(), order.end(),
                          [&](const FormatChoice& c) { return c.encoding == request.encoding; });
    bool found = false;
    for (const FormatChoice& choice : order) {
        if (snd_pcm_hw_params_test_format(pcm, params, choice.alsa) == 0) {
            snd_pcm_hw_params_set_format(pcm, params, choice.alsa);
            format.encoding = choice.encoding;
            found = true;
            break;
        }
    }
    if (!found) {
        throw capture::ReadError("the sound device " + quoted(device) +
                                 " gives none of the sample formats Tarvik reads (8, 16, 24 or "
                                 "32-bit integers, 32-bit float)");
    }
    auto channels = static_cast<unsigned>(std::clamp(request.channels, 1, kMaxChannels));
    error = snd_pcm_hw_params_set_channels_near(pcm, params, &channels);
    if (error < 0 || channels < 1 || channels > static_cast<unsigned>(kMaxChannels)) {
        throw refused(std::to_string(request.channels) + " channels", error < 0 ? error : -EINVAL);
    }
    format.channels = static_cast<int>(channels);
    auto rate = static_cast<unsigned>(request.rate);
    error = snd_pcm_hw_params_set_rate_near(pcm, params, &rate, nullptr);
    if (error < 0) {
        throw refused("a rate of " + std::to_string(request.rate) + " Hz", error);
    }
    format.rate = static_cast<int>(rate);
    if (const std::string problem = checkFormat(format); !problem.empty()) {
        throw capture::ReadError("the sound device " + quoted(device) + " gives " + problem);
    }
    unsigned periodUs = static_cast<unsigned>(std::max(request.periodMs, 1)) * kUsPerMs;
    snd_pcm_hw_params_set_period_time_near(pcm, params, &periodUs, nullptr);
    unsigned bufferUs = periodUs * kBufferPeriods;
    snd_pcm_hw_params_set_buffer_time_near(pcm, params, &bufferUs, nullptr);
    error = snd_pcm_hw_params(pcm, params);
    if (error < 0) {
        throw refused(std::string(encodingName(format.encoding)) + " samples at " +
                          std::to_string(format.rate) + " Hz",
                      error);
    }
    snd_pcm_hw_params_get_period_size(params, &period, nullptr);
}

class AlsaInput final : public SoundInput {
public:
    AlsaInput() { alsa::keepMessages(); }

    std::vector<SoundDevice> devices() override {
        std::vector<SoundDevice> found =
            alsa::deviceList(ServerDirection::Sources, "Input", "the sound server's default input");
        if (found.empty()) {
            throw capture::ReadError(kNoInput);
        }
        return found;
    }

    std::unique_ptr<LiveSource> open(const SoundRequest& request) override {
        const std::string device = request.device.empty() ? kDefaultDevice : request.device;
        snd_pcm_t* pcm = nullptr;
        alsa::messages.clear();
        const int error = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
        if (error < 0) {
            throw capture::ReadError("the sound device " + quoted(device) +
                                     " cannot be opened: " + openFailure(device, error));
        }
        SampleFormat format;
        snd_pcm_uframes_t period = 0;
        try {
            configure(pcm, device, request, format, period);
            const int started = snd_pcm_start(pcm);
            if (started < 0) {
                throw capture::ReadError("the sound device " + quoted(device) +
                                         " does not start: " + snd_strerror(started));
            }
        } catch (...) {
            snd_pcm_close(pcm);
            throw;
        }
        return std::make_unique<AlsaSource>(pcm, device, format, period,
                                            frameLimit(request, format.rate));
    }

    std::string systemName() const override { return "ALSA"; }
};

}  // namespace

std::unique_ptr<SoundInput> systemSoundInput() {
    return std::make_unique<AlsaInput>();
}

}  // namespace audio
