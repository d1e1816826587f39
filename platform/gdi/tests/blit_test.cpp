#include "platform/gdi/blit.h"

#include "gdi_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace win;
using gditest::Canvas;

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kMagenta = RGB(255, 0, 255);
const std::map<COLORREF, char> kLegend{
    {kWhite, '.'}, {kBlack, '#'}, {kRed, 'r'}, {kBlue, 'b'}, {kMagenta, 'm'}};

// A memory DC with a bitmap drawn from rows of legend characters.
class Picture {
public:
    explicit Picture(std::initializer_list<const char*> rows) {
        const int h = static_cast<int>(rows.size());
        const int w = static_cast<int>(std::strlen(*rows.begin()));
        dc_ = CreateCompatibleDC(nullptr);
        bmp_ = CreateCompatibleBitmap(dc_, w, h);
        old_ = SelectObject(dc_, bmp_);
        int y = 0;
        for (const char* row : rows) {
            for (int x = 0; x < w; ++x)
                for (const auto& [colour, ch] : kLegend)
                    if (ch == row[x])
                        SetPixel(dc_, x, y, colour);
            ++y;
        }
    }
    ~Picture() {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bmp_;
    HGDIOBJ old_;
};

} // namespace

TEST(Blit, BitBltCopiesWhatLiesOnTheSource) {
    Picture src({"rb", "#m"});
    Canvas c(5, 4);
    EXPECT_TRUE(BitBlt(c.dc(), 1, 1, 2, 2, src.dc(), 0, 0, SRCCOPY));
    // A source rectangle hanging off the source's top-left copies only its part on the source.
    EXPECT_TRUE(BitBlt(c.dc(), 3, 0, 2, 2, src.dc(), -1, -1, SRCCOPY));
    EXPECT_EQ(c.Art(kLegend), ".....\n"
                              ".rb.r\n"
                              ".#m..\n"
                              ".....\n");
    // Within one surface, overlapping: the copy reads the source as it was.
    EXPECT_TRUE(BitBlt(c.dc(), 2, 1, 3, 2, c.dc(), 1, 1, SRCCOPY));
    EXPECT_EQ(c.Art(kLegend), ".....\n"
                              ".rrb.\n"
                              ".##m.\n"
                              ".....\n");
}

TEST(Blit, LargeOverlappingCopiesWithinOneSurfaceReadTheSourceAsItWas) {
    // Blocks far taller than a few rows, moved down, up and sideways over themselves: each row
    // has its own colour and each column a mark, so that a row read after it was overwritten
    // shows.
    const int w = 300, h = 400, move = 7;
    auto colour = [](int x, int y) {
        return RGB(static_cast<BYTE>(y), static_cast<BYTE>(y >> 8), static_cast<BYTE>(x % 7));
    };
    const struct { int dx, dy; } moves[] = {{0, move}, {0, -move}, {move, 0}, {-move, move}};
    for (const auto& m : moves) {
        Canvas c(w + 2 * move, h + 2 * move);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(c.dc(), move + x, move + y, colour(x, y));
        EXPECT_TRUE(BitBlt(c.dc(), move + m.dx, move + m.dy, w, h, c.dc(), move, move, SRCCOPY));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += c.At(move + m.dx + x, move + m.dy + y) != colour(x, y);
        EXPECT_EQ(wrong, 0) << m.dx << "," << m.dy;
    }
}

TEST(Blit, RasterOperationsCombineSourceDestinationAndBrush) {
    const COLORREF s = RGB(0x0F, 0x33, 0xAA), d = RGB(0x55, 0xF0, 0x18), p = RGB(0x3C, 0x81, 0x7E);
    const struct {
        DWORD rop;
        COLORREF want;
    } cases[] = {
        {SRCCOPY, s},
        {SRCAND, s & d},
        {SRCPAINT, s | d},
        {SRCINVERT, s ^ d},
        {SRCERASE, s & ~d & 0xFFFFFF},
        {NOTSRCCOPY, ~s & 0xFFFFFF},
        {NOTSRCERASE, ~(s | d) & 0xFFFFFF},
        {MERGECOPY, s & p},
        {MERGEPAINT, (~s | d) & 0xFFFFFF},
        {0x00E20746 /* DSPDxax: the brush where the source is set */,
         (s & p) | (~s & d & 0xFFFFFF)},
    };
    Canvas src(1, 1, s);
    for (const auto& k : cases) {
        Canvas t(1, 1, d);
        HBRUSH brush = CreateSolidBrush(p);
        SelectObject(t.dc(), brush);
        EXPECT_TRUE(BitBlt(t.dc(), 0, 0, 1, 1, src.dc(), 0, 0, k.rop));
        EXPECT_EQ(t.At(0, 0), k.want) << std::hex << k.rop;
        SelectObject(t.dc(), GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
}

TEST(Blit, StretchBltPicksNearestOrSmooths) {
    Picture src({"r#", "bm"});
    Canvas c(6, 4);
    EXPECT_EQ(GetStretchBltMode(c.dc()), BLACKONWHITE);
    EXPECT_TRUE(StretchBlt(c.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
    // A negative destination width mirrors.
    EXPECT_TRUE(StretchBlt(c.dc(), 5, 0, -1, 2, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(c.Art(kLegend), "rr##.#\n"
                              "rr##.m\n"
                              "bbmm..\n"
                              "bbmm..\n");

    // HALFTONE averages what it shrinks and blends what it enlarges.
    Picture checker({"#.#.", ".#.#", "#.#.", ".#.#"});
    Canvas h(4, 1);
    SetStretchBltMode(h.dc(), HALFTONE);
    EXPECT_TRUE(StretchBlt(h.dc(), 0, 0, 2, 1, checker.dc(), 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(h.At(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(h.At(1, 0), RGB(128, 128, 128));
    Picture ramp({"#."});
    EXPECT_TRUE(StretchBlt(h.dc(), 0, 0, 4, 1, ramp.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(h.At(0, 0), kBlack);
    EXPECT_EQ(h.At(3, 0), kWhite);
    const BYTE mid1 = GetRValue(h.At(1, 0)), mid2 = GetRValue(h.At(2, 0));
    EXPECT_GT(mid1, 0);
    EXPECT_LT(mid1, mid2);
    EXPECT_LT(mid2, 255);
}

TEST(Blit, TransparentBltLeavesTheKeyColourOut) {
    Picture src({"mrm", "rbr", "mrm"});
    {
        // A given key colour, copied at its size.
        Canvas c(5, 3);
        EXPECT_TRUE(TransparentBlt(c.dc(), 1, 0, 3, 3, src.dc(), 0, 0, 3, 3, kMagenta));
        EXPECT_EQ(c.Art(kLegend), "..r..\n"
                                  ".rbr.\n"
                                  "..r..\n");
    }
    {
        // The bottom-left pixel's colour, enlarged twice.
        Canvas c(6, 6, kBlack);
        EXPECT_TRUE(TransparentBlt(c.dc(), 0, 0, 6, 6, src.dc(), 0, 0, 3, 3, CLR_DEFAULT));
        EXPECT_EQ(c.Art(kLegend), "##rr##\n"
                                  "##rr##\n"
                                  "rrbbrr\n"
                                  "rrbbrr\n"
                                  "##rr##\n"
                                  "##rr##\n");
    }
    {
        // Part of a picture: the key is that part's bottom-left pixel (blue here).
        Canvas c(2, 2);
        EXPECT_TRUE(TransparentBlt(c.dc(), 0, 0, 2, 2, src.dc(), 1, 0, 2, 2, CLR_DEFAULT));
        EXPECT_EQ(c.Art(kLegend), "rm\n"
                                  ".r\n");
    }
}

// A stretch is made only where its destination may draw: what lands on a small surface, or
// inside a clip, is what the same stretch puts there on a surface that holds all of it, in every
// mode and mirroring, for a picture far larger than its surface too.
TEST(Blit, AStretchPartlyOutOfReachDrawsWhatTheWholeWouldThere) {
    Picture src({"r#b.m", "#.mrb", "bm#.r", ".rb#m"});
    struct Case {
        int x, y, w, h, xs, ys, ws, hs;
    };
    const Case cases[] = {
        {-3, -2, 13, 9, 0, 0, 5, 4},    // enlarged, off the top-left
        {2, 1, 9, 7, 4, 3, -5, -4},     // mirrored both ways, off the bottom-right
        {-1, -1, 3, 2, 0, 0, 5, 4},     // shrunk
        {1, -400, 4, 1000, 1, 0, 3, 4}, // a thousand rows for a surface of five
    };
    auto stretch = [&](HDC Dc, const Case& k, int Dx, int Dy, int Mode, bool Keyed) {
        SetStretchBltMode(Dc, Mode);
        if (Keyed)
            return TransparentBlt(Dc, k.x + Dx, k.y + Dy, k.w, k.h, src.dc(), k.xs, k.ys,
                                  std::abs(k.ws), std::abs(k.hs), kMagenta);
        return StretchBlt(Dc, k.x + Dx, k.y + Dy, k.w, k.h, src.dc(), k.xs, k.ys, k.ws, k.hs,
                          SRCCOPY);
    };
    for (const Case& k : cases)
        for (const int mode : {COLORONCOLOR, HALFTONE})
            for (const bool keyed : {false, true}) {
                if (keyed && (k.ws < 0 || mode == HALFTONE))
                    continue;
                SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " " << k.w << "x" << k.h
                                                << " mode " << mode << (keyed ? " keyed" : ""));
                const int off = 500;
                Canvas whole(1200, 1200, kBlack);
                ASSERT_TRUE(stretch(whole.dc(), k, off, off, mode, keyed));
                Canvas small(6, 5, kBlack);
                ASSERT_TRUE(stretch(small.dc(), k, 0, 0, mode, keyed));
                Canvas clipped(6, 5, kBlack);
                IntersectClipRect(clipped.dc(), 1, 1, 4, 3);
                ASSERT_TRUE(stretch(clipped.dc(), k, 0, 0, mode, keyed));
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < 6; ++x) {
                        EXPECT_EQ(small.At(x, y), whole.At(x + off, y + off)) << x << "," << y;
                        const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                        EXPECT_EQ(clipped.At(x, y), inside ? small.At(x, y) : kBlack)
                            << x << "," << y;
                    }
            }
}
