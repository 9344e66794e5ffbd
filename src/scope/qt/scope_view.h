// SPDX-License-Identifier: MIT
// The scope's trace view in Qt: turns the wheel, the buttons and the keys into the view
// model's calls and paints the picture it gives; what lies under the pointer goes to the
// status bar.
#pragma once

#include <QString>
#include <QWidget>

#include "scope/scene.h"
#include "scope/view_model.h"
#include "scope/viewport.h"

namespace scope::qt {

class ScopeView : public QWidget {
    Q_OBJECT

public:
    // The model must outlive the view.
    explicit ScopeView(ViewModel& model, QWidget* parent = nullptr);

    const ViewModel& model() const { return model_; }
    const Viewport& viewport() const { return model_.viewport(); }
    const Marks& marks() const { return model_.marks(); }
    const Style& style() const { return model_.style(); }
    bool following() const { return model_.following(); }

    void setBurstHigh(bool high);
    void setAsRecorded(bool asRecorded);
    // A menu's or a key's move of the view, then a repaint.
    void key(ViewKey key);
    void fit();
    void zoomAboutCentre(double factor);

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
    bool event(QEvent* event) override;  // the tooltip for what lies under the pointer

private:
    void tellColumn(double x);

    ViewModel& model_;
};

}  // namespace scope::qt
