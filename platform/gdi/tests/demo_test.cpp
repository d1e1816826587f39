// Renders one small picture with most of the drawing calls into gdi_demo.png in the test's
// working folder (the build folder), for a person to look at.
#include "platform/gdi/gdi.h"

#include "gdi_testing.h"

#include <gtest/gtest.h>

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
