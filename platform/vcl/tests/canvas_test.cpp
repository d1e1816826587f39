// The canvas over a bitmap: pen, brush and font changes reach the pixels; transparent drawing;
// fonts, pens and brushes as objects; two threads drawing under the canvas lock.
#include "platform/vcl/graphics.h"

#include "graphics_testing.h"
#include "platform/gdi/font.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace vcl;

namespace {

// The pixels of r whose colour is, channel by channel, within tolerance of c.
int CountNear(TBitmap& bmp, const TRect& r, TColor c, int tolerance = 40) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const win::COLORREF p = bmp.Handle()->GetPixel(x, y);
            bool near = true;
            for (int s = 0; s < 24; s += 8)
                near = near && std::abs(int((p >> s) & 0xFF) - int((c >> s) & 0xFF)) <= tolerance;
            n += near;
        }
    return n;
}

} // namespace

TEST(Canvas, PenBrushAndFontChangesReachTheBitmapsPixels) {
    TBitmap bmp(60, 40);
    EXPECT_EQ(bmp.Canvas()->Pixels(5, 5), clWhite); // new pixels are white
    TCanvas* c = bmp.Canvas();
    int changes = 0;
    bmp.OnChange = [&](TObject*) { ++changes; };

    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(0, 0, 10, 10));
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(10, 0, 20, 10));
    c->Pen()->SetColor(clLime);
    c->MoveTo(0, 12);
    c->LineTo(30, 12);
    c->Pen()->SetColor(clNavy);
    c->Pen()->SetWidth(3);
    c->MoveTo(0, 16);
    c->LineTo(30, 16);
    c->Pen()->SetStyle(psClear);
    c->Brush()->SetColor(clYellow);
    c->Rectangle(40, 0, 50, 10); // no outline: the fill shrinks by one at right and bottom

    EXPECT_EQ(c->Pixels(5, 5), clRed);
    EXPECT_EQ(c->Pixels(15, 5), clBlue);
    EXPECT_EQ(c->Pixels(29, 12), clLime);
    EXPECT_EQ(c->Pixels(30, 12), clWhite); // the end point is left out
    for (int y : {15, 16, 17})
        EXPECT_EQ(c->Pixels(10, y), clNavy) << y;
    EXPECT_EQ(c->Pixels(40, 0), clYellow);
    EXPECT_EQ(c->Pixels(49, 9), clWhite);
    // The same pixels through the scan lines (the screen's 32 bits: blue, green, red, unused).
    EXPECT_EQ(bmp.PixelFormat(), pfDevice);
    const uint8_t* row = bmp.ScanLine(5);
    EXPECT_EQ(row[4 * 15], 255);
    EXPECT_EQ(row[4 * 15 + 2], 0);
    EXPECT_GT(changes, 0);

    // Text: the font's colour on the brush's, or on what is there with a clear brush.
    c->Font()->SetColor(clRed);
    c->Font()->SetSize(10);
    c->Brush()->SetColor(clYellow);
    c->TextOut(0, 20, "Wm");
    const TSize ext = c->TextExtent("Wm");
    const TRect cell = Bounds(0, 20, ext.cx, ext.cy);
    EXPECT_GT(CountNear(bmp, cell, clRed), 5);
    EXPECT_GT(CountNear(bmp, cell, clYellow, 0), 5);
    EXPECT_EQ(c->PenPos(), Point(ext.cx, 20));
    c->Font()->SetColor(clBlue);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(32, 20, "Wm");
    const TRect cell2 = Bounds(32, 20, ext.cx, ext.cy);
    EXPECT_GT(CountNear(bmp, cell2, clBlue), 5);
    EXPECT_EQ(CountNear(bmp, cell2, clRed, 60), 0);
    EXPECT_EQ(CountNear(bmp, cell2, clYellow, 0), 0);

    // A larger font measures larger.
    const int small = c->TextHeight("Wm");
    c->Font()->SetSize(20);
    EXPECT_GT(c->TextHeight("Wm"), small);
    EXPECT_GT(c->TextWidth("Wm"), ext.cx);
}

TEST(Canvas, DrawsOverAGivenDeviceContextAndRefusesWithoutOne) {
    TBitmap target(8, 8);
    win::HDC dc = target.Canvas()->Handle();
    {
        TCanvas c;
        EXPECT_THROW(c.FillRect(Rect(0, 0, 2, 2)), EInvalidOperation);
        c.SetHandle(dc);
        c.Brush()->SetColor(clGreen);
        c.FillRect(Rect(0, 0, 4, 4));
        EXPECT_EQ(c.ClipRect(), Rect(0, 0, 8, 8));
        // Another canvas's copy, through the copy mode.
        TBitmap src(2, 2);
        src.Canvas()->Brush()->SetColor(clRed);
        src.Canvas()->FillRect(Rect(0, 0, 2, 2));
        c.CopyRect(Rect(4, 4, 8, 8), src.Canvas(), Rect(0, 0, 2, 2));
        c.SetCopyMode(cmSrcInvert); // red xor white = cyan
        c.CopyRect(Rect(6, 0, 8, 2), src.Canvas(), Rect(0, 0, 2, 2));
    } // the canvas lets the device context go of its objects
    EXPECT_EQ(target.Canvas()->Pixels(1, 1), clGreen);
    EXPECT_EQ(target.Canvas()->Pixels(7, 7), clRed);
    EXPECT_EQ(target.Canvas()->Pixels(7, 1), clAqua);
    EXPECT_EQ(target.Canvas()->Pixels(5, 1), clWhite);
}

TEST(Canvas, TransparentBitmapsLeaveTheirKeyColourOut) {
    // The bottom-left pixel is green: with tmAuto, green is the key.
    auto pic = vcltest::Picture({"rgr", "grg", "grr"}, {{'r', clRed}, {'g', clGreen}});
    const std::vector<std::pair<char, TColor>> legend{{'r', clRed}, {'g', clGreen}, {'.', clWhite}};
    struct Case {
        const char* name;
        bool transparent;
        TColor key; // clDefault: tmAuto
        const char* expected;
    } cases[] = {
        {"opaque", false, clDefault, "rgr\ngrg\ngrr\n"},
        {"auto: bottom-left", true, clDefault, "r.r\n.r.\n.rr\n"},
        {"fixed colour", true, clRed, ".g.\ng.g\ng..\n"},
    };
    for (const Case& k : cases) {
        pic->SetTransparent(k.transparent);
        pic->SetTransparentColor(k.key);
        EXPECT_EQ(pic->TransparentMode(), k.key == clDefault ? tmAuto : tmFixed) << k.name;
        TBitmap dst(3, 3);
        dst.Canvas()->Draw(0, 0, pic.get());
        EXPECT_EQ(vcltest::Art(dst, legend), k.expected) << k.name;
    }
    EXPECT_EQ(pic->TransparentColor(), clRed);
    pic->SetTransparentMode(tmAuto);
    EXPECT_EQ(pic->TransparentColor(), clGreen);

    // Stretched to twice the size, the key still holds.
    TBitmap big(6, 6);
    big.Canvas()->StretchDraw(Rect(0, 0, 6, 6), pic.get());
    EXPECT_EQ(big.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(big.Canvas()->Pixels(2, 0), clWhite);
}

TEST(Canvas, FontsKeepSizeAndHeightTogetherAndCopy) {
    TFont f;
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.Height(), -11);
    f.SetSize(12);
    EXPECT_EQ(f.Height(), -16);
    f.SetHeight(-24);
    EXPECT_EQ(f.Size(), 18);
    int changes = 0;
    TFont g;
    g.OnChange = [&](TObject*) { ++changes; };
    f.SetStyle({fsBold, fsUnderline});
    f.SetName("Tahoma");
    f.SetColor(clMaroon);
    g.Assign(&f);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(g.Name(), "Tahoma");
    EXPECT_EQ(g.Size(), 18);
    EXPECT_EQ(g.Color(), clMaroon);
    EXPECT_EQ(g.Style(), (TFontStyles{fsBold, fsUnderline}));

    // A font made elsewhere is taken over with its description.
    TFont h;
    h.SetHandle(win::CreateFont(-20, 0, 0, 0, win::FW_BOLD, 1, 0, 0, 0, 0, 0, 0, win::FIXED_PITCH,
                                "Courier"));
    EXPECT_EQ(h.Name(), "Courier");
    EXPECT_EQ(h.Height(), -20);
    EXPECT_EQ(h.Style(), (TFontStyles{fsBold, fsItalic}));
    EXPECT_EQ(h.Pitch(), fpFixed);

    // Giving a clear brush a colour makes it solid again.
    TBrush b;
    b.SetStyle(bsClear);
    b.SetColor(clRed);
    EXPECT_EQ(b.Style(), bsSolid);
}

TEST(Canvas, ThreadsThatLockTheCanvasPaintOneAtATime) {
    // Made here, as a frame bitmap is before its decode thread starts.
    TBitmap bmp(8, 8);
    TCanvas* c = bmp.Canvas();
    c->Handle();
    // Each thread paints the bitmap in its colour and reads it back under the lock: the other
    // never paints in between.
    auto paint = [c](TColor color, int& wrong) {
        for (int i = 0; i < 200; ++i) {
            c->Lock();
            c->Brush()->SetColor(color);
            c->FillRect(Rect(0, 0, 8, 8));
            wrong += c->Pixels(3, 3) != color;
            c->Unlock();
        }
    };
    int wrongRed = 0, wrongBlue = 0;
    std::thread red(paint, clRed, std::ref(wrongRed));
    std::thread blue(paint, clBlue, std::ref(wrongBlue));
    red.join();
    blue.join();
    EXPECT_EQ(wrongRed, 0);
    EXPECT_EQ(wrongBlue, 0);
}
