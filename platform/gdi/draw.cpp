/*
 * Turns shapes, lines and pixels given in logical coordinates into regions of device pixels and
 * paints them on a device context. Each drawing call shifts its input by the viewport origin,
 * builds one or more Regions and hands them to PaintRegion, which applies the clip and the raster
 * operation. One-pixel outlines and straight lines are walked pixel by pixel into a PenPixels,
 * which PaintPen then paints, while curves take their outline from Region::Border. Pen, brush,
 * background and fill mode come from the DC's current state; LineTo is the one call here that
 * changes that state, by moving the current position.
 */
#include "platform/gdi/draw.h"

#include "platform/gdi/penbrush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace win {

namespace {

using Fill = DeviceContext::Fill;
// The index bytes (bits 16 to 23) of PATCOPY and PATINVERT, the form in which PaintRegion takes an
// operation.
constexpr BYTE kPatCopy = 0xF0;
constexpr BYTE kPatInvert = 0x5A;

// One repeat of a dash pattern: runs in pixels, alternately on and off, starting with on. The
// total must equal the sum of the runs, because AddPenPixel reduces its position modulo the total
// and then walks the runs with no other bound.
struct Dashes {
    int count;
    int lengths[6];
    int total;
};

// The on and off runs of the styled one-pixel pens.
const Dashes* DashesOf(int style) {
    static const Dashes dash{2, {18, 6}, 24};
    static const Dashes dot{2, {3, 3}, 6};
    static const Dashes dashDot{4, {9, 6, 3, 6}, 24};
    static const Dashes dashDotDot{6, {9, 3, 3, 3, 3, 3}, 24};
    switch (style) {
    case PS_DASH:
        return &dash;
    case PS_DOT:
        return &dot;
    case PS_DASHDOT:
        return &dashDot;
    case PS_DASHDOTDOT:
        return &dashDotDot;
    // Null means that the line has no gaps; AddPenPixel then sets every pixel.
    default:
        return nullptr;
    }
}

// The pixels a pen sets along lines: those in the dashes, and those in the gaps between them
// (which an opaque background fills with the background colour).
struct PenPixels {
    std::vector<RegionSpan> on;
    std::vector<RegionSpan> off;
    // Pixels placed so far with a styled pen. It carries on from one AddLine to the next, so
    // dashes run round corners instead of starting afresh on each side.
    int phase = 0;
};

// Adds what the pen leaves at one point of a line. A wide pen stamps a w x w square and ignores
// the dash style; a one-pixel pen adds a single pixel to the on or the off list.
void AddPenPixel(const Pen& pen, PenPixels& out, LONG x, LONG y) {
    const int w = pen.Width();
    if (w > 1) {
        // The division rounds down, so an even width reaches one pixel further left and up: at x =
        // 10, width 3 covers 9 to 11 and width 2 covers 9 to 10.
        const LONG x0 = x - w / 2, y0 = y - w / 2;
        for (int i = 0; i < w; ++i)
            out.on.push_back(RegionSpan{y0 + i, x0, x0 + w});
        return;
    }
    const Dashes* d = DashesOf(pen.Style());
    if (!d) {
        out.on.push_back(RegionSpan{y, x, x + 1});
        return;
    }
    // Finds the run that holds this pixel; even runs are on, odd ones off. With the dot pattern
    // {3, 3}, phase 10 gives pos 4, which passes the first run and leaves k = 1, a gap.
    int pos = out.phase++ % d->total, k = 0;
    while (pos >= d->lengths[k]) {
        pos -= d->lengths[k];
        ++k;
    }
    (k % 2 == 0 ? out.on : out.off).push_back(RegionSpan{y, x, x + 1});
}

// The line's pixels from a to b, b left out (it is where the next line starts).
void AddLine(const Pen& pen, PenPixels& out, POINT a, POINT b) {
    // Integer error stepping (Bresenham), with dy kept negative so that one error term serves both
    // axes and all directions. From (0, 0) to (3, 1) it sets (0, 0), (1, 0) and (2, 1). When a
    // equals b nothing is added.
    const LONG dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const LONG sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    LONG err = dx + dy, x = a.x, y = a.y;
    while (x != b.x || y != b.y) {
        AddPenPixel(pen, out, x, y);
        // Taken once, before either step, because both tests must see the same error even when the
        // first has already changed err.
        const LONG e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Moves the spans out of px, so a PenPixels can be painted once and not reused. Gaps stay
// untouched unless the background mode is OPAQUE.
void PaintPen(HDC hdc, const Pen& pen, PenPixels& px) {
    hdc->PaintRegion(Region::FromSpans(std::move(px.on)), hdc->SolidFill(pen.Color()), kPatCopy);
    if (!px.off.empty() && hdc->St().bkMode == OPAQUE)
        hdc->PaintRegion(Region::FromSpans(std::move(px.off)), hdc->SolidFill(hdc->St().bkColor),
                         kPatCopy);
}

bool IsNullPen(const Pen* pen) {
    return !pen || pen->Style() == PS_NULL;
}

// Puts the corners in order and converts them to device coordinates. The mapping only shifts, so
// the order still holds afterwards.
RECT DeviceRect(HDC hdc, int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const POINT a = hdc->ToDevice(left, top), b = hdc->ToDevice(right, bottom);
    return RECT{a.x, a.y, b.x, b.y};
}

// The rectangle a pen's outline covers for a figure bounded by r.
RECT PenOuter(const RECT& r, const Pen& pen) {
    const int w = pen.Width();
    if (w == 1 || pen.Style() == PS_INSIDEFRAME)
        return r;
    // The outline runs through the pixels left and right - 1, and a band of w pixels is centred on
    // each. For 0..10 and width 3 this gives -1..11: bands on pixels -1 to 1 and 8 to 10.
    return RECT{r.left - w / 2, r.top - w / 2, r.right - 1 - w / 2 + w, r.bottom - 1 - w / 2 + w};
}

// Fills the inside of a curved figure with the brush and its border with the pen.
void PaintFigure(HDC hdc, const Region& shape, const Pen& pen) {
    // The border is taken from inside the shape and cut out of the filled part, so the brush and
    // the pen never paint the same pixel.
    const Region border = shape.Border(pen.Width(), pen.Width());
    hdc->PaintRegion(shape.Subtract(border), hdc->BrushFill(hdc->St().brush), kPatCopy);
    hdc->PaintRegion(border, hdc->SolidFill(pen.Color()), kPatCopy);
}

// Scan conversion: for each row, finds where the edges cross it, sorts the crossings by x and
// turns them into spans according to the fill mode. The edge from the last point back to the first
// is implied. Fewer than three points enclose nothing.
Region PolygonRegion(const std::vector<POINT>& pts, int mode) {
    std::vector<RegionSpan> spans;
    if (pts.size() < 3)
        return Region();
    LONG minY = pts[0].y, maxY = pts[0].y;
    for (const POINT& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    std::vector<std::pair<double, int>> xs;
    // Vertices lie on pixel centres, as the outline's do: row y is sampled at the vertices' y,
    // and a pixel is inside when its x lies in [from, to).
    for (LONG y = minY; y < maxY; ++y) {
        xs.clear();
        for (size_t i = 0; i < pts.size(); ++i) {
            const POINT a = pts[i], b = pts[(i + 1) % pts.size()];
            if (a.y == b.y)
                continue;
            // An edge owns its upper end but not its lower one, so a vertex where two edges meet
            // going down counts once, not twice. This keeps the number of crossings in a row even,
            // which the pairing below relies on.
            if (y < std::min(a.y, b.y) || y >= std::max(a.y, b.y))
                continue;
            const double x = a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y);
            // The second value is the edge's direction, 1 going down and -1 going up, for the
            // winding count.
            xs.emplace_back(x, b.y > a.y ? 1 : -1);
        }
        std::sort(xs.begin(), xs.end());
        auto add = [&](double from, double to) {
            // Rounding both ends up gives the half-open rule: crossings at 2.3 and 5.0 fill pixels
            // 3 and 4. Spans that hold no pixel are dropped.
            const LONG x0 = static_cast<LONG>(std::ceil(from));
            const LONG x1 = static_cast<LONG>(std::ceil(to));
            if (x1 > x0)
                spans.push_back(RegionSpan{y, x0, x1});
        };
        if (mode == WINDING) {
            // A span opens when the count leaves zero and closes when it returns to zero, so areas
            // enclosed twice in the same direction stay filled.
            int winding = 0;
            double start = 0;
            for (const auto& [x, dir] : xs) {
                const int before = winding;
                winding += dir;
                if (before == 0 && winding != 0)
                    start = x;
                else if (before != 0 && winding == 0)
                    add(start, x);
            }
        } else {
            // Alternate mode fills between the first and second crossing, the third and fourth,
            // and so on, leaving doubly enclosed areas empty.
            for (size_t k = 0; k + 1 < xs.size(); k += 2)
                add(xs[k].first, xs[k + 1].first);
        }
    }
    return Region::FromSpans(std::move(spans));
}

// The figure's outline region for Ellipse and Arc.
Region EllipseShape(const RECT& r, const Pen& pen) {
    const RECT o = PenOuter(r, pen);
    // The extra pixel at the right and bottom makes up for the one by which the null-pen figures,
    // built from the plain rectangle, fall short.
    return Region::Ellipse(o.left, o.top, o.right + 1, o.bottom + 1);
}

} // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush)
        return 0;
    // An empty or reversed rectangle succeeds without drawing; unlike Rectangle, the corners are
    // not swapped.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    const POINT a = hdc->ToDevice(rect->left, rect->top),
                b = hdc->ToDevice(rect->right, rect->bottom);
    hdc->PaintRegion(Region(RECT{a.x, a.y, b.x, b.y}), hdc->BrushFill(brush), kPatCopy);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush)
        return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    const POINT a = hdc->ToDevice(rect->left, rect->top),
                b = hdc->ToDevice(rect->right, rect->bottom);
    const Region outer(RECT{a.x, a.y, b.x, b.y});
    // The clamp keeps the inner rectangle from turning inside out: for a rectangle one or two
    // pixels wide it becomes empty, and the frame covers everything.
    const Region inner(
        RECT{a.x + 1, a.y + 1, std::max(a.x + 1, b.x - 1), std::max(a.y + 1, b.y - 1)});
    hdc->PaintRegion(outer.Subtract(inner), hdc->BrushFill(brush), kPatCopy);
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc)
        return 0;
    const RECT r = DeviceRect(hdc, left, top, right, bottom);
    const Pen* pen = hdc->St().pen;
    const Fill brush = hdc->BrushFill(hdc->St().brush);
    if (IsNullPen(pen)) {
        hdc->PaintRegion(Region(RECT{r.left, r.top, r.right - 1, r.bottom - 1}), brush, kPatCopy);
        return 1;
    }
    if (pen->Width() > 1) {
        // The outer rectangle already allows for the pen's position, so the band is always w
        // pixels inward from it. If the bands meet, the clamped inner rectangle is empty and the
        // pen covers the whole figure.
        const RECT outer = PenOuter(r, *pen);
        const int w = pen->Width();
        const Region inner(RECT{outer.left + w, outer.top + w,
                                std::max(outer.left + w, outer.right - w),
                                std::max(outer.top + w, outer.bottom - w)});
        hdc->PaintRegion(inner, brush, kPatCopy);
        hdc->PaintRegion(Region(outer).Subtract(inner), hdc->SolidFill(pen->Color()), kPatCopy);
        return 1;
    }
    // Walking the outline would set nothing for a single pixel, since all four corners coincide.
    // This path paints the area solid, even with a dashed pen.
    if (r.right - r.left <= 2 || r.bottom - r.top <= 2) {
        // No inside: the outline covers it all.
        hdc->PaintRegion(Region(r), hdc->SolidFill(pen->Color()), kPatCopy);
        return 1;
    }
    hdc->PaintRegion(Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}), brush,
                     kPatCopy);
    PenPixels px;
    const POINT corners[4] = {
        {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
    // Each side leaves out its end, which the next side starts with, so no corner is set twice: a
    // 10 x 10 rectangle gets 4 x 9 = 36 pixels.
    for (int i = 0; i < 4; ++i)
        AddLine(*pen, px, corners[i], corners[(i + 1) % 4]);
    PaintPen(hdc, *pen, px);
    return 1;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    if (!hdc)
        return 0;
    const RECT r = DeviceRect(hdc, left, top, right, bottom);
    const Pen* pen = hdc->St().pen;
    if (IsNullPen(pen)) {
        hdc->PaintRegion(Region::RoundRect(r.left, r.top, r.right, r.bottom, width, height),
                         hdc->BrushFill(hdc->St().brush), kPatCopy);
        return 1;
    }
    const RECT o = PenOuter(r, *pen);
    // The corner sizes are passed on unchanged, and the rectangle grows by one pixel at the right
    // and bottom as in EllipseShape.
    PaintFigure(hdc, Region::RoundRect(o.left, o.top, o.right + 1, o.bottom + 1, width, height),
                *pen);
    return 1;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (!hdc)
        return 0;
    const RECT r = DeviceRect(hdc, left, top, right, bottom);
    const Pen* pen = hdc->St().pen;
    if (IsNullPen(pen)) {
        hdc->PaintRegion(Region::Ellipse(r.left, r.top, r.right, r.bottom),
                         hdc->BrushFill(hdc->St().brush), kPatCopy);
        return 1;
    }
    PaintFigure(hdc, EllipseShape(r, *pen), *pen);
    return 1;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    // Two points are enough: the fill is then empty and the outline runs there and back.
    if (!hdc || !points || count < 2)
        return 0;
    std::vector<POINT> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pts.push_back(hdc->ToDevice(points[i].x, points[i].y));
    // The fill must come before the outline, because it includes pixels on the left and top edges
    // that the pen has to cover.
    hdc->PaintRegion(PolygonRegion(pts, hdc->St().polyFillMode), hdc->BrushFill(hdc->St().brush),
                     kPatCopy);
    const Pen* pen = hdc->St().pen;
    if (IsNullPen(pen))
        return 1;
    PenPixels px;
    for (size_t i = 0; i < pts.size(); ++i)
        AddLine(*pen, px, pts[i], pts[(i + 1) % pts.size()]);
    // When all the points coincide the lines add nothing, so the pen is set down once to leave a
    // mark.
    if (px.on.empty() && px.off.empty())
        AddPenPixel(*pen, px, pts[0].x, pts[0].y);
    PaintPen(hdc, *pen, px);
    return 1;
}

BOOL LineTo(HDC hdc, int x, int y) {
    if (!hdc)
        return 0;
    const POINT from = hdc->ToDevice(hdc->St().position.x, hdc->St().position.y);
    const POINT to = hdc->ToDevice(x, y);
    // Stored in logical coordinates, after the old position was read and before the null pen test,
    // so that a null pen still moves the position. Each call starts a new PenPixels, so the dash
    // pattern begins again.
    hdc->St().position = POINT{x, y};
    const Pen* pen = hdc->St().pen;
    if (IsNullPen(pen))
        return 1;
    PenPixels px;
    AddLine(*pen, px, from, to);
    PaintPen(hdc, *pen, px);
    return 1;
}

// Builds the outline of the whole ellipse, then keeps the pixels whose angle lies within the sweep
// from the start radial to the end radial. The brush and the current position play no part.
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd) {
    if (!hdc)
        return 0;
    const Pen* pen = hdc->St().pen;
    if (IsNullPen(pen))
        return 1;
    const RECT r = DeviceRect(hdc, left, top, right, bottom);
    const Region shape = EllipseShape(r, *pen);
    const Region outline = shape.Border(pen->Width(), pen->Width());
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const POINT s = hdc->ToDevice(xStart, yStart), e = hdc->ToDevice(xEnd, yEnd);
    constexpr double kTurn = 2 * std::numbers::pi;
    // Angles grow counterclockwise on the screen (y points down).
    auto angle = [&](double x, double y) { return std::atan2(cy - y, x - cx); };
    const double a0 = angle(s.x, s.y);
    // The difference of two atan2 results lies within one turn either way; adding two turns makes
    // it positive before fmod, which keeps the sign of its input. From a quarter turn to 0 the
    // sweep is three quarters of a turn.
    double sweep = std::fmod(angle(e.x, e.y) - a0 + 2 * kTurn, kTurn);
    if (sweep == 0)
        sweep = kTurn;
    std::vector<RegionSpan> spans;
    for (const RECT& rc : outline.Rects()) {
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            for (LONG x = rc.left; x < rc.right; ++x) {
                // Measured at the pixel's centre and relative to the start radial, so a single
                // comparison works even where the arc passes the angle at which atan2 jumps.
                const double d = std::fmod(angle(x + 0.5, y + 0.5) - a0 + 2 * kTurn, kTurn);
                if (d <= sweep)
                    spans.push_back(RegionSpan{y, x, x + 1});
            }
        }
    }
    hdc->PaintRegion(Region::FromSpans(std::move(spans)), hdc->SolidFill(pen->Color()), kPatCopy);
    return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    if (!hdc || !rect)
        return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    const POINT a = hdc->ToDevice(rect->left, rect->top),
                b = hdc->ToDevice(rect->right, rect->bottom);
    const Region outer(RECT{a.x, a.y, b.x, b.y});
    const Region inner(
        RECT{a.x + 1, a.y + 1, std::max(a.x + 1, b.x - 1), std::max(a.y + 1, b.y - 1)});
    std::vector<RegionSpan> dots;
    const Region frame = outer.Subtract(inner);
    for (const RECT& rc : frame.Rects()) {
        for (LONG y = rc.top; y < rc.bottom; ++y) {
            for (LONG x = rc.left; x < rc.right; ++x) {
                // Chosen by device position, not by distance along the border, so a second call at
                // the same place picks the same pixels.
                if (((x + y) & 1) == 0)
                    dots.push_back(RegionSpan{y, x, x + 1});
            }
        }
    }
    // XOR with white flips every colour bit, so a second pass restores the old colours.
    hdc->PaintRegion(Region::FromSpans(std::move(dots)), hdc->SolidFill(RGB(255, 255, 255)),
                     kPatInvert);
    return 1;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    if (!hdc)
        return 0;
    const BYTE rop3 = static_cast<BYTE>(rop >> 16);
    // In the index byte, bits that differ by 2 in position differ just in the source. If the two
    // halves match, the source has no effect: 0xF0 (PATCOPY) gives 0x30 on both sides, while 0xCC
    // (SRCCOPY) gives 0x33 and 0 and is refused.
    if (((rop3 >> 2) & 0x33) != (rop3 & 0x33))
        return 0; // needs a source
    // Moves the origin so that the size becomes positive: x = 10 with width -4 covers 6 to 9.
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    const POINT a = hdc->ToDevice(x, y);
    hdc->PaintRegion(Region(RECT{a.x, a.y, a.x + width, a.y + height}),
                     hdc->BrushFill(hdc->St().brush), rop3);
    return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    if (!hdc)
        return CLR_INVALID;
    const POINT p = hdc->ToDevice(x, y);
    // Tested here because PaintRegion returns nothing, and the caller must learn that the pixel
    // was clipped away.
    if (!hdc->Clip().Contains(p.x, p.y))
        return CLR_INVALID;
    hdc->PaintRegion(Region(RECT{p.x, p.y, p.x + 1, p.y + 1}), hdc->SolidFill(color), kPatCopy);
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    if (!hdc)
        return CLR_INVALID;
    const POINT p = hdc->ToDevice(x, y);
    const auto pixel = hdc->ReadPixel(p.x, p.y);
    return pixel ? DeviceContext::ToColor(*pixel) : CLR_INVALID;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
    if (!hdc || !rgn || !brush)
        return 0;
    // Works on a copy, so the caller's region stays in logical coordinates.
    Region r = *rgn;
    r.Offset(hdc->St().viewportOrg.x, hdc->St().viewportOrg.y);
    hdc->PaintRegion(r, hdc->BrushFill(brush), kPatCopy);
    return 1;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
    if (!hdc || !rgn || !brush || width < 0 || height < 0)
        return 0;
    // Border yields a separate region, so the shift that follows leaves the caller's region alone.
    Region r = rgn->Border(width, height);
    r.Offset(hdc->St().viewportOrg.x, hdc->St().viewportOrg.y);
    hdc->PaintRegion(r, hdc->BrushFill(brush), kPatCopy);
    return 1;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
    // The DC is tested first because its brush is read for the call; FillRgn then rejects a null
    // region or brush.
    return hdc && FillRgn(hdc, rgn, hdc->St().brush);
}

} // namespace win
