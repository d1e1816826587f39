// The shared drawing helpers: cells of a strip, three- and nine-part drawing into small and large
// targets, gradients, turned and recoloured pictures, text shortening, and the style walk.
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"

#include "platform/backend/headless/headless.h"
#include "platform/controls/extctrls.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/draw.h"
#include "platform/vcl/forms.h"
#include "platform/win/windowpos.h"

#include <gtest/gtest.h>

#include <functional>

using namespace skin;
using namespace vcl;

namespace {

// A bitmap whose pixels are Colour(x, y).
TBitmap* Picture(TBitmap& bmp, int w, int h, const std::function<TColor(int, int)>& Colour) {
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.Canvas()->SetPixels(x, y, Colour(x, y));
    return &bmp;
}

// A target canvas filled with one colour.
struct Target {
    TBitmap bmp;
    Target(int w, int h, TColor c = clWhite) {
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(w, h);
        bmp.Canvas()->Brush()->SetColor(c);
        bmp.Canvas()->FillRect(Rect(0, 0, w, h));
    }
    TCanvas* C() { return bmp.Canvas(); }
    TColor At(int x, int y) { return bmp.Canvas()->Pixels(x, y); }
};

class Helpers : public ::testing::Test {
protected:
    headless::Screen screen_;
};

TEST_F(Helpers, CellsOfAStrip) {
    TBitmap strip;
    Picture(strip, 74, 3, [](int x, int) { return MakeColor(x, 0, 0); });
    TBitmap cell;
    const std::pair<int, int> firstColumn[] = {{1, 0}, {2, 24}, {3, 50}};
    for (auto [index, column] : firstColumn) {
        GetBitmapCell(&strip, &cell, index, 3);
        EXPECT_EQ(cell.Width(), 24);
        EXPECT_EQ(cell.Height(), 3);
        EXPECT_EQ(cell.Canvas()->Pixels(0, 1), MakeColor(column, 0, 0)) << index;
        EXPECT_EQ(cell.Canvas()->Pixels(23, 1), MakeColor(column + 23, 0, 0)) << index;
    }
    // No strip, no cells: an empty target, never a fault.
    for (auto [index, count] : {std::pair{0, 3}, {4, 3}, {1, 0}, {1, 75}}) {
        cell.SetSize(5, 5);
        GetBitmapCell(&strip, &cell, index, count);
        EXPECT_TRUE(cell.Empty()) << index << " of " << count;
    }
    TBitmap empty;
    cell.SetSize(5, 5);
    GetBitmapCell(&empty, &cell, 1, 3);
    EXPECT_TRUE(cell.Empty());
    GetBitmapCell(nullptr, &cell, 1, 3);
    GetBitmapCell(&strip, nullptr, 1, 3);
}

// Three 10 x 4 cells: red, green with a magenta middle column, blue.
TBitmap* ThreeCells(TBitmap& bmp) {
    return Picture(bmp, 30, 4, [](int x, int) {
        if (x < 10)
            return clRed;
        if (x < 20)
            return x == 15 ? kvoMaskColor : clLime;
        return clBlue;
    });
}

TEST_F(Helpers, ThreePartDrawing) {
    TBitmap strip;
    ThreeCells(strip);
    {
        // Narrower than a cell: the left end of cell 1 only.
        Target t(40, 10);
        DrawThreePartGraphic(&strip, t.C(), Rect(2, 3, 8, 9), false, clYellow, true);
        EXPECT_EQ(t.At(2, 3), clRed);
        EXPECT_EQ(t.At(7, 6), clRed);
        EXPECT_EQ(t.At(8, 3), clWhite);
        EXPECT_EQ(t.At(2, 7), clWhite); // the cell is 4 high
    }
    {
        // Wide: the ends unscaled, the middle stretched on the fill colour.
        Target t(60, 10);
        DrawThreePartGraphic(&strip, t.C(), Rect(0, 0, 60, 4), false, clYellow, true);
        EXPECT_EQ(t.At(0, 0), clRed);
        EXPECT_EQ(t.At(9, 0), clRed);
        EXPECT_EQ(t.At(50, 0), clBlue);
        EXPECT_EQ(t.At(59, 3), clBlue);
        EXPECT_EQ(t.At(12, 0), clLime);
        int fill = 0;
        for (int x = 10; x < 50; ++x)
            fill += t.At(x, 1) == clYellow;
        EXPECT_EQ(fill, 4); // one column of ten, stretched four times
    }
    {
        // Opaque: the magenta column shows; a negative size draws nothing.
        Target t(60, 10);
        DrawThreePartBitmap(&strip, t.C(), Rect(0, 0, 30, 4), false, 0);
        EXPECT_EQ(t.At(15, 0), kvoMaskColor);
        Target u(60, 10);
        DrawThreePartBitmap(&strip, u.C(), Rect(0, 0, 30, 4), true, kvoMaskColor);
        EXPECT_EQ(u.At(15, 0), clWhite);
        EXPECT_EQ(u.At(14, 0), clLime);
        Target v(60, 10);
        DrawThreePartBitmap(&strip, v.C(), Rect(40, 0, 10, 4), false, 0);
        DrawThreePartGraphic(&strip, v.C(), Rect(0, 8, 30, 2), false, clYellow, true);
        TBitmap none;
        DrawThreePartBitmap(&none, v.C(), Rect(0, 0, 30, 4), false, 0);
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(v.At(x, 0), clWhite) << x;
    }
}

// A 21 x 21 picture in four quadrants, each a colour of its own, with a magenta pixel in the
// top-left corner. (Skin pictures have odd sizes: their edges are the one middle row and column.)
TBitmap* Quadrants(TBitmap& bmp) {
    return Picture(bmp, 21, 21, [](int x, int y) {
        if (x == 0 && y == 0)
            return kvoMaskColor;
        return x < 10 ? (y < 10 ? clRed : clLime) : (y < 10 ? clBlue : clYellow);
    });
}

TEST_F(Helpers, NinePartDrawingFillsALargeTarget) {
    TBitmap pic;
    Quadrants(pic);
    Target t(100, 60);
    DrawNinePartBitmap(&pic, t.C(), Rect(0, 0, 100, 60), false);
    EXPECT_EQ(t.At(0, 0), kvoMaskColor); // corners are opaque unless masked
    EXPECT_EQ(t.At(9, 9), clRed);
    EXPECT_EQ(t.At(99, 0), clBlue);
    EXPECT_EQ(t.At(0, 59), clLime);
    EXPECT_EQ(t.At(99, 59), clYellow);
    // Every pixel is covered by some piece.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_NE(t.At(x, y), clWhite) << x << "," << y;

    Target m(100, 60);
    DrawNinePartBitmap(&pic, m.C(), Rect(0, 0, 100, 60), true);
    EXPECT_EQ(m.At(0, 0), clWhite);
    EXPECT_EQ(m.At(1, 0), clRed);
}

TEST_F(Helpers, NinePartDrawingCutsItsCornersForASmallTarget) {
    TBitmap pic;
    Quadrants(pic);
    // 10 x 8 is less than twice a corner: the corners are cut to half the target.
    Target t(30, 30);
    DrawNinePartBitmap(&pic, t.C(), Rect(0, 0, 10, 8), false);
    EXPECT_EQ(t.At(4, 3), clRed);    // top-left, 5 x 4
    EXPECT_EQ(t.At(9, 0), clBlue);   // top-right, 4 x 4
    EXPECT_EQ(t.At(0, 7), clLime);   // bottom-left, 5 x 3
    EXPECT_EQ(t.At(9, 7), clYellow); // bottom-right, 4 x 3
    EXPECT_EQ(t.At(10, 0), clWhite);
    EXPECT_EQ(t.At(0, 8), clWhite);
    // No area, or no picture: nothing at all.
    Target u(30, 30);
    DrawNinePartBitmap(&pic, u.C(), Rect(0, 0, -5, 10), false);
    DrawNinePartBitmap(&pic, u.C(), Rect(0, 0, 10, 0), false);
    TBitmap none;
    DrawNinePartBitmap(&none, u.C(), Rect(0, 0, 20, 20), false);
    DrawNinePartBitmap(nullptr, u.C(), Rect(0, 0, 20, 20), false);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(u.At(x, y), clWhite);
}

TEST_F(Helpers, Gradients) {
    const TColor from = MakeColor(0, 100, 200), to = MakeColor(100, 0, 0);
    {
        Target t(4, 4);
        DrawVerticalGradient(t.C(), Rect(0, 1, 4, 3), from, to);
        EXPECT_EQ(t.At(0, 0), clWhite);
        EXPECT_EQ(t.At(0, 1), from);
        EXPECT_EQ(t.At(3, 2), to);
        EXPECT_EQ(t.At(0, 3), clWhite);
    }
    {
        Target t(4, 4);
        DrawVerticalGradient(t.C(), Rect(0, 2, 4, 2), from, to);
        DrawHorizontalGradient(t.C(), Rect(3, 0, 1, 4), from, to);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(t.At(x, y), clWhite);
    }
    {
        // Ten lines: line y gets From + trunc((To - From) / 10 * (y - 1)) per channel; the
        // columns of the horizontal one lag by nothing.
        Target t(10, 10);
        DrawVerticalGradient(t.C(), Rect(0, 0, 10, 10), from, to);
        EXPECT_EQ(t.At(0, 5), MakeColor(40, 60, 120));
        EXPECT_EQ(t.At(0, 9), to);
        DrawHorizontalGradient(t.C(), Rect(0, 0, 10, 10), from, to);
        EXPECT_EQ(t.At(5, 0), MakeColor(50, 50, 100));
        EXPECT_EQ(t.At(0, 3), from);
    }
}

TEST_F(Helpers, TurnedAndRecolouredPictures) {
    // A 3 x 2 picture: pixel (x, y) is MakeColor(x, y, 7).
    auto make = [](TBitmap& b) {
        Picture(b, 3, 2, [](int x, int y) { return MakeColor(x, y, 7); });
    };
    TBitmap a, b, c;
    make(a);
    make(b);
    make(c);
    RotateBitmap90(&a);
    ASSERT_EQ(a.Width(), 2);
    ASSERT_EQ(a.Height(), 3);
    EXPECT_EQ(a.Canvas()->Pixels(1, 2), MakeColor(0, 1, 7)); // (x, y) -> (y, W - 1 - x)
    RotateBitmap180(&b);
    EXPECT_EQ(b.Canvas()->Pixels(2, 1), MakeColor(0, 0, 7));
    EXPECT_EQ(b.Canvas()->Pixels(0, 1), MakeColor(2, 0, 7));
    RotateBitmap270(&c);
    ASSERT_EQ(c.Width(), 2);
    EXPECT_EQ(c.Canvas()->Pixels(0, 2), MakeColor(2, 1, 7)); // (x, y) -> (H - 1 - y, x)

    TBitmap d;
    Picture(d, 4, 1, [](int x, int) { return x % 2 ? kvoMaskColor : clBlue; });
    ReplaceBitmapColor(&d, kvoMaskColor, clLime);
    EXPECT_EQ(d.PixelFormat(), pf24bit);
    EXPECT_EQ(d.Canvas()->Pixels(1, 0), clLime);
    EXPECT_EQ(d.Canvas()->Pixels(2, 0), clBlue);
    TBitmap none;
    RotateBitmap90(&none);
    ReplaceBitmapColor(nullptr, 0, 0);
}

TEST_F(Helpers, TilingStartsAtTheCanvasOrigin) {
    TBitmap tile;
    Picture(tile, 3, 2, [](int x, int y) { return x == 0 && y == 0 ? clRed : clBlue; });
    Target t(10, 10);
    TilePicture(t.C(), &tile, Rect(4, 4, 8, 8));
    // Columns while x < 3 + 4, rows while y < 2 + 4: the grid need not cover the rectangle.
    EXPECT_EQ(t.At(0, 0), clRed);
    EXPECT_EQ(t.At(3, 2), clRed);
    EXPECT_EQ(t.At(6, 4), clRed);
    EXPECT_EQ(t.At(8, 5), clBlue);
    EXPECT_EQ(t.At(6, 6), clWhite);
}

TEST_F(Helpers, ShortensTextToTheLongestBeginningThatFits) {
    Target t(10, 10);
    TCanvas* c = t.C();
    c->Font()->SetName("Tahoma");
    c->Font()->SetSize(8);
    const std::string text = "Downloading the video page";
    EXPECT_EQ(ShortenTextToWidth(c, text, c->TextWidth(text)), text);
    for (int width : {40, 60, 100, c->TextWidth(text) - 1}) {
        const std::string s = ShortenTextToWidth(c, text, width);
        ASSERT_GT(s.size(), 3u);
        ASSERT_EQ(s.substr(s.size() - 3), "...");
        const std::string kept = s.substr(0, s.size() - 3);
        EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
        EXPECT_LE(c->TextWidth(s), width) << s;
        // One character more no longer fits.
        EXPECT_GT(c->TextWidth(text.substr(0, kept.size() + 1) + "..."), width) << s;
    }
    EXPECT_EQ(ShortenTextToWidth(c, text, 2), "D...");
    // Characters are kept whole.
    EXPECT_EQ(ShortenTextToWidth(c, "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 2), "\xC3\xA9...");
    EXPECT_EQ(ShortenTextToWidth(c, "W", 1), "W");
}

TEST_F(Helpers, Geometry) {
    const TRect r = Rect(10, 20, 30, 40);
    EXPECT_TRUE(PtInRectInclusive(TPoint{30, 40}, r));
    EXPECT_TRUE(PtInRectInclusive(TPoint{10, 20}, r));
    EXPECT_FALSE(PtInRectInclusive(TPoint{31, 40}, r));
    EXPECT_FALSE(PtInRectInclusive(TPoint{10, 19}, r));
    int R = 0, G = 0, B = 0;
    SplitColor(MakeColor(1, 2, 3), R, G, B);
    EXPECT_EQ(R * 100 + G * 10 + B, 123);
    EXPECT_EQ(PCharToString(nullptr), "");
    EXPECT_EQ(GetWorkAreaRect().Width(), 1024);
}

TEST_F(Helpers, WindowInformationOnASystemThatLacksIt) {
    win::SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof(sbi);
    win::COMBOBOXINFO cbi{};
    cbi.cbSize = sizeof(cbi);
    std::vector<std::string> asked;
    SetWindowInfoResolver([&](std::string_view name) -> void* {
        asked.emplace_back(name);
        return name == "GetScrollBarInfo" ? reinterpret_cast<void*>(&win::GetScrollBarInfo)
                                          : nullptr;
    });
    EXPECT_EQ(SafeGetComboBoxInfo(nullptr, &cbi), 0);
    // From then on the other is unavailable too, though it could be found.
    EXPECT_EQ(SafeGetScrollBarInfo(nullptr, win::OBJID_VSCROLL, &sbi), 0);
    EXPECT_EQ(asked, std::vector<std::string>{"GetComboBoxInfo"});
    SetWindowInfoResolver(nullptr);
}

// Children with both properties, with only the style, and with neither.
class Styled : public TCustomControl, public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    using TCustomControl::TCustomControl;
    TkvoUIStyle UIStyle() const override { return style; }
    void SetUIStyle(TkvoUIStyle v) override {
        style = v;
        order += "S";
    }
    TkvoFileTheme* FileTheme() const override { return theme; }
    void SetFileTheme(TkvoFileTheme* v) override {
        theme = v;
        order += "T";
    }
    TkvoUIStyle style = DeepBlue;
    TkvoFileTheme* theme = nullptr;
    std::string order;
};

class StyleOnly : public TCustomControl, public IkvoUIStyleProperty {
public:
    using TCustomControl::TCustomControl;
    TkvoUIStyle UIStyle() const override { return style; }
    void SetUIStyle(TkvoUIStyle v) override { style = v; }
    TkvoUIStyle style = DeepBlue;
};

TEST_F(Helpers, TheStyleWalkReachesChildrenWithBothProperties) {
    TApplication app(nullptr);
    auto* form = NewForm<TForm>(&app);
    auto* box = new TPanel(form);
    box->SetParent(form);
    auto* both = new Styled(form);
    both->SetParent(box);
    auto* grandchild = new Styled(form);
    grandchild->SetParent(both);
    auto* styleOnly = new StyleOnly(form);
    styleOnly->SetParent(box);
    TkvoFileTheme theme(nullptr);
    ContainerApplyUIStyle(box, WinXP, &theme);
    EXPECT_EQ(both->style, WinXP);
    EXPECT_EQ(both->theme, &theme);
    EXPECT_EQ(both->order, "TS");
    EXPECT_EQ(grandchild->order, "");
    EXPECT_EQ(styleOnly->style, DeepBlue);
    EXPECT_TRUE(HasPublishedProperty(styleOnly, "UIStyle"));
    EXPECT_FALSE(HasPublishedProperty(styleOnly, "FileTheme"));
    EXPECT_FALSE(HasPublishedProperty(both, "Caption"));
    form->Free();
}

TEST_F(Helpers, TheParentsBackgroundUnderAControl) {
    TApplication app(nullptr);
    auto* form = NewForm<TForm>(&app);
    form->SetBounds(0, 0, 200, 200);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 200, 200);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clNavy);
    panel->SetCaption("");
    auto* child = new TPanel(form);
    child->SetParent(panel);
    child->SetBounds(50, 60, 30, 20);
    form->Show();
    // Something the parent paints: a mark at (52, 61) of the panel, under the child's (2, 1).
    panel->WindowProc = [panel, old = panel->WindowProc](TMessage& m) {
        old(m);
        if (m.Msg == win::WM_PAINT && m.WParam)
            win::SetPixel(reinterpret_cast<win::HDC>(m.WParam), 52, 61, win::RGB(255, 0, 0));
    };
    Target t(30, 20, clWhite);
    DrawParentBackground(t.C(), child);
    EXPECT_EQ(t.At(0, 0), clNavy);
    EXPECT_EQ(t.At(2, 1), clRed);
    EXPECT_EQ(t.At(29, 19), clNavy);
    Target none(5, 5, clWhite);
    DrawParentBackground(none.C(), form);
    EXPECT_EQ(none.At(0, 0), clWhite);
    form->Free();
}

TEST_F(Helpers, WhichFormCountsAsActive) {
    TApplication app(nullptr);
    // Without a main form, the form's own flag.
    auto* lone = NewForm<TForm>(&app);
    lone->Show();
    sys::ProcessMessages();
    EXPECT_EQ(IsFormActive(lone), lone->Active());
    EXPECT_FALSE(IsFormActive(nullptr));
    lone->Free();

    TForm* main = nullptr;
    app.CreateForm(main);
    main->Show();
    auto* other = NewForm<TForm>(&app);
    other->Show();
    sys::ProcessMessages();
    ASSERT_TRUE(app.Active());
    EXPECT_TRUE(IsFormActive(main)); // the main form counts while the program is active
    EXPECT_TRUE(IsFormActive(nullptr));
    EXPECT_TRUE(IsFormActive(other));
    main->SetFocus();
    sys::ProcessMessages();
    EXPECT_FALSE(IsFormActive(other));
    other->Free();
    main->Free();
}

TEST_F(Helpers, AFrameRoundAControlsWholeWindow) {
    TApplication app(nullptr);
    auto* form = NewForm<TForm>(&app);
    form->SetBounds(0, 0, 200, 200);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(20, 20, 60, 40);
    panel->SetBorderStyle(bsSingle);
    form->Show();
    sys::ProcessMessages();
    win::RECT r{};
    win::GetWindowRect(panel->Handle(), &r);
    DrawControlBorder(panel, clRed, clBlue, true);
    EXPECT_EQ(screen_.Pixel(r.left, r.top), win::RGB(255, 0, 0));
    EXPECT_EQ(screen_.Pixel(r.right - 1, r.bottom - 1), win::RGB(255, 0, 0));
    EXPECT_EQ(screen_.Pixel(r.left + 1, r.top + 1), win::RGB(0, 0, 255));
    EXPECT_EQ(screen_.Pixel(r.right - 2, r.top + 20), win::RGB(0, 0, 255));
    EXPECT_NE(screen_.Pixel(r.left + 2, r.top + 2), win::RGB(0, 0, 255));
    form->Free();
}

} // namespace
