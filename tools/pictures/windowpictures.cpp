// Draws the pictures of Tarnwick's smaller windows into a folder: the drop window's picture and
// its activity mark, the tips window's five pictures, the about box's picture (24-bit BMP files
// named by resource name), and the parser window's animated "progress.gif".
// windowpictures <folder>
#include "drawing.h"

#include <cmath>
#include <cstdio>
#include <string>

using namespace pictures;

namespace {

const RGB kWhite{255, 255, 255};

bool Bmp(const std::string& path, int w, int h, RGB ground,
         const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    draw(cr);
    cairo_destroy(cr);
    const std::vector<uint8_t> rows = Flatten(s, false, ground);
    cairo_surface_destroy(s);
    return WriteFile(path, BmpBytes(w, h, rows));
}

// A down arrow into a tray, the sign of a download.
void DownloadSign(cairo_t* cr, double cx, double top, double s, RGB c) {
    SetSource(cr, c);
    cairo_rectangle(cr, cx - s * 0.12, top, s * 0.24, s * 0.42);
    cairo_fill(cr);
    cairo_move_to(cr, cx - s * 0.34, top + s * 0.38);
    cairo_line_to(cr, cx + s * 0.34, top + s * 0.38);
    cairo_line_to(cr, cx, top + s * 0.72);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The drop window: a rounded blue field on white (the white corners are see-through), a light
// well in the middle where the mark moves.
void DropPicture(cairo_t* cr) {
    SetSource(cr, kWhite);
    cairo_paint(cr);
    RoundRect(cr, 0.5, 0.5, 63, 41, 9);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 42);
    AddStop(p, 0, RGB{70, 140, 215});
    AddStop(p, 1, RGB{20, 70, 150});
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    SetSource(cr, RGB{12, 45, 100});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Gloss(cr, 1, 1, 62, 18, 8, 0.35);
    RoundRect(cr, 20, 15, 22, 20, 4);
    SetSource(cr, RGB{225, 236, 250});
    cairo_fill(cr);
    SetSource(cr, RGB{250, 250, 250});
    cairo_move_to(cr, 6, 11);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 7);
    cairo_show_text(cr, "DROP");
}

void DropMark(cairo_t* cr) {
    SetSource(cr, RGB{225, 236, 250});
    cairo_paint(cr);
    DownloadSign(cr, 6, 1, 12, RGB{30, 150, 60});
    SetSource(cr, RGB{30, 150, 60});
    cairo_rectangle(cr, 1, 10, 10, 2);
    cairo_fill(cr);
}

void TipsPicture(cairo_t* cr, int n) {
    const RGB colours[] = {
        {40, 120, 200}, {230, 140, 20}, {200, 50, 40}, {40, 150, 70}, {120, 70, 170}};
    SetSource(cr, kWhite);
    cairo_paint(cr);
    cairo_arc(cr, 16, 16, 15, 0, 2 * M_PI);
    SetSource(cr, colours[n]);
    cairo_fill(cr);
    Gloss(cr, 3, 2, 26, 12, 6, 0.4);
    switch (n) {
    case 0: // threads: three parallel arrows
        for (int i = 0; i < 3; ++i)
            DownloadSign(cr, 9 + i * 7, 8, 10, kWhite);
        break;
    case 1: // resume: a circular arrow
        SetSource(cr, kWhite);
        cairo_set_line_width(cr, 3);
        cairo_arc(cr, 16, 16, 8, 0.6, 5.6);
        cairo_stroke(cr);
        Arrow(cr, 24, 12, 6, true, kWhite);
        break;
    case 2: // high definition
        SetSource(cr, kWhite);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, 6, 21);
        cairo_show_text(cr, "HD");
        break;
    case 3: // devices: a small player
        RoundRect(cr, 10, 6, 12, 20, 2);
        SetSource(cr, kWhite);
        cairo_fill(cr);
        SetSource(cr, colours[n]);
        cairo_rectangle(cr, 12, 8, 8, 8);
        cairo_fill(cr);
        break;
    default: // many videos: a stack of frames
        SetSource(cr, kWhite);
        for (int i = 0; i < 3; ++i) {
            cairo_rectangle(cr, 8 + i * 3, 8 + i * 3, 12, 9);
            cairo_stroke(cr);
        }
        break;
    }
}

void AboutPicture(cairo_t* cr) {
    SetSource(cr, kWhite);
    cairo_paint(cr);
    RoundRect(cr, 1, 1, 58, 37, 8);
    SetSource(cr, RGB{23, 148, 133});
    cairo_fill(cr);
    DownloadSign(cr, 16, 7, 24, kWhite);
    SetSource(cr, kWhite);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, 30, 24);
    cairo_show_text(cr, "TW");
}

// --- GIF ---------------------------------------------------------------------------------------

// Codes of 9 bits only: every pixel is a literal, and a clear code comes before the table could
// grow a code wider.
void Lzw(const std::vector<uint8_t>& pixels, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += 9;
        while (bits >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    int run = 0;
    put(256);
    for (uint8_t p : pixels) {
        if (run == 250) {
            put(256);
            run = 0;
        }
        put(p);
        ++run;
    }
    put(257);
    if (bits > 0)
        bytes.push_back(uint8_t(acc));
    out.push_back(8);
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
    }
    out.push_back(0);
}

// Eight dots on a ring, the leading one darkest; a frame for each step round.
std::vector<uint8_t> ProgressGif() {
    constexpr int N = 32, Frames = 8;
    std::vector<uint8_t> f = {'G', 'I', 'F', '8', '9', 'a', N, 0, N, 0, 0xF7, 0, 0};
    for (int i = 0; i < 256; ++i) {
        // 0: white; 1..8: from light grey to dark blue.
        const double t = i == 0 ? 0 : std::min(1.0, i / 8.0);
        f.push_back(uint8_t(255 - t * 225));
        f.push_back(uint8_t(255 - t * 175));
        f.push_back(uint8_t(255 - t * 75));
    }
    const uint8_t loop[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                            'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    f.insert(f.end(), std::begin(loop), std::end(loop));
    for (int frame = 0; frame < Frames; ++frame) {
        std::vector<uint8_t> pixels(N * N, 0);
        for (int d = 0; d < 8; ++d) {
            const double a = d * M_PI / 4;
            const double cx = 15.5 + 11 * std::cos(a), cy = 15.5 + 11 * std::sin(a);
            const int age = (frame - d + 8) % 8;
            const uint8_t shade = uint8_t(8 - age);
            for (int y = 0; y < N; ++y)
                for (int x = 0; x < N; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9.0)
                        pixels[size_t(y * N + x)] = shade;
        }
        const uint8_t gce[] = {0x21, 0xF9, 4, 0x08, 10, 0, 0, 0};
        f.insert(f.end(), std::begin(gce), std::end(gce));
        const uint8_t desc[] = {0x2C, 0, 0, 0, 0, N, 0, N, 0, 0};
        f.insert(f.end(), std::begin(desc), std::end(desc));
        Lzw(pixels, f);
    }
    f.push_back(0x3B);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: windowpictures <folder>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = Bmp(dir + "DROPPICTURE.bmp", 64, 42, kWhite, DropPicture);
    ok = ok && Bmp(dir + "DROPMARK.bmp", 12, 13, kWhite, DropMark);
    for (int i = 0; i < 5 && ok; ++i)
        ok = Bmp(dir + "TIPS" + std::to_string(i + 1) + ".bmp", 32, 32, kWhite,
                 [i](cairo_t* cr) { TipsPicture(cr, i); });
    ok = ok && Bmp(dir + "ABOUTPICTURE.bmp", 60, 39, kWhite, AboutPicture);
    ok = ok && WriteFile(dir + "progress.gif", ProgressGif());
    if (!ok) {
        std::fprintf(stderr, "windowpictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
