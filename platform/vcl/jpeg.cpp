/*
 * Keeps a JPEG picture as its encoded bytes and decodes it on demand. Loading checks the data and
 * takes the size from it; Bitmap decodes the whole picture once and caches the result, while Draw
 * works band by band when there is no cache and no scaling. The data, the size and the cached
 * bitmap describe one picture, so code that replaces the data must also drop or replace the cache.
 */
#include "platform/vcl/jpeg.h"

#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/jpeg.h"

#include <algorithm>
#include <new>

namespace vcl {

namespace {

// The rows decoded and drawn at a time.
constexpr int kBandRows = 16;

// A memory device context with a 24-bit bitmap of one band selected, freed together.
struct BandContext {
    win::Bitmap* bitmap = nullptr;
    win::HDC dc = nullptr;
    win::HGDIOBJ old = nullptr;

    BandContext(int width, int height) : bitmap(new win::Bitmap(width, height, 24)) {
        dc = win::CreateCompatibleDC(nullptr);
        old = dc ? win::SelectObject(dc, bitmap) : nullptr;
        // The destructor does not run when a constructor throws, so what was made so far is freed
        // here before raising.
        if (!old) {
            if (dc)
                win::DeleteDC(dc);
            win::DeleteObject(bitmap);
            throw EOutOfResources("Out of system resources");
        }
    }
    ~BandContext() {
        // The bitmap is deselected first, since GDI does not delete an object that is still
        // selected into a device context.
        if (old)
            win::SelectObject(dc, old);
        if (dc)
            win::DeleteDC(dc);
        win::DeleteObject(bitmap);
    }
    BandContext(const BandContext&) = delete;
    BandContext& operator=(const BandContext&) = delete;
};

} // namespace

TJPEGImage::TJPEGImage() = default;

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* Source) {
    if (Source == this)
        return;
    if (!Source) {
        FData.clear();
        FWidth = FHeight = 0;
        FBitmap.reset();
        Changed();
        return;
    }
    if (auto* j = dynamic_cast<TJPEGImage*>(Source)) {
        // The copy is made before any field changes, so a failure while copying leaves this
        // picture as it was.
        std::unique_ptr<TBitmap> bitmap;
        if (j->FBitmap) {
            bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(j->FBitmap.get());
        }
        FData = j->FData;
        FWidth = j->FWidth;
        FHeight = j->FHeight;
        FBitmap = std::move(bitmap);
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
    if (auto* b = dynamic_cast<TBitmap*>(Dest))
        b->Assign(Bitmap());
    else
        TGraphic::AssignTo(Dest);
}

TBitmap* TJPEGImage::Bitmap() const {
    if (!FBitmap) {
        auto bitmap = std::make_unique<TBitmap>();
        // Without data the result is an empty bitmap, not null. The cache is set only after
        // decoding succeeded, so a failed decode is tried again at the next call.
        if (!FData.empty())
            bitmap->SetHandle(Guarded([&] { return win::ReadJpeg(FData); }).release());
        FBitmap = std::move(bitmap);
    }
    return FBitmap.get();
}

void TJPEGImage::SetWidth(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
    std::vector<uint8_t> data = ReadPictureData(Stream);
    // Read whole once, so that damaged data is refused here and not when the picture is drawn.
    const win::SIZE size = Guarded([&] { return win::CheckJpeg(data); });
    // Reached only when the check passed; a refused stream leaves the old picture in place. The
    // cached bitmap belongs to the old data and is dropped.
    FData = std::move(data);
    FWidth = size.cx;
    FHeight = size.cy;
    FBitmap.reset();
    Changed();
}

void TJPEGImage::SaveToStream(TStream* Stream) {
    WritePictureData(Stream, FData);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
    if (FBitmap || Rect.Width() != FWidth || Rect.Height() != FHeight) {
        ACanvas->StretchDraw(Rect, Bitmap());
        return;
    }
    // At its own size, a band at a time: the picture needs no decoded copy of itself.
    Guarded([&] {
        // A picture lower than kBandRows gets a band of its own height. Each decoded band
        // overwrites the last one, so it is copied out inside the callback.
        BandContext band(FWidth, std::min(kBandRows, FHeight));
        win::HDC dst = ACanvas->Handle();
        const TCopyMode rop = ACanvas->CopyMode();
        win::ReadJpegBands(FData, *band.bitmap, [&](int top, int rows) {
            win::BitBlt(dst, Rect.Left, Rect.Top + top, FWidth, rows, band.dc, 0, 0, rop);
        });
    });
}

} // namespace vcl
