#pragma once
// Pens and brushes.
#include "platform/gdi/gdiobject.h"

#include <cstdint>
#include <memory>

namespace win {

// Pen styles. Dashed and dotted styles apply to pens one pixel wide; wider ones draw solid.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_PATTERN = 3;

struct LOGPEN {
    UINT lopnStyle = PS_SOLID;
    POINT lopnWidth{};
    COLORREF lopnColor = 0;
};

struct LOGBRUSH {
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    // For BS_PATTERN: the HBITMAP.
    uintptr_t lbHatch = 0;
};

class Pen : public GdiObject {
public:
    // A width below 1 is a one-pixel pen.
    Pen(int style, int width, COLORREF color);
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Color() const { return color_; }

private:
    int style_;
    int width_;
    COLORREF color_;
};

class Brush : public GdiObject {
public:
    // A null (hollow) brush: it paints nothing.
    Brush();
    explicit Brush(COLORREF color);
    // A brush that tiles a copy of the bitmap, aligned to the device context's brush origin.
    explicit Brush(const Bitmap& pattern);
    ~Brush() override;
    UINT Style() const { return style_; }
    COLORREF Color() const { return color_; }
    // The 32-bit pattern of a BS_PATTERN brush.
    const Bitmap* Pattern() const { return pattern_.get(); }

private:
    UINT style_;
    COLORREF color_ = 0;
    std::unique_ptr<Bitmap> pattern_;
};

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* logpen);
HBRUSH CreateSolidBrush(COLORREF color);
// The brush keeps its own copy: the bitmap may be deleted afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* logbrush);

} // namespace win
