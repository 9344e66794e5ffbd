// SPDX-License-Identifier: MIT
// The key-press search allocates nothing per level: a held key of any length is read in the
// memory its first frames took, whether the line rests between the frames or never does. Every
// allocation of this program is counted while a test asks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "portlines/levels.h"
#include "protocols/encoders.h"
#include "protocols/key_presses.h"
#include "rc5/protocol.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};

// The allocations made while it lives.
class AllocationCount {
public:
    AllocationCount() {
        allocations = 0;
        counting = true;
    }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    ~AllocationCount() { counting = false; }
    std::uint64_t count() const { return allocations.load(); }
};

}  // namespace

// Never inlined into a new-expression's caller, where the compiler would take the malloc and
// free inside them for a mismatch with the operators.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t /*size*/) noexcept {
    std::free(p);
}

namespace {

using capture::Level;
using portlines::kBurstLevel;
using portlines::kIdleLevel;

constexpr std::int64_t kUsNs = 1'000;
constexpr std::int64_t kMsNs = 1'000'000;

// A reader that takes any burst of 400 to 600 µs as a frame of its own, and allocates nothing:
// the search's own bookkeeping is all that is left to allocate.
std::optional<protocols::Read> readFlash(const protocols::Protocol& /*row*/,
                                         std::span<const Level> levels, std::size_t first) {
    const Level& burst = levels[first];
    if (burst.lengthNs < 400 * kUsNs || burst.lengthNs > 600 * kUsNs) {
        return std::nullopt;
    }
    protocols::Read read;
    read.frame.protocol = "flash";
    read.frame.startNs = burst.startNs;
    read.frame.endNs = burst.startNs + burst.lengthNs;
    read.levelsUsed = 1;
    return read;
}

// A held key of the flash's protocol: a 500 µs burst every `periodNs`.
std::vector<Level> heldFlashes(std::int64_t periodNs, std::size_t levels) {
    std::vector<Level> out;
    out.push_back(Level{kIdleLevel, 0, 100 * kMsNs});
    while (out.size() < levels) {
        const std::int64_t startNs = out.back().startNs + out.back().lengthNs;
        out.push_back(Level{kBurstLevel, startNs, 500 * kUsNs});
        out.push_back(Level{kIdleLevel, startNs + 500 * kUsNs, periodNs - 500 * kUsNs});
    }
    return out;
}

struct HeldCase {
    const char* name;
    std::int64_t periodNs;
};

TEST(KeyPressAllocations, NonePerLevelOfAHeldKey) {
    // A line that rests 20 ms and more between the frames (each frame is tried once the rest
    // is known), and one that never does (each is tried once 1,024 levels follow it).
    const HeldCase cases[] = {{"resting between frames", 40 * kMsNs}, {"never resting", 5 * kMsNs}};
    for (const HeldCase& c : cases) {
        protocols::Protocol flash;
        flash.name = "flash";
        flash.repeat = {.form = protocols::RepeatForm::Frame, .periodNs = c.periodNs};
        flash.clockTolerance = 0.15;
        flash.firstBurst = {400 * kUsNs, 600 * kUsNs};
        flash.read = &readFlash;
        const std::vector<protocols::Protocol> table{flash};
        // The first frames fill the press's kept frames; a million levels after them.
        const std::size_t warmUp = 2 * (protocols::kMaxFramesKept + 2'000);
        const std::vector<Level> levels = heldFlashes(c.periodNs, warmUp + 1'000'000);
        protocols::KeyPressSearch search(table);
        const std::span<const Level> all(levels);
        search.push(all.first(warmUp));
        std::uint64_t allocated = 0;
        {
            const AllocationCount count;
            for (std::size_t next = warmUp; next < all.size(); next += 4'096) {
                search.push(all.subspan(next, std::min<std::size_t>(4'096, all.size() - next)));
            }
            allocated = count.count();
        }
        EXPECT_EQ(allocated, 0u) << c.name;
        search.finish();
        const std::vector<protocols::KeyPress> presses = search.takeKeyPresses();
        ASSERT_EQ(presses.size(), 1u) << c.name;
        EXPECT_EQ(static_cast<std::size_t>(presses.front().repeats) + 1, levels.size() / 2)
            << c.name;
    }
}

// The whole table on a held RC-5 key: each frame read costs the frame's own fields and nothing
// more, however many levels it has.
TEST(KeyPressAllocations, OnePerFrameOfAHeldRc5Key) {
    constexpr int kFrames = 12'000;
    protocols::LevelWriter w;
    w.idle(100 * kMsNs);
    for (int frame = 0; frame < kFrames; ++frame) {
        const std::int64_t startNs = w.nowNs();
        protocols::appendRc5x(w, 1, 5, 12);
        w.idle(rc5::kRepeatPeriodNs - (w.nowNs() - startNs));
    }
    const std::vector<Level> levels = w.levels();
    const std::size_t warmUp = levels.size() / 6;  // the first 2,000 frames
    protocols::KeyPressSearch search;
    const std::span<const Level> all(levels);
    search.push(all.first(warmUp));
    std::uint64_t allocated = 0;
    const std::uint64_t framesBefore = search.counts().frames;
    {
        const AllocationCount count;
        search.push(all.subspan(warmUp));
        allocated = count.count();
    }
    const std::uint64_t frames = search.counts().frames - framesBefore;
    EXPECT_GT(frames, 9'000u);
    EXPECT_LE(allocated, frames);
    search.finish();
    const std::vector<protocols::KeyPress> presses = search.takeKeyPresses();
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses.front().repeats, kFrames - 1);
}

}  // namespace
