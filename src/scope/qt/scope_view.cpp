// SPDX-License-Identifier: MIT
// The scope's trace view in Qt.
#include "scope/qt/scope_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "scope/qt/painter.h"
#include "scope/time_axis.h"

namespace scope::qt {

namespace {

constexpr double kKeyPanFraction = 0.1;  // an arrow key moves a tenth of the view
constexpr int kClickSlopPx = 3;          // a press that moves less is a click, not a drag
constexpr int kWheelNotch = 120;         // QWheelEvent's units in one notch

const Capture& emptyCapture() {
    static const Capture kEmpty;
    return kEmpty;
}

}  // namespace

ScopeView::ScopeView(QWidget* parent) : QWidget(parent), view_(0, 1'000'000, 1) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(Layout::kMinimumHeightPx);
    setFont(scopeFont());
    style_.charWidthPx = charWidthOf(font());
}

QSize ScopeView::sizeHint() const {
    return {900, 240};
}

std::int64_t ScopeView::endNs() const {
    return capture_ != nullptr ? capture_->trace.endNs() : 0;
}

void ScopeView::setCapture(const Capture* capture) {
    capture_ = capture;
    marks_ = {};
    liveSpanNs_.reset();
    following_ = true;
    view_.setWidth(width(), endNs());
    fit();
}

void ScopeView::captureGrew() {
    if (following_) {
        view_.end(endNs());
    }
    update();
}

void ScopeView::setBurstHigh(bool high) {
    style_.burstHigh = high;
    update();
}

void ScopeView::setAsRecorded(bool asRecorded) {
    style_.asRecorded = asRecorded;
    update();
}

void ScopeView::moved() {
    fitPending_ = false;
    following_ = view_.atEnd(endNs());
    update();
}

void ScopeView::fit() {
    const std::int64_t end = endNs();
    const std::int64_t start = capture_ != nullptr ? capture_->trace.firstNs() : 0;
    view_.fit(start, end, end);
    moved();
    fitPending_ = true;
}

void ScopeView::home() {
    view_.home(endNs());
    moved();
}

void ScopeView::end() {
    view_.end(endNs());
    following_ = true;
    fitPending_ = false;
    update();
}

void ScopeView::zoomAboutCentre(double factor) {
    zoomAbout(
        capture_ != nullptr ? zoomColumn(capture_->trace, view_, marks_) : view_.widthPx() / 2.0,
        factor);
}

void ScopeView::showLatest(std::int64_t spanNs) {
    const std::int64_t end = endNs();
    view_.fit(end - spanNs, end, std::max(end, spanNs));
    view_.end(end);
    liveSpanNs_ = spanNs;
    following_ = true;
    fitPending_ = false;
    update();
}

void ScopeView::zoomAbout(double x, double factor) {
    liveSpanNs_.reset();
    view_.zoomAbout(x, factor, endNs());
    moved();
}

void ScopeView::panPixels(double dx) {
    view_.panPixels(dx, endNs());
    moved();
}

void ScopeView::showSpan(std::int64_t startNs, std::int64_t endNsOfSpan) {
    view_.show(startNs, endNsOfSpan, endNs());
    moved();
}

QString ScopeView::describeColumn(double x) const {
    const double t = view_.timeAt(x);
    // The time to the resolution of a pixel, in the axis' units.
    const auto pixelNs = static_cast<std::int64_t>(
        std::pow(10.0, std::floor(std::log10(std::max(view_.nsPerPixel(), 1.0)))));
    QString text = QString::fromStdString(formatTime(static_cast<std::int64_t>(t), pixelNs));
    const Capture& capture = capture_ != nullptr ? *capture_ : emptyCapture();
    const std::size_t level = levelAt(capture.trace, view_, x);
    if (level != Trace::npos) {
        text += QStringLiteral("   ") + QString::fromStdString(describeLevel(capture, level));
    }
    const std::string between = describeCursors(marks_);
    if (!between.empty()) {
        text += QStringLiteral("   cursors ") + QString::fromStdString(between);
    }
    return text;
}

void ScopeView::paintEvent(QPaintEvent* /*event*/) {
    const Capture& capture = capture_ != nullptr ? *capture_ : emptyCapture();
    const Picture picture = draw(capture, view_, marks_, style_, height());
    QPainter painter(this);
    painter.setFont(font());
    paintPicture(painter, picture);
}

void ScopeView::resizeEvent(QResizeEvent* /*event*/) {
    const bool wasFollowing = following_;
    view_.setWidth(width(), endNs());
    if (liveSpanNs_ && wasFollowing) {
        showLatest(*liveSpanNs_);
    } else if (fitPending_) {
        fit();
    } else if (wasFollowing) {
        view_.end(endNs());
    }
}

void ScopeView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y();
    if (notches == 0) {
        return;
    }
    const double factor = std::pow(kZoomStep, -static_cast<double>(notches) / kWheelNotch);
    zoomAbout(event->position().x(), factor);
    event->accept();
}

void ScopeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragged_ = false;
        dragFrom_ = event->position().toPoint();
    } else if (event->button() == Qt::RightButton) {
        // Cursors A and B in turn: the time between them shows in the picture.
        const auto t = static_cast<std::int64_t>(view_.timeAt(event->position().x()));
        (nextCursorIsB_ ? marks_.cursorB : marks_.cursorA) = t;
        nextCursorIsB_ = !nextCursorIsB_;
        update();
        emit statusChanged(describeColumn(event->position().x()));
    }
}

void ScopeView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_) {
        const int dx = at.x() - dragFrom_.x();
        if (dragged_ || std::abs(dx) >= kClickSlopPx) {
            dragged_ = true;
            panPixels(-dx);
            dragFrom_ = at;
        }
    }
    emit statusChanged(describeColumn(at.x()));
}

void ScopeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    dragging_ = false;
    if (!dragged_ && capture_ != nullptr) {
        // A click chooses the level under it for measuring.
        const std::size_t level = levelAt(capture_->trace, view_, event->position().x());
        marks_.chosenLevel =
            level != Trace::npos ? std::optional<std::size_t>(level) : std::nullopt;
        update();
        emit statusChanged(describeColumn(event->position().x()));
    }
}

void ScopeView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomAboutCentre(1.0 / kZoomStep);
            break;
        case Qt::Key_Minus:
            zoomAboutCentre(kZoomStep);
            break;
        case Qt::Key_Left:
            panPixels(-kKeyPanFraction * view_.widthPx());
            break;
        case Qt::Key_Right:
            panPixels(kKeyPanFraction * view_.widthPx());
            break;
        case Qt::Key_Home:
            home();
            break;
        case Qt::Key_End:
            end();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace scope::qt
