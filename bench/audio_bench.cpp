// SPDX-License-Identifier: MIT
// Sound input, measured on the model of a receiver on a sound card: the edge finder's error
// against the true edges, the share of frames decoded right across the decoder's timing
// range (the tolerance table for sound input), and the processing speed against real time.
// Prints markdown tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "audio/edge_finder.h"
#include "audio/samples.h"
#include "rc5/protocol.h"
#include "support/audio_model.h"
#include "version_option.h"

namespace {

using audio::SampleEncoding;
using tarvik_test::InputModel;

constexpr double kGapUs = 50'000.0;
constexpr double kNoiseDb = -30.0;
constexpr double kNsPerS = 1e9;
constexpr double kPercent = 100.0;
constexpr int kCommands = 64;
constexpr std::size_t kBlockFrames = 4'096;
constexpr double kSpeedSeconds = 60.0;
constexpr int kSpeedRuns = 5;
constexpr double kMaxEdgeNs = 200'000.0;

// Every command at addresses of every bit pattern's kind, the toggle alternating.
std::vector<rc5::Frame> frameSet(std::span<const std::int16_t> addresses) {
    std::vector<rc5::Frame> frames;
    for (const std::int16_t adr : addresses) {
        for (std::int16_t cmd = 0; cmd < kCommands; ++cmd) {
            frames.push_back({static_cast<std::int16_t>(cmd % 2), adr, cmd});
        }
    }
    return frames;
}

std::vector<capture::Level> findLevels(const std::vector<std::vector<float>>& channels,
                                       const audio::SampleFormat& format) {
    const std::vector<std::byte> bytes = tarvik_test::encodeSamples(channels, format.encoding);
    std::vector<float> samples(bytes.size() / audio::bytesPerSample(format.encoding));
    audio::toFloat(format.encoding, bytes, samples);
    audio::EdgeFinder finder(format, {});
    std::vector<capture::Level> levels;
    const std::size_t block = kBlockFrames * static_cast<std::size_t>(format.channels);
    for (std::size_t i = 0; i < samples.size(); i += block) {
        finder.push(
            std::span<const float>(samples).subspan(i, std::min(block, samples.size() - i)));
        finder.take(levels, SIZE_MAX);
    }
    finder.finish();
    finder.take(levels, SIZE_MAX);
    return levels;
}

struct Measured {
    double rightPercent = 0.0;
    std::vector<double> errorsNs;  // absolute
    std::size_t unmatched = 0;
};

Measured measure(const std::vector<rc5::Frame>& frames, const InputModel& model, double halfBitUs,
                 double wideningUs) {
    const portlines::Timeline line = tarvik_test::frameTrain(frames, halfBitUs, wideningUs, kGapUs);
    const std::vector<std::vector<float>> channels{tarvik_test::sampleLine(line, model, 0.0)};
    const std::vector<capture::Level> levels =
        findLevels(channels, {model.rate, 1, SampleEncoding::S16});
    const std::vector<rc5::Frame> decoded = tarvik_test::decodeFrames(levels);
    Measured result;
    std::size_t right = 0;
    for (std::size_t i = 0; i < std::min(decoded.size(), frames.size()); ++i) {
        right += decoded[i] == frames[i] ? 1U : 0U;
    }
    result.rightPercent = decoded.size() == frames.size() ? kPercent * static_cast<double>(right) /
                                                                static_cast<double>(frames.size())
                                                          : 0.0;
    const std::vector<std::int64_t> truth = tarvik_test::edgeMoments(line);
    const tarvik_test::EdgeErrors errors =
        tarvik_test::compareEdges(levels, truth, static_cast<std::int64_t>(kMaxEdgeNs));
    for (const double e : errors.errorsNs) {
        result.errorsNs.push_back(std::abs(e));
    }
    result.unmatched = errors.unmatched + (truth.size() - errors.errorsNs.size());
    return result;
}

void edgeErrors(const std::vector<rc5::Frame>& frames) {
    std::printf(
        "## Edge error, noise %.0f dB below the swing\n\n"
        "%zu frames, nominal timing; error of each edge against the true one, in µs and in "
        "sample periods.\n\n"
        "| rate | coupling | median | 99th percentile | largest | edges missed or extra | "
        "decoded right |\n|---:|---:|---:|---:|---:|---:|---:|\n",
        kNoiseDb, frames.size());
    struct Row {
        int rate;
        double couplingMs;
    };
    const Row rows[] = {{44'100, 2.0},  {48'000, 0.5}, {48'000, 2.0},
                        {48'000, 20.0}, {96'000, 2.0}, {192'000, 2.0}};
    for (const Row& row : rows) {
        InputModel model;
        model.rate = row.rate;
        model.couplingMs = row.couplingMs;
        model.noiseDb = kNoiseDb;
        const Measured m = measure(frames, model, rc5::kNominalHalfBitUs, 0.0);
        const double period = kNsPerS / row.rate;
        const double median = tarvik_test::percentile(m.errorsNs, 0.5);
        const double p99 = tarvik_test::percentile(m.errorsNs, 0.99);
        const double largest = tarvik_test::percentile(m.errorsNs, 1.0);
        std::printf(
            "| %.1f kHz | %.1f ms | %.2f µs (%.3f) | %.2f µs (%.3f) | %.2f µs (%.3f) | %zu | %.1f "
            "%% |\n",
            row.rate / 1e3, row.couplingMs, median / 1e3, median / period, p99 / 1e3, p99 / period,
            largest / 1e3, largest / period, m.unmatched, m.rightPercent);
    }
    std::printf(
        "\nGoal at 48 kHz: median at most 0.1 of a sample period, 99th percentile at "
        "most 0.5.\n\n");
}

void toleranceTable(const std::vector<rc5::Frame>& frames) {
    std::printf(
        "## Tolerance table for sound input\n\n"
        "%zu frames per cell, through a 2 ms coupling capacitor, noise %.0f dB below the "
        "swing; share decoded right.\n\n",
        frames.size(), kNoiseDb);
    const int rates[] = {44'100, 48'000};
    std::printf("| half-bit | 44.1 kHz | 48 kHz |\n|---:|---:|---:|\n");
    for (int percent = -14; percent <= 14; percent += 2) {
        std::printf("| %+d %% |", percent);
        for (const int rate : rates) {
            InputModel model;
            model.rate = rate;
            model.noiseDb = kNoiseDb;
            std::printf(
                " %.1f %% |",
                measure(frames, model, rc5::kNominalHalfBitUs * (1.0 + percent / kPercent), 0.0)
                    .rightPercent);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\n| burst widening | 44.1 kHz | 48 kHz |\n|---:|---:|---:|\n");
    for (int widening = -400; widening <= 400; widening += 50) {
        std::printf("| %+d µs |", widening);
        for (const int rate : rates) {
            InputModel model;
            model.rate = rate;
            model.noiseDb = kNoiseDb;
            std::printf(" %.1f %% |",
                        measure(frames, model, rc5::kNominalHalfBitUs, widening).rightPercent);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("\n");
}

// Seconds of CPU time of this thread.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / kNsPerS;
}

void speed() {
    std::printf(
        "## Processing speed\n\n"
        "%.0f s of key presses (one every 0.5 s), raw samples to levels (conversion "
        "and edge finder) on one core, median of %d runs.\n\n"
        "| input | time | faster than real time |\n|---|---:|---:|\n",
        kSpeedSeconds, kSpeedRuns);
    struct Row {
        const char* name;
        int rate;
        SampleEncoding encoding;
    };
    const Row rows[] = {{"48 kHz 16-bit stereo", 48'000, SampleEncoding::S16},
                        {"192 kHz 32-bit stereo", 192'000, SampleEncoding::S32},
                        {"44.1 kHz 32-bit float stereo", 44'100, SampleEncoding::Float32}};
    const std::vector<rc5::Frame> frames(static_cast<std::size_t>(kSpeedSeconds * 2),
                                         rc5::Frame{1, 5, 12});
    for (const Row& row : rows) {
        InputModel model;
        model.rate = row.rate;
        model.noiseDb = kNoiseDb;
        const portlines::Timeline line =
            tarvik_test::frameTrain(frames, rc5::kNominalHalfBitUs, 0.0, 500'000.0 - 25'000.0);
        std::vector<float> signal = tarvik_test::sampleLine(line, model, kSpeedSeconds * 1e6);
        signal.resize(static_cast<std::size_t>(kSpeedSeconds * row.rate));
        InputModel quiet = model;
        quiet.swing = 0.01;
        quiet.noiseDb = 0.0;
        std::vector<float> other =
            tarvik_test::sampleLine(portlines::Timeline{}, quiet, kSpeedSeconds * 1e6);
        other.resize(signal.size());
        const std::vector<std::vector<float>> channels{other, signal};
        const std::vector<std::byte> bytes = tarvik_test::encodeSamples(channels, row.encoding);
        const audio::SampleFormat format{row.rate, 2, row.encoding};
        const std::size_t frameBytes = 2 * audio::bytesPerSample(row.encoding);
        std::vector<double> times;
        std::size_t levelCount = 0;
        for (int run = 0; run < kSpeedRuns; ++run) {
            const double start = threadSeconds();
            audio::EdgeFinder finder(format, {});
            std::vector<float> block(kBlockFrames * 2);
            std::vector<capture::Level> levels;
            levelCount = 0;
            for (std::size_t at = 0; at < bytes.size(); at += kBlockFrames * frameBytes) {
                const std::size_t size = std::min(kBlockFrames * frameBytes, bytes.size() - at);
                const std::size_t samples = size / audio::bytesPerSample(row.encoding);
                audio::toFloat(row.encoding, std::span(bytes).subspan(at, size),
                               std::span(block).first(samples));
                finder.push(std::span<const float>(block).first(samples));
                levels.clear();
                levelCount += finder.take(levels, SIZE_MAX);
            }
            finder.finish();
            times.push_back(threadSeconds() - start);
        }
        const double median = tarvik_test::percentile(times, 0.5);
        std::printf("| %s | %.1f ms | %.0f× |\n", row.name, median * 1e3, kSpeedSeconds / median);
        if (levelCount < frames.size()) {
            std::printf("(only %zu levels found)\n", levelCount);
        }
    }
    std::printf("\nGoal: at least 500× for 48 kHz 16-bit stereo.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "audio_bench")) {
        return EXIT_SUCCESS;
    }
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--quick") {
            quick = true;
        } else {
            std::fprintf(stderr, "usage: audio_bench [--version] [--quick]\n");
            return EXIT_FAILURE;
        }
    }
    constexpr std::int16_t kAllKinds[] = {0, 5, 10, 21, 31};
    constexpr std::int16_t kTwoKinds[] = {5, 21};
    edgeErrors(frameSet(quick ? std::span<const std::int16_t>(kTwoKinds)
                              : std::span<const std::int16_t>(kAllKinds)));
    if (!quick) {
        toleranceTable(frameSet(kTwoKinds));
    }
    speed();
    return EXIT_SUCCESS;
}
