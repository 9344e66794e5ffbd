// SPDX-License-Identifier: MIT
// Live sound input on Windows through WASAPI in shared mode: the endpoint by its name as
// Windows shows it, its id or a part of its name (by default the system's default capture
// device), in the format the system mixes at, read packet by packet as the device's event
// says they come. Errors in words, Windows' code last. Only system DLLs (ole32).
#include <windows.h>

// Before the headers that declare them, initguid.h makes the property keys defined here, so
// that no import library beyond ole32 is needed.
#include <initguid.h>

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "audio/live_source_base.h"
#include "audio/sound_input.h"
#include "capture/level.h"
#include "portlines/wide_text.h"

namespace audio {

namespace {

constexpr DWORD kWaitMs = 100;                    // how often a waiting read looks at stop()
constexpr REFERENCE_TIME kBufferHns = 2'000'000;  // 200 ms of buffer, in 100 ns units
constexpr REFERENCE_TIME kHnsPerMs = 10'000;

// Releases a COM interface when it goes.
template <typename T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

constexpr const char* kNoInput =
    "no sound input device: Windows has no recording device that is enabled and plugged in";

std::string codeText(HRESULT result) {
    char code[32];
    std::snprintf(code, sizeof code, "error 0x%08lX", static_cast<unsigned long>(result));
    return code;
}

// What a failure means for a user, and Windows' code last.
std::string hresultText(HRESULT result) {
    struct Meaning {
        HRESULT result;
        const char* words;
    };
    static constexpr Meaning kMeanings[] = {
        {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), kNoInput},
        {AUDCLNT_E_DEVICE_INVALIDATED, "the device was unplugged"},
        {AUDCLNT_E_DEVICE_IN_USE, "another program holds the device for itself"},
        {AUDCLNT_E_SERVICE_NOT_RUNNING, "the Windows Audio service is not running"},
        {AUDCLNT_E_ENDPOINT_CREATE_FAILED, "the device cannot be reached"},
        {AUDCLNT_E_UNSUPPORTED_FORMAT, "the device does not take its own mix format"},
        {E_ACCESSDENIED,
         "Windows denies the microphone to this program (Settings, Privacy, "
         "Microphone)"},
        {E_OUTOFMEMORY, "there is not enough memory"},
    };
    for (const Meaning& meaning : kMeanings) {
        if (meaning.result == result) {
            return std::string(meaning.words) + " (" + codeText(result) + ")";
        }
    }
    return "Windows refuses it (" + codeText(result) + ")";
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// COM for the calling thread, for as long as this lives.
class ComScope {
public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT result_;
};

struct Endpoint {
    std::string id;
    std::string name;
};

std::vector<Endpoint> endpoints(IMMDeviceEnumerator& enumerator) {
    std::vector<Endpoint> found;
    Com<IMMDeviceCollection> collection;
    if (FAILED(enumerator.EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.out()))) {
        return found;
    }
    UINT count = 0;
    collection->GetCount(&count);
    for (UINT i = 0; i < count; ++i) {
        Com<IMMDevice> device;
        if (FAILED(collection->Item(i, device.out()))) {
            continue;
        }
        Endpoint endpoint;
        LPWSTR id = nullptr;
        if (SUCCEEDED(device->GetId(&id))) {
            endpoint.id = id != nullptr ? portlines::narrow(id) : std::string();
            CoTaskMemFree(id);
        }
        Com<IPropertyStore> properties;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, properties.out()))) {
            PROPVARIANT name;
            PropVariantInit(&name);
            if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &name)) &&
                name.vt == VT_LPWSTR) {
                endpoint.name =
                    name.pwszVal != nullptr ? portlines::narrow(name.pwszVal) : std::string();
            }
            PropVariantClear(&name);
        }
        found.push_back(endpoint);
    }
    return found;
}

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

    [[noreturn]] void fail(HRESULT result) { LiveSourceBase::fail(hresultText(result)); }

    IAudioClient* client_;
    IAudioCaptureClient* capture_;
    HANDLE event_;
    std::vector<float> pending_;
    std::size_t pendingAt_ = 0;
    std::uint64_t glitches_ = 0;
};

// The encoding of a mix format, or false for one that cannot be read.
bool encodingOf(const WAVEFORMATEX& format, SampleEncoding& encoding) {
    WORD tag = format.wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        // The sub-formats of wave formats are the format's tag in the GUID's first field.
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        tag = static_cast<WORD>(extensible.SubFormat.Data1);
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32) {
        encoding = SampleEncoding::Float32;
        return true;
    }
    if (tag == WAVE_FORMAT_PCM) {
        switch (format.wBitsPerSample) {
            case 8:
                encoding = SampleEncoding::U8;
                return true;
            case 16:
                encoding = SampleEncoding::S16;
                return true;
            case 24:
                encoding = SampleEncoding::S24;
                return true;
            case 32:  // 24 valid bits at the top of 32 read as 32
                encoding = SampleEncoding::S32;
                return true;
            default:
                break;
        }
    }
    return false;
}

class WasapiInput final : public SoundInput {
public:
    std::vector<SoundDevice> devices() override {
        const ComScope com;
        Com<IMMDeviceEnumerator> enumerator;
        const HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                                __uuidof(IMMDeviceEnumerator),
                                                reinterpret_cast<void**>(enumerator.out()));
        if (FAILED(result)) {
            throw capture::ReadError(
                "Windows' sound devices cannot be listed: its sound system "
                "does not answer (" +
                codeText(result) + ")");
        }
        const std::vector<Endpoint> active = endpoints(*enumerator.p);
        if (active.empty()) {
            throw capture::ReadError(kNoInput);
        }
        std::vector<SoundDevice> found{{"default", "the system's default input"}};
        Com<IMMDevice> preferred;
        LPWSTR preferredId = nullptr;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, preferred.out())) &&
            SUCCEEDED(preferred->GetId(&preferredId))) {
            const std::string id = portlines::narrow(preferredId);
            CoTaskMemFree(preferredId);
            for (const Endpoint& endpoint : active) {
                if (endpoint.id == id && !endpoint.name.empty()) {
                    found.front().description += ": " + endpoint.name;
                }
            }
        }
        // By the name Windows shows; the id only where the endpoint has none.
        for (const Endpoint& endpoint : active) {
            found.push_back({endpoint.name.empty() ? endpoint.id : endpoint.name, ""});
        }
        return found;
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
        HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                          __uuidof(IMMDeviceEnumerator),
                                          reinterpret_cast<void**>(enumerator.out()));
        if (FAILED(result)) {
            throw capture::ReadError(
                "the sound device \"" + shown +
                "\" cannot be opened: Windows' sound system does not answer (" + codeText(result) +
                ")");
        }
        Com<IMMDevice> device;
        if (request.device.empty()) {
            result = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.out());
        } else {
            // By its name or id, else by a part of its name.
            std::string id;
            std::string partly;
            for (const Endpoint& endpoint : endpoints(*enumerator.p)) {
                if (endpoint.id == request.device || endpoint.name == request.device) {
                    id = endpoint.id;
                } else if (partly.empty() &&
                           lower(endpoint.name).find(lower(request.device)) != std::string::npos) {
                    partly = endpoint.id;
                }
            }
            if (id.empty()) {
                id = partly;
            }
            if (id.empty()) {
                throw capture::ReadError(
                    "the sound device \"" + shown +
                    "\" cannot be opened: no capture device has that id or name");
            }
            const std::wstring wide = portlines::widen(id);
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
        const bool readable = encodingOf(*mix, format.encoding);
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
