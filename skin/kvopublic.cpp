/*
 * Draws the pieces that skinned controls are made of: bitmaps cut into cells, three parts or nine
 * parts, turned or recoloured pictures, gradients, borders and the parent's background. The bitmap
 * routines work out source and target rectangles and mostly end in one blit helper, which skips
 * empty parts and leaves out a key colour when asked. Other helpers shorten text, find the work
 * area, hand a style to a container's children and tell whether a form counts as active. Two
 * window queries go through function pointers found on first use and kept in one shared state,
 * which setting a resolver clears.
 */
#include "skin/kvopublic.h"

#include "platform/gdi/gdi.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/windowpos.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace vcl;

namespace skin {

namespace {

// Part s of the bitmap into part d of the canvas, stretched to the nearest pixel; masked leaves
// out the pixels of key. Nothing when either part has no area.
void Blit(TCanvas* Canvas, const TRect& d, TBitmap* Bitmap, const TRect& s, bool Masked,
          TColor Key) {
    // A negative size would not just draw nothing: StretchBlt takes it as a request to mirror the
    // picture.
    if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0)
        return;
    win::HDC src = Bitmap->Canvas()->Handle();
    win::HDC dst = Canvas->Handle();
    if (Masked) {
        // TransparentBlt compares against a plain RGB value, so a system colour is resolved first.
        win::TransparentBlt(dst, d.Left, d.Top, d.Width(), d.Height(), src, s.Left, s.Top,
                            s.Width(), s.Height(), static_cast<win::UINT>(ColorToRGB(Key)));
    } else {
        // COLORONCOLOR drops or repeats pixels without blending them, so no new colours appear at
        // the edges. The former mode is put back for whoever draws on this context next.
        const int mode = win::SetStretchBltMode(dst, win::COLORONCOLOR);
        win::StretchBlt(dst, d.Left, d.Top, d.Width(), d.Height(), src, s.Left, s.Top, s.Width(),
                        s.Height(), win::SRCCOPY);
        win::SetStretchBltMode(dst, mode);
    }
}

bool HasPicture(TBitmap* Bitmap) {
    return Bitmap && !Bitmap->Empty() && Bitmap->Width() > 0 && Bitmap->Height() > 0;
}

// Shared by the two three-part routines: cell 1 at the left, cell 3 at the right, and the
// middle drawn by Middle between them.
template <class MiddleFn>
void ThreeParts(TBitmap* Strip, TCanvas* Canvas, const TRect& Rect, bool Masked, TColor Key,
                MiddleFn Middle) {
    if (!HasPicture(Strip) || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    // The right cell is measured from the right edge, so a width that three does not divide still
    // ends on the last column. A strip of 32 gives cells of 10: left 0 to 10, middle 10 to 20,
    // right 22 to 32.
    const int cw = Strip->Width() / 3;
    const int h = Strip->Height();
    if (cw <= 0)
        return;
    // A target narrower than one cell shows just the start of the left cell, and Middle is not
    // called.
    if (Rect.Width() < cw) {
        Blit(Canvas, Bounds(Rect.Left, Rect.Top, Rect.Width(), h), Strip,
             Bounds(0, 0, Rect.Width(), h), Masked, Key);
        return;
    }
    // The ends keep the strip's own height. Between one and two cells wide they overlap, with the
    // right one on top: for cells of 10 in a width of 15 they cover 0 to 10 and 5 to 15, and the
    // middle has no area left.
    Blit(Canvas, Bounds(Rect.Left, Rect.Top, cw, h), Strip, Bounds(0, 0, cw, h), Masked, Key);
    Blit(Canvas, Bounds(Rect.Right - cw, Rect.Top, cw, h), Strip,
         Bounds(Strip->Width() - cw, 0, cw, h), Masked, Key);
    Middle(Bounds(cw, 0, cw, h));
}

} // namespace

void StretchDrawBitmap(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect) {
    if (!HasPicture(Bitmap) || Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    win::HDC dst = Canvas->Handle();
    // HALFTONE averages source pixels, giving a smoother result than the mode used in Blit; no key
    // colour is left out here, so blended colours do no harm.
    win::SetStretchBltMode(dst, win::HALFTONE);
    win::StretchBlt(dst, Rect.Left, Rect.Top, Rect.Width(), Rect.Height(),
                    Bitmap->Canvas()->Handle(), 0, 0, Bitmap->Width(), Bitmap->Height(),
                    win::SRCCOPY);
}

void TilePicture(TCanvas* Canvas, TGraphic* Picture, const TRect& Rect) {
    if (!Picture || Picture->Empty())
        return;
    const int pw = Picture->Width(), ph = Picture->Height();
    if (pw <= 0 || ph <= 0)
        return;
    for (int y = 0; y < ph + Rect.Height(); y += ph)
        for (int x = 0; x < pw + Rect.Width(); x += pw)
            Canvas->Draw(x, y, Picture);
}

void DrawThreePartGraphic(TBitmap* Graphic, TCanvas* Canvas, const TRect& Rect, bool KeyFromCorner,
                          TColor FillColor, bool TopCorner) {
    if (!HasPicture(Graphic))
        return;
    TColor key = kvoMaskColor;
    // The key is read from the first column, at the top or the bottom row, so that pixel must lie
    // in the part of the picture meant to be see-through.
    if (KeyFromCorner)
        key = Graphic->Canvas()->Pixels(0, TopCorner ? 0 : Graphic->Height() - 1);
    // The middle over the fill, stretched to its place with the key colour left out: no
    // picture is made for it, whatever the cell's size.
    ThreeParts(Graphic, Canvas, Rect, true, key, [&](const TRect& cell) {
        // The middle runs down to Rect.Bottom, unlike the ends, which keep the picture's height.
        // For cells of 10 and a Rect from 0 to 100 it covers 10 to 90.
        const TRect middle{Rect.Left + cell.Width(), Rect.Top, Rect.Right - cell.Width(),
                           Rect.Bottom};
        if (middle.Width() <= 0 || middle.Height() <= 0)
            return;
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(FillColor);
        Canvas->FillRect(middle);
        Blit(Canvas, middle, Graphic, cell, true, key);
    });
}

void DrawThreePartBitmap(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool Masked,
                         TColor MaskColor) {
    // All three parts keep the bitmap's height here; Rect's height matters only in that an empty
    // Rect draws nothing.
    ThreeParts(Bitmap, Canvas, Rect, Masked, MaskColor, [&](const TRect& cell) {
        Blit(Canvas,
             TRect{Rect.Left + cell.Width(), Rect.Top, Rect.Right - cell.Width(),
                   Rect.Top + Bitmap->Height()},
             Bitmap, cell, Masked, MaskColor);
    });
}

void DrawNinePartBitmap(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool MaskCorners) {
    if (!HasPicture(Bitmap))
        return;
    DrawNinePartBitmap(Bitmap, Canvas, Rect, MaskCorners,
                       vcl::Rect(0, 0, Bitmap->Width(), Bitmap->Height()));
}

void DrawNinePartBitmap(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool MaskCorners,
                        const TRect& Part) {
    if (!HasPicture(Bitmap) || Part.Width() <= 0 || Part.Height() <= 0)
        return;
    const int W = Part.Width(), H = Part.Height();
    const int DW = Rect.Right - Rect.Left, DH = Rect.Bottom - Rect.Top;
    if (DW <= 0 || DH <= 0)
        return;
    // Halves of the part and of the target: a corner takes the smaller of the two, so that
    // opposite corners do not meet on a small target. A part 20 wide on a target 15 wide gives
    // halves 10 and 7, a left corner of 7 and a right one of 6.
    const int w = W / 2, h = H / 2, dw = DW / 2, dh = DH / 2;
    const int R = Rect.Right, B = Rect.Bottom;
    // A rectangle of the part, in the bitmap.
    auto at = [&](const TRect& r) {
        return TRect{r.Left + Part.Left, r.Top + Part.Top, r.Right + Part.Left,
                     r.Bottom + Part.Top};
    };

    // Corners, unscaled, each cut to what the target leaves it, keeping its outer corner.
    const int tlw = std::min(w, dw), tlh = std::min(h, dh);
    const TRect tl{0, 0, tlw, tlh};
    Blit(Canvas, tl, Bitmap, at(vcl::Rect(0, 0, tlw, tlh)), MaskCorners, kvoMaskColor);
    const int blw = std::min(w, dw), blh = std::max(0, std::min(h - 1, dh - 1));
    const TRect bl{0, B - blh, blw, B};
    Blit(Canvas, bl, Bitmap, at(vcl::Rect(0, H - blh, blw, H)), MaskCorners, kvoMaskColor);

    // An edge or the centre: its source cut across (not shrunk) where it is larger than its
    // target, keeping the side named, then stretched with magenta left out.
    auto piece = [&](TRect src, const TRect& dst, bool cutWidth, bool keepLeft, bool cutHeight,
                     bool keepTop) {
        if (dst.Width() <= 0 || dst.Height() <= 0 || src.Width() <= 0 || src.Height() <= 0)
            return;
        // Cutting keeps a border's thickness and detail where squeezing would distort it. A source
        // 30 wide for a target of 20, keeping the left, becomes its first 20 columns.
        if (cutWidth && src.Width() > dst.Width()) {
            if (keepLeft)
                src.Right = src.Left + dst.Width();
            else
                src.Left = src.Right - dst.Width();
        }
        if (cutHeight && src.Height() > dst.Height()) {
            if (keepTop)
                src.Bottom = src.Top + dst.Height();
            else
                src.Top = src.Bottom - dst.Height();
        }
        // Edges and centre leave out the mask colour whatever MaskCorners says; that flag governs
        // the four corners alone.
        Blit(Canvas, dst, Bitmap, at(src), true, kvoMaskColor);
    };
    piece(TRect{0, h, w, H - h}, TRect{0, tl.Bottom, tl.Right, bl.Top}, true, true, false, false);

    // One less than half, which leaves columns between the corners for the edges to stretch. A
    // part 20 wide has a left corner of columns 0 to 10 and a right one of 11 to 20, so column 10
    // is the stretchable one.
    const int trw = std::max(0, std::min(w - 1, dw - 1)), trh = std::min(h, dh);
    const TRect tr{R - trw, 0, R, trh};
    Blit(Canvas, tr, Bitmap, at(vcl::Rect(W - trw, 0, W, trh)), MaskCorners, kvoMaskColor);
    const int brw = std::max(0, std::min(w - 1, dw - 1)),
              brh = std::max(0, std::min(h - 1, dh - 1));
    const TRect br{R - brw, B - brh, R, B};
    Blit(Canvas, br, Bitmap, at(vcl::Rect(W - brw, H - brh, W, H)), MaskCorners, kvoMaskColor);

    piece(TRect{W - w + 1, H - h, W, h + 2}, TRect{tr.Left, tr.Bottom, tr.Right, br.Top}, true,
          false, false, false);
    // The top edge fills the gap between the upper corners. With a part 20 wide and a target from
    // 0 to 100, the single column 10 is stretched over 10 to 91.
    piece(TRect{w, 0, W - w + 1, h}, TRect{tl.Right, 0, tr.Left, tl.Bottom}, false, false, true,
          true);
    piece(TRect{w, h, W - w + 1, H - h}, TRect{tl.Right, tl.Bottom, tr.Left, br.Top - 1}, true,
          true, true, true);
    // It starts one row above the lower corners, just where the centre stops. With H at 20 and B
    // at 50 the corners begin at 41 and this edge at 40, so its 10 source rows land on 10 target
    // rows.
    piece(TRect{w, H - h, W - w + 1, H}, TRect{tl.Right - 1, bl.Top - 1, br.Left, B}, false, false,
          true, false);
}

void DrawBitmapPart(TCanvas* Canvas, int X, int Y, TBitmap* Bitmap, const TRect& Part, bool Masked,
                    TColor Key) {
    if (HasPicture(Bitmap))
        Blit(Canvas, Bounds(X, Y, Part.Width(), Part.Height()), Bitmap, Part, Masked, Key);
}

// Cells are numbered from 1, and the last one is measured from the right edge. A width of 32 in 3
// cells gives 10 to 20 for cell 2 and 22 to 32 for cell 3. A bad index or count, or more cells
// than columns, gives an empty rectangle, which callers can test by its width.
TRect BitmapCellRect(TBitmap* Source, int CellIndex, int CellCount) {
    if (!HasPicture(Source) || CellCount < 1 || CellIndex < 1 || CellIndex > CellCount ||
        Source->Width() / CellCount == 0)
        return TRect{};
    const int cw = Source->Width() / CellCount;
    const int x = CellIndex == CellCount ? Source->Width() - cw : cw * (CellIndex - 1);
    return TRect{x, 0, x + cw, Source->Height()};
}

void GetBitmapCell(TBitmap* Source, TBitmap* Target, int CellIndex, int CellCount, int MaxWidth,
                   int MaxHeight) {
    if (!Target)
        return;
    const TRect cell = BitmapCellRect(Source, CellIndex, CellCount);
    if (cell.Width() <= 0) {
        // An invalid cell empties the target, so no picture from an earlier call stays in it.
        Target->Assign(nullptr);
        return;
    }
    const int cw = cell.Width(), h = cell.Height(), x = cell.Left;
    // The limits cut the cell from its right and bottom without scaling; a negative limit counts
    // as 0.
    const int w = std::clamp(MaxWidth, 0, cw), kept = std::clamp(MaxHeight, 0, h);
    // A 32-bit source keeps its format so that the fourth byte of its pixels survives the copy;
    // other formats become 24-bit.
    Target->SetPixelFormat(Source->PixelFormat() == pf32bit ? pf32bit : pf24bit);
    Target->SetSize(w, kept);
    win::BitBlt(Target->Canvas()->Handle(), 0, 0, w, kept, Source->Canvas()->Handle(), x, 0,
                win::SRCCOPY);
    // A bitmap by default takes its transparent colour from its bottom left pixel, and a cut cell
    // may have lost that one. The colour is therefore fixed from the whole cell in the source.
    if (w < cw || kept < h)
        Target->SetTransparentColor(Source->Canvas()->Pixels(x, h - 1));
}

TSize SkinPictureRoom() {
    const TRect work = GetWorkAreaRect();
    return TSize{HeldSkinMeasure(MaxSkinMeasure, work.Width()),
                 HeldSkinMeasure(MaxSkinMeasure, work.Height())};
}

void ReplaceBitmapColor(TBitmap* Bitmap, TColor OldColor, TColor NewColor) {
    if (!Bitmap)
        return;
    // The loop below steps three bytes a pixel, so the format must be 24-bit before any row is
    // read.
    Bitmap->SetPixelFormat(pf24bit);
    if (!HasPicture(Bitmap))
        return;
    // Both colours are resolved first, as a system colour value would match no pixel.
    const int32_t from = ColorToRGB(OldColor), to = ColorToRGB(NewColor);
    // A key colour of its own (a picture cut from a larger one) follows its pixels.
    if (Bitmap->TransparentMode() == tmFixed && ColorToRGB(Bitmap->TransparentColor()) == from)
        Bitmap->SetTransparentColor(NewColor);
    for (int y = 0; y < Bitmap->Height(); ++y) {
        // Each row is asked for anew because rows are padded and need not follow each other
        // directly at three bytes a pixel.
        uint8_t* p = Bitmap->ScanLine(y);
        for (int x = 0; x < Bitmap->Width(); ++x, p += 3) {
            // A row stores blue, green, red, while a TColor has red in its low byte. The bytes 0,
            // 0, 255 thus make 0x0000FF, pure red, and the writes below use the same order.
            const int32_t c = p[2] | (p[1] << 8) | (p[0] << 16);
            if (c == from) {
                p[0] = uint8_t(to >> 16);
                p[1] = uint8_t(to >> 8);
                p[2] = uint8_t(to);
            }
        }
    }
}

namespace {

// The bitmap turned: Place maps a source pixel (x, y) of a W x H picture to its new place in a
// NewW x NewH one.
template <class PlaceFn>
void Turn(TBitmap* Bitmap, bool SwapSides, PlaceFn Place) {
    if (!HasPicture(Bitmap))
        return;
    Bitmap->SetPixelFormat(pf24bit);
    const int W = Bitmap->Width(), H = Bitmap->Height();
    // The turned picture is built apart from the source, since writing in place would overwrite
    // pixels not yet read.
    TBitmap turned;
    turned.SetPixelFormat(pf24bit);
    turned.SetSize(SwapSides ? H : W, SwapSides ? W : H);
    for (int y = 0; y < H; ++y) {
        const uint8_t* src = Bitmap->ScanLine(y);
        for (int x = 0; x < W; ++x) {
            const TPoint to = Place(x, y, W, H);
            // Three bytes is one whole pixel in the 24-bit format set above for both bitmaps;
            // Place must stay inside the new size.
            std::memcpy(turned.ScanLine(to.Y) + to.X * 3, src + x * 3, 3);
        }
    }
    Bitmap->Assign(&turned);
}

} // namespace

// Turns counter-clockwise: the top right pixel (W - 1, 0) goes to (0, 0), and the top left one to
// the bottom left.
void RotateBitmap90(TBitmap* Bitmap) {
    Turn(Bitmap, true, [](int x, int y, int W, int) { return TPoint{y, W - 1 - x}; });
}

void RotateBitmap180(TBitmap* Bitmap) {
    Turn(Bitmap, false, [](int x, int y, int W, int H) { return TPoint{W - 1 - x, H - 1 - y}; });
}

// Turns clockwise: the top left pixel (0, 0) goes to (H - 1, 0), the new top right.
void RotateBitmap270(TBitmap* Bitmap) {
    Turn(Bitmap, true, [](int x, int y, int, int H) { return TPoint{H - 1 - y, x}; });
}

namespace {

// Lines (or columns) of a gradient: the first in From, the last in To, those between
// interpolated. The vertical factor of line i lags one behind i, the horizontal one does not.
void Gradient(TCanvas* Canvas, const TRect& Rect, TColor FromColor, TColor ToColor, bool Vertical) {
    const int first = Vertical ? Rect.Top : Rect.Left;
    const int end = Vertical ? Rect.Bottom : Rect.Right;
    const int n = end - first;
    if (n <= 0 || (Vertical ? Rect.Width() : Rect.Height()) <= 0)
        return;
    int fr, fg, fb, tr, tg, tb;
    SplitColor(FromColor, fr, fg, fb);
    SplitColor(ToColor, tr, tg, tb);
    auto line = [&](int i, TColor c) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(c);
        Canvas->FillRect(Vertical ? TRect{Rect.Left, i, Rect.Right, i + 1}
                                  : TRect{i, Rect.Top, i + 1, Rect.Bottom});
    };
    auto channel = [&](int from, int to, int i) {
        const int lag = Vertical ? 1 : 0;
        // The division is done in double, since whole numbers would lose small steps, and the
        // result is cut towards zero. From 0 to 100 over 10 lines, the line at offset 5 gets 50
        // across and 40 down, where offset 1 still has the first colour.
        return from + static_cast<int>(std::trunc(double(to - from) / n * (i - first - lag)));
    };
    line(first, FromColor);
    for (int i = first + 1; i <= end - 2; ++i)
        line(i, MakeColor(channel(fr, tr, i), channel(fg, tg, i), channel(fb, tb, i)));
    // The last line is drawn outside the loop so that it has exactly ToColor. With a single line
    // it covers the first, so ToColor is what shows.
    line(end - 1, ToColor);
}

} // namespace

void DrawVerticalGradient(TCanvas* Canvas, const TRect& Rect, TColor FromColor, TColor ToColor) {
    Gradient(Canvas, Rect, FromColor, ToColor, true);
}

void DrawHorizontalGradient(TCanvas* Canvas, const TRect& Rect, TColor FromColor, TColor ToColor) {
    Gradient(Canvas, Rect, FromColor, ToColor, false);
}

void DrawParentBackground(TCanvas* Canvas, TControl* Control) {
    TWinControl* parent = Control ? Control->Parent() : nullptr;
    if (!parent)
        return;
    win::HDC dc = Canvas->Handle();
    const int saved = win::SaveDC(dc);
    win::POINT origin{};
    // The canvas may already be shifted, so the new origin is reckoned from the present one. For a
    // control at (30, 20) the origin moves by -30 and -20, which puts the parent's point (30, 20)
    // at the control's own corner.
    win::GetViewportOrgEx(dc, &origin);
    win::SetViewportOrgEx(dc, origin.x - Control->Left(), origin.y - Control->Top(), nullptr);
    const TRect client = parent->ClientRect();
    // Set after the shift, so it is in the parent's coordinates and keeps the painting inside its
    // client area.
    win::IntersectClipRect(dc, 0, 0, client.Right, client.Bottom);
    parent->Perform(win::WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    // The context travels in wParam, which makes the parent paint into this canvas and not onto
    // its own window.
    parent->Perform(win::WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    // Undoes the shifted origin and the clipping together, so later drawing on the canvas is back
    // in the control's coordinates.
    win::RestoreDC(dc, saved);
    // The parent's painting selected its own objects into the context.
    Canvas->Refresh();
}

void DrawControlBorder(TWinControl* Control, TColor Color, TColor InnerColor, bool DrawInner) {
    // Asking for Handle would create the window, so a control without one is left alone.
    if (!Control || !Control->HandleAllocated())
        return;
    win::HWND wnd = Control->Handle();
    // A window context covers the border too, which the client context would clip away.
    win::HDC dc = win::GetWindowDC(wnd);
    if (!dc)
        return;
    win::RECT r{};
    win::GetWindowRect(wnd, &r);
    // Window contexts count from the window's own corner: a window from (200, 100) to (300, 150)
    // becomes (0, 0) to (100, 50).
    win::OffsetRect(&r, -r.left, -r.top);
    auto frame = [&](const win::RECT& rc, TColor c) {
        win::HBRUSH brush = win::CreateSolidBrush(static_cast<win::COLORREF>(ColorToRGB(c)));
        win::FrameRect(dc, &rc, brush);
        win::DeleteObject(brush);
    };
    frame(r, Color);
    if (DrawInner) {
        win::InflateRect(&r, -1, -1);
        frame(r, InnerColor);
    }
    win::ReleaseDC(wnd, dc);
}

namespace {

// Byte offsets at which a character of UTF-8 text starts, after the first.
std::vector<size_t> CharacterEnds(std::string_view Text) {
    std::vector<size_t> ends;
    // Bytes of the form 10xxxxxx continue a character and are passed over. The text "aé" has the
    // bytes 61 C3 A9 and gives 1 and 3, so a cut at one of these offsets does not split a
    // character.
    for (size_t i = 1; i <= Text.size(); ++i)
        if (i == Text.size() || (static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80)
            ends.push_back(i);
    return ends;
}

} // namespace

std::string ShortenTextToWidth(TCanvas* Canvas, std::string_view Text, int MaxWidth) {
    if (Canvas->TextWidth(Text) <= MaxWidth)
        return std::string(Text);
    const std::vector<size_t> ends = CharacterEnds(Text);
    // A text of one character cannot lose any, so it comes back whole even when it is too wide.
    if (ends.size() < 2)
        return std::string(Text);
    auto shortened = [&](size_t count) {
        return std::string(Text.substr(0, ends[count - 1])) + "...";
    };
    // The widths grow with the number of characters kept: find the most that still fit.
    size_t lo = 1, hi = ends.size() - 1, best = 0;
    // With five characters of 10, dots of 9 in all and a MaxWidth of 35, two characters need 29
    // and fit, three need 39 and do not, so two are kept. Since mid is at least 1, mid - 1 does
    // not wrap below zero.
    while (lo <= hi) {
        const size_t mid = (lo + hi) / 2;
        if (Canvas->TextWidth(shortened(mid)) <= MaxWidth) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // When not even one character fits with the dots, one is kept all the same, so the result can
    // be wider than MaxWidth.
    return shortened(best ? best : 1);
}

// The right and bottom edges count as inside, unlike the usual rule for rectangles: a Rect from 0
// to 10 contains 10.
bool PtInRectInclusive(TPoint Point, const TRect& Rect) {
    return Point.X >= Rect.Left && Point.X <= Rect.Right && Point.Y >= Rect.Top &&
           Point.Y <= Rect.Bottom;
}

TRect GetWorkAreaRect() {
    win::RECT r{};
    // Uses the monitor the main form is on, or the nearest one. Without a main form window, or
    // when the monitor query fails, the primary monitor's work area is used below.
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated()) {
        win::MONITORINFO info{};
        // GetMonitorInfo needs the size filled in beforehand and fails without it.
        info.cbSize = sizeof(info);
        win::HMONITOR monitor = win::MonitorFromWindow(Application->MainForm()->Handle(),
                                                       win::MONITOR_DEFAULTTONEAREST);
        if (win::GetMonitorInfo(monitor, &info))
            return TRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    }
    win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &r, 0);
    return TRect{r.left, r.top, r.right, r.bottom};
}

void PlaceControl(TControl* Control, TPoint Point) {
    Control->SetLeft(Point.X);
    Control->SetTop(Point.Y);
}

void SetControlBounds(TControl* Control, const TRect& Rect) {
    Control->SetLeft(Rect.Left);
    Control->SetTop(Rect.Top);
    Control->SetWidth(Rect.Width());
    Control->SetHeight(Rect.Height());
}

std::string PCharToString(const char* Buffer) {
    return Buffer ? std::string(Buffer) : std::string();
}

// Red is the low byte of the resolved colour: 0x804020 splits into R 0x20, G 0x40 and B 0x80.
void SplitColor(TColor Color, int& R, int& G, int& B) {
    const int32_t c = ColorToRGB(Color);
    R = c & 0xFF;
    G = (c >> 8) & 0xFF;
    B = (c >> 16) & 0xFF;
}

// Answers for two property names by asking whether the component implements the matching
// interface; another name, or a null component, gives false.
bool HasPublishedProperty(TComponent* Component, std::string_view Name) {
    if (Name == "UIStyle")
        return dynamic_cast<IkvoUIStyleProperty*>(Component) != nullptr;
    if (Name == "FileTheme")
        return dynamic_cast<IkvoFileThemeProperty*>(Component) != nullptr;
    return false;
}

// Reaches direct children alone, and a child must have both properties or it is passed over.
void ContainerApplyUIStyle(TWinControl* Container, TkvoUIStyle Style, TkvoFileTheme* Theme) {
    if (!Container)
        return;
    for (int i = 0; i < Container->ControlCount(); ++i) {
        TControl* child = Container->Controls(i);
        if (!HasPublishedProperty(child, "FileTheme") || !HasPublishedProperty(child, "UIStyle"))
            continue;
        // The skin file goes first so that it is in place when SetUIStyle picks colours, as the
        // menu look does.
        dynamic_cast<IkvoFileThemeProperty*>(child)->SetFileTheme(Theme);
        dynamic_cast<IkvoUIStyleProperty*>(child)->SetUIStyle(Style);
    }
}

bool IsFormActive(TCustomForm* Form) {
    // There are no MDI forms here, so the steps for MDI parents never apply.
    TCustomForm* main = Application ? Application->MainForm() : nullptr;
    if (!main)
        return Form && Form->Active();
    if (!Application->Active())
        return false;
    // While the application is active, the main form and a null Form count as active even when
    // another form has the focus; other forms answer for themselves.
    if (!Form || Form == main)
        return true;
    return Form->Active();
}

namespace {

// Shared by both window queries: where to look functions up, the pointers found so far, and a flag
// that stays set after one failed lookup.
struct WindowInfoState {
    std::function<void*(std::string_view)> resolver;
    bool unavailable = false;
    win::BOOL (*scrollBarInfo)(win::HWND, win::LONG, win::SCROLLBARINFO*) = nullptr;
    win::BOOL (*comboBoxInfo)(win::HWND, win::COMBOBOXINFO*) = nullptr;
};

WindowInfoState& InfoState() {
    static WindowInfoState state;
    return state;
}

void* DefaultResolver(std::string_view Name) {
    if (Name == "GetScrollBarInfo")
        return reinterpret_cast<void*>(&win::GetScrollBarInfo);
    if (Name == "GetComboBoxInfo")
        return reinterpret_cast<void*>(&win::GetComboBoxInfo);
    return nullptr;
}

// Resolves the function of that name once; a name that cannot be found makes both unavailable.
template <class Fn>
Fn Resolve(Fn& Slot, std::string_view Name) {
    WindowInfoState& s = InfoState();
    // Tested before the slot, so a pointer found earlier is no longer handed out once the other
    // name has failed.
    if (s.unavailable)
        return nullptr;
    if (!Slot) {
        // A resolver that was set replaces the default lookup entirely; a name it does not know is
        // not tried there again.
        void* p = s.resolver ? s.resolver(Name) : DefaultResolver(Name);
        if (!p) {
            s.unavailable = true;
            return nullptr;
        }
        Slot = reinterpret_cast<Fn>(p);
    }
    return Slot;
}

} // namespace

void SetWindowInfoResolver(std::function<void*(std::string_view Name)> Resolver) {
    WindowInfoState& s = InfoState();
    // Clears the cached pointers and the failure flag, which came from the former resolver. An
    // empty Resolver brings the default lookup back.
    s = WindowInfoState{};
    s.resolver = std::move(Resolver);
}

win::BOOL SafeGetScrollBarInfo(win::HWND Window, win::LONG ObjectId, win::SCROLLBARINFO* Info) {
    auto fn = Resolve(InfoState().scrollBarInfo, "GetScrollBarInfo");
    // Returns 0, as a failed call would, when the function cannot be found, and Info is then left
    // untouched.
    return fn ? fn(Window, ObjectId, Info) : 0;
}

win::BOOL SafeGetComboBoxInfo(win::HWND Window, win::COMBOBOXINFO* Info) {
    auto fn = Resolve(InfoState().comboBoxInfo, "GetComboBoxInfo");
    return fn ? fn(Window, Info) : 0;
}

} // namespace skin
