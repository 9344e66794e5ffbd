// SPDX-License-Identifier: MIT
// The scope's drawing steps painted with GDI: rectangles, each batch of lines in one
// PolyPolyline call, then the texts; a capture drawn into a bitmap in memory, and that
// bitmap written as a PNG picture through the Windows Imaging Component.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scope/drawing.h"
#include "scope/scene.h"

namespace scope::win32 {

// The font the scope writes in, at a DPI; the caller deletes it.
HFONT createScopeFont(UINT dpi);
// The widest average character of the font selected into dc, for the model's layout.
int charWidthOf(HDC dc);

void paintPicture(HDC dc, const Picture& picture);

// A picture in memory: 32-bit pixels, top row first, 0x00RRGGBB.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
};

Pixels renderPixels(const Capture& capture, const Viewport& view, const Marks& marks, Style style,
                    int heightPx);

// Writes the pixels as a PNG picture: encoded in memory through WIC, then written through
// saving::SafeFile (its rules for the target hold). Throws std::runtime_error (or
// saving::WriteError) saying why not.
void savePng(const Pixels& pixels, const std::wstring& path);

}  // namespace scope::win32
