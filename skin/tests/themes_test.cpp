// The built-in theme table and its getters, the pictures of the five styles, the style decision
// and the first style of a new control.
#include "skin/kvomgr.h"
#include "skin/kvopublic.h"
#include "skin/kvothemes.h"

#include "platform/backend/headless/headless.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/resources.h"

#include <gtest/gtest.h>

#include <string>

using namespace skin;
using namespace vcl;

namespace {

// Each row goes through four getters, so it also fixes what a getter answers for an entry of
// another kind: colour 0, integer -1, flag false. MacOS entry 13 is the integer 130, so its raw
// value and integer are 130 while its colour is 0. No screen is needed, as only table values are
// read.
TEST(BuiltInTheme, GettersAnswerByKindAndStyle) {
    struct Row {
        // Plain int, not TkvoUIStyle, so that rows can ask for styles such as 6 and 128 + MacOS.
        int style, entry;
        int kind;
        int32_t value;
        TColor color;
        int32_t integer;
        bool flag;
    };
    const Row rows[] = {
        // Colours, integers (signed) and flags of the styles.
        {MacOS, 15, kvoKindColor, 0xE7E7E7, 0xE7E7E7, -1, false},
        {WinXP, 16, kvoKindColor, 0xC82C00, 0xC82C00, -1, false},
        {Protein, 18, kvoKindColor, 0xC4302D, 0xC4302D, -1, false},
        {BlueGlass, 48, kvoKindColor, 0xE7E7E7, 0xE7E7E7, -1, false},
        {MacOS, 13, kvoKindInteger, 130, 0, 130, false},
        {BlueGlass, 13, kvoKindInteger, 270, 0, 270, false},
        {WinXP, 8, kvoKindInteger, -2, 0, -2, false},
        {BlueGlass, 8, kvoKindInteger, -3, 0, -3, false},
        {WinXP, 14, kvoKindInteger, 13, 0, 13, false},
        {MacOS, 2, kvoKindFlag, 1, 0, -1, true},
        {DeepBlue, 2, kvoKindFlag, 0, 0, -1, false},
        {Protein, 6, kvoKindFlag, 1, 0, -1, true},
        {DeepBlue, 47, kvoKindInteger, 0, 0, 0, false},
        // FromThemeFile, and a style past the built-in ones, have no entries.
        {FromThemeFile, 9, 0, -1, 0, -1, false},
        {FromThemeFile, 15, 0, -1, 0, -1, false},
        {FromThemeFile, 2, 0, -1, 0, -1, false},
        {6, 15, 0, -1, 0, -1, false},
        // The style counts modulo 128.
        {128 + MacOS, 13, kvoKindInteger, 130, 0, 130, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("style " + std::to_string(r.style) + " entry " + std::to_string(r.entry));
        // No row expects -5, so a getter that left kind unset would fail, also where the expected
        // kind is 0.
        int kind = -5;
        EXPECT_EQ(GetBuiltInThemeEntry(r.style, r.entry, kind), r.value);
        EXPECT_EQ(kind, r.kind);
        EXPECT_EQ(GetBuiltInThemeColor(r.style, r.entry), r.color);
        // -1 stands for "no integer here", which is why DeepBlue entry 47, a real 0, has its own
        // row.
        EXPECT_EQ(GetBuiltInThemeInt(r.style, r.entry), r.integer);
        EXPECT_EQ(GetBuiltInThemeBool(r.style, r.entry), r.flag);
    }
}

// Loads the picture of each named bitmap entry in the built-in styles. The loop relies on those
// styles being consecutive values from MacOS to BlueGlass, and on entries counting from 1.
TEST(BuiltInTheme, EveryBitmapEntryNamesAPictureWithItsCells) {
    headless::Screen screen;
    // Cells of the strips the controls cut.
    const std::pair<int, int> cells[] = {{1, 3},  {3, 4},  {4, 4},  {5, 18}, {28, 3},
                                         {32, 6}, {33, 3}, {38, 4}, {39, 2}};
    for (int style = MacOS; style <= BlueGlass; ++style) {
        for (int entry = 1; entry <= BuiltInThemeEntries; ++entry) {
            int kind = 0;
            GetBuiltInThemeEntry(style, entry, kind);
            const std::string name = GetBuiltInThemeBitmapName(style, entry);
            // Entries of other kinds, and those with an empty name, have no picture to load.
            if (kind != kvoKindBitmap || name.empty())
                continue;
            SCOPED_TRACE(name);
            TBitmap bmp;
            // A failed assertion ends the whole test, not just this entry; the width check below
            // needs a loaded picture.
            ASSERT_NO_THROW(GetBuiltInThemeBitmap(style, entry, &bmp));
            ASSERT_FALSE(bmp.Empty());
            for (auto [e, n] : cells) {
                if (e == entry) {
                    // With a remainder the cells could not all have the same whole width.
                    EXPECT_EQ(bmp.Width() % n, 0) << bmp.Width() << " is no strip of " << n;
                }
            }
        }
    }
    EXPECT_EQ(GetBuiltInThemeBitmapName(DeepBlue, 1), "DEEPBLUE_BUTTON");
    EXPECT_EQ(GetBuiltInThemeBitmapName(Protein, 38), "MORE_SCROLLBUTTON");
    EXPECT_EQ(GetBuiltInThemeBitmapName(MacOS, 41), "MACOS_SIDECHENNEL_HANDLE");
    // An entry without a picture answers with an empty name; 15 is a colour in this style.
    EXPECT_EQ(GetBuiltInThemeBitmapName(MacOS, 43), "");
    EXPECT_EQ(GetBuiltInThemeBitmapName(MacOS, 15), "");
}

TEST(BuiltInTheme, StripsHaveTheSizesTheControlsMeasureBy) {
    headless::Screen screen;
    struct Size {
        const char* name;
        int w, h;
    };
    // Title button strips hold 18 square cells: 306 / 18 = 17, 378 / 18 = 21 and 342 / 18 = 19,
    // each equal to the strip's height.
    const Size sizes[] = {
        {"MACOS_BUTTON", 252, 23},       {"WINXP_BUTTON", 54, 21},
        {"DEEPBLUE_BUTTON", 222, 21},    {"PROTEIN_BUTTON", 222, 21},
        {"BLUEGLASS_BUTTON", 231, 27},   {"MACOS_CHECKBOX", 60, 17},
        {"WINXP_CHECKBOX", 52, 13},      {"DEEPBLUE_CHECKBOX", 52, 13},
        {"PROTEIN_CHECKBOX", 52, 13},    {"BLUEGLASS_CHECKBOX", 52, 13},
        {"MACOS_TITLEBTN", 306, 17},     {"WINXP_TITLEBTN", 378, 21},
        {"DEEPBLUE_TITLEBTN", 342, 19},  {"PROTEIN_TITLEBTN", 342, 19},
        {"BLUEGLASS_TITLEBTN", 342, 19}, {"MACOS_MENU_BAR", 1, 22},
        {"MACOS_MENU_SELECT", 1, 21},    {"MSGDLG", 168, 42},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.name);
        TBitmap bmp;
        bmp.LoadFromResourceName(s.name);
        EXPECT_EQ(bmp.Width(), s.w);
        EXPECT_EQ(bmp.Height(), s.h);
    }
    for (const char* name : {"MENU_CHECKED", "MACOS_FORM_BACKGROUND", "PROTEIN_FORM_BACKGROUND",
                             "MACOS_COMBOBOX_BUTTON", "WINXP_COMBOBOX_BUTTON"})
        EXPECT_TRUE(ResourceExists(name, rkBitmap)) << name;
    // Transparent button pictures key their rounded corners with magenta; opaque ones do not.
    for (int style = MacOS; style <= BlueGlass; ++style) {
        TBitmap bmp;
        GetBuiltInThemeBitmap(style, 1, &bmp);
        // Comparing the two booleans catches both mismatches: a magenta corner with flag 2 off,
        // and another corner with it on.
        EXPECT_EQ(bmp.Canvas()->Pixels(0, 0) == kvoMaskColor, GetBuiltInThemeBool(style, 2))
            << GetBuiltInThemeBitmapName(style, 1);
    }
}

TEST(BuiltInTheme, BitmapOfAnotherKindOrStyleLeavesTheTargetAlone) {
    headless::Screen screen;
    // 5 by 7 is an arbitrary size that shows whether a call touched the bitmap.
    TBitmap bmp(5, 7);
    GetBuiltInThemeBitmap(MacOS, 13, &bmp);
    GetBuiltInThemeBitmap(FromThemeFile, 1, &bmp);
    // A null target must be accepted without a crash.
    GetBuiltInThemeBitmap(MacOS, 1, nullptr);
    EXPECT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.Height(), 7);

    // Cells come out of the strip; a count of 0 gives the whole strip.
    GetBuiltInThemeBitmapCell(DeepBlue, 3, &bmp, 4, 4);
    // Cells count from 1, so 4 of 4 is the last one: 52 / 4 = 13 wide.
    EXPECT_EQ(bmp.Width(), 13);
    EXPECT_EQ(bmp.Height(), 13);
    GetBuiltInThemeBitmapCell(DeepBlue, 3, &bmp, 0, 0);
    EXPECT_EQ(bmp.Width(), 52);
}

// The result tells whether the skin is used; the style to draw with comes back separately, and is
// set even when the result is false. A built-in style passes through unchanged, and only
// FromThemeFile falls back to DeepBlue.
TEST(StyleDecision, FromThemeFileNeedsAReadySkin) {
    headless::Screen screen;
    TkvoFileTheme notReady(nullptr);
    struct Row {
        TkvoFileTheme* theme;
        TkvoUIStyle style;
        bool result;
        TkvoUIStyle effective;
    };
    const Row rows[] = {
        {nullptr, FromThemeFile, false, DeepBlue},
        {&notReady, FromThemeFile, false, DeepBlue},
        {nullptr, WinXP, false, WinXP},
        {&notReady, BlueGlass, false, BlueGlass},
    };
    for (const Row& r : rows) {
        // MacOS is expected by no row, so an output left unwritten would show.
        TkvoUIStyle effective = MacOS;
        EXPECT_EQ(CanUseFileTheme(r.theme, r.style, effective), r.result);
        EXPECT_EQ(effective, r.effective);
    }
}

// Stands for the skinned form frame, which is known by its class name.
class TkvoForm : public TCustomControl, public IkvoUIStyleProperty {
public:
    using TCustomControl::TCustomControl;
    TkvoUIStyle UIStyle() const override { return FStyle; }
    void SetUIStyle(TkvoUIStyle Value) override { FStyle = Value; }
    // The same as the fallback style, so a test must set another one to prove that the frame was
    // found.
    TkvoUIStyle FStyle = DeepBlue;
};

TEST(StyleDecision, ANewControlStartsInItsFormsFrameStyle) {
    headless::Screen screen;
    TApplication app(nullptr);
    auto* form = NewForm<TForm>(&app);
    // Without a frame on the form the answer is the fallback.
    EXPECT_EQ(GetFormUIStyle(form), DeepBlue);
    // A plain control first: only a frame counts.
    auto* other = new TCustomControl(form);
    other->SetParent(form);
    auto* frame = new TkvoForm(form);
    frame->SetParent(form);
    frame->SetUIStyle(BlueGlass);
    EXPECT_EQ(GetFormUIStyle(form), BlueGlass);
    // Not a form: DeepBlue.
    EXPECT_EQ(GetFormUIStyle(other), DeepBlue);
    // The control sits on a form whose frame is BlueGlass, yet the answer is DeepBlue: the lookup
    // does not climb from a control to its form. Null is answered the same way.
    EXPECT_EQ(GetFormUIStyle(nullptr), DeepBlue);
    // Freed while the application that owns it and the screen still exist; the controls it owns go
    // with it.
    form->Free();
}

} // namespace
