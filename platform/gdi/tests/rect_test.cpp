#include "platform/gdi/rect.h"

#include <gtest/gtest.h>

using namespace win;

namespace {
bool Is(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}
} // namespace

TEST(Rect, Helpers) {
    RECT r;
    SetRect(&r, 1, 2, 11, 12);
    OffsetRect(&r, 5, -2);
    EXPECT_TRUE(Is(r, 6, 0, 16, 10));
    InflateRect(&r, 2, -1);
    EXPECT_TRUE(Is(r, 4, 1, 18, 9));

    // Edges: left and top inside, right and bottom outside.
    EXPECT_TRUE(PtInRect(&r, POINT{4, 1}));
    EXPECT_FALSE(PtInRect(&r, POINT{18, 5}));
    EXPECT_FALSE(PtInRect(&r, POINT{5, 9}));

    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, c{10, 0, 20, 10}, out;
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    EXPECT_TRUE(Is(out, 5, 5, 10, 10));
    // Touching is not overlapping: the result is emptied to zeroes.
    EXPECT_FALSE(IntersectRect(&out, &a, &c));
    EXPECT_TRUE(Is(out, 0, 0, 0, 0));

    RECT empty{30, 30, 30, 40};
    EXPECT_TRUE(IsRectEmpty(&empty));
    EXPECT_TRUE(UnionRect(&out, &a, &b));
    EXPECT_TRUE(Is(out, 0, 0, 20, 20));
    EXPECT_TRUE(UnionRect(&out, &empty, &c)); // an empty input does not stretch the union
    EXPECT_TRUE(Is(out, 10, 0, 20, 10));
    EXPECT_FALSE(UnionRect(&out, &empty, &empty));
    EXPECT_TRUE(IsRectEmpty(&out));

    RECT same{0, 0, 10, 10};
    EXPECT_TRUE(EqualRect(&a, &same));
    EXPECT_FALSE(EqualRect(&a, &b));
}
