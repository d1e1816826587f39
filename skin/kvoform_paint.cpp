// The skinned frame's look from outside: the border painted onto the host's whole window, and
// the window's shape.
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "skin/kvoform.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <utility>

using namespace vcl;

namespace skin {

namespace {

void Fill(TCanvas* Canvas, const TRect& Rect, TColor Color) {
    if (Rect.Width() <= 0 || Rect.Height() <= 0)
        return;
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(Rect);
}

int HeightOf(TBitmap* Bitmap) {
    return Bitmap && !Bitmap->Empty() ? Bitmap->Height() : 0;
}

int WidthOf(TGraphic* Graphic) {
    return Graphic && !Graphic->Empty() ? Graphic->Width() : 0;
}

// Hands the region to the window, unless the window has that region already: a new region
// repaints the whole window.
void SetRegion(win::HWND Window, win::Region Region) {
    win::Region current;
    if (win::GetWindowRgn(Window, &current) != win::ERROR && current == Region)
        return;
    win::SetWindowRgn(Window, new win::Region(std::move(Region)), 1);
}

} // namespace

void TkvoForm::PaintFrame() {
    if (FDestroying || !FAttached || !FForm->HandleAllocated() || FormMinimized())
        return;
    const win::HWND h = FForm->Handle();
    win::RECT wr{};
    win::GetWindowRect(h, &wr);
    win::HDC dc = win::GetWindowDC(h);
    if (!dc)
        return;
    TCanvas c;
    c.SetHandle(dc);
    TkvoUIStyle effective = FUIStyle;
    if (CanUseFileTheme(FFileTheme, FUIStyle, effective))
        PaintThemedFrame(&c, wr.right - wr.left, wr.bottom - wr.top);
    else
        PaintBuiltInFrame(&c, wr.right - wr.left, wr.bottom - wr.top);
    c.SetHandle(nullptr);
    win::ReleaseDC(h, dc);
}

void TkvoForm::ComposeBottomBitmap(int Width) {
    TBitmap* first = FFileTheme ? FFileTheme->GetBitmap(7) : nullptr;
    // As high as the border the frame keeps, which the screen holds, not as the picture.
    const int h = HeightOf(first) > 0 ? FBottomBorderHeight : 0;
    FBottomBitmap->SetSize(std::max(Width, 0), h);
    if (h == 0 || Width <= 0)
        return;
    TCanvas* c = FBottomBitmap->Canvas();
    if (FFileTheme->GetBool(1)) {
        TBitmap* middle = FFileTheme->GetBitmap(8);
        TBitmap* last = FFileTheme->GetBitmap(9);
        const int lw = WidthOf(first), rw = WidthOf(last);
        c->Draw(0, 0, first);
        if (last)
            c->Draw(Width - rw, 0, last);
        if (middle && !middle->Empty())
            c->StretchDraw(TRect{lw, 0, Width - rw, middle->Height()}, middle);
    } else {
        DrawThreePartBitmap(first, c, Rect(0, 0, Width, h), false, FTransColor);
    }
}

void TkvoForm::PaintThemedFrame(TCanvas* C, int W, int H) {
    const int L = FLeftBorderWidth, R = FRightBorderWidth, B = FBottomBorderHeight;
    const int T = GetTitleBarBottom();
    const int TH = FTitleBar ? FTitleBar->Height() : 0;
    const int MH = MenuBarHeight();
    const TColor face = FFileTheme->GetColor(2);
    if (TitleBarVisible() && FTitleBar->HasThemeSections()) {
        TGraphic* graphic = nullptr;
        FTitleBar->GetSectionPicture(-2, graphic);
        if (auto* p = dynamic_cast<TBitmap*>(graphic); p && !p->Empty()) {
            const int pw = p->Width(), ph = p->Height();
            const int left = std::max(L, 4), right = std::max(4, R);
            C->CopyRect(Rect(0, 0, left, ph), p->Canvas(), Rect(0, 0, left, ph));
            C->CopyRect(Rect(0, 0, pw, 3), p->Canvas(), Rect(0, 0, pw, 3));
            C->CopyRect(Rect(W - right, 0, W, ph), p->Canvas(), Rect(pw - right, 0, pw, ph));
        }
    }
    // The sides: a picture the skin lacks is an empty one, and each is as wide as the border the
    // frame keeps.
    TBitmap* leftBorder = FFileTheme->GetBitmap(5);
    TBitmap* rightBorder = FFileTheme->GetBitmap(6);
    const int BL = L, BR = R;
    if (BL > 0)
        C->StretchDraw(TRect{0, T, BL, H - B}, leftBorder);
    if (BL < 4) {
        Fill(C, TRect{BL, T, 4, H - B}, face);
        if (MH > 0)
            MenuBarBackground(C, TRect{BL, TH + 3, 4, TH + 3 + MH});
    }
    if (BR > 0)
        C->StretchDraw(TRect{W - BR, T, W, H - B}, rightBorder);
    if (BR < 4) {
        Fill(C, TRect{W - 4, T, W - BR, H - B}, face);
        if (MH > 0)
            MenuBarBackground(C, TRect{W - 4, TH + 3, W - BR, TH + 3 + MH});
    }
    ComposeBottomBitmap(W);
    if (!FBottomBitmap->Empty()) {
        if (FBottomNeedRegion) {
            // Where the traced region lets the key colour through, the form colour shows.
            TBitmap over(FBottomBitmap->Width(), FBottomBitmap->Height());
            over.SetPixelFormat(pf24bit);
            Fill(over.Canvas(), Rect(0, 0, over.Width(), over.Height()), face);
            over.Canvas()->Draw(0, 0, FBottomBitmap.get());
            C->Draw(0, H - B, &over);
        } else {
            C->Draw(0, H - B, FBottomBitmap.get());
        }
    }
    if (B < 4)
        Fill(C, TRect{L, H - 4, W - R, H - B}, face);
}

void TkvoForm::PaintBuiltInFrame(TCanvas* C, int W, int H) {
    const int BW = FBorderWidth;
    const int T = GetTitleBarBottom();
    const int MH = MenuBarHeight();
    const TColor face = Color();
    if (TitleBarVisible() && FTitleBar->HasThemeSections()) {
        TGraphic *left = nullptr, *right = nullptr, *client = nullptr;
        FTitleBar->GetSectionPicture(0, left);
        FTitleBar->GetSectionPicture(1, right);
        FTitleBar->GetSectionPicture(2, client);
        const int lw = WidthOf(left), rw = WidthOf(right);
        const int lh = left && !left->Empty() ? left->Height() : 0;
        // The corners between the side bands and the title bar; none where the border takes
        // their room.
        if (3 - BW > 0 && lh > 0) {
            TBitmap piece(3 - BW, lh);
            piece.Canvas()->Draw(0, 0, left);
            C->Draw(BW, 0, &piece);
            if (rw > 0) {
                if (rw < 3)
                    piece.Canvas()->StretchDraw(Rect(0, 0, 3 - BW, lh), right);
                else
                    piece.Canvas()->Draw(2 - rw, 0, right);
            }
            C->Draw(W - 3, 0, &piece);
        }
        // The 3-pixel band above the title bar.
        if (W - 5 > 0) {
            TBitmap band(W - 5, 3);
            const int rx = (W - 5) - rw + 3;
            if (lw > 0)
                band.Canvas()->Draw(-2, 0, left);
            if (rw > 0)
                band.Canvas()->Draw(rx, 0, right);
            if (client && !client->Empty())
                band.Canvas()->StretchDraw(Rect(lw - 2, 0, rx, client->Height()), client);
            C->Draw(2, 0, &band);
        }
        if (BW == 1 && RoundCorner() == 11)
            OutlineTopCorners(C, W, H);
    } else if (!TitleBarVisible()) {
        Fill(C, TRect{0, 0, W, 1}, FBorderColor);
        Fill(C, TRect{BW, 1, W - BW, 3}, face);
    }
    Fill(C, TRect{0, 0, BW, H}, FBorderColor);
    Fill(C, TRect{0, H - BW, W, H}, FBorderColor);
    Fill(C, TRect{W - BW, 0, W, H}, FBorderColor);
    if (BW < 4) {
        Fill(C, TRect{BW, H - 2, W - BW, H - BW}, face);
        Fill(C, TRect{BW, T + MH, 3, H - BW}, face);
        Fill(C, TRect{W - 3, T + MH, W - BW, H - BW}, face);
        if (MH > 0) {
            MenuBarBackground(C, TRect{BW, T, 3, T + MH});
            MenuBarBackground(C, TRect{W - 3, T, W - BW, T + MH});
        }
    }
}

void TkvoForm::OutlineTopCorners(TCanvas* C, int W, int H) {
    // Along the edge of the window's shape: an arc of its own would leave title pixels between
    // it and the edge, and step apart from the edge's curve.
    const int rc = RoundCorner();
    const win::Region shape = BuiltInWindowRegion(W, H, rc, 0);
    int lastLeft = rc / 2, lastRight = W - 1 - rc / 2;
    for (int y = 0; y < rc && y < H; ++y) {
        int left = 0;
        while (left < rc && !shape.Contains(left, y))
            ++left;
        int right = W - 1;
        while (right > W - 1 - rc && !shape.Contains(right, y))
            --right;
        if (left == 0 && right == W - 1)
            break;
        // Each row's edge pixels, joined to the row above.
        Fill(C, TRect{left, y, std::max(left, lastLeft - 1) + 1, y + 1}, FBorderColor);
        Fill(C, TRect{std::min(right, lastRight + 1), y, right + 1, y + 1}, FBorderColor);
        lastLeft = left;
        lastRight = right;
    }
}

void TkvoForm::UpdateRoundCorner() {
    if (!FAttached || FDestroying || !FForm->HandleAllocated())
        return;
    // A hidden window is shaped once, as it is about to show: the styles, sizes and themes a
    // window goes through while it is built would each paint the title for nothing.
    if (!(win::GetWindowLong(FForm->Handle(), win::GWL_STYLE) & win::WS_VISIBLE)) {
        FShapePending = true;
        return;
    }
    ShapeWindow();
}

void TkvoForm::ShapeWindow() {
    FShapePending = false;
    const win::HWND h = FForm->Handle();
    win::RECT wr{};
    win::GetWindowRect(h, &wr);
    const int W = wr.right - wr.left, H = wr.bottom - wr.top;
    TkvoUIStyle effective = FUIStyle;
    if (CanUseFileTheme(FFileTheme, FUIStyle, effective)) {
        if (!FTitleNeedRegion && !FBottomNeedRegion) {
            SetRegion(h, win::Region(win::RECT{0, 0, W, H}));
            return;
        }
        TGraphic* full = nullptr;
        if (FTitleBar) {
            FTitleBar->ComposeSections();
            FTitleBar->GetSectionPicture(-1, full);
        }
        // The bottom picture at the window's width now, not as the last paint left it.
        ComposeBottomBitmap(W);
        ApplyWindowRegion(h, dynamic_cast<TBitmap*>(full), FBottomBitmap.get(), FTitleNeedRegion,
                          FBottomNeedRegion, FTitleRegionMinY, FTitleRegionMaxY, FBottomRegionMinY,
                          FBottomRegionMaxY, FTransColor, H, W);
        return;
    }
    const int bottom = RoundCornerBottom();
    SetRegion(h, BuiltInWindowRegion(W, H, RoundCorner(), bottom == -1 ? 0 : bottom));
}

// ---------------------------------------------------------------------------------------------

win::Region TraceWindowRegion(TBitmap* TitleImage, TBitmap* BottomImage, bool TitleNeedRegion,
                              bool BottomNeedRegion, int TitleMinY, int TitleMaxY, int BottomMinY,
                              int BottomMaxY, TColor TransColor, int Height, int Width) {
    const int topH = TitleNeedRegion ? HeightOf(TitleImage) : 0;
    const int botH = BottomNeedRegion ? HeightOf(BottomImage) : 0;
    const int32_t key = ColorToRGB(TransColor);
    std::vector<win::RECT> solid;
    // The exact runs while they make no more rectangles than a shape may have; each row's outer
    // run (its holes filled) always. Counted as the region will band them: a row the same as the
    // one above it adds nothing.
    std::vector<win::RegionSpan> exact, outer;
    size_t exactRects = 0, outerRects = 0;
    bool exactFits = true;
    // Pictures wider or taller than the window (borders that take more room than it has) shape
    // nothing outside it: only rows and columns within the window are added.
    auto addSolid = [&](int Top, int Bottom) {
        Top = std::max(Top, 0);
        Bottom = std::min(Bottom, Height);
        if (Bottom > Top && Width > 0) {
            solid.push_back(win::RECT{0, Top, Width, Bottom});
            ++exactRects;
            ++outerRects;
        }
    };
    std::vector<win::RegionSpan> row, above;
    auto trace = [&](TBitmap* Image, int ImageH, int MinY, int MaxY, int Dy) {
        // Only rows inside the picture are read, whatever the band integers say.
        const int first = std::clamp(MinY == -1 ? 0 : MinY, 0, ImageH);
        const int end = std::clamp(MinY < MaxY ? MaxY + 1 : ImageH, first, ImageH);
        addSolid(Dy, Dy + first);
        const int w = std::min(Image->Width(), Width);
        const int bytes = Image->PixelFormat() == pf24bit ? 3 : 4;
        auto sameRuns = [](const win::RegionSpan& A, const win::RegionSpan& B) {
            return A.x0 == B.x0 && A.x1 == B.x1;
        };
        above.clear();
        for (int y = std::max(first, -Dy); y < std::min(end, Height - Dy); ++y) {
            const uint8_t* line = Image->ScanLine(y);
            auto opaque = [&](int i) {
                const uint8_t* p = line + i * bytes;
                return (p[2] | p[1] << 8 | p[0] << 16) != key;
            };
            row.clear();
            int x = 0;
            while (x < w) {
                while (x < w && !opaque(x))
                    ++x;
                const int start = x;
                while (x < w && opaque(x))
                    ++x;
                if (x > start)
                    row.push_back(win::RegionSpan{Dy + y, start, x});
            }
            const bool sameAsAbove =
                std::equal(row.begin(), row.end(), above.begin(), above.end(), sameRuns);
            if (!row.empty()) {
                const bool sameOuter = !above.empty() && row.front().x0 == above.front().x0 &&
                                       row.back().x1 == above.back().x1;
                outer.push_back(win::RegionSpan{Dy + y, row.front().x0, row.back().x1});
                outerRects += sameOuter ? 0 : 1;
            }
            if (exactFits) {
                exactRects += sameAsAbove ? 0 : row.size();
                exactFits = exactRects <= MaxWindowRegionRects;
                if (exactFits)
                    exact.insert(exact.end(), row.begin(), row.end());
                else
                    std::vector<win::RegionSpan>().swap(exact);
            }
            row.swap(above);
        }
        addSolid(Dy + end, Dy + ImageH);
    };
    if (topH > 0)
        trace(TitleImage, topH, TitleMinY, TitleMaxY, 0);
    addSolid(topH, Height - botH);
    if (botH > 0)
        trace(BottomImage, botH, BottomMinY, BottomMaxY, Height - botH);
    // Every erase, paint and move of the window clips to its shape: past the bound the rows'
    // holes are filled, and when that is still past it the window is the plain rectangle.
    if (!exactFits && outerRects > MaxWindowRegionRects)
        return win::Region(win::RECT{0, 0, Width, Height});
    return win::Region::FromSpans(exactFits ? std::move(exact) : std::move(outer))
        .Union(win::Region::FromRects(solid));
}

void ApplyWindowRegion(win::HWND Window, TBitmap* TitleImage, TBitmap* BottomImage,
                       bool TitleNeedRegion, bool BottomNeedRegion, int TitleMinY, int TitleMaxY,
                       int BottomMinY, int BottomMaxY, TColor TransColor, int Height, int Width) {
    SetRegion(Window, TraceWindowRegion(TitleImage, BottomImage, TitleNeedRegion, BottomNeedRegion,
                                        TitleMinY, TitleMaxY, BottomMinY, BottomMaxY, TransColor,
                                        Height, Width));
}

win::Region BuiltInWindowRegion(int Width, int Height, int RoundCorner, int RoundCornerBottom) {
    const int W = Width, H = Height, HH = H / 2, rc = RoundCorner, rcb = RoundCornerBottom;
    // Each half is a round rectangle whose corners at the middle are squared off again.
    const win::Region top = win::Region::RoundRect(0, 0, W + 1, HH + 1, rc, rc)
                                .Union(win::Region(win::RECT{0, HH - 2 * rc, 2 * rc, HH}))
                                .Union(win::Region(win::RECT{W - 2 * rc, HH - 2 * rc, W, HH}));
    const win::Region bottom = win::Region::RoundRect(0, HH, W + 1, H + 1, rcb, rcb)
                                   .Union(win::Region(win::RECT{0, HH, 2 * rcb, HH + 2 * rcb}))
                                   .Union(win::Region(win::RECT{W - 2 * rcb, HH, W, HH + 2 * rcb}));
    return top.Union(bottom);
}

} // namespace skin
