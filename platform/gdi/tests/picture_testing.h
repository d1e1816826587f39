/*
 * Builds encoded pictures in memory for tests and returns each as a vector of file bytes. The JPEG
 * path feeds a bitmap's scan lines to a compressor and copies the result out of the library's
 * buffer, while the GIF path turns palette indices into frames and lets a callback append the
 * bytes. The BMP path writes headers, palette and packed rows itself; the two-colour builder only
 * fills an index array and hands it on.
 */
#pragma once
// Picture files made in the test: JPEG through libjpeg's encoder, GIF through giflib's, and
// BMP files of the kinds our writer does not make, byte by byte.
#include "platform/gdi/bitmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

namespace gditest {

// A 24-bit bitmap as a JPEG file (quality 95, colour or grey).
inline std::vector<uint8_t> EncodeJpeg(const win::Bitmap& bmp, bool grey = false,
                                       bool progressive = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The standard error manager ends the process on a fatal libjpeg error, so nothing here
    // handles one. It has to be in place before the compressor is created, which may already
    // report through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may move it as it grows, so buffer and size are final only
    // once compression has finished.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bmp.Width());
    cinfo.image_height = static_cast<JDIMENSION>(bmp.Height());
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on in_color_space, so that is set first; quality and progression alter
    // the defaults and would be lost if set before them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // The colour copy takes exactly three bytes a pixel, so it needs a 24-bit source and leaves
    // row padding behind. Grey uses only the first Width() bytes.
    std::vector<uint8_t> row(static_cast<size_t>(bmp.Width()) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* line = bmp.ScanLine(static_cast<int>(cinfo.next_scanline));
        // Grey is the green byte alone, not a weighted mean: at 24 bits, pixel 2 reads byte 3 * 2
        // + 1 = 7.
        if (grey)
            for (int x = 0; x < bmp.Width(); ++x)
                row[static_cast<size_t>(x)] = line[bmp.BitCount() / 8 * x + 1];
        else
            std::memcpy(row.data(), line, row.size());
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor does not release the output buffer; the caller owns it and frees
    // it after this copy.
    std::vector<uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// The indices refer to localColors when it has entries. The delay is in hundredths of a second.
struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> indices; // width * height, row by row (top to bottom)
    int delay = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
    std::vector<GifColorType> localColors; // empty: the global table
};

namespace detail {
// giflib's write callback: UserData is the vector given to EGifOpen, and returning less than
// length would report a failed write.
inline int WriteToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Owns a giflib colour table; copying is barred because two owners would free the map twice.
struct ColorMap {
    explicit ColorMap(const std::vector<GifColorType>& colors) {
        // GifMakeMapObject accepts only powers of two, so the count is rounded up: 5 colours give
        // 8 entries, the last 3 being padding.
        int count = 2;
        while (count < static_cast<int>(colors.size()))
            count *= 2;
        map = GifMakeMapObject(count, nullptr);
        for (size_t i = 0; i < colors.size(); ++i)
            map->Colors[i] = colors[i];
    }
    ~ColorMap() { GifFreeMapObject(map); }
    ColorMap(const ColorMap&) = delete;
    ColorMap& operator=(const ColorMap&) = delete;
    ColorMapObject* map;
};
} // namespace detail

// An animated GIF that loops for ever.
inline std::vector<uint8_t> EncodeGif(int width, int height,
                                      const std::vector<GifColorType>& colors,
                                      const std::vector<GifFrameSpec>& frames) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, detail::WriteToVector, &error);
    if (!gif)
        throw std::runtime_error("EGifOpen failed");
    // Extensions need GIF89a, and the version must be chosen before the screen descriptor, which
    // writes the signature.
    EGifSetGifVersion(gif, true);
    detail::ColorMap global(colors);
    EGifPutScreenDesc(gif, width, height, 8, 0, global.map);
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block id 1, then a 16-bit loop count, low byte first, where 0 means without end.
    const unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    for (const GifFrameSpec& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
        std::unique_ptr<detail::ColorMap> local;
        if (!f.localColors.empty())
            local = std::make_unique<detail::ColorMap>(f.localColors);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced,
                         local ? local->map : nullptr);
        // giflib only flags the frame as interlaced and writes lines in the order it gets them, so
        // the passes are laid out here: height 10 gives 0 8, then 4, then 2 6, then 1 3 5 7 9.
        std::vector<int> rows;
        if (f.interlaced) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p])
                    rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y)
                rows.push_back(y);
        }
        for (int y : rows) {
            std::vector<GifPixelType> line(f.indices.begin() + y * f.width,
                                           f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer and frees gif, so out is complete only after this.
    EGifCloseFile(gif, &error);
    return out;
}

// A BMP file of 1, 4 or 8 bits a pixel with an info header (or the old 12-byte core header):
// palette entries as 0x00RRGGBB, indices row by row from the top.
inline std::vector<uint8_t> IndexedBmp(int bits, int width, int height,
                                       const std::vector<uint32_t>& palette,
                                       const std::vector<uint8_t>& indices, bool topDown,
                                       bool core = false) {
    std::vector<uint8_t> f;
    // Writes the low byte first, so a palette colour comes out as blue, green, red, then a zero if
    // entries have four bytes.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const size_t entry = core ? 3 : 4;
    const size_t header = core ? 12 : 40;
    // Rows are padded to whole 32-bit words: 9 pixels of 4 bits are 36 bits, and (36 + 31) / 32 =
    // 2 words, or 8 bytes.
    const uint32_t stride = ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
    const uint32_t offBits = static_cast<uint32_t>(14 + header + entry * palette.size());
    f.push_back('B');
    f.push_back('M');
    put(offBits + stride * static_cast<uint32_t>(height), 4);
    put(0, 4);
    put(offBits, 4);
    put(static_cast<uint32_t>(header), 4);
    if (core) {
        put(static_cast<uint32_t>(width), 2);
        put(static_cast<uint32_t>(height), 2);
        put(1, 2);
        put(static_cast<uint32_t>(bits), 2);
    } else {
        put(static_cast<uint32_t>(width), 4);
        put(static_cast<uint32_t>(topDown ? -height : height), 4);
        put(1, 2);
        put(static_cast<uint32_t>(bits), 2);
        put(0, 4); // uncompressed
        put(0, 4);
        put(0, 4);
        put(0, 4);
        // This count lets the palette be shorter than 2^bits; the core header has no such field.
        put(static_cast<uint32_t>(palette.size()), 4);
        put(0, 4);
    }
    for (uint32_t c : palette)
        put(c, static_cast<int>(entry));
    for (int r = 0; r < height; ++r) {
        const int y = topDown ? r : height - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel takes the highest bits: at 1 bit, pixel 10 goes into byte 1,
            // shifted by 8 - 1 - 2 = 5. An index that needs more than the given bits would spill
            // into its neighbour.
            const int bit = x * bits;
            row[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(
                indices[static_cast<size_t>(y * width + x)] << (8 - bits - bit % 8));
        }
        f.insert(f.end(), row.begin(), row.end());
    }
    return f;
}

// A BMP file of one bit a pixel, rows from the bottom: Colour1 where Set(x, y) holds, else
// Colour0 (0x00RRGGBB). Skins carry their largest pictures so: a picture far larger than a screen
// fits a skin's budget.
template <class SetFn>
std::vector<uint8_t> TwoColourBmp(int width, int height, uint32_t colour0, uint32_t colour1,
                                  SetFn set) {
    std::vector<uint8_t> indices(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = set(x, y) ? 1 : 0;
    // set sees y counted from the top; IndexedBmp turns the rows over.
    return IndexedBmp(1, width, height, {colour0 & 0xFFFFFF, colour1 & 0xFFFFFF}, indices, false);
}

} // namespace gditest
