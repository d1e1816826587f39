// The main window's life on a headless screen with the test clock: the first start, the start
// picture and the list, the tool bar and menus, the tray, the clipboard monitor and closing.
#include "downloader/downloadfrm.h"
#include "downloader/skinning.h"
#include "downloader/tips.h"

#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/datetime.h"
#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "platform/win/window.h"
#include "skin/frmmessage.h"
#include "skin/kvobutton.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tarnwick;
using namespace twtest;
using vcl::TListItem;

namespace {

namespace fs = std::filesystem;

// The add dialog and the shell are outside the window: their calls are recorded.
class TLifeFrm : public TDownLoadFrm {
public:
    using TDownLoadFrm::TDownLoadFrm;
    // Holds one pair for each call, the text and the Modeless flag in call order. Tests compare it
    // by index, and the clipboard test empties it before each case.
    std::vector<std::pair<std::string, bool>> AddDialogs;
    std::vector<std::string> Opened;
    // Recording instead of opening means that the caller gets control back at once and no dialog
    // has to be closed by the test.
    void OpenAddDialog(const std::string& Text, bool Modeless) override {
        AddDialogs.emplace_back(Text, Modeless);
    }
    // Returning true reports the target as opened, so the window goes on as after a success while
    // nothing leaves the test.
    bool ShellOpen(const std::string& Target) override {
        Opened.push_back(Target);
        return true;
    }
};

// A clipboard viewer that was there before the main window.
class TViewer : public vcl::TForm {
public:
    using vcl::TForm::TForm;
    int Draws = 0;
    // Counts the message first and then hands it to the form like any other, so the counter
    // changes nothing in how the viewer behaves.
    void WndProc(vcl::TMessage& Message) override {
        if (Message.Msg == win::WM_DRAWCLIPBOARD)
            ++Draws;
        vcl::TForm::WndProc(Message);
    }
};

// SetUp leaves the main window uncreated, so a test can first write its settings and list files or
// put another viewer in the clipboard chain. Open then creates the window over what is there.
class MainLifeTest : public twtest::MainWindowTest<TLifeFrm> {
protected:
    MainLifeTest() : MainWindowTest("tw-life", false) {}

    // The title is set before any test creates the window. The tests expect it again as the
    // frame's caption, the tray hint and the caption of the closing question. A fatal failure in
    // the base set-up ends this one before app_ is used.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        app_->SetTitle("Tarnwick");
    }

    // A task as the list file keeps it.
    static std::string Section(const std::string& id, const std::string& name,
                               const std::string& status) {
        // The position in this array is the key in the file, so the order must follow the task's
        // field numbers: the name is 0 and the status is 1. An array of TaskFieldCount strings
        // would leave the last ones empty if fields were added.
        const std::string fields[TaskFieldCount] = {name,
                                                    status,
                                                    "1MB",
                                                    "50",
                                                    "",
                                                    "0:00:10",
                                                    "MP4",
                                                    "http://www.youtube.com/watch?v=" + id,
                                                    "14/05/2013 09:00:00",
                                                    "0",
                                                    "0",
                                                    ".mp4",
                                                    "0",
                                                    "",
                                                    "",
                                                    "0"};
        // Section("1001000000", "a.mp4", "Completed") gives the line "[1001000000]", then
        // "0=a.mp4", "1=Completed", "2=1MB" and so on, one line for each field. Sections can be
        // joined with + because each ends in a line break.
        std::string s = "[" + id + "]\n";
        for (int k = 0; k < TaskFieldCount; ++k)
            s += std::to_string(k) + "=" + fields[k] + "\n";
        return s;
    }

    // Files the window is to load must be written before this call. CreateForm fills form_, and
    // the messages that showing the window has queued are handled before the test looks at it.
    TLifeFrm* Open() {
        app_->CreateForm(form_);
        form_->Show();
        sys::ProcessMessages();
        return form_;
    }

    // The screen's Pixel and Click take screen positions, while the tests think in positions
    // inside a control; this turns one into the other.
    win::POINT ScreenPoint(vcl::TControl* control, int x, int y) {
        const vcl::TPoint p = control->ClientToScreen(vcl::TPoint{x, y});
        return win::POINT{p.X, p.Y};
    }

    // Goes one level deep; a submenu needs its own call. A hidden item stays in the result with "
    // (hidden)" after its caption, so one comparison checks the captions, their order and which of
    // them show. A separator appears as "-".
    static std::vector<std::string> Captions(vcl::TMenuItem* parent) {
        std::vector<std::string> out;
        for (int i = 0; i < parent->Count(); ++i)
            out.push_back(parent->Items(i)->Caption() +
                          (parent->Items(i)->Visible() ? "" : " (hidden)"));
        return out;
    }
};

// A COLORREF keeps red in its lowest byte, then green, then blue: 0x00806020 has red 0x20 (32),
// green 0x60 (96) and blue 0x80 (128).
int Red(win::COLORREF c) {
    return c & 0xFF;
}
int Green(win::COLORREF c) {
    return (c >> 8) & 0xFF;
}
int Blue(win::COLORREF c) {
    return (c >> 16) & 0xFF;
}

// No settings file is written here, which is what makes this a first start; the other tests that
// need a quiet start write one before Open.
TEST_F(MainLifeTest, AFirstStartHasTheDefaultsAndShowsTheStartPictureUntilItIsClicked) {
    Open();
    EXPECT_EQ(form_->Settings.Threads, 4);
    EXPECT_EQ(form_->Settings.Resumes, 10);
    EXPECT_TRUE(form_->Settings.Rip);
    const std::string save = sys::GetDocumentsFolder() + "/YoutubeVideos";
    EXPECT_EQ(form_->SaveFolder, save);
    EXPECT_TRUE(fs::is_directory(save));

    // The picture stands in for the tool bar, the list and the status bar: these three stay hidden
    // as long as it shows, and the click at the end swaps them.
    EXPECT_TRUE(form_->Image1->Visible());
    EXPECT_FALSE(form_->kvoToolBar1->Visible());
    EXPECT_FALSE(form_->L_OnDownFileList->Visible());
    EXPECT_FALSE(form_->StatusBar1->Visible());
    EXPECT_EQ(form_->Image1->Top(), 80);
    EXPECT_EQ(form_->Image1->Width(), 849);
    // The picture's teal badge, and the black frame above the picture.
    const win::POINT badge = ScreenPoint(form_->Image1, 185, 185);
    const win::COLORREF teal = screen_->Pixel(badge.x, badge.y);
    // Limits instead of one exact colour: little red with clearly more green and blue is enough to
    // tell the badge from the black frame or an unpainted window.
    EXPECT_LT(Red(teal), 60);
    EXPECT_GT(Green(teal), 120);
    EXPECT_GT(Blue(teal), 100);
    // The frame's black shows between its menu bar and the picture.
    const int menuBottom = form_->kvoForm1->MenuBar()->BoundsRect().Bottom;
    // The point tested below lies halfway between the two edges, so there must be a gap. With a
    // menu bar ending at 50 and the picture at 80, row 65 is read.
    ASSERT_LT(menuBottom, form_->Image1->Top());
    const win::POINT frame = ScreenPoint(form_, 400, (menuBottom + form_->Image1->Top()) / 2);
    // The mask drops the top byte, which holds no colour.
    EXPECT_EQ(screen_->Pixel(frame.x, frame.y) & 0xFFFFFF, 0u);
    EXPECT_TRUE(screen_->SavePng("mainlife_start.png"));

    // Three seconds after a first start the tips window shows, modally; the picture stays.
    bool tips = false;
    // A modal window runs its own message loop inside the pump, so nothing written after PumpUntil
    // could close it. The timer also fires in that inner loop and plays the user: it notes that
    // the window was there and closes it.
    vcl::TTimer user(nullptr);
    user.SetInterval(100);
    user.OnTimer = [&](vcl::TObject*) {
        if (TipsForm && TipsForm->Visible()) {
            tips = true;
            TipsForm->Close();
        }
    };
    user.SetEnabled(true);
    // Waits for both: the tips window was seen, and Timer4, which is off again after the start,
    // has finished. If the wait runs out, the check of tips below reports it.
    PumpUntil([&] { return !form_->Timer4->Enabled() && tips; });
    EXPECT_TRUE(tips);
    EXPECT_TRUE(form_->Image1->Visible());

    // The badge lies inside the picture, so the point whose colour was read also serves as the
    // place to click.
    screen_->Click(badge.x, badge.y);
    sys::ProcessMessages();
    EXPECT_FALSE(form_->Image1->Visible());
    EXPECT_TRUE(form_->kvoToolBar1->Visible());
    EXPECT_TRUE(form_->L_OnDownFileList->Visible());
    EXPECT_TRUE(form_->StatusBar1->Visible());
    EXPECT_EQ(form_->StatusBar1->Panels()->Items(0)->Text(), "Ready");
}

TEST_F(MainLifeTest, AListFileWithTasksShowsTheListAtOnce) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\n");
    // Both files have to exist before Open, as the window loads them while it starts. Of the two
    // tasks only "b.mp4" is completed, which gives "1 of 2" in the status bar; the other counts in
    // the total alone.
    WriteFile("list.ini", Section("1002000000", "b.mp4", "Completed") +
                              Section("1001000000", "a.mp4", "Downloading"));
    Open();
    EXPECT_TRUE(form_->ListShown());
    EXPECT_FALSE(form_->Image1->Visible());
    EXPECT_TRUE(form_->kvoToolBar1->Visible());
    EXPECT_EQ(form_->StatusBar1->Panels()->Items(0)->Text(), "1 of 2 file(s) completed");
    form_->L_OnDownFileList->Items()->Item(0)->SetSelected(true);
    sys::ProcessMessages();
    EXPECT_TRUE(screen_->SavePng("mainlife_list.png"));
}

// The skinned frame stacks its title bar, the menu bar, the tool bar, the list and the status
// bar from top to bottom over the whole client area, in every look; the pictures are kept.
TEST_F(MainLifeTest, TheSkinnedFrameStacksItsBarsAndTheListInEveryLook) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\n");
    WriteFile("list.ini", Section("1003000000", "c.mp4", "Failed") +
                              Section("1002000000", "b.mp4", "Completed") +
                              Section("1001000000", "a.mp4", "Downloading"));
    Open();
    form_->L_OnDownFileList->Items()->Item(1)->SetSelected(true);
    // These fixed sizes hold for the look the window starts with. In the loop the frame is
    // compared with the current client area instead, because that area changes with the border
    // widths.
    EXPECT_EQ(form_->ClientWidth(), 849);
    EXPECT_EQ(form_->ClientHeight(), 522);
    skin::TkvoForm* frame = form_->kvoForm1;
    ASSERT_TRUE(frame->Attached());
    EXPECT_EQ(frame->Caption(), "Tarnwick");
    EXPECT_EQ(frame->BoundsRect(), (vcl::TRect{0, 0, 849, 522}));
    // A look with other border widths keeps the window's outer size; the frame still fills the
    // client area.
    for (const auto& look : twtest::Looks) {
        // The look is applied and the pending messages are drained before anything is measured, so
        // that the positions read are those of the new look.
        ApplyLook(form_, look.style, form_->kvoBuiltInFileTheme1);
        Drain();
        SCOPED_TRACE(look.name);
        EXPECT_EQ(frame->BoundsRect(), form_->ClientRect());
        ASSERT_TRUE(frame->TitleBar()->Visible());
        // From here each part's top must equal the bottom of the part above it, beginning at 0 and
        // ending at the frame's height, so a gap or an overlap anywhere breaks one of the checks.
        // The minimum heights matter because a bar collapsed to nothing would still fit the chain.
        EXPECT_EQ(frame->TitleBar()->Top(), 0);
        EXPECT_GT(frame->TitleBar()->Height(), 10);
        EXPECT_EQ(frame->MenuBar()->Top(), frame->TitleBar()->BoundsRect().Bottom);
        EXPECT_GT(frame->MenuBar()->Height(), 10);
        EXPECT_EQ(form_->kvoToolBar1->Top(), frame->MenuBar()->BoundsRect().Bottom);
        EXPECT_EQ(form_->L_OnDownFileList->Top(), form_->kvoToolBar1->BoundsRect().Bottom);
        EXPECT_EQ(form_->StatusBar1->Top(), form_->L_OnDownFileList->BoundsRect().Bottom);
        EXPECT_EQ(form_->StatusBar1->BoundsRect().Bottom, frame->Height());
        EXPECT_EQ(form_->L_OnDownFileList->Width(), frame->Width());
        const std::string png = std::string("main_") + look.name + ".png";
        EXPECT_TRUE(screen_->SaveWindowPng(form_->Handle(), png)) << png;
    }
    // Goes back to the theme file's look, so that the pop-up menu below is pictured in that one
    // and not in whichever look came last in the loop.
    ApplyLook(form_, skin::FromThemeFile, form_->kvoBuiltInFileTheme1);
    Drain();

    // A right click on a row drops the list's skinned pop-up menu.
    bool dropped = false;
    vcl::TTimer user(nullptr);
    user.SetInterval(50);
    // The menu runs its own loop until it is closed, so the timer has to act from within. It waits
    // until the menu loop runs and FindTarget1 has a place on the screen, which means the list's
    // menu is really laid out; dropped keeps later ticks from doing it twice.
    user.OnTimer = [&](vcl::TObject*) {
        if (dropped || !vcl::MenuLoopRunning() ||
            vcl::MenuItemScreenRect(form_->FindTarget1).IsEmpty())
            return;
        dropped = true;
        EXPECT_TRUE(screen_->SavePng("main_popup.png"));
        // The open menu holds the mouse capture, so the capture window is the one to tell.
        // Cancelling ends the menu loop, without which the wait below could not finish.
        win::SendMessage(win::GetCapture(), win::WM_CANCELMODE, 0, 0);
    };
    user.SetEnabled(true);
    const vcl::TRect row = form_->L_OnDownFileList->Items()->Item(0)->DisplayRect(vcl::drBounds);
    // The row's height depends on the list, so the middle of its bounds is computed: a row from 20
    // to 38 is clicked at 29.
    const win::POINT at = ScreenPoint(form_->L_OnDownFileList, 60, (row.Top + row.Bottom) / 2);
    screen_->Click(at.x, at.y, win::MouseButton::Right);
    PumpUntil([&] { return dropped && !vcl::MenuLoopRunning(); });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(form_->L_OnDownFileList->PopupMenu(), form_->kvoPopupMenu2);
}

// The OK/NO question is the skinned message form in the window's look; NO answers 2.
TEST_F(MainLifeTest, TheQuestionIsTheSkinnedMessageForm) {
    Open();
    std::vector<std::string> buttons;
    std::string caption;
    vcl::TTimer user(nullptr);
    user.SetInterval(100);
    // AskOkNo does not return until the question is answered, so the timer looks for the visible
    // message form among the application's forms and answers from inside its loop.
    user.OnTimer = [&](vcl::TObject*) {
        for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
            auto* msg = dynamic_cast<skin::TfrmMsg*>(vcl::Screen->Forms(i));
            if (!msg || !msg->Visible())
                continue;
            // Switched off before the form is touched, so that a further tick cannot collect the
            // buttons or press NO a second time.
            user.SetEnabled(false);
            caption = msg->kvoForm1->Caption();
            EXPECT_EQ(msg->kvoForm1->UIStyle(), skin::FromThemeFile);
            EXPECT_TRUE(screen_->SaveWindowPng(msg->Handle(), "main_question.png"));
            skin::TkvoButton* no = nullptr;
            // Components come in the order they were created, which is the order the check on
            // buttons relies on.
            for (int k = 0; k < msg->ComponentCount(); ++k)
                if (auto* b = dynamic_cast<skin::TkvoButton*>(msg->Components(k))) {
                    buttons.push_back(b->Caption());
                    if (b->Caption() == "NO")
                        no = b;
                }
            ASSERT_NE(no, nullptr);
            no->Click();
        }
    };
    user.SetEnabled(true);
    // Blocks here while the timer above presses NO. The answers are button numbers, 1 for OK and 2
    // for NO, the same numbers a dialog script presses.
    EXPECT_EQ(form_->AskOkNo("Clear the list?"), 2);
    EXPECT_EQ(caption, "Tarnwick");
    // Made rightmost first.
    EXPECT_EQ(buttons, (std::vector<std::string>{"NO", "OK"}));
}

TEST_F(MainLifeTest, TheToolBarAndTheMenusOpenWhatTheyName) {
    Open();
    vcl::TToolBar* bar = form_->kvoToolBar1;
    // Fatal, because the loop below indexes six buttons. The spaces after "Add" belong to the
    // caption and are compared too.
    ASSERT_EQ(bar->ButtonCount(), 6);
    const char* captions[] = {"Add      ", "Play", "Open", "Options", "About", "Update"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar->Buttons(i)->Caption(), captions[i]) << i;
    EXPECT_EQ(bar->ButtonWidth(), 86);
    EXPECT_EQ(bar->ButtonHeight(), 38);
    EXPECT_FALSE(form_->ToolButton12->Visible());

    using V = std::vector<std::string>;
    // The skinned frame shows the menu in its own bar, a button for each top-level item; the
    // form itself has no menu.
    ASSERT_EQ(form_->kvoForm1->Menu(), form_->kvoMainMenu1);
    EXPECT_EQ(form_->Menu(), nullptr);
    vcl::TMenuItem* root = form_->kvoMainMenu1->Items();
    EXPECT_EQ(Captions(root), (V{"File", "Tools", "Help"}));
    V shown;
    for (int i = 0; i < form_->kvoForm1->MenuBar()->ButtonCount(); ++i)
        shown.push_back(form_->kvoForm1->MenuBar()->Buttons(i)->Caption());
    EXPECT_EQ(shown, (V{"File", "Tools", "Help"}));
    EXPECT_EQ(Captions(root->Items(0)),
              (V{"Get New Video", "Remove selected (hidden)", "Clear (hidden)", "-", "Exit"}));
    EXPECT_EQ(Captions(root->Items(1)), (V{"Open Youtube", "Open Default Folder", "Tips", "-",
                                           "Pause Selected", "Pause All Tasks", "Resume Selected",
                                           "Resume All Tasks", "Clear List", "-", "Options"}));
    EXPECT_EQ(Captions(root->Items(2)),
              (V{"User Manual", "Online Support", "Error URL Report", "-", "About"}));
    EXPECT_EQ(Captions(root->Items(2)->Items(1)), (V{"Our Homepage", "Feedback/Bug Report"}));
    EXPECT_EQ(Captions(form_->StatePopupMenu->Items()),
              (V{"Open/Hide Main Window", "Get New Video", "Settings", "-", "Help", "About", "-",
                 "Exit"}));

    // The tool bar and the tray menu lead to the same call, with no text and Modeless false. The
    // clipboard monitor differs in both: it passes the copied text and true.
    form_->ToolButton2->Click();
    form_->TrayGetNewVideo->Click();
    ASSERT_EQ(form_->AddDialogs.size(), 2u);
    EXPECT_EQ(form_->AddDialogs[0], std::make_pair(std::string(), false));
    // Four commands give four entries in the order clicked. The save folder comes twice, since the
    // menu item and ToolButton9 both open it.
    form_->MainOpenYoutube->Click();
    form_->MainOpenDefaultFolder->Click();
    form_->ToolButton9->Click();
    form_->TrayHelp->Click();
    EXPECT_EQ(form_->Opened, (V{"http://www.youtube.com", form_->SaveFolder, form_->SaveFolder,
                                sys::GetProgramFolder() + "help.chm"}));

    // The task commands of the Tools menu are the list's own.
    vcl::TListItem* task = form_->L_OnDownFileList->Items()->Add();
    task->SetCaption("1001000000");
    TDownLoadFrm::SetField(task, tfStatus, "Waiting");
    form_->MainPauseAll->Click();
    EXPECT_EQ(TDownLoadFrm::Field(task, tfStatus), "Pause");
    task->SetSelected(true);
    form_->MainRemoveSelected->Click();
    EXPECT_EQ(form_->L_OnDownFileList->Items()->Count(), 0);
}

TEST_F(MainLifeTest, MinimisedAtStartTheWindowLivesInTheTray) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\nMini=1\n");
    Open();
    EXPECT_EQ(form_->CTIcon1->Hint(), "Tarnwick");
    EXPECT_TRUE(form_->CTIcon1->Visible());
    // The window is still on its way to the tray when Open returns, so the test pumps until it is
    // hidden and only then checks that Timer3 has stopped.
    ASSERT_TRUE(PumpUntil([&] { return !form_->Visible(); }));
    EXPECT_FALSE(form_->Timer3->Enabled());
    // The same double click works both ways: it shows a hidden window, restored and not as an
    // icon, and hides a visible one.
    form_->CTIcon1->OnDblClick();
    sys::ProcessMessages();
    EXPECT_TRUE(form_->Visible());
    EXPECT_FALSE(win::IsIconic(form_->Handle()));
    form_->CTIcon1->OnDblClick();
    sys::ProcessMessages();
    EXPECT_FALSE(form_->Visible());
    // The drop window's double click brings it up through Timer2.
    form_->Timer2->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return form_->Visible(); }));
    EXPECT_FALSE(form_->Timer2->Enabled());
    // The skinned title bar's minimise button sends it to the tray as well.
    skin::TkvoTitleBarButtons* buttons = form_->kvoForm1->TitleBarButtons();
    skin::TkvoTitleBarButton* minimise = nullptr;
    // The button is looked up by its type, so the test does not depend on where it stands in the
    // title bar.
    for (int i = 0; i < buttons->Count(); ++i)
        if (buttons->Items(i)->ButtonType() == skin::kvoMin)
            minimise = buttons->Items(i);
    ASSERT_NE(minimise, nullptr);
    minimise->DoClick();
    sys::ProcessMessages();
    EXPECT_FALSE(form_->Visible());
}

// The question counts the running tasks; OK keeps the program in the tray with the list saved,
// and the downloads go on being handled (Closing stays clear, also while the question is open);
// NO closes it and leaves the clipboard chain.
TEST_F(MainLifeTest, ClosingWithDownloadsInProgressAsksFirst) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\n");
    WriteFile("list.ini", Section("1003000000", "c.mp4", "Completed") +
                              Section("1002000000", "b.mp4", "Uncompleted") +
                              Section("1001000000", "a.mp4", "Uncompleted"));
    // Installed before the window opens, so that the window puts itself in front of it in the
    // chain. Once the window has left, this viewer must be the first again.
    auto* viewer = vcl::NewForm<TViewer>(app_.get());
    win::SetClipboardViewer(viewer->Handle());
    Open();
    // Rows follow the order of the file: item 0 stays completed, and items 1 and 2 become the "2
    // download(s) in progress" of the question.
    for (int i : {1, 2})
        TDownLoadFrm::SetField(form_->L_OnDownFileList->Items()->Item(i), tfStatus,
                               std::string(stDownloading));

    // Answered by hand: Enter presses OK.
    bool closingWhileAsked = true;
    std::string asking;
    // Queued before Close, because Close waits inside the question. The question's own loop runs
    // the function, which reads the state first and presses Enter last, as the key ends the
    // question.
    sys::QueueInMainThread([&] {
        closingWhileAsked = form_->Closing;
        for (int i = 0; i < vcl::Screen->FormCount(); ++i)
            if (vcl::Screen->Forms(i)->FormState().Contains(vcl::fsModal))
                asking = vcl::Screen->Forms(i)->Caption();
        screen_->Key(win::VK_RETURN);
    });
    form_->Close();
    EXPECT_FALSE(closingWhileAsked);
    EXPECT_EQ(asking, "Tarnwick");
    EXPECT_FALSE(form_->Closing);
    EXPECT_FALSE(app_->Terminated());
    EXPECT_FALSE(form_->Visible());
    TTaskList saved = LoadTaskList(form_->TaskListFile());
    ASSERT_EQ(saved.Rows.size(), 3u);
    // Read as plain text to see the status just as it was written. Field 1 is the status, and
    // answering OK leaves it as "Downloading".
    std::ifstream list(form_->TaskListFile());
    const std::string text((std::istreambuf_iterator<char>(list)), {});
    EXPECT_NE(text.find("1=Downloading"), std::string::npos);

    {
        // The script answers in place of the keyboard and keeps what was asked. It lives only in
        // this block, and its answer must be set before Close asks.
        vcl::TDialogScript answers;
        answers.Press(2);
        form_->Close();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text,
                  "You have 2 download(s) in progress. If you close Tarnwick now, these "
                  "downloads will be cancelled. Do you want to wait for downloads to finish by "
                  "minimize to system tray?");
        std::vector<std::string> buttons;
        for (auto& b : answers.Requests()[0].Buttons)
            buttons.push_back(b.first);
        EXPECT_EQ(answers.Requests()[0].Caption, "Tarnwick");
        EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "NO"}));
    }
    // The flags are checked after the application has handled its remaining messages, so that the
    // closing is complete by then.
    app_->ProcessMessages();
    EXPECT_TRUE(form_->Closing);
    EXPECT_TRUE(app_->Terminated());
    EXPECT_EQ(win::GetClipboardViewer(), viewer->Handle());
    saved = LoadTaskList(form_->TaskListFile());
    // Closing for good writes the two running tasks as uncompleted, unlike the OK answer above,
    // which kept them as downloading.
    for (int i : {1, 2})
        EXPECT_EQ(saved.Rows[i].Fields[tfStatus], stUncompleted);
}

TEST_F(MainLifeTest, ClosingWithNothingRunningDoesNotAsk) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\n");
    WriteFile("list.ini", Section("1001000000", "a.mp4", "Completed"));
    Open();
    // Presses nothing; it is there to record a question, and its empty list proves that none came.
    vcl::TDialogScript answers;
    form_->Close();
    app_->ProcessMessages();
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_TRUE(form_->Closing);
    EXPECT_TRUE(app_->Terminated());
}

// The domain must start at characters 2 to 12 of the copied text; the next viewer in the chain
// hears of every change.
TEST_F(MainLifeTest, TheClipboardMonitorOpensTheAddDialogForAnEarlyDomain) {
    WriteFile("brenloft.ini", "[Default]\nTips=0\n");
    auto* viewer = vcl::NewForm<TViewer>(app_.get());
    win::SetClipboardViewer(viewer->Handle());
    Open();
    ASSERT_EQ(form_->NextClipboardViewer, viewer->Handle());
    // The two cases with trailing spaces still have the domain at position 12, so only the flags
    // decide there. "xYouTube.com" shows that upper and lower case do not matter, and in the last
    // text the domain starts at 14, too late.
    struct Case {
        std::string text;
        bool rip, paused, opens;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abcdefghijk", true, false, true},    // position 12
        {"xYouTube.com/watch?v=abcdefghijk", true, false, true},              // position 2
        {"youtube.com/watch?v=abcdefghijk", true, false, false},              // position 1
        {"https://www.youtube.com/watch?v=abcdefghijk", true, false, false},  // position 13
        {"http://www.youtube.com/watch?v=abcdefghijk ", false, false, false}, // "Rip" off
        {"http://www.youtube.com/watch?v=abcdefghijk  ", true, true, false},  // paused
        {"a note about youtube.com", true, false, false},
    };
    for (const Case& c : cases) {
        form_->Settings.Rip = c.rip;
        form_->ClipboardPaused = c.paused;
        form_->AddDialogs.clear();
        const int draws = viewer->Draws;
        screen_->ClipboardFromOutside(c.text);
        // The viewer hears of a change only through the main window, which stands before it in the
        // chain. Waiting for it shows that the window got the message, also for texts that must
        // open nothing, and the exact count below catches a message passed on twice.
        PumpUntil([&] { return viewer->Draws > draws; });
        EXPECT_EQ(viewer->Draws, draws + 1) << c.text;
        if (c.opens) {
            ASSERT_EQ(form_->AddDialogs.size(), 1u) << c.text;
            EXPECT_EQ(form_->AddDialogs[0], std::make_pair(c.text, true));
        } else {
            EXPECT_TRUE(form_->AddDialogs.empty()) << c.text;
        }
    }

    // A viewer after ours leaves the chain: ours then passes on to the one after it.
    win::ChangeClipboardChain(viewer->Handle(), nullptr);
    EXPECT_EQ(form_->NextClipboardViewer, nullptr);
}

} // namespace
