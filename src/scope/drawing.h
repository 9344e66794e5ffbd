// SPDX-License-Identifier: MIT
// What a view paints, toolkit-free: rectangles, then batches of lines (each batch one paint
// call), then texts with their anchors, in pixels of the view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scope {

// The view picks the actual colours; the model names what each one is for.
enum class Colour : std::uint8_t {
    Background,
    Axis,      // the time axis, its ticks and labels
    Grid,      // faint lines under the trace at the ticks
    Trace,     // the line's levels
    Lost,      // stretches the capture lost
    Box,       // a decoded bit or field
    BoxText,   // its label
    Protocol,  // the frame's box and the protocol's name
    Error,     // an error mark and its text
    Cursor,    // the two cursors and the time between them
    Chosen,    // the level chosen for measuring
};

// The colour each part is drawn in, as 0xRRGGBB, the same in every view.
std::uint32_t rgbOf(Colour colour);

struct Line {
    int x1, y1, x2, y2;
    friend bool operator==(const Line&, const Line&) = default;
};

struct LineBatch {
    Colour colour;
    std::vector<Line> lines;
};

struct Rect {
    int x, y, width, height;
    Colour fill;
    Colour edge;  // the same as fill: no outline
};

// Where a text stands against its point: x at its left, its middle or its right; y always
// at the middle of the text's height.
enum class Anchor : std::uint8_t { Left, Centre, Right };

struct Text {
    int x, y;
    Anchor anchor;
    Colour colour;
    std::string text;  // UTF-8
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rect> rects;
    std::vector<LineBatch> batches;
    std::vector<Text> texts;
};

}  // namespace scope
