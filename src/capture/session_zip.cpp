// SPDX-License-Identifier: MIT
// A session's zip: minizip reads the directory and the local headers through a window of the
// file held in memory, so that walking thousands of entries costs no system call each; of the
// walk only the sample entries are kept, 24 bytes each.
#include "capture/session_zip.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

namespace capture {

namespace {

constexpr std::size_t kWindowBytes = std::size_t{64} * 1024;
constexpr std::size_t kLongestName = 1024;
constexpr std::size_t kEntriesBetweenStops = 4096;  // a few milliseconds of the walk
constexpr std::uint16_t kEncryptedFlag = 1;
constexpr unsigned long kStored = 0;
// What 32 bits of a directory entry state; all ones is also what Debian's minizip leaves on
// 64-bit Linux for an entry whose sizes are in a zip64 field, which it does not read there.
constexpr std::uint64_t kLongestEntryBytes = 0xFFFFFFFE;
constexpr std::uint64_t kMostEntries = 0x7FFFFFFF;
constexpr std::uint64_t kSmallestDirectoryEntry = 46;  // bytes, with an empty name

// The number N of an entry NAME-N (no sign, no leading zero), or 0.
std::uint64_t chunkNumber(std::string_view entry, std::string_view name) {
    if (entry.size() <= name.size() + 1 || !entry.starts_with(name) || entry[name.size()] != '-' ||
        entry[name.size() + 1] == '0') {
        return 0;
    }
    const std::string_view digits = entry.substr(name.size() + 1);
    std::uint64_t number = 0;
    const std::from_chars_result result =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) {
        return 0;
    }
    return number;
}

static_assert(sizeof(ZipEntry) <= 24, "a session's entry list stays small");

}  // namespace

class SessionZip::Window {
public:
    explicit Window(const RawFile& file) : file_(file) {
        for (Part& part : parts_) {
            part.bytes.resize(kWindowBytes);
        }
    }

    zlib_filefunc64_def functions() {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
        functions.zread_file = [](voidpf, voidpf stream, void* data, uLong size) -> uLong {
            return static_cast<Window*>(stream)->read(data, size);
        };
        functions.zwrite_file = [](voidpf, voidpf, const void*, uLong) -> uLong { return 0; };
        functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T {
            return static_cast<Window*>(stream)->at_;
        };
        functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
            return static_cast<Window*>(stream)->seek(offset, origin);
        };
        functions.zclose_file = [](voidpf, voidpf) -> int { return 0; };
        functions.zerror_file = [](voidpf, voidpf stream) -> int {
            return static_cast<Window*>(stream)->failed_ ? 1 : 0;
        };
        functions.opaque = this;
        return functions;
    }

private:
    // A stretch of the file in memory. Two, so that the walk of the directory and the local
    // headers it leads to each keep theirs.
    struct Part {
        std::vector<std::uint8_t> bytes;
        std::uint64_t from = 0;
        std::size_t filled = 0;
        std::uint64_t used = 0;  // when it last served a read
    };

    Part& partAt(std::uint64_t at) {
        if (last_ != nullptr && at >= last_->from && at < last_->from + last_->filled) {
            return *last_;  // most reads are a few bytes after the one before
        }
        last_ = &holding(at);
        return *last_;
    }

    // The part that holds `at`, or the one used least recently, filled from there.
    Part& holding(std::uint64_t at) {
        Part* oldest = &parts_.front();
        for (Part& part : parts_) {
            if (at >= part.from && at < part.from + part.filled) {
                part.used = ++reads_;
                return part;
            }
            if (part.used < oldest->used) {
                oldest = &part;
            }
        }
        oldest->from = at;
        oldest->filled = file_.readAt(at, oldest->bytes.data(), oldest->bytes.size());
        oldest->used = ++reads_;
        return *oldest;
    }

    // minizip reads a directory entry and a local header a byte at a time, some 150 calls an
    // entry: those within the part read last are served here without a call to memcpy.
    uLong read(void* data, uLong size) {
        auto* out = static_cast<std::uint8_t*>(data);
        if (last_ != nullptr && at_ >= last_->from && at_ + size <= last_->from + last_->filled) {
            const std::uint8_t* from = last_->bytes.data() + (at_ - last_->from);
            at_ += size;
            if (size <= kShortReadBytes) {
                for (uLong i = 0; i < size; ++i) {
                    out[i] = from[i];
                }
            } else {
                std::memcpy(out, from, size);
            }
            return size;
        }
        return readAcross(out, size);
    }

    static constexpr uLong kShortReadBytes = 8;

    [[gnu::noinline]] uLong readAcross(std::uint8_t* out, uLong size) {
        std::size_t done = 0;
        try {
            while (done < size) {
                const Part& part = partAt(at_);
                if (part.filled == 0) {
                    break;
                }
                const auto offset = static_cast<std::size_t>(at_ - part.from);
                const std::size_t count = std::min<std::size_t>(size - done, part.filled - offset);
                std::memcpy(out + done, part.bytes.data() + offset, count);
                done += count;
                at_ += count;
            }
        } catch (const ReadError&) {
            failed_ = true;  // minizip sees a short read and says the zip is damaged
        }
        return static_cast<uLong>(done);
    }

    long seek(ZPOS64_T offset, int origin) {
        std::uint64_t base = 0;
        if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
            base = at_;
        } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
            base = file_.size();
        }
        at_ = base + offset;
        return 0;
    }

    const RawFile& file_;
    std::array<Part, 2> parts_;
    Part* last_ = nullptr;
    std::uint64_t reads_ = 0;
    std::uint64_t at_ = 0;
    bool failed_ = false;
};

SessionZip::SessionZip(const std::string& path, const OpenOptions& options)
    : path_(path), options_(options), file_(path), window_(std::make_unique<Window>(file_)) {
    zlib_filefunc64_def functions = window_->functions();
    zip_ = unzOpen2_64(path.c_str(), &functions);
    handle_.reset(zip_);
    if (zip_ == nullptr) {
        throw ReadError(path + ": byte 0: not a zip file, as a sigrok session is");
    }
}

SessionZip::~SessionZip() = default;

ReadError SessionZip::error(std::string_view entry, std::string_view what) const {
    if (entry.empty()) {
        return ReadError(path_ + ": " + std::string(what));
    }
    return ReadError(path_ + ": zip entry " + std::string(entry) + ": " + std::string(what));
}

std::string SessionZip::nameOf(const ZipEntry& entry) const {
    return entry.number == 0 ? sampleName_ : sampleName_ + "-" + std::to_string(entry.number);
}

void SessionZip::checkStop(const ZipEntry& entry) const {
    if (stopAsked(options_)) {
        throw Stopped(path_ + ": zip entry " + nameOf(entry) + ": stopped as asked");
    }
}

void SessionZip::checkStopWalking() const {
    if (stopAsked(options_)) {
        throw Stopped(path_ + ": stopped as asked, reading the zip's directory");
    }
}

std::string SessionZip::readSmall(const std::string& name, std::size_t longest) {
    // The version and the metadata come first in a session: found at once.
    if (unzLocateFile(zip_, name.c_str(), 1) != UNZ_OK) {
        throw error(name, "missing");
    }
    if (unzOpenCurrentFile(zip_) != UNZ_OK) {
        throw error(name, "cannot be opened (an unknown compression, or damaged)");
    }
    std::string text;
    std::array<char, 4096> block{};
    int got = 0;
    while ((got = unzReadCurrentFile(zip_, block.data(), block.size())) > 0) {
        if (text.size() + static_cast<std::size_t>(got) > longest) {
            unzCloseCurrentFile(zip_);
            throw error(name, "longer than " + std::to_string(longest) + " bytes");
        }
        text.append(block.data(), static_cast<std::size_t>(got));
    }
    const int closed = unzCloseCurrentFile(zip_);
    if (got < 0) {
        throw error(name, "the compressed data is damaged");
    }
    if (closed == UNZ_CRCERROR) {
        throw error(name, "its checksum does not match its data");
    }
    if (closed != UNZ_OK) {
        throw error(name, "cannot be read to its end");
    }
    return text;
}

// The current entry, checked as far as its directory entry and local header tell.
ZipEntry SessionZip::located(const std::string& name, std::uint64_t number,
                             const unz_file_info64& info) {
    if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
        throw error(name, "an unknown compression (method " +
                              std::to_string(info.compression_method) + ")");
    }
    if ((info.flag & kEncryptedFlag) != 0) {
        throw error(name, "encrypted");
    }
    if (info.compression_method == kStored && info.compressed_size != info.uncompressed_size) {
        throw error(name, "stored in " + std::to_string(info.compressed_size) +
                              " bytes, yet said to hold " + std::to_string(info.uncompressed_size));
    }
    if (info.compressed_size > kLongestEntryBytes || info.uncompressed_size > kLongestEntryBytes) {
        throw error(name, "4 GiB or more in one entry: more than an entry of a session holds");
    }
    if (number > kMostEntries) {
        throw error(name, "numbered beyond the " + std::to_string(kMostEntries) +
                              " entries a session may have");
    }
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) {
        throw error(name, "cannot be opened (its local header is damaged)");
    }
    ZipEntry entry;
    entry.dataAt = unzGetCurrentFileZStreamPos64(zip_);
    unzCloseCurrentFile(zip_);
    entry.packedBytes = static_cast<std::uint32_t>(info.compressed_size);
    entry.bytes = static_cast<std::uint32_t>(info.uncompressed_size);
    entry.crc = static_cast<std::uint32_t>(info.crc);
    entry.number = static_cast<std::uint32_t>(number) & kMostEntries;
    entry.deflated = info.compression_method == Z_DEFLATED ? 1U : 0U;
    if (entry.dataAt > file_.size() || entry.packedBytes > file_.size() - entry.dataAt) {
        throw error(name, "its data runs past the end of the file");
    }
    return entry;
}

std::vector<ZipEntry> SessionZip::sampleEntries(const std::string& name, std::size_t unitBytes) {
    sampleName_ = name;
    std::vector<ZipEntry> entries;
    // Room for all at once, so that millions of entries are never held twice while the list
    // grows; no more than a directory of the file's size could list.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip_, &global) == UNZ_OK) {
        entries.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(global.number_entry, file_.size() / kSmallestDirectoryEntry)));
    }
    bool single = false;
    std::array<char, kLongestName + 1> text{};
    int status = unzGoToFirstFile(zip_);
    for (std::size_t count = 0; status == UNZ_OK; status = unzGoToNextFile(zip_)) {
        if (++count % kEntriesBetweenStops == 0) {
            checkStopWalking();
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, text.data(), text.size(), nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            throw ReadError(path_ + ": the zip's directory is damaged after " +
                            std::to_string(count - 1) + " entries");
        }
        const std::string_view entryName(text.data(),
                                         std::min<std::size_t>(info.size_filename, kLongestName));
        const std::uint64_t number = chunkNumber(entryName, name);
        if (number > 0) {
            entries.push_back(located(std::string(entryName), number, info));
        } else if (entryName == name) {
            if (single) {
                throw error(name, "is in the zip twice");
            }
            single = true;
            singleEntry_ = located(name, 0, info);
        }
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        throw ReadError(path_ + ": the zip's directory is damaged");
    }
    // The numbered entries in order; zips made again by other tools may hold them in any.
    const auto byNumber = [](const ZipEntry& a, const ZipEntry& b) { return a.number < b.number; };
    if (!std::is_sorted(entries.begin(), entries.end(), byNumber)) {
        std::sort(entries.begin(), entries.end(), byNumber);
    }
    if (entries.empty()) {
        // An older session: all samples in one entry.
        if (!single) {
            throw error(name + "-1", "missing (nor is there " + name + ")");
        }
        entries.push_back(singleEntry_);
    }
    for (std::size_t i = 0; i < entries.size() && entries[i].number != 0; ++i) {
        if (i > 0 && entries[i].number == entries[i - 1].number) {
            throw error(nameOf(entries[i]), "is in the zip twice");
        }
        if (entries[i].number != i + 1) {
            throw error(name + "-" + std::to_string(i + 1),
                        "missing, yet " + nameOf(entries.back()) + " is there");
        }
    }
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) {
        if (entry.bytes % unitBytes != 0) {
            throw error(nameOf(entry),
                        "ends inside a sample of " + std::to_string(unitBytes) + " bytes");
        }
        total += entry.bytes;
        if (total > kLongestSessionBytes) {
            throw error(nameOf(entry), "the samples up to here inflate to more than the " +
                                           std::to_string(kLongestSessionBytes >> 30) +
                                           " GiB a session may hold");
        }
    }
    checkApart(entries);
    return entries;
}

// Entries whose data overlap would inflate the same bytes again and again: a file of a few
// megabytes could ask for hours of work. Sessions lay their entries' data out in order, so
// that one look at each neighbour tells; other zips are sorted by place first.
void SessionZip::checkApart(const std::vector<ZipEntry>& entries) const {
    const auto byPlace = [](const ZipEntry* a, const ZipEntry* b) { return a->dataAt < b->dataAt; };
    const auto overlap = [&](const ZipEntry& before, const ZipEntry& after) {
        if (after.dataAt < before.dataAt + std::max<std::uint64_t>(before.packedBytes, 1)) {
            throw error(nameOf(after), "its data overlaps that of zip entry " + nameOf(before));
        }
    };
    bool inPlace = true;
    for (std::size_t i = 1; i < entries.size() && inPlace; ++i) {
        inPlace = entries[i - 1].dataAt < entries[i].dataAt;
    }
    if (inPlace) {
        for (std::size_t i = 1; i < entries.size(); ++i) {
            overlap(entries[i - 1], entries[i]);
        }
        return;
    }
    std::vector<const ZipEntry*> placed;
    placed.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        placed.push_back(&entry);
    }
    std::sort(placed.begin(), placed.end(), byPlace);
    for (std::size_t i = 1; i < placed.size(); ++i) {
        overlap(*placed[i - 1], *placed[i]);
    }
}

}  // namespace capture
