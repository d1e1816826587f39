// The add dialog over a real main window on the headless screen. The save dialog and the message
// boxes are answered by a dialog script; the tasks it hands over ask the local site, which knows
// no video, so each test looks at the tasks right after the hand-over.
#include "downloader/newurllink.h"

#include "downloader/downloadfrm.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/core/datetime.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/timers.h"
#include "platform/win/clipboard.h"
#include "platform/win/window.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace tarnwick;
using vcl::TDialogScript;
using vcl::TListItem;

namespace {

namespace fs = std::filesystem;

const std::string WatchURL = "http://www.youtube.com/watch?v=abcdefghijk";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class NewUrlLinkTest : public twtest::MainWindowTest<> {
protected:
    NewUrlLinkTest() : MainWindowTest("tw-add") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        app_->SetTitle("Tarnwick");
    }

    void Closed() override { EXPECT_EQ(NewDownLoadFrm, nullptr); }

    std::string SettingsFile() const { return WorkFolder() + "brenloft.ini"; }

    // The main window over a settings file with this save folder.
    void Open(const std::string& saveFolder, const std::string& extra = "") {
        save_ = saveFolder;
        fs::create_directories(save_);
        home_.WriteSettings(save_, extra);
        app_->CreateForm(form_);
    }
    void Open() { Open(SaveFolder()); }

    // A modeless add dialog with this address.
    TNewDownLoadFrm* Dialog(const std::string& address) {
        OpenNewDownLoadFrm(form_, false, address);
        return NewDownLoadFrm;
    }

    int Count() const { return form_->L_OnDownFileList->Items()->Count(); }
    TListItem* Newest() const { return form_->L_OnDownFileList->Items()->Item(0); }
    std::string Field(int index) const { return TDownLoadFrm::Field(Newest(), index); }

    // Downloads the dialog's address through the scripted save dialog and its questions.
    void Download(TNewDownLoadFrm* dlg, TDialogScript& script) {
        dlg->SpeedButton1->Click();
        EXPECT_EQ(script.Pending(), 0);
    }

    std::string save_;
};

// The status line follows each change of the address; the Download button tells a single video
// from a list page by "v=". Blanks and letter case play no part; the domain may begin at
// character 12 ("http://www.") but not 13 ("https://www.").
TEST_F(NewUrlLinkTest, TheAddressTestDrivesTheStatusLine) {
    Open();
    TNewDownLoadFrm* dlg = Dialog("");
    ASSERT_NE(dlg, nullptr);
    const struct {
        const char* Address;
        TAddressKind Kind;
    } cases[] = {
        {"http://www.youtube.com/watch?v=abcdefghijk", akSingleVideo},
        {" \t HTTP://WWW.YouTube.COM/WATCH?V=abcdefghijk  \r\n", akSingleVideo},
        {"http://abc.youtube.com/watch?v=abcdefghijk", akSingleVideo},
        {"https://www.youtube.com/watch?v=abcdefghijk", akInvalid},
        {"http://www.youtube.com/results?search_query=cats", akListPage},
        {"youtube.com/playlist?list=PL0123", akListPage},
        {"http://www.youtube.com/user/someone?dev=1", akSingleVideo},
        {"http://www.example.com/watch?v=abcdefghijk", akInvalid},
        {"http://www.example.com/?u=www.youtube.com", akInvalid},
        {"", akInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        EXPECT_EQ(AddressKind(c.Address), c.Kind);
        dlg->E_FileUrlLink->SetText(c.Address);
        if (c.Kind == akInvalid) {
            EXPECT_EQ(dlg->Label2->Caption(), "Invalid video URL");
            EXPECT_EQ(dlg->Label2->Font()->Color(), vcl::clRed);
        } else {
            EXPECT_EQ(dlg->Label2->Caption(), "Video URL is available");
            EXPECT_EQ(dlg->Label2->Font()->Color(), vcl::clWindowText);
        }
    }
    dlg->Close();
}

// The dialog as it opens, and the two other ways an address comes in: Paste and a drop.
TEST_F(NewUrlLinkTest, ShowsTheSaveFolderAndTakesPastedAndDroppedAddresses) {
    Open();
    TNewDownLoadFrm* dlg = Dialog("");
    EXPECT_EQ(dlg->Caption(), "Get new video from Youtube");
    EXPECT_EQ(dlg->ClientWidth(), 505);
    // The skinned frame's title bar stands above the designed client area.
    EXPECT_EQ(dlg->ClientHeight(), 142 + dlg->kvoForm1->GetTitleBarBottom());
    EXPECT_EQ(dlg->Label2->Caption(), "Copy && Paste Youtube video URL below");
    EXPECT_EQ(dlg->Edit1->Text(), save_);
    EXPECT_FALSE(dlg->Edit1->Visible());
    EXPECT_TRUE(dlg->SpeedButton1->Default());

    ASSERT_TRUE(win::SetClipboardText("http://www.youtube.com/watch?v=pastedpaste"));
    dlg->kvoButton1->Click();
    EXPECT_EQ(dlg->E_FileUrlLink->Text(), "http://www.youtube.com/watch?v=pastedpaste");
    EXPECT_EQ(dlg->Label2->Caption(), "Video URL is available");

    // An address dropped anywhere on the dialog (here on the address field) fills the field.
    auto dropped = std::make_shared<win::DragData>();
    dropped->formats = {
        {static_cast<win::CLIPFORMAT>(win::RegisterClipboardFormat("UniformResourceLocator")),
         std::string("http://elsewhere.example/") + '\0'}};
    const vcl::TPoint p = dlg->E_FileUrlLink->ClientToScreen(vcl::TPoint{10, 5});
    screen_->DragOver(p.X, p.Y, dropped);
    EXPECT_EQ(screen_->Drop(p.X, p.Y, dropped), win::DROPEFFECT_COPY);
    Drain();
    EXPECT_EQ(dlg->E_FileUrlLink->Text(), "http://elsewhere.example/");
    EXPECT_EQ(dlg->Label2->Caption(), "Invalid video URL");
    dlg->SpeedButton2->Click();
    EXPECT_EQ(NewDownLoadFrm, nullptr);
}

// An invalid address gets its warning and a list page (whose window the program lacks) nothing;
// either way the dialog stays open and no task is made.
TEST_F(NewUrlLinkTest, InvalidAddressesAndListPagesKeepTheDialog) {
    Open();
    TNewDownLoadFrm* dlg = Dialog("https://www.youtube.com/watch?v=abcdefghijk");
    {
        TDialogScript script;
        script.Press(vcl::IDOK);
        Download(dlg, script);
        ASSERT_EQ(script.Requests().size(), 1u);
        EXPECT_EQ(script.Requests()[0].Text, "Invalid Youtube video URL!");
        EXPECT_EQ(script.Requests()[0].Caption, "Warning");
        EXPECT_EQ(script.Requests()[0].DlgType, vcl::mtInformation);
    }
    Drain();
    EXPECT_EQ(NewDownLoadFrm, dlg);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(form_->ClipboardPaused);
    dlg->Close();
}

// Silent mode: no save dialog, the silent add gets the address as typed and names the target by
// the "SType" type, and the settings file is left alone.
TEST_F(NewUrlLinkTest, SilentModeAddsWithoutTheSaveDialog) {
    Open((root_ / "save").string(), "Silent=1\nSType=4\n");
    ASSERT_TRUE(form_->Settings.Silent);
    const std::string before = ReadFile(SettingsFile());
    TNewDownLoadFrm* dlg = Dialog("  " + WatchURL + " ");
    TDialogScript script;
    Download(dlg, script);
    EXPECT_TRUE(script.Requests().empty());
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    EXPECT_EQ(form_->PendingSilentURL, "  " + WatchURL + " ");
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Field(tfURL), WatchURL);
    EXPECT_EQ(Field(tfType), "MP3");
    EXPECT_EQ(Field(tfTarget), ".mp3");
    EXPECT_EQ(ReadFile(SettingsFile()), before);
}

// The save dialog offers the eleven types at the last one chosen, in the save folder, with the
// automatic name; keeping that name leaves the name to the video's title in the chosen folder.
// The type and the folder are remembered.
TEST_F(NewUrlLinkTest, TheAutomaticNameBecomesABracedFolderTarget) {
    Open();
    const std::string music = (root_ / "Music").string();
    TNewDownLoadFrm* dlg = Dialog(WatchURL);
    TDialogScript script;
    script.Choose(music + "/Renaming automatically", 5);
    Download(dlg, script);
    ASSERT_EQ(script.Requests().size(), 1u);
    const vcl::TDialogRequest& req = script.Requests()[0];
    EXPECT_EQ(req.Kind, vcl::dkSaveFile);
    EXPECT_EQ(req.Filter, OutputTypeFilter);
    EXPECT_EQ(vcl::ParseFilter(req.Filter).size(), 11u);
    EXPECT_EQ(req.FilterIndex, 3); // the default "Type" 2
    EXPECT_EQ(req.InitialDir, save_);
    EXPECT_EQ(req.FileName, "Renaming automatically");

    EXPECT_EQ(NewDownLoadFrm, nullptr);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Field(tfTarget), "{" + music + ".mp3");
    EXPECT_EQ(Field(tfType), "MP3");
    EXPECT_EQ(Field(tfName), "Unnamed");
    EXPECT_EQ(Field(tfURL), WatchURL);
    EXPECT_EQ(form_->CurrentTypeName, "MP3");
    EXPECT_EQ(form_->Settings.Type, 4);
    vcl::TIniFile ini(SettingsFile());
    EXPECT_EQ(ini.ReadInteger("Default", "Type", -1), 4);
    EXPECT_EQ(ini.ReadString("Default", "Path2", ""), music);
}

// A typed name takes the type's extension unless it has a media extension of its own, which it
// keeps even when it is another type's.
TEST_F(NewUrlLinkTest, ATypedNameGetsTheTypesExtensionUnlessItHasOne) {
    Open();
    const struct {
        const char* Name;
        int Filter;
        const char* Target;
        const char* Type;
    } cases[] = {
        {"clip", 6, "clip.wmv", "WMV"},     {"clip.flv", 6, "clip.flv", "WMV"},
        {"Clip.MOV", 2, "Clip.MOV", "MP4"}, {"notes.txt", 11, "notes.txt.swf", "SWF"},
        {"hq", 4, "hq.mp4", "MP4(HQ)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TNewDownLoadFrm* dlg = Dialog(WatchURL);
        TDialogScript script;
        script.Choose(save_ + "/" + c.Name, c.Filter);
        Download(dlg, script);
        EXPECT_EQ(NewDownLoadFrm, nullptr);
        EXPECT_EQ(Field(tfTarget), save_ + "/" + c.Target);
        EXPECT_EQ(Field(tfName), c.Target);
        EXPECT_EQ(Field(tfType), c.Type);
        Drain();
    }
    EXPECT_EQ(Count(), 5);
}

// A target that another task has is refused even though no such file exists; the type chosen
// is remembered all the same.
TEST_F(NewUrlLinkTest, ATargetInTheListIsRefused) {
    Open();
    const std::string target = save_ + "/clip.wmv";
    {
        TDialogScript script;
        script.Choose(save_ + "/clip", 6);
        Download(Dialog(WatchURL), script);
    }
    ASSERT_EQ(Count(), 1);
    ASSERT_FALSE(fs::exists(target));
    Drain();

    TNewDownLoadFrm* dlg = Dialog("http://www.youtube.com/watch?v=bbbbbbbbbbb");
    TDialogScript script;
    script.Choose(target, 1).Press(vcl::mrOk);
    Download(dlg, script);
    ASSERT_EQ(script.Requests().size(), 2u);
    EXPECT_EQ(script.Requests()[1].Text, "The file " + target + " exists in the download list!");
    EXPECT_EQ(script.Requests()[1].Caption, "Tarnwick");
    EXPECT_EQ(NewDownLoadFrm, dlg);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(form_->CurrentTypeName, "FLV");
    EXPECT_EQ(form_->Settings.Type, 0);
    EXPECT_EQ(vcl::TIniFile(SettingsFile()).ReadInteger("Default", "Type", -1), 0);
    dlg->Close();
}

// A file on disk asks before it is rewritten: No keeps the dialog open (the folder is
// remembered already), Yes hands over.
TEST_F(NewUrlLinkTest, AnExistingFileIsRewrittenOnlyOnYes) {
    Open();
    const std::string other = (root_ / "other").string();
    const std::string target = other + "/clip.mp4";
    fs::create_directories(other);
    std::ofstream(target) << "old";
    TNewDownLoadFrm* dlg = Dialog(WatchURL);
    {
        TDialogScript script;
        script.Choose(other + "/clip", 2).Press(vcl::IDNO);
        Download(dlg, script);
        ASSERT_EQ(script.Requests().size(), 2u);
        const vcl::TDialogRequest& q = script.Requests()[1];
        EXPECT_EQ(q.Text, "The file " + target + " exists! Do you want to rewrite it?");
        EXPECT_EQ(q.Caption, "Tarnwick");
        EXPECT_EQ(q.DlgType, vcl::mtCustom);
        ASSERT_EQ(q.Buttons.size(), 2u);
        EXPECT_EQ(q.Buttons[0].second, vcl::IDYES);
        EXPECT_EQ(q.Buttons[1].second, vcl::IDNO);
    }
    EXPECT_EQ(NewDownLoadFrm, dlg);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(vcl::TIniFile(SettingsFile()).ReadString("Default", "Path2", ""), other);
    {
        TDialogScript script;
        script.Choose(other + "/clip", 2).Press(vcl::IDYES);
        Download(dlg, script);
    }
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Field(tfTarget), target);
    EXPECT_EQ(Field(tfType), "MP4");
}

// Cancelling the save dialog keeps the add dialog and writes nothing.
TEST_F(NewUrlLinkTest, CancellingTheSaveDialogWritesNothing) {
    Open();
    const std::string before = ReadFile(SettingsFile());
    TNewDownLoadFrm* dlg = Dialog(WatchURL);
    TDialogScript script;
    script.Cancel();
    Download(dlg, script);
    Drain();
    EXPECT_EQ(NewDownLoadFrm, dlg);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    EXPECT_EQ(form_->Settings.Type, 2);
    dlg->Close();
}

// A save folder whose own name ends in a media extension is still a folder: the dialog never
// hands it over as a target, but asks for a name in it (or adds silently).
TEST_F(NewUrlLinkTest, ASaveFolderNamedLikeAFileIsNeverATarget) {
    Open((root_ / "Videos.flv").string());
    TNewDownLoadFrm* dlg = Dialog(WatchURL);
    EXPECT_EQ(dlg->Edit1->Text(), save_);
    TDialogScript script;
    script.Choose(save_ + "/clip", 1);
    Download(dlg, script);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].InitialDir, save_);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Field(tfTarget), save_ + "/clip.flv");
    Drain();

    form_->Settings.Silent = true;
    TDialogScript silent;
    Download(Dialog(WatchURL), silent);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Field(tfTarget), ".flv"); // the "SType" FLV(HQ)
    EXPECT_TRUE(fs::is_directory(save_));
}

// One add dialog at a time: a second opening raises the open one into the topmost band, the save
// dialog takes it out again, and a close clears the reference and frees the dialog.
TEST_F(NewUrlLinkTest, OnlyOneAddDialogExists) {
    Open();
    auto dialogs = [this] {
        int n = 0;
        for (int i = 0; i < form_->ComponentCount(); ++i)
            if (dynamic_cast<TNewDownLoadFrm*>(form_->Components(i)))
                ++n;
        return n;
    };
    auto topmost = [](TNewDownLoadFrm* dlg) {
        return (win::GetWindowLong(dlg->Handle(), win::GWL_EXSTYLE) & win::WS_EX_TOPMOST) != 0;
    };
    TNewDownLoadFrm* dlg = Dialog(WatchURL);
    EXPECT_FALSE(topmost(dlg));
    OpenNewDownLoadFrm(form_, false, "http://www.youtube.com/watch?v=secondsecon");
    EXPECT_EQ(NewDownLoadFrm, dlg);
    EXPECT_EQ(dialogs(), 1);
    EXPECT_EQ(dlg->E_FileUrlLink->Text(), WatchURL);
    EXPECT_TRUE(topmost(dlg));
    {
        TDialogScript script;
        script.Cancel();
        Download(dlg, script);
    }
    EXPECT_FALSE(topmost(dlg));

    dlg->SpeedButton2->Click();
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    Drain();
    EXPECT_EQ(dialogs(), 0);
    EXPECT_EQ(Dialog(WatchURL), NewDownLoadFrm);
    EXPECT_EQ(dialogs(), 1);
    NewDownLoadFrm->Close();
}

// The modal opening returns once the dialog has handed its task over and closed.
TEST_F(NewUrlLinkTest, AModalDialogReturnsAfterTheHandOver) {
    Open((root_ / "save").string(), "Silent=1\n");
    vcl::TTimer* timer = new vcl::TTimer(form_);
    timer->SetInterval(100);
    timer->OnTimer = [&](vcl::TObject*) {
        timer->SetEnabled(false);
        ASSERT_NE(NewDownLoadFrm, nullptr);
        EXPECT_TRUE(NewDownLoadFrm->FormState().Contains(vcl::fsModal));
        NewDownLoadFrm->E_FileUrlLink->SetText(WatchURL);
        NewDownLoadFrm->SpeedButton1->Click();
    };
    OpenNewDownLoadFrm(form_, true);
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(Field(tfURL), WatchURL);
}

} // namespace
