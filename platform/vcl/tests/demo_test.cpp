// Renders one picture with the graphics classes into vcl_demo.png in the test's working folder
// (the build folder), for a person to look at: shapes and text through the canvas, a
// transparent bitmap, GIF frames over a pattern, an icon, and an image list enabled and greyed.
#include "platform/vcl/gifimg.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"

#include "graphics_testing.h"
#include "platform/gdi/pngwrite.h"
#include "platform/gdi/tests/picture_testing.h"

#include <gtest/gtest.h>

using namespace vcl;

TEST(Demo, RendersAPicture) {
    TBitmap out(320, 200);
    TCanvas* c = out.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(Rect(0, 0, 320, 200));

    // Title and shapes.
    c->Font()->SetName("Tahoma");
    c->Font()->SetSize(10);
    c->Font()->SetStyle({fsBold});
    c->Font()->SetColor(clNavy);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(8, 6, "Graphics classes");
    c->Font()->SetStyle({});
    c->Font()->SetSize(8);
    c->Pen()->SetColor(clMaroon);
    c->Brush()->SetColor(clYellow);
    c->Rectangle(8, 30, 58, 70);
    c->Brush()->SetColor(clSkyBlue);
    c->Ellipse(66, 30, 116, 70);
    c->Pen()->SetWidth(3);
    c->Brush()->SetColor(clMoneyGreen);
    c->RoundRect(124, 30, 174, 70, 14, 14);
    c->Pen()->SetWidth(1);
    c->Pen()->SetStyle(psDot);
    const TPoint star[] = {{200, 30}, {212, 70}, {182, 44}, {218, 44}, {188, 70}, {200, 30}};
    c->Polyline(star);
    c->Pen()->SetStyle(psSolid);
    c->Brush()->SetColor(clWhite);
    c->TextRect(Rect(230, 30, 312, 50), 234, 33, "TextRect clips this");
    c->DrawFocusRect(Rect(230, 54, 312, 70));

    // A transparent bitmap (its bottom-left colour is the key), drawn and stretched.
    auto key = vcltest::Picture({"mmbbmm", "mbrrbm", "brrrrb", "brrrrb", "mbrrbm", "mmbbmm"},
                                {{'m', clFuchsia}, {'b', clBlack}, {'r', clRed}});
    key->SetTransparent(true);
    c->Draw(8, 84, key.get());
    c->StretchDraw(Bounds(20, 80, 24, 24), key.get());

    // GIF frames over a chequered pattern, where their see-through pixels let it show.
    TBitmap pattern(2, 2);
    pattern.Canvas()->SetPixels(0, 0, clSilver);
    pattern.Canvas()->SetPixels(1, 1, clSilver);
    c->Brush()->SetBitmap(&pattern);
    c->FillRect(Rect(60, 80, 300, 112));
    c->Brush()->SetBitmap(nullptr);
    const std::vector<GifColorType> colors{{0, 0, 0}, {220, 40, 40}, {40, 160, 40}, {40, 40, 220}};
    std::vector<gditest::GifFrameSpec> frames;
    for (int f = 0; f < 3; ++f) {
        gditest::GifFrameSpec s;
        s.width = s.height = 16;
        s.indices.assign(256, 0);
        s.delay = 10;
        s.disposal = DISPOSE_BACKGROUND;
        s.transparent = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((x - 8) * (x - 8) + (y - 8) * (y - 8) < 36 + 6 * f)
                    s.indices[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(1 + f);
        frames.push_back(s);
    }
    const std::vector<uint8_t> gifData = gditest::EncodeGif(16, 16, colors, frames);
    TGIFImage gif;
    TBytesStream gifStream(gifData);
    gif.LoadFromStream(&gifStream);
    for (int f = 0; f < gif.FrameCount(); ++f) {
        gif.SetFrameIndex(f);
        c->StretchDraw(Bounds(64 + f * 40, 80, 32, 32), &gif);
    }

    // An icon: alpha at 16 x 16, mask at 32 x 32.
    auto small = vcltest::IconSquare(16, win::RGB(30, 90, 200));
    auto large = vcltest::IconSquare(32, win::RGB(200, 120, 0));
    const std::vector<uint8_t> ico = vcltest::MakeIco({{small.get(), true}, {large.get(), false}});
    TIcon icon;
    TBytesStream icoStream(ico);
    icon.LoadFromStream(&icoStream);
    c->Draw(190, 120, &icon);
    icon.SetSize(16, 16);
    c->Draw(230, 128, &icon);

    // An image list cut from a strip with a magenta key, each image enabled and greyed.
    auto strip = vcltest::Picture({"mmmmmmmmmmmmmmmmmmmmmmmm", "mkkkkkmmmmrrmmmmmmggmmmm",
                                   "mkmmmkmmmrrrrmmmmmggmmmm", "mkmmmkmmrrrrrrmmgggggggm",
                                   "mkmmmkmmrrrrrrmmgggggggm", "mkkkkkmmmrrrrmmmmmggmmmm",
                                   "mmmmmmmmmmrrmmmmmmggmmmm", "mmmmmmmmmmmmmmmmmmmmmmmm"},
                                  {{'m', clFuchsia}, {'k', clBlack}, {'r', clRed}, {'g', clGreen}});
    TImageList list(nullptr);
    list.SetWidth(8);
    list.SetHeight(8);
    list.AddMasked(strip.get(), clFuchsia);
    for (int i = 0; i < list.Count(); ++i) {
        list.Draw(c, 10 + i * 14, 124, i, true);
        list.Draw(c, 10 + i * 14, 140, i, false);
    }
    c->Font()->SetColor(clBlack);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(60, 126, "enabled");
    c->TextOut(60, 142, "disabled");
    c->TextOut(8, 176, "Canvas, TBitmap, TGIFImage, TIcon, TImageList");

    ASSERT_TRUE(win::WritePng(*out.Handle(), "vcl_demo.png"));
}
