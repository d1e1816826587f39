/*
 * Checks regions both through the GDI-style handle calls and through the Region class those
 * handles point to. Small cases compare the rectangle list or a drawn picture with expected text,
 * where a row of the picture is one row of pixels. A randomised test builds each region beside a
 * plain pixel array and compares the two after every operation. Edges are half-open throughout:
 * left and top belong to the region, right and bottom do not. Regions created through handles are
 * released with DeleteObject at the end of their use.
 */
#include "platform/gdi/region.h"

#include "gdi_testing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace win;
using gditest::Rects;
using gditest::RegionArt;

TEST(Region, CombineTable) {
    // A overlaps B at its bottom-right quarter.
    const Region a(RECT{0, 0, 4, 4}), b(RECT{2, 2, 6, 6});
    // Rectangles read left, top, right, bottom, listed by band from the top, then from the left.
    // In the OR row the middle band joins into one rectangle from 0 to 6; in the XOR row the
    // shared square drops out and splits that band in two.
    struct Case {
        int mode;
        int complexity;
        const char* rects;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, "(2,2,4,4)"},
        {RGN_OR, COMPLEXREGION, "(0,0,4,2)(0,2,6,4)(2,4,6,6)"},
        {RGN_DIFF, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)"},
        {RGN_XOR, COMPLEXREGION, "(0,0,4,2)(0,2,2,4)(4,2,6,4)(2,4,6,6)"},
        {RGN_COPY, SIMPLEREGION, "(0,0,4,4)"},
    };
    for (const Case& c : cases) {
        // Each mode gets a fresh destination and its own copies of the sources, so no result
        // carries over to the next case.
        HRGN dst = CreateRectRgn(0, 0, 0, 0);
        Region ca = a, cb = b;
        EXPECT_EQ(CombineRgn(dst, &ca, &cb, c.mode), c.complexity) << c.mode;
        EXPECT_EQ(Rects(*dst), c.rects) << c.mode;
        DeleteObject(dst);
    }
    // Disjoint regions: nothing in common; the destination may be one of the sources.
    HRGN x = CreateRectRgn(0, 0, 2, 2), y = CreateRectRgn(5, 5, 7, 7);
    // x is both source and destination here, so the result must not be written before the source
    // has been read.
    EXPECT_EQ(CombineRgn(x, x, y, RGN_AND), NULLREGION);
    EXPECT_TRUE(x->IsEmpty());
    // Only RGN_COPY does without a second source; OR with a null one fails, and so does the
    // unknown mode 9.
    EXPECT_EQ(CombineRgn(x, y, nullptr, RGN_COPY), SIMPLEREGION);
    EXPECT_EQ(CombineRgn(x, x, nullptr, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(x, x, y, 9), ERROR);
    DeleteObject(x);
    DeleteObject(y);
}

// Every combination of random rectangle regions matches a plain pixel set, and keeps the banding
// rules, so the same pixels always give the same rectangle list; so does a rectangle's meeting
// with a region.
TEST(Region, CombinationsMatchPixelSetsAndStayCanonical) {
    // Coordinates run from 0 to N inclusive because right and bottom are exclusive: an edge at 16
    // still covers pixel 15 and stays inside the N x N array.
    constexpr int N = 16;
    using Pixels = std::vector<bool>;
    // A fixed seed repeats the same regions on every run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coord(0, N);
    // Fills rgn and px with the same shape, built from one to four rectangles. The third is cut
    // out and the others are added, so holes and notches occur as well as unions.
    auto randomRegion = [&](Region& rgn, Pixels& px) {
        rgn = Region();
        px.assign(N * N, false);
        const int count = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < count; ++i) {
            // The corners may come out swapped or equal. The pixel loops use the box of the
            // finished piece, not r, so both sides work from the same ordered rectangle.
            RECT r{coord(rng), coord(rng), coord(rng), coord(rng)};
            const Region piece(r);
            rgn = Region::Combine(rgn, piece, i % 3 == 2 ? RGN_DIFF : RGN_OR);
            const RECT o = piece.Box();
            for (int y = o.top; y < o.bottom; ++y)
                for (int x = o.left; x < o.right; ++x)
                    px[y * N + x] = i % 3 == 2 ? false : true;
        }
    };
    // A failed ASSERT leaves only this lambda, not the test around it.
    auto checkCanonical = [](const Region& rgn) {
        const auto& rs = rgn.Rects();
        for (size_t i = 0; i < rs.size(); ++i) {
            ASSERT_LT(rs[i].left, rs[i].right);
            ASSERT_LT(rs[i].top, rs[i].bottom);
            if (i == 0)
                continue;
            const RECT &p = rs[i - 1], &q = rs[i];
            if (p.top == q.top) {
                ASSERT_EQ(p.bottom, q.bottom); // one band, one height
                ASSERT_LT(p.right, q.left);    // sorted, not touching
            } else {
                ASSERT_LE(p.bottom, q.top); // bands do not overlap
            }
        }
        // Adjoining bands differ (else they would have been one band).
        size_t i = 0;
        // Each pair is a half-open range of indices into rs that share one top.
        std::vector<std::pair<size_t, size_t>> bands;
        while (i < rs.size()) {
            size_t j = i;
            while (j < rs.size() && rs[j].top == rs[i].top)
                ++j;
            bands.emplace_back(i, j);
            i = j;
        }
        for (size_t k = 1; k < bands.size(); ++k) {
            const auto [a0, a1] = bands[k - 1];
            const auto [b0, b1] = bands[k];
            // Bands with a gap between them or with different rectangle counts cannot be joined.
            // Otherwise the edges decide: (0,0,4,2) above (0,2,4,5) fails, as it should be
            // (0,0,4,5).
            if (rs[a0].bottom != rs[b0].top || a1 - a0 != b1 - b0)
                continue;
            bool same = true;
            for (size_t m = 0; m < a1 - a0; ++m)
                same = same && rs[a0 + m].left == rs[b0 + m].left &&
                       rs[a0 + m].right == rs[b0 + m].right;
            ASSERT_FALSE(same) << "bands " << k - 1 << " and " << k << " should be one";
        }
    };
    for (int round = 0; round < 300; ++round) {
        Region a, b;
        Pixels pa, pb;
        randomRegion(a, pa);
        randomRegion(b, pb);
        // Whether a rectangle meets the region: any of its pixels.
        const RECT q = Region(RECT{coord(rng), coord(rng), coord(rng), coord(rng)}).Box();
        // An empty q covers no pixel, so meets stays false and Intersects must agree.
        bool meets = false;
        for (int y = q.top; y < q.bottom; ++y)
            for (int x = q.left; x < q.right; ++x)
                meets = meets || pa[y * N + x];
        ASSERT_EQ(a.Intersects(q), meets) << "round " << round;
        for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
            const Region c = Region::Combine(a, b, mode);
            checkCanonical(c);
            // Spans are gathered from the top row down and from left to right, one pixel each.
            // Pixels 5 and 6 of row 3 give {3,5,6} and {3,6,7}, which have to merge for the lists
            // to match.
            std::vector<RegionSpan> spans;
            for (int y = 0; y < N; ++y) {
                for (int x = 0; x < N; ++x) {
                    const bool inA = pa[y * N + x], inB = pb[y * N + x];
                    const bool want = mode == RGN_AND   ? inA && inB
                                      : mode == RGN_OR  ? inA || inB
                                      : mode == RGN_XOR ? inA != inB
                                                        : inA && !inB;
                    ASSERT_EQ(c.Contains(x, y), want) << "round " << round << " mode " << mode;
                    if (want)
                        spans.push_back(RegionSpan{y, x, x + 1});
                }
            }
            // Built pixel by pixel, the same set gives the same list.
            ASSERT_TRUE(Region::FromSpans(spans) == c);
        }
    }
}

TEST(Region, RoundRectCornersExcludeRightAndBottomEdgeAndCornerPixels) {
    // The region stops one pixel short of right and bottom: 10 x 8 pixels here.
    HRGN rgn = CreateRoundRectRgn(0, 0, 11, 9, 6, 6);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
    EXPECT_TRUE(gditest::Same(box, 0, 0, 10, 8));
    // The picture is one column and one row larger than the region, so the excluded edges show as
    // dots.
    EXPECT_EQ(RegionArt(*rgn, 11, 9), "..######...\n"
                                      ".########..\n"
                                      "##########.\n"
                                      "##########.\n"
                                      "##########.\n"
                                      "##########.\n"
                                      ".########..\n"
                                      "..######...\n"
                                      "...........\n");
    DeleteObject(rgn);

    // Small corner ellipses: 3 cuts one pixel, under 2 is a plain rectangle.
    HRGN three = CreateRoundRectRgn(0, 0, 6, 5, 3, 3);
    EXPECT_EQ(RegionArt(*three, 5, 4), ".###.\n"
                                       "#####\n"
                                       "#####\n"
                                       ".###.\n");
    HRGN one = CreateRoundRectRgn(0, 0, 6, 5, 1, 1);
    EXPECT_EQ(one->Complexity(), SIMPLEREGION);
    EXPECT_TRUE(gditest::Same(one->Box(), 0, 0, 5, 4));
    // Corner sizes are clamped to the rectangle; swapped corners are put in order.
    HRGN big = CreateRoundRectRgn(6, 5, 0, 0, 100, 100);
    // With the corners clamped to the full width and height, nothing straight is left and the
    // round rectangle is the whole ellipse.
    HRGN ell = CreateEllipticRgn(0, 0, 6, 5);
    EXPECT_TRUE(EqualRgn(big, ell));
    for (HRGN r : {three, one, big, ell})
        DeleteObject(r);
}

TEST(Region, EllipseIsSymmetricAndTouchesItsBox) {
    for (auto [w, h] : {std::pair{7, 7}, {10, 6}, {3, 12}, {20, 2}, {2, 9}}) {
        // One is added to each size because the ellipse also stops a pixel short of right and
        // bottom. The sizes mix odd and even, narrow and flat.
        const Region e = Region::Ellipse(0, 0, w + 1, h + 1);
        ASSERT_TRUE(gditest::Same(e.Box(), 0, 0, w, h)) << w << "x" << h;
        for (int y = 0; y < h; ++y) {
            bool any = false;
            for (int x = 0; x < w; ++x) {
                // Column x mirrors to w - 1 - x: at width 7, 0 pairs with 6 and 3 with itself.
                ASSERT_EQ(e.Contains(x, y), e.Contains(w - 1 - x, y)) << w << "x" << h;
                ASSERT_EQ(e.Contains(x, y), e.Contains(x, h - 1 - y)) << w << "x" << h;
                // No row may come out empty, which would break a very narrow or flat ellipse
                // apart.
                any = any || e.Contains(x, y);
            }
            ASSERT_TRUE(any) << "row " << y << " of " << w << "x" << h;
        }
    }
    // Circles from 5 pixels across have their corner pixels cut.
    EXPECT_EQ(RegionArt(Region::Ellipse(0, 0, 6, 6), 5, 5), ".###.\n"
                                                            "#####\n"
                                                            "#####\n"
                                                            "#####\n"
                                                            ".###.\n");
}

TEST(Region, Queries) {
    HRGN rgn = CreateRectRgn(10, 10, 20, 20);
    HRGN hole = CreateRectRgn(12, 12, 18, 18);
    // Leaves a frame two pixels thick, with columns 10-11 and 18-19 at its sides.
    EXPECT_EQ(CombineRgn(rgn, rgn, hole, RGN_DIFF), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(rgn, 10, 10));
    EXPECT_FALSE(PtInRegion(rgn, 20, 10)); // right edge excluded
    EXPECT_FALSE(PtInRegion(rgn, 15, 15)); // in the hole
    EXPECT_FALSE(PtInRegion(nullptr, 15, 15));
    // acrossEdge starts in the hole but crosses columns 18 and 19; outside begins at 20, the
    // excluded right edge, so it only touches.
    RECT inHole{13, 13, 17, 17}, acrossEdge{15, 15, 30, 16}, outside{20, 0, 30, 30};
    EXPECT_FALSE(RectInRegion(rgn, &inHole));
    EXPECT_TRUE(RectInRegion(rgn, &acrossEdge));
    EXPECT_FALSE(RectInRegion(rgn, &outside));

    EXPECT_EQ(OffsetRgn(rgn, -10, 5), COMPLEXREGION);
    RECT box;
    EXPECT_EQ(GetRgnBox(rgn, &box), COMPLEXREGION);
    EXPECT_TRUE(gditest::Same(box, 0, 15, 10, 25));
    EXPECT_TRUE(PtInRegion(rgn, 0, 15));

    // The same pixels built two ways are equal.
    HRGN left = CreateRectRgn(0, 0, 5, 5), right = CreateRectRgn(5, 0, 9, 5);
    HRGN whole = CreateRectRgn(0, 0, 9, 5);
    // The halves meet at x = 5 without overlapping and still have to become a single rectangle.
    CombineRgn(left, left, right, RGN_OR);
    EXPECT_EQ(left->Complexity(), SIMPLEREGION);
    EXPECT_TRUE(EqualRgn(left, whole));

    // Replaces the old frame entirely and puts the swapped corners in order.
    EXPECT_TRUE(SetRectRgn(rgn, 5, 5, 1, 1));
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_TRUE(gditest::Same(box, 1, 1, 5, 5));
    // Zero width gives an empty region, not an error.
    SetRectRgn(rgn, 3, 3, 3, 9);
    EXPECT_EQ(GetRgnBox(rgn, &box), NULLREGION);
    EXPECT_TRUE(IsRectEmpty(&box));
    for (HRGN r : {rgn, hole, left, right, whole})
        DeleteObject(r);
}

TEST(Region, BorderIsTheInsideFrame) {
    // An L shape: the lower right part is cut away. Pixel (2,1) stays out of the border although
    // its diagonal neighbour (3,2) is outside the region, so only the four straight directions
    // count.
    const Region r = Region::Combine(Region(RECT{0, 0, 6, 4}), Region(RECT{3, 2, 6, 4}), RGN_DIFF);
    EXPECT_EQ(RegionArt(r.Border(1, 1), 7, 5), "######.\n"
                                               "#..###.\n"
                                               "#.#....\n"
                                               "###....\n"
                                               ".......\n");
    // The first argument is the thickness of the left and right sides, the second that of top and
    // bottom.
    EXPECT_EQ(RegionArt(Region(RECT{0, 0, 7, 5}).Border(2, 1), 8, 6), "#######.\n"
                                                                      "##...##.\n"
                                                                      "##...##.\n"
                                                                      "##...##.\n"
                                                                      "#######.\n"
                                                                      "........\n");
}
