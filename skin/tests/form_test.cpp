// The skinned form frame on the headless screen: the client area it leaves, hit tests, dragging
// and sizing, maximising, the window region, the painted border, and taking the frame away.
#include "frame_testing.h"

#include "allocation_peak.h"
#include "checkered_skins.h"
#include "platform/gdi/bmp.h"
#include "platform/gdi/tests/picture_testing.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/streams.h"
#include "skin/kvo2define.h"
#include "skin/kvo2skinreader.h"
#include "skin/kvoform.h"
#include "skin/kvomainmenu.h"
#include "tools/pictures/skinpack.h"

#include <climits>
#include <string>
#include <vector>

using namespace skintest;
using namespace frametest;

namespace {

using FormTest = FrameTest;

TEST_F(FormTest, TheClientAreaIsWhatTheFrameLeaves) {
    // The platform's frame is 3 pixels a side; the frame's own sizes are the skin's borders
    // (4, 4, 5) or the built-in border width (3 in WinXP, 1 in the others).
    struct Case {
        TkvoUIStyle style;
        TFormBorderStyle border;
        win::RECT client; // in a 400 x 300 window
        win::LRESULT borderWidth;
    } cases[] = {
        {DeepBlue, bsSizeable, {3, 3, 397, 298}, 2},
        {DeepBlue, bsSingle, {3, 3, 397, 298}, 2},
        {MacOS, bsSizeable, {3, 3, 397, 298}, 2},
        {Protein, bsDialog, {3, 3, 397, 298}, 2},
        {BlueGlass, bsSizeable, {3, 3, 397, 298}, 2},
        {WinXP, bsSizeable, {3, 3, 397, 297}, 2},
        {WinXP, bsNone, {3, 3, 397, 297}, 2},
        {FromThemeFile, bsSizeable, {4, 3, 396, 295}, 4},
        {FromThemeFile, bsToolWindow, {4, 3, 396, 295}, 4},
    };
    for (const Case& k : cases) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(k.style, &frame, k.border);
        const win::RECT c = ClientInWindow(f);
        EXPECT_EQ(c.left, k.client.left) << k.style << "/" << k.border;
        EXPECT_EQ(c.top, k.client.top) << k.style << "/" << k.border;
        EXPECT_EQ(c.right, k.client.right) << k.style << "/" << k.border;
        EXPECT_EQ(c.bottom, k.client.bottom) << k.style << "/" << k.border;
        EXPECT_EQ(win::SendMessage(f->Handle(), KVOM_GETBORDERWIDTH, 0, 0), k.borderWidth);
        // No caption from the platform; a fixed border becomes a dialog frame.
        EXPECT_FALSE(win::GetWindowLong(f->Handle(), win::GWL_STYLE) & win::WS_CAPTION);
        EXPECT_EQ(f->BorderStyle(), k.border == bsSizeable ? bsSizeable : bsDialog);
        // The frame fills the client area, its title bar at the top.
        EXPECT_EQ(frame->Width(), c.right - c.left);
        EXPECT_EQ(frame->TitleBar()->Top(), 0);
        f->Free();
        Drain();
    }
    // A form without a frame answers 0.
    TForm* plain = ShowForm(10, 10, 100, 100);
    EXPECT_EQ(win::SendMessage(plain->Handle(), KVOM_GETBORDERWIDTH, 0, 0), 0);
}

// A window built in code with a frame in our skin: its own skin, or another form's.
class TSkinnedDialog : public TForm {
public:
    TSkinnedDialog(TComponent* AOwner, TkvoFileTheme* Skin) : TForm(AOwner) {
        SetClientWidth(300);
        SetClientHeight(200);
        auto* frame = new TkvoForm(this);
        if (!Skin) {
            Skin = new TkvoBuiltInFileTheme(this);
            TResourceStream data("SkinData", rkData);
            static_cast<TkvoBuiltInFileTheme*>(Skin)->ReadSkinData(&data);
        }
        frame->SetFileTheme(Skin);
        frame->SetUIStyle(FromThemeFile);
    }
};

TEST_F(FormTest, AFormBuiltWithAnotherFormsSkinGetsTheRoomOfItsFrame) {
    auto* own = NewForm<TSkinnedDialog>(Application, nullptr);
    EXPECT_EQ(own->ClientWidth(), 300);
    EXPECT_EQ(own->ClientHeight(), 200);
    TForm* main = MakeForm();
    auto* other = NewForm<TSkinnedDialog>(Application, OurSkin(main));
    EXPECT_EQ(other->ClientWidth(), 304);
    EXPECT_EQ(other->ClientHeight(), 203);
}

TEST_F(FormTest, OnlyTheFirstFrameOfAFormTakesItOver) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    auto* second = new TkvoForm(f);
    EXPECT_TRUE(frame->Attached());
    EXPECT_FALSE(second->Attached());
    EXPECT_EQ(second->TitleBar(), nullptr);
    // A frame owned by no form is a panel too.
    auto* loose = new TkvoForm(frame);
    EXPECT_FALSE(loose->Attached());
    EXPECT_TRUE(loose->TitleBarDrawAppIcon());
    EXPECT_FALSE(loose->TitleBarVisible());
}

TEST_F(FormTest, EdgesAndCornersSizeTheWindowTheTitleDragsIt) {
    TForm* f = Host(DeepBlue);
    struct Case {
        int x, y;
        win::LRESULT hit;
    } cases[] = {
        {1, 150, win::HTLEFT},          {398, 150, win::HTRIGHT},  {200, 1, win::HTTOP},
        {200, 298, win::HTBOTTOM},      {1, 1, win::HTTOPLEFT},    {10, 298, win::HTBOTTOMLEFT},
        {398, 290, win::HTBOTTOMRIGHT}, {390, 1, win::HTTOPRIGHT}, {200, 15, win::HTCLIENT},
        {200, 150, win::HTCLIENT},
    };
    for (const Case& k : cases)
        EXPECT_EQ(HitTest(f, k.x, k.y), k.hit) << k.x << "," << k.y;
    // A dialog frame does not size.
    TForm* d = Host(DeepBlue, nullptr, bsDialog);
    EXPECT_EQ(HitTest(d, 1, 150), win::HTBORDER);
    d->Free();
    Drain();

    // The title bar's empty middle drags the window.
    DragWindow(f, 200, 15, 40, 25);
    EXPECT_EQ(f->Left(), 140);
    EXPECT_EQ(f->Top(), 105);
    EXPECT_EQ(f->Width(), 400);
    // The right edge and the bottom edge size it, down to the frame's minimum.
    DragWindow(f, 398, 150, 50, 0);
    EXPECT_EQ(f->Width(), 450);
    DragWindow(f, 448, 150, -1000, 0);
    EXPECT_EQ(f->Width(), 130);
    DragWindow(f, 60, 298, 0, -1000);
    EXPECT_EQ(f->Height(), 29 + 3);
    EXPECT_EQ(f->Constraints()->MinWidth(), 130);
    EXPECT_EQ(f->Constraints()->MinHeight(), 32);
}

TEST_F(FormTest, AMaximisedHostCoversTheWorkAreaAndKeepsItsFrameBackForRestoring) {
    screen_->SetWorkArea(win::RECT{0, 20, 800, 570});
    for (TkvoUIStyle style : {DeepBlue, FromThemeFile}) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(style, &frame);
        f->SetWindowState(wsMaximized);
        Drain();
        EXPECT_EQ(f->BoundsRect(), (TRect{-2, 18, 802, 569})) << style;
        win::RECT box{};
        win::GetWindowRgnBox(f->Handle(), &box);
        EXPECT_EQ(box.right - box.left, 804) << style;
        f->SetWindowState(wsNormal);
        Drain();
        EXPECT_EQ(f->BoundsRect(), (TRect{100, 80, 500, 380})) << style;
        win::GetWindowRgnBox(f->Handle(), &box);
        EXPECT_EQ(box.right - box.left, 400) << style;
    }
    // A host made maximised goes back to the bounds it was made with on its first restore.
    TForm* m = MakeForm(60, 70, 300, 200);
    m->SetWindowState(wsMaximized);
    new TkvoForm(m);
    ShowForm(m);
    EXPECT_EQ(m->BoundsRect(), (TRect{-2, 18, 802, 569}));
    m->SetWindowState(wsNormal);
    Drain();
    EXPECT_EQ(m->BoundsRect(), (TRect{60, 70, 360, 270}));
}

TEST_F(FormTest, BuiltInStylesRoundOnlyTheTopCornersOfWinXPAndBlueGlass) {
    for (TkvoUIStyle style : {MacOS, WinXP, DeepBlue, Protein, BlueGlass}) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(style, &frame);
        win::Region region;
        ASSERT_NE(win::GetWindowRgn(f->Handle(), &region), win::ERROR);
        const bool round = style == WinXP || style == BlueGlass;
        EXPECT_EQ(region, BuiltInWindowRegion(400, 300, round ? (style == WinXP ? 13 : 11) : 0, 0));
        EXPECT_EQ(!region.Contains(0, 0), round) << style;
        EXPECT_EQ(!region.Contains(399, 0), round) << style;
        EXPECT_TRUE(region.Contains(0, 299) && region.Contains(399, 299)) << style;
        EXPECT_TRUE(region.Contains(0, 150) && region.Contains(399, 149)) << style;
        // Without the title bar the corners are square; a bottom corner of -1 counts as 0.
        frame->SetTitleBarVisible(false);
        frame->SetRoundCornerBottom(-1);
        EXPECT_EQ(frame->RoundCorner(), 0);
        frame->UpdateRoundCorner();
        win::GetWindowRgn(f->Handle(), &region);
        EXPECT_TRUE(region.Contains(0, 0) && region.Contains(0, 299)) << style;
        f->Free();
        Drain();
    }
    // Rounded bottom corners when asked for.
    const win::Region both = BuiltInWindowRegion(200, 100, 10, 10);
    EXPECT_FALSE(both.Contains(0, 99));
    EXPECT_TRUE(both.Contains(0, 50) && both.Contains(199, 49));
}

// A picture of W x H pixels, the key colour magenta where Opaque says no.
std::unique_ptr<TBitmap> Shape(int W, int H, const std::function<bool(int, int)>& Opaque) {
    auto b = std::make_unique<TBitmap>(W, H);
    b->SetPixelFormat(pf24bit);
    for (int y = 0; y < H; ++y) {
        uint8_t* p = b->ScanLine(y);
        for (int x = 0; x < W; ++x, p += 3) {
            const bool opaque = Opaque(x, y);
            p[0] = opaque ? 0x80 : 0xFF;
            p[1] = 0;
            p[2] = opaque ? 0 : 0xFF;
        }
    }
    return b;
}

TEST_F(FormTest, TheRegionIsTracedFromTheTitleAndBottomPictures) {
    // Title rows: 0 only the last column, 1 nothing, 2 two runs, 3 and 4 solid.
    auto title = Shape(8, 5, [](int x, int y) {
        switch (y) {
        case 0:
            return x == 7;
        case 1:
            return false;
        case 2:
            return x < 2 || (x >= 4 && x < 6);
        default:
            return true;
        }
    });
    // Bottom rows: 0 solid, 1 without its first and last pixel.
    auto bottom = Shape(8, 2, [](int x, int y) { return y == 0 || (x > 0 && x < 7); });
    auto traced = [&](int tmin, int tmax, int bmin, int bmax, bool tn = true, bool bn = true) {
        return TraceWindowRegion(title.get(), bottom.get(), tn, bn, tmin, tmax, bmin, bmax,
                                 clFuchsia, 20, 8);
    };
    using R = win::RECT;
    const win::Region full = traced(-1, -1, -1, -1);
    EXPECT_EQ(full, win::Region::FromRects(std::vector<R>{
                        {7, 0, 8, 1}, {0, 2, 2, 3}, {4, 2, 6, 3}, {0, 3, 8, 19}, {1, 19, 7, 20}}));
    // Bands: rows outside them are solid, whatever their pixels.
    EXPECT_EQ(traced(1, 2, -1, -1),
              win::Region::FromRects(std::vector<R>{
                  {0, 0, 8, 1}, {0, 2, 2, 3}, {4, 2, 6, 3}, {0, 3, 8, 19}, {1, 19, 7, 20}}));
    // Band integers outside the picture read only its rows.
    for (auto [tmin, tmax] : {std::pair{-7, 40}, {-1, 99}, {3, 1000}, {90, 95}})
        EXPECT_NO_FATAL_FAILURE(traced(tmin, tmax, 50, 60)) << tmin << "," << tmax;
    EXPECT_EQ(traced(-7, 40, -1, -1), full);
    EXPECT_EQ(traced(90, 95, 5, 9).Box().top, 0);
    EXPECT_TRUE(traced(90, 95, 5, 9).Contains(0, 19));
    // No flags: the plain rectangle.
    EXPECT_EQ(traced(-1, -1, -1, -1, false, false), win::Region(R{0, 0, 8, 20}));
    // Missing pictures count as empty ones.
    EXPECT_EQ(TraceWindowRegion(nullptr, nullptr, true, true, -1, -1, -1, -1, clFuchsia, 20, 8),
              win::Region(R{0, 0, 8, 20}));
    // Pictures wider and taller than the window shape nothing outside it.
    const win::Region small =
        TraceWindowRegion(title.get(), bottom.get(), true, true, -1, -1, -1, -1, clFuchsia, 4, 6);
    EXPECT_EQ(small.Box().right, 6);
    EXPECT_EQ(small.Box().bottom, 4);
}

// A traced shape is exact while it has at most MaxWindowRegionRects rectangles: every erase,
// paint and move of the window clips to it. Past that each traced row keeps only its outer run,
// and past that too the window is the plain rectangle.
TEST_F(FormTest, AShapeOfTooManyRectanglesIsSimplified) {
    enum Kept { Exact, Outer, Plain };
    struct Row {
        const char* what;
        int width, height, titleH, bottomH;
        std::function<bool(int, int)> opaque;
        Kept kept;
    };
    auto checkered = [](int x, int y) { return (x + y) % 2 == 1; };
    // An ordinary shaped title: round corners of 8 and slanting notches along its top rows, a
    // few hundred rectangles.
    auto rounded = [](int x, int y) {
        const int r = 8, cx = x < r ? r - x : x >= 400 - r ? x - (399 - r) : 0;
        if (y < r && cx * cx + (r - y) * (r - y) > r * r)
            return false;
        return y >= 12 || (x + y) % 16 >= 3;
    };
    const Row rows[] = {
        {"a rounded title with notches", 400, 300, 30, 0, rounded, Exact},
        {"a rounded title and bottom border with notches", 400, 300, 30, 30, rounded, Exact},
        {"checkered rows just within the bound", 64, 300, 127, 0, checkered, Exact},
        {"checkered rows just past the bound", 64, 300, 129, 0, checkered, Outer},
        {"a checkered title 232 high", 1024, 700, 232, 0, checkered, Outer},
        {"a checkered bottom border 232 high", 1024, 700, 0, 232, checkered, Outer},
        {"a checkered title and bottom border", 1024, 700, 232, 232, checkered, Outer},
        {"rows whose outer runs differ, past the bound", 64, 4300, 4200, 0,
         [](int x, int y) { return x >= y % 50; }, Plain},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto title = Shape(r.width, r.titleH, r.opaque);
        auto bottom = Shape(r.width, r.bottomH, r.opaque);
        const win::Region traced =
            TraceWindowRegion(title.get(), bottom.get(), r.titleH > 0, r.bottomH > 0, -1, -1, -1,
                              -1, clFuchsia, r.height, r.width);
        EXPECT_LE(traced.Rects().size(), MaxWindowRegionRects);
        // Pixel by pixel: the picture's rows, or each row from its first pixel to its last.
        std::vector<win::RegionSpan> spans;
        for (int y = 0; y < r.height; ++y) {
            const int py = y < r.titleH ? y : y - (r.height - r.bottomH);
            if (r.kept == Plain || (y >= r.titleH && py < 0)) {
                spans.push_back(win::RegionSpan{y, 0, r.width});
                continue;
            }
            int first = -1, last = -1;
            for (int x = 0; x < r.width; ++x) {
                if (!r.opaque(x, py))
                    continue;
                if (r.kept == Exact)
                    spans.push_back(win::RegionSpan{y, x, x + 1});
                first = first < 0 ? x : first;
                last = x;
            }
            if (r.kept == Outer && first >= 0)
                spans.push_back(win::RegionSpan{y, first, last + 1});
        }
        EXPECT_EQ(traced, win::Region::FromSpans(std::move(spans)));
    }
}

// A skin whose shaped title, or bottom border, is a picture of 16384 x 232 keyed pixel by pixel:
// the window shows, resizes and maximises with a shape of a few rectangles.
TEST_F(FormTest, ACheckeredShapedSkinShapesTheWindowWithFewRectangles) {
    for (const CheckeredSkin& skin : CheckeredShapedSkins()) {
        SCOPED_TRACE(skin.what);
        TForm* f = MakeForm(100, 80, 400, 300);
        auto* theme = new TkvoBuiltInFileTheme(f);
        TBytesStream data(skin.file);
        theme->ReadSkinData(&data);
        ASSERT_TRUE(theme->Ready());
        auto* frame = new TkvoForm(f);
        frame->SetFileTheme(theme);
        frame->SetUIStyle(FromThemeFile);
        auto shapeAfter = [&](const char* step) {
            SCOPED_TRACE(step);
            win::Region region;
            ASSERT_NE(win::GetWindowRgn(f->Handle(), &region), win::ERROR);
            EXPECT_LE(region.Rects().size(), MaxWindowRegionRects);
            // Holes filled, the outline kept: the window as wide and high as it is.
            EXPECT_EQ(ToTRect(region.Box()), (TRect{0, 0, f->Width(), f->Height()}));
            EXPECT_TRUE(region.Contains(f->Width() / 2, f->Height() / 2));
        };
        ShowForm(f);
        shapeAfter("shown");
        f->SetBounds(100, 80, 500, 400);
        Drain();
        shapeAfter("resized");
        f->SetWindowState(wsMaximized);
        Drain();
        shapeAfter("maximised");
        f->Free();
        Drain();
    }
}

TEST_F(FormTest, OurSkinShapesTheWindowFromItsPictures) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(FromThemeFile, &frame);
    win::Region region;
    ASSERT_NE(win::GetWindowRgn(f->Handle(), &region), win::ERROR);
    // Round corners at the top and the bottom, the sides straight.
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
        EXPECT_FALSE(region.Contains(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{200, 0}, {0, 150}, {399, 150}, {200, 299}})
        EXPECT_TRUE(region.Contains(x, y)) << x << "," << y;
    // The region follows the window's size.
    f->SetBounds(100, 80, 500, 260);
    Drain();
    win::GetWindowRgn(f->Handle(), &region);
    EXPECT_EQ(region.Box().right, 500);
    EXPECT_EQ(region.Box().bottom, 260);
    EXPECT_TRUE(region.Contains(300, 0));
    // Sized while hidden: shaped again as it shows.
    f->Hide();
    f->SetBounds(100, 80, 420, 240);
    f->Show();
    Drain();
    win::GetWindowRgn(f->Handle(), &region);
    EXPECT_EQ(region.Box().right, 420);
    EXPECT_EQ(region.Box().bottom, 240);
    EXPECT_FALSE(region.Contains(419, 239));
    EXPECT_TRUE(region.Contains(419, 120));
}

TEST_F(FormTest, TheBorderIsPaintedInTheStylesColours) {
    struct Case {
        TkvoUIStyle style;
        int borderWidth;
    } cases[] = {{DeepBlue, 1}, {WinXP, 3}, {MacOS, 1}, {DeepBlue, 4}, {DeepBlue, 6}};
    for (const Case& k : cases) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(k.style, &frame);
        frame->SetBorderWidth(k.borderWidth);
        Drain();
        const TColor border = ColorToRGB(frame->BorderColor());
        const TColor face = ColorToRGB(frame->Color());
        // The client area starts 3 pixels in, whatever the border's width.
        for (int x = 0; x < std::min(k.borderWidth, 3); ++x) {
            EXPECT_EQ(WindowPixel(f, x, 150), border) << k.style << " column " << x;
            EXPECT_EQ(WindowPixel(f, 399 - x, 150), border) << k.style << " column " << x;
        }
        EXPECT_EQ(WindowPixel(f, 200, 299), border) << k.style;
        if (k.style != MacOS) {
            EXPECT_EQ(WindowPixel(f, 3, 150), face) << k.style;
        }
        // Between a thin border and the client area, the face colour; a thick border has no
        // such band (and no corner pieces between the title and the sides).
        if (k.borderWidth < 3) {
            EXPECT_EQ(WindowPixel(f, 2, 150), face) << k.style;
        }
        if (k.borderWidth == 1) {
            EXPECT_EQ(WindowPixel(f, 200, 298), face) << k.style;
        }
        f->Free();
        Drain();
    }
    {
        // BlueGlass's one-pixel border follows its rounded top corners: the outermost pixel of
        // every row of a corner is the border's, so no title pixel stands outside it.
        TkvoForm* frame = nullptr;
        TForm* f = Host(BlueGlass, &frame);
        Drain();
        win::Region region;
        ASSERT_NE(win::GetWindowRgn(f->Handle(), &region), win::ERROR);
        const TColor border = ColorToRGB(frame->BorderColor());
        for (int y = 0; y < 11; ++y) {
            int left = 0, right = 399;
            while (!region.Contains(left, y))
                ++left;
            while (!region.Contains(right, y))
                --right;
            EXPECT_EQ(WindowPixel(f, left, y), border) << "row " << y;
            EXPECT_EQ(WindowPixel(f, right, y), border) << "row " << y;
        }
        f->Free();
        Drain();
    }
    // Our skin: its side pictures down the sides, its bottom picture along the bottom.
    TkvoForm* frame = nullptr;
    TForm* f = Host(FromThemeFile, &frame);
    TkvoFileTheme* skin = frame->FileTheme();
    TBitmap* left = skin->GetBitmap(5);
    TBitmap* right = skin->GetBitmap(6);
    TBitmap* bottom = skin->GetBitmap(8);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(WindowPixel(f, x, 150), left->Canvas()->Pixels(x, 0)) << x;
        EXPECT_EQ(WindowPixel(f, 396 + x, 150), right->Canvas()->Pixels(x, 0)) << x;
    }
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(WindowPixel(f, 200, 295 + y), bottom->Canvas()->Pixels(0, y)) << y;
}

TEST_F(FormTest, RemovingTheFrameGivesTheHostItsCaptionAndProcedureBack) {
    TkvoForm* frame = nullptr;
    TForm* f = Host(DeepBlue, &frame);
    // A procedure of the host's own, put in before the frame took over.
    TForm* g = MakeForm(100, 80, 400, 300);
    int seen = 0;
    Watch(g, [&](TMessage& m) { seen += m.Msg == win::WM_USER + 7 ? 1 : 0; });
    auto* frame2 = new TkvoForm(g);
    ShowForm(g);
    win::SendMessage(g->Handle(), win::WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 1);

    frame->Free();
    Drain();
    EXPECT_TRUE(win::GetWindowLong(f->Handle(), win::GWL_STYLE) & win::WS_CAPTION);
    EXPECT_EQ(win::SendMessage(f->Handle(), KVOM_GETBORDERWIDTH, 0, 0), 0);
    EXPECT_EQ(ClientInWindow(f).top, 3 + win::GetSystemMetrics(win::SM_CYCAPTION));

    // From a host without a window: its procedure is its own again all the same.
    g->DestroyHandle();
    frame2->Free();
    win::SendMessage(g->Handle(), win::WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(win::SendMessage(g->Handle(), KVOM_GETBORDERWIDTH, 0, 0), 0);
}

TEST_F(FormTest, WhileTheFrameGoesTheHostsMessagesReachItsOwnProcedure) {
    TForm* f = MakeForm(100, 80, 400, 300);
    int seen = 0;
    Watch(f, [&](TMessage& m) { seen += m.Msg == win::WM_USER + 9 ? 1 : 0; });
    // A control of the frame that speaks to the host as it goes.
    struct Talker : TCustomPanel {
        using TCustomPanel::TCustomPanel;
        TForm* host = nullptr;
        ~Talker() override {
            win::SendMessage(host->Handle(), win::WM_USER + 9, 0, 0);
            DestroyControlsAndHandle();
        }
    };
    auto* frame = new TkvoForm(f);
    auto* talker = new Talker(frame);
    talker->host = f;
    talker->SetParent(frame);
    ShowForm(f);
    frame->Free();
    EXPECT_EQ(seen, 1);
}

TEST_F(FormTest, ASkinLackingPicturesDrawsWithEmptyOnes) {
    // Colours and flags only: no title, border, bottom or strip pictures.
    using namespace skinpack;
    std::vector<Item> items = {
        Integer("SKIN2_FORMCOLOR", 0x00FF00), Integer("SKIN2_TRANSCOLOR", 0xFF00FF),
        Flag("SKIN2_TITLEBARNEEDREGION", true), Flag("SKIN2_BOTTOMBORDERNEEDREGION", true),
        Flag("SKIN2_BOTTOMBORDERTHREESECT", true)};
    const std::vector<uint8_t> file = Archive(SkinData(items));
    TForm* f = MakeForm(100, 80, 400, 300);
    auto* theme = new TkvoBuiltInFileTheme(f);
    TMemoryStream data;
    data.Write(file.data(), static_cast<int64_t>(file.size()));
    data.SetPosition(0);
    theme->ReadSkinData(&data);
    ASSERT_TRUE(theme->Ready());
    auto* frame = new TkvoForm(f);
    frame->SetFileTheme(theme);
    frame->SetUIStyle(FromThemeFile);
    ShowForm(f);
    EXPECT_EQ(frame->TitleBar()->Height(), 0);
    EXPECT_EQ(frame->GetTitleBarBottom(), 3);
    EXPECT_EQ(frame->TitleBar()->HotButton(), -1);
    // The sides are the form colour where the pictures would be.
    EXPECT_EQ(WindowPixel(f, 1, 150), 0x00FF00);
    EXPECT_EQ(WindowPixel(f, 398, 150), 0x00FF00);
    // Without side and bottom pictures the frame keeps the platform's edges.
    const win::RECT c = ClientInWindow(f);
    EXPECT_EQ(c.left, 3);
    EXPECT_EQ(c.bottom, 298);
    win::Region region;
    ASSERT_NE(win::GetWindowRgn(f->Handle(), &region), win::ERROR);
    for (auto [x, y] : {std::pair{200, 0}, {0, 150}, {399, 150}, {0, 299}, {399, 299}})
        EXPECT_TRUE(region.Contains(x, y)) << x << "," << y;
}

// A skin's measures may add up to more than the screen holds, or than an int does: they are
// clamped before the frame uses them, and the window shows, paints and resizes without an error.
TEST_F(FormTest, SkinMeasuresPastAScreenAreClamped) {
    using namespace skinpack;
    std::vector<std::string> errors;
    Application->OnException = [&](TObject*, Exception* E) { errors.push_back(E->Message()); };
    auto picture = [](int Width, int Height) {
        return win::WriteBmp(win::Bitmap(Width, Height, 24));
    };
    struct Row {
        const char* what;
        int32_t measure;
        int titleWidth;
    };
    const Row rows[] = {
        {"measures of INT_MAX", INT_MAX, 40},
        {"measures of INT_MIN", INT_MIN, 40},
        {"measures of 30,000", 30000, 40},
        {"measures of 33,000", 33000, 40},
        {"title pictures wider than a screen", 10, 12000},
    };
    for (const Row& r : rows) {
        const std::vector<Item> items = {Bitmap("SKIN2_TITLEBAR1", picture(r.titleWidth, 30)),
                                         Bitmap("SKIN2_TITLEBAR2", picture(4, 30)),
                                         Bitmap("SKIN2_TITLEBAR3", picture(r.titleWidth, 30)),
                                         Bitmap("SKIN2_TITLEBUTTONS", picture(18 * 5, 17)),
                                         Integer("SKIN2_TITLEBARICONPOSX", r.measure),
                                         Integer("SKIN2_TITLEBARBUTTONPOSX", r.measure),
                                         Integer("SKIN2_TITLEBARBUTTONPOSY", r.measure),
                                         Integer("SKIN2_TITLEBARCAPTIONTOP", r.measure),
                                         Integer("SKIN2_TITLEBARREGIONMAXY", r.measure),
                                         Flag("SKIN2_TITLEBARNEEDREGION", true)};
        const std::vector<uint8_t> file = Archive(SkinData(items));
        TForm* f = MakeForm(100, 80, 400, 300);
        auto* theme = new TkvoBuiltInFileTheme(f);
        TBytesStream data(file);
        theme->ReadSkinData(&data);
        ASSERT_TRUE(theme->Ready()) << r.what;
        for (int i = 0; i < SKIN2_INT_COUNT; ++i) {
            EXPECT_LE(theme->GetInt(i), MaxSkinMeasure) << r.what;
            EXPECT_GE(theme->GetInt(i), -MaxSkinMeasure) << r.what;
        }
        auto* frame = new TkvoForm(f);
        frame->SetFileTheme(theme);
        frame->SetUIStyle(FromThemeFile);
        ShowForm(f);
        // No wider than the screen.
        EXPECT_LE(f->Constraints()->MinWidth(), GetWorkAreaRect().Width()) << r.what;
        EXPECT_LE(f->Width(), GetWorkAreaRect().Width()) << r.what;
        f->SetBounds(100, 80, 300, 200);
        Drain();
        f->Free();
        Drain();
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The sizes a skin's pictures give the frame (the title's height, the side borders' widths, the
// bottom border's height) are held as its integers are, and to the work area, before anything is
// made for them: pictures taller or wider than a screen make a window the screen holds, at a cost
// of the window's order, whether the window's shape is traced from them or not.
TEST_F(FormTest, SizesFromSkinPicturesAreHeld) {
    using namespace skinpack;
    screen_->SetWorkArea(win::RECT{0, 20, 800, 570});
    auto picture = [](int Width, int Height) {
        return win::WriteBmp(win::Bitmap(Width, Height, 24));
    };
    auto title = [&](int LeftHeight, int MiddleHeight) {
        return std::vector<Item>{Bitmap("SKIN2_TITLEBAR1", picture(1, LeftHeight)),
                                 Bitmap("SKIN2_TITLEBAR2", picture(4, MiddleHeight)),
                                 Bitmap("SKIN2_TITLEBAR3", picture(40, 30))};
    };
    auto with = [](std::vector<Item> Items, const std::vector<Item>& More) {
        Items.insert(Items.end(), More.begin(), More.end());
        return Items;
    };
    struct Row {
        const char* what;
        std::vector<Item> items;
    };
    const Row rows[] = {
        {"a title picture 16384 high", title(16384, 30)},
        {"a title's middle picture 16384 high", title(30, 16384)},
        {"a bottom border 16384 high",
         with(title(30, 30), {Bitmap("SKIN2_FORMBOTTOMBORDER1", picture(30, 16384))})},
        {"a bottom border of three pictures, its middle one 16384 high",
         with(title(30, 30), {Bitmap("SKIN2_FORMBOTTOMBORDER1", picture(10, 5)),
                              Bitmap("SKIN2_FORMBOTTOMBORDER2", picture(4, 16384)),
                              Bitmap("SKIN2_FORMBOTTOMBORDER3", picture(10, 5)),
                              Flag("SKIN2_BOTTOMBORDERTHREESECT", true)})},
        {"side borders 16384 wide",
         with(title(30, 30), {Bitmap("SKIN2_FORMLEFTBORDER", picture(16384, 1)),
                              Bitmap("SKIN2_FORMRIGHTBORDER", picture(16384, 1))})},
    };
    const TRect work = GetWorkAreaRect();
    for (const Row& r : rows) {
        for (const bool shaped : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (shaped ? ", shaped" : ""));
            const std::vector<uint8_t> file =
                Archive(SkinData(with(r.items, {Flag("SKIN2_TITLEBARNEEDREGION", shaped),
                                                Flag("SKIN2_BOTTOMBORDERNEEDREGION", shaped)})));
            TForm* f = MakeForm(100, 80, 400, 300);
            TkvoForm* frame = nullptr;
            size_t peak = 0;
            {
                skintest::AllocationPeak counter;
                auto* theme = new TkvoBuiltInFileTheme(f);
                TBytesStream data(file);
                theme->ReadSkinData(&data);
                ASSERT_TRUE(theme->Ready());
                frame = new TkvoForm(f);
                frame->SetFileTheme(theme);
                frame->SetUIStyle(FromThemeFile);
                ShowForm(f);
                f->SetWindowState(wsMaximized);
                Drain();
                peak = counter.Peak();
            }
            // Maximised, the window covers the work area as with any skin.
            EXPECT_EQ(f->BoundsRect(), (TRect{-2, 18, 802, 569}));
            EXPECT_LE(frame->TitleBar()->Height(), work.Height());
            EXPECT_LE(win::SendMessage(f->Handle(), KVOM_GETBORDERWIDTH, 0, 0), work.Width());
            EXPECT_LE(f->Constraints()->MinHeight(), work.Height());
            EXPECT_LE(peak, MaxSkinMemory);
            f->SetWindowState(wsNormal);
            Drain();
            EXPECT_LE(f->Height(), work.Height());
            EXPECT_LE(f->Width(), work.Width());
            f->Free();
            Drain();
        }
    }
}

TEST_F(FormTest, ResizingAndRepaintingLeaveNoDrawingObjectsOrWindowsBehind) {
    for (TkvoUIStyle style : {BlueGlass, FromThemeFile}) {
        TkvoForm* frame = nullptr;
        TForm* f = Host(style, &frame);
        // One round first: whatever is made once is made by then.
        f->SetBounds(100, 80, 410, 310);
        frame->TitleBar()->Repaint();
        Drain();
        const int objects = win::LiveGdiObjects(), contexts = win::LiveDeviceContexts();
        const int windows = win::LiveWindowCount();
        for (int i = 0; i < 1000; ++i) {
            f->SetBounds(100, 80, 400 + i % 50, 300 + i % 30);
            frame->TitleBar()->Repaint();
            Drain();
        }
        EXPECT_EQ(win::LiveGdiObjects(), objects) << style;
        EXPECT_EQ(win::LiveDeviceContexts(), contexts) << style;
        EXPECT_EQ(win::LiveWindowCount(), windows) << style;
        f->Free();
        Drain();
    }
}

} // namespace
