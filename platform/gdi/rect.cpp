/*
 * Does plain arithmetic on rectangles whose right and bottom edges lie outside them. The functions
 * return 0 for a null pointer, except IsRectEmpty, which counts null as empty; IntersectRect and
 * UnionRect rely on it to sort out empty input.
 */
#include "platform/gdi/rect.h"

#include <algorithm>

namespace win {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (!rect)
        return 0;
    *rect = RECT{left, top, right, bottom};
    return 1;
}

BOOL SetRectEmpty(RECT* rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src)
        return 0;
    *dst = *src;
    return 1;
}

BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return 0;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

BOOL InflateRect(RECT* rect, int dx, int dy) {
    if (!rect)
        return 0;
    // Both sides move, so the width changes by 2 * dx. Shrinking too far crosses the edges: 0, 0,
    // 4, 4 by -3 becomes 3, 3, 1, 1, which is empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return 1;
}

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return 0;
    // Worked out in a local, so dst may be a or b. Rectangles that only touch, such as 0 to 5 and
    // 5 to 9, give 5 to 5, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{};
        return 0;
    }
    *dst = r;
    return 1;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b)
        return 0;
    const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = RECT{};
        return 0;
    }
    if (ea) {
        *dst = *b;
    } else if (eb) {
        *dst = *a;
    } else {
        *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                    std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return 1;
}

BOOL PtInRect(const RECT* rect, POINT pt) {
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top &&
           pt.y < rect->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    // Compares edges, not areas: two empty rectangles with different edges are unequal.
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
           a->bottom == b->bottom;
}

} // namespace win
