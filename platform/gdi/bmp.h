#pragma once
// BMP files: reading every kind the system meets, writing the two depths of our bitmaps.
#include "platform/gdi/bitmap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace win {

// Reads a BMP file held in memory: a file header ("BM") and a core (12-byte) or info (40 bytes or
// more) header; 1, 4 or 8 bits per pixel with a colour table, 16 or 32 bits (with or without
// bit-field masks) or 24 bits, uncompressed; rows bottom-up or top-down. The pixels start where
// the file header says. Gives a 32-bit bitmap for a 32-bit file (its fourth bytes as they stand),
// a 24-bit one otherwise. Throws PictureError for anything else, and for a file that is cut
// short or whose sizes do not add up; it never reads outside data.
std::unique_ptr<Bitmap> ReadBmp(std::span<const uint8_t> data);
// The width and height (without its sign) that a BMP file's header declares, read without
// decoding anything, so that a reader can weigh a picture before it is made. False when data does
// not begin with a header ReadBmp knows; the sizes are as declared, not yet checked.
bool ReadBmpSize(std::span<const uint8_t> data, int64_t& width, int64_t& height);

// The bitmap as a BMP file: bottom-up, uncompressed, at the bitmap's depth (24 or 32 bits), 96
// dots per inch.
std::vector<uint8_t> WriteBmp(const Bitmap& bitmap);

} // namespace win
