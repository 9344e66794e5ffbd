// SPDX-License-Identifier: MIT
// Sessions made by the tests.
#include "session_maker.h"

#include <zlib.h>

#include <random>
#include <stdexcept>

namespace capture {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kFirstDay = 0x21;  // 1980-01-01
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;

void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
    }
}

// What a local header and a directory entry both hold, from the version needed to the
// extra field's length (none): `part` as the directory states it, its data that of `data`.
void putCommonFields(std::string& zip, const ZipPart& part, const ZipPart& data) {
    put(zip, kVersion, 2);
    put(zip, 0, 2);
    put(zip, data.deflated ? kDeflated : 0, 2);
    put(zip, 0, 2);
    put(zip, kFirstDay, 2);
    put(zip, part.crc, 4);
    put(zip, data.raw.size(), 4);
    put(zip, part.statedBytes, 4);
    put(zip, part.name.size(), 2);
    put(zip, 0, 2);
}

std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string rawDeflate(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits,
                     kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

}  // namespace

ZipPart deflatedPart(const std::string& name, const std::string& bytes) {
    return ZipPart{name,
                   rawDeflate(bytes),
                   true,
                   crcOf(bytes),
                   static_cast<std::uint32_t>(bytes.size()),
                   std::nullopt};
}

ZipPart storedPart(const std::string& name, const std::string& bytes) {
    return ZipPart{
        name, bytes, false, crcOf(bytes), static_cast<std::uint32_t>(bytes.size()), std::nullopt};
}

std::string zipOf(const std::vector<ZipPart>& parts) {
    std::string zip;
    std::vector<std::uint64_t> offsets;
    for (const ZipPart& part : parts) {
        offsets.push_back(zip.size());
        if (part.sharing) {
            continue;  // no data of its own
        }
        put(zip, kLocalHeader, 4);
        putCommonFields(zip, part, part);
        zip += part.name;
        zip += part.raw;
    }
    const std::uint64_t directoryAt = zip.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ZipPart& part = parts[i];
        const ZipPart& data = part.sharing ? parts[*part.sharing] : part;
        const std::uint64_t offset = part.sharing ? offsets[*part.sharing] : offsets[i];
        put(zip, kCentralHeader, 4);
        put(zip, kVersion, 2);  // made by
        putCommonFields(zip, part, data);
        put(zip, 0, 2);  // no comment
        put(zip, 0, 2);
        put(zip, 0, 2);
        put(zip, 0, 4);
        put(zip, offset, 4);
        zip += part.name;
    }
    const std::uint64_t directoryBytes = zip.size() - directoryAt;
    put(zip, kEndOfDirectory, 4);
    put(zip, 0, 2);
    put(zip, 0, 2);
    put(zip, parts.size(), 2);
    put(zip, parts.size(), 2);
    put(zip, directoryBytes, 4);
    put(zip, directoryAt, 4);
    put(zip, 0, 2);
    return zip;
}

std::vector<ZipPart> sessionHead(std::size_t probes, std::size_t unitBytes) {
    std::string metadata =
        "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
        "total probes=" +
        std::to_string(probes) + "\nsamplerate=1 MHz\ntotal analog=0\n";
    for (std::size_t i = 1; i <= probes; ++i) {
        metadata += "probe" + std::to_string(i) + "=D" + std::to_string(i) + "\n";
    }
    metadata += "unitsize=" + std::to_string(unitBytes) + "\n";
    return {deflatedPart("version", "2"), deflatedPart("metadata", metadata)};
}

std::string randomSamples(std::size_t count, std::size_t unitBytes, std::size_t probes,
                          std::uint32_t seed, std::size_t longestRun) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> run(1, longestRun);
    std::vector<std::size_t> nextChange(probes);
    for (std::size_t& change : nextChange) {
        change = run(random);
    }
    std::uint64_t sample = 0;
    std::string bytes(count * unitBytes, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t bit = 0; bit < probes; ++bit) {
            if (nextChange[bit] == i) {
                sample ^= std::uint64_t{1} << bit;
                nextChange[bit] = i + run(random);
            }
        }
        for (std::size_t b = 0; b < unitBytes; ++b) {
            bytes[i * unitBytes + b] = static_cast<char>((sample >> (8 * b)) & 0xFFU);
        }
    }
    return bytes;
}

std::string sessionOf(const std::string& samples, std::size_t probes, std::size_t unitBytes,
                      std::size_t entryBytes) {
    std::vector<ZipPart> parts = sessionHead(probes, unitBytes);
    for (std::size_t at = 0, n = 1; at < samples.size(); at += entryBytes, ++n) {
        parts.push_back(
            deflatedPart("logic-1-" + std::to_string(n), samples.substr(at, entryBytes)));
    }
    return zipOf(parts);
}

}  // namespace capture
