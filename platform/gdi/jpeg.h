#pragma once
// JPEG decoding (libjpeg-turbo).
#include "platform/gdi/bitmap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace win {

// Decodes a JPEG file held in memory (colour, grey or CMYK; baseline or progressive) into a
// 24-bit bitmap. Throws PictureError for data that is not a JPEG picture, is damaged or cut
// short (anything the decoder has to guess at counts as damage), or is too large.
std::unique_ptr<Bitmap> ReadJpeg(std::span<const uint8_t> data);

// The size of a JPEG picture, read from its header only. Throws PictureError as ReadJpeg does for
// data that is not a JPEG picture or is too large; damage past the header shows only in decoding.
SIZE JpegSize(std::span<const uint8_t> data);

// Checks a whole JPEG picture as ReadJpeg decodes it, returning its size, at a fraction of the
// work: every block of the picture is read (damage and a cut-short file show as they would
// there), but the pixels are worked out at an eighth of the size and kept nowhere. Throws
// PictureError as ReadJpeg does.
SIZE CheckJpeg(std::span<const uint8_t> data);

// Decodes a JPEG picture a band of rows at a time into `band`, a 24-bit bitmap of the picture's
// width and any height: after each band, onBand(top, rows) finds the picture's rows top to
// top + rows - 1 in the band's first scan lines. Throws PictureError as ReadJpeg does (after the
// bands before the damage were handed on), std::invalid_argument for a band of another width or
// depth.
void ReadJpegBands(std::span<const uint8_t> data, Bitmap& band,
                   const std::function<void(int top, int rows)>& onBand);

} // namespace win
