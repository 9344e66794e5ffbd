// SPDX-License-Identifier: MIT
// Live sound output on Windows through WASAPI in shared mode: the endpoint by its id or a
// part of its friendly name (by default the system's default render device), in the format
// the system mixes at with the rate asked for when the system takes it unconverted, fed as
// the device's event says there is room. Only system DLLs (ole32).
#include <windows.h>

// Before the headers that declare them, initguid.h makes the property keys defined here, so
// that no import library beyond ole32 is needed.
#include <initguid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_output.h"
#include "audio/wasapi_com.h"

namespace audio {

namespace {

using wasapi::Com;
using wasapi::ComScope;
using wasapi::hresultText;

constexpr DWORD kWaitMs = 100;                    // how long a write waits for room at a time
constexpr REFERENCE_TIME kBufferHns = 2'000'000;  // 200 ms of buffer, in 100 ns units
constexpr REFERENCE_TIME kHnsPerSecond = 10'000'000;
constexpr REFERENCE_TIME kHnsPerMs = 10'000;
constexpr double kS16FullScale = 32'767.0;
constexpr double kS32FullScale = 2'147'483'647.0;
// A drain gives up when the device takes no frame for this long (it stopped playing).
constexpr int kMostIdleWaits = 20;

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Full-scale floats into the device's samples.
void fromFloat(SampleEncoding encoding, std::span<const float> in, BYTE* out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const double value = std::clamp(static_cast<double>(in[i]), -1.0, 1.0);
        switch (encoding) {
            case SampleEncoding::Float32: {
                const float sample = static_cast<float>(value);
                std::memcpy(out + i * sizeof sample, &sample, sizeof sample);
                break;
            }
            case SampleEncoding::S16: {
                const auto sample = static_cast<std::int16_t>(std::lround(value * kS16FullScale));
                std::memcpy(out + i * sizeof sample, &sample, sizeof sample);
                break;
            }
            default: {  // S32, checked at open
                const auto sample = static_cast<std::int32_t>(std::llround(value * kS32FullScale));
                std::memcpy(out + i * sizeof sample, &sample, sizeof sample);
                break;
            }
        }
    }
}

// A mix format with another rate (and the byte rate that follows from it).
std::vector<BYTE> withRate(const WAVEFORMATEX& mix, int rate) {
    const std::size_t size = sizeof(WAVEFORMATEX) + mix.cbSize;
    std::vector<BYTE> bytes(size);
    std::memcpy(bytes.data(), &mix, size);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(bytes.data());
    format->nSamplesPerSec = static_cast<DWORD>(rate);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    return bytes;
}

// The render endpoint named (empty: the default one), activated; throws PlaybackError.
struct Opened {
    Com<IAudioClient> client;
    WAVEFORMATEX* mix = nullptr;
    SampleEncoding encoding = SampleEncoding::Float32;
    std::string shown;
    Opened() = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() { CoTaskMemFree(mix); }
};

void openEndpoint(const std::string& requested, Opened& opened) {
    opened.shown = requested.empty() ? "default" : requested;
    auto refused = [&](const std::string& what, HRESULT result) {
        return PlaybackError("the sound device " + quoted(opened.shown) + " " + what + ": " +
                             hresultText(result));
    };
    Com<IMMDeviceEnumerator> enumerator;
    HRESULT result = wasapi::createEnumerator(enumerator);
    if (FAILED(result)) {
        throw refused("cannot be opened for playback (no sound system)", result);
    }
    Com<IMMDevice> device;
    if (requested.empty()) {
        result = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.out());
    } else {
        const std::string id = wasapi::endpointId(*enumerator.p, eRender, requested);
        if (id.empty()) {
            throw PlaybackError("the sound device " + quoted(opened.shown) +
                                " cannot be opened for playback: no playback device has that "
                                "id or name");
        }
        const std::wstring wide(id.begin(), id.end());
        result = enumerator->GetDevice(wide.c_str(), device.out());
    }
    if (FAILED(result)) {
        throw refused("cannot be opened for playback", result);
    }
    result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                              reinterpret_cast<void**>(opened.client.out()));
    if (FAILED(result)) {
        throw refused("cannot be opened for playback", result);
    }
    result = opened.client->GetMixFormat(&opened.mix);
    if (FAILED(result)) {
        throw refused("gives no format", result);
    }
    if (!wasapi::encodingOf(*opened.mix, opened.encoding) ||
        (opened.encoding != SampleEncoding::Float32 && opened.encoding != SampleEncoding::S16 &&
         opened.encoding != SampleEncoding::S32)) {
        throw PlaybackError("the sound device " + quoted(opened.shown) +
                            " mixes in a sample format Tarvik does not write");
    }
}

// Whether shared mode plays this rate without converting it.
bool playsAt(IAudioClient& client, const WAVEFORMATEX& mix, int rate) {
    std::vector<BYTE> format = withRate(mix, rate);
    WAVEFORMATEX* closest = nullptr;
    const HRESULT result = client.IsFormatSupported(
        AUDCLNT_SHAREMODE_SHARED, reinterpret_cast<WAVEFORMATEX*>(format.data()), &closest);
    CoTaskMemFree(closest);
    return result == S_OK;
}

class WasapiPlayback final : public Playback {
public:
    WasapiPlayback(std::string device, IAudioClient* client, IAudioRenderClient* render,
                   HANDLE event, SampleEncoding encoding, int deviceChannels, int channels,
                   UINT32 bufferFrames, std::size_t periodFrames)
        : device_(std::move(device)),
          client_(client),
          render_(render),
          event_(event),
          encoding_(encoding),
          deviceChannels_(static_cast<std::size_t>(deviceChannels)),
          channels_(static_cast<std::size_t>(channels)),
          bufferFrames_(bufferFrames),
          periodFrames_(periodFrames) {}
    ~WasapiPlayback() override {
        client_->Stop();
        render_->Release();
        client_->Release();
        CloseHandle(event_);
    }
    WasapiPlayback(const WasapiPlayback&) = delete;
    WasapiPlayback& operator=(const WasapiPlayback&) = delete;

    void write(std::span<const float> interleaved) override {
        std::size_t at = 0;
        const std::size_t frames = interleaved.size() / channels_;
        while (at < frames) {
            const UINT32 room = roomFrames();
            if (room == 0) {
                startOnce();  // a full buffer plays from here on
                WaitForSingleObject(event_, kWaitMs);
                continue;
            }
            const auto take = static_cast<UINT32>(std::min<std::size_t>(room, frames - at));
            BYTE* data = nullptr;
            check(render_->GetBuffer(take, &data));
            // The device's further channels (a 5.1 mix) stay silent.
            std::vector<float> block(static_cast<std::size_t>(take) * deviceChannels_, 0.0F);
            for (std::size_t frame = 0; frame < take; ++frame) {
                for (std::size_t channel = 0; channel < std::min(channels_, deviceChannels_);
                     ++channel) {
                    block[frame * deviceChannels_ + channel] =
                        interleaved[(at + frame) * channels_ + channel];
                }
            }
            fromFloat(encoding_, block, data);
            check(render_->ReleaseBuffer(take, 0));
            at += take;
        }
    }

    void drain() override {
        startOnce();
        UINT32 last = bufferFrames_ + 1;
        int idle = 0;
        for (;;) {
            UINT32 padding = 0;
            check(client_->GetCurrentPadding(&padding));
            if (padding == 0) {
                break;
            }
            idle = padding == last ? idle + 1 : 0;
            if (idle >= kMostIdleWaits) {
                throw PlaybackError("the sound device " + quoted(device_) + " stopped playing");
            }
            last = padding;
            WaitForSingleObject(event_, kWaitMs);
        }
        client_->Stop();
    }

    void drop() override {
        client_->Stop();
        client_->Reset();
    }
    std::size_t periodFrames() const override { return periodFrames_; }
    const std::string& deviceName() const override { return device_; }

private:
    UINT32 roomFrames() {
        UINT32 padding = 0;
        check(client_->GetCurrentPadding(&padding));
        return bufferFrames_ - std::min(padding, bufferFrames_);
    }
    void startOnce() {
        if (!started_) {
            check(client_->Start());
            started_ = true;
        }
    }
    void check(HRESULT result) const {
        if (result == AUDCLNT_E_DEVICE_INVALIDATED) {
            throw PlaybackError("the sound device " + quoted(device_) + " went away");
        }
        if (FAILED(result)) {
            throw PlaybackError("the sound device " + quoted(device_) +
                                " stopped playing: " + hresultText(result));
        }
    }

    std::string device_;
    IAudioClient* client_;
    IAudioRenderClient* render_;
    HANDLE event_;
    SampleEncoding encoding_;
    std::size_t deviceChannels_;
    std::size_t channels_;
    UINT32 bufferFrames_;
    std::size_t periodFrames_;
    bool started_ = false;
};

class WasapiOutput final : public SoundOutput {
public:
    std::vector<SoundDevice> devices() override {
        return wasapi::soundDevices<PlaybackError>(eRender, "Windows' playback devices");
    }

    // Shared mode plays at the mix's rate, and at others only where the system says it
    // takes them unconverted.
    std::vector<int> offeredRates(const std::string& device, int channels) override {
        static thread_local const ComScope com;
        Opened opened;
        openEndpoint(device, opened);
        std::vector<int> rates;
        if (channels > static_cast<int>(opened.mix->nChannels)) {
            return rates;
        }
        for (const int rate : kPlaybackRates) {
            if (rate == static_cast<int>(opened.mix->nSamplesPerSec) ||
                playsAt(*opened.client.p, *opened.mix, rate)) {
                rates.push_back(rate);
            }
        }
        return rates;
    }

    std::unique_ptr<Playback> open(const PlaybackRequest& request) override {
        // COM stays initialised on this thread while the playback runs on it.
        static thread_local const ComScope com;
        Opened opened;
        openEndpoint(request.device, opened);
        const int deviceChannels = static_cast<int>(opened.mix->nChannels);
        if (request.channels > deviceChannels) {
            throw PlaybackError("the sound device " + quoted(opened.shown) + " cannot play " +
                                std::to_string(request.channels) + " channels (it mixes " +
                                std::to_string(deviceChannels) + ")");
        }
        std::vector<BYTE> format = withRate(*opened.mix, request.rate);
        HRESULT result = opened.client->Initialize(
            AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kBufferHns, 0,
            reinterpret_cast<WAVEFORMATEX*>(format.data()), nullptr);
        if (result == AUDCLNT_E_UNSUPPORTED_FORMAT) {
            throw PlaybackError("the sound device " + quoted(opened.shown) + " cannot play at " +
                                std::to_string(request.rate) + " Hz unconverted (it mixes at " +
                                std::to_string(opened.mix->nSamplesPerSec) + " Hz)");
        }
        if (FAILED(result)) {
            throw PlaybackError("the sound device " + quoted(opened.shown) +
                                " refuses the format: " + hresultText(result));
        }
        UINT32 bufferFrames = 0;
        REFERENCE_TIME period = 0;
        opened.client->GetBufferSize(&bufferFrames);
        opened.client->GetDevicePeriod(&period, nullptr);
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr || FAILED(result = opened.client->SetEventHandle(event))) {
            if (event != nullptr) {
                CloseHandle(event);
            }
            throw PlaybackError("the sound device " + quoted(opened.shown) +
                                " gives no event: " + hresultText(result));
        }
        IAudioRenderClient* render = nullptr;
        result = opened.client->GetService(__uuidof(IAudioRenderClient),
                                           reinterpret_cast<void**>(&render));
        if (FAILED(result)) {
            CloseHandle(event);
            throw PlaybackError("the sound device " + quoted(opened.shown) +
                                " does not play: " + hresultText(result));
        }
        const auto periodFrames = static_cast<std::size_t>(
            std::max<REFERENCE_TIME>(period, kHnsPerMs) * request.rate / kHnsPerSecond);
        IAudioClient* client = std::exchange(opened.client.p, nullptr);
        return std::make_unique<WasapiPlayback>(opened.shown, client, render, event,
                                                opened.encoding, deviceChannels, request.channels,
                                                bufferFrames, periodFrames);
    }

    std::string systemName() const override { return "WASAPI"; }
};

}  // namespace

std::unique_ptr<SoundOutput> systemSoundOutput() {
    return std::make_unique<WasapiOutput>();
}

}  // namespace audio
