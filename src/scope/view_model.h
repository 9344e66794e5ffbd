// SPDX-License-Identifier: MIT
// What the scope's trace view does with the mouse and the keys, without a toolkit: the
// stretch shown, the cursors and the chosen level, dragging, and following a live capture's
// end; the same for the Qt and the Win32 window, which only turn their events into these
// calls and draw the picture it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "scope/drawing.h"
#include "scope/scene.h"
#include "scope/viewport.h"

namespace scope {

// The keys the trace view answers.
enum class ViewKey : std::uint8_t { ZoomIn, ZoomOut, PanLeft, PanRight, Home, End };

class ViewModel {
public:
    static constexpr double kKeyPanFraction = 0.1;  // an arrow key moves a tenth of the view
    static constexpr int kClickSlopPx = 3;  // a press that moves less is a click, not a drag

    explicit ViewModel(const Capture& capture);

    // A new capture: the marks go, the view fits it, or (live) shows its last liveSpanNs and
    // follows its end. It must outlive the model or be replaced first.
    void setCapture(const Capture& capture, std::optional<std::int64_t> liveSpanNs);
    // The capture grew: the view stays at its end if it was there.
    void captureGrew();
    // The view's width changed; a fitted view fits again, a following one stays at the end.
    void setWidth(int widthPx);

    void fit();
    void home();
    void end();
    // About the chosen level or a cursor where one is in view, else about the middle.
    void zoomAboutCentre(double factor);
    void zoomAbout(double x, double factor);
    // A wheel turned by delta at column x, deltaPerNotch of it one notch (zooming in when up).
    void wheel(double x, int delta, int deltaPerNotch);
    void panPixels(double dx);
    void showSpan(std::int64_t startNs, std::int64_t endNs);
    void key(ViewKey key);

    // The left button drags the view; a press that barely moves chooses the level under it.
    void leftDown(double x);
    void pointerMoved(double x);
    void leftUp(double x);
    // The right button sets cursors A and B in turn.
    void rightDown(double x);

    // The status line for the pointer at column x: the time there, the level under it, the
    // time between the cursors, the reasons of the frames there.
    std::string describeColumn(double x) const;
    // The tooltip for the pointer at column x: every reason of the frames there, a line each;
    // empty where there is none.
    std::string tooltipAt(double x) const;
    // The status line after the view moved: its span and the time a column covers.
    std::string describeView() const;

    Picture picture(int heightPx) const;

    const Viewport& viewport() const { return view_; }
    const Marks& marks() const { return marks_; }
    const Style& style() const { return style_; }
    Style& style() { return style_; }
    bool following() const { return following_; }
    bool dragging() const { return dragging_; }
    // How many times the view or the marks changed: a window repaints when it grew.
    std::uint64_t changes() const { return changes_; }

private:
    std::int64_t endNs() const { return capture_->trace.endNs(); }
    void showLatest(std::int64_t spanNs);
    void moved();  // after the user moved the view: follow only while at the end
    void changed() { ++changes_; }

    const Capture* capture_;
    Viewport view_;
    Marks marks_;
    Style style_;
    bool following_ = true;
    bool fitPending_ = true;
    std::optional<std::int64_t> liveSpanNs_;  // until the user zooms, a live view's span
    bool dragging_ = false;
    bool dragged_ = false;
    double dragFrom_ = 0.0;
    bool nextCursorIsB_ = false;
    std::uint64_t changes_ = 0;
};

}  // namespace scope
