// SPDX-License-Identifier: MIT
// The scope's drawing steps painted with QPainter: rectangles, each batch of lines in one
// drawLines call, then the texts; and a capture drawn into an image without a window.
#pragma once

#include <QImage>
#include <QPainter>
#include <string>

#include "scope/drawing.h"
#include "scope/scene.h"

namespace scope::qt {

void paintPicture(QPainter& painter, const Picture& picture);

// The font the scope writes in, and its average character width for the model's layout.
QFont scopeFont();
int charWidthOf(const QFont& font);

QImage renderImage(const Capture& capture, const Viewport& view, const Marks& marks, Style style,
                   int heightPx);

// The picture encoded as PNG in memory, then written through saving::SafeFile (its rules for
// the target hold). Throws std::runtime_error, saving::WriteError, saying why.
void savePng(const QImage& image, const std::string& path);

}  // namespace scope::qt
