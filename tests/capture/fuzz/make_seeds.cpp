// SPDX-License-Identifier: MIT
// The fuzzers' first corpus: small valid files of each kind, made by Tarvik's writers and,
// for sessions as sigrok lays them out, with eight channels by minizip.
#include <minizip/zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/files.h"

namespace {

using capture::Level;

const std::vector<Level> kFrame = {{1, 0, 2'000'000},         {0, 2'000'000, 889'000},
                                   {1, 2'889'000, 889'000},   {0, 3'778'000, 1'778'000},
                                   {1, 5'556'000, 889'000},   {0, 6'445'000, 889'000},
                                   {1, 7'334'000, 20'000'000}};

void writeWith(const std::filesystem::path& path, std::int64_t resolutionNs) {
    const auto writer =
        capture::createCaptureFile(path.string(), capture::CaptureInfo{"seed", "IR", resolutionNs});
    for (const Level& level : kFrame) {
        writer->append(level);
    }
    writer->commit();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Eight channels, unit size 1, the receiver on probe 7 with a carrier in its one burst.
void writeEightChannels(const std::filesystem::path& path) {
    std::string samples(3000, '\x41');
    for (std::size_t i = 500; i < 1400; ++i) {
        if (i % 27 < 19) {
            samples[i] = '\x01';
        }
    }
    const std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=8\n"
        "samplerate=1 MHz\ntotal analog=0\nprobe1=D0\nprobe2=D1\nprobe3=D2\nprobe4=D3\n"
        "probe5=D4\nprobe6=D5\nprobe7=IR Toy IRRX\nprobe8=D7\nunitsize=1\n";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    const std::pair<const char*, std::string> entries[] = {{"version", "2"},
                                                           {"metadata", metadata},
                                                           {"logic-1-1", samples.substr(0, 1000)},
                                                           {"logic-1-2", samples.substr(1000)}};
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// A session of many small entries, as sigrok-cli writes one per packet: 40 entries of 64
// samples, alternately deflated and stored, in samples of 2 bytes.
void writeManyEntries(const std::filesystem::path& path) {
    const std::string metadata =
        "[global]\n\n[device 1]\ncapturefile=logic-1\ntotal probes=9\nsamplerate=1 MHz\n"
        "probe9=IR\nunitsize=2\n";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    const auto add = [&](const std::string& name, const std::string& bytes, int method) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    };
    add("version", "2", Z_DEFLATED);
    add("metadata", metadata, Z_DEFLATED);
    for (int n = 1; n <= 40; ++n) {
        std::string samples(128, '\0');
        for (std::size_t i = 1; i < samples.size(); i += 2) {
            samples[i] = static_cast<char>((i / 2 + static_cast<std::size_t>(n)) % 9 < 4 ? 1 : 0);
        }
        add("logic-1-" + std::to_string(n), samples, n % 2 == 0 ? 0 : Z_DEFLATED);
    }
    zipClose(zip, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (const char* kind : {"trace", "repeated", "vcd", "sr", "metadata", "mode2"}) {
        std::filesystem::create_directories(folder / kind);
    }
    writeWith(folder / "trace" / "frame.txt", 1000);
    writeText(folder / "trace" / "lf.txt", "1=2000\n0=889\n1=889\n");
    // For the repeated trace: three bytes of repeats (less one), then the text. The longest
    // duration 4,294,968 times passes 2^63 ns at the last line.
    writeText(folder / "repeated" / "overflow", std::string("\x37\x89\x41", 3) + "1=2147483647\n");
    writeText(folder / "repeated" / "press", std::string("\xFF\x00\x00", 3) + "0=889\r\n1=-3\r\n");
    writeWith(folder / "vcd" / "plain.vcd", 1000);
    writeText(folder / "vcd" / "sigrok.vcd",
              "$timescale 100 ns $end\n$scope module libsigrok $end\n$var wire 1 ! D0 $end\n"
              "$var wire 1 \" IR Toy IRRX $end\n$upscope $end\n$enddefinitions $end\n"
              "#0 1! 1\"\n#200 0\"\n#280 1\"\n#290 0\"\n#9000 1\"\n#20000\n");
    writeText(folder / "vcd" / "vector.vcd",
              "$comment any $end\n$timescale 1 ps $end\n$var reg 4 # bus $end\n"
              "$var wire 1 a IR $end\n$enddefinitions $end\n$dumpvars\nb0101 #\nxa\n$end\n"
              "#1000000\n0a\n#2000000\nr1.5 #\n1a\n#3000000\n");
    writeWith(folder / "mode2" / "frame.mode2", 1000);
    writeText(folder / "mode2" / "ir-ctl.mode2",
              "carrier 36000\npulse 9008\nspace 4504\npulse 563\nspace 1689\npulse 563\n"
              "timeout 125000\noverflow\nspace 79816\npulse 500\n");
    writeText(folder / "mode2" / "runs.mode2",
              "# ir-ctl -r\n+889 -889 +1778 -1778 +889 -125000\n889 889 -100 +5\n");
    writeWith(folder / "sr" / "one.sr", 1000);
    writeEightChannels(folder / "sr" / "eight.sr");
    writeManyEntries(folder / "sr" / "many.sr");
    // For the metadata target: the key file, a NUL, the samples.
    std::string carrier(600, '\x41');
    for (std::size_t i = 100; i < 400; ++i) {
        if (i % 27 < 19) {
            carrier[i] = '\x01';
        }
    }
    writeText(folder / "metadata" / "eight",
              "[global]\n\n[device 1]\ncapturefile=logic-1\ntotal probes=8\nsamplerate=1 MHz\n"
              "probe7=IR Toy IRRX\nunitsize=1\n" +
                  std::string(1, '\0') + carrier);
    writeText(folder / "metadata" / "wide",
              "[device 1]\ncapturefile=logic-1\ntotal probes=12\nsamplerate=1.5 MHz\n"
              "probe12=IR\nunitsize=2\n" +
                  std::string(1, '\0') + std::string(64, '\xFF') + std::string(64, '\x0F') +
                  std::string(64, '\xFF'));
    return 0;
}
