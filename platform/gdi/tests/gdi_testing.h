#pragma once
// A white RGB24 surface with a DC over it, and pictures of pixels as text for assertions.
#include "platform/gdi/gdi.h"

#include <cairo.h>

#include <map>
#include <string>

namespace gditest {

class Canvas {
public:
    Canvas(int width, int height, win::COLORREF background = win::RGB(255, 255, 255))
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
        dc_ = win::CreateDCForSurface(surface_);
        win::HBRUSH b = win::CreateSolidBrush(background);
        win::RECT all{0, 0, width, height};
        win::FillRect(dc_, &all, b);
        win::DeleteObject(b);
    }
    ~Canvas() {
        win::DeleteDC(dc_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    win::HDC dc() const { return dc_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

    // The surface pixel, whatever the DC's clip.
    win::COLORREF At(int x, int y) const {
        cairo_surface_flush(surface_);
        const auto* row = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_));
        const uint32_t p = row[x];
        return win::RGB(static_cast<win::BYTE>(p >> 16), static_cast<win::BYTE>(p >> 8),
                        static_cast<win::BYTE>(p));
    }

    // One character a pixel, one line a row: the character mapped to the pixel's colour, '?' for
    // a colour not in the map.
    std::string Art(const std::map<win::COLORREF, char>& legend) const {
        std::string s;
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                auto it = legend.find(At(x, y));
                s += it == legend.end() ? '?' : it->second;
            }
            s += '\n';
        }
        return s;
    }
    // White '.', black '#'.
    std::string Art() const {
        return Art({{win::RGB(255, 255, 255), '.'}, {win::RGB(0, 0, 0), '#'}});
    }

    // The smallest rectangle holding every pixel not of the background colour (empty if none).
    win::RECT Ink(win::COLORREF background = win::RGB(255, 255, 255)) const {
        win::RECT r{width(), height(), 0, 0};
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                if (At(x, y) == background)
                    continue;
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
        }
        return r.right > r.left ? r : win::RECT{};
    }

private:
    cairo_surface_t* surface_;
    win::HDC dc_;
};

inline bool Same(const win::RECT& r, win::LONG left, win::LONG top, win::LONG right,
                 win::LONG bottom) {
    return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

// A region drawn as '#' over '.', in the rectangle (0, 0, width, height).
inline std::string RegionArt(const win::Region& rgn, int width, int height) {
    std::string s;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            s += rgn.Contains(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

inline std::string Rects(const win::Region& rgn) {
    std::string s;
    for (const win::RECT& r : rgn.Rects()) {
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
             std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    }
    return s;
}

} // namespace gditest
