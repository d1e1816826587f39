// The third layer's controls used on a real X server (of the test's own, without a window
// manager) through another program's pointer and keys: typing into an edit, dragging a track
// bar's slider and a scroll bar's thumb (the list follows), choosing from a combo box's list.
// Each time the screen then shows what the headless screen renders for the same state.
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/backend/gtk/tests/screen_compare.h"
#include "platform/backend/gtk/tests/screen_testing.h"
#include "platform/backend/headless/headless.h"
#include "platform/vcl/forms.h"
#include "platform/win/windowpos.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"
#include "skin/kvolistview.h"
#include "skin/kvopublic.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvotrackbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vcl;
using namespace skin;
using namespace screentest;

namespace {

// Hands all steps to a single xdotool run, which carries them out in order, so a press, its moves
// and its release stay together. False means the run failed; callers assert on it.
bool Pointer(const std::vector<std::string>& steps) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), steps.begin(), steps.end());
    return RunProgram(args);
}

std::string Str(int v) {
    return std::to_string(v);
}

// A form with the skinned controls of one scene, in DeepBlue.
class TSceneForm : public TForm {
public:
    // Position, size, font and contents are fixed, since the picture from one screen is compared
    // with the same area of the other.
    explicit TSceneForm(TComponent* AOwner) : TForm(AOwner) {
        SetBounds(120, 100, 420, 300);
        // Without a border, the form's bounds hold nothing but what the form and its controls
        // draw.
        SetBorderStyle(bsNone);
        Font()->SetName("Tahoma");
        Font()->SetSize(8);
        SetColor(GetBuiltInThemeColor(DeepBlue, 15));
        Edit = new TkvoEdit(this);
        Edit->SetParent(this);
        Edit->SetBounds(16, 16, 180, 21);
        Track = new TkvoTrackBar(this);
        Track->SetParent(this);
        Track->SetBounds(16, 50, 180, 30);
        Track->SetMax(100);
        Combo = new TkvoComboBox(this);
        Combo->SetParent(this);
        Combo->SetBounds(16, 96, 120, 21);
        Combo->SetStyle(csDropDownList);
        for (const char* t : {"FLV", "MP4", "MP3", "AVI", "3GP"})
            Combo->Items()->Add(t);
        // Starts on the first item, so that choosing the third is a change that shows in the
        // state.
        Combo->SetItemIndex(0);
        List = new TkvoListView(this);
        List->SetParent(this);
        List->SetBounds(216, 16, 188, 260);
        List->SetViewStyle(vsReport);
        TListColumn* c = List->Columns()->Add();
        c->SetCaption("File");
        c->SetWidth(150);
        // Gets no bounds here; Fill attaches it to the list.
        Bar = new TkvoScrollBar(this);
        Bar->SetParent(this);
    }

    // Once built: the rows and the attached bar.
    void Fill() {
        // A hundred rows are far more than a list 260 pixels high can show, so there is something
        // to scroll.
        for (int i = 0; i < 100; ++i)
            List->Items()->Add()->SetCaption("Holiday clip " + Str(i + 1) + ".flv");
        List->SetVScrollBar(Bar);
    }

    // The form owns these controls, so the pointers hold as long as it lives.
    TkvoEdit* Edit;
    TkvoTrackBar* Track;
    TkvoComboBox* Combo;
    TkvoListView* List;
    TkvoScrollBar* Bar;
};

// Both screens get their form from here, so they start from the same state.
TSceneForm* MakeScene(TComponent* Owner) {
    auto* form = NewForm<TSceneForm>(Owner);
    form->Fill();
    return form;
}

// A person's input at screen points: on the headless screen, or through xdotool on the real one.
class Input {
public:
    virtual ~Input() = default;
    virtual void Click(win::POINT At) = 0;
    // Pressed at the first point, moved through the others, released at the last.
    virtual void Drag(const std::vector<win::POINT>& Path) = 0;
    // The text goes wherever the keyboard focus is, so wait for the focus before calling this.
    virtual void Type(const std::string& Text) = 0;
    // Until the condition holds (the real screen's events come when they come).
    virtual bool Wait(const std::function<bool()>& Done) = 0;
};

// Each step is followed by ProcessMessages, so its effects are in place before the next one
// starts.
class HeadlessInput : public Input {
public:
    explicit HeadlessInput(headless::Screen& Screen) : FScreen(Screen) {}
    void Click(win::POINT At) override {
        FScreen.Click(At.x, At.y);
        sys::ProcessMessages();
    }
    void Drag(const std::vector<win::POINT>& Path) override {
        FScreen.Press(Path.front().x, Path.front().y);
        sys::ProcessMessages();
        // The path's first point is visited again after the press, which moves nothing, and then
        // come the others.
        for (const win::POINT& p : Path) {
            FScreen.MoveTo(p.x, p.y);
            sys::ProcessMessages();
        }
        FScreen.Release(Path.back().x, Path.back().y);
        sys::ProcessMessages();
    }
    void Type(const std::string& Text) override {
        FScreen.Type(Text);
        sys::ProcessMessages();
    }
    // Checks the condition a single time after handling the waiting messages. Nothing outside the
    // test adds input here, so there is no polling as on the real screen.
    bool Wait(const std::function<bool()>& Done) override {
        sys::ProcessMessages();
        return Done();
    }

private:
    // Must outlive this object.
    headless::Screen& FScreen;
};

// The input comes from another program, so a call can return before the form has handled it, and a
// scene has to Wait for the effect. A failed ASSERT_TRUE in these methods leaves just the method;
// the scene goes on and tends to fail at its next Wait.
class RealInput : public Input {
public:
    void Click(win::POINT At) override {
        ASSERT_TRUE(Pointer({"mousemove", Str(At.x), Str(At.y), "click", "1"}));
    }
    void Drag(const std::vector<win::POINT>& Path) override {
        std::vector<std::string> steps{"mousemove", Str(Path.front().x), Str(Path.front().y),
                                       "mousedown", "1"};
        for (const win::POINT& p : Path)
            steps.insert(steps.end(), {"mousemove", Str(p.x), Str(p.y)});
        steps.insert(steps.end(), {"mouseup", "1"});
        ASSERT_TRUE(Pointer(steps));
    }
    void Type(const std::string& Text) override {
        // The delay is in milliseconds between keys.
        ASSERT_TRUE(RunProgram({"xdotool", "type", "--delay", "30", Text}));
    }
    bool Wait(const std::function<bool()>& Done) override { return WaitFor(Done); }
};

// Turns a point in a control's client area into the screen point the Input methods take.
win::POINT At(TControl* c, int x, int y) {
    const TPoint p = c->ClientToScreen(TPoint{x, y});
    return win::POINT{p.X, p.Y};
}

// Runs the same input on the headless screen and then on the real one: both end in the same
// state (Same), and the real screen comes to show what the headless one rendered.
void ExpectSameOnBothScreens(const std::function<void(TSceneForm*, Input&)>& Act,
                             const std::function<std::string(TSceneForm*)>& State) {
    // Declared first so that it outlives the forms made on both screens, which it owns.
    TApplication application(nullptr);
    std::string wanted;
    win::RECT area{};
    cairo_surface_t* expected = nullptr;
    {
        // The inner block ends the headless screen before the real one is opened.
        headless::Screen memory(1024, 768);
        TSceneForm* form = MakeScene(&application);
        form->Show();
        sys::ProcessMessages();
        HeadlessInput input(memory);
        Act(form, input);
        sys::ProcessMessages();
        wanted = State(form);
        area = win::RECT{form->Left(), form->Top(), form->Left() + form->Width(),
                         form->Top() + form->Height()};
        // The picture has to be taken while the form is still up. The area is kept too, and the
        // real screen is grabbed at the same place.
        expected = Crop(memory.Compose(), area);
        form->Free();
        sys::ProcessMessages();
    }
    ASSERT_TRUE(gtkscreen::Open());
    gtkscreen::Screen screen;
    TSceneForm* form = MakeScene(&application);
    form->Show();
    // Input sent before the window is up would miss it.
    ASSERT_TRUE(WaitFor([&] { return screen.IsShown(form->Handle()); }));
    RealInput input;
    Act(form, input);
    // Not an ASSERT: the pictures are still compared, and saved if they differ, when the states do
    // not match.
    EXPECT_TRUE(WaitFor([&] { return State(form) == wanted; }))
        << "the real screen ends in " << State(form) << ", the headless one in " << wanted;
    double worst = 1;
    cairo_surface_t* last = nullptr;
    // Each try frees the grab before it, so last holds the newest one, for the files written
    // below. A grab that gives nothing counts as a full mismatch. The limit of 0.01 is one
    // percent: of the form's 420 by 300 pixels, fewer than 1260 may differ.
    const bool same = WaitFor([&] {
        if (last)
            cairo_surface_destroy(last);
        last = screen.Grab(area);
        worst = last ? Mismatch(last, expected) : 1;
        return worst < 0.01;
    });
    EXPECT_TRUE(same) << "pixels that differ: " << worst * 100 << "%";
    if (!same && last) {
        cairo_surface_write_to_png(last, "skin_screen_real.png");
        cairo_surface_write_to_png(expected, "skin_screen_headless.png");
    }
    if (last)
        cairo_surface_destroy(last);
    cairo_surface_destroy(expected);
    form->Free();
    sys::ProcessMessages();
}

TEST(SkinListsScreen, TypingIntoAnEdit) {
    ExpectSameOnBothScreens(
        [](TSceneForm* f, Input& in) {
            in.Click(At(f->Edit, 20, 8));
            // Keys typed before the edit has the focus would go elsewhere.
            ASSERT_TRUE(in.Wait([&] { return f->Edit->Focused(); }));
            in.Type("Tarnwick 2");
            ASSERT_TRUE(in.Wait([&] { return f->Edit->Text() == "Tarnwick 2"; }));
        },
        [](TSceneForm* f) { return f->Edit->Text(); });
}

TEST(SkinListsScreen, DraggingATrackBarsSlider) {
    ExpectSameOnBothScreens(
        [](TSceneForm* f, Input& in) {
            TkvoTrackBar* track = f->Track;
            const win::POINT from = At(track->Slider(), 3, 5);
            in.Drag({from, At(track, 70, 5), At(track, 100, 5)});
            // Waits for the release as well as the move, so the state is not read in mid-drag. The
            // drag ends at x 100 of a track 180 wide with a Max of 100, a little past the middle,
            // so 40 is a loose lower bound; comparing the two screens checks the exact position.
            ASSERT_TRUE(in.Wait([&] { return !track->Dragging() && track->Position() > 40; }));
        },
        [](TSceneForm* f) {
            return Str(f->Track->Position()) + (f->Track->Focused() ? " focused" : "");
        });
}

TEST(SkinListsScreen, DraggingAScrollBarsThumbScrollsTheList) {
    ExpectSameOnBothScreens(
        [](TSceneForm* f, Input& in) {
            TkvoScrollBar* bar = f->Bar;
            ASSERT_TRUE(bar->Visible());
            TControl* thumb = bar->Track()->Slider();
            // Takes the thumb 4 pixels below its top edge, and the drag then changes y alone, by
            // 40 and then 80 pixels.
            const win::POINT from = At(thumb, thumb->Width() / 2, 4);
            in.Drag({from, win::POINT{from.x, from.y + 40}, win::POINT{from.x, from.y + 80}});
            ASSERT_TRUE(in.Wait([&] { return !bar->Track()->Dragging() && bar->Position() > 0; }));
            // The bar counts in rows: its position is the index of the list's top row.
            EXPECT_EQ(f->List->TopItem()->Index(), bar->Position());
        },
        [](TSceneForm* f) {
            return Str(f->Bar->Position()) + " top " + Str(f->List->TopItem()->Index());
        });
}

TEST(SkinListsScreen, ChoosingFromAComboBoxList) {
    // Lives outside both lambdas because one counts in it and the other reports it.
    int selects = 0;
    ExpectSameOnBothScreens(
        [&](TSceneForm* f, Input& in) {
            TkvoComboBox* combo = f->Combo;
            // The scene runs once for each screen, so the count starts afresh each time.
            selects = 0;
            combo->OnSelect = [&](TObject*) { ++selects; };
            // Eight pixels from the right edge, where the drop-down button is.
            in.Click(At(combo, combo->Width() - 8, 10));
            ASSERT_TRUE(in.Wait([&] { return combo->DroppedDown(); }));
            win::COMBOBOXINFO info;
            ASSERT_TRUE(SafeGetComboBoxInfo(combo->Handle(), &info));
            win::RECT list{};
            // The open list is a window of its own, so its place on the screen is asked for rather
            // than worked out from the combo box.
            win::GetWindowRect(info.hwndList, &list);
            // The third item's middle.
            const int rows = combo->Items()->Count();
            // The third row's middle is 2.5 rows down, or 5 / (2 * rows) of the height. With five
            // rows that is half: a list 80 pixels high is clicked at 40, inside the third row's 32
            // to 47.
            in.Click(
                win::POINT{list.left + 10, list.top + (list.bottom - list.top) * 5 / (2 * rows)});
            // Requires exactly one OnSelect for the choice, not merely a closed list.
            ASSERT_TRUE(in.Wait([&] { return !combo->DroppedDown() && selects == 1; }));
        },
        // Where the list was, the form shows again: no frame is left.
        [&](TSceneForm* f) {
            // After the click this reads "2 selects 1", the index counting from zero, with " open"
            // added if the list is still down.
            return Str(f->Combo->ItemIndex()) + " selects " + Str(selects) +
                   (f->Combo->DroppedDown() ? " open" : "");
        });
}

} // namespace
