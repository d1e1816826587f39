#pragma once
// JPEG pictures: checked when they are loaded and kept as their data; drawn at their own size,
// they are decoded a band of rows at a time straight onto the canvas. The decoded pixels are
// kept only once asked for (Bitmap, or a copy into a bitmap), and then drawn from.
#include "platform/vcl/graphics.h"

namespace vcl {

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();
    ~TJPEGImage() override;
    // From another JPEG image; there is no encoder, so nothing else can be assigned.
    void Assign(TPersistent* Source) override;

    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // A JPEG image's size is its data's: these raise EInvalidGraphicOperation.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;

    // The decoded pixels (24 bits), decoded now when they were not yet.
    TBitmap* Bitmap() const;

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
    int FWidth = 0;
    int FHeight = 0;
    mutable std::unique_ptr<TBitmap> FBitmap; // null until asked for
};

} // namespace vcl
