// SPDX-License-Identifier: MIT
// Sample encodings and their conversion to full-scale floating point.
#include "audio/samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audio {

namespace {

constexpr double kScale8 = 128.0;
constexpr double kScale16 = 32'768.0;
constexpr double kScale24 = 8'388'608.0;
constexpr double kScale32 = 2'147'483'648.0;
constexpr int kU8Offset = 128;

std::uint32_t byteAt(std::span<const std::byte> bytes, std::size_t i) {
    return std::to_integer<std::uint32_t>(bytes[i]);
}

}  // namespace

std::size_t bytesPerSample(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::U8:
        case SampleEncoding::S8:
            return 1;
        case SampleEncoding::S16:
            return 2;
        case SampleEncoding::S24:
            return 3;
        case SampleEncoding::S32:
        case SampleEncoding::Float32:
            return 4;
    }
    return 1;
}

double quantumOf(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::U8:
        case SampleEncoding::S8:
            return 1.0 / kScale8;
        case SampleEncoding::S16:
            return 1.0 / kScale16;
        case SampleEncoding::S24:
            return 1.0 / kScale24;
        case SampleEncoding::S32:
            return 1.0 / kScale32;
        case SampleEncoding::Float32:
            return 1.0 / kScale24;  // a float's mantissa near full scale
    }
    return 1.0;
}

std::string_view encodingName(SampleEncoding encoding) {
    switch (encoding) {
        case SampleEncoding::U8:
            return "unsigned 8-bit";
        case SampleEncoding::S8:
            return "signed 8-bit";
        case SampleEncoding::S16:
            return "16-bit";
        case SampleEncoding::S24:
            return "24-bit";
        case SampleEncoding::S32:
            return "32-bit";
        case SampleEncoding::Float32:
            return "32-bit float";
    }
    return "?";
}

void toFloat(SampleEncoding encoding, std::span<const std::byte> bytes, std::span<float> out) {
    const std::size_t count = out.size();
    switch (encoding) {
        case SampleEncoding::U8:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] =
                    static_cast<float>((static_cast<int>(byteAt(bytes, i)) - kU8Offset) / kScale8);
            }
            break;
        case SampleEncoding::S8:
            for (std::size_t i = 0; i < count; ++i) {
                out[i] = static_cast<float>(static_cast<std::int8_t>(byteAt(bytes, i)) / kScale8);
            }
            break;
        case SampleEncoding::S16:
            for (std::size_t i = 0; i < count; ++i) {
                const auto u = static_cast<std::uint16_t>(byteAt(bytes, 2 * i) |
                                                          (byteAt(bytes, 2 * i + 1) << 8U));
                out[i] = static_cast<float>(static_cast<std::int16_t>(u) / kScale16);
            }
            break;
        case SampleEncoding::S24:
            for (std::size_t i = 0; i < count; ++i) {
                // Placed in the top three bytes of a 32-bit word, the sign comes along.
                const std::uint32_t u = (byteAt(bytes, 3 * i) << 8U) |
                                        (byteAt(bytes, 3 * i + 1) << 16U) |
                                        (byteAt(bytes, 3 * i + 2) << 24U);
                out[i] = static_cast<float>(static_cast<std::int32_t>(u) / kScale32);
            }
            break;
        case SampleEncoding::S32:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t u = byteAt(bytes, 4 * i) | (byteAt(bytes, 4 * i + 1) << 8U) |
                                        (byteAt(bytes, 4 * i + 2) << 16U) |
                                        (byteAt(bytes, 4 * i + 3) << 24U);
                out[i] = static_cast<float>(static_cast<std::int32_t>(u) / kScale32);
            }
            break;
        case SampleEncoding::Float32:
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t u = byteAt(bytes, 4 * i) | (byteAt(bytes, 4 * i + 1) << 8U) |
                                        (byteAt(bytes, 4 * i + 2) << 16U) |
                                        (byteAt(bytes, 4 * i + 3) << 24U);
                float value = 0.0F;
                std::memcpy(&value, &u, sizeof value);
                if (std::isnan(value)) {
                    value = 0.0F;
                }
                out[i] = std::clamp(value, -1.0F, 1.0F);
            }
            break;
    }
}

std::string checkFormat(const SampleFormat& format) {
    if (format.rate < kMinRate || format.rate > kMaxRate) {
        return "a sample rate of " + std::to_string(format.rate) +
               " Hz (supported: " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) +
               " Hz)";
    }
    if (format.channels < 1 || format.channels > kMaxChannels) {
        return std::to_string(format.channels) + " channels (supported: 1 to " +
               std::to_string(kMaxChannels) + ")";
    }
    return {};
}

}  // namespace audio
