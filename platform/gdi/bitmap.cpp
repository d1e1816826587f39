/*
 * Keeps a bitmap's pixels in one or two buffers that are brought into agreement only when needed.
 * At 32 bits there is one buffer, the cairo surface's own pixels, so syncing is just flush and
 * mark-dirty calls. At 24 bits there are packed rows plus a surface made on first use, and handing
 * out writable access to one side marks the other stale. The next access to the stale side copies
 * every row across. Each accessor syncs its own side before marking the other, so the two stale
 * flags are never both set.
 */
#include "platform/gdi/bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <stdexcept>

namespace win {

namespace {

// A plain tally that orders no other memory, so relaxed access is enough.
std::atomic<int64_t> gLinesCopied{0};

// Only the address matters: cairo tells user data entries apart by the key's address.
const cairo_user_data_key_t kPixelsKey{};

// The pixels are allocated with new, as the rest of what a bitmap holds, so what the program's
// pictures take is counted where its other memory is (tests bound it that way); they live as
// long as the surface, which cairo may keep past the bitmap. Black when Clear, else left for the
// caller to write every pixel.
cairo_surface_t* NewSurface(int width, int height, bool Clear) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (stride < 0)
        throw std::bad_alloc();
    // Widened before multiplying: 32767 x 32767 pixels at 4 bytes each is about 4.29 billion
    // bytes, too many for an int.
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    auto* pixels = Clear ? new uint8_t[size > 0 ? size : 1]() : new uint8_t[size > 0 ? size : 1];
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_RGB24, width, height, stride);
    // Once the user data is attached, destroying the last reference to the surface frees the
    // pixels. If either step fails the callback is not in place, so they are deleted by hand,
    // after the surface that points at them.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kPixelsKey, pixels, [](void* p) {
            delete[] static_cast<uint8_t*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        delete[] pixels;
        throw std::bad_alloc();
    }
    return s;
}

} // namespace

Bitmap::Bitmap(int width, int height, int bitCount)
    : GdiObject(OBJ_BITMAP), width_(width), height_(height), bitCount_(bitCount) {
    if (bitCount != 24 && bitCount != 32)
        throw std::invalid_argument("bitmap depth must be 24 or 32 bits");
    if (width < 0 || height < 0 || width > MAX_BITMAP_SIDE || height > MAX_BITMAP_SIDE)
        throw std::invalid_argument("bitmap size out of range");
    if (bitCount == 32) {
        // A new bitmap is black.
        surface_ = NewSurface(width, height, true);
        stride_ = cairo_image_surface_get_stride(surface_);
    } else {
        // Rounds the row up to a multiple of 4 bytes: width 5 needs 15 bytes and gets (15 + 3) &
        // ~3 = 16.
        stride_ = (width * 3 + 3) & ~3;
        const size_t size = static_cast<size_t>(stride_) * static_cast<size_t>(height);
        bits24_.reset(new uint8_t[size > 0 ? size : 1]());
        // No surface exists yet; the flag makes the first SyncSurface fill the uninitialised one
        // it creates.
        surfaceStale_ = true;
    }
}

Bitmap::~Bitmap() {
    if (surface_)
        cairo_surface_destroy(surface_);
}

std::unique_ptr<Bitmap> Bitmap::Clone(int bitCount) const {
    auto copy = std::make_unique<Bitmap>(width_, height_, bitCount);
    for (int y = 0; y < height_; ++y) {
        // The const overload is chosen here, so cloning does not mark the source's surface stale.
        const uint8_t* s = ScanLine(y);
        uint8_t* d = copy->ScanLine(y);
        if (bitCount == bitCount_) {
            std::memcpy(d, s, static_cast<size_t>(std::min(stride_, copy->stride_)));
            continue;
        }
        // Bytes per pixel on each side: from 24 to 32 bits, pixel 2 is read at offset 6 and
        // written at offset 8.
        const int sp = bitCount_ / 8, dp = bitCount / 8;
        for (int x = 0; x < width_; ++x) {
            d[x * dp] = s[x * sp];
            d[x * dp + 1] = s[x * sp + 1];
            d[x * dp + 2] = s[x * sp + 2];
            if (dp == 4)
                d[x * dp + 3] = 255;
        }
    }
    return copy;
}

void Bitmap::SyncBits() const {
    if (bitCount_ == 32) {
        cairo_surface_flush(surface_);
        return;
    }
    if (!bitsStale_)
        return;
    // bitsStale_ is set only by DrawSurface, after SyncSurface has made the surface, so surface_
    // is not null here.
    cairo_surface_flush(surface_);
    const uint8_t* src = cairo_image_surface_get_data(surface_);
    const int sstride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* s =
            reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * sstride);
        uint8_t* d = bits24_.get() + static_cast<size_t>(y) * stride_;
        for (int x = 0; x < width_; ++x) {
            // The shifts undo SyncSurface's packing: 0xFF112233 becomes the bytes 33, 22, 11
            // (blue, green, red).
            const uint32_t p = s[x];
            d[3 * x] = static_cast<uint8_t>(p);
            d[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            d[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    bitsStale_ = false;
    gLinesCopied.fetch_add(height_, std::memory_order_relaxed);
}

void Bitmap::SyncSurface() const {
    if (bitCount_ == 32)
        return;
    // A 24-bit bitmap's surface is made stale: every pixel is copied into it below.
    if (!surface_)
        surface_ = NewSurface(width_, height_, false);
    if (!surfaceStale_)
        return;
    cairo_surface_flush(surface_);
    uint8_t* dst = cairo_image_surface_get_data(surface_);
    const int dstride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* s = bits24_.get() + static_cast<size_t>(y) * stride_;
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstride);
        for (int x = 0; x < width_; ++x) {
            d[x] = 0xFF000000u | (static_cast<uint32_t>(s[3 * x + 2]) << 16) |
                   (static_cast<uint32_t>(s[3 * x + 1]) << 8) | s[3 * x];
        }
    }
    // Cairo must be told that its pixels were changed behind its back, or it may go on using what
    // it cached.
    cairo_surface_mark_dirty(surface_);
    surfaceStale_ = false;
    gLinesCopied.fetch_add(height_, std::memory_order_relaxed);
}

uint8_t* Bitmap::ScanLine(int y) {
    if (y < 0 || y >= height_)
        return nullptr;
    // Must come before the surface is marked stale, or drawing not yet copied back would be
    // overwritten by the old rows at the next sync.
    SyncBits();
    if (bitCount_ == 32) {
        // The caller may write: cairo must drop what it cached of the pixels.
        cairo_surface_mark_dirty(surface_);
        return cairo_image_surface_get_data(surface_) + static_cast<size_t>(y) * stride_;
    }
    // Set even if the caller only reads, which costs a full copy at the next drawing; the const
    // overload avoids that.
    surfaceStale_ = true;
    return bits24_.get() + static_cast<size_t>(y) * stride_;
}

const uint8_t* Bitmap::ScanLine(int y) const {
    if (y < 0 || y >= height_)
        return nullptr;
    SyncBits();
    if (bitCount_ == 32)
        return cairo_image_surface_get_data(surface_) + static_cast<size_t>(y) * stride_;
    return bits24_.get() + static_cast<size_t>(y) * stride_;
}

COLORREF Bitmap::GetPixel(int x, int y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return CLR_INVALID;
    const uint8_t* p = ScanLine(y) + x * (bitCount_ / 8);
    return RGB(p[2], p[1], p[0]);
}

void Bitmap::SetPixel(int x, int y, COLORREF color) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_)
        return;
    // Goes through the writable ScanLine, so a run of SetPixel calls leads to a single copy when
    // the bitmap is next drawn on.
    uint8_t* p = ScanLine(y) + x * (bitCount_ / 8);
    p[0] = GetBValue(color);
    p[1] = GetGValue(color);
    p[2] = GetRValue(color);
    if (bitCount_ == 32)
        p[3] = 255;
}

// Only the surface is brought up to date: the scan lines of a 24-bit bitmap follow when they are
// next asked for, so one drawing after another copies no pixels between them.
cairo_surface_t* Bitmap::DrawSurface() {
    SyncSurface();
    if (bitCount_ == 32) {
        cairo_surface_flush(surface_);
        cairo_surface_mark_dirty(surface_);
    } else {
        // Set when the surface is handed out, since later drawing on it is not seen here.
        bitsStale_ = true;
    }
    return surface_;
}

int64_t BitmapLinesCopied() {
    return gLinesCopied.load(std::memory_order_relaxed);
}

// Leaves bitsStale_ alone, so drawing from a bitmap causes no copy back. It can still allocate and
// fill a 24-bit bitmap's surface, and so can throw std::bad_alloc.
cairo_surface_t* Bitmap::ReadSurface() const {
    SyncSurface();
    if (bitCount_ == 32)
        cairo_surface_flush(surface_);
    return surface_;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    // The constructor reports a bad size or lack of memory by throwing; both exceptions derive
    // from std::exception and become null here.
    try {
        return new Bitmap(width, height, 32);
    } catch (const std::exception&) {
        return nullptr;
    }
}

HBITMAP CreateDIBSection(HDC, int width, int height, int bitCount, void** bits) {
    try {
        auto* bmp = new Bitmap(width, height, bitCount);
        // Reached only once the bitmap exists, so on failure *bits keeps its old value.
        if (bits)
            *bits = height > 0 ? bmp->ScanLine(0) : nullptr;
        return bmp;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace win
