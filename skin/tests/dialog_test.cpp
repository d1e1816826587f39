// The skinned message dialog on the headless screen: its layout for each button count and icon,
// the results of its buttons, Enter and Esc, the Ctrl+C text, the wider form of a wide frame, and
// the fonts of each style.
#include "skin_testing.h"

#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "skin/frmmessage.h"
#include "skin/kvobutton.h"
#include "skin/kvodlg.h"
#include "skin/kvoform.h"

using namespace skintest;
using namespace win;

namespace {

// Builds a message form from a TkvoMessageDialog in one of two ways and checks what comes out.
// CreateMessageForm hands over a form that the test measures and frees itself, while ShowModal
// runs the form until a script step ends it and returns the result. Under a dialog script
// ShowModal takes a prepared answer and makes no form. The helpers reach into a form by type,
// through the component and form lists, so the order in which the buttons were made is what tells
// them apart.
class DialogTest : public SkinTest {
protected:
    // The buttons of a message form, in the order they were made (the rightmost first).
    static std::vector<TkvoButton*> Buttons(TfrmMsg* form) {
        // The buttons are components of the form although their Parent is kvoForm1, so the search
        // goes through Components. The indexes run against the dialog's numbering: with two
        // buttons, index 0 is button 2 and index 1 is button 1.
        std::vector<TkvoButton*> out;
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (auto* b = dynamic_cast<TkvoButton*>(form->Components(i)))
                out.push_back(b);
        return out;
    }
    // The width of the form as designed.
    static int DesignedWidth() {
        // Made straight from the class, with no dialog to resize it, so the layout test can expect
        // a width relative to the design.
        auto* form = NewForm<TfrmMsg>(Application);
        const int w = form->Width();
        form->Free();
        return w;
    }
    // A question "Close Tarnwick?" with the buttons "OK" and "NO" (the cancel button).
    static TkvoMessageDialog* OkNoDialog(TForm* owner) {
        auto* dialog = new TkvoMessageDialog(owner);
        dialog->SetButtonCount(2);
        dialog->SetButtonCaption(1, "OK");
        dialog->SetButtonModalResult(1, mrOk);
        dialog->SetButtonCaption(2, "NO");
        // NO gives the same result as Esc and as closing the form, so the result alone does not
        // tell these three apart.
        dialog->SetButtonModalResult(2, mrCancel);
        dialog->SetCaption("Tarnwick");
        dialog->SetText("Close Tarnwick?");
        return dialog;
    }
    // The active form (the dialog while it runs).
    static TfrmMsg* Open() {
        // Goes by type, so the owner form is passed over and null means that no message form is
        // left. The modal tests rely on that null after ShowModal.
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* f = dynamic_cast<TfrmMsg*>(Screen->Forms(i)))
                return f;
        return nullptr;
    }
};

TEST_F(DialogTest, LayoutForEachButtonCountAndIcon) {
    TForm* owner = ShowForm(50, 50, 300, 200);
    const int designed = DesignedWidth();
    // The form is 64 pixels narrower when it has no icon and fewer than three buttons. The label
    // moves left by the same 64, from 88 to 24, whenever there is no icon, so three buttons
    // without an icon keep the full width with the label at 24.
    const struct {
        int buttons;
        TkvoIconType icon;
        bool narrower;
        int labelLeft;
    } cases[] = {
        {1, TkvoIconType::kvoNone, true, 24},  {2, TkvoIconType::kvoNone, true, 24},
        {3, TkvoIconType::kvoNone, false, 24}, {1, TkvoIconType::kvoWarning, false, 88},
        {2, TkvoIconType::kvoStop, false, 88}, {3, TkvoIconType::kvoInformation, false, 88},
        {1, TkvoIconType::kvoHelp, false, 88},
    };
    for (const auto& c : cases) {
        auto* dialog = new TkvoMessageDialog(owner);
        dialog->SetButtonCount(c.buttons);
        dialog->SetIconType(c.icon);
        TfrmMsg* form = dialog->CreateMessageForm();
        const std::string what =
            std::to_string(c.buttons) + " buttons, icon " + std::to_string(int(c.icon));
        const int W = form->Width();
        EXPECT_EQ(W, c.narrower ? designed - 64 : designed) << what;
        EXPECT_EQ(form->lbl->Left(), c.labelLeft) << what;
        EXPECT_EQ(form->lbl->Width(), 225) << what;
        EXPECT_EQ(form->Image1->Visible(), c.icon != TkvoIconType::kvoNone) << what;
        if (c.icon != TkvoIconType::kvoNone) {
            EXPECT_EQ(form->Image1->Width(), 42) << what;
            // The strip holds four cells and the icon type's number picks one. A single pixel from
            // the middle of the 42-pixel-wide image stands for the whole picture.
            TBitmap strip, cell;
            strip.LoadFromResourceName("MSGDLG");
            GetBitmapCell(&strip, &cell, int(c.icon), 4);
            TBitmap* shown = form->Image1->Picture()->Bitmap();
            EXPECT_EQ(shown->Canvas()->Pixels(21, 21), cell.Canvas()->Pixels(21, 21)) << what;
        }
        // B is the bottom of the content: the label's bottom, but at least 104. With B at 104 the
        // buttons run from 124 to 149 and the form is 179 high.
        const int B = std::max(form->lbl->Top() + form->lbl->Height(), 64 + 40);
        const std::vector<TkvoButton*> buttons = Buttons(form);
        // Stops on a wrong count, because buttons.back() below needs at least one button.
        ASSERT_EQ(static_cast<int>(buttons.size()), c.buttons) << what;
        for (size_t i = 0; i < buttons.size(); ++i) {
            // The row ends at W - 24, and steps of 93 leave 20 pixels between buttons 73 wide.
            // With three buttons the leftmost starts at W - 97 - 186 = W - 283.
            EXPECT_EQ(buttons[i]->BoundsRect(), Bounds(W - 97 - int(i) * 93, B + 20, 73, 25))
                << what << ", button " << i;
            EXPECT_EQ(buttons[i]->Parent(), form->kvoForm1);
            EXPECT_EQ(buttons[i]->Cursor(), crHandPoint);
        }
        EXPECT_EQ(form->Height(), B + 75) << what;
        // Button 1 is the leftmost, made last, and has the focus.
        EXPECT_EQ(form->ActiveControl(), buttons.back()) << what;
        // The title has a close box alone.
        TkvoTitleBarButtons* title = form->kvoForm1->TitleBarButtons();
        // The visible buttons are gathered and compared as a whole list, so a missing close box
        // fails as well as an extra button.
        std::vector<TkvoTitleBarBtnType> shown;
        for (int i = 0; i < title->Count(); ++i)
            if (title->Items(i)->Visible())
                shown.push_back(title->Items(i)->ButtonType());
        EXPECT_EQ(shown, std::vector<TkvoTitleBarBtnType>{kvoClose}) << what;
        // Whoever calls CreateMessageForm frees the form; here it goes before the dialog that made
        // it.
        form->Free();
        dialog->Free();
    }

    // A long text pushes the buttons down: 20 pixels below the label, the form 75 below it.
    auto* dialog = new TkvoMessageDialog(owner);
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "A long message that wraps over several lines. ";
    dialog->SetText(text);
    TfrmMsg* form = dialog->CreateMessageForm();
    const int labelBottom = form->lbl->Top() + form->lbl->Height();
    // Without this check a text that stayed above 104 would let the two lines below test the wrong
    // case: they take the label's bottom as B.
    EXPECT_GT(labelBottom, 64 + 40);
    EXPECT_EQ(Buttons(form)[0]->Top(), labelBottom + 20);
    EXPECT_EQ(form->Height(), labelBottom + 75);
    form->Free();
}

TEST_F(DialogTest, EnterEscAndTheClipboardText) {
    TForm* owner = ShowForm(50, 50, 300, 200);
    auto* dialog = OkNoDialog(owner);
    // The action runs as the script's second step, while ShowModal is still waiting. It looks the
    // form up at that time, since no form exists when the table is built.
    const struct {
        const char* what;
        std::function<void()> press;
        TModalResult result;
    } cases[] = {
        {"Enter presses the default button", [this] { Key(VK_RETURN); }, mrOk},
        {"Esc the cancel button", [this] { Key(VK_ESCAPE); }, mrCancel},
        {"a click on NO", [this] { ClickAt(Buttons(Open())[0], 10, 10); }, mrCancel},
        {"the form closed (its title bar's close button)", [] { Open()->Close(); }, mrCancel},
    };
    for (const auto& c : cases) {
        // An ASSERT inside the lambda leaves just the lambda, so this flag tells the test body
        // that the step ran to its end.
        bool checked = false;
        Script script({[&] {
                           TfrmMsg* form = Open();
                           ASSERT_NE(form, nullptr);
                           std::vector<TkvoButton*> buttons = Buttons(form);
                           EXPECT_TRUE(buttons[1]->Default());
                           EXPECT_TRUE(buttons[0]->Cancel());
                           EXPECT_TRUE(buttons[1]->Focused());
                           CtrlKey('C');
                           std::string clip;
                           GetClipboardText(&clip);
                           const std::string dashes(27, '-');
                           // The buttons are listed in the order they were made, NO before OK,
                           // with three spaces between them. The last row of dashes has no line
                           // break after it.
                           EXPECT_EQ(clip, dashes + "\r\nTarnwick\r\n" + dashes +
                                               "\r\nClose Tarnwick?\r\n" + dashes +
                                               "\r\nNO   OK\r\n" + dashes);
                           checked = true;
                       },
                       c.press});
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
        EXPECT_TRUE(checked);
        EXPECT_EQ(Open(), nullptr) << "the form is freed";
    }
}

// Under a dialog script no form shows: the script sees the dialog as a message box (caption,
// text, icon, buttons left to right, Enter and Esc) and its answer is the result.
TEST_F(DialogTest, ADialogScriptAnswersInPlaceOfTheForm) {
    TForm* owner = ShowForm(50, 50, 300, 200);
    auto* dialog = OkNoDialog(owner);
    dialog->SetIconType(TkvoIconType::kvoWarning);
    const struct {
        const char* what;
        std::function<void(TDialogScript&)> answer;
        int result;
    } cases[] = {
        {"the default", [](TDialogScript& s) { s.PressDefault(); }, mrOk},
        {"the cancel button", [](TDialogScript& s) { s.PressCancel(); }, mrCancel},
        {"NO", [](TDialogScript& s) { s.Press(mrCancel); }, mrCancel},
    };
    for (const auto& c : cases) {
        // A new script for each case, filled before ShowModal asks, so the count of requests below
        // starts from zero.
        TDialogScript script;
        c.answer(script);
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
        ASSERT_EQ(script.Requests().size(), 1u);
        const TDialogRequest& asked = script.Requests()[0];
        EXPECT_EQ(asked.Caption, "Tarnwick");
        EXPECT_EQ(asked.Text, "Close Tarnwick?");
        EXPECT_EQ(asked.DlgType, mtWarning);
        // Left to right, which is the reverse of what Buttons returns for a form.
        EXPECT_EQ(asked.Buttons,
                  (std::vector<std::pair<std::string, int>>{{"OK", mrOk}, {"NO", mrCancel}}));
        EXPECT_EQ(asked.DefaultResult, mrOk);
        EXPECT_EQ(asked.CancelResult, mrCancel);
    }
    // A script without an answer for it fails the dialog, as it fails a message box.
    TDialogScript empty;
    EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
    EXPECT_EQ(Open(), nullptr);
}

TEST_F(DialogTest, AWideFrameWidensTheForm) {
    TForm* owner = ShowForm(50, 50, 300, 200);
    auto* dialog = new TkvoMessageDialog(owner);
    // A border of 8 adds 2 * 8 = 16 pixels; 6 is the limit itself and leaves the width as it was.
    for (int border : {8, 6}) {
        TfrmMsg* form = dialog->CreateMessageForm();
        const int before = form->Width();
        // Answers the question about the border width and returns false for other messages. It has
        // to be in place before Show, because the form takes its extra width between the reading
        // of before and the check after Drain.
        Intercept(form, [border](TMessage& m) {
            if (m.Msg != KVOM_GETBORDERWIDTH)
                return false;
            m.Result = border;
            return true;
        });
        form->Show();
        Drain();
        EXPECT_EQ(form->Width(), border > 6 ? before + 2 * border : before) << border;
        form->Free();
    }
}

TEST_F(DialogTest, FontsFollowTheStyleAndTheSkinFile) {
    TForm* owner = ShowForm(50, 50, 300, 200);
    TkvoFileTheme* skin = OurSkin(owner);
    auto* dialog = new TkvoMessageDialog(owner);
    // The defaults, read before a style or skin is set. Button 3 has a caption even though the
    // dialog has one button.
    EXPECT_EQ(dialog->Caption(), "kvoDialog");
    EXPECT_EQ(dialog->Text(), "Hello world!");
    EXPECT_EQ(dialog->ButtonCount(), 1);
    EXPECT_EQ(dialog->ButtonCaption(3), "Cancel");
    EXPECT_EQ(dialog->Position(), poScreenCenter);
    EXPECT_EQ(dialog->CaptionFont()->Name(), "Tahoma");
    EXPECT_TRUE(dialog->CaptionFont()->Style().Contains(fsBold));
    // FromThemeFile stands last because the form made after the loop is expected to take that
    // style, and the skin's two colours, from the dialog.
    const struct {
        TkvoUIStyle style;
        TColor caption, text;
    } cases[] = {{DeepBlue, clWhite, clBlack},
                 {MacOS, clBlack, clBlack},
                 {BlueGlass, clWhite, clBlack},
                 {FromThemeFile, skin->GetColor(1), skin->GetColor(23)}};
    dialog->SetFileTheme(skin);
    for (const auto& c : cases) {
        dialog->SetUIStyle(c.style);
        EXPECT_EQ(dialog->CaptionFont()->Color(), c.caption) << int(c.style);
        EXPECT_EQ(dialog->Font()->Color(), c.text) << int(c.style);
    }
    // The form takes the dialog's caption, style, skin and fonts.
    TfrmMsg* form = dialog->CreateMessageForm();
    EXPECT_EQ(form->kvoForm1->UIStyle(), FromThemeFile);
    EXPECT_EQ(form->kvoForm1->FileTheme(), skin);
    EXPECT_EQ(form->kvoForm1->Caption(), "kvoDialog");
    EXPECT_EQ(form->kvoForm1->Font()->Color(), skin->GetColor(1));
    EXPECT_EQ(form->Font()->Color(), skin->GetColor(23));
    // The skin goes while the form is open (it is the main window's): both fall back.
    skin->Free();
    EXPECT_EQ(dialog->UIStyle(), DeepBlue);
    EXPECT_EQ(form->kvoForm1->FileTheme(), nullptr);
    // Showing and painting the form now would use a pointer to the freed skin if the form still
    // held one.
    form->Show();
    Drain();
    form->Free();
}

} // namespace
