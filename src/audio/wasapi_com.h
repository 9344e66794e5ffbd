// SPDX-License-Identifier: MIT
// What the WASAPI capture and render backends share: COM's lifetime on a thread and of an
// interface, the device enumerator, the endpoints of one direction with their friendly names
// and as devices to choose among, texts of failures, and the sample encoding of a mix format.
// Windows only; included by those two files alone.
#pragma once

#include <windows.h>

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/samples.h"
#include "audio/sound_input.h"

namespace audio::wasapi {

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

inline std::string narrow(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

inline std::string hresultText(HRESULT result) {
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(result));
    return text;
}

inline std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Endpoint {
    std::string id;
    std::string name;  // the friendly name the system shows
};

// The active endpoints of one direction (eCapture, eRender).
inline std::vector<Endpoint> endpoints(IMMDeviceEnumerator& enumerator, EDataFlow flow) {
    std::vector<Endpoint> found;
    Com<IMMDeviceCollection> collection;
    if (FAILED(enumerator.EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.out()))) {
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
            endpoint.id = narrow(id);
            CoTaskMemFree(id);
        }
        Com<IPropertyStore> properties;
        if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, properties.out()))) {
            PROPVARIANT name;
            PropVariantInit(&name);
            if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &name)) &&
                name.vt == VT_LPWSTR) {
                endpoint.name = narrow(name.pwszVal);
            }
            PropVariantClear(&name);
        }
        found.push_back(endpoint);
    }
    return found;
}

// The system's device enumerator, for the calling thread's COM.
inline HRESULT createEnumerator(Com<IMMDeviceEnumerator>& enumerator) {
    return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                            __uuidof(IMMDeviceEnumerator),
                            reinterpret_cast<void**>(enumerator.out()));
}

// The devices of one direction as a person chooses among them: by id, with the friendly
// name. `Error` is the caller's exception, `devicesText` how its message names the devices.
template <typename Error>
std::vector<SoundDevice> soundDevices(EDataFlow flow, const std::string& devicesText) {
    const ComScope com;
    Com<IMMDeviceEnumerator> enumerator;
    const HRESULT result = createEnumerator(enumerator);
    if (FAILED(result)) {
        throw Error(devicesText + " cannot be listed: " + hresultText(result));
    }
    std::vector<SoundDevice> found;
    for (const Endpoint& endpoint : endpoints(*enumerator.p, flow)) {
        found.push_back({endpoint.id, endpoint.name});
    }
    return found;
}

// The id of the endpoint named by its id or by a part of its friendly name; empty for none.
inline std::string endpointId(IMMDeviceEnumerator& enumerator, EDataFlow flow,
                              const std::string& requested) {
    std::string id;
    for (const Endpoint& endpoint : endpoints(enumerator, flow)) {
        if (endpoint.id == requested ||
            (id.empty() && lower(endpoint.name).find(lower(requested)) != std::string::npos)) {
            id = endpoint.id;
        }
    }
    return id;
}

// The encoding of a mix format, or false for one that cannot be read or written.
inline bool encodingOf(const WAVEFORMATEX& format, SampleEncoding& encoding) {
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

}  // namespace audio::wasapi
