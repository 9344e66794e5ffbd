// SPDX-License-Identifier: MIT
// A capture file's view drawn into a PNG picture.
#include "scope/qt/export.h"

#include <QImage>
#include <QString>
#include <stdexcept>

#include "capture/level.h"
#include "scope/arguments.h"
#include "scope/qt/painter.h"

namespace scope::qt {

void exportFile(const ExportOptions& options) {
    if (options.width < 1 || options.width > kLargestPictureSidePx || options.height < 1 ||
        options.height > kLargestPictureSidePx) {
        throw std::runtime_error("the picture's width and height must be 1 to " +
                                 std::to_string(kLargestPictureSidePx) + " pixels");
    }
    if (options.fromNs && options.toNs && *options.toNs <= *options.fromNs) {
        throw std::runtime_error("--to must come after --from");
    }
    Capture capture;
    LoadProgress progress;
    std::unique_ptr<capture::LevelStream> stream = openScopeFile(options.file, nullptr);
    loadCapture(*stream, capture, progress);
    const Viewport view = exportView(capture, options.width, options.fromNs, options.toNs);
    const QImage image = renderImage(capture, view, {}, {}, options.height);
    savePng(image, options.picture);
}

}  // namespace scope::qt
