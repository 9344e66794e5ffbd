// SPDX-License-Identifier: MIT
// The scope's drawing steps painted with GDI, and pictures written through WIC.
#include "scope/win32/gdi_painter.h"

#include <wincodec.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "saving/safe_file.h"

#include "portlines/wide_text.h"

namespace scope::win32 {

namespace {

constexpr int kFontPixelsAt96 = 11;

COLORREF colourOf(Colour colour) {
    const std::uint32_t rgb = rgbOf(colour);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Releases a COM interface at the end of a scope.
template <typename T>
struct Com {
    T* p = nullptr;
    ~Com() {
        if (p != nullptr) {
            p->Release();
        }
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

void check(HRESULT result, const char* what) {
    if (FAILED(result)) {
        throw std::runtime_error(std::string(what) + " failed (HRESULT " +
                                 std::to_string(static_cast<unsigned long>(result)) + ")");
    }
}

}  // namespace

HFONT createScopeFont(UINT dpi) {
    return CreateFontW(-MulDiv(kFontPixelsAt96, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI), 0,
                       0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS,
                       L"Segoe UI");
}

int charWidthOf(HDC dc) {
    SIZE zero{};
    GetTextExtentPoint32W(dc, L"0", 1, &zero);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return std::max<int>(zero.cx, metrics.tmAveCharWidth);
}

void paintPicture(HDC dc, const Picture& picture) {
    const RECT all{0, 0, picture.width, picture.height};
    HBRUSH background = CreateSolidBrush(colourOf(Colour::Background));
    FillRect(dc, &all, background);
    DeleteObject(background);
    for (const Rect& r : picture.rects) {
        const RECT box{r.x, r.y, r.x + r.width, r.y + r.height};
        HBRUSH fill = CreateSolidBrush(colourOf(r.fill));
        FillRect(dc, &box, fill);
        DeleteObject(fill);
        if (r.edge != r.fill) {
            HBRUSH edge = CreateSolidBrush(colourOf(r.edge));
            FrameRect(dc, &box, edge);
            DeleteObject(edge);
        }
    }
    std::vector<POINT> points;
    std::vector<DWORD> counts;
    for (const LineBatch& batch : picture.batches) {
        if (batch.lines.empty()) {
            continue;
        }
        points.clear();
        counts.clear();
        for (const Line& l : batch.lines) {
            // GDI leaves a line's last pixel out; Qt draws it: one pixel further, the same
            // pixels in both views.
            const int dx = l.x2 > l.x1 ? 1 : l.x2 < l.x1 ? -1 : 0;
            const int dy = l.y2 > l.y1 ? 1 : l.y2 < l.y1 ? -1 : 0;
            points.push_back({l.x1, l.y1});
            points.push_back({l.x2 + dx, l.y2 + (dx == 0 && dy == 0 ? 1 : dy)});
            counts.push_back(2);
        }
        HPEN pen = CreatePen(PS_SOLID, 1, colourOf(batch.colour));
        HGDIOBJ old = SelectObject(dc, pen);
        PolyPolyline(dc, points.data(), counts.data(), static_cast<DWORD>(counts.size()));
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    for (const Text& t : picture.texts) {
        const std::wstring text = portlines::widen(t.text);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        int x = t.x;
        if (t.anchor == Anchor::Centre) {
            x -= size.cx / 2;
        } else if (t.anchor == Anchor::Right) {
            x -= size.cx;
        }
        SetTextColor(dc, colourOf(t.colour));
        TextOutW(dc, x, t.y - metrics.tmHeight / 2, text.c_str(), static_cast<int>(text.size()));
    }
}

Pixels renderPixels(const Capture& capture, const Viewport& view, const Marks& marks, Style style,
                    int heightPx) {
    Pixels pixels;
    pixels.width = view.widthPx();
    pixels.height = std::max(heightPx, 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pixels.width;
    info.bmiHeader.biHeight = -pixels.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        DeleteDC(dc);
        throw std::runtime_error("no memory for a picture of " + std::to_string(pixels.width) +
                                 " by " + std::to_string(pixels.height) + " pixels");
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = createScopeFont(USER_DEFAULT_SCREEN_DPI);
    HGDIOBJ oldFont = SelectObject(dc, font);
    style.charWidthPx = charWidthOf(dc);
    paintPicture(dc, draw(capture, view, marks, style, pixels.height));
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    pixels.rgb.assign(source, source + static_cast<std::size_t>(pixels.width) *
                                           static_cast<std::size_t>(pixels.height));
    for (std::uint32_t& p : pixels.rgb) {
        p &= 0x00FFFFFFU;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

void savePng(const Pixels& pixels, const std::wstring& path) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool uninit = SUCCEEDED(init);
    try {
        Com<IWICImagingFactory> factory;
        check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())),
              "the imaging component");
        // Encoded into memory, then written through the safe writer: WIC would write over
        // the file in place.
        Com<IStream> stream;
        check(CreateStreamOnHGlobal(nullptr, TRUE, stream.out()), "a stream in memory");
        Com<IWICBitmapEncoder> encoder;
        check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out()),
              "the PNG encoder");
        check(encoder->Initialize(stream.p, WICBitmapEncoderNoCache), "the PNG encoder");
        Com<IWICBitmapFrameEncode> frame;
        check(encoder->CreateNewFrame(frame.out(), nullptr), "a picture frame");
        check(frame->Initialize(nullptr), "a picture frame");
        check(frame->SetSize(static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height)),
              "the picture's size");
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        check(frame->SetPixelFormat(&format), "the pixel format");
        const UINT stride = static_cast<UINT>(pixels.width) * 4;
        std::vector<std::uint32_t> copy = pixels.rgb;
        check(frame->WritePixels(static_cast<UINT>(pixels.height), stride,
                                 stride * static_cast<UINT>(pixels.height),
                                 reinterpret_cast<BYTE*>(copy.data())),
              "writing the pixels");
        check(frame->Commit(), "the picture frame");
        check(encoder->Commit(), "the picture");
        STATSTG size{};
        check(stream->Stat(&size, STATFLAG_NONAME), "the picture's size");
        HGLOBAL memory = nullptr;
        check(GetHGlobalFromStream(stream.p, &memory), "the picture in memory");
        const void* bytes = GlobalLock(memory);
        if (bytes == nullptr) {
            throw std::runtime_error("the picture in memory cannot be read");
        }
        try {
            saving::writeWholeFile(
                std::filesystem::path(path),
                std::string_view(static_cast<const char*>(bytes),
                                 static_cast<std::size_t>(size.cbSize.QuadPart)));
        } catch (...) {
            GlobalUnlock(memory);
            throw;
        }
        GlobalUnlock(memory);
    } catch (...) {
        if (uninit) {
            CoUninitialize();
        }
        throw;
    }
    if (uninit) {
        CoUninitialize();
    }
}

}  // namespace scope::win32
