// SPDX-License-Identifier: MIT
// What the scope's trace view does with the mouse and the keys.
#include "scope/view_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "scope/time_axis.h"

namespace scope {

ViewModel::ViewModel(const Capture& capture) : capture_(&capture), view_(0, 1'000'000, 1) {}

void ViewModel::setCapture(const Capture& capture, std::optional<std::int64_t> liveSpanNs) {
    capture_ = &capture;
    marks_ = {};
    liveSpanNs_.reset();
    dragging_ = false;
    nextCursorIsB_ = false;
    view_.setWidth(view_.widthPx(), endNs());
    fit();
    if (liveSpanNs) {
        showLatest(*liveSpanNs);
    }
    following_ = true;
}

void ViewModel::captureGrew() {
    if (following_) {
        view_.end(endNs());
    }
    changed();
}

void ViewModel::setWidth(int widthPx) {
    const bool wasFollowing = following_;
    view_.setWidth(std::max(widthPx, 1), endNs());
    if (liveSpanNs_ && wasFollowing) {
        showLatest(*liveSpanNs_);
    } else if (fitPending_) {
        fit();
    } else if (wasFollowing) {
        view_.end(endNs());
    }
    changed();
}

void ViewModel::moved() {
    fitPending_ = false;
    following_ = view_.atEnd(endNs());
    changed();
}

void ViewModel::fit() {
    const std::int64_t end = endNs();
    view_.fit(capture_->trace.firstNs(), end, end);
    moved();
    fitPending_ = true;
}

void ViewModel::home() {
    view_.home(endNs());
    moved();
}

void ViewModel::end() {
    view_.end(endNs());
    following_ = true;
    fitPending_ = false;
    changed();
}

void ViewModel::showLatest(std::int64_t spanNs) {
    const std::int64_t end = endNs();
    view_.fit(end - spanNs, end, std::max(end, spanNs));
    view_.end(end);
    liveSpanNs_ = spanNs;
    following_ = true;
    fitPending_ = false;
    changed();
}

void ViewModel::zoomAboutCentre(double factor) {
    zoomAbout(zoomColumn(capture_->trace, view_, marks_), factor);
}

void ViewModel::zoomAbout(double x, double factor) {
    liveSpanNs_.reset();
    view_.zoomAbout(x, factor, endNs());
    moved();
}

void ViewModel::wheel(double x, int delta, int deltaPerNotch) {
    if (delta == 0 || deltaPerNotch <= 0) {
        return;
    }
    zoomAbout(x, std::pow(kZoomStep, -static_cast<double>(delta) / deltaPerNotch));
}

void ViewModel::panPixels(double dx) {
    view_.panPixels(dx, endNs());
    moved();
}

void ViewModel::showSpan(std::int64_t startNs, std::int64_t endNsOfSpan) {
    liveSpanNs_.reset();
    view_.show(startNs, endNsOfSpan, endNs());
    moved();
}

void ViewModel::key(ViewKey key) {
    switch (key) {
        case ViewKey::ZoomIn:
            zoomAboutCentre(1.0 / kZoomStep);
            break;
        case ViewKey::ZoomOut:
            zoomAboutCentre(kZoomStep);
            break;
        case ViewKey::PanLeft:
            panPixels(-kKeyPanFraction * view_.widthPx());
            break;
        case ViewKey::PanRight:
            panPixels(kKeyPanFraction * view_.widthPx());
            break;
        case ViewKey::Home:
            home();
            break;
        case ViewKey::End:
            end();
            break;
    }
}

void ViewModel::leftDown(double x) {
    dragging_ = true;
    dragged_ = false;
    dragFrom_ = x;
}

void ViewModel::pointerMoved(double x) {
    if (!dragging_) {
        return;
    }
    const double dx = x - dragFrom_;
    if (dragged_ || std::abs(dx) >= kClickSlopPx) {
        dragged_ = true;
        panPixels(-dx);
        dragFrom_ = x;
    }
}

void ViewModel::leftUp(double x) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (!dragged_) {
        // A click chooses the level under it for measuring.
        const std::size_t level = levelAt(capture_->trace, view_, x);
        marks_.chosenLevel =
            level != Trace::npos ? std::optional<std::size_t>(level) : std::nullopt;
        changed();
    }
}

void ViewModel::rightDown(double x) {
    const auto t = static_cast<std::int64_t>(view_.timeAt(x));
    (nextCursorIsB_ ? marks_.cursorB : marks_.cursorA) = t;
    nextCursorIsB_ = !nextCursorIsB_;
    changed();
}

std::string ViewModel::describeColumn(double x) const {
    std::string text =
        formatTime(static_cast<std::int64_t>(view_.timeAt(x)), tickStepNs(view_.nsPerPixel(), 1));
    const std::size_t level = levelAt(capture_->trace, view_, x);
    if (level != Trace::npos) {
        text += "   " + describeLevel(*capture_, level);
    }
    const std::string between = describeCursors(marks_);
    if (!between.empty()) {
        text += "   cursors " + between;
    }
    const std::string reasons = describeReasons(reasonsAt(*capture_, view_, x));
    if (!reasons.empty()) {
        text += "   " + reasons;
    }
    return text;
}

std::string ViewModel::tooltipAt(double x) const {
    constexpr std::size_t kTooltipLines = 12;  // a column of a long view may hold hundreds
    const std::vector<std::string> reasons = reasonsAt(*capture_, view_, x);
    std::string text;
    for (std::size_t i = 0; i < reasons.size() && i < kTooltipLines; ++i) {
        text += (i == 0 ? "" : "\n") + reasons[i];
    }
    if (reasons.size() > kTooltipLines) {
        text += "\nand " + std::to_string(reasons.size() - kTooltipLines) + " more";
    }
    return text;
}

std::string ViewModel::describeView() const {
    const std::int64_t step = tickStepNs(view_.nsPerPixel(), 1);
    return "view " + formatTime(static_cast<std::int64_t>(view_.firstNs()), step) + " to " +
           formatTime(static_cast<std::int64_t>(view_.lastNs()), step) + ", " +
           formatLength(static_cast<std::int64_t>(view_.nsPerPixel())) + " a pixel";
}

Picture ViewModel::picture(int heightPx) const {
    return draw(*capture_, view_, marks_, style_, heightPx);
}

}  // namespace scope
