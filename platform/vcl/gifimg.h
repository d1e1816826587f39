#pragma once
// GIF pictures, animated or not. Each frame is kept as the whole picture looks while it shows
// (earlier frames composed under it); see-through pixels let the destination show when drawn.
//
// The picture itself does not run a clock: whoever shows it (an image control) moves it on with
// a timer: Advance after the current frame's FrameDelay, while Animate is set.
#include "platform/vcl/graphics.h"

namespace vcl {

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    // From another GIF image (frames, delays, loop count, current frame).
    void Assign(TPersistent* Source) override;

    bool Empty() const override { return FFrames.empty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    // A GIF image's size is its data's: these raise EInvalidGraphicOperation.
    void SetWidth(int Value) override;
    void SetHeight(int Value) override;
    // Whether some pixel of some frame is see-through.
    bool Transparent() const override { return FSeeThrough; }
    void SetTransparent(bool) override {}

    int FrameCount() const { return static_cast<int>(FFrames.size()); }
    // Frame Index as it shows: a 32-bit bitmap whose fourth bytes are 255 where the picture has
    // a pixel and 0 where it is see-through (those pixels are black). Owned by the image.
    TBitmap* Frames(int Index) const;
    // How long frame Index stays, in milliseconds. A file's delay below 20 ms (0 included: "no
    // particular delay") is taken as 100 ms, as viewers do, so that such a file does not keep
    // its viewer redrawing without pause.
    int FrameDelay(int Index) const;
    // From the file: 0 = loop for ever, n = play n more times after the first; -1 when the file
    // says nothing (play once).
    int LoopCount() const { return FLoopCount; }

    // The frame that Draw shows; setting it raises OnChange.
    int FrameIndex() const { return FFrameIndex; }
    void SetFrameIndex(int Value);
    // Moves to the next frame, back to the first after the last while the loop count allows.
    // False (and the frame stays) when the animation has ended or there is one frame only.
    bool Advance();
    // Starts the animation over: first frame, loops not yet used.
    void Reset();

    // Whether the picture is to be animated by whoever shows it (a flag; false after loading).
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool Value);

    void LoadFromStream(TStream* Stream) override;
    // The GIF data as it was read.
    void SaveToStream(TStream* Stream) override;

    std::unique_ptr<TGraphic> NewEmpty() const override { return std::make_unique<TGIFImage>(); }

protected:
    void Draw(TCanvas* ACanvas, const TRect& Rect) override;

private:
    struct TFrame {
        std::unique_ptr<TBitmap> Bitmap;
        int Delay = 0; // hundredths of a second, as the file says
        bool SeeThrough = false;
    };
    void CheckIndex(int Index) const;

    std::vector<uint8_t> FData;
    std::vector<TFrame> FFrames;
    int FWidth = 0;
    int FHeight = 0;
    int FLoopCount = -1;
    int FFrameIndex = 0;
    int FLoopsDone = 0;
    bool FSeeThrough = false;
    bool FAnimate = false;
};

} // namespace vcl
