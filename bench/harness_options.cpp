// SPDX-License-Identifier: MIT
// The timing harness's command line: the real-time modes by name, the loads, the counts and
// the times, each checked against its range.
#include "harness_options.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace bench::harness {

namespace {

// Comma-separated words, each turned into a value by parse.
template <typename T, typename Parse>
std::optional<std::vector<T>> parseList(std::string_view text, Parse parse) {
    std::vector<T> values;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr takes all that is left. "idle,busy" gives "idle", then "busy";
        // in "idle,,busy" the second word is empty, which both parsers refuse, and one refused
        // word refuses the whole list.
        const std::optional<T> value = parse(text.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    }
    // Empty text never enters the loop; it is refused here so that no caller gets an empty list.
    if (values.empty()) {
        return std::nullopt;
    }
    return values;
}

// The outer optional tells whether the word is known, the bool inside whether the load is on.
// Callers must test the optional itself, since "idle" is a valid false.
std::optional<bool> parseLoad(std::string_view word) {
    if (word == "idle") {
        return false;
    }
    if (word == "busy") {
        return true;
    }
    return std::nullopt;
}

}  // namespace

// Splits the name at its first plus: "fifo50+pin+lock" becomes the policy "fifo50" and the extras
// "+pin+lock". "off" and "on" match only as whole names and keep the clock mode's defaults, so
// "on+pin" is refused as an unknown policy.
std::optional<Mode> parseMode(std::string_view name) {
    Mode mode;
    mode.name = std::string(name);
    if (name == "off") {
        return mode;
    }
    mode.realTime = true;
    if (name == "on") {
        return mode;
    }
    const std::size_t plus = name.find('+');
    const std::string_view policy = name.substr(0, plus);
    std::string_view extras = plus == std::string_view::npos ? "" : name.substr(plus);
    // A named policy has exactly the options its name lists.
    portlines::RealTimeMode& clock = mode.clockMode;
    clock.pinToProcessor = false;
    clock.lockMemory = false;
    clock.breakBeforeThrottling = false;
    // The prefix must already have been matched, or first would lie beyond the right place. The
    // number has to fill the rest of the policy: "fifo5x" stops before last. "fifo" alone and a
    // number too large for an int leave priority at 0, which the range check refuses.
    const auto priorityOf = [&](std::string_view prefix) {
        int priority = 0;
        const char* first = policy.data() + prefix.size();
        const char* last = policy.data() + policy.size();
        constexpr int kLowest = 1;
        constexpr int kHighest = 99;
        if (std::from_chars(first, last, priority).ptr != last || priority < kLowest ||
            priority > kHighest) {
            return false;
        }
        clock.priority = priority;
        return true;
    };
    if (policy.rfind("fifo", 0) == 0 && priorityOf("fifo")) {
        clock.policy = portlines::RealTimePolicy::Fifo;
    } else if (policy.rfind("rr", 0) == 0 && priorityOf("rr")) {
        clock.policy = portlines::RealTimePolicy::RoundRobin;
    } else if (policy == "nice") {
        clock.policy = portlines::RealTimePolicy::NiceHighest;
    } else if (policy == "unchanged") {
        clock.policy = portlines::RealTimePolicy::Unchanged;
    } else {
        return std::nullopt;
    }
    // Takes one option off the front per pass, so order and repeats do not matter. "+pinned"
    // leaves "ned" after "+pin", and a lone "+" matches nothing; both refuse the name.
    while (!extras.empty()) {
        if (extras.rfind("+pin", 0) == 0) {
            clock.pinToProcessor = true;
            extras.remove_prefix(std::strlen("+pin"));
        } else if (extras.rfind("+lock", 0) == 0) {
            clock.lockMemory = true;
            extras.remove_prefix(std::strlen("+lock"));
        } else if (extras.rfind("+breaks", 0) == 0) {
            clock.breakBeforeThrottling = true;
            extras.remove_prefix(std::strlen("+breaks"));
        } else {
            return std::nullopt;
        }
    }
    return mode;
}

// The 1950 ms in the text repeats kLatestTracePressNs and must follow it when that changes.
void usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: timing_harness [--help] [--version] [--quick] [--frames N] [--traces N] "
                 "[--modes LIST] "
                 "[--load idle,busy] [--load-threads N] [--press-period-ms N] [--decode-lead-ms N] "
                 "[--trace-lead-ms N] [--trace-lead-spread-ms N] [--demo-timing]\n"
                 "  LIST: off, on (the default real-time mode), fifoN, rrN, nice, unchanged,\n"
                 "        each optionally with +pin, +lock and +breaks; default off,on\n"
                 "  trace presses come within 1950 ms of the start (lead + spread)\n");
}

// Arguments apply from left to right, so a later one wins: "--quick --frames 50" runs 50 frames,
// the reverse order 8. A value that fails its branch's test matches no other branch and ends in
// the final else, which refuses the command line.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    // Dereferenced without a test because parseMode accepts both of these names.
    options.modes = {*parseMode("off"), *parseMode("on")};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        std::int64_t value = 0;
        // Reads the next argument into value but leaves i alone, so each branch that uses it must
        // skip it with ++i. It has to stand before any test of value, which is 0 until then.
        const auto number = [&] {
            return hasValue &&
                   std::from_chars(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), value).ec ==
                       std::errc{} &&
                   value >= 0;
        };
        if (arg == "--quick") {
            options.frames = kQuickFrames;
            options.traces = kQuickTraces;
            options.traceLeadNs = kQuickTraceLeadNs;
            options.traceLeadSpreadNs = 0;
        } else if (arg == "--demo-timing") {
            options.demoTiming = true;
        } else if (arg == "--frames" && number()) {
            options.frames = static_cast<int>(value);
            ++i;
        } else if (arg == "--traces" && number()) {
            options.traces = static_cast<int>(value);
            ++i;
        } else if (arg == "--press-period-ms" && number() && value * kNsPerMs > kPressSpanNs) {
            options.pressPeriodNs = value * kNsPerMs;
            // The lead must be shorter than the period's share per frame: with the default 150 ms
            // and two frames, 74 is accepted and 75 refused. The period is the one set so far, so
            // a longer --press-period-ms has to come first to allow a longer lead.
            ++i;
        } else if (arg == "--decode-lead-ms" && number() && value > 0 &&
                   value * kNsPerMs < options.pressPeriodNs / kFramesPerPress) {
            options.decodeLeadNs = value * kNsPerMs;
            ++i;
        } else if (arg == "--trace-lead-ms" && number() && value > 0) {
            options.traceLeadNs = value * kNsPerMs;
            ++i;
        } else if (arg == "--trace-lead-spread-ms" && number()) {
            options.traceLeadSpreadNs = value * kNsPerMs;
            ++i;
        } else if (arg == "--load-threads" && number() && value > 0) {
            options.loadThreads = static_cast<unsigned>(value);
            ++i;
        } else if (arg == "--modes" && hasValue) {
            // The list given replaces the default off and on instead of adding to them.
            const auto modes = parseList<Mode>(argv[++i], parseMode);
            if (!modes) {
                return std::nullopt;
            }
            options.modes = *modes;
        } else if (arg == "--load" && hasValue) {
            const auto loads = parseList<bool>(argv[++i], parseLoad);
            if (!loads) {
                return std::nullopt;
            }
            options.loads = *loads;
        } else {
            return std::nullopt;
        }
    }
    // Checked after the loop because lead and spread can come in either order. The defaults make
    // 1,000 + 900 = 1,900 ms, and exactly 1,950 still passes; a lead of 1,100 needs the spread
    // lowered to 850 or less.
    if (options.traceLeadNs + options.traceLeadSpreadNs > kLatestTracePressNs) {
        return std::nullopt;
    }
    return options;
}

}  // namespace bench::harness
