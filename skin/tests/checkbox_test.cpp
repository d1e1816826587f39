// The skinned check box on the headless screen: Checked, State and OnClick (never while the form
// loads), clicks and keys, the cells of each state in a built-in style and in the skin file, and
// its size, which follows its content and never changes while it paints.
#include "skin_testing.h"

#include "skin/kvobutton.h"

using namespace skintest;
using namespace win;

namespace {

class CheckBoxTest : public SkinTest {};

TEST_F(CheckBoxTest, OnClickFollowsEveryChangeOfChecked) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* cb = Make<TkvoCheckBox>(f, 10, 10);
    int events = 0;
    cb->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, cb);
        ++events;
    };
    cb->SetChecked(false);
    EXPECT_EQ(events, 0);
    cb->SetChecked(true);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(cb->State(), cbChecked);
    cb->SetState(cbGrayed);
    EXPECT_FALSE(cb->Checked());
    EXPECT_EQ(cb->State(), cbUnchecked);
    EXPECT_EQ(events, 2);

    // A click toggles once and raises one event; a double click toggles twice.
    SingleClickAt(cb, 5, 5);
    EXPECT_TRUE(cb->Checked());
    EXPECT_EQ(events, 3);
    DoubleClickAt(cb, 5, 5);
    EXPECT_TRUE(cb->Checked());
    EXPECT_EQ(events, 5);

    // Space, and the caption's accelerator.
    cb->SetCaption("&Launch");
    cb->SetFocus();
    Drain();
    Key(VK_SPACE);
    EXPECT_FALSE(cb->Checked());
    EXPECT_EQ(events, 6);
    KeyWith(VK_MENU, 'L');
    EXPECT_TRUE(cb->Checked());
    EXPECT_EQ(events, 7);
}

TEST_F(CheckBoxTest, AFormThatLoadsACheckedBoxRaisesNothing) {
    TForm* f = MakeForm(100, 100, 300, 120);
    int events = 0;
    f->BeginLoading();
    auto* cb = new TkvoCheckBox(f);
    cb->SetParent(f);
    cb->OnClick = [&](TObject*) { ++events; };
    cb->SetChecked(true);
    f->EndLoading();
    EXPECT_TRUE(cb->Checked());
    EXPECT_EQ(events, 0);
    cb->SetChecked(false);
    EXPECT_EQ(events, 1);
}

TEST_F(CheckBoxTest, EachStateShowsItsCell) {
    TForm* f = ShowForm(100, 100, 300, 120);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* cb = Make<TkvoCheckBox>(f, 10, 10);
    cb->SetAutoSize(false);
    cb->SetBounds(10, 10, 120, 21);
    const struct {
        bool checked, enabled;
        int builtInCell, skinCell;
    } states[] = {
        {true, true, 1, 1}, {false, true, 2, 3}, {true, false, 3, 4}, {false, false, 4, 6}};
    for (TkvoUIStyle style : {DeepBlue, MacOS, FromThemeFile}) {
        cb->SetFileTheme(style == FromThemeFile ? skinFile : nullptr);
        cb->SetUIStyle(style);
        for (const auto& s : states) {
            SCOPED_TRACE("style " + std::to_string(style) + " cell " +
                         std::to_string(s.builtInCell));
            cb->SetChecked(s.checked);
            cb->SetEnabled(s.enabled);
            Drain();
            auto picture = style == FromThemeFile ? SkinCell(skinFile, 16, s.skinCell, 6)
                                                  : BuiltInCell(style, 3, s.builtInCell, 4);
            EXPECT_TRUE(Shows(cb, *picture, 1, (21 - picture->Height()) / 2));
        }
    }
    // Our skin's strip has six 13-pixel cells.
    EXPECT_EQ(skinFile->GetBitmap(16)->Width(), 78);
}

TEST_F(CheckBoxTest, ItsSizeFollowsItsContentNotItsPainting) {
    TForm* f = ShowForm(100, 100, 300, 120);
    auto* cb = Make<TkvoCheckBox>(f, 10, 10);
    cb->SetUIStyle(DeepBlue);
    cb->SetCaption("Launch with Windows startup");
    TBitmap measure(1, 1);
    measure.Canvas()->SetFont(cb->Font());
    const int tw = measure.Canvas()->TextWidth("Launch with Windows startup");
    const int th = measure.Canvas()->TextHeight("W");
    EXPECT_EQ(cb->Width(), 13 + 8 + tw);
    EXPECT_EQ(cb->Height(), std::max(th + 2, 13) + 4);
    // MacOS's box is larger.
    cb->SetUIStyle(MacOS);
    EXPECT_EQ(cb->Width(), 15 + 8 + tw);
    EXPECT_EQ(cb->Height(), std::max(th + 2, 17) + 4);

    // Painting leaves the size alone, whatever it is.
    cb->SetBounds(10, 10, 50, 40);
    cb->Invalidate();
    Drain();
    EXPECT_EQ(cb->Width(), 50);
    EXPECT_EQ(cb->Height(), 40);
    EXPECT_TRUE(ShowsText(cb, RECT{15, 0, 50, 40}));
}

TEST_F(CheckBoxTest, ARemovedSkinLeavesTheBoxInDeepBlue) {
    TForm* f = ShowForm(100, 100, 300, 120);
    TkvoFileTheme* skinFile = OurSkin(f);
    auto* cb = Make<TkvoCheckBox>(f, 10, 10);
    cb->SetFileTheme(skinFile);
    cb->SetUIStyle(FromThemeFile);
    delete skinFile;
    EXPECT_EQ(cb->FileTheme(), nullptr);
    EXPECT_EQ(cb->UIStyle(), DeepBlue);
    Drain();
}

} // namespace
