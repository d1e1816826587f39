#pragma once
// Regions: sets of pixels kept as y-x banded rectangles, and the region functions.
//
// A region is a list of non-overlapping rectangles sorted by top, then left. Rectangles that share
// a top share a bottom (they form a band); within a band they neither overlap nor touch; two
// vertically adjoining bands never have the same horizontal spans (they would be one band). So two
// regions holding the same pixels have the same rectangle list, and EqualRgn compares the lists.
#include "platform/gdi/gdiobject.h"

#include <span>
#include <vector>

namespace win {

// A horizontal run of pixels x0..x1-1 on row y.
struct RegionSpan {
    LONG y = 0;
    LONG x0 = 0;
    LONG x1 = 0;
};

class Region : public GdiObject {
public:
    Region();
    // The rectangle's pixels; a rectangle given with left > right or top > bottom is put in order.
    explicit Region(const RECT& rect);
    Region(const Region& other) = default;
    Region(Region&& other) noexcept = default;
    Region& operator=(const Region& other) = default;
    Region& operator=(Region&& other) noexcept = default;

    // The union of any rectangles (they may overlap) or spans (any order).
    static Region FromRects(std::span<const RECT> rects);
    static Region FromSpans(std::vector<RegionSpan> spans);
    // The pixels of CreateRoundRectRgn and CreateEllipticRgn (see there).
    static Region RoundRect(int left, int top, int right, int bottom, int width, int height);
    static Region Ellipse(int left, int top, int right, int bottom);
    // Mode is RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF or RGN_COPY (a copy of a).
    static Region Combine(const Region& a, const Region& b, int mode);

    bool IsEmpty() const { return rects_.empty(); }
    // The bounding rectangle; all zeroes when empty.
    const RECT& Box() const { return box_; }
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Complexity() const;
    const std::vector<RECT>& Rects() const { return rects_; }
    bool Contains(int x, int y) const;
    // Whether any pixel of rect is in the region.
    bool Intersects(const RECT& rect) const;

    void Offset(int dx, int dy);
    void Assign(const RECT& rect);

    Region Union(const Region& other) const { return Combine(*this, other, RGN_OR); }
    Region Intersect(const Region& other) const { return Combine(*this, other, RGN_AND); }
    Region Subtract(const Region& other) const { return Combine(*this, other, RGN_DIFF); }
    Region Xor(const Region& other) const { return Combine(*this, other, RGN_XOR); }
    // The pixels of the region that lie within width pixels horizontally or height pixels
    // vertically of a pixel outside it (the band that FrameRgn paints).
    Region Border(int width, int height) const;

    bool operator==(const Region& other) const;

private:
    friend class BandWriter;
    void UpdateBox();
    std::vector<RECT> rects_;
    RECT box_{};
};

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// As the platform makes it: the region covers left..right-2 and top..bottom-2 (the right and
// bottom edges are excluded once more than for a rectangle region), and its corners are cut along
// the pixels of an ellipse of width x height pixels (clamped to the rectangle); with a corner
// ellipse narrower or lower than 2 pixels it is that plain rectangle.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
// The round rectangle whose corner ellipse is the whole rectangle.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
// dst := src1 <mode> src2 (dst may be either source). Returns the complexity of dst, or ERROR.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);

namespace detail {
// For an ellipse of width x height pixels (both at least 1), the number of pixels left out at
// the left (and, mirrored, the right) end of each row, top row first: the pixels that an ellipse
// drawing of that size covers, its outline included.
std::vector<int> EllipseRowInsets(int width, int height);
} // namespace detail

} // namespace win
