// Tarnwick's other windows over a real main window on the headless screen with the test clock:
// the parser window against the local site, the folder chooser, the drop window, the options
// dialog, the tips, about and sign-in windows; and a picture of each in every look.
#include "downloader/about.h"
#include "downloader/bdownlist.h"
#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/openpath.h"
#include "downloader/settings.h"
#include "downloader/skinning.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "downloader/tips.h"
#include "downloader/unit1.h"
#include "downloader/unit2.h"
#include "downloader/usystemset.h"
#include "platform/controls/toolbar.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace tarnwick;
using vcl::TDialogScript;
using vcl::TListItem;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---------------------------------------------------------------------------------------------
// The parser's readers

TEST(ListPageIds, IdsInFirstSeenOrderEachOnce) {
    const struct {
        const char* page;
        std::vector<std::string> ids;
    } rows[] = {
        {"<a href=\"/watch?v=aaaaaaaaaaa\">x</a> <a href=\"/watch?v=bbbbbbbbbbb\">y</a>",
         {"aaaaaaaaaaa", "bbbbbbbbbbb"}},
        // The same id twice is listed once, also when a "&v=" link repeats it.
        {"/watch?v=aaaaaaaaaaa...........  /watch?v=aaaaaaaaaaa  x&v=aaaaaaaaaaa", {"aaaaaaaaaaa"}},
        // A second link within 21 characters of the first is passed over.
        {"/watch?v=aaaaaaaaaaa/watch?v=bbbbbbbbbbb..........", {"aaaaaaaaaaa"}},
        // "/watch?v=" links come before "&v=" links wherever these stand.
        {"x&v=ccccccccccc................ /watch?v=ddddddddddd", {"ddddddddddd", "ccccccccccc"}},
        {"no links at all", {}},
        // A link at the very end gives what is left.
        {"/watch?v=abc", {"abc"}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ListPageIds(r.page), r.ids) << r.page;
}

// A list page of Links distinct ids packed as closely as links can stand, half after
// "/watch?v=", half after "&v=": the shape of page whose reading took time growing with the
// square of its size.
std::string PackedListPage(int Links) {
    std::string page;
    char id[16];
    for (int i = 0; i < Links; ++i) {
        std::snprintf(id, sizeof id, "%011d", i);
        page += (i % 2 ? "&v=" : "/watch?v=") + std::string(id) + "0123456789";
    }
    return page;
}

// The duplicate check's work counted on a 3 MB page: about one comparison of ids per link, not
// one per link and id found before it.
TEST(ListPageIds, APageIsReadWithAboutOneComparisonPerLink) {
    const std::string page = PackedListPage(112000);
    ASSERT_GT(page.size(), 3'000'000u);
    struct CountingEqual {
        size_t* count;
        bool operator()(std::string_view a, std::string_view b) const {
            ++*count;
            return a == b;
        }
    };
    size_t compared = 0;
    std::unordered_set<std::string_view, std::hash<std::string_view>, CountingEqual> seen(
        0, std::hash<std::string_view>(), CountingEqual{&compared});
    // A link that repeats an id, and blanks at the end.
    const std::string repeated = page + " /watch?v=00000000004 \n";
    const std::vector<std::string> ids = ListPageIds(repeated, seen);
    ASSERT_EQ(ids.size(), 112000u);
    EXPECT_EQ(ids[1], "00000000002");
    EXPECT_EQ(ids[56000], "00000000001");
    EXPECT_EQ(ids, ListPageIds(page));
    EXPECT_LE(compared, 2 * ids.size());
}

TEST(ListPageAddress, ABareHostGetsItsRootPath) {
    EXPECT_EQ(ListPageAddress(" http://www.youtube.com "), "http://www.youtube.com/");
    EXPECT_EQ(ListPageAddress("youtube.com"), "youtube.com/");
    EXPECT_EQ(ListPageAddress("http://www.youtube.com/user/abc"),
              "http://www.youtube.com/user/abc");
}

TEST(ParseVideoInfo, TokenAndTitle) {
    const struct {
        const char* answer;
        bool found;
        const char* token;
        const char* title;
    } rows[] = {
        {"status=ok&token=vj%3D&title=A+b%2Fc&length=1", true, "vj=", "A b/c"},
        {"status=ok&title=Last&token=tok", true, "", "Last"},
        {"status=ok&token=t&title=100%%+sure", true, "t", "100% sure"},
        {"status=fail&errorcode=150", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& r : rows) {
        std::string token = "old", title = "old";
        EXPECT_EQ(ParseVideoInfo(r.answer, token, title), r.found) << r.answer;
        EXPECT_EQ(token, r.token) << r.answer;
        EXPECT_EQ(title, r.title) << r.answer;
    }
}

TEST(ParseWatchAnswer, TitleAndToken) {
    const struct {
        const char* page;
        const char* title;
        const char* token;
    } rows[] = {
        {"<title>YouTube - Old style</title>swfArgs = {\"t\": \"abc\", \"x\": \"y\"}", "Old style",
         "abc"},
        {"<title>New style - YouTube</title><script>var swfArgs = {\"video_id\": \"q\", "
         "\"t\": \"tok=\"}",
         "New style", "tok="},
        {"\"t\": \"before\" no args", "", ""},
        {"<title>Short", "", ""},
    };
    for (const auto& r : rows) {
        std::string title, token;
        ParseWatchAnswer(r.page, title, token);
        EXPECT_EQ(title, r.title) << r.page;
        EXPECT_EQ(token, r.token) << r.page;
    }
}

TEST(DropKind, TheDropTable) {
    const struct {
        const char* text;
        TDropKind kind;
    } rows[] = {
        {"http://www.youtube.com/watch?v=abcdefghijk", dkSingleVideo},
        {"http://www.youtube.com/results?search_query=x", dkListPage},
        {"youtube.com/playlist?list=x", dkListPage},
        {"youtube.com/watch?v=abcdefghijk", dkIgnored},
        {"https://www.youtube.com/watch?v=abcdefghijk", dkIgnored},
        {"http://example.com/watch?v=abcdefghijk", dkIgnored},
        {"http://www.YOUTUBE.com/watch?V=x", dkSingleVideo},
        // Not trimmed: a blank in front puts the domain at character 13.
        {" http://www.youtube.com/results", dkIgnored},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DropKind(r.text), r.kind) << r.text;
}

TEST(NearestExistingFolder, GoneFoldersGiveTheirNearestParent) {
    const fs::path root = fs::temp_directory_path() / ("tw-nearest-" + std::to_string(getpid()));
    fs::create_directories(root / "a");
    EXPECT_EQ(NearestExistingFolder((root / "a").string()), (root / "a").string());
    EXPECT_EQ(NearestExistingFolder((root / "a" / "gone" / "deeper").string()),
              (root / "a").string());
    EXPECT_EQ(NearestExistingFolder("/no-such-folder-here/x"), "/");
    fs::remove_all(root);
}

// ---------------------------------------------------------------------------------------------
// The windows over a main window

class WindowsTest : public twtest::MainWindowTest<> {
protected:
    WindowsTest() : MainWindowTest("tw-windows") {}

    void Open(const std::string& extra = "") {
        fs::create_directories(SaveFolder());
        WriteSettings(extra);
        app_->CreateForm(form_);
        Drain();
    }

    std::string Settings() const { return ReadFile(WorkFolder() + "brenloft.ini"); }
    int Tasks() const { return form_->L_OnDownFileList->Items()->Count(); }
    std::string DropAlpha() const {
        win::BYTE alpha = 0;
        win::COLORREF key = 0;
        win::DWORD flags = 0;
        if (!Form1 || !win::GetLayeredWindowAttributes(Form1->Handle(), &key, &alpha, &flags))
            return "none";
        return std::to_string(alpha);
    }

    // The parser window over a modeless add dialog with this address, shown modeless.
    TBDownListForm* Parser(const std::string& address) {
        OpenNewDownLoadFrm(form_, false, address);
        EXPECT_NE(NewDownLoadFrm, nullptr);
        BDownListForm = vcl::NewForm<TBDownListForm>(NewDownLoadFrm, form_);
        BDownListForm->Show();
        return BDownListForm;
    }

    static fakesite::Video Video(const std::string& id, const std::string& title,
                                 bool infoToken = true) {
        fakesite::Video v;
        v.id = id;
        v.title = title;
        v.infoToken = infoToken;
        v.token = "tok-" + id;
        fakesite::Media m;
        m.size = 12000;
        m.seed = static_cast<uint64_t>(id[0]);
        v.streams[34] = m;
        v.streams[18] = m;
        return v;
    }

    int SiteRequests(const std::string& part) const {
        int n = 0;
        for (const auto& r : site_.Requests())
            n += r.target.find(part) != std::string::npos;
        return n;
    }
};

// A search page: ids from "/watch?v=" and "&v=" links once each; titles and tokens from the
// information page, one from the watch page when the information page has no token, and a
// video the site does not know reads "Invalid Video URL" unchecked. Download hands the checked
// videos over with the chosen type and folder, then the window closes.
TEST_F(WindowsTest, TheParserListsAnswersAndHandsOver) {
    site_.AddVideo(Video("aaaaaaaaaa1", "First"));
    site_.AddVideo(Video("bbbbbbbbbb2", "Second"));
    site_.AddVideo(Video("ccccccccccc", "Through the page", false));
    site_.SetListPage("/results?search_query=cats", {"aaaaaaaaaa1", "bbbbbbbbbb2", "aaaaaaaaaa1"},
                      {"ccccccccccc", "zzzzzzzzzzz"});
    Open("SType=4\n");
    TBDownListForm* p = Parser("http://www.youtube.com/results?search_query=cats");
    EXPECT_EQ(p->Label1->Caption(), "0 videos found!");
    EXPECT_EQ(p->ComboBox2->ItemIndex(), 4);
    EXPECT_EQ(p->Edit1->Text(), SaveFolder());
    // Download may come on before the last id is listed: the answers are what the test waits for.
    ASSERT_TRUE(twtest::PumpUntil([&] { return p->Answered() == 4; }));
    EXPECT_TRUE(p->SpeedButton1->Enabled());

    vcl::TListItems* items = p->kvoListView1->Items();
    ASSERT_EQ(items->Count(), 4);
    const struct {
        const char* caption;
        const char* token;
        const char* id;
        bool checked;
    } rows[] = {{"First", "tok-aaaaaaaaaa1", "aaaaaaaaaa1", true},
                {"Second", "tok-bbbbbbbbbb2", "bbbbbbbbbb2", true},
                {"Through the page", "tok-ccccccccccc", "ccccccccccc", true},
                {"Invalid Video URL", "", "zzzzzzzzzzz", false}};
    for (int i = 0; i < 4; ++i) {
        TListItem* item = items->Item(i);
        EXPECT_EQ(item->Caption(), rows[i].caption);
        EXPECT_EQ(item->SubItems()->Get(0), rows[i].token);
        EXPECT_EQ(item->SubItems()->Get(1), rows[i].id);
        EXPECT_EQ(item->Checked(), rows[i].checked) << i;
    }
    EXPECT_EQ(p->Label1->Caption(), "4 video(s) found! Please select the videos to download...");
    EXPECT_EQ(SiteRequests("/watch?v=ccccccccccc"), 1);
    EXPECT_EQ(SiteRequests("/watch?v=aaaaaaaaaa1"), 0);
    EXPECT_FALSE(p->Panel1->Visible());

    // Unselect, then two boxes; MP3 into a folder of our own.
    p->kvoButton1->Click();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(items->Item(i)->Checked());
    items->Item(1)->SetChecked(true);
    items->Item(3)->SetChecked(true);
    p->ComboBox2->SetItemIndex(1);
    const std::string picked = SaveFolder() + "/picked";
    p->Edit1->SetText(picked);
    p->SpeedButton1->Click();
    ASSERT_EQ(Tasks(), 2);
    // Newest first: the last handed over is item 0. Their pages are asked for at once, so the
    // names may already have their time stamps.
    TListItem* second = form_->L_OnDownFileList->Items()->Item(1);
    TListItem* invalid = form_->L_OnDownFileList->Items()->Item(0);
    EXPECT_TRUE(TDownLoadFrm::Field(second, tfName).starts_with("Second"));
    EXPECT_TRUE(TDownLoadFrm::Field(invalid, tfName).starts_with("Invalid Video URL"));
    EXPECT_TRUE(TDownLoadFrm::Field(second, tfURL).ends_with("/watch?v=bbbbbbbbbb2"));
    EXPECT_TRUE(TDownLoadFrm::Field(invalid, tfURL).ends_with("/watch?v=zzzzzzzzzzz"));
    for (TListItem* task : {second, invalid}) {
        EXPECT_EQ(TDownLoadFrm::Field(task, tfType), "MP4");
        const std::string target = TDownLoadFrm::Field(task, tfTarget);
        EXPECT_TRUE(target == "{" + picked + ".mp4" || target.starts_with(picked + "/")) << target;
    }
    EXPECT_FALSE(p->Visible());
    EXPECT_FALSE(form_->ClipboardPaused);
}

// After Download the main list shows the tasks just handed over, at its top, even when the user
// was looking at the oldest tasks at its bottom.
TEST_F(WindowsTest, DownloadShowsTheNewTasksInTheMainList) {
    site_.AddVideo(Video("aaaaaaaaaa1", "First"));
    site_.AddVideo(Video("bbbbbbbbbb2", "Second"));
    site_.SetListPage("/results?search_query=new", {"aaaaaaaaaa1", "bbbbbbbbbb2"});
    std::vector<TTaskRow> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({std::to_string(i * 1000000),
                        {"Old.flv", "Completed", "1MB", "100", "", "00:00:01", "FLV",
                         "http://www.youtube.com/watch?v=zzzzzzzzzzz", "14/05/2013 09:00:00", "0",
                         "0", SaveFolder() + "/Old.flv", "100", "", "", "0"}});
    fs::create_directories(WorkFolder());
    ASSERT_TRUE(SaveTaskList(WorkFolder() + "list.ini", rows));
    Open();
    vcl::TListItems* tasks = form_->L_OnDownFileList->Items();
    ASSERT_EQ(tasks->Count(), 60);
    tasks->Item(59)->MakeVisible(false);
    ASSERT_GT(form_->L_OnDownFileList->TopItem()->Index(), 2);

    TBDownListForm* p = Parser("http://www.youtube.com/results?search_query=new");
    ASSERT_TRUE(twtest::PumpUntil([&] { return p->Answered() == 2; }));
    p->SpeedButton1->Click();
    ASSERT_EQ(tasks->Count(), 62);
    Drain();
    // Newest first: the two new tasks are items 0 and 1.
    const int top = form_->L_OnDownFileList->TopItem()->Index();
    const int rowsShown = form_->L_OnDownFileList->VisibleRowCount();
    EXPECT_LE(top, 0);
    EXPECT_GE(top + rowsShown, 2);
}

// The add dialog hands a list page to the parser window, shown modally, with the clipboard
// monitor paused meanwhile; the dialog closes once the parser window has.
TEST_F(WindowsTest, TheAddDialogOpensTheParserOnAListPage) {
    site_.SetListPage("/user/someone", {});
    Open();
    OpenNewDownLoadFrm(form_, false, "http://www.youtube.com/user/someone");
    ASSERT_NE(NewDownLoadFrm, nullptr);
    bool paused = false;
    std::string address;
    vcl::TTimer user(nullptr);
    user.SetInterval(100);
    user.OnTimer = [&](vcl::TObject*) {
        if (!BDownListForm || BDownListForm->Panel1->Visible())
            return;
        user.SetEnabled(false);
        paused = form_->ClipboardPaused;
        address = BDownListForm->HTTPGet1->URL;
        BDownListForm->SpeedButton2->Click();
    };
    user.SetEnabled(true);
    NewDownLoadFrm->SpeedButton1->Click();
    Drain();
    EXPECT_TRUE(paused);
    EXPECT_EQ(address, "http://www.youtube.com/user/someone");
    EXPECT_FALSE(form_->ClipboardPaused);
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    EXPECT_EQ(BDownListForm, nullptr);
}

// A page the site refuses shows the error on the waiting panel; a page without links lists
// nothing and keeps Download off.
TEST_F(WindowsTest, TheParserOnAFailedOrEmptyPage) {
    site_.SetListPage("/user/empty", {});
    Open();
    TBDownListForm* failed = Parser("http://www.youtube.com/playlist?list=missing");
    ASSERT_TRUE(twtest::PumpUntil(
        [&] { return failed->Label3->Caption() == "Error, failed to get the page!"; }));
    EXPECT_EQ(failed->Label3->Font()->Color(), vcl::clRed);
    EXPECT_TRUE(failed->Panel1->Visible());
    EXPECT_FALSE(failed->Image1->Visible());
    failed->Close();
    NewDownLoadFrm->Close();
    Drain();

    TBDownListForm* empty = Parser("http://www.youtube.com/user/empty");
    ASSERT_TRUE(twtest::PumpUntil([&] { return !empty->Panel1->Visible(); }));
    EXPECT_EQ(empty->kvoListView1->Items()->Count(), 0);
    EXPECT_EQ(empty->Label1->Caption(), "0 videos found!");
    EXPECT_FALSE(empty->SpeedButton1->Enabled());
}

// A page of 3,000 links: all listed and answered, never more than eight per-video requests at
// once; closing early drops the videos still waiting for their turn.
TEST_F(WindowsTest, TheParserAsksEightVideosAtOnce) {
    std::vector<std::string> ids;
    for (int i = 0; i < 3000; ++i) {
        char id[12];
        std::snprintf(id, sizeof id, "v%010d", i);
        ids.push_back(id);
        if (i < 3)
            site_.AddVideo(Video(id, "Video " + std::to_string(i)));
    }
    site_.SetListPage("/playlist?list=big", ids);
    Open();
    TBDownListForm* p = Parser("http://www.youtube.com/playlist?list=big");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    // Download may come on while ids are still being added (answers arrive meanwhile).
    while (p->Answered() < 3000 && std::chrono::steady_clock::now() < deadline) {
        sys::ProcessMessages();
        sys::MainQueue().WaitForWork(sys::TickCount64() + 10);
    }
    ASSERT_TRUE(p->SpeedButton1->Enabled());
    EXPECT_EQ(p->kvoListView1->Items()->Count(), 3000);
    EXPECT_EQ(p->Answered(), 3000);
    EXPECT_LE(p->MostRunning(), MaxVideoRequests);
    EXPECT_LE(site_.MostVideoRequestsAtOnce(), MaxVideoRequests);
    EXPECT_EQ(p->kvoListView1->Items()->Item(2)->Caption(), "Video 2");
    EXPECT_EQ(p->kvoListView1->Items()->Item(2999)->Caption(), "Invalid Video URL");
}

TEST_F(WindowsTest, ClosingTheParserDropsItsQueue) {
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        char id[12];
        std::snprintf(id, sizeof id, "q%010d", i);
        ids.push_back(id);
        // No answer comes before the window closes, however long listing the page takes: the
        // first answers would start queued requests.
        fakesite::Video v = Video(id, "Slow " + std::to_string(i));
        v.infoDelayMs = 120000;
        site_.AddVideo(v);
    }
    site_.SetListPage("/results?search_query=many", ids);
    Open();
    TBDownListForm* p = Parser("http://www.youtube.com/results?search_query=many");
    ASSERT_TRUE(twtest::PumpUntil([&] { return p->kvoListView1->Items()->Count() >= 20; }));
    p->Close();
    ASSERT_TRUE(WaitForHTTPWorkers(30000));
    Drain();
    EXPECT_EQ(p->RunningRequests(), 0);
    // The first eight were asked for; the videos in the queue never are.
    EXPECT_LT(SiteRequests("/get_video_info"), 20);
    EXPECT_LE(site_.MostVideoRequestsAtOnce(), MaxVideoRequests);
}

// Cancel gives the save folder back whatever was browsed; New Folder makes a whole chain below
// the selected folder; a save folder that is gone opens the tree on its nearest parent.
TEST_F(WindowsTest, TheFolderChooser) {
    Open();
    fs::create_directories(root_ / "elsewhere");
    TOpenPathFrm* f = form_->FolderChooser();
    f->Show();
    EXPECT_EQ(f->OpenPath->Path(), SaveFolder());
    EXPECT_EQ(f->L_CurerntFIlePath->Caption(), SaveFolder());
    f->OpenPath->SetPath((root_ / "elsewhere").string());
    f->B_Cancel->Click();
    EXPECT_EQ(f->ChosenPath(), SaveFolder());

    f->Show();
    {
        TDialogScript answers;
        answers.Enter("a/b");
        f->Button1->Click();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Caption, "Create New Folder");
    }
    EXPECT_TRUE(fs::is_directory(fs::path(SaveFolder()) / "a" / "b"));
    f->OpenPath->SetPath((fs::path(SaveFolder()) / "a" / "b").string());
    f->B_SelectPath->Click();
    EXPECT_EQ(f->ChosenPath(), (fs::path(SaveFolder()) / "a" / "b").string());

    form_->SaveFolder = (root_ / "gone" / "deeper").string();
    f->Show();
    EXPECT_EQ(f->OpenPath->Path(), root_.string());
    f->B_Cancel->Click();
    EXPECT_EQ(f->ChosenPath(), form_->SaveFolder);
}

// The drop table: single videos open the add dialog, or become a task at once in silent mode;
// list pages always open the dialog; an open dialog gets the new address.
TEST_F(WindowsTest, DropsOpenTheDialogOrAddSilently) {
    Open();
    ASSERT_NE(Form1, nullptr);
    const std::string video = "http://www.youtube.com/watch?v=abcdefghijk";
    Form1->MOleDragDrop1URLDrop(nullptr, "http://example.com/x");
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    Form1->MOleDragDrop1URLDrop(nullptr, video);
    ASSERT_NE(NewDownLoadFrm, nullptr);
    EXPECT_EQ(NewDownLoadFrm->E_FileUrlLink->Text(), video);
    Form1->MOleDragDrop1URLDrop(nullptr, "youtube.com/results?search_query=x");
    EXPECT_EQ(NewDownLoadFrm->E_FileUrlLink->Text(), "youtube.com/results?search_query=x");
    NewDownLoadFrm->Close();
    Drain();

    form_->Settings.Silent = true;
    Form1->MOleDragDrop1URLDrop(nullptr, video);
    EXPECT_EQ(NewDownLoadFrm, nullptr);
    EXPECT_EQ(Tasks(), 1);
    EXPECT_EQ(form_->PendingSilentURL, video);
    Form1->MOleDragDrop1URLDrop(nullptr, "http://www.youtube.com/user/someone");
    EXPECT_NE(NewDownLoadFrm, nullptr);
}

// The window: 64 x 42 at the saved place, white see-through at the saved opacity, topmost and
// off the task bar; a hover moves nothing, a drag with the left button moves it.
TEST_F(WindowsTest, TheDropWindowStandsMovesAndKeepsItsPlace) {
    Open("Left=300\nTop=200\nSIint=200\n");
    ASSERT_NE(Form1, nullptr);
    win::RECT r{};
    win::GetWindowRect(Form1->Handle(), &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(r.bottom - r.top, 42);
    EXPECT_EQ(DropAlpha(), "200");
    const auto ex = win::GetWindowLong(Form1->Handle(), win::GWL_EXSTYLE);
    EXPECT_TRUE(ex & win::WS_EX_TOPMOST);
    EXPECT_TRUE(ex & win::WS_EX_TOOLWINDOW);
    EXPECT_EQ(win::GetWindowLong(Form1->Handle(), win::GWL_STYLE) & ~win::WS_VISIBLE,
              win::WS_POPUP | win::WS_CLIPSIBLINGS);

    screen_->MoveTo(310, 210);
    screen_->MoveTo(330, 220);
    Drain();
    win::GetWindowRect(Form1->Handle(), &r);
    EXPECT_EQ(r.left, 300);
    // The pointer goes on moving while the window follows it: a timer's hand moves it there.
    vcl::TTimer hand(nullptr);
    hand.SetInterval(10);
    hand.OnTimer = [&](vcl::TObject*) {
        hand.SetEnabled(false);
        screen_->MoveTo(350, 225);
        screen_->Release(350, 225);
    };
    screen_->Press(310, 205);
    screen_->MoveTo(311, 205);
    hand.SetEnabled(true);
    Drain();
    win::GetWindowRect(Form1->Handle(), &r);
    EXPECT_EQ(r.left, 339);
    EXPECT_EQ(r.top, 220);

    form_->Close();
    Drain();
    const std::string ini = Settings();
    EXPECT_NE(ini.find("Top=220"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Left=339"), std::string::npos) << ini;
}

// A place saved off every screen (on a screen that has gone) comes back onto the work area, at
// its nearest edge.
TEST_F(WindowsTest, TheDropWindowComesBackOntoTheWorkArea) {
    Open("Left=5000\nTop=-3000\n");
    ASSERT_NE(Form1, nullptr);
    win::RECT work{};
    ASSERT_TRUE(win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work, 0));
    win::RECT r{};
    win::GetWindowRect(Form1->Handle(), &r);
    EXPECT_EQ(r.right, work.right);
    EXPECT_EQ(r.top, work.top);
    EXPECT_EQ(r.right - r.left, 64);
}

// The mark moves 20, 18, 20 ... each second while a download runs, and rests at 19 with the
// hints reset when none does.
TEST_F(WindowsTest, TheActivityTick) {
    fakesite::Video v = Video("ttttttttttt", "Slow");
    v.streams[34].size = 400000;
    v.streams[34].stallAfter = 20000;
    site_.AddVideo(v);
    Open();
    form_->CurrentTypeName = "FLV";
    form_->AddFromDialog("http://www.youtube.com/watch?v=ttttttttttt", SaveFolder() + "/s.flv");
    // The mark starts moving with the media download.
    ASSERT_TRUE(twtest::PumpUntil([&] { return Form1->Timer1->Enabled(); }));
    EXPECT_EQ(form_->ActiveTransfers(), 1);
    std::vector<int> tops;
    for (int i = 0; i < 3; ++i) {
        const int before = Form1->Image2->Top();
        ASSERT_TRUE(twtest::PumpUntil([&] { return Form1->Image2->Top() != before; }));
        tops.push_back(Form1->Image2->Top());
    }
    EXPECT_EQ(tops, (std::vector<int>{20, 18, 20}));
    {
        TDialogScript answers;
        answers.Press(1);
        form_->Clear1Click(nullptr);
    }
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Image2->Top(), 19);
    EXPECT_EQ(Form1->Image2->Hint(), DropHint);
    EXPECT_EQ(Form1->Image1->Hint(), DropHint);
}

// Closed, the drop window frees itself; the main window's activity, close and the options'
// preview then leave it be.
TEST_F(WindowsTest, AClosedDropWindowIsSkipped) {
    Open();
    Form1->Close();
    Drain();
    EXPECT_EQ(Form1, nullptr);
    TSystemSetFrm* o = form_->OptionsWindow();
    o->Show();
    o->CheckBox2->SetChecked(false);
    o->B_SaveConfig->Click();
    form_->Close();
    Drain();
    EXPECT_EQ(Settings().find("Top="), std::string::npos);
}

// From the program's start, where neither window is made yet: the Options button shows the
// options, their Change button the folder chooser, and the folder chosen there goes into the
// path field.
TEST_F(WindowsTest, ChangeInTheOptionsOpensTheFolderChooserAfterAStart) {
    Open();
    EXPECT_EQ(SystemSetFrm, nullptr);
    EXPECT_EQ(OpenPathFrm, nullptr);
    const std::string chosen = (root_ / "chosen").string();
    fs::create_directories(chosen);
    // The user's hand, from a timer that runs inside the modal loops; a step that never comes
    // closes what is open, so that the loops end.
    int step = 0, ticks = 0;
    std::string field;
    vcl::TTimer hand(nullptr);
    hand.SetInterval(100);
    hand.OnTimer = [&](vcl::TObject*) {
        if (++ticks > 100) {
            hand.SetEnabled(false);
            for (vcl::TForm* f : std::initializer_list<vcl::TForm*>{OpenPathFrm, SystemSetFrm})
                if (f && f->Visible())
                    f->Close();
            return;
        }
        if (step == 0 && SystemSetFrm && SystemSetFrm->Visible()) {
            step = 1;
            SystemSetFrm->Button1->Click();
        } else if (step == 1 && OpenPathFrm && OpenPathFrm->Visible()) {
            step = 2;
            OpenPathFrm->OpenPath->SetPath(chosen);
            OpenPathFrm->B_SelectPath->Click();
        } else if (step == 2 && OpenPathFrm && !OpenPathFrm->Visible()) {
            step = 3;
            field = SystemSetFrm->Edit1->Text();
            SystemSetFrm->B_Cancel->Click();
        }
    };
    hand.SetEnabled(true);
    form_->ToolButton10Click(nullptr);
    hand.SetEnabled(false);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(field, chosen);
}

// A tool button that opened a dialog shows no hover frame once the dialog has closed with the
// pointer elsewhere.
TEST_F(WindowsTest, AToolButtonLosesItsHoverFrameWhenItsDialogCloses) {
    Open();
    form_->Show();
    form_->Image1Click(nullptr);
    Drain();
    vcl::TToolBar* bar = form_->kvoToolBar1;
    vcl::TToolButton* options = form_->ToolButton10;
    const vcl::TPoint at =
        options->ClientToScreen(vcl::TPoint{options->Width() / 2, options->Height() / 2});
    screen_->MoveTo(at.X - 5, at.Y);
    screen_->MoveTo(at.X, at.Y);
    Drain();
    const auto hot = [&] {
        return static_cast<int>(win::SendMessage(bar->Handle(), win::TB_GETHOTITEM, 0, 0));
    };
    ASSERT_EQ(hot(), options->Index());
    // The user's hand: Cancel in the options, clicked where it stands.
    bool cancelled = false;
    vcl::TTimer hand(nullptr);
    hand.SetInterval(100);
    hand.OnTimer = [&](vcl::TObject*) {
        if (!SystemSetFrm || !SystemSetFrm->Visible() || cancelled)
            return;
        cancelled = true;
        hand.SetEnabled(false);
        vcl::TControl* b = SystemSetFrm->B_Cancel;
        const vcl::TPoint p = b->ClientToScreen(vcl::TPoint{b->Width() / 2, b->Height() / 2});
        screen_->MoveTo(p.X, p.Y);
        screen_->Click(p.X, p.Y);
    };
    hand.SetEnabled(true);
    screen_->Click(at.X, at.Y);
    Drain();
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(SystemSetFrm->Visible());
    EXPECT_EQ(hot(), -1);
}

// Options on show: the settings file's drop-window values, the rest from memory, "50%" for 130.
TEST_F(WindowsTest, OptionsShowTheSettings) {
    Open("SIcon=0\nSIint=130\nThreads=3\nResumes=7\nSType=5\nRip=0\nSilent=1\nMini=1\n");
    TSystemSetFrm* o = form_->OptionsWindow();
    o->Show();
    EXPECT_FALSE(o->CheckBox2->Checked());
    EXPECT_FALSE(o->TrackBar1->Enabled());
    EXPECT_EQ(o->TrackBar1->Position(), 130);
    EXPECT_EQ(o->Label3->Caption(), "50%");
    EXPECT_FALSE(o->CheckBox3->Checked());
    EXPECT_TRUE(o->CheckBox4->Checked());
    EXPECT_TRUE(o->cbox3->Checked());
    EXPECT_EQ(o->ComboBox2->ItemIndex(), 5);
    EXPECT_EQ(o->kvoSpinEdit1->Value(), 3);
    EXPECT_EQ(o->kvoSpinEdit2->Value(), 7);
    EXPECT_EQ(o->Edit1->Text(), SaveFolder());
    EXPECT_FALSE(o->CheckBox1->Visible());
    EXPECT_EQ(DropAlpha(), "0");
}

// The slider previews only while the primary button is held: set from code (as keys do) it
// changes neither the label nor the drop window; dragged, both follow; Cancel restores.
// Unchecking the drag zone hides the window at once.
TEST_F(WindowsTest, OptionsPreviewAndCancel) {
    Open("SIint=130\n");
    TSystemSetFrm* o = form_->OptionsWindow();
    o->Show();
    Drain();
    EXPECT_EQ(DropAlpha(), "130");
    o->TrackBar1->SetPosition(60);
    EXPECT_EQ(o->Label3->Caption(), "50%");
    EXPECT_EQ(DropAlpha(), "130");

    const vcl::TRect slider = o->TrackBar1->SliderRect();
    const vcl::TPoint at = o->TrackBar1->ClientToScreen(
        vcl::TPoint{(slider.Left + slider.Right) / 2, (slider.Top + slider.Bottom) / 2});
    screen_->Press(at.X, at.Y);
    screen_->MoveTo(at.X + 40, at.Y);
    screen_->MoveTo(at.X + 80, at.Y);
    Drain();
    const int dragged = o->TrackBar1->Position();
    EXPECT_GT(dragged, 60);
    EXPECT_EQ(DropAlpha(), std::to_string(dragged));
    EXPECT_EQ(o->Label3->Caption(), AlphaPercent(dragged));
    screen_->Release(at.X + 80, at.Y);
    Drain();

    o->CheckBox2->SetChecked(false);
    EXPECT_EQ(DropAlpha(), "0");
    EXPECT_FALSE(o->TrackBar1->Enabled());
    o->B_Cancel->Click();
    EXPECT_EQ(DropAlpha(), "130");
    EXPECT_EQ(Settings().find("SIint=6"), std::string::npos);
}

// OK writes its keys, keeps the new look, and lets the main window rebalance; spin edits that
// hold text out of range are stored within 1-4 and 0-10.
TEST_F(WindowsTest, OptionsOkWritesTheSettings) {
    Open();
    TSystemSetFrm* o = form_->OptionsWindow();
    const struct {
        const char* threads;
        const char* resumes;
        int wantThreads;
        int wantResumes;
    } rows[] = {{"2", "5", 2, 5}, {"9", "99", 4, 10}, {"0", "x", 1, 0}};
    for (const auto& r : rows) {
        o->Show();
        o->kvoSpinEdit1->SetText(r.threads);
        o->kvoSpinEdit2->SetText(r.resumes);
        o->cbox3->SetChecked(true);
        o->CheckBox2->SetChecked(false);
        o->CheckBox4->SetChecked(true);
        o->ComboBox2->SetItemIndex(7);
        o->Edit1->SetText("/tmp/new-place");
        form_->Timer5->SetEnabled(false);
        // Enter presses the default button.
        o->B_SaveConfig->Click();
        EXPECT_FALSE(o->Visible());
        EXPECT_EQ(form_->Settings.Threads, r.wantThreads) << r.threads;
        EXPECT_EQ(form_->Settings.Resumes, r.wantResumes) << r.resumes;
        EXPECT_TRUE(form_->Timer5->Enabled());
        vcl::TIniFile ini(WorkFolder() + "brenloft.ini");
        EXPECT_EQ(ini.ReadInteger("Default", "Threads", -1), r.wantThreads);
        EXPECT_EQ(ini.ReadInteger("Default", "Resumes", -1), r.wantResumes);
        EXPECT_EQ(ini.ReadInteger("Default", "SType", -1), 7);
        EXPECT_EQ(ini.ReadString("Default", "Path", ""), "/tmp/new-place");
        EXPECT_TRUE(ini.ReadBool("Default", "Mini", false));
        EXPECT_FALSE(ini.ReadBool("Default", "SIcon", true));
        EXPECT_TRUE(ini.ReadBool("Default", "Silent", false));
    }
    EXPECT_EQ(form_->SaveFolder, "/tmp/new-place");
    EXPECT_TRUE(form_->Settings.Silent);
    EXPECT_TRUE(form_->Settings.Mini);
    EXPECT_EQ(DropAlpha(), "0");
    // Shown again, the dialog reads what OK stored.
    o->Show();
    EXPECT_TRUE(o->cbox3->Checked());
    o->B_Cancel->Click();
}

// Showing the options writes and deletes no autostart entry, whatever it points at.
TEST_F(WindowsTest, OptionsLeaveTheAutostartEntryAlone) {
    Open();
    const fs::path entry = root_ / "config" / "autostart" / "Brenloft.desktop";
    fs::create_directories(entry.parent_path());
    const std::string text = "[Desktop Entry]\nType=Application\nName=Brenloft\n"
                             "Exec=/somewhere/else/tarnwick\n";
    std::ofstream(entry) << text;
    TSystemSetFrm* o = form_->OptionsWindow();
    o->Show();
    EXPECT_FALSE(o->CheckBox1->Checked());
    o->B_Cancel->Click();
    EXPECT_EQ(ReadFile(entry.string()), text);
    fs::remove(entry);
    o->Show();
    EXPECT_FALSE(fs::exists(entry));
    o->B_Cancel->Click();
}

// The tips fade in from 50 by 10 every 20 ms to 250 and stay; closing writes "Tips".
TEST_F(WindowsTest, TheTipsFadeInAndRememberTheBox) {
    Open();
    form_->Settings.Tips = true;
    TipsForm = vcl::NewForm<TTipsForm>(form_, form_);
    TTipsForm* t = TipsForm;
    EXPECT_TRUE(t->shbox->Checked());
    EXPECT_EQ(t->AlphaBlendValue(), 50);
    t->Show();
    const double start = clock_.Now();
    ASSERT_TRUE(twtest::PumpUntil([&] { return !t->Timer1->Enabled(); }));
    EXPECT_EQ(t->AlphaBlendValue(), 250);
    EXPECT_NEAR((clock_.Now() - start) * 86400000.0, 400.0, 1.0);
    t->shbox->SetChecked(false);
    t->kvoButton1->Click();
    EXPECT_FALSE(form_->Settings.Tips);
    vcl::TIniFile ini(WorkFolder() + "brenloft.ini");
    EXPECT_FALSE(ini.ReadBool("Default", "Tips", true));
}

// The about box's version line; the sign-in window on the stored address, Reload on an edited
// one, and no browser once it has closed.
TEST_F(WindowsTest, AboutAndSignIn) {
    Open();
    aboutform = vcl::NewForm<Taboutform>(form_, form_);
    EXPECT_EQ(aboutform->Label2->Caption(), "Tarnwick version 2.90");

    form_->SignInURL = "http://www.youtube.com/watch?v=sssssssssss";
    Form2 = vcl::NewForm<TForm2>(form_, form_);
    TForm2* s = Form2;
    s->Show();
    EXPECT_EQ(s->Edit1->Text(), form_->SignInURL);
    EXPECT_EQ(s->EmbeddedWB1->LocationURL(), form_->SignInURL);
    s->Edit1->SetText("http://www.youtube.com/signin");
    s->Button1->Click();
    EXPECT_EQ(s->EmbeddedWB1->LocationURL(), "http://www.youtube.com/signin");
    s->Close();
    EXPECT_FALSE(s->EmbeddedWB1->HasBrowser());
}

// The title shows the boxes of each window's border: the dialogs, shown modally, a close box
// alone (and the program's icon); the main window minimises and maximises too.
TEST_F(WindowsTest, DialogsHaveACloseBoxAlone) {
    Open();
    auto* parser = vcl::NewForm<TBDownListForm>(form_, form_);
    aboutform = vcl::NewForm<Taboutform>(form_, form_);
    Form2 = vcl::NewForm<TForm2>(form_, form_);
    TipsForm = vcl::NewForm<TTipsForm>(form_, form_);
    OpenNewDownLoadFrm(form_, false, "");
    auto shown = [](skin::TkvoForm* Frame) {
        std::string s;
        skin::TkvoTitleBarButtons* buttons = Frame->TitleBarButtons();
        for (int i = 0; i < buttons->Count(); ++i) {
            if (!buttons->Items(i)->Visible())
                continue;
            static const char* const kNames[] = {"max", "min", "close", "help", "icon", "custom"};
            s += std::string(s.empty() ? "" : " ") + kNames[buttons->Items(i)->ButtonType()];
        }
        return s;
    };
    const struct {
        const char* name;
        skin::TkvoForm* frame;
        const char* buttons;
    } windows[] = {{"parser", parser->kvoForm1, "icon close"},
                   {"about", aboutform->kvoForm1, "icon close"},
                   {"sign-in", Form2->kvoForm1, "icon close"},
                   {"options", form_->OptionsWindow()->kvoForm1, "icon close"},
                   {"folders", form_->FolderChooser()->kvoForm1, "icon close"},
                   {"add", NewDownLoadFrm->kvoForm1, "icon close"},
                   {"tips", TipsForm->kvoForm1, "icon close"},
                   {"main", form_->kvoForm1, "icon close max min"}};
    for (const auto& w : windows)
        EXPECT_EQ(shown(w.frame), w.buttons) << w.name;
    parser->Free();
}

// Every window in the six looks, as pictures in the build folder.
TEST_F(WindowsTest, PicturesOfEveryWindow) {
    site_.AddVideo(Video("aaaaaaaaaa1", "A harbour at dawn"));
    site_.AddVideo(Video("bbbbbbbbbb2", "Rain on the window"));
    site_.SetListPage("/results?search_query=pics", {"aaaaaaaaaa1", "bbbbbbbbbb2"});
    Open("SIint=200\n");
    TBDownListForm* parser = Parser("http://www.youtube.com/results?search_query=pics");
    ASSERT_TRUE(twtest::PumpUntil([&] { return parser->Answered() == 2; }));
    TipsForm = vcl::NewForm<TTipsForm>(form_, form_);
    aboutform = vcl::NewForm<Taboutform>(form_, form_);
    Form2 = vcl::NewForm<TForm2>(form_, form_);
    TipsForm->SetAlphaBlendValue(255);
    TipsForm->Timer1->SetEnabled(false);
    const struct {
        const char* name;
        vcl::TForm* form;
    } windows[] = {{"parser", parser},
                   {"folders", form_->FolderChooser()},
                   {"options", form_->OptionsWindow()},
                   {"tips", TipsForm},
                   {"about", aboutform},
                   {"signin", Form2},
                   {"add", NewDownLoadFrm}};
    for (const auto& w : windows) {
        w.form->SetLeft(20);
        w.form->SetTop(20);
        w.form->Show();
        for (const auto& look : twtest::Looks) {
            ApplyLook(w.form, look.style, MainSkin(form_));
            Drain();
            const std::string png = std::string("windows_") + w.name + "_" + look.name + ".png";
            EXPECT_TRUE(screen_->SaveWindowPng(w.form->Handle(), png)) << png;
        }
        w.form->Hide();
    }
    EXPECT_TRUE(screen_->SaveWindowPng(Form1->Handle(), "windows_drop.png"));
}

} // namespace
