// SPDX-License-Identifier: MIT
// The viewport's arithmetic: every step ends in clamp(), so that no zoom or pan can leave
// the capture or make the time per pixel unusable.
#include "scope/viewport.h"

#include <algorithm>
#include <cmath>

namespace scope {

namespace {

double boundedScale(double nsPerPixel) {
    if (!std::isfinite(nsPerPixel)) {
        return kCoarsestNsPerPixel;
    }
    return std::clamp(nsPerPixel, kFinestNsPerPixel, kCoarsestNsPerPixel);
}

}  // namespace

Viewport::Viewport(double firstNs, double nsPerPixel, int widthPx)
    : firstNs_(std::isfinite(firstNs) ? firstNs : 0.0),
      nsPerPixel_(boundedScale(nsPerPixel)),
      widthPx_(std::max(widthPx, 1)) {}

void Viewport::clamp(std::int64_t endNs) {
    nsPerPixel_ = boundedScale(nsPerPixel_);
    const double latestFirst = std::max(0.0, static_cast<double>(endNs) - spanNs());
    firstNs_ = std::isfinite(firstNs_) ? std::clamp(firstNs_, 0.0, latestFirst) : 0.0;
}

void Viewport::setWidth(int widthPx, std::int64_t endNs) {
    widthPx_ = std::max(widthPx, 1);
    clamp(endNs);
}

void Viewport::zoomAbout(double x, double factor, std::int64_t endNs) {
    if (!std::isfinite(factor) || factor <= 0.0 || !std::isfinite(x)) {
        return;
    }
    const double pinnedNs = timeAt(x);
    const double before = nsPerPixel_;
    nsPerPixel_ = boundedScale(nsPerPixel_ * factor);
    if (factor > 1.0) {
        const double widest = static_cast<double>(std::max<std::int64_t>(endNs, 0)) *
                              (1.0 + kWholeCaptureMargin) / widthPx_;
        nsPerPixel_ = std::min(nsPerPixel_, std::max({widest, before, kFinestNsPerPixel}));
    }
    firstNs_ = pinnedNs - x * nsPerPixel_;
    clamp(endNs);
}

void Viewport::panPixels(double dx, std::int64_t endNs) {
    if (!std::isfinite(dx)) {
        return;
    }
    firstNs_ += dx * nsPerPixel_;
    clamp(endNs);
}

void Viewport::fit(std::int64_t startNs, std::int64_t endNs, std::int64_t captureEndNs) {
    const double lengthNs = static_cast<double>(std::max<std::int64_t>(endNs - startNs, 0));
    nsPerPixel_ = boundedScale(lengthNs / widthPx_);
    firstNs_ = static_cast<double>(startNs);
    clamp(captureEndNs);
}

void Viewport::home(std::int64_t endNs) {
    firstNs_ = 0.0;
    clamp(endNs);
}

void Viewport::end(std::int64_t endNs) {
    firstNs_ = static_cast<double>(endNs) - spanNs();
    clamp(endNs);
}

void Viewport::show(std::int64_t startNs, std::int64_t endNs, std::int64_t captureEndNs) {
    constexpr double kMarginFactor = 1.25;  // the press and a little of each side
    const double lengthNs = static_cast<double>(std::max<std::int64_t>(endNs - startNs, 0));
    nsPerPixel_ = boundedScale(lengthNs * kMarginFactor / widthPx_);
    const double middleNs = (static_cast<double>(startNs) + static_cast<double>(endNs)) / 2.0;
    firstNs_ = middleNs - spanNs() / 2.0;
    clamp(captureEndNs);
}

bool Viewport::atEnd(std::int64_t endNs) const {
    return lastNs() + nsPerPixel_ >= static_cast<double>(endNs);
}

}  // namespace scope
