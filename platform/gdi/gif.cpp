/*
 * Decodes a GIF held in memory into a series of complete pictures. ReadGif walks the file's
 * records through giflib, which fetches its bytes through ReadSource. Extension records set the
 * loop count and the control block for the next image; each image record is decoded to colour
 * indexes, drawn onto a shared screen, and copied out as a frame. The frame's disposal then
 * prepares the screen for the next one, so frames must be handled in file order. Every failure
 * leaves as a PictureError.
 */
#include "platform/gdi/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace win {

namespace {

// pos never passes data.size(), which keeps the subtraction in ReadSource from wrapping around.
struct Source {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// At the end of the data it returns fewer bytes than asked for, which giflib reports as a read
// error.
int ReadSource(GifFileType* gif, GifByteType* buffer, int length) {
    auto* src = static_cast<Source*>(gif->UserData);
    const size_t want = length > 0 ? static_cast<size_t>(length) : 0;
    const size_t n = std::min(want, src->data.size() - src->pos);
    std::memcpy(buffer, src->data.data() + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

// As the deleter of ReadGif's unique_ptr it closes the decoder on every way out, exceptions
// included. The close error is dropped.
struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// GifErrorString gives null for a code it does not know; the message then carries no reason.
[[noreturn]] void Damaged(int error) {
    const char* why = GifErrorString(error);
    throw PictureError(std::string("The GIF picture is damaged or incomplete") +
                       (why ? std::string(": ") + why : std::string()) + ".");
}

GraphicsControlBlock NoControl() {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    return gcb;
}

// The rows of a frame in the order the file stores them: interlaced frames in four passes.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // A height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

GifPicture ReadGif(std::span<const uint8_t> data) {
    if (data.size() < 6 || std::memcmp(data.data(), "GIF8", 4) != 0)
        throw PictureError("The file is not a GIF picture.");
    // Declared before gif, so that it is destroyed after it: the decoder keeps a pointer to src.
    Source src{data};
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&src, ReadSource, &error));
    if (!gif)
        Damaged(error);

    GifPicture pic;
    pic.width = gif->SWidth;
    pic.height = gif->SHeight;
    if (pic.width <= 0 || pic.height <= 0)
        Damaged(D_GIF_ERR_WRONG_RECORD);
    // In 64 bits, as two sides of 65535 multiply to more than an int holds.
    const int64_t screenPixels = static_cast<int64_t>(pic.width) * pic.height;
    if (pic.width > MAX_PICTURE_SIDE || pic.height > MAX_PICTURE_SIDE ||
        screenPixels > MAX_PICTURE_PIXELS)
        throw PictureError("The GIF picture is too large.");

    // The screen as 0xAARRGGBB pixels, which is also the byte order of a 32-bit scan line. It is
    // made when the first frame has been read whole, so that a file that only declares a large
    // screen costs nothing.
    std::vector<uint32_t> screen, saved;
    std::vector<GifPixelType> indexes;
    GraphicsControlBlock gcb = NoControl();
    int64_t decoded = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            Damaged(gif->Error);
        if (type == TERMINATE_RECORD_TYPE)
            break;

        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                Damaged(gif->Error);
            // An extension is a chain of blocks, ended by a null block. The control data and the
            // application's name are in the first; the loop count comes in a later one.
            bool first = true, looping = false;
            while (block) {
                // block[0] is the length of the bytes that follow it.
                if (code == GRAPHICS_EXT_FUNC_CODE && first &&
                    DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_ERROR)
                    gcb = NoControl();
                if (code == APPLICATION_EXT_FUNC_CODE) {
                    if (first) {
                        looping =
                            block[0] == 11 && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
                                               std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
                    } else if (looping && block[0] >= 3 && block[1] == 1) {
                        // Low byte first: a block of 3, 1, 5, 0 sets a loop count of 5.
                        pic.loopCount = block[2] | (block[3] << 8);
                    }
                }
                first = false;
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    Damaged(gif->Error);
            }
            continue;
        }

        if (type != IMAGE_DESC_RECORD_TYPE)
            Damaged(D_GIF_ERR_WRONG_RECORD);
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            Damaged(gif->Error);
        const GifImageDesc& desc = gif->Image;
        // The frame's own colour table goes before the one shared by the whole file.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors)
            Damaged(D_GIF_ERR_NO_COLOR_MAP);
        if (desc.Width <= 0 || desc.Height <= 0)
            Damaged(D_GIF_ERR_WRONG_RECORD);
        // Each frame is charged a full screen besides its own area, because it is stored as one. A
        // 10 by 10 frame on a 100 by 100 screen costs 10100 pixels, so many tiny frames reach the
        // limit too. The check comes before the frame's buffers grow.
        decoded += screenPixels + static_cast<int64_t>(desc.Width) * desc.Height;
        if (decoded > MAX_PICTURE_PIXELS)
            throw PictureError("The GIF picture is too large.");

        const size_t frameWidth = static_cast<size_t>(desc.Width);
        indexes.resize(frameWidth * static_cast<size_t>(desc.Height));
        // Lines are read in file order but stored at their place in the picture, so the drawing
        // below needs no care for interlacing.
        for (int row : RowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif.get(), indexes.data() + static_cast<size_t>(row) * frameWidth,
                            desc.Width) == GIF_ERROR)
                Damaged(gif->Error);
        }

        if (screen.empty())
            screen.assign(static_cast<size_t>(screenPixels), 0);
        // Taken before this frame is drawn, to be put back once it has been copied out.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            saved = screen;
        const int transparent = gcb.TransparentColor;
        for (int row = 0; row < desc.Height; ++row) {
            const int64_t y = static_cast<int64_t>(desc.Top) + row;
            if (y >= pic.height)
                break;
            const GifPixelType* line = indexes.data() + static_cast<size_t>(row) * frameWidth;
            uint32_t* out = screen.data() + static_cast<size_t>(y) * pic.width;
            const int x0 = desc.Left;
            // Cuts off what lies beyond the right edge: at Left 90 and Width 20 on a screen 100
            // wide, columns 90 to 99 are drawn. A frame that starts past the edge draws nothing.
            const int x1 = std::min(desc.Left + desc.Width, pic.width);
            for (int x = x0; x < x1; ++x) {
                const int index = line[x - x0];
                // Leaves what earlier frames put there.
                if (index == transparent)
                    continue;
                uint32_t pixel = 0xFF000000u;
                // An index beyond the colour table stays opaque black instead of reading past its
                // end.
                if (index < colors->ColorCount) {
                    const GifColorType& c = colors->Colors[index];
                    pixel |= (static_cast<uint32_t>(c.Red) << 16) |
                             (static_cast<uint32_t>(c.Green) << 8) | c.Blue;
                }
                out[x] = pixel;
            }
        }

        GifFrame frame;
        // The rectangle is kept as the file gives it, not cut to the screen, while the image
        // covers the whole screen.
        frame.rect = RECT{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
        frame.delay = gcb.DelayTime;
        frame.disposal = gcb.DisposalMode;
        frame.transparentIndex = transparent;
        frame.image = std::make_unique<Bitmap>(pic.width, pic.height, 32);
        for (int y = 0; y < pic.height; ++y)
            std::memcpy(frame.image->ScanLine(y),
                        screen.data() + static_cast<size_t>(y) * pic.width,
                        static_cast<size_t>(pic.width) * 4);
        pic.frames.push_back(std::move(frame));

        // Disposal comes after the copy, so it shows only in later frames. The area is cleared to
        // transparent, not to a background colour.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            const int right = std::min(desc.Left + desc.Width, pic.width);
            for (int y = desc.Top; y < std::min(desc.Top + desc.Height, pic.height); ++y)
                if (desc.Left < right)
                    std::fill(screen.begin() + static_cast<ptrdiff_t>(y) * pic.width + desc.Left,
                              screen.begin() + static_cast<ptrdiff_t>(y) * pic.width + right, 0u);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            screen.swap(saved);
        }
        // A control block holds for one image only; without this the next frame would inherit its
        // transparency and disposal.
        gcb = NoControl();
    }
    if (pic.frames.empty())
        throw PictureError("The GIF picture holds no picture.");
    return pic;
}

} // namespace win
