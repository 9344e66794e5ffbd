// SPDX-License-Identifier: MIT
// The window's layout, toolkit-free: the client area and the window's place, each control
// with its name, kind, caption and rectangle in twips (in tab order), Text1's font and the
// colours. The Qt view and the Win32 view both read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ui {

// Twips to pixels at dpi dots per inch, rounded to the nearest pixel: 1440 twips an inch, so
// 15 twips a pixel at 96 dpi (the device-independent pixels of the Qt view).
constexpr int twipsToPixels(int twips, int dpi) {
    return static_cast<int>((static_cast<long long>(twips) * dpi + 720) / 1440);
}
inline constexpr int kDeviceIndependentDpi = 96;

inline constexpr int kClientWidthTwips = 4965;
inline constexpr int kClientHeightTwips = 8220;
inline constexpr int kLeftTwips = 4185;
inline constexpr int kTopTwips = 3990;

enum class ControlKind { SingleLineField, MultiLineField, RadioButton, PushButton };

struct ControlLayout {
    const char* name;
    ControlKind kind;
    const char* caption;
    int leftTwips, topTwips, widthTwips, heightTwips;
};

// In tab order, which is also the order of creation.
inline constexpr std::array<ControlLayout, 6> kControls = {{
    {"Text1", ControlKind::SingleLineField, "Text1", 480, 840, 3855, 615},
    {"Option1", ControlKind::RadioButton, "COM1", 600, 1680, 1095, 255},
    {"Option2", ControlKind::RadioButton, "COM2", 2160, 1680, 1095, 255},
    {"Command1", ControlKind::PushButton, "Detail lesen", 480, 2520, 1335, 375},
    {"Text2", ControlKind::MultiLineField, "Text2", 480, 3000, 3855, 4935},
    {"Command2", ControlKind::PushButton, "RC5 starten", 480, 360, 1330, 370},
}};
// Where each control stands in kControls.
enum ControlIndex : std::size_t { kText1, kOption1, kOption2, kCommand1, kText2, kCommand2 };

// Text1's font; the other controls take the platform's own.
inline constexpr char kText1FontFamily[] = "MS Sans Serif";
inline constexpr int kText1PointSize = 12;

struct Colour {
    std::uint8_t red, green, blue;
};
// Behind the radio buttons, and behind both fields once a port is open.
inline constexpr Colour kOptionBackground{0xC0, 0xC0, 0xC0};
inline constexpr Colour kOpenFieldBackground{0xFF, 0xFF, 0xFF};

}  // namespace ui
