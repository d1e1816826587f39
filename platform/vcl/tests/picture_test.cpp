// Pictures: TPicture choosing the class from the data, GIF frames and their timing, icons and
// their sizes, and pictures from the program's resources.
#include "platform/vcl/gifimg.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/resources.h"

#include "graphics_testing.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/tests/picture_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace vcl;

namespace {

std::vector<uint8_t> BmpFile() {
    auto pic = vcltest::Picture({"rg", "bw"},
                                {{'r', clRed}, {'g', clLime}, {'b', clBlue}, {'w', clWhite}});
    return win::WriteBmp(*pic->Handle());
}

std::vector<uint8_t> JpegFile() {
    win::Bitmap grey(16, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            grey.SetPixel(x, y, win::RGB(128, 128, 128));
    return gditest::EncodeJpeg(grey);
}

// Three 4 x 2 frames: red; a green one whose right half is see-through (index 0); blue. The
// delays are 40 ms, none, 1 s; the file loops for ever.
std::vector<uint8_t> GifFile() {
    const std::vector<GifColorType> colors{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    auto frame = [](std::vector<uint8_t> indices, int delay, int transparent) {
        gditest::GifFrameSpec f;
        f.width = 4;
        f.height = 2;
        f.indices = std::move(indices);
        f.delay = delay;
        f.disposal = DISPOSE_BACKGROUND;
        f.transparent = transparent;
        return f;
    };
    return gditest::EncodeGif(4, 2, colors,
                              {frame(std::vector<uint8_t>(8, 1), 4, NO_TRANSPARENT_COLOR),
                               frame({2, 2, 0, 0, 2, 2, 0, 0}, 0, 0),
                               frame(std::vector<uint8_t>(8, 3), 100, NO_TRANSPARENT_COLOR)});
}

std::vector<uint8_t> IcoFile() {
    auto small = vcltest::IconSquare(16, win::RGB(0, 0, 255));
    auto large = vcltest::IconSquare(32, win::RGB(0, 128, 0));
    return vcltest::MakeIco({{small.get(), true}, {large.get(), false}});
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    return name;
}

} // namespace

TEST(Picture, ChoosesTheClassFromTheDataNotTheName) {
    struct Case {
        const char* file;
        std::vector<uint8_t> data;
        const char* cls;
        int width, height;
    } cases[] = {
        {"bitmap.jpg", BmpFile(), "TBitmap", 2, 2},
        {"jpeg.gif", JpegFile(), "TJPEGImage", 16, 8},
        {"gif.bmp", GifFile(), "TGIFImage", 4, 2},
        {"icon.dat", IcoFile(), "TIcon", 32, 32},
    };
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    for (const Case& k : cases) {
        changes = 0;
        pic.LoadFromFile(WriteFile(k.file, k.data));
        ASSERT_NE(pic.Graphic(), nullptr) << k.file;
        EXPECT_EQ(ClassNameOf(pic.Graphic()), k.cls) << k.file;
        EXPECT_EQ(pic.Width(), k.width) << k.file;
        EXPECT_EQ(pic.Height(), k.height) << k.file;
        EXPECT_GT(changes, 0) << k.file;

        // From a stream, from its position on; saving gives the same bytes back.
        TMemoryStream s;
        s.Write("junk", 4);
        s.Write(k.data.data(), static_cast<int64_t>(k.data.size()));
        s.SetPosition(4);
        TPicture again;
        again.LoadFromStream(&s);
        EXPECT_EQ(ClassNameOf(again.Graphic()), k.cls) << k.file;
        TMemoryStream out;
        again.SaveToStream(&out);
        ASSERT_EQ(out.Size(), static_cast<int64_t>(k.data.size())) << k.file;
        EXPECT_EQ(std::memcmp(out.Memory(), k.data.data(), k.data.size()), 0) << k.file;
    }

    // The JPEG draws as its pixels.
    pic.LoadFromFile("jpeg.gif");
    TBitmap b(16, 8);
    b.Canvas()->Draw(0, 0, pic.Graphic());
    const win::COLORREF p = b.Handle()->GetPixel(8, 4);
    EXPECT_NEAR(win::GetRValue(p), 128, 6);

    // Data of no known kind, damaged data, and a missing file raise; the picture stays.
    std::vector<uint8_t> damaged = JpegFile();
    damaged.resize(40);
    EXPECT_THROW(pic.LoadFromFile(WriteFile("text.bmp", {'h', 'e', 'l', 'l', 'o'})),
                 EInvalidGraphic);
    EXPECT_THROW(pic.LoadFromFile(WriteFile("cut.jpg", damaged)), EInvalidGraphic);
    EXPECT_THROW(pic.LoadFromFile("no such picture.gif"), EFOpenError);
    EXPECT_EQ(ClassNameOf(pic.Graphic()), "TJPEGImage");

    // Bitmap and Icon replace a graphic of another class; Assign copies.
    TPicture other;
    other.Assign(&pic);
    EXPECT_EQ(ClassNameOf(other.Graphic()), "TJPEGImage");
    EXPECT_NE(other.Graphic(), pic.Graphic());
    EXPECT_TRUE(other.Bitmap()->Empty());
    TBitmap copy;
    copy.Assign(pic.Graphic()); // a JPEG gives its pixels to a bitmap
    EXPECT_EQ(copy.Width(), 16);
    other.Assign(nullptr);
    EXPECT_EQ(other.Graphic(), nullptr);
}

TEST(Picture, JpegDrawsTheSameFromItsDataAsFromItsPixels) {
    // Taller than a band of rows, with every row its own colours.
    win::Bitmap source(21, 45, 24);
    for (int y = 0; y < 45; ++y)
        for (int x = 0; x < 21; ++x)
            source.SetPixel(x, y,
                            win::RGB(static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 5),
                                     static_cast<uint8_t>(255 - x * 3 - y * 2)));
    const std::vector<uint8_t> file = gditest::EncodeJpeg(source);
    for (TCopyMode mode : {cmSrcCopy, cmSrcInvert}) {
        // One picture drawn from its data, one whose pixels were asked for first.
        TJPEGImage fromData, fromPixels;
        TBytesStream a(file), b(file);
        fromData.LoadFromStream(&a);
        fromPixels.LoadFromStream(&b);
        EXPECT_EQ(fromData.Width(), 21);
        EXPECT_EQ(fromData.Height(), 45);
        ASSERT_EQ(fromPixels.Bitmap()->Width(), 21);
        TBitmap x(30, 50), y(30, 50);
        for (TBitmap* t : {&x, &y}) {
            t->Canvas()->Brush()->SetColor(clYellow);
            t->Canvas()->FillRect(Rect(0, 0, 30, 50));
            t->Canvas()->SetCopyMode(mode);
        }
        x.Canvas()->Draw(4, 3, &fromData);
        y.Canvas()->Draw(4, 3, &fromPixels);
        int differ = 0;
        for (int row = 0; row < 50; ++row)
            for (int col = 0; col < 30; ++col)
                differ += x.Handle()->GetPixel(col, row) != y.Handle()->GetPixel(col, row);
        EXPECT_EQ(differ, 0) << std::hex << mode;
        // The picture is there, and only there.
        const win::COLORREF background = x.Handle()->GetPixel(0, 0);
        EXPECT_NE(x.Handle()->GetPixel(10, 40), background);
        EXPECT_EQ(x.Handle()->GetPixel(3, 10), background);
        EXPECT_EQ(x.Handle()->GetPixel(10, 48), background);
    }

    // Data damaged past its header is refused when it is loaded, not when drawn.
    std::vector<uint8_t> cut = file;
    cut.resize(cut.size() * 3 / 4);
    TBytesStream c(cut);
    TJPEGImage damaged;
    EXPECT_THROW(damaged.LoadFromStream(&c), EInvalidGraphic);
    EXPECT_TRUE(damaged.Empty());
}

TEST(Picture, GifFramesKeepDelaysLoopAndDrawSeeThrough) {
    TGIFImage gif;
    const std::vector<uint8_t> file = GifFile();
    TBytesStream data(file);
    gif.LoadFromStream(&data);
    ASSERT_EQ(gif.FrameCount(), 3);
    EXPECT_EQ(gif.LoopCount(), 0);
    EXPECT_TRUE(gif.Transparent());
    EXPECT_FALSE(gif.Animate());
    // 40 ms as given; none is taken as 100 ms; 1 s.
    EXPECT_EQ(gif.FrameDelay(0), 40);
    EXPECT_EQ(gif.FrameDelay(1), 100);
    EXPECT_EQ(gif.FrameDelay(2), 1000);
    EXPECT_THROW(gif.FrameDelay(3), EInvalidGraphicOperation);
    EXPECT_EQ(gif.Frames(1)->PixelFormat(), pf32bit);
    EXPECT_EQ(gif.Frames(1)->ScanLine(0)[4 * 3 + 3], 0);

    // Each frame drawn over red: the see-through half of frame 1 shows the red.
    const std::vector<std::pair<char, TColor>> legend{
        {'r', clRed}, {'g', clLime}, {'b', clBlue}, {'y', clYellow}};
    const char* expected[3] = {"rrrr\nrrrr\n", "ggyy\nggyy\n", "bbbb\nbbbb\n"};
    int changes = 0;
    gif.OnChange = [&](TObject*) { ++changes; };
    for (int i = 0; i < 3; ++i) {
        gif.SetFrameIndex(i);
        TBitmap dst(4, 2);
        dst.Canvas()->Brush()->SetColor(clYellow);
        dst.Canvas()->FillRect(Rect(0, 0, 4, 2));
        dst.Canvas()->Draw(0, 0, &gif);
        EXPECT_EQ(vcltest::Art(dst, legend), expected[i]) << i;
    }
    EXPECT_EQ(changes, 2);

    // Looping for ever: Advance goes round.
    gif.Reset();
    std::string order;
    for (int i = 0; i < 7; ++i) {
        order += std::to_string(gif.FrameIndex());
        EXPECT_TRUE(gif.Advance());
    }
    EXPECT_EQ(order, "0120120");

    // A loop count of 1: two rounds, then it stops on the last frame.
    std::vector<uint8_t> once = GifFile();
    const auto at = std::search(once.begin(), once.end(), "NETSCAPE2.0", "NETSCAPE2.0" + 11);
    ASSERT_NE(at, once.end());
    at[13] = 1; // after the name: block length 3, sub-block 1, then the count
    TBytesStream onceData(once);
    gif.LoadFromStream(&onceData);
    EXPECT_EQ(gif.LoopCount(), 1);
    order.clear();
    do
        order += std::to_string(gif.FrameIndex());
    while (gif.Advance());
    EXPECT_EQ(order, "012012");
    EXPECT_EQ(gif.FrameIndex(), 2);
}

TEST(Picture, IconsChooseTheBestSizeAndDrawThroughMaskAndAlpha) {
    TIcon icon;
    const std::vector<uint8_t> file = IcoFile();
    TBytesStream data(file);
    icon.LoadFromStream(&data);
    EXPECT_EQ(icon.Width(), 32); // the default size asked for
    EXPECT_TRUE(icon.Transparent());
    struct Case {
        int asked, chosen;
    } cases[] = {{16, 16}, {20, 32}, {48, 32}, {8, 16}};
    for (const Case& k : cases) {
        icon.SetSize(k.asked, k.asked);
        EXPECT_EQ(icon.Width(), k.chosen) << k.asked;
    }

    // Over red: the 32 x 32 image (mask) leaves its top-left pixel out and draws its half-opaque
    // pixel fully; the 16 x 16 one (alpha) mixes that pixel half and half.
    icon.SetSize(32, 32);
    TBitmap dst(64, 32);
    dst.Canvas()->Brush()->SetColor(clRed);
    dst.Canvas()->FillRect(Rect(0, 0, 64, 32));
    dst.Canvas()->Draw(0, 0, &icon);
    icon.SetSize(16, 16);
    dst.Canvas()->StretchDraw(Rect(40, 0, 56, 16), &icon);
    EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(dst.Canvas()->Pixels(1, 0), clGreen);
    EXPECT_EQ(dst.Canvas()->Pixels(20, 20), clGreen);
    EXPECT_EQ(dst.Canvas()->Pixels(40, 0), clRed);
    EXPECT_EQ(dst.Canvas()->Pixels(41, 0), TColor(win::RGB(127, 0, 128)));
    EXPECT_EQ(dst.Canvas()->Pixels(48, 8), clBlue);

    const std::vector<uint8_t> notIcon = BmpFile();
    TBytesStream wrong(notIcon);
    EXPECT_THROW(icon.LoadFromStream(&wrong), EInvalidGraphic);
    EXPECT_EQ(icon.Width(), 16); // unchanged
}

TEST(Picture, ResourcesLoadByNameAndAMissingNameGivesAnEmptyPicture) {
    RegisterResource("TEST_STRIP", rkBitmap, BmpFile());
    RegisterResource("MAINICON", rkIcon, IcoFile());

    TBitmap bmp;
    bmp.LoadFromResourceName("test_strip");
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Canvas()->Pixels(0, 1), clBlue);
    EXPECT_THROW(bmp.LoadFromResourceName("NO_SUCH_BITMAP"), EResNotFound);
    EXPECT_TRUE(bmp.Empty());
    EXPECT_EQ(bmp.Width(), 0);

    TIcon icon;
    icon.SetSize(16, 16);
    icon.LoadFromResourceName("MainIcon");
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_THROW(icon.LoadFromResourceName("NO_SUCH_ICON"), EResNotFound);
    EXPECT_TRUE(icon.Empty());

    // An empty picture draws nothing and saves nothing.
    TBitmap dst(4, 4);
    dst.Canvas()->Draw(0, 0, &bmp);
    EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clWhite);
    TMemoryStream out;
    bmp.SaveToStream(&out);
    EXPECT_EQ(out.Size(), 0);

    UnregisterResource("TEST_STRIP", rkBitmap);
    UnregisterResource("MAINICON", rkIcon);
}

TEST(Picture, BitmapsKeepPixelsThroughSizeFormatAndFiles) {
    auto pic = vcltest::Picture({"rg", "bw"},
                                {{'r', clRed}, {'g', clLime}, {'b', clBlue}, {'w', clWhite}});
    EXPECT_EQ(pic->PixelFormat(), pf24bit);
    EXPECT_EQ(pic->HandleType(), bmDIB);
    pic->SetPixelFormat(pf32bit);
    EXPECT_EQ(pic->ScanLine(0)[3], 255);
    EXPECT_EQ(pic->ScanLine(0)[2], 255); // red
    pic->SetPixelFormat(pf8bit);         // kept at 24 bits
    EXPECT_EQ(pic->PixelFormat(), pf24bit);
    EXPECT_EQ(pic->ScanLine(1)[0], 255); // blue
    EXPECT_THROW(pic->ScanLine(2), EInvalidGraphicOperation);

    // Growing keeps the old pixels and fills the new ones with the canvas's brush colour.
    pic->Canvas()->Brush()->SetColor(clFuchsia);
    pic->SetSize(3, 2);
    EXPECT_EQ(pic->Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(pic->Canvas()->Pixels(2, 1), clFuchsia);

    pic->SaveToFile("saved.bmp");
    TBitmap back;
    back.LoadFromFile("saved.bmp");
    EXPECT_EQ(back.Width(), 3);
    EXPECT_EQ(back.Canvas()->Pixels(1, 0), clLime);
    EXPECT_THROW(back.LoadFromFile(WriteFile("bad.bmp", {'B', 'M', 1, 2, 3})), EInvalidGraphic);
    EXPECT_EQ(back.Width(), 3);
}
