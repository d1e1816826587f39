#pragma once
// JPEG pictures: decoded when they are loaded, drawn as a bitmap.
#include "platform/vcl/graphics.h"

namespace vcl {

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    // From another JPEG image; there is no encoder, so nothing else can be assigned.
    void Assign(TPersistent* Source) override;

    bool Empty() const override { return FBitmap->Empty(); }
    int Width() const override { return FBitmap->Width(); }
    int Height() const override { return FBitmap->Height(); }
    // A JPEG image's size is its data's: these raise EInvalidGraphicOperation.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // The decoded pixels (24 bits).
    TBitmap* Bitmap() const { return FBitmap.get(); }

    void LoadFromStream(TStream* Stream) override;
    // The JPEG data as it was read.
    void SaveToStream(TStream* Stream) override;

    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TJPEGImage>(); }

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;
    // A bitmap receives the decoded pixels.
    void AssignTo(TPersistent* Dest) override;

private:
    std::vector<uint8_t> FData;
    std::unique_ptr<TBitmap> FBitmap;
};

} // namespace vcl
