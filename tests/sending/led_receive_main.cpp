// SPDX-License-Identifier: MIT
// led_receive: what a receiver in front of the sound-card transmitter would put out for a
// recording of the drive (a stereo sound file, as a sound server's monitor of the output keeps
// it), saved as levels that tarvik-decode reads. For the checks of the sound output that run
// outside the test programs, such as the Windows build's under Wine.
#include <charconv>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_file.h"
#include "capture/files.h"
#include "led_receiver.h"

namespace {

constexpr std::int64_t kNsPerUs = 1'000;

int usage() {
    std::cerr << "usage: led_receive SOUND_FILE CARRIER_HZ LEVELS_FILE\n"
                 "  SOUND_FILE   the drive, two channels (left, right)\n"
                 "  CARRIER_HZ   the carrier the receiver is tuned to\n"
                 "  LEVELS_FILE  .vcd, .sr, .txt or .mode2\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return usage();
    }
    const std::string_view carrier(argv[2]);
    tarvik_test::LedReceiver model;
    const auto parsed =
        std::from_chars(carrier.data(), carrier.data() + carrier.size(), model.carrierHz);
    if (parsed.ec != std::errc{} || parsed.ptr != carrier.data() + carrier.size() ||
        model.carrierHz == 0) {
        std::cerr << "led_receive: " << carrier << " is not a carrier in Hz\n";
        return 2;
    }
    try {
        std::unique_ptr<audio::SampleSource> source = audio::openSampleFile(argv[1]);
        const audio::SampleFormat format = source->format();
        if (format.channels != 2) {
            std::cerr << "led_receive: " << argv[1] << " has " << format.channels
                      << " channel(s); the transmitter's drive has two\n";
            return 2;
        }
        std::vector<float> samples;
        std::vector<float> block(16'384);
        while (const std::size_t frames = source->read(block)) {
            samples.insert(samples.end(), block.begin(),
                           block.begin() + static_cast<std::ptrdiff_t>(2 * frames));
        }
        const std::vector<capture::Level> levels =
            tarvik_test::receive(model, samples, format.rate);
        const capture::CaptureInfo info{"simulated", "led_receive", kNsPerUs};
        std::unique_ptr<capture::CaptureWriter> writer = capture::createCaptureFile(argv[3], info);
        for (const capture::Level& level : levels) {
            writer->append(level);
        }
        writer->commit();
        std::cout << levels.size() << " levels from " << samples.size() / 2 << " frames at "
                  << format.rate << " Hz\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "led_receive: " << error.what() << '\n';
        return 2;
    }
}
