// SPDX-License-Identifier: MIT
// Levels from the moments a line changes.
#include "capture/level_builder.h"

namespace capture {

void LevelBuilder::change(std::int16_t level, std::int64_t atNs) {
    if (!open_) {
        open_ = Open{level, atNs};
        return;
    }
    if (atNs <= open_->startNs) {
        // An empty level: the one before it goes on, and may join the one before that.
        open_->level = level;
        if (held_ && held_->level == level) {
            open_->startNs = held_->startNs;
            held_.reset();
        }
        return;
    }
    if (level == open_->level) {
        return;
    }
    if (held_) {
        ready_.push_back(*held_);
    }
    held_ = Level{open_->level, open_->startNs, atNs - open_->startNs};
    open_ = Open{level, atNs};
}

void LevelBuilder::finish(std::int64_t atNs) {
    if (!open_) {
        return;
    }
    if (atNs > open_->startNs) {
        // A level of the same value as the held one cannot follow it: change() joined them.
        if (held_) {
            ready_.push_back(*held_);
        }
        ready_.push_back(Level{open_->level, open_->startNs, atNs - open_->startNs});
    } else if (held_) {
        ready_.push_back(*held_);
    }
    held_.reset();
    open_.reset();
}

std::size_t LevelBuilder::take(std::vector<Level>& out, std::size_t max) {
    std::size_t taken = 0;
    while (taken < max && !ready_.empty()) {
        out.push_back(ready_.front());
        ready_.pop_front();
        ++taken;
    }
    return taken;
}

}  // namespace capture
