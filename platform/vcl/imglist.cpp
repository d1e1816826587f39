/*
 * Stores pictures of one size as 32-bit cells and draws them by index. Both ways of adding go
 * through CutStrip, which slices a wide bitmap and asks a callback which pixels are see-through;
 * the cells are appended, so indexes handed out earlier keep their meaning. Drawing uses a cell as
 * it is or derives a two-colour embossed copy from it. Adding, deleting and clearing end in
 * Change, which raises OnChange.
 */
#include "platform/vcl/imglist.h"

#include <algorithm>
#include <functional>

namespace vcl {

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() {
    // Controls that refer to the list hear of its end while it is still whole.
    ReleaseReferences();
}

void TImageList::SetWidth(int Value) {
    // At least 1, because CutStrip divides the strip's width by this value.
    Value = std::max(Value, 1);
    if (Value == FWidth)
        return;
    // Draw reads FWidth x FHeight pixels from a cell, so cells cut at the old size must go once
    // the size differs.
    FWidth = Value;
    Clear();
}

void TImageList::SetHeight(int Value) {
    Value = std::max(Value, 1);
    if (Value == FHeight)
        return;
    FHeight = Value;
    Clear();
}

namespace {

// Cuts Image into cells of Width x Height, each pixel opaque unless SeeThrough(x, y) says so
// (coordinates in Image); pixels of a cell that lie outside Image are see-through.
std::vector<std::unique_ptr<win::Bitmap>>
CutStrip(TBitmap* Image, int Width, int Height,
         const std::function<bool(int, int, const uint8_t*)>& SeeThrough) {
    const win::Bitmap& src = *Image->Handle();
    // Three colour bytes are read from each source pixel, so the source needs 24 or 32 bits a
    // pixel.
    const int bpp = src.BitCount() / 8;
    // Columns left over after the last whole cell are dropped: 40 pixels cut at 16 give 2 cells
    // and lose 8 columns, while 10 pixels still give 1 cell.
    const int count = std::max(1, src.Width() / Width);
    std::vector<std::unique_ptr<win::Bitmap>> cells;
    for (int i = 0; i < count; ++i) {
        auto cell = std::make_unique<win::Bitmap>(Width, Height, 32);
        const int x0 = i * Width;
        for (int y = 0; y < std::min(Height, src.Height()); ++y) {
            const uint8_t* s = src.ScanLine(y);
            uint8_t* d = cell->ScanLine(y);
            for (int x = 0; x < Width && x0 + x < src.Width(); ++x) {
                const uint8_t* p = s + (x0 + x) * bpp;
                uint8_t* q = d + 4 * x;
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
                q[3] = SeeThrough(x0 + x, y, p) ? 0 : 255;
            }
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

} // namespace

int TImageList::Add(TBitmap* Image, TBitmap* Mask) {
    if (!Image || Image->Empty())
        return -1;
    // An empty mask counts as no mask. The lookup uses strip coordinates, so the mask must line up
    // with the whole strip and not with a single cell.
    const win::Bitmap* mask = Mask && !Mask->Empty() ? Mask->Handle() : nullptr;
    auto cells = CutStrip(Image, FWidth, FHeight, [&](int x, int y, const uint8_t*) {
        return mask && mask->GetPixel(x, y) == win::RGB(255, 255, 255);
    });
    const int first = Count();
    for (auto& c : cells)
        FImages.push_back(std::move(c));
    Change();
    return first;
}

int TImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
    if (!Image || Image->Empty())
        return -1;
    const bool masked = MaskColor != clNone;
    // The top byte of the colour is cut off so that the key compares equal to a plain RGB value.
    // With clNone the key is computed but ignored.
    const win::COLORREF key = MaskColor == clDefault
                                  ? Image->Handle()->GetPixel(0, Image->Height() - 1)
                                  : static_cast<win::COLORREF>(ColorToRGB(MaskColor)) & 0xFFFFFF;
    auto cells = CutStrip(Image, FWidth, FHeight, [&](int, int, const uint8_t* p) {
        return masked && win::RGB(p[2], p[1], p[0]) == key;
    });
    const int first = Count();
    for (auto& c : cells)
        FImages.push_back(std::move(c));
    Change();
    return first;
}

void TImageList::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EInvalidOperation("Invalid image list index (" + std::to_string(Index) + ")");
    // Later images move down by one, so an index held elsewhere then means the next picture.
    FImages.erase(FImages.begin() + Index);
    Change();
}

void TImageList::Clear() {
    FImages.clear();
    Change();
}

void TImageList::Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled) {
    if (!Canvas || Index < 0 || Index >= Count())
        return;
    const win::Bitmap& image = *FImages[static_cast<size_t>(Index)];
    const TRect at = Bounds(X, Y, FWidth, FHeight);
    if (Enabled) {
        DrawAlphaBitmap(Canvas, at, image);
        return;
    }
    // The greyed look: every opaque pixel that is not white becomes ink, drawn in the highlight
    // colour one pixel down and right, then in the shadow colour in place.
    win::Bitmap ink(FWidth, FHeight, 32);
    // Rewrites every pixel of ink, so one bitmap serves both passes. The shadow pass must come
    // last, as it has to cover the highlight where the two overlap.
    auto paint = [&](TColor Color) {
        const win::COLORREF c = static_cast<win::COLORREF>(ColorToRGB(Color));
        for (int y = 0; y < FHeight; ++y) {
            const uint8_t* s = image.ScanLine(y);
            uint8_t* d = ink.ScanLine(y);
            for (int x = 0; x < FWidth; ++x) {
                const uint8_t* p = s + 4 * x;
                const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                d[4 * x] = win::GetBValue(c);
                d[4 * x + 1] = win::GetGValue(c);
                d[4 * x + 2] = win::GetRValue(c);
                d[4 * x + 3] = p[3] == 255 && !white ? 255 : 0;
            }
        }
    };
    paint(clBtnHighlight);
    DrawAlphaBitmap(Canvas, Bounds(X + 1, Y + 1, FWidth, FHeight), ink);
    paint(clBtnShadow);
    DrawAlphaBitmap(Canvas, at, ink);
}

void TImageList::GetBitmap(int Index, TBitmap* Image) {
    if (!Image)
        return;
    // Resized before the index is looked at: with an index outside the list the bitmap still gets
    // the new size, and nothing is drawn on it.
    Image->SetSize(FWidth, FHeight);
    Draw(Image->Canvas(), 0, 0, Index, true);
}

void TImageList::Change() {
    if (OnChange)
        OnChange(this);
}

} // namespace vcl
