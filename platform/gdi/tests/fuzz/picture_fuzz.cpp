// A picture file from anywhere: the input is the file, read by the reader that TW_PICTURE names.
// A picture that is read has all its pixels where its size says (a sanitizer checks each one).
#include "platform/gdi/bmp.h"
#include "platform/gdi/gif.h"
#include "platform/gdi/jpeg.h"

#include <cstdlib>
#include <span>

namespace {

volatile uint8_t sink;

void Touch(const win::Bitmap& bmp) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0)
        std::abort();
    const size_t rowBytes = static_cast<size_t>(bmp.Width()) * (bmp.BitCount() / 8);
    uint8_t sum = 0;
    for (int y = 0; y < bmp.Height(); ++y) {
        const uint8_t* line = bmp.ScanLine(y);
        sum = static_cast<uint8_t>(sum + line[0] + line[rowBytes - 1]);
    }
    sink = sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    try {
#if TW_PICTURE == 1
        Touch(*win::ReadBmp(file));
#elif TW_PICTURE == 2
        Touch(*win::ReadJpeg(file));
#else
        const win::GifPicture gif = win::ReadGif(file);
        for (const win::GifFrame& frame : gif.frames) {
            if (frame.image->Width() != gif.width || frame.image->Height() != gif.height)
                std::abort();
            Touch(*frame.image);
        }
#endif
    } catch (const win::PictureError&) {
    }
    return 0;
}
