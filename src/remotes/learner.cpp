// SPDX-License-Identifier: MIT
// The learner's checks: a press made a key, the second press held against the first, a new
// key held against the keys learned before.
#include "remotes/learner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <variant>

#include "remotes/rows.h"

namespace remotes {

namespace {

// Two presses of one raw key differ by the receiver's widening and the remote's clock: a run
// may be off by this share of its length, or by this much where that is more.
constexpr double kRawToleranceShare = 0.25;
constexpr std::uint32_t kRawToleranceUs = 200;
// Presses of the key asked for kept while none agrees with another: the demo's remote sends
// its five keys in turn, so that a key's next press comes four presses later.
constexpr std::size_t kMostPressesKept = 8;

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string describe(const Key& key) {
    if (const Code* code = key.code()) {
        std::string text =
            code->protocol + " address " + hex(code->address) + " command " + hex(code->command);
        if (code->extra) {
            text += " extra " + hex(*code->extra);
        }
        if (code->toggle) {
            text += " toggle " + std::to_string(*code->toggle);
        }
        return text;
    }
    return "raw timings, " + std::to_string(key.raw()->runsUs.size()) + " runs";
}

// The same signal, a toggle aside.
bool sameSignal(const Key& a, const Key& b) {
    const Code* codeA = a.code();
    const Code* codeB = b.code();
    if (codeA != nullptr && codeB != nullptr) {
        return codeA->protocol == codeB->protocol && codeA->address == codeB->address &&
               codeA->command == codeB->command && codeA->extra == codeB->extra;
    }
    if (codeA == nullptr && codeB == nullptr) {
        return rawAgrees(*a.raw(), *b.raw());
    }
    return false;
}

// A press as a key, or why it cannot be one.
std::variant<Key, std::string> keyOf(const std::string& name, const protocols::KeyPress& press,
                                     std::span<const capture::Level> levels) {
    if (const std::optional<Decoded> decoded = decodePress(press)) {
        return Key{name, decoded->code, Repeat{decoded->frames, 0}};
    }
    if (press.protocol != "unknown" && rowOf(press.protocol) != nullptr) {
        const std::string why = !press.errors.empty() ? press.errors.front().what
                                : !press.frames.empty() && !press.frames.front().errors.empty()
                                    ? press.frames.front().errors.front().what
                                    : "its check fails";
        return "a " + press.protocol + " press with an error (" + why + ")";
    }
    Raw raw = rawOf(levels);
    if (raw.runsUs.empty()) {
        return std::string("a press without a burst");
    }
    return Key{name, std::move(raw), Repeat{}};
}

}  // namespace

bool rawAgrees(const Raw& a, const Raw& b) {
    if (a.runsUs.size() != b.runsUs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.runsUs.size(); ++i) {
        const std::uint32_t longer = std::max(a.runsUs[i], b.runsUs[i]);
        const std::uint32_t shorter = std::min(a.runsUs[i], b.runsUs[i]);
        const auto allowed =
            std::max(kRawToleranceUs, static_cast<std::uint32_t>(longer * kRawToleranceShare));
        if (longer - shorter > allowed) {
            return false;
        }
    }
    return true;
}

Learner::Learner(std::string remoteName, std::vector<std::string> names)
    : names_(std::move(names)), freeNames_(names_.empty()) {
    remote_.name = std::move(remoteName);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
        if (name.empty()) {
            throw std::invalid_argument("key " + std::to_string(i + 1) + " has no name");
        }
        if (std::any_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
            throw std::invalid_argument("the key name \"" + name + "\" holds a control character");
        }
        if (std::find(names_.begin(), names_.begin() + static_cast<std::ptrdiff_t>(i), name) !=
            names_.begin() + static_cast<std::ptrdiff_t>(i)) {
            throw std::invalid_argument("the key name \"" + name + "\" is given twice");
        }
    }
    nextKey();
}

void Learner::nextKey() {
    presses_.clear();
    current_.clear();
    if (!freeNames_) {
        if (nextName_ < names_.size()) {
            current_ = names_[nextName_++];
        } else {
            done_ = true;
        }
    }
}

LearnStep Learner::step() const {
    if (done_) {
        return LearnStep::Done;
    }
    return current_.empty() ? LearnStep::Name : LearnStep::Press;
}

std::string Learner::prompt() const {
    switch (step()) {
        case LearnStep::Name:
            return "name the next key (nothing to finish):";
        case LearnStep::Press:
            return "press " + current_ + (presses_.empty() ? "…" : " again…");
        case LearnStep::Done:
            break;
    }
    const std::size_t keys = remote_.keys.size();
    return "learned " + std::to_string(keys) + (keys == 1 ? " key" : " keys");
}

LearnReply Learner::name(const std::string& typed) {
    if (step() != LearnStep::Name) {
        return {false, "no name is asked for now"};
    }
    const std::size_t begin = typed.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        done_ = true;
        return {true, prompt()};
    }
    const std::string name = typed.substr(begin, typed.find_last_not_of(" \t\r\n") - begin + 1);
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return {false, "a key's name holds no control characters"};
    }
    for (const Key& key : remote_.keys) {
        if (key.name == name) {
            return {false, "\"" + name + "\" is learned already"};
        }
    }
    current_ = name;
    return {true, prompt()};
}

LearnReply Learner::press(const protocols::KeyPress& press,
                          std::span<const capture::Level> levels) {
    if (step() != LearnStep::Press) {
        return {false, "no key is asked for now"};
    }
    std::variant<Key, std::string> made = keyOf(current_, press, levels);
    if (const std::string* why = std::get_if<std::string>(&made)) {
        return {false, *why + ": " + prompt()};
    }
    Key key = std::get<Key>(std::move(made));
    for (const Key& learned : remote_.keys) {
        if (sameSignal(key, learned)) {
            return {false,
                    "the same as " + learned.name + " (" + describe(learned) + "): " + prompt()};
        }
    }
    const auto agreeing = std::find_if(presses_.begin(), presses_.end(),
                                       [&key](const Key& kept) { return sameSignal(key, kept); });
    if (agreeing == presses_.end()) {
        const std::size_t before = presses_.size();
        std::string said;
        if (before == 0) {
            said = current_ + ": " + describe(key) + "; ";
        } else if (before == 1) {
            said = "the second press (" + describe(key) + ") differs from the first (" +
                   describe(presses_.front()) + "): ";
        } else {
            said = "this press (" + describe(key) + ") differs from the " + std::to_string(before) +
                   " before it: ";
        }
        if (presses_.size() == kMostPressesKept) {
            presses_.erase(presses_.begin());
        }
        presses_.push_back(std::move(key));
        return {before == 0, said + prompt()};
    }
    const Code* code = key.code();
    const Code* firstCode = agreeing->code();
    if (code != nullptr && firstCode != nullptr && code->toggle &&
        code->toggle == firstCode->toggle) {
        return {false, "the toggle did not flip (let go of " + current_ +
                           " between presses): " + prompt()};
    }
    Key learned = std::move(*agreeing);
    learned.repeat.framesPerPress =
        std::min(learned.repeat.framesPerPress, key.repeat.framesPerPress);
    const std::string said = current_ + " learned: " + describe(learned);
    remote_.keys.push_back(std::move(learned));
    nextKey();
    return {true, said};
}

LearnReply Learner::skip() {
    if (step() != LearnStep::Press) {
        return {false, "no key is asked for now"};
    }
    const std::string said = current_ + " left out";
    nextKey();
    return {true, said};
}

void Learner::finish() {
    presses_.clear();
    current_.clear();
    done_ = true;
}

}  // namespace remotes
