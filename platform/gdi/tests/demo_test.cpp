// Renders one small picture with most of the drawing calls into gdi_demo.png in the test's
// working folder (the build folder), for a person to look at.
#include "platform/gdi/gdi.h"

#include "gdi_testing.h"
#include "picture_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace win;

TEST(Demo, RendersAPicture) {
    gditest::Canvas c(320, 200, RGB(236, 233, 216));
    HDC dc = c.dc();

    // A title bar: a gradient of lines, a caption, and a round-cornered window region outline.
    for (int y = 0; y < 24; ++y) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 60 + y * 4, 200 - y * 3));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, 320, y);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    HFONT title = CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             0, 0, "Tahoma");
    HFONT body = CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            0, 0, "Tahoma");
    SelectObject(dc, title);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT caption{8, 0, 312, 24};
    DrawText(dc, "Tarnwick - drawing layer demo", -1, &caption,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);

    // Shapes.
    HBRUSH yellow = CreateSolidBrush(RGB(255, 220, 80));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 160));
    SelectObject(dc, yellow);
    SelectObject(dc, blue);
    Rectangle(dc, 10, 34, 70, 74);
    Ellipse(dc, 80, 34, 140, 74);
    RoundRect(dc, 150, 34, 210, 74, 12, 12);
    const POINT star[] = {{250, 32}, {262, 72}, {230, 48}, {270, 48}, {238, 72}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    HPEN dots = CreatePen(PS_DOT, 1, RGB(160, 0, 0));
    SelectObject(dc, dots);
    SetBkMode(dc, TRANSPARENT);
    Arc(dc, 280, 34, 316, 74, 316, 54, 298, 34);
    MoveToEx(dc, 10, 82, nullptr);
    LineTo(dc, 310, 82);
    SelectObject(dc, blue);

    // A button with a focus rectangle and an underlined accelerator.
    SelectObject(dc, body);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT button{10, 92, 110, 117};
    FillRect(dc, &button, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    FrameRect(dc, &button, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT focus = button;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
    DrawText(dc, "&Download", -1, &button, DT_SINGLELINE | DT_CENTER | DT_VCENTER);

    // Word-wrapped text measured first, then drawn centred in its box.
    RECT box{120, 92, 310, 160};
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    RECT calc = box;
    InflateRect(&calc, -4, -4);
    const RECT inner = calc;
    DrawText(dc, "Word-wrapped text in a framed box,\twith tabs expanded and a line that wraps.",
             -1, &calc, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    OffsetRect(&calc, (inner.right - calc.right) / 2, 0);
    DrawText(dc, "Word-wrapped text in a framed box,\twith tabs expanded and a line that wraps.",
             -1, &calc, DT_WORDBREAK | DT_EXPANDTABS | DT_CENTER);

    // A small bitmap drawn three ways: copied, stretched smooth, and with its magenta key.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP pic = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ oldBmp = SelectObject(mem, pic);
    RECT all{0, 0, 16, 16};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(mem, &all, magenta);
    SelectObject(mem, GetStockObject(NULL_PEN));
    HBRUSH green = CreateSolidBrush(RGB(40, 160, 60));
    SelectObject(mem, green);
    Ellipse(mem, 1, 1, 16, 16);
    BitBlt(dc, 10, 130, 16, 16, mem, 0, 0, SRCCOPY);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 32, 124, 32, 32, mem, 0, 0, 16, 16, SRCCOPY);
    TransparentBlt(dc, 70, 124, 32, 32, mem, 0, 0, 16, 16, RGB(255, 0, 255));
    SelectObject(mem, GetStockObject(WHITE_BRUSH));
    SelectObject(mem, oldBmp);
    DeleteDC(mem);

    // A clipped, round-cornered region frame.
    HRGN rgn = CreateRoundRectRgn(10, 166, 311, 195, 16, 16);
    FillRgn(dc, rgn, yellow);
    FrameRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
    SaveDC(dc);
    SelectClipRgn(dc, rgn);
    SetTextColor(dc, RGB(0, 0, 128));
    RECT foot{10, 166, 310, 194};
    DrawText(dc, "A region, clipped text, and an ellipsis at the end of a very long line of text",
             -1, &foot, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS);
    RestoreDC(dc, -1);

    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (HGDIOBJ o :
         std::initializer_list<HGDIOBJ>{title, body, yellow, blue, dots, pic, magenta, green, rgn})
        DeleteObject(o);

    ASSERT_TRUE(WritePng(c.surface(), "gdi_demo.png"));
}

namespace {

const COLORREF kWhiteish = RGB(250, 250, 250);

// A decoded bitmap drawn at (x, y), enlarged by zoom.
void Show(HDC dc, Bitmap& bmp, int x, int y, int zoom, int mode = COLORONCOLOR) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, &bmp);
    SetStretchBltMode(dc, mode);
    StretchBlt(dc, x, y, bmp.Width() * zoom, bmp.Height() * zoom, mem, 0, 0, bmp.Width(),
               bmp.Height(), SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

} // namespace

// The picture decoders: BMP files of two kinds, a JPEG, and the frames of an animated GIF shown
// over a checkerboard where they are see-through. Written to gdi_pictures_demo.png.
TEST(Demo, DecodesPictures) {
    gditest::Canvas c(380, 190, RGB(236, 233, 216));
    HDC dc = c.dc();
    HFONT font = CreateFont(-MulDiv(8, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                            0, 0, "Tahoma");
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    auto label = [&](int x, int y, const char* text) { TextOut(dc, x, y, text, -1); };

    // A 24-bit BMP written and read back, and a 4-bit one made byte by byte.
    Bitmap gradient(48, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            gradient.SetPixel(x, y, RGB(static_cast<BYTE>(x * 5), static_cast<BYTE>(y * 5), 160));
    auto bmp24 = ReadBmp(WriteBmp(gradient));
    Show(dc, *bmp24, 10, 24, 1);
    label(10, 6, "BMP 24");
    std::vector<uint8_t> idx(64);
    for (int i = 0; i < 64; ++i)
        idx[static_cast<size_t>(i)] = static_cast<uint8_t>(((i % 8) / 2 + (i / 8) / 2) % 4);
    auto bmp4 =
        ReadBmp(gditest::IndexedBmp(4, 8, 8, {0x202060, 0xE04040, 0xF0C020, 0x40A060}, idx, true));
    Show(dc, *bmp4, 90, 24, 6);
    label(90, 6, "BMP 4, top-down");

    // A JPEG made by libjpeg, enlarged smoothly and to the nearest pixel.
    Bitmap quad(16, 16, 24);
    const COLORREF colours[4] = {RGB(220, 40, 40), RGB(40, 180, 60), RGB(40, 60, 220),
                                 RGB(250, 250, 250)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            quad.SetPixel(x, y, colours[(y >= 8) * 2 + (x >= 8)]);
    auto jpeg = ReadJpeg(gditest::EncodeJpeg(quad));
    Show(dc, *jpeg, 200, 24, 3, HALFTONE);
    Show(dc, *jpeg, 260, 24, 3);
    label(200, 6, "JPEG: halftone, nearest");

    // A GIF: a square that moves along, each frame taken back before the next; its corner is
    // see-through.
    std::vector<gditest::GifFrameSpec> frames;
    gditest::GifFrameSpec back;
    back.width = back.height = 24;
    back.indices.assign(24 * 24, 1);
    for (int i = 0; i < 24 * 12; ++i)
        back.indices[static_cast<size_t>(i)] = 0; // the top half see-through
    back.transparent = 0;
    back.delay = 50;
    back.disposal = DISPOSE_DO_NOT;
    frames.push_back(back);
    for (int k = 0; k < 3; ++k) {
        gditest::GifFrameSpec f;
        f.left = 2 + 7 * k;
        f.top = 8;
        f.width = f.height = 8;
        f.indices.assign(64, 2);
        f.indices[0] = 0;
        f.transparent = 0;
        f.delay = 10 * (k + 1);
        f.disposal = DISPOSE_PREVIOUS;
        frames.push_back(f);
    }
    const GifPicture gif = ReadGif(gditest::EncodeGif(
        24, 24, {{0, 0, 0}, {120, 170, 230}, {230, 120, 30}, {0, 0, 0}}, frames));
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        Bitmap& frame = *gif.frames[i].image;
        Bitmap shown(frame.Width(), frame.Height(), 24);
        for (int y = 0; y < frame.Height(); ++y) {
            for (int x = 0; x < frame.Width(); ++x) {
                const bool seeThrough = frame.ScanLine(y)[4 * x + 3] == 0;
                const COLORREF checker = ((x / 4 + y / 4) % 2) ? RGB(200, 200, 200) : kWhiteish;
                shown.SetPixel(x, y, seeThrough ? checker : frame.GetPixel(x, y));
            }
        }
        const int x = 10 + static_cast<int>(i) * 92;
        Show(dc, shown, x, 110, 3);
        const std::string text =
            "frame " + std::to_string(i) + ", " + std::to_string(gif.frames[i].delay * 10) + "ms";
        label(x, 92, text.c_str());
    }

    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    ASSERT_TRUE(WritePng(c.surface(), "gdi_pictures_demo.png"));
}
