// Labels, group boxes, push buttons and check boxes on the headless screen.
#include "controls_testing.h"
#include "platform/controls/buttonwnd.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"

using namespace ctltest;
using namespace win;

namespace {

// The width and height a text takes in a font, "&" not treated.
TSize Measure(TFont* font, const std::string& text) {
    // The bitmap serves only for its canvas, so text can be measured without a window; its size of
    // 1 by 1 puts no limit on the extent.
    TBitmap bmp(1, 1);
    bmp.Canvas()->SetFont(font);
    return bmp.Canvas()->TextExtent(text);
}

class LabelTest : public ControlsTest {};

TEST_F(LabelTest, AutoSizeFitsTheCaptionWithDoubledAmpersandsShownOnce) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* l = Make<TLabel>(form, 10, 10);
    l->SetCaption("Copy && Paste");
    EXPECT_EQ(l->Width(), Measure(l->Font(), "Copy & Paste").cx);
    EXPECT_EQ(l->Height(), Measure(l->Font(), "Copy & Paste").cy);
    // No caption is set here, so the new width has to come from the property change itself: both
    // ampersands now count, and the label grows by one of them.
    l->SetShowAccelChar(false);
    EXPECT_EQ(l->Width(), Measure(l->Font(), "Copy && Paste").cx);

    // A right-aligned label keeps its right edge; a wrapping one its width.
    auto* r = Make<TLabel>(form, 100, 40);
    r->SetAlignment(taRightJustify);
    r->SetCaption("x");
    // The edge is read after a first caption, so that the label already has a fitted size; growing
    // to the longer caption then has to move Left, not the right edge.
    const int right = r->Left() + r->Width();
    r->SetCaption("a much longer caption");
    EXPECT_EQ(r->Left() + r->Width(), right);
    auto* w = Make<TLabel>(form, 10, 70);
    w->SetWordWrap(true);
    // AutoSize is off while the width is set, so that 60 is taken as given. Turned on again, it
    // leaves the wrapping width alone and fits the height to the lines.
    w->SetAutoSize(false);
    w->SetWidth(60);
    w->SetAutoSize(true);
    const int oneLine = Measure(w->Font(), "W").cy;
    w->SetCaption("several words that cannot share one line");
    // Only bounds are checked, because where the lines break, and so how wide the longest one is,
    // depends on the font.
    EXPECT_LE(w->Width(), 60);
    EXPECT_GE(w->Height(), 3 * oneLine);
    // Made while its form is built, it takes its size when the form is done.
    struct TLabelForm : TForm {
        explicit TLabelForm(TComponent* AOwner) : TForm(AOwner) {
            Label = new TLabel(this);
            Label->SetParent(this);
            // The caption is set inside the constructor, before the form is complete. The fitting
            // put off until then must still happen, without a further change to the label.
            Label->SetCaption("Built with the form");
        }
        TLabel* Label;
    };
    auto* built = NewForm<TLabelForm>(Application);
    EXPECT_EQ(built->Label->Width(), Measure(built->Label->Font(), "Built with the form").cx);
}

TEST_F(LabelTest, TheAcceleratorFocusesTheFocusControl) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* first = Make<TEdit>(form, 100, 10);
    auto* button = Make<TButton>(form, 100, 40);
    auto* target = Make<TEdit>(form, 100, 70);
    auto* l = Make<TLabel>(form, 10, 70);
    l->SetCaption("&Name:");
    l->SetFocusControl(target);
    // A button has no use for a plain letter, so the letter is left over for the accelerator. With
    // an edit focused, as below, the same key becomes text.
    button->SetFocus();
    Drain();
    // Alone, while the focused control takes no characters.
    Key('N');
    EXPECT_TRUE(target->Focused());
    // With Alt from an edit; without Alt the edit takes the letter.
    first->SetFocus();
    Drain();
    Key('N');
    EXPECT_TRUE(first->Focused());
    EXPECT_EQ(first->Text(), "n");
    KeyWith(VK_MENU, 'N');
    EXPECT_TRUE(target->Focused());
    // The empty text shows that Alt+N was used up as an accelerator and did not also arrive as a
    // character in the newly focused edit.
    EXPECT_EQ(target->Text(), "");
    // Not while disabled, nor once the focus control is gone.
    first->SetFocus();
    l->SetEnabled(false);
    Drain();
    KeyWith(VK_MENU, 'N');
    EXPECT_TRUE(first->Focused());
    // The label is enabled again before its target goes, so that the last Alt+N tests the missing
    // focus control and not the disabled label.
    l->SetEnabled(true);
    delete target;
    EXPECT_EQ(l->FocusControl(), nullptr);
    KeyWith(VK_MENU, 'N');
    EXPECT_TRUE(first->Focused());
}

TEST_F(LabelTest, AnOpaqueLabelFillsItsColourATransparentOneShowsItsParent) {
    TForm* form = ShowForm(50, 50, 400, 300);
    form->SetColor(clWhite);
    auto* opaque = Make<TLabel>(form, 10, 10);
    // Spaces give the label a size but paint no glyphs, so the pixel read at 2, 2 is pure
    // background.
    opaque->SetCaption("    ");
    opaque->SetColor(clRed);
    auto* clear = Make<TLabel>(form, 10, 40);
    clear->SetCaption("    ");
    // This one is red too: finding white at its pixel proves that Transparent overrides the
    // colour, and not merely that no colour was set.
    clear->SetColor(clRed);
    clear->SetTransparent(true);
    Drain();
    const POINT a = At(opaque, 2, 2);
    const POINT b = At(clear, 2, 2);
    EXPECT_EQ(screen_->Pixel(a.x, a.y), RGB(255, 0, 0));
    EXPECT_EQ(screen_->Pixel(b.x, b.y), RGB(255, 255, 255));
    // The layout puts the text at the bottom of a taller label.
    auto* low = Make<TLabel>(form, 100, 10);
    // With AutoSize on, the label would shrink to its text and leave no spare height in which the
    // layout could matter.
    low->SetAutoSize(false);
    low->SetBounds(100, 10, 60, 60);
    low->SetLayout(tlBottom);
    low->SetCaption("\xE2\x96\x88\xE2\x96\x88"); // full blocks
    low->SetColor(clWhite);
    Drain();
    const POINT top = At(low, 3, 3);
    const POINT bottom = At(low, 3, 60 - Measure(low->Font(), "W").cy / 2);
    EXPECT_EQ(screen_->Pixel(top.x, top.y), RGB(255, 255, 255));
    EXPECT_NE(screen_->Pixel(bottom.x, bottom.y), RGB(255, 255, 255));
}

// ---------------------------------------------------------------------------------------------

class GroupBoxTest : public ControlsTest {};

TEST_F(GroupBoxTest, ChildrenStandInsideTheFrameAndTheAcceleratorFocusesTheFirst) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* box = Make<TGroupBox>(form, 10, 10, 200, 120);
    box->SetCaption("&Options");
    auto* inner = new TPanel(form);
    inner->SetParent(box);
    inner->SetAlign(alClient);
    // The caption's line height sets the top inset. With h = 13 and a client height of 120, the
    // panel starts at 15 and is 103 high, so it ends at 118, two short of the bottom, like the
    // margin of 2 at the sides.
    const int h = Measure(box->Font(), "0").cy;
    EXPECT_EQ(inner->Top(), h + 2);
    EXPECT_EQ(inner->Left(), 2);
    EXPECT_EQ(inner->Width(), box->ClientWidth() - 4);
    EXPECT_EQ(inner->Height(), box->ClientHeight() - h - 4);
    // The panel goes first, so that the check box is the first child the box's accelerator can
    // reach.
    delete inner;
    auto* check = Make<TCheckBox>(box, 10, 30);
    auto* edit = Make<TEdit>(form, 250, 10);
    // The focus starts outside the box, so Alt+O has to carry it in.
    edit->SetFocus();
    Drain();
    KeyWith(VK_MENU, 'O');
    EXPECT_TRUE(check->Focused());
}

// ---------------------------------------------------------------------------------------------

class ButtonTest : public ControlsTest {
protected:
    struct Dialog {
        TForm* Form;
        TEdit* Edit;
        TButton* Ok;
        TButton* Cancel;
        TButton* Apply;
    };
    // The form is built but not shown, since ShowModal does that. The controls are made in the
    // order Edit, Ok, Cancel, Apply, and the Tab counts in the tests rely on that order. The
    // caller frees the form.
    Dialog MakeDialog() {
        Dialog d{};
        d.Form = NewForm<TForm>(Application);
        d.Form->SetBounds(100, 100, 300, 150);
        d.Edit = Make<TEdit>(d.Form, 10, 10);
        d.Ok = Make<TButton>(d.Form, 10, 60);
        d.Ok->SetCaption("OK");
        d.Ok->SetDefault(true);
        d.Ok->SetModalResult(mrOk);
        d.Cancel = Make<TButton>(d.Form, 100, 60);
        d.Cancel->SetCaption("Cancel");
        d.Cancel->SetCancel(true);
        d.Cancel->SetModalResult(mrCancel);
        d.Apply = Make<TButton>(d.Form, 190, 60);
        d.Apply->SetCaption("&Apply");
        // Keys start from the edit: one Tab reaches OK, two reach Cancel.
        d.Form->SetActiveControl(d.Edit);
        return d;
    }
};

TEST_F(ButtonTest, DefaultAndCancelEndAModalFormWithTheirModalResult) {
    TForm* owner = ShowForm(50, 50, 400, 300);
    (void)owner;
    struct Case {
        const char* name;
        std::vector<UINT> keys;
        TModalResult expected;
    };
    // In the third case two Tabs lead from the edit past OK to Cancel, so Enter gives mrCancel
    // although OK is the default button.
    const std::vector<Case> cases = {
        {"Enter clicks the default button", {VK_RETURN}, mrOk},
        {"Escape clicks the cancel button", {VK_ESCAPE}, mrCancel},
        {"Enter on a focused button clicks that one", {VK_TAB, VK_TAB, VK_RETURN}, mrCancel},
        {"Space clicks the focused button", {VK_TAB, VK_SPACE}, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog d = MakeDialog();
        // The keys are queued before ShowModal, because that call returns only when the form has
        // ended; its own message loop then reads them.
        for (UINT k : c.keys)
            screen_->Key(k);
        EXPECT_EQ(d.Form->ShowModal(), c.expected);
        d.Form->Free();
    }
    // A click on Cancel; Shift+Escape is no dialog key.
    Dialog d = MakeDialog();
    const POINT p = At(d.Cancel, 5, 5);
    screen_->KeyDown(VK_SHIFT);
    screen_->Key(VK_ESCAPE);
    screen_->KeyUp(VK_SHIFT);
    screen_->Click(p.x, p.y);
    EXPECT_EQ(d.Form->ShowModal(), mrCancel);
    d.Form->Free();
}

TEST_F(ButtonTest, AClickWritesTheModalResultBeforeOnClickRuns) {
    ShowForm(50, 50, 400, 300);
    Dialog d = MakeDialog();
    std::vector<TModalResult> seen;
    // Apply has no modal result, so each click writes mrNone and the form stays open after the
    // first, made with Alt+A. The second, made with the mouse, sets mrRetry here. Were the
    // button's result written after the handler, mrNone would replace mrRetry and the form would
    // not end.
    d.Apply->OnClick = [&](TObject*) {
        seen.push_back(d.Form->ModalResult());
        // The handler may end the form itself.
        if (seen.size() == 2)
            d.Form->SetModalResult(mrRetry);
    };
    screen_->KeyDown(VK_MENU);
    screen_->Key('A');
    screen_->KeyUp(VK_MENU);
    const POINT p = At(d.Apply, 5, 5);
    screen_->Click(p.x, p.y);
    EXPECT_EQ(d.Form->ShowModal(), mrRetry);
    EXPECT_EQ(seen, (std::vector<TModalResult>{mrNone, mrNone}));
    d.Form->Free();
}

TEST_F(ButtonTest, HidingOrFreeingAControlLeavesItsFormActiveAndFocused) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* edit = Make<TEdit>(form, 10, 10);
    auto* b1 = Make<TButton>(form, 10, 40);
    auto* b2 = Make<TButton>(form, 10, 70);
    edit->SetFocus();
    Drain();
    b1->Hide();
    Drain();
    EXPECT_TRUE(form->Active());
    EXPECT_TRUE(edit->Focused());
    delete b2;
    Drain();
    EXPECT_TRUE(form->Active());
    EXPECT_TRUE(edit->Focused());
    // Typing checks more than the Focused flag: the characters must really reach the edit after a
    // sibling's window has gone.
    Type("still here");
    EXPECT_EQ(edit->Text(), "still here");
}

TEST_F(ButtonTest, APressShowsUntilTheReleaseAndOnlyAReleaseOverTheButtonClicks) {
    TForm* form = ShowForm(50, 50, 400, 300);
    auto* b = Make<TButton>(form, 10, 10);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    const POINT in = At(b, 10, 10);
    // This point is to the right of the button but still on the form, so the release there happens
    // away from the button that took the press.
    const POINT out = At(b, 200, 10);
    screen_->Press(in.x, in.y);
    Drain();
    EXPECT_TRUE(SendMessage(b->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED);
    EXPECT_TRUE(b->Focused());
    screen_->MoveTo(out.x, out.y);
    Drain();
    // The mouse button is still held here; the pushed look follows the pointer, while the click is
    // decided only at the release.
    EXPECT_FALSE(SendMessage(b->Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED);
    screen_->Release(out.x, out.y);
    Drain();
    EXPECT_EQ(clicks, 0);
    ClickAt(b, 10, 10);
    EXPECT_EQ(clicks, 1);
    // A double click is two clicks.
    ClickAt(b, 10, 10);
    EXPECT_EQ(clicks, 2);
    // The default button's window shows the heavier frame; it moves to a focused button.
    b->SetDefault(true);
    auto* other = Make<TButton>(form, 100, 10);
    auto* edit = Make<TEdit>(form, 10, 50);
    // The clicks left the focus on b itself. Moving it to an edit shows the default button's frame
    // when no button is focused.
    edit->SetFocus();
    Drain();
    // The button type is a number in the low bits of the style, not a flag, so it is masked out
    // and compared whole.
    EXPECT_EQ(GetWindowLong(b->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    other->SetFocus();
    Drain();
    EXPECT_EQ(GetWindowLong(b->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    EXPECT_EQ(GetWindowLong(other->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

// ---------------------------------------------------------------------------------------------

class CheckBoxTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        form = ShowForm(50, 50, 400, 300);
        box = Make<TCheckBox>(form, 10, 10, 150);
        box->SetCaption("E&xtra");
        // The handler records the state it reads during the event, so the list shows both how
        // often OnClick ran and that the new state was already in place.
        box->OnClick = [this](TObject*) { states.push_back(box->State()); };
    }
    // Asks the window itself, so that a control whose State differs from what its window shows is
    // noticed.
    int Native() { return static_cast<int>(SendMessage(box->Handle(), BM_GETCHECK, 0, 0)); }

    TForm* form = nullptr;
    TCheckBox* box = nullptr;
    std::vector<TCheckBoxState> states;
};

TEST_F(CheckBoxTest, ClicksAndCodeBothRaiseOnClickOncePerChange) {
    ClickAt(box, 5, 8);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(Native(), BST_CHECKED);
    EXPECT_TRUE(box->Focused());
    box->SetChecked(true);
    box->SetChecked(false);
    box->SetState(cbGrayed);
    box->SetState(cbGrayed);
    EXPECT_EQ(Native(), BST_INDETERMINATE);
    EXPECT_FALSE(box->Checked());
    ClickAt(box, 5, 8);
    // Six actions leave four entries: setting true on a checked box and grey on a grey one change
    // nothing. The last click takes grey to checked, since AllowGrayed is off.
    EXPECT_EQ(states, (std::vector<TCheckBoxState>{cbChecked, cbUnchecked, cbGrayed, cbChecked}));
    // Space and the accelerator click; a double click is two clicks.
    states.clear();
    Key(VK_SPACE);
    KeyWith(VK_MENU, 'X');
    ClickAt(box, 5, 8);
    ClickAt(box, 5, 8);
    EXPECT_EQ(states,
              (std::vector<TCheckBoxState>{cbUnchecked, cbChecked, cbUnchecked, cbChecked}));
    // With AllowGrayed a click goes through the grey state.
    box->SetAllowGrayed(true);
    // This change raises OnClick as well, so the list is cleared after it, not before. The three
    // clicks then start from unchecked.
    box->SetChecked(false);
    states.clear();
    for (int i = 0; i < 3; ++i)
        ClickAt(box, 5, 8);
    EXPECT_EQ(states, (std::vector<TCheckBoxState>{cbGrayed, cbChecked, cbUnchecked}));
}

TEST_F(CheckBoxTest, AStateSetWhileTheFormIsBuiltRaisesNothing) {
    int clicks = 0;
    struct TBoxForm : TForm {
        // A local struct cannot use the test's own variables, so the counter comes in as a
        // pointer, which the handler copies.
        TBoxForm(TComponent* AOwner, int* clicks) : TForm(AOwner) {
            Box = new TCheckBox(this);
            Box->SetParent(this);
            // The handler is attached before the state is set; otherwise a wrongly raised click
            // would go uncounted.
            Box->OnClick = [clicks](TObject*) { ++*clicks; };
            Box->SetChecked(true);
        }
        TCheckBox* Box;
    };
    auto* f = NewForm<TBoxForm>(Application, &clicks);
    f->Show();
    Drain();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(f->Box->Checked());
    EXPECT_EQ(SendMessage(f->Box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    // A new window keeps the state without a click.
    f->Box->SetAlignment(taLeftJustify);
    Drain();
    // The style bit shows that the alignment reached the window. The handle is asked for anew each
    // time, as the earlier one need not outlive the change.
    EXPECT_TRUE(GetWindowLong(f->Box->Handle(), GWL_STYLE) & BS_LEFTTEXT);
    EXPECT_EQ(SendMessage(f->Box->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(clicks, 0);
}

} // namespace
