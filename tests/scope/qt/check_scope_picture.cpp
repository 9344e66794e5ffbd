// SPDX-License-Identifier: MIT
// Reads a picture that tarvik-scope --export wrote and checks it as a person would look at
// it: how many edges cross the trace's middle, and whether an error mark is there.
//
// Usage: check_scope_picture PICTURE MIN_EDGES MAX_EDGES ERROR_MARK(0|1)
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "picture_reading.h"
#include "scope/drawing.h"
#include "scope/scene.h"

namespace {

using scope_test::rgb;
using scope_test::runsAlong;

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: check_scope_picture PICTURE MIN_EDGES MAX_EDGES ERROR(0|1)\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "check_scope_picture: %s is no picture\n", argv[1]);
        return 1;
    }
    const scope::Layout layout(image.height());
    const int edges =
        runsAlong(image, layout.band(scope::Row::Trace).middle(), rgb(scope::Colour::Trace));
    const int marks =
        runsAlong(image, layout.band(scope::Row::Protocol).middle(), rgb(scope::Colour::Error));
    std::printf("%s: %dx%d, %d edges along the trace, %d error marks\n", argv[1], image.width(),
                image.height(), edges, marks);
    const bool edgesRight = edges >= std::atoi(argv[2]) && edges <= std::atoi(argv[3]);
    const bool marksRight = (marks > 0) == (std::atoi(argv[4]) != 0);
    return edgesRight && marksRight ? 0 : 1;
}
