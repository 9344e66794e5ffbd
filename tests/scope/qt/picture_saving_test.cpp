// SPDX-License-Identifier: MIT
// The scope's pictures saved through the safe writer: every kind of target, and the PNG
// whole.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "scope/qt/painter.h"
#include "support/target_kinds.h"

namespace {

QImage picture() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 40; x += 2) {
        image.setPixel(x, 10, qRgb(0, 0, 200));
    }
    return image;
}

TEST(PictureSaving, EveryKindOfTarget) {
    const QImage image = picture();
    const tarvik_test::TargetKindsReport report = tarvik_test::checkTargetKinds(
        {".png", [&image](const std::string& path) { scope::qt::savePng(image, path); },
         [&image](const std::string& path) {
             const QImage back(QString::fromStdString(path), "PNG");
             return back.convertToFormat(QImage::Format_RGB32) == image;
         }});
    EXPECT_TRUE(report.failures.empty()) << report.text();
}

}  // namespace
