// SPDX-License-Identifier: MIT
// sigrok sessions: a zip of "version", a "metadata" key file and the samples in chunks
// ("logic-1-1", "logic-1-2", ...; older files one "logic-1"), unitsize bytes per sample with
// channel k in bit k-1. Read a block at a time, so that a capture of any length is held in
// bounded memory.
#include "capture/sigrok_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "capture/file_output.h"
#include "capture/level_builder.h"
#include "capture/session_samples.h"
#include "capture/session_zip.h"
#include "capture/zip_io.h"
#include "portlines/levels.h"
#include "saving/safe_file.h"

namespace capture {

namespace {

constexpr std::size_t kChunkBytes =
    std::size_t{4} * 1024 * 1024;  // a written chunk, as sigrok writes them
constexpr std::size_t kDeflatedSliceBytes = std::size_t{512} * 1024;
constexpr std::size_t kLongestSmallEntry = std::size_t{1024} * 1024;
constexpr std::size_t kLongestUnitBytes = 8;
constexpr std::uint64_t kFastestRateHz = 10'000'000'000;
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kDefaultResolutionNs = 1000;
constexpr std::string_view kWrittenChannel = "IR";
// The most samples a session is written with: 4 GiB of one-byte samples, 71 min 35 s at
// 1 MHz. Writing costs time in proportion to the samples, whatever the levels.
constexpr std::uint64_t kMostWrittenSamples = std::uint64_t{1} << 32;
constexpr std::string_view kCaptureFile = "logic-1";

struct Session {
    std::string captureFile;
    std::uint64_t rateHz = 0;
    std::size_t unitBytes = 1;
    std::vector<std::string> channels;  // by probe number from 1
};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

template <typename Number>
bool parseNumber(std::string_view text, Number& number) {
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// "1 MHz", "250 kHz", "1.5 MHz", "16000000": whole hertz, or nothing.
std::optional<std::uint64_t> parseRate(std::string_view text) {
    std::size_t numberEnd = 0;
    while (numberEnd < text.size() &&
           ((text[numberEnd] >= '0' && text[numberEnd] <= '9') || text[numberEnd] == '.')) {
        ++numberEnd;
    }
    const std::string_view number = text.substr(0, numberEnd);
    const std::string_view unit = trimmed(text.substr(numberEnd));
    std::uint64_t scale = 0;
    const std::pair<std::string_view, std::uint64_t> units[] = {
        {"", 1}, {"Hz", 1}, {"kHz", 1'000}, {"MHz", 1'000'000}, {"GHz", 1'000'000'000}};
    for (const auto& [name, hz] : units) {
        if (unit == name) {
            scale = hz;
        }
    }
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    std::uint64_t hz = 0;
    if (scale == 0 || !parseNumber(whole, hz) || hz > kFastestRateHz / scale) {
        return std::nullopt;
    }
    hz *= scale;
    if (point != std::string_view::npos) {
        std::uint64_t place = scale;
        for (const char digit : number.substr(point + 1)) {
            if (digit < '0' || digit > '9' || place % 10 != 0) {
                return std::nullopt;  // a fraction of a hertz, or no digit
            }
            place /= 10;
            hz += static_cast<std::uint64_t>(digit - '0') * place;
        }
    }
    if (hz == 0 || hz > kFastestRateHz) {
        return std::nullopt;
    }
    return hz;
}

// The time of a sample from the capture's start, exact to the nanosecond below it.
std::int64_t nsOfSample(std::uint64_t index, std::uint64_t rateHz) {
    const std::uint64_t seconds = index / rateHz;
    const std::uint64_t rest = index % rateHz;  // rest * 1e9 < 1e19: within 64 bits
    return static_cast<std::int64_t>(seconds * kNsPerSecond + rest * kNsPerSecond / rateHz);
}

Session readMetadata(SessionZip& zip) {
    const std::string version(trimmed(zip.readSmall("version", kLongestSmallEntry)));
    if (version != "2") {
        throw zip.error("version",
                        "version \"" + version.substr(0, 16) + "\": only version 2 is read");
    }
    const std::string text = zip.readSmall("metadata", kLongestSmallEntry);
    Session session;
    std::optional<std::size_t> probes;
    bool inDevice = false;
    bool deviceDone = false;
    std::size_t lineNumber = 0;
    std::size_t lineStart = 0;
    const auto fail = [&](std::string_view what) {
        return zip.error("metadata",
                         "line " + std::to_string(lineNumber) + ": " + std::string(what));
    };
    while (lineStart < text.size() && !deviceDone) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        ++lineNumber;
        const std::string_view line =
            trimmed(std::string_view(text).substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // The first device with a capture file holds the logic channels.
            deviceDone = inDevice && !session.captureFile.empty();
            inDevice = line.starts_with("[device ");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            throw fail("not \"key=value\"");
        }
        if (!inDevice) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "capturefile") {
            session.captureFile = value;
        } else if (key == "samplerate") {
            const std::optional<std::uint64_t> rate = parseRate(value);
            if (!rate) {
                throw fail("sample rate \"" + std::string(value) +
                           "\" is not whole hertz from 1 Hz to 10 GHz");
            }
            session.rateHz = *rate;
        } else if (key == "unitsize") {
            if (!parseNumber(value, session.unitBytes) || session.unitBytes < 1 ||
                session.unitBytes > kLongestUnitBytes) {
                throw fail("unit size \"" + std::string(value) + "\" is not 1 to 8 bytes");
            }
        } else if (key == "total probes") {
            std::size_t count = 0;
            if (!parseNumber(value, count) || count < 1 || count > kLongestUnitBytes * 8) {
                throw fail("\"" + std::string(value) + "\" probes: not 1 to 64");
            }
            probes = count;
        } else if (key.starts_with("probe")) {
            std::size_t number = 0;
            if (!parseNumber(key.substr(5), number) || number < 1 ||
                number > kLongestUnitBytes * 8) {
                throw fail("\"" + std::string(key) + "\" is no probe from 1 to 64");
            }
            if (session.channels.size() < number) {
                session.channels.resize(number);
            }
            session.channels[number - 1] = value;
        }
    }
    if (session.captureFile.empty()) {
        throw zip.error("metadata", "no device with a capturefile: no logic channels");
    }
    if (session.rateHz == 0) {
        throw zip.error("metadata", "no samplerate");
    }
    const std::size_t count = probes.value_or(session.channels.size());
    if (count < 1 || count > session.unitBytes * 8 || session.channels.size() > count) {
        throw zip.error("metadata", std::to_string(count) + " probes in samples of " +
                                        std::to_string(session.unitBytes) + " bytes");
    }
    session.channels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (session.channels[i].empty()) {
            session.channels[i] = std::to_string(i + 1);
        }
    }
    return session;
}

// Sample `i` of a block, its bytes read as one little-endian number.
std::uint64_t sampleAt(const std::uint8_t* data, std::size_t i, std::size_t unitBytes) {
    std::uint64_t sample = 0;
    for (std::size_t b = 0; b < unitBytes; ++b) {
        sample |= std::uint64_t{data[i * unitBytes + b]} << (8 * b);
    }
    return sample;
}

// The first of the samples [from, count) that differs from `first` in a bit of `mask` (the
// samples' bytes read as one little-endian number).
std::size_t findDiffering(const std::uint8_t* data, std::size_t from, std::size_t count,
                          std::size_t unitBytes, std::uint64_t first, std::uint64_t mask) {
    std::size_t i = from;
    if (unitBytes == 1) {
        // Eight samples at a time: a remote's capture is long runs of one level.
        constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
        const std::uint64_t mask8 = mask * kEveryByte;
        const std::uint64_t want8 = (first & mask) * kEveryByte;
        while (i + sizeof(std::uint64_t) <= count) {
            std::uint64_t eight = 0;
            std::memcpy(&eight, data + i, sizeof eight);
            if ((eight & mask8) != want8) {
                break;
            }
            i += sizeof eight;
        }
    }
    const auto low = static_cast<std::size_t>(std::countr_zero(mask)) / 8;
    const auto high = static_cast<std::size_t>(63 - std::countl_zero(mask)) / 8;
    if (low == high) {
        // One byte of each sample holds every bit asked for (one channel): that byte alone.
        const auto byteMask = static_cast<std::uint8_t>(mask >> (8 * low));
        const auto want = static_cast<std::uint8_t>((first & mask) >> (8 * low));
        for (; i < count; ++i) {
            if ((data[i * unitBytes + low] & byteMask) != want) {
                return i;
            }
        }
        return count;
    }
    for (; i < count; ++i) {
        if (((sampleAt(data, i, unitBytes) ^ first) & mask) != 0) {
            return i;
        }
    }
    return count;
}

std::size_t chooseChannel(const SessionZip& zip, const Session& session,
                          const std::string& channel) {
    const auto named = std::find(session.channels.begin(), session.channels.end(), channel);
    if (named != session.channels.end()) {
        return static_cast<std::size_t>(named - session.channels.begin());
    }
    std::size_t number = 0;
    if (parseNumber(std::string_view(channel), number) && number >= 1 &&
        number <= session.channels.size()) {
        return number - 1;
    }
    std::string names;
    for (const std::string& name : session.channels) {
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    }
    throw ReadError(zip.path() + ": no channel \"" + channel + "\" among its " +
                    std::to_string(session.channels.size()) + ": " + names);
}

class SessionReader : public LevelStream {
public:
    SessionReader(const std::string& path, const OpenOptions& options,
                  const SessionReading& reading)
        : zip_(path, options), session_(readMetadata(zip_)) {
        blocks_.emplace(zip_, zip_.sampleEntries(session_.captureFile, session_.unitBytes),
                        session_.unitBytes, reading);
        if (!options.channel.empty()) {
            channel_ = chooseChannel(zip_, session_, options.channel);
        } else if (session_.channels.size() > 1) {
            channel_ = firstChanging();
        }
        mask_ = std::uint64_t{1} << channel_;
        const auto resolution =
            static_cast<std::int64_t>((kNsPerSecond + session_.rateHz / 2) / session_.rateHz);
        info_ =
            CaptureInfo{"file", session_.channels[channel_], std::max<std::int64_t>(1, resolution)};
    }

    bool read(std::vector<Level>& out, std::size_t max) override {
        while (builder_.ready() < max && !ended_) {
            step();
        }
        return builder_.take(out, max) > 0;
    }

    const CaptureInfo& info() const override { return info_; }

private:
    // The next block of samples into data_; false after the last.
    bool nextBlock() {
        blockStart_ += samples_;
        next_ = 0;
        samples_ = 0;
        return blocks_->next(data_, samples_);
    }

    // The channel whose level changes first (of those changing at one sample, the lowest);
    // the first when none changes. Reading stays where the change is: every sample before
    // it is equal to the first in every channel, so whichever channel is chosen is at the
    // first sample's level until there, and no sample needs reading twice.
    std::size_t firstChanging() {
        if (!nextBlock()) {
            return 0;
        }
        const std::size_t unit = session_.unitBytes;
        const std::size_t count = session_.channels.size();
        const std::uint64_t mask =
            count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        const std::uint64_t first = sampleAt(data_, 0, unit);
        std::size_t channel = 0;
        for (;;) {
            next_ = findDiffering(data_, next_, samples_, unit, first, mask);
            if (next_ < samples_) {
                channel = static_cast<std::size_t>(
                    std::countr_zero((sampleAt(data_, next_, unit) ^ first) & mask));
                break;
            }
            if (!nextBlock()) {
                break;
            }
        }
        set_ = ((first >> channel) & 1U) != 0;
        builder_.change(levelOf(set_), 0);
        return channel;
    }

    void step() {
        if (next_ == samples_ && !nextBlock()) {
            builder_.finish(nsOfSample(blockStart_, session_.rateHz));
            ended_ = true;
            return;
        }
        if (!builder_.started()) {
            set_ = (sampleAt(data_, 0, session_.unitBytes) & mask_) != 0;
            builder_.change(levelOf(set_), 0);
        }
        next_ = findDiffering(data_, next_, samples_, session_.unitBytes, set_ ? mask_ : 0, mask_);
        if (next_ < samples_) {
            set_ = !set_;
            builder_.change(levelOf(set_), nsOfSample(blockStart_ + next_, session_.rateHz));
        }
    }

    static std::int16_t levelOf(bool set) {
        return set ? portlines::kIdleLevel : portlines::kBurstLevel;
    }

    SessionZip zip_;
    Session session_;
    std::optional<SessionSamples> blocks_;
    std::size_t channel_ = 0;
    std::uint64_t mask_ = 1;  // the channel's bit in a sample
    CaptureInfo info_;
    LevelBuilder builder_;
    const std::uint8_t* data_ = nullptr;
    std::size_t samples_ = 0;
    std::size_t next_ = 0;
    std::uint64_t blockStart_ = 0;
    bool set_ = true;
    bool ended_ = false;
};

std::string rateText(std::uint64_t hz) {
    const std::pair<std::uint64_t, const char*> units[] = {
        {1'000'000'000, " GHz"}, {1'000'000, " MHz"}, {1'000, " kHz"}};
    for (const auto& [scale, name] : units) {
        if (hz % scale == 0) {
            return std::to_string(hz / scale) + name;
        }
    }
    return std::to_string(hz) + " Hz";
}

class SessionWriter : public FileOutput {
public:
    SessionWriter(const std::string& path, const CaptureInfo& info, const WriteOptions& options)
        : FileOutput(path, options), rateHz_(rateOf(info.resolutionNs)), output_{file(), {}} {
        zip_ = createZipToWrite(output_);
        if (zip_ == nullptr) {
            throw saving::WriteError(path + ": the zip cannot be begun" + reasonOfZip());
        }
        writeEntry("version", "2");
        writeEntry("metadata",
                   "[global]\n"
                   "\n"
                   "[device 1]\n"
                   "capturefile=" +
                       std::string(kCaptureFile) +
                       "\n"
                       "total probes=1\n"
                       "samplerate=" +
                       rateText(rateHz_) +
                       "\n"
                       "total analog=0\n"
                       "probe1=" +
                       std::string(kWrittenChannel) +
                       "\n"
                       "unitsize=1\n");
        chunk_.reserve(kChunkBytes);
    }
    ~SessionWriter() override {
        if (zip_ != nullptr) {
            zipClose(zip_, nullptr);
        }
    }
    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

private:
    void writeLevel(const Level& level) override {
        const std::uint64_t end = sampleAt(level.startNs + level.lengthNs);
        if (end > kMostWrittenSamples) {
            // Refused before a sample of it is written: the time it would take is in
            // proportion to the samples.
            throw CannotHold(path() + ": " + secondsText(level.startNs + level.lengthNs) + " at " +
                             rateText(rateHz_) + " is " + std::to_string(end) +
                             " samples, more than the " + std::to_string(kMostWrittenSamples) +
                             " a session is written with: save it as a VCD or a trace text");
        }
        const std::uint8_t value = level.level == portlines::kBurstLevel ? 0 : 1;
        while (written_ < end) {
            if (chunk_.empty() && end - written_ >= kChunkBytes) {
                writeConstantChunk(value);
                written_ += kChunkBytes;
                stopIfAsked();
                continue;
            }
            const std::size_t room = kChunkBytes - chunk_.size();
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - written_, room));
            chunk_.insert(chunk_.end(), count, value);
            written_ += count;
            if (chunk_.size() == kChunkBytes) {
                writeChunk();
            }
        }
    }

    void finish() override {
        if (!chunk_.empty() || chunks_ == 0) {
            writeChunk();
        }
        const int closed = zipClose(zip_, nullptr);
        zip_ = nullptr;
        if (closed != ZIP_OK) {
            throw saving::WriteError(path() + ": the zip cannot be finished" + reasonOfZip());
        }
    }

    std::string formatName() const override { return "a sigrok session"; }

    static std::uint64_t rateOf(std::int64_t resolutionNs) {
        const auto ns =
            static_cast<std::uint64_t>(resolutionNs > 0 ? resolutionNs : kDefaultResolutionNs);
        return std::max<std::uint64_t>(1, (kNsPerSecond + ns / 2) / ns);
    }

    // The sample at which a time falls, to the nearest.
    std::uint64_t sampleAt(std::int64_t ns) const {
        const auto time = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ns));
        return time / kNsPerSecond * rateHz_ +
               ((time % kNsPerSecond) * rateHz_ + kNsPerSecond / 2) / kNsPerSecond;
    }

    // Why minizip failed, when a write of the file said so.
    std::string reasonOfZip() const {
        return output_.error.empty() ? std::string() : " (" + output_.error + ")";
    }

    void writeChunk() {
        ++chunks_;
        writeEntry(std::string(kCaptureFile) + "-" + std::to_string(chunks_),
                   std::string_view(reinterpret_cast<const char*>(chunk_.data()), chunk_.size()));
        chunk_.clear();
    }

    // A whole chunk of one value, deflated once per value and then written as it is: a level
    // of an hour costs its count of chunks, not its samples.
    struct ConstantChunk {
        std::vector<Bytef> deflated;
        uLong crc = 0;
    };

    const ConstantChunk& constantChunk(std::uint8_t value) {
        std::optional<ConstantChunk>& chunk = constantChunks_[value];
        if (chunk) {
            return *chunk;
        }
        const std::vector<Bytef> samples(kChunkBytes, value);
        ConstantChunk made;
        made.crc = crc32(0L, samples.data(), static_cast<uInt>(samples.size()));
        z_stream stream{};
        // Raw deflate, as a zip entry holds it; the zip library's own memory level.
        constexpr int kMemoryLevel = 8;
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, kMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw saving::WriteError(path() + ": a chunk of samples cannot be deflated");
        }
        made.deflated.resize(deflateBound(&stream, static_cast<uLong>(samples.size())));
        stream.next_in = const_cast<Bytef*>(samples.data());
        stream.avail_in = static_cast<uInt>(samples.size());
        stream.next_out = made.deflated.data();
        stream.avail_out = static_cast<uInt>(made.deflated.size());
        const int deflated = deflate(&stream, Z_FINISH);
        made.deflated.resize(stream.total_out);
        deflateEnd(&stream);
        if (deflated != Z_STREAM_END) {
            throw saving::WriteError(path() + ": a chunk of samples cannot be deflated");
        }
        return chunk.emplace(std::move(made));
    }

    void writeConstantChunk(std::uint8_t value) {
        const ConstantChunk& chunk = constantChunk(value);
        ++chunks_;
        const std::string name = std::string(kCaptureFile) + "-" + std::to_string(chunks_);
        zip_fileinfo entry{};
        entry.tmz_date.tm_mday = 1;
        if (zipOpenNewFileInZip2_64(zip_, name.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip_, chunk.deflated.data(),
                                static_cast<unsigned>(chunk.deflated.size())) != ZIP_OK ||
            zipCloseFileInZipRaw64(zip_, kChunkBytes, chunk.crc) != ZIP_OK) {
            if (!output_.error.empty()) {
                throw saving::WriteError(output_.error);
            }
            throw saving::WriteError(path() + ": zip entry " + name + ": cannot be written");
        }
    }

    void writeEntry(const std::string& name, std::string_view bytes) {
        zip_fileinfo entry{};
        entry.tmz_date.tm_mday = 1;  // 1980-01-01: the earliest date a zip can hold
        bool written =
            zipOpenNewFileInZip64(zip_, name.c_str(), &entry, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        // Deflated a slice at a time, the stop flag looked at between them: a whole chunk takes
        // about as long as a stop may wait.
        for (std::size_t at = 0; written && at < bytes.size(); at += kDeflatedSliceBytes) {
            stopIfAsked();
            const std::size_t size = std::min(kDeflatedSliceBytes, bytes.size() - at);
            written =
                zipWriteInFileInZip(zip_, bytes.data() + at, static_cast<unsigned>(size)) == ZIP_OK;
        }
        if (!written || zipCloseFileInZip(zip_) != ZIP_OK) {
            if (!output_.error.empty()) {
                throw saving::WriteError(output_.error);
            }
            throw saving::WriteError(path() + ": zip entry " + name + ": cannot be written");
        }
    }

    std::uint64_t rateHz_;
    ZipOutput output_;
    zipFile zip_ = nullptr;
    std::vector<std::uint8_t> chunk_;
    std::array<std::optional<ConstantChunk>, 2> constantChunks_;  // of 0s and of 1s
    std::uint64_t written_ = 0;
    int chunks_ = 0;
};

}  // namespace

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path,
                                               const OpenOptions& options) {
    return std::make_unique<SessionReader>(path, options, SessionReading{});
}

std::unique_ptr<LevelStream> openSigrokSession(const std::string& path, const OpenOptions& options,
                                               const SessionReading& reading) {
    return std::make_unique<SessionReader>(path, options, reading);
}

std::unique_ptr<CaptureWriter> createSigrokSession(const std::string& path, const CaptureInfo& info,
                                                   const WriteOptions& options) {
    return std::make_unique<SessionWriter>(path, info, options);
}

}  // namespace capture
