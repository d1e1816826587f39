#pragma once
// Device-independent bitmaps of 24 or 32 bits per pixel, with scan-line and pixel access.
#include "platform/gdi/gdiobject.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

typedef struct _cairo_surface cairo_surface_t;

namespace win {

// What GetObject gives for a bitmap.
struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

// The largest width or height a bitmap may have.
constexpr int MAX_BITMAP_SIDE = 32767;
// The largest width or height, and the most pixels (all frames together, for an animation), of a
// picture read from a file: larger pictures are refused before anything is allocated for them,
// rather than allowed to take the memory that a damaged or hostile header asks for.
constexpr int MAX_PICTURE_SIDE = 16384;
constexpr int64_t MAX_PICTURE_PIXELS = int64_t{1} << 25;

// A picture file that cannot be read: not of its format, damaged, cut short, or of a kind that
// is not supported. what() says which, in a sentence for the user.
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Scan lines run top to bottom; each starts on a 4-byte boundary and holds, per pixel, the bytes
// blue, green, red (and for 32 bits a fourth byte that drawing sets to 255 and otherwise ignores).
//
// Drawing happens on a cairo image surface (format RGB24). For 32 bits that surface is the scan
// lines themselves; a 24-bit bitmap keeps a 32-bit copy for drawing and brings the two up to date
// with each other when the other side is next used, so scan lines and drawing can be mixed freely
// (but a pointer from ScanLine is only good until the bitmap is next drawn on).
class Bitmap : public GdiObject {
public:
    // A width x height bitmap, all black. Throws std::invalid_argument for a depth other than 24
    // or 32 or a side outside 0..MAX_BITMAP_SIDE, std::bad_alloc when memory runs out.
    Bitmap(int width, int height, int bitCount = 32);
    ~Bitmap() override;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // A copy at the given depth (24 or 32).
    std::unique_ptr<Bitmap> Clone(int bitCount) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    // Bytes from the start of one scan line to the next.
    int Stride() const { return stride_; }

    // Row y (0 = top). Out of range gives null.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;

    // CLR_INVALID outside the bitmap.
    COLORREF GetPixel(int x, int y) const;
    void SetPixel(int x, int y, COLORREF color);

    // For the drawing code: the pixels as a cairo RGB24 surface. DrawSurface is for changing them
    // (call again after any ScanLine use), ReadSurface for reading only.
    cairo_surface_t* DrawSurface();
    cairo_surface_t* ReadSurface() const;
    // Whether the pixels have a drawing surface yet (a 24-bit bitmap makes its copy when first
    // drawn on or from).
    bool HasSurface() const { return surface_ != nullptr; }

    // The device context this bitmap is selected into, if any (a bitmap is in at most one).
    DeviceContext* SelectedIn() const { return selectedIn_; }
    void SetSelectedIn(DeviceContext* dc) { selectedIn_ = dc; }

private:
    void SyncBits() const;
    void SyncSurface() const;

    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 32;
    int stride_ = 0;
    mutable cairo_surface_t* surface_ = nullptr;
    // 24 bits only: the scan lines, and which side changed last.
    mutable std::unique_ptr<uint8_t[]> bits24_;
    mutable bool surfaceStale_ = false;
    mutable bool bitsStale_ = false;
    DeviceContext* selectedIn_ = nullptr;
};

// For tests of drawing costs: the scan lines copied so far between 24-bit bitmaps and their
// drawing surfaces, either way.
int64_t BitmapLinesCopied();

// A 32-bit bitmap (the format of every device here); null when it cannot be made.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// A bitmap of 24 or 32 bits per pixel; *bits (when given) receives the first (top) scan line,
// rows following each other by BITMAP::bmWidthBytes. Null when it cannot be made.
HBITMAP CreateDIBSection(HDC hdc, int width, int height, int bitCount, void** bits);

} // namespace win
