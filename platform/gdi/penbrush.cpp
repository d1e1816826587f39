/*
 * Builds pens and brushes and returns them as handles made with new. The Create functions answer
 * input they refuse with a null handle; the constructors refuse nothing, but raise a pen's width
 * to at least 1 and keep the low 24 bits of a colour.
 */
#include "platform/gdi/penbrush.h"

#include "platform/gdi/bitmap.h"

#include <exception>

namespace win {

Pen::Pen(int style, int width, COLORREF color)
    : GdiObject(OBJ_PEN), style_(style), width_(width < 1 ? 1 : width), color_(color & 0xFFFFFF) {}

Brush::Brush() : GdiObject(OBJ_BRUSH), style_(BS_NULL) {}

Brush::Brush(COLORREF color) : GdiObject(OBJ_BRUSH), style_(BS_SOLID), color_(color & 0xFFFFFF) {}

Brush::Brush(const Bitmap& pattern)
    : GdiObject(OBJ_BRUSH), style_(BS_PATTERN), pattern_(pattern.Clone(32)) {}

// Defined here, where Bitmap is a complete type, as deleting the pattern requires.
Brush::~Brush() = default;

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    return new Pen(style, width, color);
}

HPEN CreatePenIndirect(const LOGPEN* logpen) {
    // Only the x of lopnWidth counts; y is ignored.
    return logpen ? CreatePen(static_cast<int>(logpen->lopnStyle), logpen->lopnWidth.x,
                              logpen->lopnColor)
                  : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return new Brush(color);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    if (!bitmap || bitmap->Width() == 0 || bitmap->Height() == 0)
        return nullptr;
    try {
        // Copying the bitmap can throw, which callers see as a null handle.
        return new Brush(*bitmap);
    } catch (const std::exception&) {
        return nullptr;
    }
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* logbrush) {
    if (!logbrush)
        return nullptr;
    switch (logbrush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(logbrush->lbColor);
    case BS_NULL:
        return new Brush();
    case BS_PATTERN:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(logbrush->lbHatch));
    default:
        return nullptr;
    }
}

} // namespace win
