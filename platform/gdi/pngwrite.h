#pragma once
// Writing pictures to PNG files, for tests and demonstrations.
#include "platform/gdi/bitmap.h"

#include <string>

namespace win {

// False (and nothing written, or a partial file) on failure.
bool WritePng(cairo_surface_t* surface, const std::string& path);
bool WritePng(const Bitmap& bitmap, const std::string& path);

} // namespace win
