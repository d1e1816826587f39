/*
 * Paints the parts of skinned menus and installs the handlers that call for them. The fill, frame,
 * separator and picture routines work on a canvas passed in and leave its brush or pen as they
 * last set it. DrawMenuWindowFrame works on a window's own device context instead, and has to give
 * back every GDI object it takes.
 */
#include "skin/kvomenu.h"

#include "platform/gdi/gdi.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/windowpos.h"

#include <algorithm>

using namespace vcl;

namespace skin {

namespace {

// The top Rows rows of the named one-pixel-wide picture, stretched over Rect.
void StretchTopRows(TCanvas* Canvas, const TRect& Rect, std::string_view Name, int Rows) {
    // An empty target returns before the resource is loaded, which happens afresh at each call.
    if (Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    TBitmap picture;
    picture.LoadFromResourceName(Name);
    // A picture shorter than Rows is used whole: with Rows 20, one of 25 rows gives 20 and one of
    // 12 gives 12.
    const int rows = std::min(Rows, picture.Height());
    if (rows <= 0 || picture.Width() <= 0)
        return;
    Canvas->CopyRect(Rect, picture.Canvas(), vcl::Rect(0, 0, picture.Width(), rows));
}

} // namespace

// Walks the tree depth first and replaces whatever handlers the items had. Running it again over
// items already hooked just sets the same handlers, so a menu can be hooked anew after each
// rebuild.
void HookMenuItem(TMenuItem* Item, const TMenuMeasureItemEvent& Measure,
                  const TMenuDrawItemEvent& Draw) {
    if (!Item)
        return;
    Item->OnMeasureItem = Measure;
    Item->OnDrawItem = Draw;
    for (int i = 0; i < Item->Count(); ++i)
        HookMenuItem(Item->Items(i), Measure, Draw);
}

void FillMenuRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(Rect);
}

void FrameMenuRect(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FrameRect(Rect);
}

// The line keeps 4 pixels from the bar and 2 from the other edge. For a Rect from 0 to 100 and a
// bar of 24 it runs from 28 to 98, or from 2 to 72 right to left, where the bar is on the right.
void DrawMenuSeparator(TCanvas* Canvas, const TRect& Rect, TColor Color, bool LeftToRight,
                       int BarWidth) {
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetColor(Color);
    const int y = Rect.Top + 2;
    if (LeftToRight) {
        Canvas->MoveTo(Rect.Left + BarWidth + 4, y);
        Canvas->LineTo(Rect.Right - 2, y);
    } else {
        Canvas->MoveTo(Rect.Left + 2, y);
        Canvas->LineTo(Rect.Right - BarWidth - 4, y);
    }
}

void DrawMacMenuBar(TCanvas* Canvas, const TRect& Rect) {
    StretchTopRows(Canvas, Rect, "MACOS_MENU_BAR", 12);
}

void DrawMacMenuBarItem(TCanvas* Canvas, const TRect& Rect) {
    StretchTopRows(Canvas, Rect, "MACOS_MENU_BAR", 20);
}

void DrawMacMenuSelect(TCanvas* Canvas, const TRect& Rect) {
    StretchTopRows(Canvas, Rect, "MACOS_MENU_SELECT", 20);
}

void DrawMenuWindowFrame(win::HWND Window, TColor Color1, TColor Color2) {
    // The menu's own window, in window coordinates: a desktop-wide context has no place here.
    win::RECT r{};
    if (!Window || !win::GetWindowRect(Window, &r))
        return;
    win::HDC dc = win::GetWindowDC(Window);
    if (!dc)
        return;
    // GetWindowRect answers in screen coordinates, but the window's context starts at 0, 0, so
    // only the size is used.
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto frame = [&](const win::RECT& rc, TColor c) {
        win::HBRUSH brush = win::CreateSolidBrush(static_cast<win::COLORREF>(ColorToRGB(c)));
        win::FrameRect(dc, &rc, brush);
        win::DeleteObject(brush);
    };
    // For a window of 100 x 50 this frame covers columns 0 to 98 and rows 1 to 48. The pen below
    // then takes row 49, column 99 and row 0.
    frame(win::RECT{0, 1, w - 1, h - 1}, Color1);
    frame(win::RECT{1, 2, w - 2, h - 2}, clWhite);
    win::HPEN pen =
        win::CreatePen(win::PS_SOLID, 1, static_cast<win::COLORREF>(ColorToRGB(Color2)));
    win::HGDIOBJ old = win::SelectObject(dc, pen);
    win::MoveToEx(dc, 0, h - 1, nullptr);
    win::LineTo(dc, w - 1, h - 1);
    win::LineTo(dc, w - 1, 0);
    win::LineTo(dc, w, 0);
    win::LineTo(dc, 0, 0);
    // The old pen goes back first, since a pen must not be deleted while it is selected into a
    // context.
    win::SelectObject(dc, old);
    win::DeleteObject(pen);
    win::ReleaseDC(Window, dc);
}

void AssignSystemMenuFont(TFont* Font) {
    win::NONCLIENTMETRICS metrics;
    // The call needs the structure's size filled in beforehand to know which layout it is given.
    metrics.cbSize = sizeof(metrics);
    if (!win::SystemParametersInfo(win::SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        return;
    Font->SetHandle(win::CreateFontIndirect(&metrics.lfMenuFont));
    Font->SetColor(clMenuText);
}

} // namespace skin
