#include "platform/gdi/bmp.h"
#include "platform/gdi/gif.h"
#include "platform/gdi/jpeg.h"

#include "gdi_testing.h"
#include "picture_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

using namespace win;

namespace {

// A small picture with a different colour at every pixel.
std::unique_ptr<Bitmap> Colourful(int w, int h, int bits) {
    auto bmp = std::make_unique<Bitmap>(w, h, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp->SetPixel(x, y,
                          RGB(static_cast<BYTE>(x * 40), static_cast<BYTE>(y * 50),
                              static_cast<BYTE>(200 - x * 10 - y)));
    return bmp;
}

void ExpectSamePixels(const Bitmap& a, const Bitmap& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

// The four quadrants red, green, blue and white.
std::unique_ptr<Bitmap> Quadrants(int size) {
    auto bmp = std::make_unique<Bitmap>(size, size, 24);
    const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                 RGB(255, 255, 255)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            bmp->SetPixel(x, y, colours[(y >= size / 2) * 2 + (x >= size / 2)]);
    return bmp;
}

void ExpectNear(COLORREF got, COLORREF want, int tolerance) {
    EXPECT_NEAR(GetRValue(got), GetRValue(want), tolerance) << std::hex << got;
    EXPECT_NEAR(GetGValue(got), GetGValue(want), tolerance) << std::hex << got;
    EXPECT_NEAR(GetBValue(got), GetBValue(want), tolerance) << std::hex << got;
}

const GifColorType kBlackC{0, 0, 0}, kRedC{255, 0, 0}, kGreenC{0, 255, 0}, kBlueC{0, 0, 255},
    kWhiteC{255, 255, 255};

gditest::GifFrameSpec Frame(int left, int top, int width, int height, std::vector<uint8_t> indices,
                            int delay, int disposal) {
    gditest::GifFrameSpec f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.indices = std::move(indices);
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

// Four frames on an 8 x 8 screen, one for each way a frame can be disposed of.
std::vector<uint8_t> Animation() {
    std::vector<gditest::GifFrameSpec> frames;
    frames.push_back(Frame(0, 0, 8, 8, std::vector<uint8_t>(64, 1), 10, DISPOSE_DO_NOT));
    // A green square with a see-through corner (index 0), cleared afterwards.
    frames.push_back(Frame(2, 2, 4, 4, std::vector<uint8_t>(16, 2), 20, DISPOSE_BACKGROUND));
    frames[1].indices[0] = 0;
    frames[1].transparent = 0;
    // An interlaced column of every colour, taken away again afterwards.
    frames.push_back(Frame(0, 0, 1, 8, {0, 1, 2, 3, 0, 1, 2, 3}, 0, DISPOSE_PREVIOUS));
    frames[2].interlaced = true;
    // One pixel from a colour table of its own.
    frames.push_back(Frame(7, 7, 1, 1, {1}, 5, DISPOSAL_UNSPECIFIED));
    frames[3].localColors = {kWhiteC, kBlueC};
    return gditest::EncodeGif(8, 8, {kBlackC, kRedC, kGreenC, kBlueC}, frames);
}

// A pixel of a decoded GIF frame: its colour, or 'see-through'.
std::optional<COLORREF> Shown(const Bitmap& frame, int x, int y) {
    if (frame.ScanLine(y)[4 * x + 3] == 0)
        return std::nullopt;
    return frame.GetPixel(x, y);
}

} // namespace

TEST(Bmp, RoundTripsAndReadsEveryDepth) {
    // Our own depths through the writer; odd widths have padded rows.
    for (int bits : {24, 32}) {
        for (int w : {1, 3, 5}) {
            auto bmp = Colourful(w, 3, bits);
            if (bits == 32) {
                bmp->ScanLine(1)[3] = 0x7F; // kept as it stands
            }
            const std::vector<uint8_t> file = WriteBmp(*bmp);
            auto back = ReadBmp(file);
            EXPECT_EQ(back->BitCount(), bits);
            ExpectSamePixels(*bmp, *back);
            if (bits == 32) {
                EXPECT_EQ(back->ScanLine(1)[3], 0x7F);
            }
        }
    }

    // Indexed files, either row order, and the old core header.
    const std::vector<uint32_t> palette{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    struct Case {
        int bits;
        bool topDown;
        bool core;
    } cases[] = {{1, false, false}, {1, true, false}, {4, false, false},
                 {4, true, false},  {8, true, false}, {8, false, true}};
    for (const Case& k : cases) {
        const int w = 11, h = 3, colours = k.bits == 1 ? 2 : 5;
        std::vector<uint8_t> indices;
        for (int i = 0; i < w * h; ++i)
            indices.push_back(static_cast<uint8_t>((i * 7 + i / w) % colours));
        const std::vector<uint32_t> used(palette.begin(), palette.begin() + colours);
        const auto file = gditest::IndexedBmp(k.bits, w, h, used, indices, k.topDown, k.core);
        auto bmp = ReadBmp(file);
        ASSERT_EQ(bmp->BitCount(), 24);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t c = used[indices[static_cast<size_t>(y * w + x)]];
                ASSERT_EQ(bmp->GetPixel(x, y), RGB(static_cast<BYTE>(c >> 16),
                                                   static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)))
                    << k.bits << (k.topDown ? " top-down " : " ") << x << "," << y;
            }
        }
    }

    // An index past a short colour table is black, not a read past it.
    auto shortTable = gditest::IndexedBmp(8, 2, 1, {0xFFFFFF}, {0, 200}, false);
    auto st = ReadBmp(shortTable);
    EXPECT_EQ(st->GetPixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(st->GetPixel(1, 0), RGB(0, 0, 0));

    // 16 bits, 5-6-5 in bit fields: the masks follow the 40-byte header.
    std::vector<uint8_t> f16 = WriteBmp(*Colourful(1, 1, 24));
    f16.resize(54);
    f16[10] = 54 + 12;                                                // pixels after the masks
    f16[28] = 16;                                                     // bits
    f16[30] = 3;                                                      // bit fields
    for (uint32_t v : {0xF800u, 0x07E0u, 0x001Fu, 0xF800u | 0x001Fu}) // masks, then a magenta pixel
        for (int i = 0; i < 4; ++i)
            f16.push_back(static_cast<uint8_t>(v >> (8 * i)));
    EXPECT_EQ(ReadBmp(f16)->GetPixel(0, 0), RGB(255, 0, 255));
}

TEST(Jpeg, DecodesNearTheColours) {
    const auto quad = Quadrants(16);
    for (bool progressive : {false, true}) {
        auto bmp = ReadJpeg(gditest::EncodeJpeg(*quad, false, progressive));
        ASSERT_EQ(bmp->Width(), 16);
        ASSERT_EQ(bmp->Height(), 16);
        EXPECT_EQ(bmp->BitCount(), 24);
        // The middle of each quadrant, away from the blur of chroma subsampling at the borders.
        for (auto [x, y] : {std::pair{3, 3}, {12, 3}, {3, 12}, {12, 12}})
            ExpectNear(bmp->GetPixel(x, y), quad->GetPixel(x, y), 12);
    }
    // Grey pictures come out grey.
    auto grey = ReadJpeg(gditest::EncodeJpeg(*quad, true));
    ExpectNear(grey->GetPixel(3, 3), RGB(0, 0, 0), 6); // red's green channel is 0
    ExpectNear(grey->GetPixel(12, 3), RGB(255, 255, 255), 6);
}

TEST(Jpeg, BandsGiveTheRowsOfTheWholeDecode) {
    // Colourful wraps its channels: every row differs. 37 rows leave a short last band.
    for (bool progressive : {false, true}) {
        const std::vector<uint8_t> file =
            gditest::EncodeJpeg(*Colourful(23, 37, 24), false, progressive);
        const auto whole = ReadJpeg(file);
        const SIZE size = JpegSize(file);
        EXPECT_EQ(size.cx, 23);
        EXPECT_EQ(size.cy, 37);
        for (int bandRows : {1, 5, 16, 64}) {
            Bitmap band(23, bandRows, 24), joined(23, 37, 24);
            int next = 0;
            ReadJpegBands(file, band, [&](int top, int rows) {
                EXPECT_EQ(top, next);
                EXPECT_EQ(rows, std::min(bandRows, 37 - top));
                for (int y = 0; y < rows; ++y)
                    std::memcpy(joined.ScanLine(top + y), band.ScanLine(y), 23 * 3);
                next = top + rows;
            });
            EXPECT_EQ(next, 37) << bandRows;
            ExpectSamePixels(joined, *whole);
        }
    }
    Bitmap narrow(22, 4, 24), deep(23, 4, 32);
    const std::vector<uint8_t> file = gditest::EncodeJpeg(*Colourful(23, 5, 24));
    EXPECT_THROW(ReadJpegBands(file, narrow, nullptr), std::invalid_argument);
    EXPECT_THROW(ReadJpegBands(file, deep, nullptr), std::invalid_argument);
}

TEST(Gif, FramesKeepTheirDelaysDisposalAndTransparency) {
    const GifPicture pic = ReadGif(Animation());
    EXPECT_EQ(pic.width, 8);
    EXPECT_EQ(pic.height, 8);
    EXPECT_EQ(pic.loopCount, 0);
    ASSERT_EQ(pic.frames.size(), 4u);
    const int delays[4] = {10, 20, 0, 5};
    const int disposals[4] = {GIF_DISPOSE_NONE, GIF_DISPOSE_BACKGROUND, GIF_DISPOSE_PREVIOUS,
                              GIF_DISPOSE_UNSPECIFIED};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pic.frames[i].delay, delays[i]) << i;
        EXPECT_EQ(pic.frames[i].disposal, disposals[i]) << i;
        EXPECT_EQ(pic.frames[i].image->BitCount(), 32);
    }
    EXPECT_EQ(pic.frames[1].transparentIndex, 0);
    EXPECT_EQ(pic.frames[0].transparentIndex, -1);
    EXPECT_TRUE(gditest::Same(pic.frames[1].rect, 2, 2, 6, 6));

    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
    const Bitmap& f0 = *pic.frames[0].image;
    const Bitmap& f1 = *pic.frames[1].image;
    const Bitmap& f2 = *pic.frames[2].image;
    const Bitmap& f3 = *pic.frames[3].image;
    EXPECT_EQ(Shown(f0, 0, 0), red);
    EXPECT_EQ(Shown(f0, 7, 7), red);
    // Frame 1 over frame 0; its see-through corner shows frame 0.
    EXPECT_EQ(Shown(f1, 2, 2), red);
    EXPECT_EQ(Shown(f1, 3, 2), green);
    EXPECT_EQ(Shown(f1, 5, 5), green);
    EXPECT_EQ(Shown(f1, 6, 6), red);
    // Frame 1 was cleared: its square is see-through under frame 2. The interlaced column
    // lands on the right rows.
    EXPECT_EQ(Shown(f2, 3, 3), std::nullopt);
    EXPECT_EQ(Shown(f2, 6, 3), red);
    const COLORREF column[8] = {0, red, green, blue, 0, red, green, blue};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(Shown(f2, 0, y), column[y]) << y;
    // Frame 2 was taken back: the column is red again; frame 3's own colour table.
    EXPECT_EQ(Shown(f3, 0, 0), red);
    EXPECT_EQ(Shown(f3, 0, 2), red);
    EXPECT_EQ(Shown(f3, 3, 3), std::nullopt);
    EXPECT_EQ(Shown(f3, 7, 7), blue);
}

// A header may declare any size: too large a picture is refused before anything is allocated
// for it, whether a side or the pixels in all (every frame of an animation counts) are too many.
TEST(Pictures, SizesPastTheLimitsAreRefused) {
    auto withBmpSize = [](uint32_t w, uint32_t h) {
        std::vector<uint8_t> f = WriteBmp(*Colourful(2, 2, 24));
        for (int i = 0; i < 4; ++i) {
            f[18 + i] = static_cast<uint8_t>(w >> (8 * i));
            f[22 + i] = static_cast<uint8_t>(h >> (8 * i));
        }
        return f;
    };
    auto withJpegSize = [](int w, int h) {
        std::vector<uint8_t> f = gditest::EncodeJpeg(*Quadrants(16));
        for (size_t i = 2; i + 9 < f.size(); ++i) {
            if (f[i] == 0xFF && f[i + 1] == 0xC0) { // the frame header: height, then width
                f[i + 5] = static_cast<uint8_t>(h >> 8);
                f[i + 6] = static_cast<uint8_t>(h);
                f[i + 7] = static_cast<uint8_t>(w >> 8);
                f[i + 8] = static_cast<uint8_t>(w);
                break;
            }
        }
        return f;
    };
    auto gifOf = [](int w, int h, int frames) {
        std::vector<gditest::GifFrameSpec> specs(static_cast<size_t>(frames),
                                                 Frame(0, 0, 1, 1, {1}, 0, DISPOSAL_UNSPECIFIED));
        return gditest::EncodeGif(w, h, {kBlackC, kWhiteC}, specs);
    };
    const int side = MAX_PICTURE_SIDE;
    using Reader = std::function<void(std::span<const uint8_t>)>;
    const Reader bmp = [](std::span<const uint8_t> d) { ReadBmp(d); };
    const Reader jpeg = [](std::span<const uint8_t> d) { ReadJpeg(d); };
    const Reader gif = [](std::span<const uint8_t> d) { ReadGif(d); };
    const struct {
        const char* name;
        const Reader& read;
        std::vector<uint8_t> file;
    } rows[] = {
        {"bmp too wide", bmp, withBmpSize(side + 1, 1)},
        {"bmp too tall", bmp, withBmpSize(1, side + 1)},
        {"bmp too many pixels", bmp, withBmpSize(8192, 4097)},
        {"jpeg too wide", jpeg, withJpegSize(side + 1, 1)},
        {"jpeg too many pixels", jpeg, withJpegSize(8192, 4097)},
        {"gif screen too wide", gif, gifOf(side + 1, 1, 1)},
        {"gif screen too many pixels", gif, gifOf(8192, 4097, 1)},
        // Each frame is the whole screen: two of these are over the limit.
        {"gif frames too many pixels", gif, gifOf(4096, 4096, 2)},
    };
    for (const auto& row : rows) {
        try {
            row.read(row.file);
            ADD_FAILURE() << row.name << ": read";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos)
                << row.name << ": " << e.what();
        }
    }
    // At the limits, a picture is read.
    EXPECT_EQ(ReadGif(gifOf(4096, 4096, 1)).frames.size(), 1u);
    EXPECT_EQ(ReadBmp(WriteBmp(Bitmap(side, 1, 24)))->Width(), side);
}

TEST(Pictures, DamagedFilesGiveAnErrorNeverACrash) {
    using Reader = std::function<void(std::span<const uint8_t>)>;
    const Reader bmp = [](std::span<const uint8_t> d) { ReadBmp(d); };
    const Reader jpeg = [](std::span<const uint8_t> d) { ReadJpeg(d); };
    const Reader jpegBands = [](std::span<const uint8_t> d) {
        Bitmap band(JpegSize(d).cx, 3, 24);
        ReadJpegBands(d, band, nullptr);
    };
    const Reader jpegCheck = [](std::span<const uint8_t> d) { CheckJpeg(d); };
    const Reader gif = [](std::span<const uint8_t> d) { ReadGif(d); };
    const auto quad = Quadrants(16);
    const std::vector<uint8_t> goodBmp = WriteBmp(*Colourful(5, 4, 24));
    const std::vector<uint8_t> goodIndexed =
        gditest::IndexedBmp(8, 5, 4, {0, 0xFFFFFF}, std::vector<uint8_t>(20, 1), false);
    const std::vector<uint8_t> goodJpeg = gditest::EncodeJpeg(*quad);
    const std::vector<uint8_t> goodGif = Animation();
    const struct {
        const char* name;
        const Reader& read;
        const std::vector<uint8_t>& file;
    } goods[] = {{"bmp", bmp, goodBmp},
                 {"indexed bmp", bmp, goodIndexed},
                 {"jpeg", jpeg, goodJpeg},
                 {"jpeg in bands", jpegBands, goodJpeg},
                 {"jpeg checked", jpegCheck, goodJpeg},
                 {"gif", gif, goodGif}};

    // Every file cut short anywhere, and empty or foreign data.
    for (const auto& g : goods) {
        EXPECT_NO_THROW(g.read(g.file)) << g.name;
        for (size_t n = 0; n < g.file.size(); ++n)
            EXPECT_THROW(g.read(std::span(g.file.data(), n)), PictureError) << g.name << " " << n;
        const std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
        EXPECT_THROW(g.read(text), PictureError) << g.name;
    }

    // BMP headers that lie.
    auto patched = [&](const std::vector<uint8_t>& base, size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = base;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<ptrdiff_t>(at));
        return f;
    };
    const std::vector<uint8_t> lies[] = {
        patched(goodBmp, 18, {0xFF, 0xFF, 0, 0}),       // wider than the data
        patched(goodBmp, 22, {0, 0, 0, 0x80}),          // height -2^31
        patched(goodBmp, 18, {0, 0, 0, 0}),             // no pixels
        patched(goodBmp, 28, {7, 0}),                   // 7 bits a pixel
        patched(goodBmp, 30, {1, 0}),                   // run-length compressed
        patched(goodBmp, 26, {2, 0}),                   // two planes
        patched(goodBmp, 10, {0xF0, 0xFF, 0xFF, 0xFF}), // pixels far past the end
        patched(goodBmp, 10, {20, 0, 0, 0}),            // pixels inside the header
        patched(goodBmp, 14, {41, 0, 0, 0}),            // unknown header size
        patched(goodIndexed, 46, {0, 1, 0, 0}),         // a colour table past the end
        patched(goodBmp, 18, {0, 0x80, 0, 0}),          // too wide to be a bitmap
    };
    for (size_t i = 0; i < std::size(lies); ++i)
        EXPECT_THROW(ReadBmp(lies[i]), PictureError) << i;

    // Bytes changed at random: an error or a picture, nothing else (sanitizer builds watch for
    // reads out of bounds).
    std::mt19937 random(7);
    for (const auto& g : goods) {
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> f = g.file;
            // Every other round in the headers, where lies do the most harm.
            const size_t reach = round % 2 ? std::min<size_t>(f.size(), 100) : f.size();
            for (int k = 0; k < 3; ++k)
                f[random() % reach] = static_cast<uint8_t>(random());
            try {
                g.read(f);
            } catch (const PictureError&) {
            }
        }
    }
}
