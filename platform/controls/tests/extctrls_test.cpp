// Panels, images (animated GIF pictures played on the test clock) and speed buttons on the
// headless screen.
#include "controls_testing.h"
#include "platform/controls/buttons.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"

#include "platform/gdi/tests/picture_testing.h"
#include "platform/vcl/gifimg.h"

#include <algorithm>

using namespace ctltest;
using namespace win;

namespace {

// Drives panels, images and speed buttons on a headless screen and checks what they show and
// report: pixels, bounds, window styles, states and clicks. The usual path is to show a form, make
// controls on it, set properties, drain the pending messages so that layout and painting happen,
// and then read the result. Image tests move time with Wait, in milliseconds, so each frame change
// falls on an exact tick. Speed button tests share three buttons and one click log, which SetUp
// makes anew for each test. Expected frame colours come from the system colours rather than from
// fixed values.
COLORREF Sys(int index) {
    return GetSysColor(index);
}

class PanelTest : public ControlsTest {};

TEST_F(PanelTest, BevelsFrameTheChildrenAndTheCaptionStandsInTheMiddle) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* panel = Make<TPanel>(form, 10, 10, 200, 100);
    panel->SetBevelInner(bvLowered);
    panel->SetBevelWidth(2);
    auto* child = new TPanel(form);
    child->SetParent(panel);
    child->SetAlign(alClient);
    // Two bevels of width 2 take 4 pixels from each side, so in a 200 x 100 panel the aligned
    // child gets 4, 4 to 196, 96.
    EXPECT_EQ(child->BoundsRect(), Rect(4, 4, 196, 96));
    panel->SetBorderWidth(3);
    // The border takes 3 pixels from each side, leaving a client of 194 x 94. The child still
    // starts at 4, 4 because client coordinates begin inside the border, and ends 4 short of 194
    // and 94.
    EXPECT_EQ(child->BoundsRect(), Rect(4, 4, 190, 90)) << "the border is outside the client";
    // The child fills the middle of the panel and would cover the face and the caption that are
    // read below.
    delete child;
    panel->SetBorderWidth(0);
    panel->SetCaption("\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"); // full blocks
    Drain();
    auto pixel = [&](int x, int y) {
        const POINT p = At(panel, x, y);
        return screen_->Pixel(p.x, p.y);
    };
    EXPECT_EQ(pixel(0, 0), Sys(COLOR_BTNHIGHLIGHT)) << "raised outer bevel";
    EXPECT_EQ(pixel(199, 99), Sys(COLOR_BTNSHADOW));
    // Columns 0 and 1 belong to the outer bevel, 2 and 3 to the inner one. Being lowered, the
    // inner bevel is dark on the left and light on the right, where it covers columns 196 and 197.
    EXPECT_EQ(pixel(2, 10), Sys(COLOR_BTNSHADOW)) << "lowered inner bevel";
    EXPECT_EQ(pixel(197, 10), Sys(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(pixel(10, 10), Sys(COLOR_BTNFACE));
    EXPECT_NE(pixel(100, 50), Sys(COLOR_BTNFACE)) << "the caption";

    // A sunken frame of the window, flat without 3-D.
    panel->SetBorderStyle(bsSingle);
    Drain();
    // The handle is asked for again at each style check, so the checks also hold if changing the
    // border makes a new window.
    EXPECT_TRUE(GetWindowLong(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    panel->SetCtl3D(false);
    Drain();
    EXPECT_TRUE(GetWindowLong(panel->Handle(), GWL_STYLE) & WS_BORDER);
    EXPECT_FALSE(GetWindowLong(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST_F(PanelTest, AnAutoSizedPanelWithoutBevelTakesItsChildrensExtent) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* panel = Make<TPanel>(form, 0, 0);
    // With the outer bevel gone nothing is added around the children, so the panel's size can be
    // compared with their extent directly.
    panel->SetBevelOuter(bvNone);
    auto* image = new TImage(form);
    image->SetParent(panel);
    image->SetBounds(0, 0, 64, 42);
    auto* mark = new TImage(form);
    mark->SetParent(panel);
    mark->SetBounds(25, 19, 12, 13);
    // The extent is the furthest right and bottom edge, not a sum: the second image ends at 37,
    // 32, inside the first one's 64 x 42, and adds nothing.
    panel->SetAutoSize(true);
    EXPECT_EQ(panel->Width(), 64);
    EXPECT_EQ(panel->Height(), 42);
}

// ---------------------------------------------------------------------------------------------

class ImageTest : public ControlsTest {
protected:
    // An 8 x 8 picture of three frames, red, green and blue, shown 100, 200 and 100 ms.
    static std::vector<uint8_t> ThreeFrames(bool loop = true) {
        // The number of a frame is also the index of its colour. A GIF colour table holds a power
        // of two of entries, so an unused fourth one fills it up.
        std::vector<GifColorType> colors{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
        std::vector<gditest::GifFrameSpec> frames;
        // GIF delays count hundredths of a second: 10 is 100 ms. One round of the three frames
        // lasts 400 ms.
        const int delays[] = {10, 20, 10};
        for (int i = 0; i < 3; ++i) {
            gditest::GifFrameSpec f;
            f.width = f.height = 8;
            f.indices.assign(64, static_cast<uint8_t>(i));
            f.delay = delays[i];
            frames.push_back(f);
        }
        std::vector<uint8_t> data = gditest::EncodeGif(8, 8, colors, frames);
        if (!loop) {
            // Without the looping block the picture plays once.
            const std::string netscape = "NETSCAPE2.0";
            // After the 11 characters of the identifier come the size of the sub-block, its id and
            // then the round count, low byte first, which puts the count at offset 13. Data
            // without the identifier is returned unchanged.
            auto it = std::search(data.begin(), data.end(), netscape.begin(), netscape.end());
            if (it != data.end())
                *(it + 13) = 1; // one more round after the first
        }
        return data;
    }
    // Drain lets the image lay itself out and paint before a test looks at it. The graphic is
    // fetched after loading, because it is the loaded data that decides its class.
    void Load(TImage* img, const std::vector<uint8_t>& data) {
        TBytesStream s(data);
        img->Picture()->LoadFromStream(&s);
        Drain();
    }
};

TEST_F(ImageTest, AnAnimatedGifAdvancesItsFramesOnTheClock) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* img = Make<TImage>(form, 10, 10);
    img->SetAutoSize(true);
    Load(img, ThreeFrames());
    auto* gif = dynamic_cast<TGIFImage*>(img->Picture()->Graphic());
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(img->Width(), 8);
    EXPECT_EQ(img->Height(), 8);
    EXPECT_TRUE(gif->Animate());
    EXPECT_EQ(PixelOf(img, 4, 4), RGB(255, 0, 0));
    // Waiting 99 ms and then 1 ms pins the change to exactly 100 ms: a frame that moves early
    // fails the first check, a late one the second.
    Wait(99);
    EXPECT_EQ(gif->FrameIndex(), 0);
    Wait(1);
    EXPECT_EQ(gif->FrameIndex(), 1);
    EXPECT_EQ(PixelOf(img, 4, 4), RGB(0, 255, 0));
    Wait(100);
    EXPECT_EQ(gif->FrameIndex(), 1) << "the second frame stays 200 ms";
    Wait(100);
    EXPECT_EQ(gif->FrameIndex(), 2);
    EXPECT_EQ(PixelOf(img, 4, 4), RGB(0, 0, 255));
    Wait(100);
    EXPECT_EQ(gif->FrameIndex(), 0) << "round again";

    // Hidden, it holds still; shown, it goes on; with Animate cleared it stops.
    img->Hide();
    // If the clock still ran here, 1000 ms would be two rounds and 200 ms, which is frame 1, so
    // staying at frame 0 shows that it stood still.
    Wait(1000);
    EXPECT_EQ(gif->FrameIndex(), 0);
    img->Show();
    Wait(100);
    EXPECT_EQ(gif->FrameIndex(), 1);
    gif->SetAnimate(false);
    // Running on from the start of frame 1 would end 300 ms into a round, on frame 2, so index 1
    // proves the stop.
    Wait(1000);
    EXPECT_EQ(gif->FrameIndex(), 1);
}

TEST_F(ImageTest, APictureThatPlaysTwiceStopsOnItsLastFrame) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* img = Make<TImage>(form, 10, 10);
    Load(img, ThreeFrames(false));
    auto* gif = dynamic_cast<TGIFImage*>(img->Picture()->Graphic());
    ASSERT_NE(gif, nullptr);
    // The clock runs for 2000 ms, while two rounds take 800. An endless picture would be back on
    // frame 0 by then, so resting on frame 2 tells the two cases apart.
    for (int i = 0; i < 20; ++i)
        Wait(100);
    EXPECT_EQ(gif->FrameIndex(), 2);
}

TEST_F(ImageTest, StretchCenterAndTransparentPlaceThePicture) {
    TForm* form = ShowForm(50, 50, 400, 300);
    form->SetColor(clWhite);
    TBitmap bmp(10, 10);
    bmp.Canvas()->Brush()->SetColor(clRed);
    bmp.Canvas()->FillRect(Rect(0, 0, 10, 10));
    bmp.Canvas()->Brush()->SetColor(clBlue);
    bmp.Canvas()->FillRect(Rect(0, 5, 5, 10)); // the bottom-left pixel: the transparent colour
    auto* img = Make<TImage>(form, 10, 10, 40, 40);
    img->Picture()->SetBitmap(&bmp);
    Drain();
    EXPECT_EQ(PixelOf(img, 8, 2), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(img, 20, 20), RGB(255, 255, 255));
    img->SetCenter(true);
    Drain();
    EXPECT_EQ(PixelOf(img, 2, 2), RGB(255, 255, 255));
    // Centring a 10 pixel picture in 40 leaves 15 on each side: 23, 17 is the picture's pixel 8,
    // 2, which is red, and 16, 23 is its 1, 8, in the blue corner.
    EXPECT_EQ(PixelOf(img, 23, 17), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(img, 16, 23), RGB(0, 0, 255));
    img->SetStretch(true);
    Drain();
    // Stretching makes each picture pixel 4 x 4: 36, 4 comes from pixel 9, 1 and 4, 36 from pixel
    // 1, 9.
    EXPECT_EQ(PixelOf(img, 36, 4), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(img, 4, 36), RGB(0, 0, 255));
    img->SetTransparent(true);
    Drain();
    // Blue is the colour of the bottom-left pixel, so it drops out and the white form shows
    // through, while red stays.
    EXPECT_EQ(PixelOf(img, 4, 36), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(img, 36, 4), RGB(255, 0, 0));

    // Drawing on an empty image makes it a bitmap of its size.
    auto* blank = Make<TImage>(form, 100, 10, 30, 20);
    blank->Canvas()->Brush()->SetColor(clLime);
    blank->Canvas()->FillRect(Rect(0, 0, 30, 20));
    Drain();
    EXPECT_EQ(blank->Picture()->Width(), 30);
    EXPECT_EQ(PixelOf(blank, 15, 10), RGB(0, 255, 0));
}

// ---------------------------------------------------------------------------------------------

class SpeedButtonTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(50, 50, 400, 300);
        for (int i = 0; i < 3; ++i) {
            b[i] = Make<TSpeedButton>(form, 10 + 30 * i, 10);
            // The handler keeps its own copy of i, so each button logs its own number. Buttons 0
            // and 1 then form group 1 and button 2 stays without a group.
            b[i]->OnClick = [this, i](TObject*) { clicks.push_back(i); };
        }
        b[0]->SetGroupIndex(1);
        b[1]->SetGroupIndex(1);
    }
    // Only reads the screen, so a change to the control shows here after a Drain.
    COLORREF PixelAt(TControl* c, int x, int y) {
        const POINT p = At(c, x, y);
        return screen_->Pixel(p.x, p.y);
    }
    TForm* form = nullptr;
    TSpeedButton* b[3] = {};
    std::vector<int> clicks;
};

TEST_F(SpeedButtonTest, AGroupKeepsOneButtonDown) {
    ClickAt(b[0], 5, 5);
    EXPECT_TRUE(b[0]->Down());
    EXPECT_EQ(b[0]->State(), bsExclusive);
    ClickAt(b[1], 5, 5);
    EXPECT_TRUE(b[1]->Down());
    EXPECT_FALSE(b[0]->Down());
    // Moves past the double-click time, so that the next press on the same button counts as a
    // fresh single click.
    clock_.Advance(2000);
    ClickAt(b[1], 5, 5);
    EXPECT_TRUE(b[1]->Down()) << "one of the group stays down";
    // Allowing all up reaches the whole group.
    b[0]->SetAllowAllUp(true);
    EXPECT_TRUE(b[1]->AllowAllUp());
    clock_.Advance(2000);
    ClickAt(b[1], 5, 5);
    EXPECT_FALSE(b[1]->Down());
    b[0]->SetDown(true);
    b[1]->SetDown(true);
    EXPECT_FALSE(b[0]->Down());
    // Without a group a button never stays down.
    ClickAt(b[2], 5, 5);
    b[2]->SetDown(true);
    EXPECT_FALSE(b[2]->Down());
    EXPECT_EQ(b[2]->State(), bsUp);
    // The click that left button 1 down is logged too, while the SetDown calls log nothing: clicks
    // follow the pointer, not the state.
    EXPECT_EQ(clicks, (std::vector<int>{0, 1, 1, 1, 2}));
}

TEST_F(SpeedButtonTest, OnlyAReleaseOverTheButtonClicksAndTheAcceleratorClicks) {
    const POINT in = At(b[2], 5, 5);
    const POINT out = At(b[2], 5, 60);
    screen_->Press(in.x, in.y);
    Drain();
    EXPECT_EQ(b[2]->State(), bsDown);
    // With the mouse button still held, leaving the speed button lifts it, and the release outside
    // then counts for nothing.
    screen_->MoveTo(out.x, out.y);
    Drain();
    EXPECT_EQ(b[2]->State(), bsUp);
    screen_->Release(out.x, out.y);
    Drain();
    EXPECT_TRUE(clicks.empty());
    b[2]->SetCaption("&Go");
    auto* edit = Make<TEdit>(form, 10, 60);
    // The focus goes to another control first, so the accelerator has to find its way to a button
    // that does not hold the focus.
    edit->SetFocus();
    Drain();
    KeyWith(VK_MENU, 'G');
    EXPECT_EQ(clicks, (std::vector<int>{2}));
    b[2]->SetEnabled(false);
    KeyWith(VK_MENU, 'G');
    ClickAt(b[2], 5, 5);
    // Still the one click from before: a disabled button answers neither its accelerator nor the
    // pointer.
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(SpeedButtonTest, AGlyphStripShowsItsDisabledPicture) {
    // Magenta around (the bottom-left colour, not drawn), red up, green disabled.
    TBitmap strip(32, 16);
    TCanvas* c = strip.Canvas();
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, 32, 16));
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(4, 4, 12, 12));
    c->Brush()->SetColor(clLime);
    c->FillRect(Rect(20, 4, 28, 12));
    b[2]->SetBounds(100, 10, 30, 30);
    b[2]->SetGlyph(&strip);
    // The number of glyphs was not set. It follows from the strip, whose 32 x 16 pixels hold two
    // squares of 16.
    EXPECT_EQ(b[2]->NumGlyphs(), 2);
    b[2]->SetMargin(2);
    Drain();
    // Inside the 2-pixel frame: the glyph from x 4, centred from y 7.
    EXPECT_EQ(PixelAt(b[2], 12, 15), RGB(255, 0, 0));
    // With the glyph at 4, 7 this is its pixel 1, 1, in the key colour. The point 12, 15 is its
    // pixel 8, 8, inside the coloured square of either glyph.
    EXPECT_EQ(PixelAt(b[2], 5, 8), Sys(COLOR_BTNFACE)) << "the key colour is not drawn";
    b[2]->SetEnabled(false);
    Drain();
    EXPECT_EQ(PixelAt(b[2], 12, 15), RGB(0, 255, 0));
}

} // namespace
