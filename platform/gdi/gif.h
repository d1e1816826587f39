#pragma once
// GIF decoding (giflib): every frame of an animation, composed as a viewer shows it, with the
// frame's delay, disposal and see-through colour.
#include "platform/gdi/bitmap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace win {

// What becomes of a frame's area before the next frame is drawn.
constexpr int GIF_DISPOSE_UNSPECIFIED = 0; // as GIF_DISPOSE_NONE
constexpr int GIF_DISPOSE_NONE = 1;        // left in place
constexpr int GIF_DISPOSE_BACKGROUND = 2;  // cleared: see-through again
constexpr int GIF_DISPOSE_PREVIOUS = 3;    // back to what it was before the frame

struct GifFrame {
    // Where the frame's own pixels lie on the logical screen.
    RECT rect{};
    // How long the frame stays, in hundredths of a second, as the file gives it (0 included).
    int delay = 0;
    int disposal = GIF_DISPOSE_UNSPECIFIED;
    // The colour index that is see-through in this frame's pixels, -1 for none.
    int transparentIndex = -1;
    // The whole logical screen while this frame shows: the earlier frames as their disposals left
    // them, this frame drawn over them. 32 bits; the fourth byte of each pixel is 255 where
    // something was drawn and 0 where the screen is see-through (those pixels are black).
    std::unique_ptr<Bitmap> image;
};

struct GifPicture {
    int width = 0;
    int height = 0;
    // From the looping extension: 0 = for ever, n = n more times; -1 when the file has none.
    int loopCount = -1;
    std::vector<GifFrame> frames; // at least one
};

// Decodes a GIF file held in memory. Frame pixels outside the logical screen are dropped, and
// colour indexes past the frame's colour table are black. Throws PictureError for data that is
// not a GIF picture, is damaged or cut short (a missing trailer included), has no frame, or
// would decode to more than MAX_PICTURE_PIXELS pixels in all.
GifPicture ReadGif(std::span<const uint8_t> data);

} // namespace win
