/*
 * Checks pens, brushes, shapes, clipping, regions, saved states and object lifetimes by drawing on
 * small canvases and reading the pixels back. A test draws through a DC, then compares the
 * character rows from Art, single pixels from At or the box from Ink with what it expects.
 * Rectangles are given half-open: right and bottom name the first column and row past the area.
 * Pens and brushes are taken out of the DC before they are deleted, except where deferred deletion
 * is itself the subject. The last two tests need a 24-bit bitmap's scan lines and its drawing
 * surface to agree, whichever was written last.
 */
#include "platform/gdi/draw.h"

#include "gdi_testing.h"

#include <gtest/gtest.h>

using namespace win;
using gditest::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGrey = RGB(128, 128, 128);
const COLORREF kRed = RGB(255, 0, 0);
// Expected pictures are written with these characters, so a test may only expect colours listed
// here; Art without a legend is used where black on white is enough.
const std::map<COLORREF, char> kLegend{{kWhite, '.'}, {kBlack, '#'}, {kGrey, 'o'}, {kRed, 'r'}};

// Selects a grey brush for the figures' insides for the canvas's lifetime.
struct GreyBrush {
    // Keeps the previously selected brush in old so that the destructor can put it back. Declare
    // it after its Canvas: locals are destroyed in reverse order, so the DC still exists when the
    // brush is taken out.
    explicit GreyBrush(HDC dc) : dc(dc), brush(CreateSolidBrush(kGrey)) {
        old = SelectObject(dc, brush);
    }
    // The old brush goes back first, so that the grey one is no longer held by the DC when it is
    // deleted.
    ~GreyBrush() {
        SelectObject(dc, old);
        DeleteObject(brush);
    }
    HDC dc;
    HBRUSH brush;
    HGDIOBJ old;
};

} // namespace

TEST(Draw, RectangleCoversExactlyItsPixels) {
    {
        Canvas c(9, 7);
        GreyBrush g(c.dc());
        // Columns 1 to 6 and rows 1 to 5 are covered, outline included, which leaves a grey inside
        // of 4 x 3 pixels.
        EXPECT_TRUE(Rectangle(c.dc(), 1, 1, 7, 6));
        EXPECT_EQ(c.Art(kLegend), ".........\n"
                                  ".######..\n"
                                  ".#oooo#..\n"
                                  ".#oooo#..\n"
                                  ".#oooo#..\n"
                                  ".######..\n"
                                  ".........\n");
    }
    {
        // Without a pen the filled area is one pixel smaller.
        Canvas c(8, 6);
        GreyBrush g(c.dc());
        SelectObject(c.dc(), GetStockObject(NULL_PEN));
        // The same half-open rectangle now fills columns 1 to 5 and rows 1 to 3: the column and
        // row where the right and bottom outline would run stay white.
        Rectangle(c.dc(), 1, 1, 7, 5);
        EXPECT_EQ(c.Art(kLegend), "........\n"
                                  ".ooooo..\n"
                                  ".ooooo..\n"
                                  ".ooooo..\n"
                                  "........\n"
                                  "........\n");
    }
    {
        // A wide pen is centred on the outline; PS_INSIDEFRAME keeps it inside.
        Canvas c(11, 10);
        GreyBrush g(c.dc());
        HPEN wide = CreatePen(PS_SOLID, 3, kBlack);
        HPEN inside = CreatePen(PS_INSIDEFRAME, 2, kRed);
        SelectObject(c.dc(), wide);
        // The outline runs along pixels 2 and 7. Three pixels centred on each cover 1 to 3 and 6
        // to 8, so only pixels 4 and 5 are left for the brush and the figure grows one pixel
        // beyond its rectangle.
        Rectangle(c.dc(), 2, 2, 8, 8);
        EXPECT_EQ(c.Art(kLegend), "...........\n"
                                  ".########..\n"
                                  ".########..\n"
                                  ".########..\n"
                                  ".###oo###..\n"
                                  ".###oo###..\n"
                                  ".########..\n"
                                  ".########..\n"
                                  ".########..\n"
                                  "...........\n");
        SelectObject(c.dc(), inside);
        // The frame takes pixels 1, 2, 7 and 8 and leaves 3 to 6 grey. It covers exactly the 8 x 8
        // pixels of the figure before it, so the canvas needs no clearing in between.
        Rectangle(c.dc(), 1, 1, 9, 9);
        EXPECT_EQ(c.Art(kLegend), "...........\n"
                                  ".rrrrrrrr..\n"
                                  ".rrrrrrrr..\n"
                                  ".rroooorr..\n"
                                  ".rroooorr..\n"
                                  ".rroooorr..\n"
                                  ".rroooorr..\n"
                                  ".rrrrrrrr..\n"
                                  ".rrrrrrrr..\n"
                                  "...........\n");
        SelectObject(c.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(wide);
        DeleteObject(inside);
    }
}

// Each line stops one pixel short: 0 to 5 paints columns 0 to 4, the diagonal paints (1,1) to
// (3,3), and the upward line paints rows 4 to 1, which shows that the rule follows the drawing
// direction and not the larger coordinate.
TEST(Draw, LinesLeaveOutTheirEndPoint) {
    Canvas c(8, 5);
    HDC dc = c.dc();
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 5, 0);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 4, 4);
    MoveToEx(dc, 7, 4, nullptr);
    LineTo(dc, 7, 0);
    POINT pos;
    // The current position is the end point itself, although that pixel was not painted, so a
    // following LineTo would start there and leave no gap.
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, 7);
    EXPECT_EQ(pos.y, 0);
    EXPECT_EQ(c.Art(), "#####...\n"
                       ".#.....#\n"
                       "..#....#\n"
                       "...#...#\n"
                       ".......#\n");
}

TEST(Draw, DottedPenGapsTakeTheBackgroundWhenOpaque) {
    Canvas c(14, 2);
    HDC dc = c.dc();
    // The pattern is three pixels on and three off, starting with a dash at the line's first
    // pixel. Over 14 pixels that gives 3 + 3 + 3 + 3 and a cut-off dash of 2.
    HPEN dot = CreatePen(PS_DOT, 1, kBlack);
    SelectObject(dc, dot);
    // The background colour is set before both lines but may only show in the second, since a
    // transparent background mode leaves the gaps untouched.
    SetBkColor(dc, kRed);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 14, 0);
    SetBkMode(dc, OPAQUE);
    MoveToEx(dc, 0, 1, nullptr);
    LineTo(dc, 14, 1);
    EXPECT_EQ(c.Art(kLegend), "###...###...##\n"
                              "###rrr###rrr##\n");
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(dot);
}

TEST(Draw, CurvedFigures) {
    {
        Canvas c(6, 6);
        GreyBrush g(c.dc());
        Ellipse(c.dc(), 0, 0, 6, 6);
        EXPECT_EQ(c.Art(kLegend), "..##..\n"
                                  ".#oo#.\n"
                                  "#oooo#\n"
                                  "#oooo#\n"
                                  ".#oo#.\n"
                                  "..##..\n");
    }
    {
        Canvas c(8, 6);
        GreyBrush g(c.dc());
        // A corner ellipse of 4 x 4 pixels cuts just one pixel from each corner.
        RoundRect(c.dc(), 0, 0, 8, 6, 4, 4);
        EXPECT_EQ(c.Art(kLegend), ".######.\n"
                                  "#oooooo#\n"
                                  "#oooooo#\n"
                                  "#oooooo#\n"
                                  "#oooooo#\n"
                                  ".######.\n");
    }
    {
        // A bigger ellipse stays in its box and touches all four sides; without a pen it
        // covers the pixels of the elliptic region of the same rectangle.
        Canvas c(14, 12);
        GreyBrush g(c.dc());
        Ellipse(c.dc(), 1, 1, 13, 10);
        EXPECT_TRUE(gditest::Same(c.Ink(), 1, 1, 13, 10));
        EXPECT_EQ(c.At(7, 5), kGrey);
        Canvas d(14, 12);
        GreyBrush h(d.dc());
        // Without a pen the ellipse loses its last column and row, as a rectangle does. The
        // elliptic region leaves out the same ones, covering columns 1 to 11 and rows 1 to 8 at
        // most, so the two can be compared pixel by pixel.
        SelectObject(d.dc(), GetStockObject(NULL_PEN));
        Ellipse(d.dc(), 1, 1, 13, 10);
        HRGN rgn = CreateEllipticRgn(1, 1, 13, 10);
        // The whole canvas is walked, not just the rectangle, so a stray pixel outside the figure
        // is caught as well as a missing one inside.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(d.At(x, y) == kGrey, PtInRegion(rgn, x, y) != 0) << x << "," << y;
        DeleteObject(rgn);
    }
}

TEST(Draw, PolygonFillsInsideAndOutlinesEveryVertex) {
    Canvas c(9, 9);
    GreyBrush g(c.dc());
    // The closing edge from the third point to the first is implied. The slanted edge runs where x
    // + y is 8, so the brush gets the pixels with a smaller sum, and unlike a lone LineTo the
    // outline includes the points (7,1) and (1,7).
    const POINT triangle[] = {{1, 1}, {7, 1}, {1, 7}};
    EXPECT_TRUE(Polygon(c.dc(), triangle, 3));
    EXPECT_EQ(c.Art(kLegend), ".........\n"
                              ".#######.\n"
                              ".#oooo#..\n"
                              ".#ooo#...\n"
                              ".#oo#....\n"
                              ".#o#.....\n"
                              ".##......\n"
                              ".#.......\n"
                              ".........\n");
}

TEST(Draw, ArcDrawsOnlyItsSweep) {
    Canvas c(12, 12);
    // From the right-hand radial counterclockwise to the top one: the top-right quarter.
    Arc(c.dc(), 0, 0, 12, 12, 12, 6, 6, 0);
    // Bottom is exclusive, so a limit of 6 allows rows 0 to 5. Together with left at 6 or more
    // this confines the arc to the top-right quarter, and the two pixels checked next prove that
    // it reaches both ends.
    const RECT ink = c.Ink();
    EXPECT_GE(ink.left, 6);
    EXPECT_LE(ink.bottom, 6);
    EXPECT_EQ(c.At(11, 5), kBlack);
    EXPECT_EQ(c.At(6, 0), kBlack);
    // Equal radials: the whole outline, as Ellipse draws it.
    Canvas full(12, 12), ellipse(12, 12);
    // Both radials go through (3,3), so start and end angle are equal; that has to mean a full
    // turn and not an empty arc.
    Arc(full.dc(), 0, 0, 12, 12, 3, 3, 3, 3);
    // An empty brush keeps the ellipse's inside white, so that the comparison is between outlines
    // alone.
    SelectObject(ellipse.dc(), GetStockObject(NULL_BRUSH));
    Ellipse(ellipse.dc(), 0, 0, 12, 12);
    EXPECT_EQ(full.Art(), ellipse.Art());
}

TEST(Draw, FramesFocusRectangleAndPatternOperations) {
    Canvas c(8, 6);
    HDC dc = c.dc();
    RECT r{1, 1, 7, 5};
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Art(), "........\n"
                       ".######.\n"
                       ".#....#.\n"
                       ".#....#.\n"
                       ".######.\n"
                       "........\n");

    Canvas f(6, 4);
    RECT fr{0, 0, 6, 4};
    // The border pixels whose x + y is even are painted, so the dots run on around the corners:
    // (4,0) is followed by (5,1), and (5,0) stays white.
    DrawFocusRect(f.dc(), &fr);
    EXPECT_EQ(f.Art(), "#.#.#.\n"
                       ".....#\n"
                       "#.....\n"
                       ".#.#.#\n");
    // The dots are made by inverting, so the same call a second time brings the old pixels back.
    // This is how a focus rectangle is removed without repainting.
    DrawFocusRect(f.dc(), &fr);
    EXPECT_EQ(f.Art(), "......\n"
                       "......\n"
                       "......\n"
                       "......\n");

    // The two colours differ in every channel, so mixed-up operands or channels show. For
    // PATINVERT the red byte is 0xF0 ^ 0x12 = 0xE2.
    const COLORREF d = RGB(0x12, 0x34, 0x56), p = RGB(0xF0, 0x0F, 0xAA);
    // The complement is masked to 24 bits because it would also set the top byte of the COLORREF,
    // which is zero in the colours read back.
    struct Case {
        DWORD rop;
        COLORREF want;
    } cases[] = {
        {PATCOPY, p},
        {PATINVERT, p ^ d},
        {DSTINVERT, ~d & 0xFFFFFF},
        {BLACKNESS, 0},
        {WHITENESS, 0xFFFFFF},
        {0x00A000C9 /* DPa: pattern and destination */, p & d},
    };
    // Each operation gets a fresh canvas, as its result depends on the old destination colour.
    // Only the middle pixel is painted, and the corner must keep d.
    for (const Case& k : cases) {
        Canvas t(3, 3, d);
        HBRUSH brush = CreateSolidBrush(p);
        SelectObject(t.dc(), brush);
        EXPECT_TRUE(PatBlt(t.dc(), 1, 1, 1, 1, k.rop));
        EXPECT_EQ(t.At(1, 1), k.want) << std::hex << k.rop;
        EXPECT_EQ(t.At(0, 0), d);
        SelectObject(t.dc(), GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
    // Negative sizes reach left and up; operations that need a source are refused.
    Canvas n(4, 4);
    SelectObject(n.dc(), GetStockObject(BLACK_BRUSH));
    // Starting at (3,3), a width of -2 covers columns 1 and 2 and a height of -1 covers row 2; the
    // starting column and row are not painted.
    EXPECT_TRUE(PatBlt(n.dc(), 3, 3, -2, -1, PATCOPY));
    EXPECT_TRUE(gditest::Same(n.Ink(), 1, 2, 3, 3));
    EXPECT_FALSE(PatBlt(n.dc(), 0, 0, 4, 4, SRCCOPY));
}

TEST(Draw, ClipRegionViewportAndSavedStates) {
    Canvas c(10, 10);
    HDC dc = c.dc();
    EXPECT_EQ(IntersectClipRect(dc, 2, 2, 8, 8), SIMPLEREGION);
    // The hole splits the 6 x 6 square into four rectangles, one above, two beside and one below,
    // so the result is no longer simple.
    EXPECT_EQ(ExcludeClipRect(dc, 4, 4, 6, 6), COMPLEXREGION);
    RECT box;
    // The box is the outer bounds and takes no notice of the hole; only the returned complexity
    // tells of it.
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    EXPECT_TRUE(gditest::Same(box, 2, 2, 8, 8));

    // Levels count from 1, and the returned number can be given to RestoreDC later. Pen, viewport
    // origin and clip are all changed after this point, so that the restore has something to undo
    // in each.
    const int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    SelectObject(dc, red);
    SetViewportOrgEx(dc, 1, 1, nullptr);
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_TRUE(gditest::Same(box, -1, -1, 9, 9)); // the whole surface, in logical coordinates
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, -1)); // nothing saved any more
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    DeleteObject(red);

    // Filling everything after the restore shows that both the clip with its hole and the origin
    // (0,0) are back: a leftover origin would shift the picture by a pixel.
    RECT all{0, 0, 10, 10};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Art(), "..........\n"
                       "..........\n"
                       "..######..\n"
                       "..######..\n"
                       "..##..##..\n"
                       "..##..##..\n"
                       "..######..\n"
                       "..######..\n"
                       "..........\n"
                       "..........\n");

    // The viewport origin moves logical coordinates; clip rectangles are logical too.
    Canvas v(6, 4);
    SetViewportOrgEx(v.dc(), 3, 1, nullptr);
    // The offset is added to the origin already set, giving (2,1). The logical clip 0,0 to 2,1 is
    // therefore columns 2 and 3 of row 1 on the surface, and the larger fill is cut to it.
    OffsetViewportOrgEx(v.dc(), -1, 0, nullptr);
    IntersectClipRect(v.dc(), 0, 0, 2, 1);
    RECT small{-1, -1, 5, 5};
    FillRect(v.dc(), &small, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(v.Art(), "......\n"
                       "..##..\n"
                       "......\n"
                       "......\n");
    EXPECT_EQ(GetClipBox(v.dc(), &box), SIMPLEREGION);
    EXPECT_TRUE(gditest::Same(box, 0, 0, 2, 1));
}

TEST(Draw, DeviceContextOverPartOfASurface) {
    Canvas c(12, 8);
    // The DC's device (0, 0) is the surface's (3, 2); it may draw a 6 x 4 area less a hole.
    Region allowed = Region(RECT{0, 0, 6, 4}).Subtract(Region(RECT{2, 1, 4, 3}));
    // The allowed region is in the DC's own coordinates, so its hole at (2,1) appears on the
    // surface at (5,3).
    HDC dc = CreateDCForSurface(c.surface(), POINT{3, 2}, &allowed);
    ASSERT_NE(dc, nullptr);
    RECT huge{-50, -50, 50, 50};
    FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Art(), "............\n"
                       "............\n"
                       "...######...\n"
                       "...##..##...\n"
                       "...##..##...\n"
                       "...######...\n"
                       "............\n"
                       "............\n");
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_TRUE(gditest::Same(box, 0, 0, 6, 4));
    // A clip of its own can narrow what it was given, never widen it.
    IntersectClipRect(dc, -10, -10, 100, 1);
    // Row 0 lies above the hole, so what remains is a plain 6 x 1 strip.
    GetClipBox(dc, &box);
    EXPECT_TRUE(gditest::Same(box, 0, 0, 6, 1));
    POINT org;
    GetDCOrgEx(dc, &org);
    EXPECT_EQ(org.x, 3);
    EXPECT_EQ(SetPixel(dc, 0, 0, kRed), kRed);
    EXPECT_EQ(c.At(3, 2), kRed);
    EXPECT_EQ(GetPixel(dc, 0, 0), kRed);
    EXPECT_EQ(GetPixel(dc, 0, 2), CLR_INVALID); // outside its clip now
    // This would be pixel (2,2) of the surface, which exists but lies outside the DC's area. The
    // call has to fail and leave that pixel white, as checked next.
    EXPECT_EQ(SetPixel(dc, -1, 0, kRed), CLR_INVALID);
    EXPECT_EQ(c.At(2, 2), kWhite);
    DeleteDC(dc);
    // Only image surfaces of 32 bits can be drawn on.
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    EXPECT_EQ(CreateDCForSurface(a8), nullptr);
    // The refused surface still belongs to the caller, who has to release it.
    cairo_surface_destroy(a8);
}

TEST(Draw, PatternBrushTilesFromTheBrushOrigin) {
    Bitmap checker(2, 2, 24);
    checker.SetPixel(0, 0, kBlack);
    checker.SetPixel(1, 0, kWhite);
    checker.SetPixel(0, 1, kWhite);
    checker.SetPixel(1, 1, kBlack);
    HBRUSH brush = CreatePatternBrush(&checker);
    Canvas c(5, 2);
    RECT r{1, 0, 5, 2};
    SetViewportOrgEx(c.dc(), 0, 0, nullptr);
    // The tile is laid out from the brush origin and not from the rectangle's left edge: a pixel
    // is black where x + y is even, so the fill starting at column 1 begins with white.
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.Art(), "..#.#\n"
                       ".#.#.\n");
    // Moving the origin one pixel right swaps the colours, as black now falls where x - 1 + y is
    // even.
    SetBrushOrgEx(c.dc(), 1, 0, nullptr);
    FillRect(c.dc(), &r, brush);
    EXPECT_EQ(c.Art(), ".#.#.\n"
                       "..#.#\n");
    DeleteObject(brush);
}

TEST(Draw, RegionsPaintInLogicalCoordinates) {
    Canvas c(7, 6);
    // The region covers logical columns 0 to 4 and rows 0 to 3; the viewport origin set next puts
    // it at device (1,1) to (5,4).
    HRGN rgn = CreateRectRgn(0, 0, 5, 4);
    SetViewportOrgEx(c.dc(), 1, 1, nullptr);
    EXPECT_TRUE(FrameRgn(c.dc(), rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1));
    EXPECT_EQ(c.Art(), ".......\n"
                       ".#####.\n"
                       ".#...#.\n"
                       ".#...#.\n"
                       ".#####.\n"
                       ".......\n");
    HBRUSH grey = CreateSolidBrush(kGrey);
    SelectObject(c.dc(), grey);
    HRGN inner = CreateRectRgn(1, 1, 4, 3);
    // PaintRgn takes the brush selected in the DC, while FillRgn below uses the one passed to it
    // even though grey is still selected. The checked pixels (2,2) and (4,3) are opposite corners
    // of the shifted region.
    EXPECT_TRUE(PaintRgn(c.dc(), inner));
    EXPECT_EQ(c.At(2, 2), kGrey);
    EXPECT_EQ(c.At(4, 3), kGrey);
    EXPECT_TRUE(FillRgn(c.dc(), inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(c.At(2, 2), kWhite);
    SelectObject(c.dc(), GetStockObject(WHITE_BRUSH));
    for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{rgn, inner, grey})
        DeleteObject(o);
}

TEST(Draw, ObjectsDeletedWhileSelectedLiveUntilReleased) {
    Canvas c(4, 1);
    HPEN red = CreatePen(PS_SOLID, 1, kRed);
    EXPECT_EQ(SelectObject(c.dc(), red), GetStockObject(BLACK_PEN));
    const int level = SaveDC(c.dc());
    EXPECT_TRUE(DeleteObject(red)); // deferred: the DC and its saved state hold it
    MoveToEx(c.dc(), 0, 0, nullptr);
    LineTo(c.dc(), 2, 0);
    EXPECT_EQ(c.At(1, 0), kRed);
    // From here only the saved state holds the deleted pen, so restoring works only if saved
    // states keep their objects alive too.
    SelectObject(c.dc(), GetStockObject(BLACK_PEN));
    RestoreDC(c.dc(), level); // the saved state gives it back...
    LineTo(c.dc(), 4, 0);
    EXPECT_EQ(c.At(3, 0), kRed);
    SelectObject(c.dc(), GetStockObject(BLACK_PEN)); // ...and now it goes (ASan would see misuse)
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))); // stock objects are never freed
    // The stock pen must still be a usable object after the delete that reported success.
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);

    // A bitmap can be selected into one DC at a time.
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(a, 4, 4);
    HGDIOBJ oldA = SelectObject(a, bmp);
    // A new memory DC already has a bitmap of its own, so the result is not null and must be kept
    // to release bmp later.
    EXPECT_NE(oldA, nullptr);
    EXPECT_EQ(SelectObject(b, bmp), nullptr);
    // Putting the old bitmap back releases bmp, and only then does the second DC accept it.
    SelectObject(a, oldA);
    EXPECT_NE(SelectObject(b, bmp), nullptr);
    EXPECT_TRUE(DeleteObject(bmp)); // freed with b
    DeleteDC(b);
    DeleteDC(a);
    // Only memory DCs take bitmaps.
    HBITMAP other = CreateCompatibleBitmap(nullptr, 1, 1);
    EXPECT_EQ(SelectObject(c.dc(), other), nullptr);
    DeleteObject(other);
}

TEST(Draw, TwentyFourBitBitmapsMixScanLinesAndDrawing) {
    HDC mem = CreateCompatibleDC(nullptr);
    // Allocated with new because DeleteObject ends its life; a bitmap on the stack must not be
    // passed to it.
    Bitmap* bmp = new Bitmap(4, 2, 24);
    EXPECT_EQ(bmp->Stride(), 12);
    HGDIOBJ old = SelectObject(mem, bmp);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{0, 0, 4, 2};
    FillRect(mem, &r, red);
    // The fill went through the DC, so reading the scan line has to bring the drawn pixels into
    // the bitmap's own bytes.
    const uint8_t* line = bmp->ScanLine(0);
    EXPECT_EQ(line[0], 0); // blue, green, red
    EXPECT_EQ(line[1], 0);
    EXPECT_EQ(line[2], 255);
    uint8_t* w = bmp->ScanLine(1);
    // Bytes 3 to 5 are pixel 1 of the row, at three bytes a pixel, so this makes (1,1) pure green.
    // GetPixel through the DC must then see it.
    w[3] = 0;
    w[4] = 255;
    w[5] = 0;
    EXPECT_EQ(GetPixel(mem, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(mem, 4, 0), CLR_INVALID);
    SetPixel(mem, 2, 0, kBlack);
    EXPECT_EQ(bmp->GetPixel(2, 0), kBlack);
    // Blitted from, it gives what its bits hold, after writes through either path.
    HDC out = CreateCompatibleDC(nullptr);
    Bitmap* dst = new Bitmap(3, 2, 32);
    HGDIOBJ outOld = SelectObject(out, dst);
    // The source starts at column 1, so each destination column shows the source column one to its
    // right: (0,0) comes from (1,0) and (1,0) from the black pixel at (2,0).
    BitBlt(out, 0, 0, 3, 2, mem, 1, 0, SRCCOPY);
    EXPECT_EQ(dst->GetPixel(0, 0), kRed);
    EXPECT_EQ(dst->GetPixel(1, 0), kBlack);
    EXPECT_EQ(dst->GetPixel(0, 1), RGB(0, 255, 0));
    RECT right{3, 0, 4, 2};
    FillRect(mem, &right, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The scan line is asked for again because the DC has drawn since; the pointer taken earlier
    // would not bring that drawing in. Byte 6 is 2 * 3, the first byte of pixel 2, so red becomes
    // (255, 0, 200).
    bmp->ScanLine(1)[6] = 200; // the blue of (2, 1)
    // Repeating the same copy shows that nothing is kept from the first one: both the white column
    // and the changed byte have to arrive.
    BitBlt(out, 0, 0, 3, 2, mem, 1, 0, SRCCOPY);
    EXPECT_EQ(dst->GetPixel(2, 0), RGB(255, 255, 255));
    EXPECT_EQ(dst->GetPixel(1, 1), RGB(255, 0, 200));
    SelectObject(out, outOld);
    DeleteObject(dst);
    DeleteDC(out);
    BITMAP info;
    EXPECT_EQ(GetObject(bmp, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 4);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(info.bmWidthBytes, 12);
    // The width reported for a memory DC is that of its selected bitmap.
    EXPECT_EQ(GetDeviceCaps(mem, HORZRES), 4);
    SelectObject(mem, old);
    DeleteObject(red);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// Drawing after drawing on a 24-bit bitmap (a track bar's ticks, line by line) copies no pixels
// between its scan lines and its drawing surface: they meet again when the scan lines are read.
TEST(Draw, DrawingAfterDrawingOnATwentyFourBitBitmapCopiesNothing) {
    HDC mem = CreateCompatibleDC(nullptr);
    Bitmap* bmp = new Bitmap(200, 50, 24);
    HGDIOBJ old = SelectObject(mem, bmp);
    SelectObject(mem, GetStockObject(WHITE_PEN));
    // The counter runs on across bitmaps and tests, so only differences from this value mean
    // anything.
    const int64_t before = BitmapLinesCopied();
    for (int x = 0; x < 100; ++x) {
        MoveToEx(mem, x * 2, 40, nullptr);
        LineTo(mem, x * 2, 50);
    }
    // The surface is made from the scan lines once.
    EXPECT_EQ(BitmapLinesCopied() - before, 50);
    // This read copies the 50 lines back, once for the whole bitmap. Column 6 is even and carries
    // a white tick; column 1, at byte 3, lies between ticks and is still 0.
    EXPECT_EQ(bmp->ScanLine(45)[6 * 3], 255);
    EXPECT_EQ(bmp->ScanLine(45)[3], 0);
    // 50 lines to the surface and 50 back make 100. The second ScanLine call adds none, since
    // nothing was drawn in between.
    EXPECT_EQ(BitmapLinesCopied() - before, 100);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}
