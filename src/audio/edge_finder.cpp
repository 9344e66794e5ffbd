// SPDX-License-Identifier: MIT
// The edge finder: swings found per channel, placed between samples, turned into levels.
#include "audio/edge_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "portlines/levels.h"

namespace audio {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// The noise floor's block: 10 ms, and never fewer samples than this.
constexpr int kNoiseBlocksPerSecond = 100;
constexpr int kMinNoiseBlock = 256;
// The median of |N(0, s²)| is this share of s.
constexpr double kMedianOfAbsNormal = 0.6745;

// A swing is measured over this many sample periods: an edge band-limited by the card's
// filter, and a receiver's rise time, fit in it at every supported rate.
constexpr int kSwingSamples = 3;
// An edge is confirmed this many samples after its swing's peak.
constexpr int kConfirmSamples = 3;

constexpr double kNoiseFactor = 5.0;       // threshold in units of the difference's rms
constexpr double kMinStepShare = 0.4;      // threshold at least this share of the mean step
constexpr double kMaxStepShare = 0.5;      // ... and, once edges are known, at most this
constexpr double kMinQuantumSteps = 3.0;   // and never below this many quantisation steps
constexpr float kPersistShare = 0.0F;      // beyond the midpoint, three samples on
constexpr double kMinStepOfMean = 0.5;     // an edge's step against the mean step
constexpr double kStepAveraging = 0.25;    // weight of a new edge in the mean step
constexpr std::int64_t kDeadNs = 100'000;  // no further edge this soon after one
constexpr std::int64_t kForgetStepNs = kNsPerSecond;

// Polarity: a level this long before an edge is the idle level.
constexpr std::int64_t kIdleBeforeFrameNs = 12'000'000;
constexpr std::size_t kMaxHeldEdges = 4096;

// Channel choice.
constexpr std::uint64_t kEdgesToChoose = 8;
constexpr std::uint64_t kEdgesToCompete = 4;

constexpr float kClipLevel = 0.995F;

constexpr std::size_t kHistory = 16;  // a power of two, longer than a swing and its checks
constexpr std::size_t kHistoryMask = kHistory - 1;

struct Edge {
    std::int64_t atNs;
    bool rising;
};

}  // namespace

// One channel's search for swings. Times are kept as sample indices until an edge is placed.
class ChannelEdges {
public:
    ChannelEdges(int rate, double quantum)
        : rate_(rate),
          floor_(kMinQuantumSteps * quantum),
          quantum_(quantum),
          blockSize_(
              static_cast<std::size_t>(std::max(kMinNoiseBlock, rate / kNoiseBlocksPerSecond))),
          deadSamples_(std::max<std::int64_t>(kSwingSamples,
                                              (kDeadNs * rate + kNsPerSecond - 1) / kNsPerSecond)),
          forgetSamples_(kForgetStepNs / kNsPerSecond * rate) {
        block_.reserve(blockSize_);
    }

    void process(float x) {
        history_[static_cast<std::size_t>(n_) & kHistoryMask] = x;
        if (n_ > 0) {
            block_.push_back(std::abs(x - at(n_ - 1)));
            if (block_.size() == blockSize_) {
                updateNoise();
            }
        }
        if (noiseKnown_) {
            search(x);
        }
        ++n_;
    }

    std::vector<Edge>& edges() { return edges_; }
    const std::vector<Edge>& edges() const { return edges_; }
    std::uint64_t edgeCount() const { return edgeCount_; }
    // The signal as every edge so far saw it, however long the silence after the last.
    double meanStep() const { return edgeCount_ == 0 ? 0.0 : stepSum_ / edgeCountAsDouble(); }
    double noiseRmsAtEdges() const {
        return edgeCount_ == 0 ? 0.0 : std::sqrt(noiseDiffSquares_ / edgeCountAsDouble() / 2.0);
    }
    double clippedEdgeShare() const {
        return edgeCount_ == 0 ? 0.0 : static_cast<double>(clippedEdges_) / edgeCountAsDouble();
    }
    // How clearly the channel carries a signal: the step against the noise.
    double score() const { return step_ / std::max(noiseDiffRms_, quantum_); }

    std::int64_t nsAt(double position) const {
        const double whole = std::floor(position);
        const auto index = static_cast<std::int64_t>(whole);
        const std::int64_t seconds = index / rate_;
        const std::int64_t rest = index % rate_;
        return seconds * kNsPerSecond + (rest * kNsPerSecond) / rate_ +
               std::llround((position - whole) * static_cast<double>(kNsPerSecond) / rate_);
    }
    std::int64_t searchStartNs() const { return nsAt(static_cast<double>(blockSize_)); }

private:
    double edgeCountAsDouble() const { return static_cast<double>(edgeCount_); }

    float at(std::int64_t index) const {
        return history_[static_cast<std::size_t>(index) & kHistoryMask];
    }

    void updateNoise() {
        auto middle = block_.begin() + static_cast<std::ptrdiff_t>(block_.size() / 2);
        std::nth_element(block_.begin(), middle, block_.end());
        noiseDiffRms_ = static_cast<double>(*middle) / kMedianOfAbsNormal;
        block_.clear();
        noiseKnown_ = true;
        if (n_ - lastEdge_ > forgetSamples_) {
            step_ = 0.0;
        }
        updateThreshold();
    }

    void updateThreshold() {
        double threshold = kNoiseFactor * noiseDiffRms_;
        if (step_ > 0.0) {
            threshold = std::clamp(threshold, kMinStepShare * step_, kMaxStepShare * step_);
        }
        threshold_ = static_cast<float>(std::max(threshold, floor_));
    }

    void search(float x) {
        if (n_ < kSwingSamples) {
            return;
        }
        const float swing = x - at(n_ - kSwingSamples);
        if (!rising_) {
            const int direction = swing > 0.0F ? 1 : -1;
            if (n_ >= deadUntil_ && std::abs(swing) > threshold_ && direction != lastDirection_) {
                rising_ = true;
                peak_ = n_;
                peakSwing_ = swing;
            }
            return;
        }
        if ((swing > 0.0F) == (peakSwing_ > 0.0F) && std::abs(swing) > std::abs(peakSwing_)) {
            peak_ = n_;
            peakSwing_ = swing;
        } else if (n_ - peak_ >= kConfirmSamples) {
            rising_ = false;
            place();
        }
    }

    // The swing peaked kConfirmSamples ago: find its crossing, confirm it, keep it.
    void place() {
        const float sign = peakSwing_ > 0.0F ? 1.0F : -1.0F;
        const std::int64_t first = peak_ - kSwingSamples;
        const float coarseMiddle = (at(first) + at(peak_)) / 2.0F;
        // The pair of samples that straddles the middle with the largest step.
        std::int64_t pair = -1;
        float widest = 0.0F;
        for (std::int64_t j = first; j < peak_; ++j) {
            const float below = sign * (at(j) - coarseMiddle);
            const float above = sign * (at(j + 1) - coarseMiddle);
            const float rise = sign * (at(j + 1) - at(j));
            if (below < 0.0F && above >= 0.0F && rise > widest) {
                pair = j;
                widest = rise;
            }
        }
        deadUntil_ = peak_ + 1;
        if (pair < 0) {
            return;
        }
        const float before = at(pair - 1);
        const float after = at(pair + 2);
        const float stepSize = sign * (after - before);
        // A swing of droop and noise after a short coupling's edge is a fraction of a step.
        // An edge into full scale is cut short by clipping: only the threshold counts there.
        const bool clipped = std::abs(after) >= kClipLevel || std::abs(before) >= kClipLevel;
        const double minStep = step_ > 0.0 && !clipped ? kMinStepOfMean * step_
                                                       : static_cast<double>(threshold_) / 2.0;
        if (static_cast<double>(stepSize) < minStep) {
            return;
        }
        const float middle = (before + after) / 2.0F;
        // The crossing of the refined middle: the straddling pair nearest the coarse one.
        std::int64_t cross = pair;
        for (const std::int64_t j : {pair, pair - 1, pair + 1}) {
            if (sign * (at(j) - middle) < 0.0F && sign * (at(j + 1) - middle) >= 0.0F) {
                cross = j;
                break;
            }
        }
        const float span = at(cross + 1) - at(cross);
        const double fraction =
            span == 0.0F ? 0.5
                         : std::clamp(static_cast<double>((middle - at(cross)) / span), 0.0, 1.0);
        if (sign * (at(n_) - middle) <= kPersistShare * stepSize) {
            return;  // a spike: the signal went back
        }
        edges_.push_back({nsAt(static_cast<double>(cross) + fraction), sign > 0.0F});
        ++edgeCount_;
        stepSum_ += static_cast<double>(stepSize);
        noiseDiffSquares_ += noiseDiffRms_ * noiseDiffRms_;
        if (clipped) {
            ++clippedEdges_;
        }
        lastDirection_ = sign > 0.0F ? 1 : -1;
        lastEdge_ = peak_;
        deadUntil_ = peak_ + deadSamples_;
        const auto size = static_cast<double>(stepSize);
        step_ = step_ == 0.0 ? size : (1.0 - kStepAveraging) * step_ + kStepAveraging * size;
        updateThreshold();
    }

    const int rate_;
    const double floor_;
    const double quantum_;
    const std::size_t blockSize_;
    const std::int64_t deadSamples_;
    const std::int64_t forgetSamples_;

    std::array<float, kHistory> history_{};
    std::int64_t n_ = 0;  // the index of the sample being taken in
    std::vector<float> block_;
    bool noiseKnown_ = false;
    double noiseDiffRms_ = 0.0;
    double step_ = 0.0;
    float threshold_ = 0.0F;

    bool rising_ = false;  // inside a swing, before its peak is known
    std::int64_t peak_ = 0;
    float peakSwing_ = 0.0F;
    std::int64_t deadUntil_ = 0;
    int lastDirection_ = 0;
    std::int64_t lastEdge_ = 0;

    std::uint64_t edgeCount_ = 0;
    double stepSum_ = 0.0;
    double noiseDiffSquares_ = 0.0;  // the noise floor's difference rms at each edge, squared
    std::uint64_t clippedEdges_ = 0;
    std::vector<Edge> edges_;
};

EdgeFinder::EdgeFinder(const SampleFormat& format, const EdgeOptions& options)
    : format_(format), options_(options), polarity_(options.polarity) {
    if (const std::string problem = checkFormat(format); !problem.empty()) {
        throw std::invalid_argument("unsupported sound format: " + problem);
    }
    if (options.channel >= format.channels) {
        throw std::invalid_argument("there is no channel " + std::to_string(options.channel + 1) +
                                    " in a sound of " + std::to_string(format.channels) +
                                    (format.channels == 1 ? " channel" : " channels"));
    }
    for (int c = 0; c < format.channels; ++c) {
        channels_.push_back(
            std::make_unique<ChannelEdges>(format.rate, quantumOf(format.encoding)));
    }
    if (options.channel >= 0) {
        chosen_ = options.channel;
    } else if (format.channels == 1) {
        chosen_ = 0;
    }
}

EdgeFinder::~EdgeFinder() = default;

std::int64_t EdgeFinder::sampleDurationNs() const {
    return (kNsPerSecond + format_.rate / 2) / format_.rate;
}

void EdgeFinder::push(std::span<const float> interleaved) {
    if (finished_) {
        return;
    }
    const auto count = static_cast<std::size_t>(format_.channels);
    const std::size_t frames = interleaved.size() / count;
    if (chosen_ >= 0) {
        ChannelEdges& channel = *channels_[static_cast<std::size_t>(chosen_)];
        const auto offset = static_cast<std::size_t>(chosen_);
        for (std::size_t i = 0; i < frames; ++i) {
            channel.process(interleaved[i * count + offset]);
        }
    } else {
        for (std::size_t i = 0; i < frames; ++i) {
            for (std::size_t c = 0; c < count; ++c) {
                channels_[c]->process(interleaved[i * count + c]);
            }
        }
    }
    frames_ += frames;
    if (chosen_ < 0) {
        choose(false);
    }
    if (chosen_ >= 0) {
        drain(false);
    }
}

void EdgeFinder::choose(bool atEnd) {
    bool ready = atEnd;
    for (const auto& channel : channels_) {
        ready = ready || channel->edgeCount() >= kEdgesToChoose ||
                channel->edges().size() >= kMaxHeldEdges;
    }
    if (!ready) {
        return;
    }
    int best = 0;
    double bestScore = -1.0;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const ChannelEdges& channel = *channels_[c];
        const double score =
            channel.edgeCount() >= kEdgesToCompete
                ? channel.score()
                : -1.0 / (1.0 + static_cast<double>(kEdgesToCompete - channel.edgeCount()));
        if (score > bestScore) {
            bestScore = score;
            best = static_cast<int>(c);
        }
    }
    chosen_ = best;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        if (static_cast<int>(c) != chosen_) {
            channels_[c]->edges().clear();
            channels_[c]->edges().shrink_to_fit();
        }
    }
}

void EdgeFinder::drain(bool atEnd) {
    std::vector<Edge>& edges = channels_[static_cast<std::size_t>(chosen_)]->edges();
    if (polarity_ == Polarity::Auto) {
        std::int64_t previousNs = channels_[static_cast<std::size_t>(chosen_)]->searchStartNs();
        for (const Edge& edge : edges) {
            if (edge.atNs - previousNs >= kIdleBeforeFrameNs) {
                polarity_ = edge.rising ? Polarity::BurstUp : Polarity::BurstDown;
                break;
            }
            previousNs = edge.atNs;
        }
        if (polarity_ == Polarity::Auto && (atEnd || edges.size() >= kMaxHeldEdges)) {
            polarity_ =
                !edges.empty() && edges.front().rising ? Polarity::BurstUp : Polarity::BurstDown;
        }
        if (polarity_ == Polarity::Auto) {
            return;
        }
    }
    for (const Edge& edge : edges) {
        emitEdge(edge.atNs, edge.rising);
    }
    edges.clear();
}

void EdgeFinder::emitEdge(std::int64_t atNs, bool rising) {
    const std::int16_t level =
        rising == (polarity_ == Polarity::BurstUp) ? portlines::kBurstLevel : portlines::kIdleLevel;
    if (!started_) {
        started_ = true;
        current_ = level == portlines::kBurstLevel ? portlines::kIdleLevel : portlines::kBurstLevel;
        currentStartNs_ = 0;
    }
    if (level == current_) {
        return;
    }
    const std::int64_t endNs = std::max(atNs, currentStartNs_ + 1);
    levels_.push_back({current_, currentStartNs_, endNs - currentStartNs_});
    current_ = level;
    currentStartNs_ = endNs;
}

void EdgeFinder::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    if (chosen_ < 0) {
        choose(true);
    }
    drain(true);
    const std::int64_t endNs =
        channels_[static_cast<std::size_t>(chosen_)]->nsAt(static_cast<double>(frames_));
    if (!started_) {
        started_ = true;
        current_ = portlines::kIdleLevel;
    }
    if (endNs > currentStartNs_) {
        levels_.push_back({current_, currentStartNs_, endNs - currentStartNs_});
    }
}

std::size_t EdgeFinder::take(std::vector<capture::Level>& out, std::size_t max) {
    const std::size_t count = std::min(max, levels_.size());
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(levels_.front());
        levels_.pop_front();
    }
    return count;
}

std::int64_t EdgeFinder::settledUntilNs() const {
    const ChannelEdges& clock = *channels_.front();  // every channel has the same times
    const auto frames = static_cast<std::int64_t>(frames_);
    if (finished_) {
        return clock.nsAt(static_cast<double>(frames));
    }
    // An edge is out a few samples after it; the history's length is more than enough.
    std::int64_t until = clock.nsAt(static_cast<double>(
        std::max<std::int64_t>(frames - static_cast<std::int64_t>(kHistory), 0)));
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const std::vector<Edge>& held = channels_[c]->edges();
        if ((chosen_ < 0 || static_cast<int>(c) == chosen_) && !held.empty()) {
            until = std::min(until, held.front().atNs);  // held until channel or polarity is known
        }
    }
    return until;
}

SignalReport EdgeFinder::report() const {
    SignalReport report;
    report.channel = chosen_;
    report.polarity = polarity_;
    report.frames = frames_;
    const ChannelEdges& channel = *channels_[static_cast<std::size_t>(std::max(chosen_, 0))];
    report.stepFullScale = channel.meanStep();
    report.noiseFullScale = channel.noiseRmsAtEdges();
    report.clippedShare = channel.clippedEdgeShare();
    report.edges = channel.edgeCount();
    return report;
}

}  // namespace audio
