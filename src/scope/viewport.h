// SPDX-License-Identifier: MIT
// Which stretch of a capture the view shows: the time at its left edge and the time one
// pixel column covers, with zoom, pan, fit, Home and End kept inside safe bounds.
#pragma once

#include <cstdint>

namespace scope {

constexpr double kFinestNsPerPixel = 10.0;  // finer shows nothing a capture's clock resolves
constexpr double kCoarsestNsPerPixel = 3'600'000'000'000;  // one hour a pixel
// Zooming out stops once the whole capture and this much again of its length fill the view.
constexpr double kWholeCaptureMargin = 0.1;
constexpr double kZoomStep = 2.0;  // one + or - key, one wheel notch

class Viewport {
public:
    Viewport() = default;
    Viewport(double firstNs, double nsPerPixel, int widthPx);

    double firstNs() const { return firstNs_; }
    double nsPerPixel() const { return nsPerPixel_; }
    int widthPx() const { return widthPx_; }
    double lastNs() const { return firstNs_ + nsPerPixel_ * widthPx_; }
    double spanNs() const { return nsPerPixel_ * widthPx_; }

    // The time at the left edge of pixel column x (x may be fractional or outside the view),
    // and the column a time falls in, as a fraction.
    double timeAt(double x) const { return firstNs_ + x * nsPerPixel_; }
    double xAt(double timeNs) const { return (timeNs - firstNs_) / nsPerPixel_; }

    // All of these keep the view inside [0, endNs) where the capture is longer than the
    // view, and at 0 where it is not.
    void setWidth(int widthPx, std::int64_t endNs);
    // Multiplies the time per pixel by `factor` (below 1: zoom in) keeping the time under
    // column x where it is; zooming out stops at the whole capture and its margin (or where
    // the view already was, if it showed more, as a live view does before the line grows).
    void zoomAbout(double x, double factor, std::int64_t endNs);
    void panPixels(double dx, std::int64_t endNs);  // positive: later times come into view
    void fit(std::int64_t startNs, std::int64_t endNs, std::int64_t captureEndNs);
    void home(std::int64_t endNs);
    void end(std::int64_t endNs);
    // Centres [startNs, endNs) and zooms until it fills the view but for a margin.
    void show(std::int64_t startNs, std::int64_t endNs, std::int64_t captureEndNs);
    // Whether the view's right edge reaches the capture's end, as a live view that follows.
    bool atEnd(std::int64_t endNs) const;

private:
    void clamp(std::int64_t endNs);

    double firstNs_ = 0.0;
    double nsPerPixel_ = 1'000.0;
    int widthPx_ = 1;
};

}  // namespace scope
