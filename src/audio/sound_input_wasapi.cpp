// SPDX-License-Identifier: MIT
// Live sound input on Windows through WASAPI in shared mode: the endpoint by its id or a
// part of its name (by default the system's default capture device), in the format the
// system mixes at, read packet by packet as the device's event says they come. Only system
// DLLs (ole32).
#include <windows.h>

// Before the headers that declare them, initguid.h makes the property keys defined here, so
// that no import library beyond ole32 is needed.
#include <initguid.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/live_source_base.h"
#include "audio/sound_input.h"
#include "audio/wasapi_com.h"
#include "capture/level.h"

namespace audio {

namespace {

using wasapi::Com;
using wasapi::ComScope;
using wasapi::hresultText;

constexpr DWORD kWaitMs = 100;                    // how often a waiting read looks at stop()
constexpr REFERENCE_TIME kBufferHns = 2'000'000;  // 200 ms of buffer, in 100 ns units
constexpr REFERENCE_TIME kHnsPerMs = 10'000;

class WasapiSource final : public LiveSourceBase {
public:
    WasapiSource(std::string device, IAudioClient* client, IAudioCaptureClient* capture,
                 HANDLE event, const SampleFormat& format, std::size_t periodFrames,
                 std::uint64_t maxFrames)
        : LiveSourceBase(std::move(device), format, periodFrames, maxFrames),
          client_(client),
          capture_(capture),
          event_(event) {}
    ~WasapiSource() override {
        client_->Stop();
        capture_->Release();
        client_->Release();
        CloseHandle(event_);
    }
    WasapiSource(const WasapiSource&) = delete;
    WasapiSource& operator=(const WasapiSource&) = delete;

    std::size_t read(std::span<float> out) override {
        const auto channels = static_cast<std::size_t>(format().channels);
        const std::size_t want = framesWanted(out);
        while (want > 0 && !stopped()) {
            if (pendingAt_ < pending_.size()) {
                const std::size_t frames =
                    std::min(want, (pending_.size() - pendingAt_) / channels);
                std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_),
                            frames * channels, out.begin());
                pendingAt_ += frames * channels;
                addDelivered(frames);
                return frames;
            }
            nextPacket();
        }
        return 0;
    }

private:
    // Takes the device's next packet into `pending_`, or waits for one.
    void nextPacket() {
        pending_.clear();
        pendingAt_ = 0;
        UINT32 size = 0;
        HRESULT result = capture_->GetNextPacketSize(&size);
        if (SUCCEEDED(result) && size == 0) {
            WaitForSingleObject(event_, kWaitMs);
            result = capture_->GetNextPacketSize(&size);
        }
        if (FAILED(result)) {
            fail(result);
        }
        if (size == 0) {
            return;
        }
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        result = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
        if (FAILED(result)) {
            fail(result);
        }
        const std::size_t samples =
            static_cast<std::size_t>(frames) * static_cast<std::size_t>(format().channels);
        pending_.resize(samples);
        if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr) {
            std::fill(pending_.begin(), pending_.end(), 0.0F);
        } else {
            toFloat(format().encoding,
                    std::span<const std::byte>(reinterpret_cast<const std::byte*>(data),
                                               samples * bytesPerSample(format().encoding)),
                    pending_);
        }
        if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0 && delivered() > 0) {
            ++glitches_;
            addDropped(periodFrames());  // at least a period was lost; WASAPI does not say more
        }
        capture_->ReleaseBuffer(frames);
    }

    [[noreturn]] void fail(HRESULT result) {
        LiveSourceBase::fail(result == AUDCLNT_E_DEVICE_INVALIDATED ? "it went away"
                                                                    : hresultText(result));
    }

    IAudioClient* client_;
    IAudioCaptureClient* capture_;
    HANDLE event_;
    std::vector<float> pending_;
    std::size_t pendingAt_ = 0;
    std::uint64_t glitches_ = 0;
};

class WasapiInput final : public SoundInput {
public:
    std::vector<SoundDevice> devices() override {
        return wasapi::soundDevices<capture::ReadError>(eCapture, "Windows' sound devices");
    }

    std::unique_ptr<LiveSource> open(const SoundRequest& request) override {
        // COM stays initialised on this thread while the capture runs on it.
        static thread_local const ComScope com;
        const std::string shown = request.device.empty() ? "default" : request.device;
        auto refused = [&](const std::string& what, HRESULT result) {
            return capture::ReadError("the sound device \"" + shown + "\" " + what + ": " +
                                      hresultText(result));
        };
        Com<IMMDeviceEnumerator> enumerator;
        HRESULT result = wasapi::createEnumerator(enumerator);
        if (FAILED(result)) {
            throw refused("cannot be opened (no sound system)", result);
        }
        Com<IMMDevice> device;
        if (request.device.empty()) {
            result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.out());
        } else {
            // By its id, or by a part of its name.
            const std::string id = wasapi::endpointId(*enumerator.p, eCapture, request.device);
            if (id.empty()) {
                throw capture::ReadError(
                    "the sound device \"" + shown +
                    "\" cannot be opened: no capture device has that id or name");
            }
            std::wstring wide(id.begin(), id.end());
            result = enumerator->GetDevice(wide.c_str(), device.out());
        }
        if (FAILED(result)) {
            throw refused("cannot be opened", result);
        }
        IAudioClient* client = nullptr;
        result = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                  reinterpret_cast<void**>(&client));
        if (FAILED(result)) {
            throw refused("cannot be opened", result);
        }
        std::unique_ptr<IAudioClient, void (*)(IAudioClient*)> clientGuard(
            client, [](IAudioClient* c) { c->Release(); });
        WAVEFORMATEX* mix = nullptr;
        result = client->GetMixFormat(&mix);
        if (FAILED(result)) {
            throw refused("gives no format", result);
        }
        SampleFormat format;
        format.rate = static_cast<int>(mix->nSamplesPerSec);
        format.channels = static_cast<int>(mix->nChannels);
        const bool readable = wasapi::encodingOf(*mix, format.encoding);
        if (!readable) {
            CoTaskMemFree(mix);
            throw capture::ReadError("the sound device \"" + shown +
                                     "\" mixes in a sample format Tarvik does not read");
        }
        if (const std::string problem = checkFormat(format); !problem.empty()) {
            CoTaskMemFree(mix);
            throw capture::ReadError("the sound device \"" + shown + "\" gives " + problem);
        }
        result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                    kBufferHns, 0, mix, nullptr);
        CoTaskMemFree(mix);
        if (FAILED(result)) {
            throw refused("refuses its own format", result);
        }
        REFERENCE_TIME period = 0;
        client->GetDevicePeriod(&period, nullptr);
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr || FAILED(result = client->SetEventHandle(event))) {
            if (event != nullptr) {
                CloseHandle(event);
            }
            throw refused("gives no event", result);
        }
        IAudioCaptureClient* capture = nullptr;
        result =
            client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture));
        if (FAILED(result) || FAILED(result = client->Start())) {
            if (capture != nullptr) {
                capture->Release();
            }
            CloseHandle(event);
            throw refused("does not start", result);
        }
        const auto periodFrames = static_cast<std::size_t>(
            std::max<REFERENCE_TIME>(period, kHnsPerMs) * format.rate / (1'000 * kHnsPerMs));
        return std::make_unique<WasapiSource>(shown, clientGuard.release(), capture, event, format,
                                              periodFrames, frameLimit(request, format.rate));
    }

    std::string systemName() const override { return "WASAPI"; }
};

}  // namespace

std::unique_ptr<SoundInput> systemSoundInput() {
    return std::make_unique<WasapiInput>();
}

}  // namespace audio
