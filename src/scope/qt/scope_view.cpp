// SPDX-License-Identifier: MIT
// The scope's trace view in Qt.
#include "scope/qt/scope_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "scope/qt/painter.h"

namespace scope::qt {

namespace {

constexpr int kWheelNotch = 120;  // QWheelEvent's units in one notch

}  // namespace

ScopeView::ScopeView(ViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(Layout::kMinimumHeightPx);
    setFont(scopeFont());
    model_.style().charWidthPx = charWidthOf(font());
}

QSize ScopeView::sizeHint() const {
    return {900, 240};
}

void ScopeView::setBurstHigh(bool high) {
    model_.style().burstHigh = high;
    update();
}

void ScopeView::setAsRecorded(bool asRecorded) {
    model_.style().asRecorded = asRecorded;
    update();
}

void ScopeView::key(ViewKey key) {
    model_.key(key);
    update();
}

void ScopeView::fit() {
    model_.fit();
    update();
}

void ScopeView::zoomAboutCentre(double factor) {
    model_.zoomAboutCentre(factor);
    update();
}

void ScopeView::tellColumn(double x) {
    emit statusChanged(QString::fromStdString(model_.describeColumn(x)));
}

void ScopeView::paintEvent(QPaintEvent* /*event*/) {
    const Picture picture = model_.picture(height());
    QPainter painter(this);
    painter.setFont(font());
    paintPicture(painter, picture);
}

void ScopeView::resizeEvent(QResizeEvent* /*event*/) {
    model_.setWidth(width());
}

void ScopeView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        return;
    }
    model_.wheel(event->position().x(), delta, kWheelNotch);
    update();
    event->accept();
}

void ScopeView::mousePressEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (event->button() == Qt::LeftButton) {
        model_.leftDown(x);
    } else if (event->button() == Qt::RightButton) {
        model_.rightDown(x);
        update();
        tellColumn(x);
    }
}

void ScopeView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (model_.dragging()) {
        model_.pointerMoved(x);
        update();
    }
    tellColumn(x);
}

void ScopeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !model_.dragging()) {
        return;
    }
    model_.leftUp(event->position().x());
    update();
    tellColumn(event->position().x());
}

void ScopeView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            key(ViewKey::ZoomIn);
            break;
        case Qt::Key_Minus:
            key(ViewKey::ZoomOut);
            break;
        case Qt::Key_Left:
            key(ViewKey::PanLeft);
            break;
        case Qt::Key_Right:
            key(ViewKey::PanRight);
            break;
        case Qt::Key_Home:
            key(ViewKey::Home);
            break;
        case Qt::Key_End:
            key(ViewKey::End);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

bool ScopeView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::string tip = model_.tooltipAt(help->pos().x());
        if (tip.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this);
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace scope::qt
