#include "platform/vcl/jpeg.h"

#include "platform/gdi/jpeg.h"

#include <new>

namespace vcl {

TJPEGImage::TJPEGImage() : FBitmap(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(TPersistent* Source) {
    if (Source == this)
        return;
    if (!Source) {
        FData.clear();
        FBitmap->Assign(nullptr);
        Changed();
        return;
    }
    if (auto* j = dynamic_cast<TJPEGImage*>(Source)) {
        FBitmap->Assign(j->FBitmap.get());
        FData = j->FData;
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
    if (auto* b = dynamic_cast<TBitmap*>(Dest))
        b->Assign(FBitmap.get());
    else
        TGraphic::AssignTo(Dest);
}

void TJPEGImage::SetWidth(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::SetHeight(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a JPEG image");
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
    std::vector<uint8_t> data = ReadPictureData(Stream);
    std::unique_ptr<win::Bitmap> image;
    try {
        image = win::ReadJpeg(data);
    } catch (const win::PictureError& e) {
        throw EInvalidGraphic(e.what());
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory for the picture");
    }
    FBitmap->SetHandle(image.release());
    FData = std::move(data);
    Changed();
}

void TJPEGImage::SaveToStream(TStream* Stream) {
    WritePictureData(Stream, FData);
}

void TJPEGImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
    ACanvas->StretchDraw(Rect, FBitmap.get());
}

} // namespace vcl
