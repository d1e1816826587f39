#pragma once
// Pictures made in the tests: bitmaps of given pixels and icon files, and pixel helpers.
#include "platform/vcl/graphics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vcltest {

// A bitmap whose rows are given as text, one character a pixel, coloured by the legend.
inline std::unique_ptr<vcl::TBitmap>
Picture(const std::vector<std::string>& rows,
        const std::vector<std::pair<char, vcl::TColor>>& legend,
        vcl::TPixelFormat format = vcl::pf24bit) {
    auto bmp = std::make_unique<vcl::TBitmap>();
    bmp->SetPixelFormat(format);
    bmp->SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            for (auto [ch, color] : legend)
                if (rows[y][x] == ch)
                    bmp->Handle()->SetPixel(static_cast<int>(x), static_cast<int>(y),
                                            static_cast<win::COLORREF>(color));
    return bmp;
}

// The pixels of a bitmap as text, with the legend's characters ('?' for other colours).
inline std::string Art(vcl::TBitmap& bmp, const std::vector<std::pair<char, vcl::TColor>>& legend) {
    std::string s;
    for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) {
            char c = '?';
            for (auto [ch, color] : legend)
                if (bmp.Handle()->GetPixel(x, y) == static_cast<win::COLORREF>(color))
                    c = ch;
            s += c;
        }
        s += '\n';
    }
    return s;
}

struct IconImage {
    // 32 bits; the fourth bytes are the opacities.
    const win::Bitmap* Image;
    // true: stored at 32 bits with its opacities; false: at 24 bits with a mask (opacity 0 =
    // see-through, anything else opaque).
    bool Alpha;
};

// An .ico file holding the images as bitmaps.
inline std::vector<uint8_t> MakeIco(const std::vector<IconImage>& images) {
    std::vector<uint8_t> dir, body;
    auto put = [](std::vector<uint8_t>& v, uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i)
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    put(dir, 0, 2);
    put(dir, 1, 2);
    put(dir, static_cast<uint32_t>(images.size()), 2);
    const uint32_t first = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const IconImage& im : images) {
        const int w = im.Image->Width(), h = im.Image->Height(), bits = im.Alpha ? 32 : 24;
        std::vector<uint8_t> e;
        put(e, 40, 4);
        put(e, static_cast<uint32_t>(w), 4);
        put(e, static_cast<uint32_t>(2 * h), 4);
        put(e, 1, 2);
        put(e, static_cast<uint32_t>(bits), 2);
        for (int i = 0; i < 6; ++i)
            put(e, 0, 4);
        const int xorStride = ((w * bits + 31) / 32) * 4, andStride = ((w + 31) / 32) * 4;
        for (int y = h - 1; y >= 0; --y) {
            std::vector<uint8_t> row(static_cast<size_t>(xorStride), 0);
            const uint8_t* s = im.Image->ScanLine(y);
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < bits / 8; ++c)
                    row[static_cast<size_t>(x * bits / 8 + c)] = s[4 * x + c];
            e.insert(e.end(), row.begin(), row.end());
        }
        for (int y = h - 1; y >= 0; --y) {
            std::vector<uint8_t> row(static_cast<size_t>(andStride), 0);
            const uint8_t* s = im.Image->ScanLine(y);
            for (int x = 0; x < w; ++x)
                if (s[4 * x + 3] == 0)
                    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            e.insert(e.end(), row.begin(), row.end());
        }
        dir.push_back(static_cast<uint8_t>(w));
        dir.push_back(static_cast<uint8_t>(h));
        put(dir, 0, 2);
        put(dir, 1, 2);
        put(dir, static_cast<uint32_t>(bits), 2);
        put(dir, static_cast<uint32_t>(e.size()), 4);
        put(dir, first + static_cast<uint32_t>(body.size()), 4);
        body.insert(body.end(), e.begin(), e.end());
    }
    dir.insert(dir.end(), body.begin(), body.end());
    return dir;
}

// A square icon image of one colour with a see-through top-left pixel and, at (1, 0), a pixel
// of opacity 128.
inline std::unique_ptr<win::Bitmap> IconSquare(int side, win::COLORREF color) {
    auto b = std::make_unique<win::Bitmap>(side, side, 32);
    for (int y = 0; y < side; ++y) {
        uint8_t* row = b->ScanLine(y);
        for (int x = 0; x < side; ++x) {
            row[4 * x] = win::GetBValue(color);
            row[4 * x + 1] = win::GetGValue(color);
            row[4 * x + 2] = win::GetRValue(color);
            row[4 * x + 3] = 255;
        }
    }
    b->ScanLine(0)[3] = 0;
    b->ScanLine(0)[7] = 128;
    return b;
}

} // namespace vcltest
