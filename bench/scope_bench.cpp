// SPDX-License-Identifier: MIT
// The scope's costs: the drawing steps of a 1920-pixel view of captures of 10 thousand and
// 10 million levels (the same stretch of time, and the whole capture), the memory a level
// takes, and opening a capture file against only reading and decoding it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/files.h"
#include "decode/decode_program.h"
#include "demo_session.h"
#include "rc5/encoder.h"
#include "scope/scene.h"
#include "scope/session.h"
#include "version_option.h"

namespace {

constexpr int kViewWidthPx = 1'920;
constexpr int kViewHeightPx = 200;
constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kPressPeriodNs = 115'000'000;  // a frame, then rest until the next

// Frame 1/5/12 every 115 ms, with its fields, as a decoder reports them: 22 levels a frame.
protocols::Frame frameAt(std::int64_t startNs) {
    constexpr std::int64_t kBitNs = 1'777'778;
    protocols::Frame frame;
    frame.protocol = "RC-5";
    frame.startNs = startNs;
    frame.endNs = startNs + 14 * kBitNs;
    frame.toggle = 1;
    frame.address = 5;
    frame.command = 12;
    for (int i = 0; i < 28; ++i) {
        frame.fields.push_back({i % 2 == 0 ? "1" : "0", startNs + i * kBitNs / 2,
                                startNs + (i + 1) * kBitNs / 2, 0, 0});
    }
    frame.fields.push_back({"start", startNs, startNs + 2 * kBitNs, 3, 1});
    frame.fields.push_back({"toggle", startNs + 2 * kBitNs, startNs + 3 * kBitNs, 1, 1});
    frame.fields.push_back({"address", startNs + 3 * kBitNs, startNs + 8 * kBitNs, 5, 1});
    frame.fields.push_back({"command", startNs + 8 * kBitNs, frame.endNs, 12, 1});
    return frame;
}

const scope::Capture& captureOf(std::size_t levels) {
    static std::map<std::size_t, std::unique_ptr<scope::Capture>> made;
    std::unique_ptr<scope::Capture>& capture = made[levels];
    if (capture) {
        return *capture;
    }
    capture = std::make_unique<scope::Capture>();
    const portlines::Timeline frame = rc5::encodeFrame({1, 5, 12});
    std::int64_t pressNs = 0;
    while (capture->trace.size() < levels) {
        capture->trace.append({1, pressNs, 50'000'000});
        for (const portlines::Timeline::Segment& s : frame.segments()) {
            capture->trace.append({s.level, pressNs + 50'000'000 + s.startNs, s.endNs - s.startNs});
        }
        capture->frames.push_back(frameAt(pressNs + 50'000'000));
        const std::int64_t restNs = kPressPeriodNs - 50'000'000 - frame.endNs();
        capture->trace.append({1, pressNs + 50'000'000 + frame.endNs(), restNs});
        pressNs += kPressPeriodNs;
    }
    capture->frameIndex = scope::indexOf(capture->frames);
    capture->trace.compact();
    return *capture;
}

// The same second of line in the middle of the capture, 1920 columns wide.
void BM_DrawOneSecond(benchmark::State& state) {
    const scope::Capture& capture = captureOf(static_cast<std::size_t>(state.range(0)));
    const double middle = static_cast<double>(capture.trace.endNs()) / 2.0;
    const scope::Viewport view(middle, static_cast<double>(kSecondNs) / kViewWidthPx, kViewWidthPx);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scope::draw(capture, view, {}, {}, kViewHeightPx));
    }
    state.counters["levels"] = static_cast<double>(capture.trace.size());
}
BENCHMARK(BM_DrawOneSecond)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// The whole capture in 1920 columns.
void BM_DrawWhole(benchmark::State& state) {
    const scope::Capture& capture = captureOf(static_cast<std::size_t>(state.range(0)));
    scope::Viewport view(0, 1, kViewWidthPx);
    view.fit(0, capture.trace.endNs(), capture.trace.endNs());
    for (auto _ : state) {
        benchmark::DoNotOptimize(scope::draw(capture, view, {}, {}, kViewHeightPx));
    }
    state.counters["levels"] = static_cast<double>(capture.trace.size());
    state.counters["bytes_per_level"] =
        static_cast<double>(capture.trace.bytesHeld()) / static_cast<double>(capture.trace.size());
}
BENCHMARK(BM_DrawWhole)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMicrosecond);

// A capture file, written once: 60 s of the demo's virtual remote as a sigrok session at
// 1 MHz (60 M samples), as a logic analyser saves it (or the file SCOPE_BENCH_FILE names).
const std::string& benchFile() {
    static const std::string path = [] {
        if (const char* named = std::getenv("SCOPE_BENCH_FILE")) {
            return std::string(named);
        }
        constexpr std::int64_t kCaptureNs = 60 * kSecondNs;
        constexpr std::int64_t kSampleNs = 1'000;
        // In the temporary folder, never in the folder the benchmark is run from.
        std::string made =
            (std::filesystem::temp_directory_path() / "tarvik-scope-bench-60s-1MHz.sr").string();
        bench::writeDemoCapture(made, kCaptureNs, kSampleNs);
        return made;
    }();
    return path;
}

// tarvik-decode on the same file, its output thrown away.
void BM_TarvikDecode(benchmark::State& state) {
    std::ostringstream out;
    std::ostringstream err;
    const std::atomic<bool> stop{false};
    decode::Options options;
    options.files = {benchFile()};
    options.format = decode::Format::Csv;
    int status = 0;
    for (auto _ : state) {
        out.str({});
        status = decode::decodeFiles(options, {out, err, stop});
    }
    state.counters["exit_status"] = status;
}
BENCHMARK(BM_TarvikDecode)->Unit(benchmark::kMillisecond);

// The scope opening the same file: the same, and every level kept for drawing.
void BM_ScopeOpen(benchmark::State& state) {
    std::size_t presses = 0;
    for (auto _ : state) {
        const auto stream = capture::openCaptureFile(benchFile());
        scope::Capture capture;
        scope::LoadProgress progress;
        scope::loadCapture(*stream, capture, progress);
        presses = capture.presses.size();
    }
    state.counters["presses"] = static_cast<double>(presses);
}
BENCHMARK(BM_ScopeOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (bench::printedVersion(argc, argv, "scope_bench")) {
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
