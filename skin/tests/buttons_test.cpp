// The skinned push buttons on the headless screen: clicks and the modal result, auto-repeat,
// keyboard, default and cancel buttons, accelerators, the pictures of each state and style, the
// focus look, glyphs, and the skin component going away.
#include "skin_testing.h"

#include "platform/controls/stdctrls.h"
#include "skin/kvobutton.h"

using namespace skintest;
using namespace win;

namespace {

class ButtonTest : public SkinTest {};

TEST_F(ButtonTest, AClickWritesTheModalResultIntoTheFormBeforeOnClick) {
    // A modal form ends with the clicked button's result.
    TForm* dialog = MakeForm(100, 100, 300, 120);
    auto* close = Make<TkvoButton>(dialog, 10, 10);
    close->SetCaption("Close");
    close->SetModalResult(mrCancel);
    const POINT p = At(close, 10, 10);
    // The click goes in before ShowModal because that call does not return until the dialog ends;
    // its own loop has to find the click waiting.
    screen_->Click(p.x, p.y);
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    dialog->Free();

    // A result of 0 is written too, before OnClick runs.
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* zero = Make<TkvoButton>(f, 10, 10);
    // Starts at -1, which is neither mrNone nor mrOk, so the check below fails if OnClick never
    // ran.
    TModalResult seen = -1;
    int clicks = 0;
    zero->OnClick = [&](TObject*) {
        seen = f->ModalResult();
        ++clicks;
    };
    // The form holds mrOk first, so reading mrNone inside OnClick proves that the button wrote its
    // 0 over it and did so before the handler.
    f->SetModalResult(mrOk);
    SingleClickAt(zero, 10, 10);
    EXPECT_EQ(seen, mrNone);
    EXPECT_EQ(clicks, 1);
    // A double click is two clicks.
    DoubleClickAt(zero, 10, 10);
    // One from the single click and two from the double click.
    EXPECT_EQ(clicks, 3);
}

TEST_F(ButtonTest, HoldingTheMouseRepeatsUntilReleaseOrLeave) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* arrow = Make<TkvoArrowButton>(f, 10, 10, 24, 21);
    EXPECT_EQ(arrow->MouseContinuouslyDownInterval(), 100);
    int repeats = 0, clicks = 0;
    arrow->OnMouseContinuouslyDown = [&](TObject* sender) {
        EXPECT_EQ(sender, arrow);
        ++repeats;
    };
    arrow->OnClick = [&](TObject*) { ++clicks; };

    PressAt(arrow, 5, 5);
    EXPECT_TRUE(arrow->Pressed());
    // 60 ms is short of the 100 ms interval. The three waits that follow bring the total to 360
    // ms, which passes the steps due at 100, 200 and 300, hence three repeats.
    Wait(60);
    EXPECT_EQ(repeats, 0); // the first step comes one interval after the press
    for (int i = 0; i < 3; ++i)
        Wait(100);
    EXPECT_EQ(repeats, 3);
    ReleaseAt(arrow, 5, 5);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(arrow->Pressed());
    // Long enough for five more steps if the repeat were still running after the release.
    Wait(500);
    EXPECT_EQ(repeats, 3);

    // Leaving the button ends the repeat; the release elsewhere is no click.
    clock_.Advance(GetDoubleClickTime() + 1);
    // The clock has moved past the double-click time, so this press begins a new click and is not
    // taken as the second half of a double one.
    PressAt(arrow, 5, 5);
    Wait(100);
    EXPECT_EQ(repeats, 4);
    // The point is given from the button's own corner, and the button is 24 x 21, so (120, 60)
    // lies well outside it.
    MoveAt(arrow, 120, 60);
    Wait(500);
    EXPECT_EQ(repeats, 4);
    ReleaseAt(arrow, 120, 60);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(arrow->Pressed());
}

TEST_F(ButtonTest, KeysClickTheFocusedDefaultAndCancelButtons) {
    TForm* f = ShowForm(100, 100, 400, 120);
    // A plain check box to hold the focus, so that Enter and Escape are not taken by a skinned
    // button and reach the default and cancel ones.
    auto* holder = Make<TCheckBox>(f, 10, 80, 100, 20);
    auto* ok = Make<TkvoButton>(f, 10, 10);
    ok->SetDefault(true);
    auto* cancel = Make<TkvoButton>(f, 100, 10);
    cancel->SetCancel(true);
    auto* other = Make<TkvoButton>(f, 190, 10);
    int okClicks = 0, cancelClicks = 0, otherClicks = 0;
    ok->OnClick = [&](TObject*) { ++okClicks; };
    cancel->OnClick = [&](TObject*) { ++cancelClicks; };
    other->OnClick = [&](TObject*) { ++otherClicks; };

    holder->SetFocus();
    Drain();
    Key(VK_RETURN);
    EXPECT_EQ(okClicks, 1);
    Key(VK_ESCAPE);
    EXPECT_EQ(cancelClicks, 1);
    // With Shift held, Escape is not the cancel key, so the count stays at 1.
    KeyWith(VK_SHIFT, VK_ESCAPE);
    EXPECT_EQ(cancelClicks, 1);

    // A focused skinned button takes Enter from the default one, and Space clicks it on release.
    other->SetFocus();
    Drain();
    Key(VK_RETURN);
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(okClicks, 1);
    // The key goes down and up in separate steps so the state between them can be read: the button
    // looks pressed, but the click has not come yet.
    screen_->KeyDown(VK_SPACE);
    Drain();
    EXPECT_TRUE(other->Pressed());
    EXPECT_EQ(otherClicks, 1);
    screen_->KeyUp(VK_SPACE);
    Drain();
    EXPECT_FALSE(other->Pressed());
    EXPECT_EQ(otherClicks, 2);
}

TEST_F(ButtonTest, AcceleratorsWorkWithAltOrWhileASkinnedButtonHasTheFocus) {
    TForm* f = ShowForm(100, 100, 400, 120);
    auto* holder = Make<TCheckBox>(f, 10, 80, 100, 20);
    auto* play = Make<TkvoButton>(f, 10, 10);
    play->SetCaption("&Play");
    auto* other = Make<TkvoButton>(f, 100, 10);
    other->SetCaption("Other");
    int clicks = 0;
    play->OnClick = [&](TObject*) { ++clicks; };

    holder->SetFocus();
    Drain();
    // With the check box focused a bare letter is not an accelerator; the same letter with Alt
    // (VK_MENU) is.
    Key('P');
    EXPECT_EQ(clicks, 0);
    KeyWith(VK_MENU, 'P');
    EXPECT_EQ(clicks, 1);
    other->SetFocus();
    Drain();
    // The focus is now on a skinned button, which passes the bare letter on to the button whose
    // caption marks it.
    Key('P');
    EXPECT_EQ(clicks, 2);
    // Not while disabled.
    play->SetEnabled(false);
    // The other skinned button still has the focus, so the bare letter would click here if the
    // disabled state did not stop it.
    Key('P');
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, EachStateShowsItsCellInEachStyle) {
    TForm* f = ShowForm(100, 100, 300, 120);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* b = Make<TkvoButton>(f, 10, 10, 80, 27);
    b->SetTabStop(false); // no focus rectangle over the picture
    for (TkvoUIStyle style : {DeepBlue, WinXP, MacOS, FromThemeFile}) {
        b->SetFileTheme(style == FromThemeFile ? skinFile : nullptr);
        b->SetUIStyle(style);
        // The order matters: each step starts from the pointer state the one before left, from
        // away, to over the button, to pressed. The last step leaves the mouse down, and the
        // release after the inner loop lets the next style start unpressed.
        const std::pair<int, std::function<void()>> states[] = {
            {1, [&] { MoveAt(f, 250, 100); }},
            {2, [&] { MoveAt(b, 40, 20); }},
            {3, [&] { PressAt(b, 40, 20); }},
        };
        for (const auto& [cell, enter] : states) {
            SCOPED_TRACE("style " + std::to_string(style) + " cell " + std::to_string(cell));
            enter();
            auto picture = style == FromThemeFile ? SkinCell(skinFile, 15, cell, 3)
                                                  : BuiltInCell(style, 1, cell, 3);
            // The top-left quarter is the picture's, unscaled.
            EXPECT_TRUE(Shows(b, *picture, 0, 0, kvoMaskColor, picture->Width() / 2,
                              picture->Height() / 2));
        }
        ReleaseAt(b, 40, 20);
    }
    // The caption takes the skin's button font colour.
    EXPECT_EQ(b->Font()->Color(), skinFile->GetColor(24));
}

TEST_F(ButtonTest, TheStyleDecidesTransparencyAndTheFocusLook) {
    TForm* f = ShowForm(100, 100, 300, 120);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* b = Make<TkvoButton>(f, 10, 10, 80, 27);
    b->SetCaption("Focus");
    // Switched off by hand first, so the true read after BlueGlass can only come from the style.
    b->SetTransparent(false);
    b->SetUIStyle(BlueGlass);
    EXPECT_TRUE(b->Transparent());
    b->SetUIStyle(DeepBlue);
    EXPECT_FALSE(b->Transparent());
    b->SetFileTheme(skinFile);
    b->SetUIStyle(FromThemeFile);
    EXPECT_TRUE(b->Transparent()); // "SKIN2_BUTTONTRANS"

    // DeepBlue: a dotted rectangle 2 pixels inside the edge; MacOS: a bold caption instead.
    auto rowAt2 = [&] {
        // Columns 4 to 75 of the third row, where the top side of the focus rectangle runs, clear
        // of the button's corners.
        std::vector<COLORREF> row;
        for (int x = 4; x < 76; ++x)
            row.push_back(PixelOf(b, x, 2));
        return row;
    };
    auto darkPixels = [&] {
        int n = 0;
        for (int y = 5; y < 22; ++y)
            for (int x = 10; x < 70; ++x) {
                const COLORREF p = PixelOf(b, x, y);
                // The comparison adds 1 for each pixel whose three channels sum to less than 200
                // of a possible 765. The area counted lies inside the focus rectangle, so it
                // measures the caption's ink and not the dots.
                n += GetRValue(p) + GetGValue(p) + GetBValue(p) < 200;
            }
        return n;
    };
    for (TkvoUIStyle style : {DeepBlue, MacOS}) {
        b->SetUIStyle(style);
        Drain();
        // Both measures are taken unfocused in the same style first, since the styles' own
        // pictures differ and only the change made by the focus counts.
        const auto plainRow = rowAt2();
        const int plainInk = darkPixels();
        b->SetFocus();
        Drain();
        if (style == DeepBlue) {
            EXPECT_NE(rowAt2(), plainRow);
            EXPECT_EQ(darkPixels(), plainInk);
        } else {
            EXPECT_EQ(rowAt2(), plainRow);
            EXPECT_GT(darkPixels(), plainInk);
        }
        // Takes the focus away again; otherwise the next style's plain measures would already
        // include the focus look.
        f->SetActiveControl(nullptr);
        Drain();
    }
}

TEST_F(ButtonTest, AutoSizeTakesTheStylesStrip) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* b = Make<TkvoButton>(f, 10, 10);
    EXPECT_EQ(b->Width(), 80);
    EXPECT_EQ(b->Height(), 27);
    b->SetAutoSize(true);
    // This test gives the button no skin file, so the FromThemeFile row is the size that style has
    // without one. The WinXP row, 18 wide against the 80 it was made with, shows that auto-size
    // shrinks as well as grows.
    const struct {
        TkvoUIStyle style;
        int w, h;
    } sizes[] = {{MacOS, 84, 23},   {WinXP, 18, 21},     {DeepBlue, 74, 21},
                 {Protein, 74, 21}, {BlueGlass, 77, 27}, {FromThemeFile, 24, 21}};
    for (const auto& s : sizes) {
        b->SetUIStyle(s.style);
        b->SetAutoSize(true);
        EXPECT_EQ(b->Width(), s.w) << int(s.style);
        EXPECT_EQ(b->Height(), s.h) << int(s.style);
    }
}

// A glyph of two 16 x 16 images on a magenta ground: a red square, then a blue one.
void TwoImages(TBitmap& glyph) {
    glyph.SetPixelFormat(pf24bit);
    glyph.SetSize(32, 16);
    glyph.Canvas()->Brush()->SetColor(clFuchsia);
    glyph.Canvas()->FillRect(Rect(0, 0, 32, 16));
    glyph.Canvas()->Brush()->SetColor(clRed);
    glyph.Canvas()->FillRect(Rect(3, 3, 13, 13));
    // The second image begins at column 16, so its square starts at 16 + 3 = 19. Both squares are
    // 10 x 10, with 3 pixels of ground on each side.
    glyph.Canvas()->Brush()->SetColor(clBlue);
    glyph.Canvas()->FillRect(Rect(19, 3, 29, 13));
}

TEST_F(ButtonTest, AGlyphOfTwoImagesShowsTheSecondWhenDisabled) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* b = Make<TkvoButton>(f, 10, 10, 100, 30);
    b->SetCaption("Get");
    TBitmap glyph;
    TwoImages(glyph);
    b->SetGlyph(&glyph);
    const RECT all{0, 0, 100, 30};
    Drain();
    // The whole button is searched: red means the first image is drawn, no blue means the second
    // is not drawn beside it, and no magenta means the ground was left out as transparent.
    EXPECT_TRUE(ShowsColour(b, all, RGB(255, 0, 0)));
    EXPECT_FALSE(ShowsColour(b, all, RGB(0, 0, 255)));
    EXPECT_FALSE(ShowsColour(b, all, RGB(255, 0, 255)));
    b->SetEnabled(false);
    Drain();
    EXPECT_TRUE(ShowsColour(b, all, RGB(0, 0, 255)));
    EXPECT_FALSE(ShowsColour(b, all, RGB(255, 0, 0)));

    // Left layout: the glyph, the spacing, then the caption, centred together.
    b->SetEnabled(true);
    Drain();
    // One pixel is enough, as the bitmap is there only to lend a canvas that measures text in the
    // button's font.
    TBitmap measure(1, 1);
    measure.Canvas()->SetFont(b->Font());
    const int tw = measure.Canvas()->TextWidth("Get");
    // 16 is the width of one image and 4 the spacing. If the caption were 20 wide, the group would
    // take 40 and start at (100 - 40) / 2 = 30.
    const int gx = (100 - 16 - tw - 4) / 2;
    // The top-left pixel of the red square, 3 in from the image's corner; a glyph placed one pixel
    // further right or down would show its ground here.
    EXPECT_EQ(PixelOf(b, gx + 3, (30 - 16) / 2 + 3), RGB(255, 0, 0));
}

TEST_F(ButtonTest, AnImageButtonWithOnlyItsNormalPictureShowsItInEveryState) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* b = Make<TkvoImageButton>(f, 10, 10);
    EXPECT_EQ(b->UIStyle(), FromThemeFile);
    b->SetUIStyle(MacOS);
    // The style of an image button is fixed: setting another is ignored.
    EXPECT_EQ(b->UIStyle(), FromThemeFile);
    EXPECT_FALSE(HasPublishedProperty(b, "FileTheme"));
    TPicture picture;
    TBitmap* bmp = picture.Bitmap();
    bmp->SetPixelFormat(pf24bit);
    bmp->SetSize(20, 14);
    // Every pixel gets its own colour, so a picture that is shifted or stretched cannot pass for
    // the right one. The largest values, 19 * 10 = 190 and 13 * 15 = 195, still fit a colour
    // channel.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 20; ++x)
            bmp->Canvas()->SetPixels(x, y, MakeColor(x * 10, y * 15, 100));
    // Auto-size is on before the picture arrives, so it is setting the picture that gives the
    // button its 20 x 14.
    b->SetAutoSize(true);
    b->SetPicNormal(&picture);
    EXPECT_EQ(b->Width(), 20);
    EXPECT_EQ(b->Height(), 14);
    Drain();
    EXPECT_TRUE(Shows(b, *bmp, 0, 0));
    // Hovered, pressed and disabled follow in turn, with no other picture set, and each has to
    // fall back to the normal one.
    MoveAt(b, 5, 5);
    EXPECT_TRUE(Shows(b, *bmp, 0, 0));
    PressAt(b, 5, 5);
    EXPECT_TRUE(Shows(b, *bmp, 0, 0));
    ReleaseAt(b, 5, 5);
    b->SetEnabled(false);
    Drain();
    EXPECT_TRUE(Shows(b, *bmp, 0, 0));
}

TEST_F(ButtonTest, APictureThatCannotBeHadLeavesTheCaption) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* b = Make<TkvoButton>(f, 10, 10, 80, 27);
    b->SetUIStyle(DeepBlue);
    b->SetCaption("Still here");
    // Five bytes are too few for a bitmap's header, so the style's picture is found but cannot be
    // read.
    RegisterResource("DEEPBLUE_BUTTON", rkBitmap, {'B', 'M', 1, 2, 3});
    b->Invalidate();
    Drain();
    EXPECT_TRUE(ShowsText(b, RECT{0, 0, 80, 27}));
    // The broken picture must not stay registered for later tests. The check above is an EXPECT,
    // so this line runs even when it fails.
    UnregisterResource("DEEPBLUE_BUTTON", rkBitmap);
}

TEST_F(ButtonTest, ARemovedSkinLeavesTheButtonsInDeepBlue) {
    TForm* f = ShowForm(100, 100, 300, 120);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* b = Make<TkvoButton>(f, 10, 10);
    auto* a = Make<TkvoArrowButton>(f, 100, 10, 24, 21);
    // Both buttons refer to the skin, but only the first is drawn from it; the second merely holds
    // it while in WinXP.
    for (IkvoFileThemeProperty* c :
         {static_cast<IkvoFileThemeProperty*>(b), static_cast<IkvoFileThemeProperty*>(a)})
        c->SetFileTheme(skinFile);
    b->SetUIStyle(FromThemeFile);
    a->SetUIStyle(WinXP);
    skinFile->Free();
    Drain();
    EXPECT_EQ(b->FileTheme(), nullptr);
    EXPECT_EQ(b->UIStyle(), DeepBlue);
    EXPECT_EQ(a->FileTheme(), nullptr);
    // Even the button that was not using the skin's pictures goes to DeepBlue, because it held a
    // reference to the skin.
    EXPECT_EQ(a->UIStyle(), DeepBlue);
    // The font colour the skin had given the caption goes with it.
    EXPECT_EQ(b->Font()->Color(), clBlack);
}

} // namespace
