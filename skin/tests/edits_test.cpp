// The skinned edit, spin edit and combo box on the headless screen: frames by their pixels in the
// built-in styles and our skin file, the spin edit's values, beeps and button pair, and the combo
// box's button, arrow and the frame round its open list.
#include "skin_testing.h"

#include "platform/controls/editwnd.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"

#include <climits>

using namespace skintest;
using namespace win;

namespace {

// Reads single pixels of live controls and compares them with the colours of the style or skin
// file, and drives values through clicks, keys and changes of focus. Drain comes between a change
// and the reading of pixels, so that pending messages and painting are done first. PixelOf counts
// from the client area, so negative coordinates reach an edit's frame, while the combo box's open
// list is a window of its own and is read in screen coordinates. Controls made in a loop are freed
// before the next takes the same place.
class EditTest : public SkinTest {};

// A TColor can name a system colour instead of holding RGB values; ColorToRGB resolves it so that
// it can be compared with a pixel.
COLORREF Ref(TColor c) {
    return static_cast<COLORREF>(ColorToRGB(c));
}

// Within a few steps a channel (a picture stretched smoothly).
bool Near(COLORREF a, COLORREF b) {
    // The channels are bytes, but the subtraction is done in int, so a negative difference does
    // not wrap. Values of 100 and 115 are near, 100 and 116 are not.
    return std::abs(GetRValue(a) - GetRValue(b)) < 16 &&
           std::abs(GetGValue(a) - GetGValue(b)) < 16 && std::abs(GetBValue(a) - GetBValue(b)) < 16;
}

TEST_F(EditTest, TheEditHasAFlatFrameAndTakesTyping) {
    TForm* f = ShowForm(50, 50, 400, 300);
    TkvoFileTheme* skin = OurSkin(f);
    for (TkvoUIStyle style : {MacOS, WinXP, DeepBlue, Protein, BlueGlass, FromThemeFile}) {
        auto* edit = Make<TkvoEdit>(f, 20, 20, 150, 21);
        // The skin is set for the built-in styles too, which shows that the style chooses the
        // colours and not the mere presence of a skin.
        edit->SetFileTheme(skin);
        edit->SetUIStyle(style);
        Drain();
        const TColor border =
            style == FromThemeFile ? skin->GetColor(22) : GetBuiltInThemeColor(style, 25);
        EXPECT_EQ(edit->BorderColor(), border);
        EXPECT_EQ(edit->BorderStyle(), bsNone);
        // The frame takes two pixels on each side: 150 - 4 = 146 across and 21 - 4 = 17 down. In
        // client coordinates its outer ring is therefore at -2 and 147 across, and at -2 and 18
        // down.
        EXPECT_EQ(edit->ClientWidth(), 146);
        for (auto [x, y] : {std::pair{-2, 5}, {147, 5}, {40, -2}, {40, 18}})
            EXPECT_EQ(PixelOf(edit, x, y), Ref(border)) << int(style) << " " << x << "," << y;
        // The inner ring, between the border and the client area, has the edit's own colour.
        EXPECT_EQ(PixelOf(edit, -1, 5), Ref(edit->Color()));
        edit->Free();
    }
    // No style is assigned to this one, so its border shows that DeepBlue is the default, and that
    // focus and typing leave the frame in place.
    auto* edit = Make<TkvoEdit>(f, 20, 20, 150, 21);
    edit->SetFocus();
    Type("Tarnwick");
    EXPECT_EQ(edit->Text(), "Tarnwick");
    EXPECT_EQ(PixelOf(edit, -2, 5), Ref(GetBuiltInThemeColor(DeepBlue, 25)));
}

TEST_F(EditTest, SpinEditValuesStepsAndBeeps) {
    TForm* f = ShowForm(50, 50, 400, 300);
    // Gives the focus somewhere to go when a case leaves the spin edit.
    auto* other = Make<TkvoEdit>(f, 20, 100, 100, 21);
    struct Case {
        const char* what;
        int min, max, increment;
        const char* text;
        std::function<void(TkvoSpinEdit*)> act;
        const char* after;
        int beeps;
    };
    // Click is called on the button itself, so a case makes one step with no mouse and no repeat
    // timer involved.
    auto up = [](TkvoSpinEdit* e) { e->Button()->UpButton()->Click(); };
    auto down = [](TkvoSpinEdit* e) { e->Button()->DownButton()->Click(); };
    // The key is captured by value because the action runs later, after this call has returned.
    auto key = [this](UINT vk) {
        return [this, vk](TkvoSpinEdit* e) {
            e->SetFocus();
            Key(vk);
        };
    };
    auto type = [this](const char* text) {
        return [this, text](TkvoSpinEdit* e) {
            e->SetFocus();
            // The caret goes behind the text, so typing -2 after 1 gives 1-2 and not -21.
            e->SetSelStart(static_cast<int>(e->Text().size()));
            Type(text);
        };
    };
    // The text is brought within the limits when the focus leaves: with limits 0 and 10, 12
    // becomes 10, while abc stays as it is.
    auto leave = [&](TkvoSpinEdit* e) {
        e->SetFocus();
        Drain();
        other->SetFocus();
        Drain();
    };
    // A step stops at the limits and at the ends of int: with a maximum of 4, 4 + 1 stays 4, and
    // 2147483640 + 10 becomes 2147483647. A text that does not fit an int counts as MinValue, so
    // with 3 to 9, abc goes up to 3 + 1 = 4, and 99999999999 goes down to 3 - 1 = 2, which is
    // raised to 3.
    const Case cases[] = {
        {"up at the top", 1, 4, 1, "4", up, "4", 0},
        {"down", 1, 4, 1, "4", down, "3", 0},
        {"no limits when equal", 0, 0, 1, "7", up, "8", 0},
        {"no limits below", 0, 0, 1, "-3", down, "-4", 0},
        {"the increment", 0, 100, 5, "20", up, "25", 0},
        {"the up key", 0, 10, 1, "3", key(VK_UP), "4", 0},
        {"the down key", 0, 10, 1, "3", key(VK_DOWN), "2", 0},
        {"saturated at the top", 0, 0, 10, "2147483640", up, "2147483647", 0},
        {"saturated at the bottom", 0, 0, 10, "-2147483640", down, "-2147483648", 0},
        {"a text that is no number steps from MinValue", 3, 9, 1, "abc", up, "4", 0},
        {"out of the integers: MinValue", 3, 9, 1, "99999999999", down, "3", 0},
        {"leaving keeps a text that is no number", 3, 9, 1, "abc", leave, "abc", 0},
        {"leaving clamps", 0, 10, 1, "12", leave, "10", 0},
        {"digits and minus are typed", 0, 0, 1, "1", type("-2"), "1-2", 0},
        {"other characters beep", 0, 0, 1, "1", type("+a."), "1", 3},
        {"Enter beeps and breaks no line", 0, 0, 1, "1", key(VK_RETURN), "1", 1},
    };
    for (const Case& c : cases) {
        auto* e = Make<TkvoSpinEdit>(f, 20, 20, 80, 21);
        e->SetMinValue(c.min);
        e->SetMaxValue(c.max);
        e->SetIncrement(c.increment);
        e->SetText(c.text);
        // The screen's count runs on from case to case, so the difference is what counts. It is
        // read after the setup, which leaves any beep from SetText out.
        const int before = screen_->Beeps();
        c.act(e);
        Drain();
        EXPECT_EQ(e->Text(), c.after) << c.what;
        EXPECT_EQ(screen_->Beeps() - before, c.beeps) << c.what;
        e->Free();
        Drain();
    }
    auto* e = Make<TkvoSpinEdit>(f, 20, 20, 80, 21);
    EXPECT_EQ(e->Text(), "0");
    EXPECT_EQ(e->Value(), 0);
    e->SetValue(42);
    EXPECT_EQ(e->Text(), "42");

    // Read-only: the arrows and arrow keys only beep.
    e->SetReadOnly(true);
    int before = screen_->Beeps();
    e->Button()->UpButton()->Click();
    e->SetFocus();
    Key(VK_DOWN);
    EXPECT_EQ(e->Text(), "42");
    EXPECT_EQ(screen_->Beeps() - before, 2);
    // EditorEnabled off: a typed digit beeps, pasting and cutting do nothing, the arrows step.
    e->SetReadOnly(false);
    e->SetEditorEnabled(false);
    before = screen_->Beeps();
    // With the whole text selected, a digit that got through would replace 42 and leave 7.
    e->SelectAll();
    Type("7");
    EXPECT_EQ(e->Text(), "42");
    EXPECT_EQ(screen_->Beeps() - before, 1);
    // Selected again so that the cut has something to take; if it worked, the text would be empty.
    e->SelectAll();
    SendMessage(e->Handle(), WM_CUT, 0, 0);
    EXPECT_EQ(e->Text(), "42");
    e->Button()->DownButton()->Click();
    EXPECT_EQ(e->Text(), "41");
}

TEST_F(EditTest, TheSpinButtonsSizeAndRepeat) {
    TForm* f = ShowForm(50, 50, 400, 300);
    auto* pair = Make<TkvoSpinButtons>(f, 10, 10);
    EXPECT_EQ(pair->Width(), 20);
    EXPECT_EQ(pair->Height(), 25);
    // A width of 10 is raised to 15. In the height of 30 the up button covers rows 0 to 15 and the
    // down button rows 15 to 29, so they share row 15.
    pair->SetBounds(10, 10, 10, 30);
    EXPECT_EQ(pair->Width(), 15);
    EXPECT_EQ(pair->UpButton()->BoundsRect(), Bounds(0, 0, 15, 16));
    EXPECT_EQ(pair->DownButton()->BoundsRect(), Bounds(0, 15, 15, 15));
    EXPECT_EQ(pair->UpButton()->Arrow(), kvoUp);
    EXPECT_EQ(pair->DownButton()->Arrow(), kvoDown);
    // The style goes to both buttons; the pair reads the up button's.
    pair->SetUIStyle(WinXP);
    EXPECT_EQ(pair->DownButton()->UIStyle(), WinXP);
    EXPECT_EQ(pair->UIStyle(), WinXP);

    // Held: a step 400 ms after the press and every 400 ms after, and one for the click.
    int ups = 0;
    pair->OnUpClick = [&](TObject* sender) {
        EXPECT_EQ(sender, pair);
        ++ups;
    };
    MoveAt(f, 300, 250);
    PressAt(pair->UpButton(), 5, 5);
    // Held for 900 ms: steps at 400 and 800, then the click on release, 3 in all.
    for (int i = 0; i < 9; ++i)
        Wait(100);
    ReleaseAt(pair->UpButton(), 5, 5);
    EXPECT_EQ(ups, 3);

    // In the spin edit: flush with the client area's right edge and as tall as it; typed text
    // never runs under it.
    auto* e = Make<TkvoSpinEdit>(f, 20, 100, 90, 25);
    // The edit's frame takes 4 pixels each way, leaving a client area of 86 x 21, and the pair
    // fills its last 15 columns, from 71.
    EXPECT_EQ(e->Button()->BoundsRect(), Bounds(90 - 15 - 4, 0, 15, 21));
    RECT r{};
    SendMessage(e->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // The text area ends at 69, two pixels before the button pair at 71.
    EXPECT_EQ(r.right, 86 - 15 - 2);
    e->SetFocus();
    e->SetText("");
    Type("12345678901234567890");
    // Fails when both signs come together: text found on the pair and a black pixel near its left
    // edge.
    EXPECT_FALSE(ShowsText(e->Button(), RECT{0, 0, 15, 21}) &&
                 PixelOf(e->Button(), 1, 10) == RGB(0, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// The combo box

TEST_F(EditTest, TheComboBoxDrawsItsFrameButtonAndArrow) {
    TForm* f = ShowForm(50, 50, 400, 300);
    f->SetColor(RGB(10, 20, 30));
    TkvoFileTheme* skin = OurSkin(f);
    for (TkvoUIStyle style : {MacOS, WinXP, DeepBlue, FromThemeFile}) {
        auto* c = Make<TkvoComboBox>(f, 20, 20, 120, 21);
        c->SetStyle(csDropDownList);
        c->Items()->Add("MP4");
        c->SetFileTheme(skin);
        c->SetUIStyle(style);
        Drain();
        COMBOBOXINFO info;
        ASSERT_TRUE(SafeGetComboBoxInfo(c->Handle(), &info));
        // The skin and the built-in styles number their colours differently: the border is 22 in
        // the skin and 25 in a style, the button 21 and 15.
        const TColor border =
            style == FromThemeFile ? skin->GetColor(22) : GetBuiltInThemeColor(style, 25);
        EXPECT_EQ(c->BorderColor(), border);
        EXPECT_EQ(c->ButtonColor(),
                  style == FromThemeFile ? skin->GetColor(21) : GetBuiltInThemeColor(style, 15));
        EXPECT_EQ(PixelOf(c, 0, 10), Ref(border)) << int(style);
        EXPECT_EQ(PixelOf(c, 1, 10), Ref(c->Color())) << int(style);
        const RECT& R = info.rcButton;
        // X lies three pixels left of the button's middle, so X + 3 is the arrow's middle column.
        // In a button 17 wide, X is R.left + 5 and the middle R.left + 8.
        const int X = R.left + (R.right - R.left) / 2 - 3, Y = (R.bottom - R.top) / 2;
        if (style == DeepBlue || style == FromThemeFile) {
            // These two styles paint the button plainly: a line in the border colour at its left,
            // then the button colour.
            EXPECT_EQ(PixelOf(c, R.left, Y), Ref(border));
            EXPECT_EQ(PixelOf(c, R.left + 2, R.top + 2), Ref(c->ButtonColor()));
        } else {
            // The same offset, (2, 2), is read from the picture and from the button. Stretching
            // blends neighbouring pixels, hence Near and not an exact match.
            TBitmap picture;
            picture.LoadFromResourceName(style == MacOS ? "MACOS_COMBOBOX_BUTTON"
                                                        : "WINXP_COMBOBOX_BUTTON");
            // The button's picture, stretched smoothly over the button.
            EXPECT_TRUE(
                Near(PixelOf(c, R.left + 2, R.top + 2), Ref(picture.Canvas()->Pixels(2, 2))))
                << int(style);
        }
        // The arrow: every style but WinXP, in ArrowColor (black).
        if (style != WinXP) {
            EXPECT_EQ(PixelOf(c, X + 3, Y + 1), RGB(0, 0, 0)) << int(style);
        }
        c->Free();
    }

    // Disabled: the arrow is engraved, grey over a white copy one pixel lower right.
    auto* c = Make<TkvoComboBox>(f, 20, 20, 120, 21);
    c->SetStyle(csDropDownList);
    // Red sets the enabled arrow apart from the default black and from the grey of a disabled one.
    c->SetArrowColor(clRed);
    COMBOBOXINFO info;
    SafeGetComboBoxInfo(c->Handle(), &info);
    const RECT& R = info.rcButton;
    const int X = R.left + (R.right - R.left) / 2 - 3, Y = (R.bottom - R.top) / 2;
    Drain();
    EXPECT_EQ(PixelOf(c, X + 3, Y + 1), RGB(255, 0, 0));
    c->SetEnabled(false);
    Drain();
    EXPECT_EQ(PixelOf(c, X + 3, Y + 1), RGB(128, 128, 128));
    // Right of the middle column, the white copy shows past the grey arrow.
    EXPECT_EQ(PixelOf(c, X + 6, Y + 1), RGB(255, 255, 255));
    // A style sets ArrowColor back to black.
    c->SetUIStyle(Protein);
    // A colour of one's own therefore has to be set after the style, or it is lost.
    EXPECT_EQ(c->ArrowColor(), clBlack);

    // The simple style keeps the platform's look.
    auto* simple = Make<TkvoComboBox>(f, 200, 20, 120, 80);
    simple->SetStyle(csSimple);
    Drain();
    EXPECT_NE(PixelOf(simple, 0, 5), Ref(simple->BorderColor()));
}

TEST_F(EditTest, TheOpenListIsFramedWhileOpenOnly) {
    TForm* f = ShowForm(50, 50, 400, 300);
    // A colour unlike the border's, so that a piece of frame left on the form after the list
    // closes would be seen.
    f->SetColor(RGB(10, 20, 30));
    auto* c = Make<TkvoComboBox>(f, 20, 20, 120, 21);
    c->SetStyle(csDropDownList);
    for (const char* t : {"FLV", "MP4", "MP3"})
        c->Items()->Add(t);
    c->SetUIStyle(WinXP);
    int selects = 0;
    c->OnSelect = [&](TObject*) { ++selects; };
    // At 110 of 120 across, the click lands on the button.
    ClickAt(c, 110, 10);
    ASSERT_TRUE(c->DroppedDown());
    COMBOBOXINFO info;
    SafeGetComboBoxInfo(c->Handle(), &info);
    RECT lr{};
    // Kept from while the list is open, because the same places are read again after it has
    // closed.
    GetWindowRect(info.hwndList, &lr);
    const COLORREF border = Ref(c->BorderColor());
    // The right and bottom of a window rectangle lie just outside it, so the last column and row
    // are at right - 1 and bottom - 1.
    for (auto [x, y] : {std::pair{lr.left, lr.top + 5},
                        {lr.right - 1, lr.top + 5},
                        {lr.left + 5, lr.bottom - 1},
                        {lr.left + 5, lr.top}})
        EXPECT_EQ(screen_->Pixel(x, y), border) << x << "," << y;
    // A choice closes it: no frame is left where it was.
    const POINT item = {lr.left + 10, lr.top + (lr.bottom - lr.top) / 2};
    // Half way down a list of three lies the second item, so the index becomes 1.
    screen_->Click(item.x, item.y);
    Drain();
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(screen_->Pixel(lr.left, lr.bottom - 1), RGB(10, 20, 30));
    EXPECT_EQ(screen_->Pixel(lr.right - 1, lr.bottom - 1), RGB(10, 20, 30));
}

TEST_F(EditTest, ASkinFileRemovedLeavesDeepBlue) {
    TForm* f = ShowForm(50, 50, 400, 300);
    TkvoFileTheme* skin = OurSkin(f);
    auto* edit = Make<TkvoEdit>(f, 10, 10, 100, 21);
    auto* spin = Make<TkvoSpinEdit>(f, 10, 40, 100, 21);
    auto* combo = Make<TkvoComboBox>(f, 10, 70, 100, 21);
    // The skin is set first and the style after it, through the interfaces that the three controls
    // share.
    for (IkvoFileThemeProperty* c :
         std::initializer_list<IkvoFileThemeProperty*>{edit, spin, combo})
        c->SetFileTheme(skin);
    for (IkvoUIStyleProperty* c : std::initializer_list<IkvoUIStyleProperty*>{edit, spin, combo})
        c->SetUIStyle(FromThemeFile);
    // The spin edit hands its style and skin on to its button pair, which has to let go of the
    // skin as well.
    EXPECT_EQ(spin->Button()->UIStyle(), FromThemeFile);
    EXPECT_EQ(spin->Button()->FileTheme(), skin);
    skin->Free();
    for (IkvoUIStyleProperty* c :
         std::initializer_list<IkvoUIStyleProperty*>{edit, spin, combo, spin->Button()})
        EXPECT_EQ(c->UIStyle(), DeepBlue);
    EXPECT_EQ(spin->Button()->FileTheme(), nullptr);
    // The border colour changes with the fallback and does not keep the skin's value.
    EXPECT_EQ(edit->BorderColor(), GetBuiltInThemeColor(DeepBlue, 25));
}

} // namespace
