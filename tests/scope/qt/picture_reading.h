// SPDX-License-Identifier: MIT
// Reading the scope's picture back: its colours as pixels, and the runs of a colour along a
// row, where each vertical edge of the trace crosses the trace's middle.
#pragma once

#include <QImage>
#include <QRgb>

#include "scope/drawing.h"

namespace scope_test {

inline QRgb rgb(scope::Colour colour) {
    return static_cast<QRgb>(scope::rgbOf(colour)) | 0xFF000000U;
}

inline int runsAlong(const QImage& image, int y, QRgb colour) {
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool on = image.pixel(x, y) == colour;
        runs += on && !inside ? 1 : 0;
        inside = on;
    }
    return runs;
}

}  // namespace scope_test
