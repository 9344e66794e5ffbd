// SPDX-License-Identifier: MIT
// Sound samples as they come from a file or a sound card: their encodings, the conversion to
// floating point, and the pull interface that every source of samples implements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace audio {

// Little-endian integer or floating-point samples, channels interleaved. S24 is packed in
// three bytes per sample.
enum class SampleEncoding { U8, S8, S16, S24, S32, Float32 };

std::size_t bytesPerSample(SampleEncoding encoding);
// One quantisation step in units of full scale (1.0): 2^-7 for 8 bits, 2^-15 for 16 ...
double quantumOf(SampleEncoding encoding);
std::string_view encodingName(SampleEncoding encoding);

// Converts out.size() samples from bytes (which holds at least as many) to full-scale units:
// -1.0 is the most negative integer code, floats pass through (NaN and infinities become 0
// and full scale, so that a broken float stream cannot poison the edge finder).
void toFloat(SampleEncoding encoding, std::span<const std::byte> bytes, std::span<float> out);

struct SampleFormat {
    int rate = 0;      // frames per second
    int channels = 0;  // samples per frame
    SampleEncoding encoding = SampleEncoding::S16;
};

// The supported range: what the edge finder is made and tested for.
inline constexpr int kMinRate = 8'000;
inline constexpr int kMaxRate = 192'000;
inline constexpr int kMaxChannels = 8;

// Empty when the format is supported, else why not.
std::string checkFormat(const SampleFormat& format);

// A source of samples (a sound file, a sound card), read a block at a time.
class SampleSource {
public:
    virtual ~SampleSource() = default;

    virtual const SampleFormat& format() const = 0;

    // Fills `out` with up to out.size() / channels whole frames of interleaved samples in
    // full-scale units and gives the number of frames; 0 once the source has ended. Throws
    // capture::ReadError when it cannot be read (the frames read before stay valid).
    virtual std::size_t read(std::span<float> out) = 0;

    // Frames the source had to drop (a sound card's buffer that overran); 0 for a file.
    virtual std::uint64_t droppedFrames() const { return 0; }

    // What is worth telling about a source that reads all the same (a file cut short, whose
    // header announces more than it holds), naming it; empty when nothing is.
    virtual std::string warning() const { return {}; }
};

}  // namespace audio
