/*
 * Decodes JPEG data held in memory through libjpeg: whole, in bands, as a size only, or as a check
 * at an eighth of the scale. Each public function pairs a Decoder with a DecoderGuard and calls
 * Open, which checks the data before it runs Start and, if asked, Begin; ReadRows and Finish
 * follow, in that order. A library error jumps back into the step that was running, which returns
 * false, and its caller throws through Damaged with the message left in the Decoder.
 */
#include "platform/gdi/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace win {

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the step
// that was running. Warnings mean the decoder met damaged data and guessed; they end decoding
// the same way, so that a damaged picture is refused rather than shown half grey.
struct ErrorManager {
    // Must stay the first member: OnError casts the library's pointer to this field into a pointer
    // to the whole ErrorManager.
    jpeg_error_mgr pub;
    // Valid only while the function that called setjmp is still running, so each step sets it
    // anew.
    std::jmp_buf jump;
    // Stays empty until OnError fills it, which is how Damaged knows whether there is a text to
    // show.
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    // A negative level is a warning; the others are trace messages and are dropped.
    if (level < 0)
        OnError(cinfo);
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    // Set only after jpeg_create_decompress has returned, so the guard does not destroy a
    // structure that was not set up.
    bool created = false;
};

// Each step that can fail sets its own jump point, in a function that holds nothing that a jump
// past it would leak.

bool Start(Decoder& d, const uint8_t* data, size_t size) {
    // The handlers go in before the decoder is created, since creating it can already report an
    // error. jpeg_std_error fills in every handler, so the two replacements must come after it.
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.emit_message = OnMessage;
    if (setjmp(d.err.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    // The library reads from the caller's memory without copying it, so the data must outlive the
    // decoding.
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool Begin(Decoder& d) {
    if (setjmp(d.err.jump))
        return false;
    // libjpeg turns YCCK into CMYK but neither of them into BGR, so those pictures are converted
    // in ReadRows. The rest come out in the bitmap's own byte order.
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

// The next `count` rows go straight into the bitmap's first scan lines, or for CMYK through
// cmykRow (4 bytes a pixel).
bool ReadRows(Decoder& d, Bitmap& bmp, int count, uint8_t* cmykRow) {
    if (setjmp(d.err.jump))
        return false;
    const bool inverted = d.cinfo.saw_Adobe_marker;
    for (int y = 0; y < count; ++y) {
        uint8_t* line = bmp.ScanLine(y);
        JSAMPROW row = cmykRow ? cmykRow : line;
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1)
            return false;
        if (!cmykRow)
            continue;
        for (int x = 0; x < bmp.Width(); ++x) {
            // Adobe's files store the inks inverted.
            int c = cmykRow[4 * x], m = cmykRow[4 * x + 1], ye = cmykRow[4 * x + 2],
                k = cmykRow[4 * x + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                ye = 255 - ye;
                k = 255 - k;
            }
            // The values now count light, 255 meaning no ink, so each colour is its ink scaled by
            // black: ye = 200 and k = 128 give a blue of 200 * 128 / 255 = 100.
            line[3 * x] = static_cast<uint8_t>(ye * k / 255);
            line[3 * x + 1] = static_cast<uint8_t>(m * k / 255);
            line[3 * x + 2] = static_cast<uint8_t>(c * k / 255);
        }
    }
    return true;
}

bool Finish(Decoder& d) {
    if (setjmp(d.err.jump))
        return false;
    // Reads on to the end marker, so data cut off after the last row still fails. All the rows
    // must have been read before this, or the library reports an error.
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

// Frees the library's memory on every way out, exceptions included. Declare it after its Decoder,
// so that it is destroyed first.
class DecoderGuard {
public:
    explicit DecoderGuard(Decoder& d) : d_(d) {}
    ~DecoderGuard() {
        if (d_.created)
            jpeg_destroy_decompress(&d_.cinfo);
    }
    DecoderGuard(const DecoderGuard&) = delete;
    DecoderGuard& operator=(const DecoderGuard&) = delete;

private:
    Decoder& d_;
};

[[noreturn]] void Damaged(const Decoder& d) {
    // No message means that a check here failed rather than the library.
    if (!d.err.message[0])
        throw PictureError("The JPEG picture is damaged or incomplete.");
    throw PictureError(std::string("The JPEG picture is damaged or incomplete: ") + d.err.message +
                       ".");
}

// Reads the header and checks the size; with `rows`, also readies the decoder for the rows.
void Open(Decoder& d, std::span<const uint8_t> data, bool rows) {
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8)
        throw PictureError("The file is not a JPEG picture.");
    if (!Start(d, data.data(), data.size()))
        Damaged(d);
    // In 64 bits because 65535 * 65535 does not fit in 32 signed bits. The limits are tested
    // before Begin, so an oversized picture is refused before its decoding starts.
    const int64_t w = d.cinfo.image_width, h = d.cinfo.image_height;
    if (w <= 0 || h <= 0)
        Damaged(d);
    if (w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE || w * h > MAX_PICTURE_PIXELS)
        throw PictureError("The JPEG picture is too large.");
    if (!rows)
        return;
    if (!Begin(d))
        Damaged(d);
    if (d.cinfo.output_width != w || d.cinfo.output_height != h)
        Damaged(d);
}

std::vector<uint8_t> CmykRow(const Decoder& d) {
    // Call it after Begin, which settles the colour space and the output width. An empty result
    // tells the callers to pass null, so rows go straight into the bitmap.
    if (d.cinfo.out_color_space != JCS_CMYK)
        return {};
    return std::vector<uint8_t>(static_cast<size_t>(d.cinfo.output_width) * 4);
}

} // namespace

std::unique_ptr<Bitmap> ReadJpeg(std::span<const uint8_t> data) {
    Decoder d;
    DecoderGuard guard(d);
    Open(d, data, true);
    const int h = static_cast<int>(d.cinfo.output_height);
    auto bmp = std::make_unique<Bitmap>(static_cast<int>(d.cinfo.output_width), h, 24);
    std::vector<uint8_t> cmyk = CmykRow(d);
    if (!ReadRows(d, *bmp, h, cmyk.empty() ? nullptr : cmyk.data()) || !Finish(d))
        Damaged(d);
    return bmp;
}

SIZE JpegSize(std::span<const uint8_t> data) {
    Decoder d;
    DecoderGuard guard(d);
    Open(d, data, false);
    return SIZE{static_cast<LONG>(d.cinfo.image_width), static_cast<LONG>(d.cinfo.image_height)};
}

SIZE CheckJpeg(std::span<const uint8_t> data) {
    Decoder d;
    DecoderGuard guard(d);
    Open(d, data, false);
    const SIZE size{static_cast<LONG>(d.cinfo.image_width),
                    static_cast<LONG>(d.cinfo.image_height)};
    // Scaling has to be set between reading the header and Begin, which is why Open was told not
    // to ready the rows. A 1000 by 600 picture is worked out as 125 by 75; the size returned is
    // still the header's.
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 8;
    d.cinfo.dct_method = JDCT_IFAST;
    d.cinfo.do_fancy_upsampling = FALSE;
    if (!Begin(d))
        Damaged(d);
    // One row is enough, as each row read overwrites the last.
    Bitmap row(static_cast<int>(d.cinfo.output_width), 1, 24);
    std::vector<uint8_t> cmyk = CmykRow(d);
    for (JDIMENSION y = 0; y < d.cinfo.output_height; ++y)
        if (!ReadRows(d, row, 1, cmyk.empty() ? nullptr : cmyk.data()))
            Damaged(d);
    if (!Finish(d))
        Damaged(d);
    return size;
}

void ReadJpegBands(std::span<const uint8_t> data, Bitmap& band,
                   const std::function<void(int top, int rows)>& onBand) {
    Decoder d;
    DecoderGuard guard(d);
    Open(d, data, true);
    const int w = static_cast<int>(d.cinfo.output_width),
              h = static_cast<int>(d.cinfo.output_height);
    if (band.Width() != w || band.Height() <= 0 || band.BitCount() != 24)
        throw std::invalid_argument("the band must be a 24-bit bitmap of the picture's width");
    std::vector<uint8_t> cmyk = CmykRow(d);
    for (int top = 0; top < h;) {
        // The last band may be shorter: 100 rows through a band of 32 come as 32, 32, 32 and 4.
        const int rows = std::min(band.Height(), h - top);
        if (!ReadRows(d, band, rows, cmyk.empty() ? nullptr : cmyk.data()))
            Damaged(d);
        // The next round overwrites the band, so the callback must use or copy the rows before it
        // returns.
        if (onBand)
            onBand(top, rows);
        top += rows;
    }
    // Damage after the last row shows only here, when all the bands have been handed on.
    if (!Finish(d))
        Damaged(d);
}

} // namespace win
