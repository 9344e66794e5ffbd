// SPDX-License-Identifier: MIT
// The scope's colours, shared by its views so that their pictures match.
#include "scope/drawing.h"

namespace scope {

std::uint32_t rgbOf(Colour colour) {
    switch (colour) {
        case Colour::Background:
            return 0xFFFFFF;
        case Colour::Axis:
            return 0x404040;
        case Colour::Grid:
            return 0xE4E4E4;
        case Colour::Trace:
            return 0x137333;
        case Colour::Lost:
            return 0xF4C7C3;
        case Colour::Box:
            return 0xDCE8F7;
        case Colour::BoxText:
            return 0x1B2A3A;
        case Colour::Protocol:
            return 0x3D6199;
        case Colour::Error:
            return 0xD0021B;
        case Colour::Cursor:
            return 0xE08A00;
        case Colour::Chosen:
            return 0xFFF1A6;
    }
    return 0x000000;
}

}  // namespace scope
