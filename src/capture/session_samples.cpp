// SPDX-License-Identifier: MIT
// A session's samples: whole entries inflated on this thread or by workers ahead of it, large
// ones streamed. minizip is not used here: each entry's raw bytes are read from the file at
// the place the directory pass found, so that workers need no zip handle of their own.
#include "capture/session_samples.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace capture {

namespace {

constexpr std::size_t kStreamBlockBytes = std::size_t{256} * 1024;  // inflated at a time
// Below this much to inflate, starting threads and their buffers costs more than they save:
// measured in fresh processes, 60 MB of samples read in 14 ms on this thread and in 30 ms with
// four workers, 7.2 GB in 920 ms and in 450 ms (docs/timing.md).
constexpr std::uint64_t kAheadPaysBytes = std::uint64_t{512} * 1024 * 1024;
constexpr unsigned kMostWorkers = 4;
constexpr std::size_t kSlotsPerWorker = 2;  // batches inflated or waiting, per worker
constexpr std::uint64_t kBatchBytes = SessionReading::kWholeEntryBytes;
constexpr auto kStopLookPeriod = std::chrono::milliseconds(5);

// The raw bytes of a whole entry may exceed its samples by a stored stream's block headers.
std::uint64_t packedRoom(std::uint64_t bytes) {
    constexpr std::uint64_t kHeaderRoomBytes = 1024;
    return bytes + bytes / 1024 + kHeaderRoomBytes;
}

// Whether two entries' raw bytes (each `packedBytes` long) and what their directory entries
// state are the same: then they inflate to the same samples, and the checksum of the first
// holds for the second. A quiet stretch of a session in small entries is thousands of equal
// entries (sigrok-cli writes an entry per packet), each costing libdeflate the building of
// its Huffman tables again.
bool sameRawBytes(const ZipEntry& entry, const std::uint8_t* packed, const ZipEntry& other,
                  const std::uint8_t* otherPacked) {
    return entry.packedBytes == other.packedBytes && entry.bytes == other.bytes &&
           entry.crc == other.crc && entry.deflated == other.deflated &&
           std::memcmp(packed, otherPacked, entry.packedBytes) == 0;
}

}  // namespace

// Whole entries inflated by worker threads, a few batches ahead of the reader, handed out in
// order. A batch is a run of entries of up to 4 MiB together, so that thousands of small
// entries cost a few hand-overs between threads, not one each.
class SessionSamples::Ahead {
public:
    Ahead(const SessionZip& zip, const std::vector<ZipEntry>& entries,
          std::vector<std::size_t> order, unsigned workers)
        : zip_(zip),
          entries_(entries),
          order_(std::move(order)),
          reader_(zip.file()),
          slots_(std::size_t{workers} * kSlotsPerWorker) {
        for (unsigned i = 0; i < workers; ++i) {
            inflaters_.push_back(std::make_unique<WholeInflater>());
        }
        queue();
        for (unsigned i = 0; i < workers; ++i) {
            threads_.emplace_back([this, i] { work(*inflaters_[i]); });
        }
    }

    ~Ahead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            leaving_ = true;
        }
        queued_.notify_all();
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // The samples of entry `index`, the next whole one; valid until the next call.
    const std::uint8_t* take(std::size_t index) {
        if (current_ == nullptr || within_ == current_->entries.size()) {
            nextBatch(index);
        }
        const Slot& slot = *current_;
        if (slot.state == State::Failed && within_ == slot.failedAt) {
            throw zip_.error(zip_.nameOf(entries_[index]), slot.fault);
        }
        return slot.bytes.data() + slot.bytesAt[within_++];
    }

private:
    enum class State { Free, Queued, Working, Done, Failed };
    struct Slot {
        std::vector<std::size_t> entries;
        std::vector<std::size_t> packedAt;  // where each entry's raw bytes begin in packed
        std::vector<std::size_t> bytesAt;   // and its samples in bytes
        ByteBuffer packed;
        ByteBuffer bytes;
        State state = State::Free;
        std::size_t failedAt = 0;  // the entry that failed; those before it are inflated
        std::string fault;
    };

    // Gives the batch the reader is done with back, and waits for the next one.
    void nextBatch(std::size_t index) {
        if (current_ != nullptr) {
            const std::lock_guard<std::mutex> lock(mutex_);
            current_->state = State::Free;
            current_ = nullptr;
            ++taken_;
        }
        queue();
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slots_[taken_ % slots_.size()];
        while (slot.state != State::Done && slot.state != State::Failed) {
            done_.wait_for(lock, kStopLookPeriod);
            zip_.checkStop(entries_[index]);
        }
        current_ = &slot;
        within_ = 0;
    }

    // Reads the raw bytes of further batches into the free slots, for the workers.
    void queue() {
        while (next_ < order_.size() && queuedBatches_ < taken_ + slots_.size()) {
            // Free, and touched by no worker until it is queued.
            Slot& slot = slots_[queuedBatches_ % slots_.size()];
            slot.entries.clear();
            slot.packedAt.clear();
            slot.bytesAt.clear();
            std::size_t packed = 0;
            std::size_t bytes = 0;
            do {
                const ZipEntry& entry = entries_[order_[next_]];
                slot.entries.push_back(order_[next_++]);
                slot.packedAt.push_back(packed);
                slot.bytesAt.push_back(bytes);
                packed += static_cast<std::size_t>(entry.packedBytes) + kPackedSlackBytes;
                bytes += static_cast<std::size_t>(entry.bytes);
            } while (next_ < order_.size() && bytes + entries_[order_[next_]].bytes <= kBatchBytes);
            slot.packed.reserve(packed);
            slot.bytes.reserve(bytes + kInflatedSlackBytes);
            State state = State::Queued;
            for (std::size_t i = 0; i < slot.entries.size(); ++i) {
                try {
                    const ZipEntry& entry = entries_[slot.entries[i]];
                    std::uint8_t* to = slot.packed.data() + slot.packedAt[i];
                    reader_.read(entry, to);
                    std::fill_n(to + entry.packedBytes, kPackedSlackBytes, std::uint8_t{0});
                } catch (const EntryDamage& damage) {
                    slot.entries.resize(i + 1);  // those after it are never reached
                    slot.failedAt = i;
                    slot.fault = damage.what();
                    state = i == 0 ? State::Failed : State::Queued;
                    break;
                }
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                slot.state = state;
                ++queuedBatches_;
            }
            queued_.notify_one();
        }
    }

    // The queued slot of the earliest batch; slots_.size() when none is queued.
    std::size_t firstQueued() const {
        std::size_t first = slots_.size();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].state == State::Queued &&
                (first == slots_.size() || slots_[i].entries[0] < slots_[first].entries[0])) {
                first = i;
            }
        }
        return first;
    }

    void work(WholeInflater& inflater) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [this] { return leaving_ || firstQueued() < slots_.size(); });
            if (leaving_) {
                return;
            }
            Slot& slot = slots_[firstQueued()];
            slot.state = State::Working;
            const std::size_t count = slot.fault.empty() ? slot.entries.size() : slot.failedAt;
            lock.unlock();
            std::size_t i = 0;
            std::string fault;
            try {
                for (; i < count; ++i) {
                    const ZipEntry& entry = entries_[slot.entries[i]];
                    const std::uint8_t* packed = slot.packed.data() + slot.packedAt[i];
                    std::uint8_t* bytes = slot.bytes.data() + slot.bytesAt[i];
                    if (i > 0 && sameRawBytes(entry, packed, entries_[slot.entries[i - 1]],
                                              slot.packed.data() + slot.packedAt[i - 1])) {
                        std::memcpy(bytes, bytes - entry.bytes, entry.bytes);
                        continue;
                    }
                    inflater.inflate(entry, packed, bytes);
                }
            } catch (const EntryDamage& damage) {
                fault = damage.what();
            }
            lock.lock();
            if (!fault.empty()) {
                slot.failedAt = i;
                slot.fault = std::move(fault);
            }
            slot.state = slot.fault.empty() ? State::Done : State::Failed;
            done_.notify_all();
        }
    }

    const SessionZip& zip_;
    const std::vector<ZipEntry>& entries_;
    std::vector<std::size_t> order_;  // the whole entries, in reading order
    PackedReader reader_;
    std::vector<std::unique_ptr<WholeInflater>> inflaters_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::vector<Slot> slots_;  // batch n in slot n % size
    std::size_t next_ = 0;     // the first entry of order_ not yet in a batch
    std::size_t queuedBatches_ = 0;
    std::size_t taken_ = 0;    // batches the reader is done with
    Slot* current_ = nullptr;  // the batch being handed out
    std::size_t within_ = 0;   // its next entry
    bool leaving_ = false;
    std::vector<std::thread> threads_;
};

SessionSamples::SessionSamples(const SessionZip& zip, std::vector<ZipEntry> entries,
                               std::size_t unitBytes, const SessionReading& reading)
    : zip_(zip), entries_(std::move(entries)), unitBytes_(unitBytes), reading_(reading) {
    std::vector<std::size_t> wholeOnes;
    std::uint64_t wholeBytes = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (whole(entries_[i])) {
            wholeOnes.push_back(i);
            wholeBytes += entries_[i].bytes;
        }
    }
    unsigned workers = 0;
    if (reading.workers >= 0) {
        workers = static_cast<unsigned>(reading.workers);
    } else if (wholeBytes >= kAheadPaysBytes && wholeOnes.size() > 1) {
        const unsigned processors = std::thread::hardware_concurrency();
        workers = std::min(kMostWorkers, processors > 1 ? processors - 1 : 0);
    }
    if (workers > 0 && !wholeOnes.empty()) {
        ahead_ = std::make_unique<Ahead>(zip_, entries_, std::move(wholeOnes), workers);
    } else {
        inflater_.emplace();
        reader_.emplace(zip_.file());
    }
}

SessionSamples::~SessionSamples() = default;

bool SessionSamples::whole(const ZipEntry& entry) const {
    return !reading_.zlibOnly && entry.bytes <= reading_.wholeEntryBytes &&
           entry.packedBytes <= packedRoom(entry.bytes);
}

const std::uint8_t* SessionSamples::inflateWhole(std::size_t index) {
    const ZipEntry& entry = entries_[index];
    try {
        const auto packedBytes = static_cast<std::size_t>(entry.packedBytes);
        packed_.reserve(packedBytes + kPackedSlackBytes);
        bytes_.reserve(static_cast<std::size_t>(entry.bytes) + kInflatedSlackBytes);
        reader_->read(entry, packed_.data());
        if (inflatedLast_ &&
            sameRawBytes(entry, packed_.data(), entries_[last_], lastPacked_.data())) {
            return bytes_.data();  // still the samples of the entry before
        }
        inflatedLast_ = false;
        std::fill_n(packed_.data() + packedBytes, kPackedSlackBytes, std::uint8_t{0});
        inflater_->inflate(entry, packed_.data(), bytes_.data());
    } catch (const EntryDamage& damage) {
        throw zip_.error(zip_.nameOf(entry), damage.what());
    }
    std::swap(packed_, lastPacked_);
    last_ = index;
    inflatedLast_ = true;
    return bytes_.data();
}

void SessionSamples::count(std::size_t bytes) {
    if (reading_.inflatedBytes != nullptr) {
        *reading_.inflatedBytes += bytes;
    }
}

bool SessionSamples::next(const std::uint8_t*& data, std::size_t& samples) {
    for (;;) {
        if (streamed_) {
            const ZipEntry& entry = entries_[streamedIndex_];
            zip_.checkStop(entry);
            if (carry_ > 0) {
                std::memmove(block_.data(), block_.data() + carryFrom_, carry_);
            }
            std::size_t got = 0;
            try {
                got = streamed_->read(block_.data() + carry_, block_.size() - carry_);
            } catch (const EntryDamage& damage) {
                throw zip_.error(zip_.nameOf(entry), damage.what());
            }
            count(got);
            if (got == 0) {
                streamed_.reset();  // its size, a multiple of the sample's, was checked
                carry_ = 0;
                continue;
            }
            const std::size_t bytes = carry_ + got;
            samples = bytes / unitBytes_;
            carryFrom_ = samples * unitBytes_;
            carry_ = bytes - carryFrom_;
            if (samples > 0) {
                data = block_.data();
                return true;
            }
            continue;
        }
        if (entry_ == entries_.size()) {
            return false;
        }
        const std::size_t index = entry_++;
        const ZipEntry& entry = entries_[index];
        zip_.checkStop(entry);
        if (!whole(entry)) {
            block_.resize(kStreamBlockBytes);
            carry_ = 0;
            streamedIndex_ = index;
            streamed_.emplace(zip_, entry);
            continue;
        }
        const std::uint8_t* bytes = ahead_ ? ahead_->take(index) : inflateWhole(index);
        count(static_cast<std::size_t>(entry.bytes));
        if (entry.bytes > 0) {
            data = bytes;
            samples = static_cast<std::size_t>(entry.bytes) / unitBytes_;
            return true;
        }
    }
}

}  // namespace capture
