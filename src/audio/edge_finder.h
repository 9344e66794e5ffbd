// SPDX-License-Identifier: MIT
// The edge finder: turns a stream of sound samples, as a receiver's output arrives through a
// sound card's input, into the capture library's levels.
//
// What arrives is the receiver's square wave after a coupling capacitor (a high-pass of
// 0.5-20 ms: each level droops back toward the middle, each edge overshoots), at any gain
// from a weak microphone input to a clipped line input, with hum, noise and a DC offset, and
// band-limited by the card's own filter. Fixed thresholds fail on all of that. What survives
// it is the edge itself: the coupling capacitor passes a fast step whole, so every edge is
// a swing of the receiver's full amplitude within a few samples, while droop, hum and offset
// move the signal only slowly. The method, per channel:
//
//  1. Noise floor: the median of |x[n] - x[n-1]| over blocks of 10 ms (at least 256
//     samples), a robust estimate of the sample-to-sample noise that the few samples at
//     edges do not move. Nothing is detected before the first block is complete.
//  2. Swing: D[n] = x[n] - x[n-3]. A swing begins where |D| exceeds the threshold, in the
//     direction opposite to the last edge's (edges alternate), and its peak is where |D|
//     stops growing. The threshold is 5 times the noise's difference rms, held between 0.4
//     and 0.5 of the mean step of the recent edges once there are any (ringing, overshoot
//     and the droop of a short coupling after an edge stay below it; strong noise cannot
//     raise it above the steps), and never below 3 quantisation steps. The mean step is forgotten
//     after 1 s without an edge, so that a new gain is learnt.
//  3. Placement: the level before the edge is the sample just before the pair of samples
//     that straddle the swing's middle, the level after it the sample just after that pair;
//     the edge lies where the signal crosses the midpoint of the two, interpolated linearly
//     between the samples on either side of the crossing. Its error is a fraction of a
//     sample period: the crossing of a symmetric, band-limited step is the step's moment.
//  4. Confirmation: the step must be at least half the mean step of the recent edges; three
//     samples after the peak the signal must still lie beyond the midpoint (a spike of noise
//     returns; an edge stays, drooping less than half its step by then), and no
//     further edge is taken for 100 µs (at least 3 samples), the time of the card's ringing.
//  5. Polarity (unless set): the level that lasts 12 ms or longer before an edge is the idle
//     level (no protocol's burst lasts that long; every pause between frames does), so the
//     first edge after such a stretch goes toward a burst. Until it is seen, edges are held
//     (at most 4096; then, and at the end, the first edge's direction counts as toward a
//     burst).
//  6. Channel (unless set): every channel is searched until one has 8 edges; then the
//     channel with the largest ratio of step to noise among those with 4 or more is kept.
//
// Levels come out as the capture library has them: 1 (no infrared) and 0 (a burst), each
// with its start and length in nanoseconds from the first sample; a level is handed out once
// the edge that ends it is confirmed (three samples after it), the last one at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "audio/samples.h"
#include "capture/level.h"

namespace audio {

// Which way a burst moves the signal: down as the receiver's output falls (a wiring that
// keeps the sign), up through an inverting stage or card; or found from the signal.
enum class Polarity { Auto, BurstDown, BurstUp };

struct EdgeOptions {
    Polarity polarity = Polarity::Auto;
    int channel = -1;  // counted from 0; -1: the channel that carries the signal
};

// What the finder saw of the signal: enough to tell a user whether the input's level is
// right. Measured over every edge found, so that the silence before and after a key press
// does not dilute it.
struct SignalReport {
    int channel = -1;                    // the channel searched; -1 while none is chosen
    Polarity polarity = Polarity::Auto;  // found or set; Auto while not known
    double stepFullScale = 0.0;          // the mean step of the edges (full scale = 1)
    double noiseFullScale = 0.0;         // the rms noise of one sample where the edges are
    double clippedShare = 0.0;           // the share of the edges that reach full scale
    std::uint64_t edges = 0;             // edges found in the channel
    std::uint64_t frames = 0;            // sample frames taken in
};

class ChannelEdges;

class EdgeFinder {
public:
    // Throws std::invalid_argument for a format that checkFormat refuses or a channel that
    // the format does not have.
    EdgeFinder(const SampleFormat& format, const EdgeOptions& options);
    ~EdgeFinder();
    EdgeFinder(const EdgeFinder&) = delete;
    EdgeFinder& operator=(const EdgeFinder&) = delete;

    // Takes in whole frames of interleaved samples (a partial frame at the end is ignored).
    void push(std::span<const float> interleaved);
    // The stream has ended: decides what is still open and ends the last level.
    void finish();

    // Moves up to `max` finished levels to the end of `out`; gives how many.
    std::size_t take(std::vector<capture::Level>& out, std::size_t max);
    std::size_t ready() const { return levels_.size(); }

    // No edge before this time is still to come: the levels handed out, and those still to
    // be, are settled up to it (a live search may close a frame that ends before it).
    std::int64_t settledUntilNs() const;

    SignalReport report() const;
    std::int64_t sampleDurationNs() const;

private:
    void choose(bool atEnd);
    void drain(bool atEnd);
    void emitEdge(std::int64_t atNs, bool rising);

    SampleFormat format_;
    EdgeOptions options_;
    std::vector<std::unique_ptr<ChannelEdges>> channels_;
    int chosen_ = -1;
    Polarity polarity_ = Polarity::Auto;
    std::uint64_t frames_ = 0;
    bool started_ = false;
    bool finished_ = false;
    std::int16_t current_ = 0;
    std::int64_t currentStartNs_ = 0;
    std::deque<capture::Level> levels_;
};

}  // namespace audio
