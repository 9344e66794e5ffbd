// SPDX-License-Identifier: MIT
// Sessions made by the tests, byte by byte: a zip writer that can also lay out what no zip
// library writes (directory entries sharing one entry's data, sizes stated falsely), the
// metadata, and samples of any unit size with every channel changing at random.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

// One entry of a zip being made: its raw (stored or deflated) bytes and what the directory
// says of them.
struct ZipPart {
    std::string name;
    std::string raw;
    bool deflated = false;
    std::uint32_t crc = 0;
    std::uint32_t statedBytes = 0;       // the inflated size the directory gives
    std::optional<std::size_t> sharing;  // the directory points at that earlier part's data
};

// A part holding `bytes`, deflated (raw deflate, as zips hold it) or stored, stated truly.
ZipPart deflatedPart(const std::string& name, const std::string& bytes);
ZipPart storedPart(const std::string& name, const std::string& bytes);

// The zip of the parts, in order: local headers with their data, then the central
// directory (no zip64: parts and the whole stay under 4 GiB).
std::string zipOf(const std::vector<ZipPart>& parts);

// "version" and "metadata" for a session of `probes` channels named D1... at 1 MHz.
std::vector<ZipPart> sessionHead(std::size_t probes, std::size_t unitBytes);

// `count` samples of `unitBytes` bytes in which each of the first `probes` bits changes after
// random runs of 1 to `longestRun` samples (from `seed`), the other bits 0.
std::string randomSamples(std::size_t count, std::size_t unitBytes, std::size_t probes,
                          std::uint32_t seed, std::size_t longestRun);

// A session of the samples cut into entries of `entryBytes` (the last may be shorter).
std::string sessionOf(const std::string& samples, std::size_t probes, std::size_t unitBytes,
                      std::size_t entryBytes);

}  // namespace capture
