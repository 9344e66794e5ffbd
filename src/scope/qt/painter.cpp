// SPDX-License-Identifier: MIT
// The scope's drawing steps painted with QPainter.
#include "scope/qt/painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontMetrics>
#include <QLine>
#include <QString>
#include <QVector>
#include <stdexcept>
#include <string_view>

#include "saving/safe_file.h"

namespace scope::qt {

namespace {

QColor colourOf(Colour colour) {
    return QColor::fromRgb(static_cast<QRgb>(rgbOf(colour)));
}

}  // namespace

QFont scopeFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

int charWidthOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The digits and the letters of the labels: the widest of them is what a label needs.
    return std::max(metrics.horizontalAdvance(QLatin1Char('0')), metrics.averageCharWidth());
}

void paintPicture(QPainter& painter, const Picture& picture) {
    painter.fillRect(0, 0, picture.width, picture.height, colourOf(Colour::Background));
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Rect& r : picture.rects) {
        painter.fillRect(r.x, r.y, r.width, r.height, colourOf(r.fill));
        if (r.edge != r.fill) {
            painter.setPen(colourOf(r.edge));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r.x, r.y, r.width - 1, r.height - 1);
        }
    }
    QVector<QLine> lines;
    for (const LineBatch& batch : picture.batches) {
        if (batch.lines.empty()) {
            continue;
        }
        lines.clear();
        lines.reserve(static_cast<qsizetype>(batch.lines.size()));
        for (const Line& l : batch.lines) {
            lines.append(QLine(l.x1, l.y1, l.x2, l.y2));
        }
        painter.setPen(QPen(colourOf(batch.colour), 0));
        painter.drawLines(lines);
    }
    const QFontMetrics metrics(painter.font());
    for (const Text& t : picture.texts) {
        const QString text = QString::fromStdString(t.text);
        const int width = metrics.horizontalAdvance(text);
        int x = t.x;
        if (t.anchor == Anchor::Centre) {
            x -= width / 2;
        } else if (t.anchor == Anchor::Right) {
            x -= width;
        }
        painter.setPen(colourOf(t.colour));
        painter.drawText(x, t.y + (metrics.ascent() - metrics.descent()) / 2, text);
    }
}

QImage renderImage(const Capture& capture, const Viewport& view, const Marks& marks, Style style,
                   int heightPx) {
    QImage image(view.widthPx(), std::max(heightPx, 1), QImage::Format_RGB32);
    const QFont font = scopeFont();
    style.charWidthPx = charWidthOf(font);
    const Picture picture = draw(capture, view, marks, style, image.height());
    QPainter painter(&image);
    painter.setFont(font);
    paintPicture(painter, picture);
    return image;
}

void savePng(const QImage& image, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        throw std::runtime_error(path + ": the picture cannot be made into a PNG");
    }
    saving::writeWholeFile(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace scope::qt
