/*
 * Turns BMP file bytes into a Bitmap and a Bitmap back into file bytes. Both readers start with
 * ReadHeader, which checks only that the header is present and of a known size; ReadBmp then
 * validates the declared values, finds the masks or the colour table, and proves that the pixel
 * rows lie inside the data before it creates the bitmap. That order matters because the row loop
 * and the byte helpers do no bounds checks of their own. Failures travel as PictureError, which
 * ReadBmpSize turns into false. WriteBmp takes no part in this and emits one fixed header layout.
 */
#include "platform/gdi/bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace win {

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

// Little-endian and unchecked: the caller must already know that at + 1 lies inside d.
uint16_t U16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never reaches
// the sign bit of an int. The caller guarantees four readable bytes.
uint32_t U32(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
           (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

[[noreturn]] void Damaged() {
    throw PictureError("The BMP picture is damaged or incomplete.");
}

// One channel described by a bit-field mask, scaled to 8 bits.
class Channel {
public:
    // A zero mask leaves bits_ at 0, which Of and Present treat as a missing channel; it must not
    // reach the shift computation, since countr_zero(0) is 32.
    explicit Channel(uint32_t mask) : mask_(mask) {
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        bits_ = std::popcount(mask);
    }
    // Narrow channels are stretched so that their maximum becomes 255: with mask 0x7C00 the shift
    // is 10 and the width 5, so a field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131.
    // Channels of 8 bits or more keep their top 8 bits.
    uint8_t Of(uint32_t v) const {
        if (bits_ == 0)
            return 0;
        const uint64_t x = (v & mask_) >> shift_;
        if (bits_ >= 8)
            return static_cast<uint8_t>(x >> (bits_ - 8));
        return static_cast<uint8_t>(x * 255 / ((uint64_t{1} << bits_) - 1));
    }
    bool Present() const { return bits_ > 0; }

private:
    uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
};

// What the file header and the picture's header declare.
struct Header {
    uint32_t offBits = 0;
    uint32_t headerSize = 0;
    // Height keeps its sign, negative meaning rows stored top-down. With 64 bits, even the lowest
    // 32-bit height can be negated without overflow.
    int64_t width = 0, height = 0;
    int planes = 0, bits = 0;
    uint32_t compression = kRgb, colorsUsed = 0;
    size_t entrySize = 4;
};

Header ReadHeader(std::span<const uint8_t> data) {
    const size_t n = data.size();
    // 26 bytes cover the file header and the shortest picture header, so the core branch below
    // needs no further length check.
    if (n < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        throw PictureError("The file is not a BMP picture.");
    Header h;
    h.offBits = U32(data, 10);
    h.headerSize = U32(data, 14);
    if (h.headerSize == 12) {
        // The old core header: 16-bit sizes, rows always bottom-up, 3-byte colour table entries.
        h.width = U16(data, 18);
        h.height = U16(data, 20);
        h.planes = U16(data, 22);
        h.bits = U16(data, 24);
        h.entrySize = 3;
    } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 ||
               h.headerSize == 108 || h.headerSize == 124) {
        if (n < kFileHeader + h.headerSize)
            Damaged();
        // The cast to int32_t restores the sign before widening; without it a top-down height of
        // -2 would read as 4294967294.
        h.width = static_cast<int32_t>(U32(data, 18));
        h.height = static_cast<int32_t>(U32(data, 22));
        h.planes = U16(data, 26);
        h.bits = U16(data, 28);
        h.compression = U32(data, 30);
        h.colorsUsed = U32(data, 46);
    } else {
        throw PictureError("The BMP picture has a header of a kind that is not supported.");
    }
    return h;
}

} // namespace

// On false, width and height are left as the caller had them. Zero or negative widths pass
// through, because ReadBmp is where the ranges are checked.
bool ReadBmpSize(std::span<const uint8_t> data, int64_t& width, int64_t& height) {
    try {
        const Header h = ReadHeader(data);
        width = h.width;
        height = h.height < 0 ? -h.height : h.height;
        return true;
    } catch (const PictureError&) {
        return false;
    }
}

std::unique_ptr<Bitmap> ReadBmp(std::span<const uint8_t> data) {
    const size_t n = data.size();
    const Header header = ReadHeader(data);
    const uint32_t offBits = header.offBits;
    const uint32_t headerSize = header.headerSize;
    int64_t width = header.width, height = header.height;
    const int planes = header.planes, bits = header.bits;
    const uint32_t compression = header.compression, colorsUsed = header.colorsUsed;
    const size_t entrySize = header.entrySize;

    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (planes != 1 || width <= 0 || height <= 0)
        Damaged();
    // Limiting the sides and the area here keeps the later stride arithmetic and the casts to int
    // within range, and refuses a huge picture before memory is taken for it.
    if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE ||
        width * height > MAX_PICTURE_PIXELS)
        throw PictureError("The BMP picture is too large.");
    if (compression == kRle8 || compression == kRle4)
        throw PictureError("Compressed BMP pictures are not supported.");
    const bool indexed = bits == 1 || bits == 4 || bits == 8;
    const bool ok = (compression == kRgb && (indexed || bits == 16 || bits == 24 || bits == 32)) ||
                    (compression == kBitFields && (bits == 16 || bits == 32));
    if (!ok)
        throw PictureError("The BMP picture's kind of pixels is not supported.");

    // Bit-field masks follow a 40-byte header, or are its continuation in the longer ones.
    size_t tableAt = kFileHeader + headerSize;
    // The defaults are the 5-5-5 layout of uncompressed 16-bit pixels, in the order red, green,
    // blue, alpha.
    uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    bool alphaMask = false;
    if (compression == kBitFields) {
        // Needed for the 40-byte header, whose own length check stops at byte 54, while the three
        // masks run on to byte 66.
        if (n < kFileHeader + kInfoHeader + 12)
            Damaged();
        masks[0] = U32(data, 54);
        masks[1] = U32(data, 58);
        masks[2] = U32(data, 62);
        // The fourth mask ends at byte 70, which is exactly what the length check in ReadHeader
        // guarantees for a 56-byte header.
        if (headerSize >= 56) {
            masks[3] = U32(data, 66);
            alphaMask = true;
        }
        if (headerSize == kInfoHeader)
            tableAt += 12;
    }

    // The colour table: as many entries as the header says, or when it says nothing, 2^bits
    // entries or those that fit before the pixels, whichever are fewer. Indexes past its end give
    // black.
    uint32_t table[256] = {};
    size_t tableBytes = 0;
    if (indexed) {
        const uint32_t full = 1u << bits;
        uint32_t count = colorsUsed == 0 ? full : std::min(colorsUsed, full);
        // For example, 8 bits per pixel with a 40-byte header and pixels at 118 leave (118 - 54) /
        // 4 = 16 entries instead of 256. A zero offset fails this test and keeps the full count.
        if (colorsUsed == 0 && offBits >= tableAt)
            count =
                std::min<uint32_t>(count, static_cast<uint32_t>((offBits - tableAt) / entrySize));
        tableBytes = static_cast<size_t>(count) * entrySize;
        if (tableAt + tableBytes > n)
            Damaged();
        for (uint32_t i = 0; i < count; ++i) {
            const size_t at = tableAt + i * entrySize;
            // Entries are stored blue, green, red, so the value is 0xRRGGBB; the fourth byte of a
            // 4-byte entry is ignored.
            table[i] = static_cast<uint32_t>(data[at]) |
                       (static_cast<uint32_t>(data[at + 1]) << 8) |
                       (static_cast<uint32_t>(data[at + 2]) << 16);
        }
    }

    // A zero offset (some writers leave it out) means the pixels follow the colour table.
    const size_t pixelsAt = offBits == 0 ? tableAt + tableBytes : offBits;
    if (pixelsAt < kFileHeader + headerSize)
        Damaged();
    // Rows are padded to whole 32-bit units: 3 pixels of 24 bits are 72 bits, which round up to 12
    // bytes.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    // The offset is compared first, so n - pixelsAt cannot wrap around.
    if (pixelsAt > n || stride * static_cast<size_t>(height) > n - pixelsAt)
        Damaged();

    const int w = static_cast<int>(width), h = static_cast<int>(height);
    auto bmp = std::make_unique<Bitmap>(w, h, bits == 32 ? 32 : 24);
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = data.data() + pixelsAt + static_cast<size_t>(row) * stride;
        uint8_t* dst = bmp->ScanLine(topDown ? row : h - 1 - row);
        // These layouts already match the bitmap's blue, green, red order, so only the row padding
        // is dropped.
        if (bits == 24 || (bits == 32 && compression == kRgb)) {
            std::memcpy(dst, src, static_cast<size_t>(w) * (bits / 8));
            continue;
        }
        const int step = bits == 32 ? 4 : 3;
        for (int x = 0; x < w; ++x) {
            uint8_t* p = dst + x * step;
            uint32_t c;
            if (indexed) {
                const int perByte = 8 / bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; at 1 bit, x = 0 shifts by 7.
                const int shift = 8 - bits * (x % perByte + 1);
                c = table[(src[x / perByte] >> shift) & ((1 << bits) - 1)];
                p[0] = static_cast<uint8_t>(c);
                p[1] = static_cast<uint8_t>(c >> 8);
                p[2] = static_cast<uint8_t>(c >> 16);
                continue;
            }
            c = bits == 16 ? U16(data, pixelsAt + static_cast<size_t>(row) * stride + 2 * x)
                           : U32(data, pixelsAt + static_cast<size_t>(row) * stride + 4 * x);
            p[0] = blue.Of(c);
            p[1] = green.Of(c);
            p[2] = red.Of(c);
            // Without a usable alpha mask the pixel is made opaque rather than given the 0 that an
            // absent channel yields.
            if (step == 4)
                p[3] = alphaMask && alpha.Present() ? alpha.Of(c) : 255;
        }
    }
    return bmp;
}

std::vector<uint8_t> WriteBmp(const Bitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height(), bits = bitmap.BitCount();
    const uint32_t stride = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
    const uint32_t imageSize = stride * static_cast<uint32_t>(h);
    const uint32_t offBits = kFileHeader + kInfoHeader;
    std::vector<uint8_t> out;
    out.reserve(offBits + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + imageSize);
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, kInfoHeader);
    Put32(out, static_cast<uint32_t>(w));
    // A positive height declares bottom-up rows, so the loop below has to start at the last line.
    Put32(out, static_cast<uint32_t>(h));
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(bits));
    Put32(out, kRgb);
    Put32(out, imageSize);
    Put32(out, 3780); // 96 dots per inch, in dots per metre
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    const size_t rowBytes = static_cast<size_t>(w) * (bits / 8);
    for (int y = h - 1; y >= 0; --y) {
        const uint8_t* line = bitmap.ScanLine(y);
        out.insert(out.end(), line, line + rowBytes);
        // Pads the row with zeros up to the stride; a 24-bit row 3 pixels wide has 9 bytes and
        // gets 3 more.
        out.resize(out.size() + (stride - rowBytes), 0);
    }
    return out;
}

} // namespace win
