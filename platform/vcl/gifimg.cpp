/*
 * Holds a GIF as two parallel forms: the bytes as read, which saving writes back unchanged, and
 * one decoded bitmap per frame, which drawing uses. Loading and assigning replace both together,
 * along with the size, loop count and playing position. Playback is a small state machine over the
 * current frame and the rounds already used, moved on by the caller's calls. Changes of state that
 * show are announced through Changed, after the fields are set.
 */
#include "platform/vcl/gifimg.h"

#include "platform/gdi/gif.h"

#include <new>

namespace vcl {

TGIFImage::TGIFImage() = default;

TGIFImage::~TGIFImage() = default;

void TGIFImage::Assign(TPersistent* Source) {
    if (Source == this)
        return;
    if (!Source) {
        FData.clear();
        FFrames.clear();
        FWidth = FHeight = 0;
        FLoopCount = -1;
        FFrameIndex = FLoopsDone = 0;
        FSeeThrough = false;
        Changed();
        return;
    }
    if (auto* g = dynamic_cast<TGIFImage*>(Source)) {
        // The frames are copied into a local list first, so a bitmap copy that throws leaves this
        // image's own frames in place. Each copy gets its own bitmap, as a frame is the sole owner
        // of its bitmap.
        std::vector<TFrame> frames;
        for (const TFrame& f : g->FFrames) {
            TFrame copy;
            copy.Bitmap = std::make_unique<TBitmap>();
            copy.Bitmap->Assign(f.Bitmap.get());
            copy.Delay = f.Delay;
            copy.SeeThrough = f.SeeThrough;
            frames.push_back(std::move(copy));
        }
        FFrames = std::move(frames);
        FData = g->FData;
        FWidth = g->FWidth;
        FHeight = g->FHeight;
        FLoopCount = g->FLoopCount;
        FFrameIndex = g->FFrameIndex;
        FLoopsDone = g->FLoopsDone;
        FSeeThrough = g->FSeeThrough;
        FAnimate = g->FAnimate;
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TGIFImage::SetWidth(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a GIF image");
}

void TGIFImage::SetHeight(int) {
    throw EInvalidGraphicOperation("Cannot change the size of a GIF image");
}

void TGIFImage::CheckIndex(int Index) const {
    // An image without frames refuses every index, 0 included. Callers rely on this check before
    // they cast the index to size_t, where a negative value would become huge.
    if (Index < 0 || Index >= FrameCount())
        throw EInvalidGraphicOperation("Frame index out of range (" + std::to_string(Index) + ")");
}

TBitmap* TGIFImage::Frames(int Index) const {
    CheckIndex(Index);
    return FFrames[static_cast<size_t>(Index)].Bitmap.get();
}

int TGIFImage::FrameDelay(int Index) const {
    CheckIndex(Index);
    const int ms = FFrames[static_cast<size_t>(Index)].Delay * 10;
    // A stored delay of 1 gives 10 ms and so becomes 100, while 2 gives 20 ms and is kept.
    return ms < 20 ? 100 : ms;
}

void TGIFImage::SetFrameIndex(int Value) {
    CheckIndex(Value);
    if (Value == FFrameIndex)
        return;
    FFrameIndex = Value;
    Changed();
}

bool TGIFImage::Advance() {
    if (FrameCount() <= 1)
        return false;
    if (FFrameIndex + 1 < FrameCount()) {
        SetFrameIndex(FFrameIndex + 1);
        return true;
    }
    // At the last frame: another round when the loop count allows one.
    if (FLoopCount < 0 || (FLoopCount > 0 && FLoopsDone >= FLoopCount))
        return false;
    ++FLoopsDone;
    SetFrameIndex(0);
    return true;
}

void TGIFImage::Reset() {
    FLoopsDone = 0;
    // SetFrameIndex would throw on an image without frames.
    if (!FFrames.empty())
        SetFrameIndex(0);
}

void TGIFImage::SetAnimate(bool Value) {
    if (Value == FAnimate)
        return;
    FAnimate = Value;
    Changed();
}

void TGIFImage::LoadFromStream(TStream* Stream) {
    std::vector<uint8_t> data = ReadPictureData(Stream);
    std::vector<TFrame> frames;
    // Declared outside the try block because the size and loop count are read from it after
    // decoding. No member is touched until decoding has succeeded, so bad data leaves the old
    // picture whole.
    win::GifPicture gif;
    try {
        gif = win::ReadGif(data);
        for (win::GifFrame& f : gif.frames) {
            TFrame frame;
            frame.Delay = f.delay;
            // Must come before release() below, which leaves f.image null.
            frame.SeeThrough = HasSeeThroughPixels(*f.image);
            frame.Bitmap = std::make_unique<TBitmap>();
            frame.Bitmap->SetHandle(f.image.release());
            frames.push_back(std::move(frame));
        }
    } catch (const win::PictureError& e) {
        throw EInvalidGraphic(e.what());
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of memory for the picture");
    }
    FFrames = std::move(frames);
    FData = std::move(data);
    FWidth = gif.width;
    FHeight = gif.height;
    FLoopCount = gif.loopCount;
    FFrameIndex = 0;
    FLoopsDone = 0;
    FSeeThrough = false;
    for (const TFrame& f : FFrames)
        FSeeThrough = FSeeThrough || f.SeeThrough;
    Changed();
}

void TGIFImage::SaveToStream(TStream* Stream) {
    WritePictureData(Stream, FData);
}

void TGIFImage::Draw(TCanvas* ACanvas, const TRect& Rect) {
    const TFrame& frame = FFrames[static_cast<size_t>(FFrameIndex)];
    if (frame.SeeThrough)
        DrawAlphaBitmap(ACanvas, Rect, *frame.Bitmap->Handle());
    else
        ACanvas->StretchDraw(Rect, frame.Bitmap.get());
}

} // namespace vcl
