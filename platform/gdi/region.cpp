/*
 * Keeps an area as a list of rectangles in bands: bands run top to bottom without overlapping, and
 * the rectangles of a band share top and bottom and run left to right with gaps between them.
 * Combine, FromSpans and RoundRect produce such lists by feeding a BandWriter from the top down.
 * Because equal neighbouring bands are joined, an area has just one list, which lets equality
 * compare the lists directly, while Contains and Intersects use the order for a binary search. The
 * handle functions at the end wrap the class and check for null.
 */
#include "platform/gdi/region.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace win {

// Appends bands top to bottom and keeps the banding rules: a band whose spans equal those of the
// band just above it, and which starts where that one ends, extends it instead.
class BandWriter {
public:
    using Spans = std::vector<std::pair<LONG, LONG>>;

    void Add(LONG top, LONG bottom, const Spans& spans) {
        // Bands must arrive top to bottom without overlap. An empty one is dropped and leaves
        // lastBottom_ alone, so the band after a gap is not joined to the one before it.
        if (spans.empty() || bottom <= top)
            return;
        // Row 0 to 1 and row 1 to 2, both with the span 0 to 10, become one rectangle from 0 to 2.
        // On the first call the list is empty, so SameAsLast fails on the count even when top is
        // 0.
        if (lastBottom_ == top && SameAsLast(spans)) {
            for (size_t i = lastStart_; i < rects_.size(); ++i)
                rects_[i].bottom = bottom;
        } else {
            lastStart_ = rects_.size();
            for (const auto& s : spans)
                rects_.push_back(RECT{s.first, top, s.second, bottom});
        }
        lastBottom_ = bottom;
    }

    Region Finish() {
        Region r;
        // The list is moved out, so this is the writer's last call.
        r.rects_ = std::move(rects_);
        r.UpdateBox();
        return r;
    }

private:
    bool SameAsLast(const Spans& spans) const {
        if (rects_.size() - lastStart_ != spans.size())
            return false;
        for (size_t i = 0; i < spans.size(); ++i) {
            const RECT& r = rects_[lastStart_ + i];
            if (r.left != spans[i].first || r.right != spans[i].second)
                return false;
        }
        return true;
    }

    std::vector<RECT> rects_;
    // Where the newest band begins in rects_; it runs to the end of the list.
    size_t lastStart_ = 0;
    LONG lastBottom_ = 0;
};

namespace {

// One band as a range of indexes into a region's rectangles.
struct Band {
    LONG top;
    LONG bottom;
    size_t first;
    size_t last; // exclusive
};

std::vector<Band> BandsOf(const std::vector<RECT>& rects) {
    std::vector<Band> bands;
    for (size_t i = 0; i < rects.size();) {
        size_t j = i;
        while (j < rects.size() && rects[j].top == rects[i].top)
            ++j;
        // Rectangles with the same top belong to one band, so the first one's bottom stands for
        // them all.
        bands.push_back(Band{rects[i].top, rects[i].bottom, i, j});
        i = j;
    }
    return bands;
}

bool Apply(int mode, bool a, bool b) {
    switch (mode) {
    case RGN_AND:
        return a && b;
    case RGN_OR:
        return a || b;
    case RGN_XOR:
        return a != b;
    case RGN_DIFF:
        return a && !b;
    default:
        return a;
    }
}

// Merges two ascending sequences of N and M edges, dropping repeats: the edges of a region's
// bands, and of a band's spans, are in order already, so a combination costs what its operands
// hold.
template <typename EdgeA, typename EdgeB>
void MergeEdges(size_t n, EdgeA a, size_t m, EdgeB b, std::vector<LONG>& out) {
    out.clear();
    out.reserve(n + m);
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        // On a tie the edge of a goes first and its twin from b is dropped on a later turn: 0, 10
        // and 5, 10 give 0, 5, 10.
        const LONG x = j == m || (i < n && a(i) <= b(j)) ? a(i++) : b(j++);
        if (out.empty() || out.back() != x)
            out.push_back(x);
    }
}

// The spans of one band combined with the spans of another.
void CombineSpans(const RECT* a, size_t na, const RECT* b, size_t nb, int mode,
                  BandWriter::Spans& out, std::vector<LONG>& xs) {
    out.clear();
    // Edge k is the left side of rectangle k / 2 when k is even and its right side when k is odd.
    MergeEdges(
        2 * na, [a](size_t k) { return k % 2 ? a[k / 2].right : a[k / 2].left; }, 2 * nb,
        [b](size_t k) { return k % 2 ? b[k / 2].right : b[k / 2].left; }, xs);
    size_t ia = 0, ib = 0;
    // Nothing changes between two neighbouring edges, so testing the left one settles the whole
    // strip. With 0 to 10 in a, 5 to 15 in b and RGN_XOR, the edges 0, 5, 10, 15 give strips that
    // are in, out and in: 0 to 5 and 10 to 15.
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
        const LONG x = xs[k];
        // x only grows, so the indexes never go back and one pass is enough.
        while (ia < na && a[ia].right <= x)
            ++ia;
        while (ib < nb && b[ib].right <= x)
            ++ib;
        const bool inA = ia < na && a[ia].left <= x;
        const bool inB = ib < nb && b[ib].left <= x;
        if (!Apply(mode, inA, inB))
            continue;
        // Joins strips that touch, so that the spans stay separated by gaps, as the single form of
        // an area needs.
        if (!out.empty() && out.back().second == x)
            out.back().second = xs[k + 1];
        else
            out.emplace_back(x, xs[k + 1]);
    }
}

// Puts swapped edges in order, so a rectangle given backwards covers the same area.
RECT Ordered(const RECT& r) {
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

} // namespace

Region::Region() : GdiObject(OBJ_REGION) {}

Region::Region(const RECT& rect) : GdiObject(OBJ_REGION) {
    Assign(rect);
}

void Region::Assign(const RECT& rect) {
    const RECT r = Ordered(rect);
    rects_.clear();
    // A rectangle without width or height makes the region empty.
    if (r.right > r.left && r.bottom > r.top)
        rects_.push_back(r);
    UpdateBox();
}

void Region::UpdateBox() {
    if (rects_.empty()) {
        box_ = RECT{};
        return;
    }
    // The order of the bands gives top and bottom at once; left and right can come from any
    // rectangle, so they need the loop.
    box_ =
        RECT{rects_.front().left, rects_.front().top, rects_.front().right, rects_.back().bottom};
    for (const RECT& r : rects_) {
        box_.left = std::min(box_.left, r.left);
        box_.right = std::max(box_.right, r.right);
    }
}

int Region::Complexity() const {
    if (rects_.empty())
        return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Cuts both operands at all their band edges and combines the spans strip by strip. The result is
// a new region, so a and b may be the same one.
Region Region::Combine(const Region& a, const Region& b, int mode) {
    if (mode == RGN_COPY)
        return a;
    // Quick answers that keep the common cases cheap.
    if (mode == RGN_AND && (a.IsEmpty() || b.IsEmpty()))
        return Region();
    if ((mode == RGN_DIFF && b.IsEmpty()) || ((mode == RGN_OR || mode == RGN_XOR) && b.IsEmpty()))
        return a;
    if ((mode == RGN_OR || mode == RGN_XOR) && a.IsEmpty())
        return b;
    if (mode == RGN_DIFF && a.IsEmpty())
        return Region();

    const std::vector<Band> ba = BandsOf(a.rects_), bb = BandsOf(b.rects_);
    std::vector<LONG> ys, xs;
    MergeEdges(
        2 * ba.size(), [&ba](size_t k) { return k % 2 ? ba[k / 2].bottom : ba[k / 2].top; },
        2 * bb.size(), [&bb](size_t k) { return k % 2 ? bb[k / 2].bottom : bb[k / 2].top; }, ys);

    BandWriter out;
    BandWriter::Spans spans;
    size_t ia = 0, ib = 0;
    // For RGN_OR of 0, 0, 10, 10 and 5, 5, 15, 15 the edges are 0, 5, 10, 15, and the strips hold
    // the spans 0 to 10, 0 to 15 and 5 to 15: three rectangles.
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const LONG y0 = ys[k], y1 = ys[k + 1];
        while (ia < ba.size() && ba[ia].bottom <= y0)
            ++ia;
        while (ib < bb.size() && bb[ib].bottom <= y0)
            ++ib;
        const bool inA = ia < ba.size() && ba[ia].top <= y0;
        const bool inB = ib < bb.size() && bb[ib].top <= y0;
        if (!inA && !inB)
            continue;
        // An operand without a band here is passed as null with a count of 0, and CombineSpans
        // then does not touch the pointer.
        const RECT* pa = inA ? &a.rects_[ba[ia].first] : nullptr;
        const size_t na = inA ? ba[ia].last - ba[ia].first : 0;
        const RECT* pb = inB ? &b.rects_[bb[ib].first] : nullptr;
        const size_t nb = inB ? bb[ib].last - bb[ib].first : 0;
        CombineSpans(pa, na, pb, nb, mode, spans, xs);
        // A strip cut only by an edge of the other operand may have the same spans as the one
        // above; Add joins them again.
        out.Add(y0, y1, spans);
    }
    return out.Finish();
}

Region Region::FromRects(std::span<const RECT> rects) {
    if (rects.empty())
        return Region();
    if (rects.size() == 1)
        return Region(rects[0]);
    // Halving puts each rectangle through about log2(n) unions: eight rectangles take three
    // rounds, instead of being added one by one to a growing region.
    const size_t half = rects.size() / 2;
    return FromRects(rects.first(half)).Union(FromRects(rects.subspan(half)));
}

Region Region::FromSpans(std::vector<RegionSpan> spans) {
    // Sorting puts the spans of a row together and by left edge, so each needs comparing only with
    // the last one kept.
    std::sort(spans.begin(), spans.end(), [](const RegionSpan& a, const RegionSpan& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    BandWriter out;
    BandWriter::Spans row;
    for (size_t i = 0; i < spans.size();) {
        const LONG y = spans[i].y;
        row.clear();
        for (; i < spans.size() && spans[i].y == y; ++i) {
            const RegionSpan& s = spans[i];
            if (s.x1 <= s.x0)
                continue;
            // Touching spans are joined as well as overlapping ones. The maximum matters when one
            // lies inside another: 0 to 10 followed by 2 to 4 stays 0 to 10.
            if (!row.empty() && s.x0 <= row.back().second)
                row.back().second = std::max(row.back().second, s.x1);
            else
                row.emplace_back(s.x0, s.x1);
        }
        out.Add(y, y + 1, row);
    }
    return out.Finish();
}

namespace detail {

// The rows of the ellipse are those an incremental ellipse drawing (the integer error-term
// method over the whole bounding box, which also handles even sizes) visits: per row we keep
// the left-most pixel it sets.
std::vector<int> EllipseRowInsets(int width, int height) {
    // -1 marks a row not yet visited. For a width and height of 4 the result is 1, 0, 0, 1: the
    // outer rows start one pixel in, the middle ones at the edge.
    std::vector<int> inset(static_cast<size_t>(std::max(height, 0)), -1);
    if (width < 1 || height < 1)
        return inset;
    // The squares are multiplied together, so the arithmetic is in 64 bits. b1 is 1 for an even
    // height, which has two middle rows.
    const int64_t a = width - 1, b = height - 1, b1 = b & 1;
    int64_t dx = 4 * (1 - a) * b * b, dy = 4 * (b1 + 1) * a * a;
    int64_t err = dx + dy + b1 * a * a;
    const int64_t stepY = 8 * a * a, stepX = 8 * b * b;
    int64_t x0 = 0, x1 = a;
    // Starts at the middle and works outwards: for height 5 both rows are 2, for height 4 they are
    // 2 and 1.
    int64_t y0 = (b + 1) / 2, y1 = y0 - b1;
    auto mark = [&](int64_t x, int64_t y) {
        if (y < 0 || y >= height)
            return;
        int& v = inset[static_cast<size_t>(y)];
        // Several pixels may fall in one row; the smallest x wins.
        if (v < 0 || x < v)
            v = static_cast<int>(x);
    };
    do {
        mark(x0, y0);
        mark(x0, y1);
        const int64_t e2 = 2 * err;
        if (e2 <= dy) {
            // The two rows move apart together, which keeps the upper and lower halves mirrored.
            ++y0;
            --y1;
            dy += stepY;
            err += dy;
        }
        if (e2 >= dx || 2 * err > dy) {
            ++x0;
            --x1;
            dx += stepX;
            err += dx;
        }
    } while (x0 <= x1);
    // A very narrow ellipse stops before reaching its ends: its tips continue straight.
    const int tip = static_cast<int>(std::max<int64_t>(x0 - 1, 0));
    for (int& v : inset) {
        if (v < 0)
            v = tip;
    }
    // Never leave a row without a pixel.
    for (int& v : inset)
        v = std::min(v, (width - 1) / 2);
    return inset;
}

} // namespace detail

Region Region::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // The last column and row are left out: 0 to 11 covers pixels 0 to 9.
    --right;
    --bottom;
    if (right <= left || bottom <= top)
        return Region();
    const int w = right - left, h = bottom - top;
    // The corner ellipse is cut down to the rectangle, and the signs of its size do not matter.
    // Below 2 pixels either way there is nothing to round.
    const int ew = std::min(w, std::abs(width)), eh = std::min(h, std::abs(height));
    if (ew < 2 || eh < 2)
        return Region(RECT{left, top, right, bottom});
    const std::vector<int> inset = detail::EllipseRowInsets(ew, eh);
    BandWriter out;
    BandWriter::Spans row(1);
    // The upper half of the ellipse gives the top rows, a full-width band fills the middle, and
    // the lower half gives the bottom rows. With a height of 20 and an ellipse of 6, that is 3
    // rows, 14 rows and 3 rows.
    for (int i = 0; i < eh / 2; ++i) {
        row[0] = {left + inset[static_cast<size_t>(i)], right - inset[static_cast<size_t>(i)]};
        out.Add(top + i, top + i + 1, row);
    }
    row[0] = {left, right};
    // Empty when the ellipse is as high as the rectangle; Add then ignores it.
    out.Add(top + eh / 2, bottom - (eh - eh / 2), row);
    for (int i = eh / 2; i < eh; ++i) {
        // Row i of the ellipse, counted so that its last row is the region's last.
        const int y = bottom - eh + i;
        row[0] = {left + inset[static_cast<size_t>(i)], right - inset[static_cast<size_t>(i)]};
        out.Add(y, y + 1, row);
    }
    return out.Finish();
}

Region Region::Ellipse(int left, int top, int right, int bottom) {
    // Corners as large as the whole rectangle leave no straight sides; RoundRect cuts them to its
    // own reduced size.
    return RoundRect(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top));
}

bool Region::Contains(int x, int y) const {
    if (rects_.empty() || x < box_.left || x >= box_.right || y < box_.top || y >= box_.bottom)
        return false;
    // First rectangle whose bottom is below y: the band holding row y, if any.
    auto it = std::upper_bound(rects_.begin(), rects_.end(), y,
                               [](int yy, const RECT& r) { return yy < r.bottom; });
    // Stays within the band of row y. Its rectangles run left to right, so one that starts past x
    // ends the search.
    for (; it != rects_.end() && it->top <= y; ++it) {
        if (x < it->left)
            return false;
        if (x < it->right)
            return true;
    }
    return false;
}

bool Region::Intersects(const RECT& rect) const {
    const RECT r = Ordered(rect);
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    // Sharing only an edge is not an intersection.
    if (r.right <= box_.left || r.left >= box_.right || r.bottom <= box_.top ||
        r.top >= box_.bottom)
        return false;
    // From the first band that reaches below the rectangle's top.
    auto it = std::upper_bound(rects_.begin(), rects_.end(), r.top,
                               [](LONG y, const RECT& q) { return y < q.bottom; });
    // Unlike a point, the rectangle may reach over several bands, so the walk goes on until one
    // starts at or below its bottom.
    for (; it != rects_.end() && it->top < r.bottom; ++it) {
        if (it->left < r.right && it->right > r.left)
            return true;
    }
    return false;
}

void Region::Offset(int dx, int dy) {
    // Moving every rectangle by the same amount keeps the bands in order, so only the box must be
    // worked out again.
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    UpdateBox();
}

Region Region::Border(int width, int height) const {
    // A pixel stays in inner only if the region also holds the pixels up to width to its left and
    // right and up to height above and below. Every distance is tried, not just the farthest, so a
    // narrow gap is not stepped over. A 10 by 10 square with width 2 and height 1 keeps a 6 by 8
    // inside; the rest is the border.
    Region inner = *this;
    for (int d = 1; d <= width; ++d) {
        Region l = *this, r = *this;
        l.Offset(-d, 0);
        r.Offset(d, 0);
        inner = inner.Intersect(l).Intersect(r);
    }
    for (int d = 1; d <= height; ++d) {
        Region u = *this, v = *this;
        u.Offset(0, -d);
        v.Offset(0, d);
        inner = inner.Intersect(u).Intersect(v);
    }
    return Subtract(inner);
}

bool Region::operator==(const Region& other) const {
    if (rects_.size() != other.rects_.size())
        return false;
    for (size_t i = 0; i < rects_.size(); ++i) {
        const RECT &a = rects_[i], &b = other.rects_[i];
        if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

// The functions on handles.

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    return new Region(RECT{left, top, right, bottom});
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    return new Region(Region::RoundRect(left, top, right, bottom, width, height));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    return new Region(Region::Ellipse(left, top, right, bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    // src2 may be null only for RGN_COPY, which does not use it.
    if (!dst || !src1 || mode < RGN_AND || mode > RGN_COPY || (mode != RGN_COPY && !src2))
        return ERROR;
    // Worked out in full before dst is written, so dst may also be one of the sources.
    Region result = Region::Combine(*src1, mode == RGN_COPY ? *src1 : *src2, mode);
    *dst = std::move(result);
    return dst->Complexity();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
    return rgn && rgn->Contains(x, y);
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
    return rgn && rect && rgn->Intersects(*rect);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    if (!rgn)
        return ERROR;
    rgn->Offset(dx, dy);
    return rgn->Complexity();
}

int GetRgnBox(HRGN rgn, RECT* rect) {
    if (!rgn || !rect)
        return ERROR;
    *rect = rgn->Box();
    return rgn->Complexity();
}

BOOL EqualRgn(HRGN a, HRGN b) {
    return a && b && *a == *b;
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
    if (!rgn)
        return 0;
    // Replaces the area but keeps the object, so the handle stays valid.
    rgn->Assign(RECT{left, top, right, bottom});
    return 1;
}

} // namespace win
