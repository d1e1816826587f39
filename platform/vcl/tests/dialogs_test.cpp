// Message boxes, the input query and the file dialogs: answered by a script, and the message
// and input forms themselves driven by keys and clicks.
#include "formtest.h"

#include "platform/vcl/timers.h"

#include <string>
#include <vector>

using namespace formtest;
using namespace win;

// Dialog calls return only once they are answered, so these tests set up the answer first and make
// the call afterwards. While a TDialogScript is in scope, it supplies queued answers in order and
// records what was asked. With no script in scope, message and input calls run their real forms,
// driven by keys queued on screen_ or by a timer, while file dialogs go to an installed handler or
// count as cancelled. Blocks in braces end a script's life so that one test can cover both routes.
class DialogsTest : public FormTest {};

TEST_F(DialogsTest, AScriptAnswersMessagesInOrderAndRecordsWhatTheyAsked) {
    TDialogScript script;
    // The three answers match the three calls below. PressDefault resolves against a box with only
    // OK, giving mrOk. PressCancel resolves against Yes and No, where No stands in for the absent
    // Cancel, giving mrNo.
    script.Press(mrNo).PressDefault().PressCancel();
    EXPECT_EQ(MessageDlg("Delete the file?", mtConfirmation, mbYesNoCancel), mrNo);
    EXPECT_EQ(MessageDlg("Saved.", mtInformation, {mbOK}), mrOk);
    EXPECT_EQ(MessageDlg("Replace it?", mtWarning, {mbYes, mbNo}), mrNo);
    ASSERT_EQ(script.Requests().size(), 3u);
    const TDialogRequest& r = script.Requests()[0];
    EXPECT_EQ(r.Caption, "Confirm");
    EXPECT_EQ(r.Text, "Delete the file?");
    EXPECT_EQ(r.DlgType, mtConfirmation);
    EXPECT_EQ(r.Buttons, (std::vector<std::pair<std::string, int>>{
                             {"&Yes", mrYes}, {"&No", mrNo}, {"Cancel", mrCancel}}));
    // The default and cancel results are recorded from the buttons offered, whatever was pressed:
    // the answer here was mrNo, yet the default is Yes, the first button.
    EXPECT_EQ(r.DefaultResult, mrYes);
    EXPECT_EQ(r.CancelResult, mrCancel);
    EXPECT_EQ(script.Requests()[1].Caption, "Information");
    EXPECT_EQ(script.Requests()[2].Caption, "Warning");
    EXPECT_EQ(script.Pending(), 0);

    // An answer the dialog cannot give, or none at all, is the test's mistake.
    script.Press(mrYes);
    EXPECT_THROW(MessageDlg("Only OK", mtError, {mbOK}), EInvalidOperation);
    EXPECT_THROW(MessageDlg("No answer left", mtError, {mbOK}), EInvalidOperation);
}

TEST_F(DialogsTest, MessageBoxFlagsChooseButtonsIconAndDefault) {
    // One row gives the flags passed in and what the recorded request must hold: button results in
    // display order, the icon's type, the default button's result, and the cancel result, which is
    // 0 when the box has none.
    struct Case {
        UINT flags;
        std::vector<int> results;
        TMsgDlgType icon;
        int def;
        int cancel;
    };
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 count from the left, so Yes/No defaults to IDNO and
    // Abort/Retry/Ignore to IDIGNORE. With MB_YESNO the cancel result is 0, unlike MessageDlg with
    // the same two buttons, where No serves as cancel. A box with OK alone cancels to IDOK.
    const std::vector<Case> cases = {
        {MB_OK, {IDOK}, mtCustom, IDOK, IDOK},
        {MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL}, mtInformation, IDOK, IDCANCEL},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, {IDYES, IDNO}, mtWarning, IDNO, 0},
        {MB_YESNOCANCEL | MB_ICONQUESTION,
         {IDYES, IDNO, IDCANCEL},
         mtConfirmation,
         IDYES,
         IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON3,
         {IDABORT, IDRETRY, IDIGNORE},
         mtError,
         IDIGNORE,
         0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, mtCustom, IDRETRY, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A fresh script for each row keeps the row's request at index 0 and leaves no answers
        // over for the next.
        TDialogScript script;
        script.Press(c.results.back());
        EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", c.flags), c.results.back());
        const TDialogRequest& r = script.Requests().at(0);
        std::vector<int> results;
        for (auto& b : r.Buttons)
            results.push_back(b.second);
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(r.DlgType, c.icon);
        EXPECT_EQ(r.DefaultResult, c.def);
        EXPECT_EQ(r.CancelResult, c.cancel);
        EXPECT_EQ(r.Caption, "Caption");
    }
    TDialogScript script;
    script.Press(IDOK);
    ShowMessage("Done");
    // ShowMessage is given no caption or type, so both come from the library: "Test" and mtCustom,
    // the same type a MessageBox without an icon flag reports.
    EXPECT_EQ(script.Requests().at(0).Caption, "Test");
    EXPECT_EQ(script.Requests().at(0).DlgType, mtCustom);
}

TEST_F(DialogsTest, TheMessageFormAnswersEnterEscapeAndClicks) {
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        UINT key;
        int expected;
    };
    const std::vector<Case> cases = {
        {"Enter presses OK", mbOKCancel, VK_RETURN, mrOk},
        {"Escape presses Cancel", mbOKCancel, VK_ESCAPE, mrCancel},
        {"Enter presses Yes", {mbYes, mbNo}, VK_RETURN, mrYes},
        {"Escape presses No when there is no Cancel", {mbYes, mbNo}, VK_ESCAPE, mrNo},
        {"Tab then Enter presses the next button", mbYesNoCancel, VK_TAB, mrNo},
        {"an accelerator presses its button", {mbAbort, mbRetry, mbIgnore}, 'I', mrIgnore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is queued before the form exists and is read once the form's modal loop runs. No
        // script may be in scope here, or it would answer instead of the form.
        screen_->Key(c.key);
        // Tab alone only moves the focus, from Yes to No, so a second key is needed to press the
        // button and end the dialog.
        if (c.key == VK_TAB)
            screen_->Key(VK_RETURN);
        EXPECT_EQ(MessageDlg("Go on?", mtConfirmation, c.buttons), c.expected);
    }
    // A click on a button: the form is centred on the screen and its buttons centred in it, so
    // the first of three sits left of the screen's centre.
    TTimer clicker;
    clicker.SetInterval(50);
    // The click needs the form's position, which is known only once it is up, so a timer firing
    // inside the modal loop works it out. The timer turns itself off first so that it clicks once.
    clicker.OnTimer = [&](TObject*) {
        clicker.SetEnabled(false);
        HWND active = GetActiveWindow();
        RECT r{};
        GetWindowRect(active, &r);
        // The buttons are 75 wide with 6 between them; the middle one is centred.
        const int cx = (r.left + r.right) / 2;
        // One button step is 75 + 6 = 81 pixels, so going 81 left from the middle button's centre
        // reaches the centre of the first, Yes. The 25 pixels up from the bottom edge land in the
        // button row.
        screen_->Click(cx - 81, r.bottom - 25);
    };
    EXPECT_EQ(MessageDlg("Pick", mtInformation, mbYesNoCancel), mrYes);
    // The application's windows are usable again.
    EXPECT_EQ(Screen->FormCount(), 0);
}

TEST_F(DialogsTest, InputQueryReturnsTheTextTypedOrCancel) {
    {
        TDialogScript script;
        script.Enter("New folder").Cancel();
        std::string value = "old";
        EXPECT_TRUE(InputQuery("Create New Folder", "Name:", value));
        EXPECT_EQ(value, "New folder");
        // The second query is offered the value the first one stored, and cancelling must leave
        // that value as it was.
        EXPECT_FALSE(InputQuery("Create New Folder", "Name:", value));
        EXPECT_EQ(value, "New folder");
        EXPECT_EQ(script.Requests()[1].Value, "New folder");
        EXPECT_EQ(script.Requests()[1].Text, "Name:");
        EXPECT_EQ(script.Requests()[1].Kind, dkInputQuery);
    }
    // The form itself: the text offered is selected, so typing replaces it.
    std::string value = "old";
    // Traced through: "abc" replaces the selected "old", Backspace leaves "ab", then "d" and a
    // two-byte UTF-8 letter give "abd\xC3\xA9". The two bytes must arrive as one character.
    screen_->Type("abc");
    screen_->Key(VK_BACK);
    screen_->Type("d\xC3\xA9");
    screen_->Key(VK_RETURN);
    EXPECT_TRUE(InputQuery("Caption", "Prompt:", value));
    EXPECT_EQ(value, "abd\xC3\xA9");
    screen_->Type("zzz");
    screen_->Key(VK_ESCAPE);
    EXPECT_FALSE(InputQuery("Caption", "Prompt:", value));
    EXPECT_EQ(value, "abd\xC3\xA9");
}

TEST_F(DialogsTest, TheSaveDialogHandsOverFilterFolderAndNameAndTakesTheChoiceBack) {
    TForm* form = MakeForm();
    auto* dialog = new TSaveDialog(form);
    dialog->SetFilter("*.flv - Original Type|*.flv|*.mp3 - MP3 Music File [Audio Only]|*.mp3");
    // Filter indexes count description and mask pairs from 1, so 2 means the mp3 pair.
    dialog->SetFilterIndex(2);
    dialog->SetInitialDir("/home/user/Videos");
    dialog->SetFileName("Renaming automatically");
    {
        TDialogScript script;
        // The scripted choice carries filter 1 while the dialog was set to 2, so the check after
        // Execute shows that the user's filter is written back along with the file name.
        script.Choose("/home/user/Music/clip", 1).Cancel();
        ASSERT_TRUE(dialog->Execute());
        const TDialogRequest& r = script.Requests().at(0);
        EXPECT_EQ(r.Kind, dkSaveFile);
        EXPECT_EQ(r.FilterIndex, 2);
        EXPECT_EQ(r.InitialDir, "/home/user/Videos");
        EXPECT_EQ(r.FileName, "Renaming automatically");
        EXPECT_EQ(r.Filter, dialog->Filter());
        EXPECT_EQ(dialog->FileName(), "/home/user/Music/clip");
        EXPECT_EQ(dialog->FilterIndex(), 1);
        EXPECT_EQ(dialog->Files()->Count(), 1);
        // Cancel changes nothing.
        EXPECT_FALSE(dialog->Execute());
        EXPECT_EQ(dialog->FileName(), "/home/user/Music/clip");
        EXPECT_EQ(dialog->FilterIndex(), 1);
    }
    // Without a script, a backend's chooser answers; without one the dialog is cancelled.
    EXPECT_FALSE(dialog->Execute());
    TDialogRequest seen;
    // The handler receives the request and fills in the answer. It captures the local variable
    // seen by reference, so it is removed again straight after the call, before that variable goes
    // out of scope.
    SetFileDialogHandler([&](const TDialogRequest& r, TDialogAnswer& a) {
        seen = r;
        a.Accepted = true;
        a.Value = "/tmp/out.mp3";
        a.FilterIndex = 2;
        return true;
    });
    EXPECT_TRUE(dialog->Execute());
    SetFileDialogHandler(nullptr);
    // The request carries filter 1, left by the earlier scripted choice, not the 2 set at the
    // start: accepted choices carry over to the next Execute.
    EXPECT_EQ(seen.FilterIndex, 1);
    EXPECT_EQ(dialog->FileName(), "/tmp/out.mp3");
    EXPECT_EQ(dialog->FilterIndex(), 2);
    auto* open = new TOpenDialog(form);
    TDialogScript script;
    script.Choose("/tmp/in.flv");
    EXPECT_TRUE(open->Execute());
    EXPECT_EQ(script.Requests().at(0).Kind, dkOpenFile);
    EXPECT_EQ(open->FilterIndex(), 1);
}

TEST_F(DialogsTest, AFilterStringSplitsIntoDescriptionsAndMasks) {
    using F = std::vector<std::pair<std::string, std::string>>;
    // Text is split at each bar and taken in pairs, so a semicolon stays inside its mask. A last
    // description without a mask is dropped: "Lonely" gives nothing, and "A|*.a|B" gives only the
    // first pair.
    EXPECT_EQ(ParseFilter("Text|*.txt;*.log|All|*.*"),
              (F{{"Text", "*.txt;*.log"}, {"All", "*.*"}}));
    EXPECT_EQ(ParseFilter("Lonely"), F{});
    EXPECT_EQ(ParseFilter(""), F{});
    EXPECT_EQ(ParseFilter("A|*.a|B"), (F{{"A", "*.a"}}));
}
