#pragma once
// Rectangle helpers. Rectangles are right- and bottom-exclusive; one whose right is not past its
// left (or bottom past its top) is empty.
#include "platform/gdi/wintypes.h"

namespace win {

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL OffsetRect(RECT* rect, int dx, int dy);
// Negative amounts shrink.
BOOL InflateRect(RECT* rect, int dx, int dy);
// dst becomes the common part; when there is none, dst is emptied to all zeroes and the result
// is false.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The smallest rectangle holding both; empty inputs are ignored. False (and dst zeroed) when
// both are empty.
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);

} // namespace win
