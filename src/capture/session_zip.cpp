// SPDX-License-Identifier: MIT
// A session's zip: minizip reads the directory and the local headers through a window of the
// file held in memory, so that walking thousands of entries costs no system call each.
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
constexpr std::uint64_t kNoData = ~std::uint64_t{0};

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

    uLong read(void* data, uLong size) {
        auto* out = static_cast<std::uint8_t*>(data);
        if (last_ != nullptr && at_ >= last_->from && at_ + size <= last_->from + last_->filled) {
            // Most reads are a few bytes of a header, inside the part read last.
            std::memcpy(out, last_->bytes.data() + (at_ - last_->from), size);
            at_ += size;
            return size;
        }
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
    std::array<char, kLongestName + 1> name{};
    int status = unzGoToFirstFile(zip_);
    for (std::size_t count = 0; status == UNZ_OK; status = unzGoToNextFile(zip_)) {
        if (++count % kEntriesBetweenStops == 0) {
            checkStop("");
        }
        Listed entry;
        if (unzGetCurrentFileInfo64(zip_, &entry.info, name.data(), name.size(), nullptr, 0,
                                    nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip_, &entry.position) != UNZ_OK) {
            throw ReadError(path + ": the zip's directory is damaged after " +
                            std::to_string(count - 1) + " entries");
        }
        if (entry.info.size_filename > kLongestName) {
            continue;  // no entry of a session has such a name
        }
        entry.dataAt = dataAt(entry.info);
        entry.name.assign(name.data(), entry.info.size_filename);
        entries_.push_back(std::move(entry));
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        throw ReadError(path + ": the zip's directory is damaged after " +
                        std::to_string(entries_.size()) + " entries");
    }
}

SessionZip::~SessionZip() = default;

ReadError SessionZip::error(std::string_view entry, std::string_view what) const {
    if (entry.empty()) {
        return ReadError(path_ + ": " + std::string(what));
    }
    return ReadError(path_ + ": zip entry " + std::string(entry) + ": " + std::string(what));
}

void SessionZip::checkStop(std::string_view entry) const {
    if (stopAsked(options_)) {
        if (entry.empty()) {
            throw Stopped(path_ + ": stopped as asked, reading the zip's directory");
        }
        throw Stopped(path_ + ": zip entry " + std::string(entry) + ": stopped as asked");
    }
}

const SessionZip::Listed& SessionZip::listed(const std::string& name,
                                             const std::string& missing) const {
    const Listed* found = nullptr;
    for (const Listed& entry : entries_) {
        if (entry.name == name) {
            if (found != nullptr) {
                throw error(name, "is in the zip twice");
            }
            found = &entry;
        }
    }
    if (found == nullptr) {
        throw error(name, missing);
    }
    return *found;
}

std::string SessionZip::readSmall(const std::string& name, std::size_t longest) {
    unz64_file_pos position = listed(name, "missing").position;
    if (unzGoToFilePos64(zip_, &position) != UNZ_OK || unzOpenCurrentFile(zip_) != UNZ_OK) {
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

// Where the current entry's data begins, after its local header; kNoData when the header is
// damaged or the entry cannot hold samples.
std::uint64_t SessionZip::dataAt(const unz_file_info64& info) {
    if ((info.compression_method != kStored && info.compression_method != Z_DEFLATED) ||
        (info.flag & kEncryptedFlag) != 0) {
        return kNoData;
    }
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) {
        return kNoData;
    }
    const std::uint64_t at = unzGetCurrentFileZStreamPos64(zip_);
    unzCloseCurrentFile(zip_);
    return at;
}

ZipEntry SessionZip::located(const std::string& name, const Listed& listed) {
    const unz_file_info64& info = listed.info;
    if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
        throw error(name, "an unknown compression (method " +
                              std::to_string(info.compression_method) + ")");
    }
    if ((info.flag & kEncryptedFlag) != 0) {
        throw error(name, "encrypted");
    }
    ZipEntry entry{name,
                   0,
                   info.compressed_size,
                   info.uncompressed_size,
                   static_cast<std::uint32_t>(info.crc),
                   info.compression_method == Z_DEFLATED};
    if (!entry.deflated && entry.packedBytes != entry.bytes) {
        throw error(name, "stored in " + std::to_string(entry.packedBytes) +
                              " bytes, yet said to hold " + std::to_string(entry.bytes));
    }
    if (listed.dataAt == kNoData) {
        throw error(name, "cannot be opened (its local header is damaged)");
    }
    entry.dataAt = listed.dataAt;
    if (entry.dataAt > file_.size() || entry.packedBytes > file_.size() - entry.dataAt) {
        throw error(name, "its data runs past the end of the file");
    }
    return entry;
}

std::vector<ZipEntry> SessionZip::sampleEntries(const std::string& name, std::size_t unitBytes) {
    std::vector<std::pair<std::uint64_t, const Listed*>> numbered;
    for (const Listed& entry : entries_) {
        if (const std::uint64_t number = chunkNumber(entry.name, name); number > 0) {
            numbered.emplace_back(number, &entry);
        }
    }
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ZipEntry> entries;
    if (numbered.empty()) {
        // An older session: all samples in one entry.
        const bool single = std::any_of(entries_.begin(), entries_.end(),
                                        [&](const Listed& entry) { return entry.name == name; });
        if (!single) {
            throw error(name + "-1", "missing (nor is there " + name + ")");
        }
        entries.push_back(located(name, listed(name, "missing")));
    }
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        if (i > 0 && numbered[i].first == numbered[i - 1].first) {
            throw error(numbered[i].second->name, "is in the zip twice");
        }
        if (numbered[i].first != i + 1) {
            throw error(name + "-" + std::to_string(i + 1),
                        "missing, yet " + numbered.back().second->name + " is there");
        }
        if (i % kEntriesBetweenStops == kEntriesBetweenStops - 1) {
            checkStop(numbered[i].second->name);
        }
        entries.push_back(located(numbered[i].second->name, *numbered[i].second));
    }
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) {
        if (entry.bytes % unitBytes != 0) {
            throw error(entry.name,
                        "ends inside a sample of " + std::to_string(unitBytes) + " bytes");
        }
        total += std::min(entry.bytes, kLongestSessionBytes + 1);
        if (total > kLongestSessionBytes) {
            throw error(entry.name, "the samples up to here inflate to more than the " +
                                        std::to_string(kLongestSessionBytes >> 30) +
                                        " GiB a session may hold");
        }
    }
    // Entries whose data overlap would inflate the same bytes again and again: a file of a
    // few megabytes could ask for hours of work.
    std::vector<const ZipEntry*> byPlace;
    byPlace.reserve(entries.size());
    for (const ZipEntry& entry : entries) {
        byPlace.push_back(&entry);
    }
    std::sort(byPlace.begin(), byPlace.end(),
              [](const ZipEntry* a, const ZipEntry* b) { return a->dataAt < b->dataAt; });
    for (std::size_t i = 1; i < byPlace.size(); ++i) {
        const ZipEntry& before = *byPlace[i - 1];
        if (byPlace[i]->dataAt < before.dataAt + std::max<std::uint64_t>(before.packedBytes, 1)) {
            throw error(byPlace[i]->name, "its data overlaps that of zip entry " + before.name);
        }
    }
    return entries;
}

}  // namespace capture
