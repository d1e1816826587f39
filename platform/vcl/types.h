#pragma once
// Points, sizes and rectangles as the component classes take them, with their conversions to
// the drawing layer's types (same layout, the class library's field names).
#include "platform/gdi/wintypes.h"

namespace vcl {

struct TPoint {
    int X = 0;
    int Y = 0;
    constexpr bool operator==(const TPoint&) const = default;
    constexpr operator win::POINT() const { return win::POINT{X, Y}; }
};

struct TSize {
    int cx = 0;
    int cy = 0;
    constexpr bool operator==(const TSize&) const = default;
};

// Right and bottom are exclusive, as in the drawing layer.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr TPoint TopLeft() const { return TPoint{Left, Top}; }
    constexpr TPoint BottomRight() const { return TPoint{Right, Bottom}; }
    constexpr bool operator==(const TRect&) const = default;
    constexpr operator win::RECT() const { return win::RECT{Left, Top, Right, Bottom}; }
};

constexpr TPoint Point(int X, int Y) {
    return TPoint{X, Y};
}
constexpr TRect Rect(int Left, int Top, int Right, int Bottom) {
    return TRect{Left, Top, Right, Bottom};
}
// The rectangle of that size whose top-left corner is (Left, Top).
constexpr TRect Bounds(int Left, int Top, int Width, int Height) {
    return TRect{Left, Top, Left + Width, Top + Height};
}
constexpr TRect ToTRect(const win::RECT& R) {
    return TRect{R.left, R.top, R.right, R.bottom};
}
constexpr TPoint ToTPoint(const win::POINT& P) {
    return TPoint{P.x, P.y};
}

} // namespace vcl
