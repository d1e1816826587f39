#pragma once
// JPEG decoding (libjpeg-turbo).
#include "platform/gdi/bitmap.h"

#include <cstdint>
#include <memory>
#include <span>

namespace win {

// Decodes a JPEG file held in memory (colour, grey or CMYK; baseline or progressive) into a
// 24-bit bitmap. Throws PictureError for data that is not a JPEG picture, is damaged or cut
// short (anything the decoder has to guess at counts as damage), or is too large.
std::unique_ptr<Bitmap> ReadJpeg(std::span<const uint8_t> data);

} // namespace win
