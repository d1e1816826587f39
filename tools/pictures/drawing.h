#pragma once
// Drawing the skin pictures: shapes with cairo, and the cairo drawing turned into the 24-bit BMP
// files that the skinned controls load: pixels that
// the drawing leaves mostly see-through become the key colour magenta (or the ground colour for a
// picture drawn opaque), and the soft edges of shapes are blended with the ground colour, so that
// no pinkish fringe shows where the key colour is cut away.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pictures {

struct RGB {
    uint8_t r, g, b;
};

constexpr RGB kMagenta{255, 0, 255};

// A colour written as the skin tables write them: six hexadecimal digits, blue first.
constexpr RGB FromBGR(uint32_t bgr) {
    return RGB{uint8_t(bgr & 0xFF), uint8_t((bgr >> 8) & 0xFF), uint8_t((bgr >> 16) & 0xFF)};
}

inline void SetSource(cairo_t* cr, RGB c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

inline void AddStop(cairo_pattern_t* p, double at, RGB c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

inline RGB Mix(RGB a, RGB b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(x + (y - x) * t + 0.5); };
    return RGB{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// The drawing's pixels as 24-bit rows, top first, blue-green-red. With keyed set, a pixel less
// than half covered becomes magenta; every other pixel is blended over ground.
inline std::vector<uint8_t> Flatten(cairo_surface_t* s, bool keyed, RGB ground) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    std::vector<uint8_t> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x]; // premultiplied 0xAARRGGBB
            const int a = int(p >> 24);
            uint8_t* o = &out[(size_t(y) * w + x) * 3];
            RGB c;
            if (keyed && a < 128) {
                c = kMagenta;
            } else {
                auto ch = [&](int shift, uint8_t g) {
                    return uint8_t(std::min(255, int((p >> shift) & 0xFF) + g * (255 - a) / 255));
                };
                c = RGB{ch(16, ground.r), ch(8, ground.g), ch(0, ground.b)};
                // A blended pixel must never read as the key colour.
                if (c.r == 255 && c.g == 0 && c.b == 255)
                    c.g = 1;
            }
            o[0] = c.b;
            o[1] = c.g;
            o[2] = c.r;
        }
    }
    return out;
}

// The rows made by Flatten as an uncompressed bottom-up 24-bit BMP file.
inline std::vector<uint8_t> BmpBytes(int w, int h, const std::vector<uint8_t>& rows) {
    const int pad = (4 - (w * 3) % 4) % 4;
    const uint32_t imageSize = uint32_t((w * 3 + pad) * h);
    std::vector<uint8_t> f;
    auto u16 = [&](uint32_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    f.push_back('B');
    f.push_back('M');
    u32(54 + imageSize);
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(3780);
    u32(3780);
    u32(0);
    u32(0);
    for (int y = h - 1; y >= 0; --y) {
        f.insert(f.end(), rows.begin() + size_t(y) * w * 3, rows.begin() + size_t(y + 1) * w * 3);
        f.insert(f.end(), size_t(pad), 0);
    }
    return f;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// A strip of cells drawn one by one, draw(cr, cell, cellWidth, height) with cell from 0, as a
// BMP file (see Flatten for keyed and ground).
inline std::vector<uint8_t> DrawStrip(int cells, int cw, int h, bool keyed, RGB ground,
                                      const std::function<void(cairo_t*, int, int, int)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw * cells, h);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < cells; ++i) {
        cairo_save(cr);
        cairo_rectangle(cr, i * cw, 0, cw, h);
        cairo_clip(cr);
        cairo_translate(cr, i * cw, 0);
        draw(cr, i, cw, h);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    std::vector<uint8_t> bmp = BmpBytes(cw * cells, h, Flatten(s, keyed, ground));
    cairo_surface_destroy(s);
    return bmp;
}

inline void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

inline void FillVertical(cairo_t* cr, double y0, double y1, RGB top, RGB bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, top);
    AddStop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

// A vertical gradient whose rows around the middle, two either side, are one colour: nine-part
// drawing stretches one or two of those rows over the middle of a taller face, and a row of
// its own colour then shows no seam beside the ends.
inline void FillVerticalFlatMiddle(cairo_t* cr, double y0, double y1, RGB top, RGB bottom) {
    const double h = y1 - y0;
    const RGB middle = Mix(top, bottom, 0.5);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, top);
    AddStop(p, std::max(0.0, (h / 2 - 2) / h), middle);
    AddStop(p, std::min(1.0, (h / 2 + 2) / h), middle);
    AddStop(p, 1, bottom);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

// The upper half of a shape brightened: the style's gloss.
inline void Gloss(cairo_t* cr, double x, double y, double w, double h, double r, double strength) {
    cairo_save(cr);
    RoundRect(cr, x + 1, y + 1, w - 2, h / 2 - 0.5, std::max(0.0, r - 1));
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h / 2);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, strength);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, strength * 0.35);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

inline void CheckMark(cairo_t* cr, double x, double y, double s, RGB c, double width) {
    cairo_move_to(cr, x + s * 0.18, y + s * 0.52);
    cairo_line_to(cr, x + s * 0.42, y + s * 0.76);
    cairo_line_to(cr, x + s * 0.84, y + s * 0.24);
    SetSource(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Glyphs of the title-bar buttons, drawn in a box of size s at (x, y).
inline void TitleGlyph(cairo_t* cr, int kind, double x, double y, double s, RGB c) {
    SetSource(cr, c);
    cairo_set_line_width(cr, std::max(1.5, s / 9));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double a = x + s * 0.3, b = x + s * 0.7, t = y + s * 0.3, u = y + s * 0.7;
    switch (kind) {
    case 0: // control box: three bars
        for (int i = 0; i < 3; ++i) {
            const double yy = t + i * (u - t) / 2;
            cairo_move_to(cr, a, yy);
            cairo_line_to(cr, b, yy);
        }
        cairo_stroke(cr);
        break;
    case 1: { // help: a question mark
        cairo_arc(cr, x + s / 2, y + s * 0.4, s * 0.14, M_PI, 2.3 * M_PI);
        cairo_line_to(cr, x + s / 2, y + s * 0.62);
        cairo_stroke(cr);
        cairo_arc(cr, x + s / 2, y + s * 0.75, s * 0.05, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    }
    case 2: // maximise: a frame with a thick top
        cairo_rectangle(cr, a, t, b - a, u - t);
        cairo_stroke(cr);
        cairo_rectangle(cr, a, t, b - a, s * 0.1);
        cairo_fill(cr);
        break;
    case 3: // restore: two overlapping frames
        cairo_rectangle(cr, a + s * 0.08, t - s * 0.04, b - a - s * 0.08, u - t - s * 0.12);
        cairo_stroke(cr);
        cairo_rectangle(cr, a - s * 0.04, t + s * 0.12, b - a - s * 0.08, u - t - s * 0.12);
        cairo_stroke(cr);
        break;
    case 4: // minimise: a bar at the bottom
        cairo_move_to(cr, a, u);
        cairo_line_to(cr, b, u);
        cairo_stroke(cr);
        break;
    default: // close: a cross
        cairo_move_to(cr, a, t);
        cairo_line_to(cr, b, u);
        cairo_move_to(cr, b, t);
        cairo_line_to(cr, a, u);
        cairo_stroke(cr);
        break;
    }
}

inline void Arrow(cairo_t* cr, double cx, double cy, double s, bool up, RGB c) {
    const double d = up ? -1 : 1;
    cairo_move_to(cr, cx - s, cy - d * s / 2);
    cairo_line_to(cr, cx + s, cy - d * s / 2);
    cairo_line_to(cr, cx, cy + d * s / 2);
    cairo_close_path(cr);
    SetSource(cr, c);
    cairo_fill(cr);
}

// A small filled triangle pointing right (or left) round (cx, cy): the tab strip's scroll arrows.
inline void Chevron(cairo_t* cr, double cx, double cy, double s, bool right, RGB c) {
    cairo_move_to(cr, cx + (right ? -s / 2 : s / 2), cy - s);
    cairo_line_to(cr, cx + (right ? s / 2 : -s / 2), cy);
    cairo_line_to(cr, cx + (right ? -s / 2 : s / 2), cy + s);
    cairo_close_path(cr);
    SetSource(cr, c);
    cairo_fill(cr);
}

} // namespace pictures
