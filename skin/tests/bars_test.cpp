// The skinned track bar and scroll bar on the headless screen: range and events, the slider's
// place, paging on the test clock, dragging, keys, ticks, thumb lengths and arrow buttons, in the
// built-in styles and our skin file.
#include "skin_testing.h"

#include "skin/kvoscrollbar.h"
#include "skin/kvotrackbar.h"

#include <climits>

using namespace skintest;
using namespace win;

namespace {

class BarTest : public SkinTest {
protected:
    // A horizontal DeepBlue track bar 200 wide on a shown form, with its OnChange counted.
    TkvoTrackBar* Track(TForm* f, int min, int max, int* events = nullptr) {
        auto* bar = Make<TkvoTrackBar>(f, 10, 10, 200, 30);
        bar->SetMax(max);
        bar->SetMin(min);
        if (events)
            bar->OnChange = [events, bar](TObject* sender) {
                EXPECT_EQ(sender, bar);
                ++*events;
            };
        Drain();
        return bar;
    }
};

TEST_F(BarTest, PositionsAreClampedAndEachChangeIsReportedOnce) {
    TForm* f = ShowForm(50, 50, 400, 300);
    int events = 0;
    auto* bar = Track(f, 0, 10, &events);
    EXPECT_EQ(bar->PageSize(), 2);
    EXPECT_EQ(bar->LineSize(), 1);
    EXPECT_TRUE(bar->TabStop());
    const struct {
        const char* what;
        std::function<void()> act;
        int position, events, lastChange;
    } steps[] = {
        {"to 4", [&] { bar->SetPosition(4); }, 4, 1, 4},
        {"the same again", [&] { bar->SetPosition(4); }, 4, 1, 4},
        {"below Min", [&] { bar->SetPosition(-5); }, 0, 2, -4},
        {"above Max", [&] { bar->SetPosition(99); }, 10, 3, 10},
        {"Max below Position", [&] { bar->SetMax(6); }, 6, 4, -4},
        {"to 1", [&] { bar->SetPosition(1); }, 1, 5, -5},
        {"Min above Position", [&] { bar->SetMin(3); }, 3, 6, 2},
        {"Min above Max becomes Max", [&] { bar->SetMin(20); }, 6, 7, 3},
        {"PageSize above Max is ignored", [&] { bar->SetPageSize(50); }, 6, 7, 3},
        {"a negative LineSize is ignored", [&] { bar->SetLineSize(-1); }, 6, 7, 3},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(bar->Position(), s.position) << s.what;
        EXPECT_EQ(events, s.events) << s.what;
        EXPECT_EQ(bar->LastChange(), s.lastChange) << s.what;
    }
    EXPECT_EQ(bar->Min(), 6);
    EXPECT_EQ(bar->Max(), 6);
    EXPECT_EQ(bar->PageSize(), 2);
    EXPECT_EQ(bar->LineSize(), 1);
}

TEST_F(BarTest, TheSliderStandsForThePosition) {
    TForm* f = ShowForm(50, 50, 400, 300);
    auto* bar = Track(f, 0, 100);
    const int sw = bar->Slider()->Width(), sh = bar->Slider()->Height();
    ASSERT_GT(sw, 0);
    EXPECT_EQ(bar->Height(), std::max(sh, bar->BarImage()->Height()));
    for (int p : {0, 33, 50, 100}) {
        bar->SetPosition(p);
        EXPECT_EQ(bar->Slider()->Left(), p * (200 - sw) / 100) << p;
        EXPECT_EQ(bar->Slider()->Top(), (bar->Height() - sh) / 2);
        // The point at the slider's left edge stands for its position.
        EXPECT_EQ(bar->PositionFromPoint(bar->Slider()->Left(), 0), p) << p;
    }
    // Halves go to the even neighbour: 2.5 units is 2, 3.5 is 4 (a 10-unit range on 200 -
    // slider pixels).
    bar->SetMax(10);
    const int room = 200 - sw;
    if (room % 4 == 0) {
        EXPECT_EQ(bar->PositionFromPoint(room / 4, 0), 2);
        EXPECT_EQ(bar->PositionFromPoint(room * 35 / 100, 0), 4);
    }

    // Min = Max: the slider at the start, no ticks, no division by zero.
    bar->SetMin(10);
    EXPECT_EQ(bar->Slider()->Left(), 0);
    EXPECT_EQ(bar->PositionFromPoint(120, 0), 10);
    Drain();

    // A slider as long as the bar: a point stands for 0, which dragging clamps into the range.
    auto* full = Track(f, 5, 9);
    full->SetWidth(full->Slider()->Width());
    EXPECT_EQ(full->PositionFromPoint(3, 3), 0);
    DragIn(full->Slider(), 2, 2, 40, 2);
    EXPECT_EQ(full->Position(), 5);
}

TEST_F(BarTest, AHeldPressPagesTowardThePointerOnTheTestClock) {
    TForm* f = ShowForm(50, 50, 500, 400);
    for (auto o : {kvoHorizontal, kvoVertical}) {
        auto* bar = Make<TkvoTrackBar>(f, 10, 10, 400, 400);
        bar->SetOrientation(o);
        bar->SetBounds(10, 10, o == kvoHorizontal ? 400 : bar->Width(),
                       o == kvoHorizontal ? bar->Height() : 360);
        bar->SetMax(100);
        bar->SetPageSize(5);
        const int perTick = o == kvoHorizontal ? 15 : 5;
        // The pointer at position 60's place.
        const int along = static_cast<int>(
            60LL *
            ((o == kvoHorizontal ? bar->Width() : bar->Height()) -
             (o == kvoHorizontal ? bar->Slider()->Width() : bar->Slider()->Height())) /
            100);
        const int x = o == kvoHorizontal ? along : 1, y = o == kvoHorizontal ? 1 : along;
        PressAt(bar, x, y);
        EXPECT_TRUE(bar->Paging());
        EXPECT_EQ(bar->Position(), 5) << o;
        EXPECT_TRUE(bar->Focused());
        Wait(100);
        EXPECT_EQ(bar->Position(), 5 + perTick) << o;
        Wait(100);
        EXPECT_EQ(bar->Position(), 5 + 2 * perTick) << o;
        for (int i = 0; i < 10; ++i)
            Wait(100);
        EXPECT_EQ(bar->Position(), 60) << "paging stops at the pointer, " << o;
        ReleaseAt(bar, x, y);
        EXPECT_FALSE(bar->Paging());
        bar->Free();
    }

    auto* bar = Make<TkvoTrackBar>(f, 10, 10, 400, 30);
    bar->SetMax(100);
    bar->SetPageSize(5);
    // Leaving the control ends the paging for good: coming back does not start it again.
    PressAt(bar, 390, 2);
    MoveAt(bar, 390, -20);
    EXPECT_FALSE(bar->Paging());
    MoveAt(bar, 390, 2);
    Wait(300);
    EXPECT_EQ(bar->Position(), 5);
    ReleaseAt(bar, 390, 2);
    // Losing the mouse capture (a menu, another window taking it) ends it too.
    PressAt(bar, 390, 2);
    EXPECT_TRUE(bar->Paging());
    auto* other = Make<TkvoTrackBar>(f, 10, 100, 100, 30);
    SetCapture(other->Handle());
    EXPECT_FALSE(bar->Paging());
    Wait(300);
    EXPECT_EQ(bar->Position(), 10);
    ReleaseCapture();
}

TEST_F(BarTest, DraggingTheSliderFollowsThePointerUntilReleaseOrCaptureLoss) {
    TForm* f = ShowForm(50, 50, 500, 300);
    int events = 0;
    auto* bar = Track(f, 0, 100, &events);
    const int room = 200 - bar->Slider()->Width();
    const win::POINT grab = At(bar->Slider(), 3, 3);
    screen_->Press(grab.x, grab.y);
    Drain();
    EXPECT_TRUE(bar->Dragging());
    EXPECT_TRUE(bar->Focused());
    // The grab point moves with the pointer: half the room is position 50.
    const win::POINT to = At(bar, room / 2 + 3, 3);
    screen_->MoveTo(to.x, to.y);
    Drain();
    EXPECT_EQ(bar->Position(), 50);
    EXPECT_EQ(bar->Slider()->Left(), room / 2);
    EXPECT_EQ(events, 1);
    // Far past the end: clamped to Max.
    const win::POINT past = At(bar, 900, 3);
    screen_->MoveTo(past.x, past.y);
    Drain();
    EXPECT_EQ(bar->Position(), 100);
    EXPECT_EQ(bar->LastChange(), 50);
    screen_->Release(past.x, past.y);
    Drain();
    EXPECT_FALSE(bar->Dragging());
    // The capture going elsewhere ends the drag: later moves change nothing.
    const win::POINT again = At(bar->Slider(), 3, 3);
    screen_->Press(again.x, again.y);
    Drain();
    ASSERT_TRUE(bar->Dragging());
    ReleaseCapture();
    EXPECT_FALSE(bar->Dragging());
    MoveAt(bar, 10, 3);
    EXPECT_EQ(bar->Position(), 100);
}

TEST_F(BarTest, KeysStepByLineAndPage) {
    TForm* f = ShowForm(50, 50, 400, 300);
    auto* bar = Track(f, 0, 20);
    bar->SetPageSize(5);
    bar->SetLineSize(2);
    bar->SetPosition(10);
    bar->SetFocus();
    Drain();
    EXPECT_EQ(bar->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS, DLGC_WANTARROWS);
    const struct {
        UINT key;
        int position;
    } keys[] = {{VK_PRIOR, 5}, {VK_NEXT, 10}, {VK_LEFT, 8},  {VK_UP, 6},   {VK_RIGHT, 8},
                {VK_DOWN, 10}, {VK_END, 20},  {VK_NEXT, 20}, {VK_HOME, 0}, {VK_PRIOR, 0}};
    for (const auto& k : keys) {
        Key(k.key);
        EXPECT_EQ(bar->Position(), k.position) << k.key;
    }
}

// The columns of a bar's bottom row that show a tick (black), with its slider hidden.
std::vector<int> TickColumns(BarTest* t, TkvoTrackBar* bar,
                             const std::function<COLORREF(TControl*, int, int)>& pixel) {
    std::vector<int> at;
    for (int x = 0; x < bar->Width(); ++x)
        if (pixel(bar, x, bar->Height() - 1) == RGB(0, 0, 0))
            at.push_back(x);
    (void)t;
    return at;
}

TEST_F(BarTest, TicksStandAtEveryFrequencyStepAndAtMax) {
    TForm* f = ShowForm(50, 50, 400, 300);
    auto pixel = [this](TControl* c, int x, int y) { return PixelOf(c, x, y); };
    auto* bar = Track(f, 0, 128);
    bar->SetFrequency(20);
    const int sw = bar->Slider()->Width(), room = 200 - sw;
    bar->Slider()->SetVisible(false);
    Drain();
    std::vector<int> want;
    for (int i : {0, 20, 40, 60, 80, 100, 120, 128})
        want.push_back(i * room / 128 + sw / 2);
    EXPECT_EQ(TickColumns(this, bar, pixel), want);

    // Frequency 0: Min and Max only. Min = Max: none.
    bar->SetFrequency(0);
    Drain();
    EXPECT_EQ(TickColumns(this, bar, pixel), (std::vector<int>{sw / 2, room + sw / 2}));
    bar->SetShowTick(false);
    Drain();
    EXPECT_TRUE(TickColumns(this, bar, pixel).empty());
    bar->SetShowTick(true);
    bar->SetMax(0);
    Drain();
    EXPECT_TRUE(TickColumns(this, bar, pixel).empty());

    // The whole integer range: the arithmetic is 64-bit and the walk ends at Max, whatever the
    // frequency.
    bar->SetMax(INT_MAX);
    bar->SetMin(INT_MIN);
    bar->SetPosition(INT_MAX);
    EXPECT_EQ(bar->Slider()->Left(), room);
    EXPECT_EQ(bar->PositionFromPoint(room, 0), INT_MAX);
    EXPECT_EQ(bar->PositionFromPoint(0, 0), INT_MIN);
    bar->SetFrequency(1);
    Drain();
    EXPECT_EQ(TickColumns(this, bar, pixel).size(), static_cast<size_t>(room + 1));
    bar->SetFrequency(INT_MAX);
    Drain();
    // Ticks at Min, Min + INT_MAX (= -1), Min + 2 INT_MAX (just below Max) and Max.
    const int64_t range = int64_t(INT_MAX) - INT_MIN;
    std::vector<int> big;
    for (int64_t i : {int64_t(INT_MIN), int64_t(-1), int64_t(INT_MAX) - 1, int64_t(INT_MAX)}) {
        const int x = static_cast<int>((i - INT_MIN) * room / range + sw / 2);
        if (big.empty() || big.back() != x)
            big.push_back(x);
    }
    EXPECT_EQ(TickColumns(this, bar, pixel), big);

    // A vertical bar ticks 3 pixels in from both edges.
    auto* v = Make<TkvoTrackBar>(f, 250, 10, 30, 200);
    v->SetOrientation(kvoVertical);
    v->SetHeight(200);
    v->SetMax(4);
    v->SetFrequency(2);
    v->Slider()->SetVisible(false);
    Drain();
    const int vy = 2 * (200 - v->Slider()->Height()) / 4 + v->Slider()->Height() / 2;
    for (int x : {0, 2, v->Width() - 3, v->Width() - 1})
        EXPECT_EQ(PixelOf(v, x, vy), RGB(0, 0, 0)) << x;
}

TEST_F(BarTest, PicturesComeFromTheStyleOrTheSkinFile) {
    TForm* f = ShowForm(50, 50, 500, 300);
    f->SetColor(RGB(10, 20, 30));
    TkvoFileTheme* skin = OurSkin(f);
    for (auto o : {kvoHorizontal, kvoVertical}) {
        for (TkvoUIStyle style : {MacOS, WinXP, DeepBlue, Protein, BlueGlass, FromThemeFile}) {
            auto* bar = Make<TkvoTrackBar>(f, 10, 10, 200, 200);
            bar->SetOrientation(o);
            bar->SetFileTheme(skin);
            bar->SetUIStyle(style);
            bar->SetPosition(5);
            Drain();
            TBitmap want;
            if (style == FromThemeFile) {
                want.Assign(skin->GetBitmap(o == kvoHorizontal ? 24 : 25));
                ReplaceBitmapColor(&want, skin->GetColor(0), skin->GetColor(2));
                EXPECT_EQ(bar->BarImage()->Width(), skin->GetBitmap(23)->Width());
            } else {
                GetBuiltInThemeBitmap(style, o == kvoHorizontal ? 29 : 30, &want);
                EXPECT_EQ(bar->BarImage()->Width(), BuiltInCell(style, 28, 0, 0)->Width());
            }
            EXPECT_EQ(bar->Slider()->Width(), want.Width());
            EXPECT_EQ(bar->Slider()->Height(), want.Height());
            // A horizontal slider shows the bar through its key colour; a vertical one does not.
            EXPECT_TRUE(
                Shows(bar->Slider(), want, 0, 0,
                      o == kvoHorizontal ? want.Canvas()->Pixels(0, want.Height() - 1) : clNone))
                << "style " << int(style) << ", orientation " << int(o);
            EXPECT_EQ(bar->Transparent(), style == MacOS);
            bar->Free();
        }
    }
    // MacOS turns Transparent on; another style later leaves it on.
    auto* bar = Make<TkvoTrackBar>(f, 10, 10, 200, 30);
    bar->SetUIStyle(MacOS);
    bar->SetUIStyle(WinXP);
    EXPECT_TRUE(bar->Transparent());
    Drain();
    // The form's colour shows around the bar strip.
    EXPECT_EQ(PixelOf(bar, 100, 0), RGB(10, 20, 30));

    // Freeing the skin file leaves its controls in DeepBlue.
    bar->SetFileTheme(skin);
    bar->SetUIStyle(FromThemeFile);
    auto* scroll = Make<TkvoScrollBar>(f, 10, 100, 200, 16);
    scroll->SetFileTheme(skin);
    scroll->SetUIStyle(FromThemeFile);
    EXPECT_EQ(scroll->Color(), skin->GetColor(25));
    skin->Free();
    Drain();
    for (IkvoUIStyleProperty* c : std::initializer_list<IkvoUIStyleProperty*>{bar, scroll})
        EXPECT_EQ(c->UIStyle(), DeepBlue);
    EXPECT_EQ(bar->FileTheme(), nullptr);
    EXPECT_EQ(scroll->FileTheme(), nullptr);
    EXPECT_EQ(scroll->Color(), GetBuiltInThemeColor(DeepBlue, 31));
}

// ---------------------------------------------------------------------------------------------
// The scroll bar

TEST_F(BarTest, TheThumbIsAsLongAsLineButtonOrPageSizeSay) {
    TForm* f = ShowForm(50, 50, 400, 400);
    auto* bar = Make<TkvoScrollBar>(f, 10, 10, 16, 200);
    bar->SetOrientation(kvoVertical);
    bar->SetHeight(200);
    EXPECT_EQ(bar->Width(), bar->StartButton()->Width());
    const int track = 200 - bar->StartButton()->Height() - bar->EndButton()->Height();
    EXPECT_EQ(bar->Track()->Height(), track);
    auto thumb = [&] { return bar->Track()->Slider()->Height(); };
    const struct {
        const char* what;
        std::function<void()> act;
        int length, lineButton;
    } steps[] = {
        {"PageSize 2 at creation: a tenth", [] {}, track * 10 / 100, 0},
        {"PageSize 50: half", [&] { bar->SetPageSize(50); }, track / 2, 0},
        {"LargeChange leaves the thumb", [&] { bar->SetLargeChange(30); }, track / 2, 0},
        {"PageSize 30 rebuilds it", [&] { bar->SetPageSize(30); }, track * 30 / 100, 0},
        {"PageSize above 100 counts as 10", [&] { bar->SetMax(500), bar->SetPageSize(400); },
         track * 10 / 100, 0},
        {"LineButton 5 is 16", [&] { bar->SetLineButton(5); }, 16, 16},
        {"LineButton 100", [&] { bar->SetLineButton(100); }, 100, 100},
        {"a LineButton longer than the room is ignored", [&] { bar->SetLineButton(track + 1); },
         100, 100},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(thumb(), s.length) << s.what;
        EXPECT_EQ(bar->LineButton(), s.lineButton) << s.what;
    }
    EXPECT_EQ(bar->LargeChange(), 400);

    // The thumb stands where the track's slider rule puts it.
    bar->SetPosition(250);
    EXPECT_EQ(bar->Track()->Slider()->Top(), 250 * (track - 100) / 500);
    // A zero-sized bar hides itself.
    bar->SetHeight(0);
    EXPECT_FALSE(bar->Visible());
}

TEST_F(BarTest, ArrowButtonsShowTheirCellsAndStepWhileHeld) {
    TForm* f = ShowForm(50, 50, 400, 300);
    TkvoFileTheme* skin = OurSkin(f);
    // The pointer away from the buttons (a hovered one shows its second cell).
    MoveAt(f, 350, 250);
    for (TkvoUIStyle style : {DeepBlue, WinXP, FromThemeFile}) {
        auto* bar = Make<TkvoScrollBar>(f, 10, 10, 16, 200);
        bar->SetFileTheme(skin);
        bar->SetUIStyle(style);
        bar->SetOrientation(kvoVertical);
        bar->SetHeight(200);
        Drain();
        for (int cell = 1; cell <= 3; ++cell) {
            auto start = style == FromThemeFile ? SkinCell(skin, 26, cell, 3)
                                                : BuiltInCell(style, 32, cell, 6);
            auto end = style == FromThemeFile ? SkinCell(skin, 28, cell, 3)
                                              : BuiltInCell(style, 32, cell + 3, 6);
            TPicture* shownStart = cell == 1   ? bar->StartButton()->PicNormal()
                                   : cell == 2 ? bar->StartButton()->PicMouseOn()
                                               : bar->StartButton()->PicMouseDown();
            TPicture* shownEnd = cell == 1   ? bar->EndButton()->PicNormal()
                                 : cell == 2 ? bar->EndButton()->PicMouseOn()
                                             : bar->EndButton()->PicMouseDown();
            EXPECT_EQ(shownStart->Bitmap()->Canvas()->Pixels(8, 4), start->Canvas()->Pixels(8, 4));
            EXPECT_EQ(shownEnd->Bitmap()->Canvas()->Pixels(8, 11), end->Canvas()->Pixels(8, 11));
        }
        auto normal =
            style == FromThemeFile ? SkinCell(skin, 26, 1, 3) : BuiltInCell(style, 32, 1, 6);
        EXPECT_TRUE(Shows(bar->StartButton(), *normal, 0, 0)) << int(style);
        bar->Free();
    }

    // Held: the first step one interval after the press, then one every 100 ms.
    auto* bar = Make<TkvoScrollBar>(f, 10, 10, 200, 16);
    int events = 0;
    bar->SetOnChange([&](TObject* sender) {
        EXPECT_EQ(sender, bar->Track());
        ++events;
    });
    bar->SetSmallChange(4);
    TkvoImageButton* right = bar->EndButton();
    PressAt(right, 3, 3);
    Wait(90);
    ReleaseAt(right, 3, 3);
    EXPECT_EQ(bar->Position(), 0);
    clock_.Advance(GetDoubleClickTime() + 1);
    PressAt(right, 3, 3);
    for (int i = 0; i < 7; ++i)
        Wait(50);
    ReleaseAt(right, 3, 3);
    EXPECT_EQ(bar->Position(), 12);
    EXPECT_EQ(events, 3);
    EXPECT_EQ(bar->GetLastChange(), 4);
    clock_.Advance(GetDoubleClickTime() + 1);
    PressAt(bar->StartButton(), 3, 3);
    Wait(100);
    ReleaseAt(bar->StartButton(), 3, 3);
    EXPECT_EQ(bar->Position(), 8);
    EXPECT_EQ(bar->GetLastChange(), -4);
    // Setting the current position again raises nothing.
    bar->SetPosition(8);
    EXPECT_EQ(events, 4);
    // A horizontal bar shows the arrows turned, as high as they are.
    EXPECT_EQ(bar->Height(), bar->StartButton()->Height());
}

} // namespace
