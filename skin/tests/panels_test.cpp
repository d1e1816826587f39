// The picture panel, the group box and the status bar on the headless screen, by their pixels in
// a built-in style and in our skin file.
#include "skin_testing.h"

#include "skin/kvobutton.h"
#include "skin/kvogroupbox.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvostatusbar.h"

using namespace skintest;
using namespace win;

namespace {

class PanelTest : public SkinTest {};

// A picture whose pixel (x, y) is Colour(x, y).
void Fill(TBitmap* Bmp, int W, int H, const std::function<TColor(int, int)>& Colour) {
    Bmp->SetPixelFormat(pf24bit);
    Bmp->SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Bmp->Canvas()->SetPixels(x, y, Colour(x, y));
}

TEST_F(PanelTest, APicturePanelSizesItselfExceptAlongItsAlignment) {
    TForm* f = ShowForm(100, 100, 300, 200);
    auto* top = Make<TkvoImagePanel>(f, 0, 0, 100, 50);
    top->SetAlign(alTop);
    const int width = top->Width();
    top->SetAutoSize(true);
    TPicture pic;
    Fill(pic.Bitmap(), 40, 12, [](int, int) { return clRed; });
    top->SetPicture(&pic);
    EXPECT_EQ(top->Width(), width);
    EXPECT_EQ(top->Height(), 12);

    auto* free = Make<TkvoImagePanel>(f, 10, 100, 100, 50);
    free->SetPicture(&pic);
    EXPECT_EQ(free->Width(), 100);
    free->SetAutoSize(true);
    EXPECT_EQ(free->Width(), 40);
    EXPECT_EQ(free->Height(), 12);
}

TEST_F(PanelTest, DrawStylesAndTransparency) {
    TForm* f = ShowForm(100, 100, 300, 200);
    f->SetColor(clNavy);
    // Tiled from the top-left corner: a 3 x 2 picture with a marked first pixel.
    auto* tiled = Make<TkvoImagePanel>(f, 10, 10, 20, 10);
    TPicture pic;
    Fill(pic.Bitmap(), 3, 2, [](int x, int y) { return x == 0 && y == 0 ? clRed : clLime; });
    tiled->SetPicture(&pic);
    tiled->SetDrawStyle(kvoTile);
    Drain();
    for (auto [x, y] : {std::pair{0, 0}, {3, 2}, {18, 8}, {9, 4}})
        EXPECT_EQ(PixelOf(tiled, x, y), RGB(255, 0, 0)) << x << "," << y;
    EXPECT_EQ(PixelOf(tiled, 19, 9), RGB(0, 255, 0));

    // Normal: unscaled at the corner, the rest in the panel's colour... of nothing: no fill
    // where the picture is not, only the picture.
    auto* normal = Make<TkvoImagePanel>(f, 40, 10, 20, 10);
    normal->SetPicture(&pic);
    Drain();
    EXPECT_EQ(PixelOf(normal, 0, 0), RGB(255, 0, 0));
    // Stretched over the whole panel: the red corner pixel grows.
    auto* stretched = Make<TkvoImagePanel>(f, 70, 10, 30, 20);
    stretched->SetPicture(&pic);
    stretched->SetDrawStyle(kvoStretch);
    Drain();
    EXPECT_EQ(PixelOf(stretched, 9, 9), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(stretched, 29, 19), RGB(0, 255, 0));

    // Without a picture: the panel's colour, or, transparent, the parent's background only.
    auto* plain = Make<TkvoImagePanel>(f, 10, 40, 40, 20);
    plain->SetColor(clYellow);
    auto* clear = Make<TkvoImagePanel>(f, 60, 40, 40, 20);
    clear->SetColor(clYellow);
    clear->SetTransparent(true);
    Drain();
    EXPECT_EQ(PixelOf(plain, 20, 10), RGB(255, 255, 0));
    EXPECT_EQ(PixelOf(clear, 20, 10), RGB(0, 0, 128));

    // A caption in one line, vertically centred, where Alignment puts it.
    plain->SetCaption("Hi");
    plain->SetAlignment(taRightJustify);
    Drain();
    EXPECT_TRUE(ShowsText(plain, RECT{26, 0, 40, 20}));
    EXPECT_FALSE(ShowsText(plain, RECT{0, 0, 20, 20}));
}

// The frame's top line in the client coordinates of a box with the given font.
int TopLine(TkvoGroupBox* Box) {
    return std::abs(Box->Font()->Height()) / 2 + 1;
}

TEST_F(PanelTest, TheGroupBoxFrameLeavesRoomForItsCaption) {
    TForm* f = ShowForm(100, 100, 300, 200);
    f->SetColor(clWhite);
    auto* box = Make<TkvoGroupBox>(f, 10, 10, 185, 105);
    EXPECT_EQ(box->Text(), " ");
    box->SetUIStyle(WinXP);
    EXPECT_EQ(box->BorderColor(), static_cast<TColor>(0x686868));
    EXPECT_EQ(box->Font()->Color(), static_cast<TColor>(0xCF4602));
    const COLORREF border = RGB(0x68, 0x68, 0x68);
    const int y = TopLine(box);

    // No caption: a closed frame.
    Drain();
    for (int x : {0, 1, 2, 50, 184})
        EXPECT_EQ(PixelOf(box, x, y), border) << x;
    EXPECT_EQ(PixelOf(box, 0, 104), border);
    EXPECT_EQ(PixelOf(box, 184, 104), border);

    // "Info": the top line stops 6 pixels past the caption's width.
    box->SetCaption("Info");
    Drain();
    TBitmap measure(1, 1);
    measure.Canvas()->SetFont(box->Font());
    const int tw = measure.Canvas()->TextWidth("Info");
    EXPECT_EQ(PixelOf(box, tw + 7, y), border);
    EXPECT_NE(PixelOf(box, tw + 6, y), border);
    EXPECT_EQ(PixelOf(box, 0, y), border);
    EXPECT_EQ(PixelOf(box, 1, y), border);
    EXPECT_NE(PixelOf(box, 3, y), border);
    // The caption's glyphs, smoothed over the box's white: blue pixels.
    auto blue = [](COLORREF p) { return GetBValue(p) > GetRValue(p) + 0x40; };
    auto grey = [](COLORREF p) {
        return GetRValue(p) == GetGValue(p) && GetGValue(p) == GetBValue(p) && GetRValue(p) < 0xC0;
    };
    EXPECT_TRUE(AnyPixel(box, RECT{5, 0, 5 + tw, y * 2 + 2}, blue));

    // Disabled: the caption greys, the frame keeps its colour.
    box->SetEnabled(false);
    Drain();
    EXPECT_EQ(PixelOf(box, tw + 7, y), border);
    EXPECT_TRUE(AnyPixel(box, RECT{5, 0, 5 + tw, y * 2 + 2}, grey));
    EXPECT_FALSE(AnyPixel(box, RECT{5, 0, 5 + tw, y * 2 + 2}, blue));
}

TEST_F(PanelTest, TheGroupBoxPassesItsStyleToItsChildren) {
    TForm* f = ShowForm(100, 100, 300, 200);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* box = Make<TkvoGroupBox>(f, 10, 10, 200, 150);
    auto* button = Make<TkvoButton>(box, 10, 10);
    auto* check = Make<TkvoCheckBox>(box, 10, 50);
    // The children stand under the caption, inside the frame.
    const int fh = std::abs(box->Font()->Height());
    button->SetAlign(alTop);
    EXPECT_EQ(button->Left(), 3);
    EXPECT_EQ(button->Top(), fh + 5);
    EXPECT_EQ(button->Width(), 200 - 6);

    box->SetFileTheme(skinFile);
    box->SetUIStyle(FromThemeFile);
    EXPECT_EQ(button->UIStyle(), FromThemeFile);
    EXPECT_EQ(button->FileTheme(), skinFile);
    EXPECT_EQ(check->UIStyle(), FromThemeFile);
    EXPECT_EQ(box->BorderColor(), skinFile->GetColor(22));
    EXPECT_EQ(box->Font()->Color(), skinFile->GetColor(23));
    Drain();
    EXPECT_EQ(PixelOf(box, 0, TopLine(box) + 10),
              static_cast<COLORREF>(ColorToRGB(skinFile->GetColor(22))));

    // The skin goes: the box and its children fall back to DeepBlue.
    skinFile->Free();
    EXPECT_EQ(box->UIStyle(), DeepBlue);
    EXPECT_EQ(box->FileTheme(), nullptr);
    EXPECT_EQ(button->UIStyle(), DeepBlue);
    EXPECT_EQ(button->FileTheme(), nullptr);
    EXPECT_EQ(check->UIStyle(), DeepBlue);
    EXPECT_EQ(box->BorderColor(), GetBuiltInThemeColor(DeepBlue, 25));
}

TEST_F(PanelTest, TheStatusBarTakesThePanelColourAndDrawsItsOwnGrip) {
    TForm* f = ShowForm(100, 100, 300, 200);
    f->SetBorderStyle(bsSizeable);
    Drain();
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* bar = new TkvoStatusBar(f);
    bar->SetParent(f);
    bar->Panels()->Add()->SetText("Ready");
    bar->SetUIStyle(Protein);
    Drain();
    EXPECT_EQ(bar->PanelColor(), GetBuiltInThemeColor(Protein, 15));
    const int W = bar->Width(), H = bar->Height();
    const COLORREF grip = GetSysColor(COLOR_INACTIVECAPTION);
    const COLORREF face = static_cast<COLORREF>(ColorToRGB(bar->PanelColor()));
    // The grip's lines in the inactive-caption colour, on the bar's colour.
    EXPECT_EQ(PixelOf(bar, W - 15, H - 1), grip);
    EXPECT_EQ(PixelOf(bar, W - 4, H - 12), grip);
    EXPECT_EQ(PixelOf(bar, W - 12, H - 2), face);
    bar->SetFileTheme(skinFile);
    bar->SetUIStyle(FromThemeFile);
    EXPECT_EQ(bar->PanelColor(), skinFile->GetColor(2));

    // Maximised: no grip lines, and the bar is nowhere for the mouse.
    f->SetWindowState(wsMaximized);
    Drain();
    const int W2 = bar->Width(), H2 = bar->Height();
    EXPECT_EQ(PixelOf(bar, W2 - 14, H2 - 2), static_cast<COLORREF>(ColorToRGB(bar->PanelColor())));
    const POINT p = At(bar, W2 - 5, H2 - 5);
    EXPECT_EQ(SendMessage(bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), 0);
    f->SetWindowState(wsNormal);
    Drain();
    EXPECT_NE(
        SendMessage(bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(At(bar, 5, 5).x, At(bar, 5, 5).y)),
        0);
}

TEST_F(PanelTest, OnADialogTheStatusBarKeepsTheStandardLook) {
    TForm* dialog = ShowForm(420, 100, 300, 200);
    dialog->SetBorderStyle(bsDialog);
    Drain();
    auto* plain = new TStatusBar(dialog);
    plain->SetParent(dialog);
    plain->SetColor(GetBuiltInThemeColor(DeepBlue, 15));
    auto* ours = new TkvoStatusBar(dialog);
    ours->SetParent(dialog);
    ours->SetUIStyle(DeepBlue);
    ours->SetAlign(alTop);
    plain->SetAlign(alBottom);
    Drain();
    // Row by row, the skinned bar on a dialog is the standard one.
    for (int y = 0; y < ours->Height(); ++y)
        for (int x = ours->Width() - 20; x < ours->Width(); ++x)
            ASSERT_EQ(PixelOf(ours, x, y), PixelOf(plain, x, y)) << x << "," << y;
}

} // namespace
