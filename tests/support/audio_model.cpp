// SPDX-License-Identifier: MIT
// The model of a receiver on a sound card's input, and the replay of its frames.
#include "support/audio_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "portlines/levels.h"
#include "portlines/sim_port.h"
#include "rc5/decoder.h"
#include "rc5/encoder.h"

namespace tarvik_test {

namespace {

constexpr double kNsPerUs = 1'000.0;
constexpr double kUsPerSecond = 1'000'000.0;
constexpr double kNsPerSecond = 1'000'000'000.0;
// Edges nearer than this many filter widths are summed one by one.
constexpr double kNearWidths = 8.0;
constexpr double kNearRingDecays = 12.0;
constexpr std::int64_t kFrameGapNs = 40'000'000;
constexpr double kReplayRestUs = 5'000.0;
constexpr double kReplayTailUs = 50'000.0;

struct ModelEdge {
    double atS;
    double step;  // signed, in full-scale units
};

double normalStep(double x) {
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

void put(std::vector<std::byte>& out, std::uint32_t value, std::size_t bytes) {
    for (std::size_t b = 0; b < bytes; ++b) {
        out.push_back(static_cast<std::byte>((value >> (8U * b)) & 0xFFU));
    }
}

std::int64_t quantise(double value, double scale, std::int64_t low, std::int64_t high) {
    return std::clamp<std::int64_t>(std::llround(value * scale), low, high);
}

}  // namespace

std::vector<float> sampleLine(const portlines::Timeline& line, const InputModel& model,
                              double lengthUs) {
    const double half = model.swing / 2.0;
    auto valueOf = [&](std::int16_t level) {
        const double down = level == portlines::kIdleLevel ? half : -half;
        return model.burstUp ? -down : down;
    };
    std::vector<ModelEdge> edges;
    std::int16_t previous = portlines::kIdleLevel;
    for (const portlines::Timeline::Segment& segment : line.segments()) {
        if (segment.level != previous) {
            edges.push_back({static_cast<double>(segment.startNs) / kNsPerSecond,
                             valueOf(segment.level) - valueOf(previous)});
            previous = segment.level;
        }
    }
    if (previous != portlines::kIdleLevel) {
        edges.push_back({static_cast<double>(line.endNs()) / kNsPerSecond,
                         valueOf(portlines::kIdleLevel) - valueOf(previous)});
    }

    const double period = 1.0 / model.rate;
    const double width = std::max(model.bandwidthSamples, 1e-3) * period;
    const double tau = model.couplingMs / 1'000.0;
    const double ringDecay = model.ringDecayUs / kUsPerSecond;
    const double near = std::max(kNearWidths * width, kNearRingDecays * ringDecay);
    const double decayPerSample = tau > 0.0 ? std::exp(-period / tau) : 1.0;
    const double resting = tau > 0.0 ? 0.0 : valueOf(portlines::kIdleLevel);
    const double noiseRms = model.swing * std::pow(10.0, model.noiseDb / 20.0);

    std::mt19937 random(model.seed);
    std::normal_distribution<double> noise(0.0, noiseRms);
    const auto count = static_cast<std::size_t>(
        std::ceil(std::max(lengthUs, static_cast<double>(line.endNs()) / kNsPerUs) / kUsPerSecond *
                  model.rate));
    std::vector<float> samples(count);
    double past = 0.0;  // edges long gone, decayed to now
    std::size_t firstNear = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) * period;
        past *= decayPerSample;
        while (firstNear < edges.size() && edges[firstNear].atS < t - near) {
            const double age = t - edges[firstNear].atS;
            past += edges[firstNear].step * (tau > 0.0 ? std::exp(-age / tau) : 1.0);
            ++firstNear;
        }
        double value = resting + past;
        for (std::size_t i = firstNear; i < edges.size() && edges[i].atS < t + near; ++i) {
            const double age = t - edges[i].atS;
            const double droop = tau > 0.0 && age > 0.0 ? std::exp(-age / tau) : 1.0;
            value += edges[i].step * normalStep(age / width) * droop;
            if (age > 0.0 && model.ringShare > 0.0) {
                value += edges[i].step * model.ringShare * std::exp(-age / ringDecay) *
                         std::sin(2.0 * std::numbers::pi * model.ringHz * age);
            }
        }
        value += model.offset + model.humSwing * std::sin(2.0 * std::numbers::pi * model.humHz * t);
        if (noiseRms > 0.0) {
            value += noise(random);
        }
        samples[n] = static_cast<float>(std::clamp(value, -1.0, 1.0));
    }
    return samples;
}

std::vector<std::byte> encodeSamples(std::span<const std::vector<float>> channels,
                                     audio::SampleEncoding encoding) {
    using audio::SampleEncoding;
    std::vector<std::byte> out;
    const std::size_t frames = channels.empty() ? 0 : channels.front().size();
    out.reserve(frames * channels.size() * audio::bytesPerSample(encoding));
    for (std::size_t i = 0; i < frames; ++i) {
        for (const std::vector<float>& channel : channels) {
            const auto v = static_cast<double>(channel[i]);
            switch (encoding) {
                case SampleEncoding::U8:
                    put(out, static_cast<std::uint32_t>(quantise(v, 128.0, -128, 127) + 128), 1);
                    break;
                case SampleEncoding::S8:
                    put(out, static_cast<std::uint32_t>(quantise(v, 128.0, -128, 127)), 1);
                    break;
                case SampleEncoding::S16:
                    put(out, static_cast<std::uint32_t>(quantise(v, 32'768.0, -32'768, 32'767)), 2);
                    break;
                case SampleEncoding::S24:
                    put(out,
                        static_cast<std::uint32_t>(quantise(v, 8'388'608.0, -8'388'608, 8'388'607)),
                        3);
                    break;
                case SampleEncoding::S32:
                    put(out,
                        static_cast<std::uint32_t>(
                            quantise(v, 2'147'483'648.0, -2'147'483'648LL, 2'147'483'647LL)),
                        4);
                    break;
                case SampleEncoding::Float32: {
                    const auto f = static_cast<float>(v);
                    std::uint32_t bits = 0;
                    std::memcpy(&bits, &f, sizeof bits);
                    put(out, bits, 4);
                    break;
                }
            }
        }
    }
    return out;
}

std::vector<std::int64_t> edgeMoments(const portlines::Timeline& line) {
    std::vector<std::int64_t> moments;
    std::int16_t previous = portlines::kIdleLevel;
    for (const portlines::Timeline::Segment& segment : line.segments()) {
        if (segment.level != previous) {
            moments.push_back(segment.startNs);
            previous = segment.level;
        }
    }
    if (previous != portlines::kIdleLevel) {
        moments.push_back(line.endNs());
    }
    return moments;
}

EdgeErrors compareEdges(std::span<const capture::Level> found, std::span<const std::int64_t> truth,
                        std::int64_t maxNs) {
    EdgeErrors result;
    for (std::size_t i = 1; i < found.size(); ++i) {
        const std::int64_t at = found[i].startNs;
        const auto next = std::lower_bound(truth.begin(), truth.end(), at);
        std::int64_t best = maxNs + 1;
        std::int64_t error = 0;
        if (next != truth.end() && *next - at < best) {
            best = *next - at;
            error = at - *next;
        }
        if (next != truth.begin() && at - *(next - 1) < best) {
            best = at - *(next - 1);
            error = at - *(next - 1);
        }
        if (best <= maxNs) {
            result.errorsNs.push_back(static_cast<double>(error));
        } else {
            ++result.unmatched;
        }
    }
    return result;
}

std::vector<rc5::Frame> decodeFrames(std::span<const capture::Level> levels) {
    std::vector<rc5::Frame> frames;
    std::size_t i = 0;
    while (i < levels.size()) {
        if (levels[i].level != portlines::kBurstLevel) {
            ++i;
            continue;
        }
        portlines::Timeline line;
        line.add(portlines::kIdleLevel, kReplayRestUs);
        while (i < levels.size() &&
               !(levels[i].level == portlines::kIdleLevel && levels[i].lengthNs >= kFrameGapNs)) {
            line.add(levels[i].level, static_cast<double>(levels[i].lengthNs) / kNsPerUs);
            ++i;
        }
        line.add(portlines::kIdleLevel, kReplayTailUs);
        portlines::SimPort port(std::move(line));
        port.setLogging(false);
        rc5::FrameResult result;
        rc5::RC5(port, result);
        frames.push_back(result);
    }
    return frames;
}

portlines::Timeline frameTrain(std::span<const rc5::Frame> frames, double halfBitUs,
                               double wideningUs, double gapUs) {
    rc5::EncoderTiming timing;
    timing.halfBitUs = halfBitUs;
    timing.burstWideningUs = wideningUs;
    portlines::Timeline line;
    for (const rc5::Frame& frame : frames) {
        line.add(portlines::kIdleLevel, gapUs);
        rc5::appendFrame(line, frame, timing);
    }
    line.add(portlines::kIdleLevel, gapUs);
    return line;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    const auto index =
        static_cast<std::size_t>(std::clamp(share * static_cast<double>(values.size() - 1), 0.0,
                                            static_cast<double>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index),
                     values.end());
    return values[index];
}

}  // namespace tarvik_test
