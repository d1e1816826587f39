// Draws Tarnwick's start picture (the program's name on a dark field) and writes it as a JPEG
// file: startpicture <output.jpg>.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

namespace {

// The surface, the gradient, the JPEG header and the row loop take their size from these two; the
// badge and the text in Draw stand at fixed pixel positions and do not follow a change.
constexpr int kWidth = 849;
constexpr int kHeight = 400;

// The point (x, y) is the top left corner of the layout, not the baseline. The text takes the
// context's current source colour, so the caller sets that first.
void Text(cairo_t* cr, const char* markup, const char* font, double x, double y) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_markup(layout, markup, -1);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
}

void Draw(cairo_t* cr) {
    // A field from deep blue at the top to black at the bottom.
    cairo_pattern_t* field = cairo_pattern_create_linear(0, 0, 0, kHeight);
    cairo_pattern_add_color_stop_rgb(field, 0, 0.07, 0.16, 0.30);
    cairo_pattern_add_color_stop_rgb(field, 1, 0, 0, 0);
    cairo_set_source(cr, field);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(field);

    // A round badge with an arrow into a tray: a download.
    const double cx = 225, cy = 185, r = 62;
    cairo_arc(cr, cx, cy, r, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 0.09, 0.58, 0.52);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, cx - 9, cy - 38, 18, 36);
    cairo_fill(cr);
    // The head starts at y 179 while the shaft ends at 183, so the two white shapes overlap
    // without a seam; the tip at 207 stays clear of the tray at 215.
    cairo_move_to(cr, cx - 28, cy - 6);
    cairo_line_to(cr, cx + 28, cy - 6);
    cairo_line_to(cr, cx, cy + 22);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, cx - 32, cy + 30, 64, 8);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 1, 1, 1);
    Text(cr, "Tarnwick", "DejaVu Sans Bold 54", 340, 120);
    cairo_set_source_rgb(cr, 0.70, 0.76, 0.84);
    Text(cr, "Video downloader", "DejaVu Sans 20", 346, 210);
}

bool WriteJpeg(cairo_surface_t* surface, const char* path) {
    FILE* out = std::fopen(path, "wb");
    if (!out)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error handler must be in place before the compressor is created, since creation can
    // already report errors.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and would overwrite a quality set
    // earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // Drawing still pending must reach the pixels before they are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<JSAMPLE> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        // Cairo keeps each pixel as a native-endian 32-bit 0xXXRRGGBB.
        const auto* px = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < kWidth; ++x) {
            // The casts keep the low byte: 0xFF179485 gives 0x17, 0x94 and 0x85, and the unused
            // top byte drops out.
            row[x * 3] = static_cast<JSAMPLE>(px[x] >> 16);
            row[x * 3 + 1] = static_cast<JSAMPLE>(px[x] >> 8);
            row[x * 3 + 2] = static_cast<JSAMPLE>(px[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Closing writes out what is still buffered, so a failure here also means an incomplete file.
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: startpicture <output.jpg>\n");
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    Draw(cr);
    cairo_destroy(cr);
    const bool ok = WriteJpeg(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "startpicture: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
