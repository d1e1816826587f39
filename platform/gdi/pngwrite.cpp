/*
 * Writes a cairo surface, or a bitmap's read surface, to a PNG file, flushing pending drawing
 * first and returning false on failure.
 */
#include "platform/gdi/pngwrite.h"

#include <cairo.h>

namespace win {

bool WritePng(cairo_surface_t* surface, const std::string& path) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool WritePng(const Bitmap& bitmap, const std::string& path) {
    return WritePng(bitmap.ReadSurface(), path);
}

} // namespace win
