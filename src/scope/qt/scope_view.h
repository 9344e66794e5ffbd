// SPDX-License-Identifier: MIT
// The scope's trace view in Qt: paints the model's picture, zooms with the wheel about the
// pointer and with + and -, pans by dragging and with the arrow keys, Home and End, and
// tells what lies under the pointer. A live view follows the newest level until the user
// moves away from the end.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "scope/scene.h"
#include "scope/viewport.h"

namespace scope::qt {

class ScopeView : public QWidget {
    Q_OBJECT

public:
    explicit ScopeView(QWidget* parent = nullptr);

    // The capture shown; not owned, and it must outlive the view or be replaced first.
    void setCapture(const Capture* capture);
    // The capture has grown (live): the view follows its end if it was there.
    void captureGrew();

    const Viewport& viewport() const { return view_; }
    const Marks& marks() const { return marks_; }
    const Style& style() const { return style_; }
    bool following() const { return following_; }

    void setBurstHigh(bool high);
    void setAsRecorded(bool asRecorded);
    void fit();
    void home();
    void end();
    // About the chosen level or a cursor where one is in view, else about the middle.
    void zoomAboutCentre(double factor);
    void zoomAbout(double x, double factor);
    void panPixels(double dx);
    void showSpan(std::int64_t startNs, std::int64_t endNs);
    // A live view: the last spanNs of the capture, following its end until the user zooms.
    void showLatest(std::int64_t spanNs);

    // The status bar's text for a column: the time there and the level under it.
    QString describeColumn(double x) const;

    QSize sizeHint() const override;

signals:
    void statusChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::int64_t endNs() const;
    void moved();  // after the user moved the view: follow only while at the end

    const Capture* capture_ = nullptr;
    Viewport view_;
    Marks marks_;
    Style style_;
    bool following_ = true;
    bool fitPending_ = true;
    std::optional<std::int64_t>
        liveSpanNs_;  // until the user moves it, the view shows the whole capture
    bool dragging_ = false;
    bool dragged_ = false;
    QPoint dragFrom_;
    bool nextCursorIsB_ = false;
};

}  // namespace scope::qt
