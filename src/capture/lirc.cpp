// SPDX-License-Identifier: MIT
// A kernel IR receiver as a live source: the device's set-up at open, and its mode2 words
// turned into levels.
#include "capture/lirc.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "portlines/levels.h"

namespace capture {

namespace {

constexpr std::int64_t kNsPerUs = 1'000;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

std::string hex(std::uint32_t value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%08x", value);
    return text.data();
}

}  // namespace

std::string lircOpenFailure(const std::string& path, int error, const std::string& group) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return path + ": no such device (" + errorText(error) +
                   "): is the receiver plugged in and its driver loaded? /sys/class/rc lists "
                   "the receivers the kernel drives";
        case EACCES:
        case EPERM:
            if (group.empty() || group == "root") {
                return path + ": no permission to read it (" + errorText(error) +
                       "): it belongs to root alone; a udev rule can give it a group (as "
                       "\"video\") that you are in";
            }
            return path + ": no permission to read it (" + errorText(error) +
                   "): it belongs to the group \"" + group +
                   "\"; add yourself to that group (sudo usermod -aG " + group +
                   " $USER) and log in again";
        case EBUSY:
            return path + ": busy (" + errorText(error) + "): another program holds it";
        default:
            return path + ": cannot be opened (" + errorText(error) + ")";
    }
}

LircCapture::LircCapture(std::unique_ptr<LircDevice> device, LircOptions options)
    : device_(std::move(device)), options_(std::move(options)) {
    const std::string& path = device_->path();
    if (options_.info.lineName.empty()) {
        options_.info.lineName = path;
    }
    const int featuresError = device_->query(LircQuery::Features, setup_.features);
    if (featuresError == ENOTTY || featuresError == EINVAL) {
        throw LircError(path +
                        ": not a kernel IR (lirc) device: it does not answer "
                        "LIRC_GET_FEATURES (" +
                        errorText(featuresError) + ")");
    }
    if (featuresError != 0) {
        throw LircError(path + ": its features cannot be read (" + errorText(featuresError) + ")");
    }
    const std::uint32_t features = setup_.features;
    setup_.canSend = (features & kLircCanSendMask) != 0;
    setup_.canMeasureCarrier = (features & kLircCanMeasureCarrier) != 0;
    setup_.timeoutSettable = (features & kLircCanSetRecTimeout) != 0;
    if ((features & kLircCanRecMode2) == 0) {
        if (setup_.canSend) {
            throw LircError(path + ": the device only sends: it cannot receive (features " +
                            hex(features) + ")");
        }
        throw LircError(path + ": the device cannot receive pulses and spaces (features " +
                        hex(features) + ")");
    }

    std::uint32_t mode = 0;
    if (device_->query(LircQuery::RecMode, mode) != 0 || mode != kLircModeMode2) {
        const int modeError = device_->set(LircSetting::RecMode, kLircModeMode2);
        if (modeError != 0) {
            throw LircError(path + ": the driver refuses to receive pulses and spaces (mode2: " +
                            errorText(modeError) + ")");
        }
    }

    if (options_.timeoutUs != 0 && setup_.timeoutSettable) {
        std::uint32_t timeoutUs = options_.timeoutUs;
        std::uint32_t bound = 0;
        if (device_->query(LircQuery::MinRecTimeout, bound) == 0) {
            timeoutUs = std::max(timeoutUs, bound);
        }
        if (device_->query(LircQuery::MaxRecTimeout, bound) == 0 && bound != 0) {
            timeoutUs = std::min(timeoutUs, bound);
        }
        const int timeoutError = device_->set(LircSetting::RecTimeout, timeoutUs);
        if (timeoutError != 0) {
            throw LircError(path + ": the driver refuses a receive timeout of " +
                            std::to_string(timeoutUs) + " µs (" + errorText(timeoutError) + ")");
        }
    }
    if (device_->query(LircQuery::RecTimeout, setup_.timeoutUs) != 0) {
        setup_.timeoutUs = 0;
    }
    // Older drivers send timeout words without being asked, or never: neither stops a capture.
    setup_.timeoutReports = device_->set(LircSetting::RecTimeoutReports, 1) == 0;
    if ((features & kLircCanGetRecResolution) != 0 &&
        device_->query(LircQuery::RecResolution, setup_.resolutionUs) != 0) {
        setup_.resolutionUs = 0;
    }
    // The kernel's words count microseconds; a driver may measure more coarsely.
    options_.info.resolutionNs = std::max<std::int64_t>(setup_.resolutionUs, 1) * kNsPerUs;
    words_.resize(std::max<std::size_t>(options_.wordsPerRead, 1));
    // Until the first word the line rests, and the kernel measures no gap before it.
    rest(false);
}

void LircCapture::rest(bool kernelMeasuresGap) {
    resting_ = true;
    kernelMeasuresGap_ = kernelMeasuresGap;
    restFromNs_ = nowNs_;
    restArrivedNs_ = device_->nowNs();
}

void LircCapture::closeOpenLevel() {
    if (open_) {
        ready_.push_back(*open_);
        ++result_.levels;
        open_.reset();
    }
}

void LircCapture::extend(std::int16_t level, std::int64_t lengthNs) {
    if (lengthNs <= 0) {
        return;
    }
    if (open_ && open_->level != level) {
        closeOpenLevel();
    }
    if (open_) {
        open_->lengthNs += lengthNs;
    } else {
        open_ = Level{level, nowNs_, lengthNs};
    }
    nowNs_ += lengthNs;
    lineKnownNs_ = nowNs_;
    result_.lengthNs = nowNs_;
}

void LircCapture::takeWord(std::uint32_t word) {
    if (ended_) {
        return;
    }
    const std::int64_t valueNs = static_cast<std::int64_t>(word & kLircValueMask) * kNsPerUs;
    const std::uint32_t type = word & kLircTypeMask;
    if (resting_ && !kernelMeasuresGap_ && (type == kLircPulseWord || type == kLircSpaceWord)) {
        // No gap word comes for this silence (the first word, or the first after an
        // overflow): it lasted as long as the device's clock says up to this word's arrival
        // (a space's own duration part of it), and at least as long as the line was known.
        const std::int64_t pulseNs = type == kLircPulseWord ? valueNs : 0;
        const std::int64_t silenceNs =
            std::max(device_->nowNs() - restArrivedNs_, knownUntilNs_ - nowNs_ + pulseNs);
        extend(portlines::kIdleLevel, silenceNs - valueNs);
    }
    if (type != kLircFrequencyWord) {
        resting_ = false;
    }
    switch (type) {
        case kLircPulseWord:
            extend(portlines::kBurstLevel, valueNs);
            break;
        case kLircSpaceWord:
            extend(portlines::kIdleLevel, valueNs);
            break;
        case kLircTimeoutWord:
            // The receiver waited this long in silence before closing the message.
            extend(portlines::kIdleLevel, valueNs);
            ++result_.timeouts;
            // The kernel's next space measures the silence from here.
            rest(true);
            break;
        case kLircOverflowWord:
            // Samples were lost: what was known ends here, and the times go on after a gap.
            closeOpenLevel();
            ++result_.dropped;
            nowNs_ += kOverflowLostUs * kNsPerUs;
            result_.lengthNs = nowNs_;
            // The line rests after the loss until a word says otherwise, so that a press
            // before it closes at once; the kernel sends no gap for this silence.
            rest(false);
            break;
        case kLircFrequencyWord:
            ++result_.frequencyReports;
            result_.lastCarrierHz = word & kLircValueMask;
            break;
        default:
            ++result_.unknownWords;
            break;
    }
    const LiveLimits& limits = options_.limits;
    if ((limits.maxLevels != 0 && result_.levels >= limits.maxLevels) ||
        (limits.maxNs != 0 && nowNs_ >= limits.maxNs)) {
        result_.limitReached = true;
        end({});
    }
}

void LircCapture::end(std::string failure) {
    if (ended_) {
        return;
    }
    if (resting_ && open_ && knownUntilNs_ > nowNs_) {
        // The line rested up to the end: the level in progress lasted so long.
        open_->lengthNs += knownUntilNs_ - nowNs_;
        nowNs_ = knownUntilNs_;
    }
    if (result_.levels < options_.limits.maxLevels || options_.limits.maxLevels == 0) {
        closeOpenLevel();
    }
    open_.reset();
    ended_ = true;
    result_.ended = true;
    result_.failure = std::move(failure);
}

void LircCapture::stop() {
    end({});
}

bool LircCapture::read(std::vector<Level>& out, std::size_t max) {
    if (ready_.empty() && !ended_ && max > 0) {
        std::size_t count = 0;
        const int error = device_->readWords(words_, count, kReadWaitUs);
        if (error != 0 && error != EINTR && error != EAGAIN) {
            end(device_->path() + " went away (" + errorText(error) + ")");
        }
        for (std::size_t i = 0; i < count; ++i) {
            takeWord(words_[i]);
        }
    }
    std::size_t got = 0;
    while (got < max && !ready_.empty()) {
        out.push_back(ready_.front());
        ready_.pop_front();
        ++got;
    }
    if (ready_.empty() && !ended_) {
        // Every complete level is out; the open one has lasted up to the last word's end,
        // and while the line rests for as long since as no word came.
        std::int64_t knownNs = lineKnownNs_;
        const std::int64_t maxNs = options_.limits.maxNs;
        if (resting_) {
            knownNs = restFromNs_ + std::max<std::int64_t>(device_->nowNs() - restArrivedNs_, 0);
            if (maxNs != 0) {
                knownNs = std::min(knownNs, std::max(maxNs, restFromNs_));
            }
        }
        knownUntilNs_ = std::max(knownUntilNs_, knownNs);
        result_.lengthNs = std::max(result_.lengthNs, knownUntilNs_);
        if (maxNs != 0 && knownUntilNs_ >= maxNs) {
            result_.limitReached = true;
            end({});
        }
    }
    return got > 0 || !ended_ || !ready_.empty();
}

}  // namespace capture
