// The road of a task through the main window, against the fake site reached through http_proxy,
// on a headless screen with the test clock (the waits of two and two and a half seconds take no
// real time).
#include "downloader/downloadfrm.h"
#include "downloader/unit2.h"

#include "downloader/pageparse.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/core/datetime.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/dialogs.h"
#include "tools/fakesite/fakesite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace twtest;
using vcl::TListItem;

namespace {

namespace fs = std::filesystem;

fakesite::Video MakeVideo(const std::string& id, const std::map<int, int64_t>& streams,
                          const std::string& title = "My clip") {
    fakesite::Video v;
    v.id = id;
    v.title = title;
    uint64_t seed = 1;
    for (const auto& [itag, size] : streams) {
        fakesite::Media m;
        m.size = size;
        m.seed = seed++;
        v.streams[itag] = m;
    }
    return v;
}

class DownLoadFrmTest : public twtest::MainWindowTest<> {
protected:
    DownLoadFrmTest() : MainWindowTest("tw-dl") {}

    void TearDown() override {
        // Requests that end while the close asks change no task.
        if (form_)
            form_->Closing = true;
        MainWindowTest::TearDown();
    }

    TDownLoadFrm* Open() {
        if (!fs::exists(WorkFolder() + "brenloft.ini"))
            WriteSettings();
        app_->CreateForm(form_);
        return form_;
    }

    TListItem* Task(int index) const { return form_->L_OnDownFileList->Items()->Item(index); }
    std::string Status(TListItem* item) const { return TDownLoadFrm::Field(item, tfStatus); }
    int Count() const { return form_->L_OnDownFileList->Items()->Count(); }
    bool AllSettled() const {
        for (int i = 0; i < Count(); ++i) {
            const std::string s = Status(Task(i));
            if (s != stCompleted && s != stConverting && s != stFailed && s != stInvalidURL &&
                s != stPause && s != stWaiting)
                return false;
        }
        return form_->RunningTasks() == 0 && form_->ActiveTransfers() == 0;
    }

    // Requests the site received whose target contains text.
    int Received(const std::string& text) const {
        int n = 0;
        for (const auto& r : site_.Requests())
            if (r.target.find(text) != std::string::npos)
                ++n;
        return n;
    }
    // The videos whose watch pages the scheduler asked for, in order (the added addresses that
    // went out through the form's own getter carry no "&fmt=").
    std::vector<std::string> PageOrder(const std::string& fmt) const {
        std::vector<std::string> ids;
        for (const auto& r : site_.Requests())
            if (r.path == "/watch" && r.target.ends_with(fmt))
                ids.push_back(VideoIdOf(r.target));
        return ids;
    }
    // Page requests of a type without "&fmt=" for a video.
    int Pages(const std::string& id) const {
        int n = 0;
        for (const auto& r : site_.Requests())
            n += r.target.ends_with("/watch?v=" + id);
        return n;
    }

    void Add(const std::string& id, const std::string& type, const std::string& target) {
        form_->CurrentTypeName = type;
        form_->AddFromDialog("  http://www.youtube.com/watch?v=" + id + "&feature=related ",
                             target);
    }

    static std::string Stamp() {
        return "(" + sys::FormatDateTime("yyyymmdd-hhnnss", sys::Now()) + ")";
    }
};

// An address becomes a task; its page is asked for with the type's "&fmt=", the title names the
// file, the type's stream lands at the target byte for byte, and the task ends "Completed".
TEST_F(DownLoadFrmTest, ADirectTypeIsNamedByItsTitleAndLandsAtTheTarget) {
    const fakesite::Video video =
        MakeVideo("abcdefghijk", {{5, 20000}, {18, 30000}, {22, 50000}, {34, 40000}});
    site_.AddVideo(video);
    Open();
    EXPECT_FALSE(form_->ListShown());
    Add("abcdefghijk", "MP4(HQ)", ".mp4");
    EXPECT_TRUE(form_->ListShown());
    ASSERT_EQ(Count(), 1);
    TListItem* task = Task(0);
    EXPECT_EQ(task->Caption(), "1001000000");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfName), "Unnamed");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfURL),
              "http://www.youtube.com/watch?v=abcdefghijk&feature=related");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));

    EXPECT_EQ(Status(task), stCompleted);
    EXPECT_EQ(TDownLoadFrm::Field(task, tfProgress), "100");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfDone), "100");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfSize), FormatSizeMB(50000));
    EXPECT_EQ(TDownLoadFrm::Field(task, tfReaded), "50000");
    EXPECT_EQ(TDownLoadFrm::Field(task, tfName), "My clip.mp4");
    const std::string target = SaveFolder() + "/My clip.mp4";
    EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), target);
    EXPECT_EQ(fakesite::FileSha256(target),
              fakesite::Sha256(fakesite::FakeSite::MediaBytes(video.streams.at(22))));
    EXPECT_FALSE(fs::exists(target + ".ytb"));
    EXPECT_EQ(Received("www.youtube.com/watch?v=abcdefghijk&fmt=22"), 1);
    // The address itself went out once through the form's own getter, with its own agent; the
    // task's requests keep the default.
    EXPECT_EQ(Received("/watch?v=abcdefghijk&feature=related"), 1);
    for (const auto& r : site_.Requests()) {
        const bool added = r.target.ends_with("&feature=related");
        EXPECT_EQ(r.Header("User-Agent"),
                  added ? "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)"
                        : THTTPGet(nullptr).Agent)
            << r.target;
    }
    EXPECT_EQ(form_->TaskCompleted, 1);
    EXPECT_EQ(form_->StatusBar1->Panels()->Items(0)->Text(), "1 of 1 file(s) completed");
}

// A converted type downloads its stream (or the fallback) to the temporary file, which stays
// there when its bytes are no media to convert ("Failed"); an "MP4(HQ)" without stream 22 takes
// 18, and the folder of a "{" target is made.
TEST_F(DownLoadFrmTest, FallbacksAndConvertedTypes) {
    site_.AddVideo(MakeVideo("aaaaaaaaaaa", {{17, 30000}, {34, 25000}}, "Clip: one?"));
    site_.AddVideo(MakeVideo("bbbbbbbbbbb", {{18, 30000}, {5, 12000}}, "Two"));
    Open();
    Add("aaaaaaaaaaa", "3GP", ".3gp");
    const std::string folder = SaveFolder() + "/deep/er";
    Add("bbbbbbbbbbb", "MP4(HQ)", "{" + folder + ".mp4");
    TListItem* converted = form_->FindTask(1001000000);
    TListItem* fallback = form_->FindTask(1002000000);
    ASSERT_TRUE(converted && fallback);
    ASSERT_TRUE(PumpUntil([&] { return AllSettled() && Status(converted) != stConverting; }));

    EXPECT_EQ(Status(converted), stFailed);
    EXPECT_EQ(TDownLoadFrm::Field(converted, tfProgress), "0");
    EXPECT_EQ(TDownLoadFrm::Field(converted, tfName), "Clip  one.3gp");
    const std::string temp = WorkFolder() + "1001000000.flv";
    EXPECT_EQ(fs::file_size(temp), 30000u);
    EXPECT_FALSE(fs::exists(SaveFolder() + "/Clip  one.3gp"));
    EXPECT_EQ(Received("watch?v=aaaaaaaaaaa&fmt=17"), 1);
    EXPECT_EQ(form_->TaskCompleted, 1); // the other one

    EXPECT_EQ(Status(fallback), stCompleted);
    EXPECT_EQ(TDownLoadFrm::Field(fallback, tfTarget), folder + "/Two.mp4");
    EXPECT_EQ(fs::file_size(folder + "/Two.mp4"), 30000u);
    EXPECT_EQ(Received("itag=18"), 1);
}

// A name that an existing file or another task's target holds gets the time of day; two tasks
// of one video end with two different files.
TEST_F(DownLoadFrmTest, TakenNamesGetTheDateAndTime) {
    site_.AddVideo(MakeVideo("ccccccccccc", {{34, 20000}}));
    fs::create_directories(SaveFolder());
    std::ofstream(SaveFolder() + "/My clip.flv") << "mine";
    Open();
    Add("ccccccccccc", "FLV", ".flv");
    Add("ccccccccccc", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));

    const std::string a = TDownLoadFrm::Field(Task(0), tfName);
    const std::string b = TDownLoadFrm::Field(Task(1), tfName);
    const std::regex stamped(R"(My clip(\(20130514-09[0-9]{4}\))+\.flv)");
    EXPECT_TRUE(std::regex_match(a, stamped)) << a;
    EXPECT_TRUE(std::regex_match(b, stamped)) << b;
    EXPECT_NE(a, b);
    const std::vector<std::string> names{a, b};
    EXPECT_EQ(fs::file_size(SaveFolder() + "/My clip.flv"), 4u);
    for (const auto& n : names)
        EXPECT_EQ(fs::file_size(SaveFolder() + "/" + n), 20000u);
}

// Titles longer than a file name can be: 91 Japanese characters (273 bytes), and two videos of
// one 250-byte title, the second named with the date and time. Each name is cut on a character
// boundary, keeps its extension and suffix, and leaves room for the part file beside it; all
// three download to the end.
TEST_F(DownLoadFrmTest, LongTitlesAreCutToAFileNameOnACharacterBoundary) {
    std::string japanese;
    for (int i = 0; i < 91; ++i)
        japanese += "\u3042"; // あ
    std::string long250 = "a";
    for (int i = 0; i < 83; ++i)
        long250 += "\u5b57"; // 字
    ASSERT_EQ(japanese.size(), 273u);
    ASSERT_EQ(long250.size(), 250u);
    site_.AddVideo(MakeVideo("jjjjjjjjjjj", {{34, 20000}}, japanese));
    site_.AddVideo(MakeVideo("lllllllllll", {{34, 21000}}, long250));
    site_.AddVideo(MakeVideo("mmmmmmmmmmm", {{34, 22000}}, long250));
    Open();
    Add("jjjjjjjjjjj", "FLV", ".flv");
    Add("lllllllllll", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    Add("mmmmmmmmmmm", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));

    ASSERT_EQ(Count(), 3);
    const struct {
        const char* id;
        std::string title;
        bool stamped;
        uintmax_t size;
    } rows[] = {
        // 247 bytes are left for the title: 82 characters, the 83rd would be cut.
        {"jjjjjjjjjjj", japanese.substr(0, 246), false, 20000},
        {"lllllllllll", long250.substr(0, 247), false, 21000},
        // The suffix takes 17 bytes more: 229 bytes of title, the 77th character left out.
        {"mmmmmmmmmmm", long250.substr(0, 229), true, 22000},
    };
    const std::regex stamp(R"(\(20130514-09[0-9]{4}\)\.flv)");
    for (const auto& r : rows) {
        TListItem* task = nullptr;
        for (int i = 0; i < Count(); ++i)
            if (TDownLoadFrm::Field(Task(i), tfURL).find(r.id) != std::string::npos)
                task = Task(i);
        ASSERT_NE(task, nullptr) << r.id;
        EXPECT_EQ(Status(task), stCompleted) << r.id;
        const std::string name = TDownLoadFrm::Field(task, tfName);
        ASSERT_TRUE(name.starts_with(r.title)) << r.id;
        const std::string rest = name.substr(r.title.size());
        if (r.stamped)
            EXPECT_TRUE(std::regex_match(rest, stamp)) << rest;
        else
            EXPECT_EQ(rest, ".flv");
        EXPECT_LE(name.size() + 4, 255u) << r.id;
        EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), SaveFolder() + "/" + name);
        EXPECT_EQ(fs::file_size(SaveFolder() + "/" + name), r.size);
    }
}

// With "Threads" = 2 and five tasks never more than two run, the oldest first.
TEST_F(DownLoadFrmTest, TwoThreadsRunFiveTasksOldestFirst) {
    WriteSettings("Threads=2\n");
    const std::vector<std::string> ids{"v0000000001", "v0000000002", "v0000000003", "v0000000004",
                                       "v0000000005"};
    for (const auto& id : ids)
        site_.AddVideo(MakeVideo(id, {{34, 15000}}, "Clip " + id));
    Open();
    for (const auto& id : ids) {
        form_->PendingSilentURL = "http://www.youtube.com/watch?v=" + id;
        form_->kvotempButton2Click(nullptr);
    }
    EXPECT_EQ(form_->CurrentTypeName, "FLV(HQ)");
    int most = 0;
    // The videos in the order their tasks left "Waiting" (seen between two turns of the loop;
    // tasks that left together are taken oldest first).
    std::vector<std::string> started;
    ASSERT_TRUE(PumpUntil([&] {
        int running = 0;
        for (int i = Count() - 1; i >= 0; --i) {
            const std::string s = Status(Task(i));
            running += s == stAnalyzeURL || s == stDownloading || s == stResuming;
            const std::string id = VideoIdOf(TDownLoadFrm::Field(Task(i), tfURL));
            if (s != stWaiting && std::find(started.begin(), started.end(), id) == started.end())
                started.push_back(id);
        }
        most = std::max({most, running, form_->RunningTasks()});
        return AllSettled();
    }));
    EXPECT_LE(most, 2);
    EXPECT_EQ(started, ids);
    EXPECT_EQ(PageOrder("&fmt=35").size(), ids.size());
    for (int i = 0; i < Count(); ++i)
        EXPECT_EQ(Status(Task(i)), stCompleted);
}

// A lowered "Threads" re-queues the newest running tasks, which stay "Waiting" after their
// aborted requests report.
TEST_F(DownLoadFrmTest, LoweredThreadsRequeueNewestFirst) {
    for (int i = 1; i <= 4; ++i) {
        fakesite::Video v = MakeVideo("s000000000" + std::to_string(i), {{34, 200000}});
        v.streams[34].stallAfter = 20000;
        site_.AddVideo(v);
    }
    Open();
    for (int i = 1; i <= 4; ++i)
        Add("s000000000" + std::to_string(i), "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < Count(); ++i)
            if (Status(Task(i)) != stDownloading)
                return false;
        return true;
    }));
    form_->Settings.Threads = 1;
    form_->Timer5->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !form_->Timer5->Enabled(); }));
    EXPECT_EQ(form_->RunningTasks(), 1);
    ASSERT_TRUE(PumpUntil([&] { return form_->ActiveTransfers() == 1; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Status(Task(i)), stWaiting) << i;
        EXPECT_EQ(TDownLoadFrm::Field(Task(i), tfControl), "") << i;
    }
    EXPECT_EQ(Status(Task(3)), stDownloading);
    EXPECT_EQ(form_->RunningTasks(), 1);
}

// Failed requests are retried up to "Resumes" times, then the task fails with its count reset;
// a body under 10240 bytes is retried the same way and then is an "Invalid URL", leaving no file.
TEST_F(DownLoadFrmTest, RetriesThenFailedOrInvalidURL) {
    WriteSettings("Resumes=2\n");
    fakesite::Video broken = MakeVideo("fffffffffff", {{34, 50000}});
    broken.streams[34].errorStatus = 500;
    site_.AddVideo(broken);
    site_.AddVideo(MakeVideo("ttttttttttt", {{34, 10239}}, "Tiny"));
    site_.AddVideo(MakeVideo("eeeeeeeeeee", {{34, 10240}}, "Edge"));
    Open();
    Add("fffffffffff", "FLV", ".flv");
    Add("ttttttttttt", "FLV", ".flv");
    Add("eeeeeeeeeee", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));

    TListItem* failed = form_->FindTask(1001000000);
    EXPECT_EQ(Status(failed), stFailed);
    EXPECT_EQ(TDownLoadFrm::Field(failed, tfRetries), "0");
    EXPECT_EQ(Received("watch?v=fffffffffff"), 1 + 3); // the address, then three page requests

    TListItem* tiny = form_->FindTask(1002000000);
    EXPECT_EQ(Status(tiny), stInvalidURL);
    EXPECT_EQ(TDownLoadFrm::Field(tiny, tfProgress), "0");
    EXPECT_EQ(TDownLoadFrm::Field(tiny, tfDone), "0");
    EXPECT_EQ(Received("videoplayback?id=ttttttttttt"), 3);
    EXPECT_FALSE(fs::exists(SaveFolder() + "/Tiny.flv"));

    EXPECT_EQ(Status(form_->FindTask(1003000000)), stCompleted);
}

// A download whose save folder is removed midway goes on writing into a file that has no name
// any more: that is a failed attempt, not "Completed". Resume makes the folder again and downloads
// the file whole.
TEST_F(DownLoadFrmTest, ADownloadWhoseFolderWasRemovedFailsThenResumesWhole) {
    WriteSettings("Resumes=0\n");
    fakesite::Video video = MakeVideo("lostfolder1", {{34, 300000}}, "Lost");
    // Held at a whole number of the getter's blocks, whichever way it reads them.
    video.streams[34].holdAfter = 100 * 1025;
    site_.AddVideo(video);
    Open();
    Add("lostfolder1", "FLV", ".flv");
    TListItem* task = Task(0);
    ASSERT_TRUE(PumpUntil([&] { return TDownLoadFrm::Field(task, tfReaded) == "102500"; }));
    const std::string target = SaveFolder() + "/Lost.flv";
    ASSERT_EQ(TDownLoadFrm::Field(task, tfTarget), target);
    fs::remove_all(SaveFolder());
    site_.ReleaseHolds();
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    EXPECT_EQ(Status(task), stFailed);
    EXPECT_EQ(form_->TaskCompleted, 0);
    EXPECT_FALSE(fs::exists(SaveFolder()));

    task->SetSelected(true);
    form_->Converter1Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return AllSettled() && Status(task) != stWaiting; }));
    EXPECT_EQ(Status(task), stCompleted);
    EXPECT_EQ(TDownLoadFrm::Field(task, tfTarget), target);
    EXPECT_EQ(fakesite::FileSha256(target),
              fakesite::Sha256(fakesite::FakeSite::MediaBytes(video.streams.at(34))));
    EXPECT_FALSE(fs::exists(target + ".ytb"));
    EXPECT_EQ(form_->TaskCompleted, 1);
}

// A watch page answered with an error status is a failed attempt: it is retried, then the task
// fails, and nothing on the error page is taken for a stream.
TEST_F(DownLoadFrmTest, AnErrorStatusOnTheWatchPageIsAFailedAttempt) {
    WriteSettings("Resumes=2\n");
    Open();
    Add("uuuuuuuuuuu", "FLV", ".flv"); // a video the site does not know: 404
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    EXPECT_EQ(Status(Task(0)), stFailed);
    EXPECT_EQ(Pages("uuuuuuuuuuu"), 3);
    EXPECT_EQ(Received("videoplayback"), 0);
    EXPECT_EQ(TDownLoadFrm::Field(Task(0), tfName), "Unnamed");
}

// Ids grow by a million, so a long history passes 2^31: such a task still finds its requests.
TEST_F(DownLoadFrmTest, IdsPastTwoToThe31StillDownload) {
    fs::create_directories(WorkFolder());
    ASSERT_TRUE(SaveTaskList(WorkFolder() + "list.ini",
                             {{"3000000000",
                               {"Old.flv", "Completed", "1MB", "100", "", "00:00:01", "FLV",
                                "http://www.youtube.com/watch?v=zzzzzzzzzzz", "14/05/2013 09:00:00",
                                "0", "0", SaveFolder() + "/Old.flv", "100", "", "", "0"}}}));
    site_.AddVideo(MakeVideo("iiiiiiiiiii", {{34, 20000}}, "Big id"));
    Open();
    Add("iiiiiiiiiii", "FLV", ".flv");
    EXPECT_EQ(Task(0)->Caption(), "3001000000");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    EXPECT_EQ(Status(Task(0)), stCompleted);
    EXPECT_EQ(fs::file_size(SaveFolder() + "/Big id.flv"), 20000u);
}

// Paused and resumed during its retry wait, a task starts again at once; the retry that wakes
// later must not give back the slot that run holds, so with one thread the next task keeps
// waiting (the site sees no second download).
TEST_F(DownLoadFrmTest, PauseAndResumeDuringTheRetryWaitKeepTheThreadLimit) {
    WriteSettings("Threads=1\n");
    fakesite::Video a = MakeVideo("aaaaaaaaaa1", {{34, 200000}}, "A");
    a.streams[34].shortTimes = 1; // first the site's short error answer: a retry follows
    a.streams[34].stallAfter = 20000;
    site_.AddVideo(a);
    fakesite::Video b = MakeVideo("bbbbbbbbbb1", {{34, 200000}}, "B");
    b.streams[34].stallAfter = 20000;
    site_.AddVideo(b);
    Open();
    Add("aaaaaaaaaa1", "FLV", ".flv");
    // The retry waits inside the loop; the user acts meanwhile.
    vcl::TTimer act(nullptr);
    act.SetInterval(200);
    bool acted = false;
    act.OnTimer = [&](vcl::TObject*) {
        TListItem* task = form_->FindTask(1001000000);
        if (acted || Status(task) != stRetryWait)
            return;
        acted = true;
        task->SetSelected(true);
        form_->Pause1Click(nullptr);
        EXPECT_EQ(Status(task), stPause);
        form_->Converter1Click(nullptr);
        EXPECT_EQ(Status(task), stAnalyzeURL);
        Add("bbbbbbbbbb1", "FLV", ".flv");
    };
    act.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] {
        return acted && Received("videoplayback?id=aaaaaaaaaa1") == 2 &&
               Status(form_->FindTask(1001000000)) == stDownloading;
    }));
    act.SetEnabled(false);
    EXPECT_EQ(Status(form_->FindTask(1002000000)), stWaiting);
    EXPECT_EQ(form_->RunningTasks(), 1);
    EXPECT_EQ(Received("videoplayback?id=bbbbbbbbbb1"), 0);
}

// A damaged list can hold targets that are neither a name to come nor a full path; such a task
// fails when it runs, and gives back what it held, so that the others still run.
TEST_F(DownLoadFrmTest, ADamagedTargetFailsTheTaskAndFreesItsSlot) {
    WriteSettings("Resumes=0\nThreads=2\n");
    site_.AddVideo(MakeVideo("ddddddddddd", {{34, 20000}}, "Damaged"));
    site_.AddVideo(MakeVideo("kkkkkkkkkkk", {{34, 20000}}, "Kept"));
    fs::create_directories(WorkFolder());
    auto row = [&](const std::string& id, const std::string& video, const std::string& target) {
        return TTaskRow{id,
                        {"Unnamed", "Waiting", "", "0%", "", "0:00:00", "FLV",
                         "http://www.youtube.com/watch?v=" + video, "14/05/2013 09:00:00", "0", "0",
                         target, "0", "", "", "0"}};
    };
    ASSERT_TRUE(SaveTaskList(WorkFolder() + "list.ini",
                             {row("1005000000", "kkkkkkkkkkk", ".flv"),
                              row("1004000000", "ddddddddddd", "{ab"),
                              row("1003000000", "ddddddddddd", "{"),
                              row("1002000000", "ddddddddddd", "relative/name.flv"),
                              row("1001000000", "ddddddddddd", "")}));
    Open();
    ASSERT_EQ(Count(), 5);
    form_->ResumeAll2Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    for (int64_t id : {1001000000, 1002000000, 1003000000, 1004000000})
        EXPECT_EQ(Status(form_->FindTask(id)), stFailed) << id;
    EXPECT_EQ(Status(form_->FindTask(1005000000)), stCompleted);
    EXPECT_EQ(Received("videoplayback?id=ddddddddddd"), 0);
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);
}

// The sign-in page pauses the task and keeps its address for the sign-in window.
TEST_F(DownLoadFrmTest, TheSignInPagePausesTheTask) {
    fakesite::Video v = MakeVideo("ggggggggggg", {{34, 20000}});
    v.signIn = true;
    site_.AddVideo(v);
    Open();
    // The sign-in window shows modally on the page's address; the user closes it.
    std::string shown;
    vcl::TTimer user(nullptr);
    user.SetInterval(100);
    user.OnTimer = [&](vcl::TObject*) {
        if (Form2 && Form2->Visible()) {
            shown = Form2->Edit1->Text();
            Form2->Close();
        }
    };
    user.SetEnabled(true);
    Add("ggggggggggg", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled() && !shown.empty(); }));
    EXPECT_EQ(Status(Task(0)), stPause);
    EXPECT_EQ(form_->SignInURL, "http://www.youtube.com/watch?v=ggggggggggg");
    EXPECT_EQ(shown, form_->SignInURL);
    EXPECT_EQ(Received("videoplayback"), 0);
}

// A task paused or removed while its page handler waits gets no media request, and what it held
// goes back at once: the next waiting task starts.
TEST_F(DownLoadFrmTest, PausedOrRemovedDuringThePageWaitStartsNoDownload) {
    WriteSettings("Threads=1\n");
    site_.AddVideo(MakeVideo("ppppppppppp", {{34, 20000}}, "Paused"));
    site_.AddVideo(MakeVideo("rrrrrrrrrrr", {{34, 20000}}, "Removed"));
    site_.AddVideo(MakeVideo("nnnnnnnnnnn", {{34, 20000}}, "Next"));
    Open();
    Add("ppppppppppp", "FLV", ".flv");
    Add("rrrrrrrrrrr", "FLV", ".flv");
    Add("nnnnnnnnnnn", "FLV", ".flv");
    // Each page handler waits two seconds; meanwhile the user acts on the task.
    vcl::TTimer act(nullptr);
    act.SetInterval(500);
    int step = 0;
    act.OnTimer = [&](vcl::TObject*) {
        if (step == 0 && Pages("ppppppppppp") == 1) {
            ++step;
            // As the user's Pause does it.
            TListItem* t = form_->FindTask(1001000000);
            TDownLoadFrm::SetField(t, tfStatus, std::string(stPause));
            TDownLoadFrm::SetField(t, tfControl, std::string(ccPaused));
            form_->AbortTask(1001000000);
        } else if (step == 1 && Pages("rrrrrrrrrrr") == 1) {
            ++step;
            form_->FindTask(1002000000)->Delete();
        }
    };
    act.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return AllSettled() && Count() == 2; }));
    EXPECT_EQ(step, 2);
    EXPECT_EQ(Status(form_->FindTask(1001000000)), stPause);
    EXPECT_EQ(TDownLoadFrm::Field(form_->FindTask(1001000000), tfControl), "");
    EXPECT_EQ(Status(form_->FindTask(1003000000)), stCompleted);
    EXPECT_EQ(Received("videoplayback?id=ppppppppppp"), 0);
    EXPECT_EQ(Received("videoplayback?id=rrrrrrrrrrr"), 0);
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);
}

// A response without a length cannot show a percentage: the request fails instead.
TEST_F(DownLoadFrmTest, AMediaFileWithoutLengthFails) {
    WriteSettings("Resumes=0\n");
    fakesite::Video v = MakeVideo("lllllllllll", {{34, 30000}});
    v.streams[34].noContentLength = true;
    site_.AddVideo(v);
    Open();
    Add("lllllllllll", "FLV", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return AllSettled(); }));
    EXPECT_EQ(Status(Task(0)), stFailed);
}

// The list survives a restart: finished tasks keep their status, unfinished ones come back
// "Uncompleted", and new ids go on from the highest.
TEST_F(DownLoadFrmTest, TheTaskListSurvivesARestart) {
    WriteSettings("Threads=1\n");
    site_.AddVideo(MakeVideo("ooooooooooo", {{34, 20000}}, "Done"));
    fakesite::Video slow = MakeVideo("wwwwwwwwwww", {{34, 200000}}, "Slow");
    slow.streams[34].stallAfter = 10000;
    site_.AddVideo(slow);
    Open();
    Add("ooooooooooo", "FLV", ".flv");
    Add("wwwwwwwwwww", "FLV", ".flv");
    Add("ooooooooooo", "MP3", ".mp3");
    ASSERT_TRUE(PumpUntil([&] { return Status(Task(1)) == stDownloading; }));
    {
        // Asked whether to wait for the running downloads: "NO".
        vcl::TDialogScript answers;
        answers.Press(2);
        form_->Close();
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    Drain();
    form_ = nullptr;
    app_.reset();
    sys::ProcessMessages();

    app_ = std::make_unique<vcl::TApplication>(nullptr);
    Open();
    ASSERT_EQ(Count(), 3);
    EXPECT_TRUE(form_->ListShown());
    EXPECT_EQ(Status(form_->FindTask(1001000000)), stCompleted);
    EXPECT_EQ(Status(form_->FindTask(1002000000)), stUncompleted);
    EXPECT_EQ(Status(form_->FindTask(1003000000)), stUncompleted);
    EXPECT_EQ(TDownLoadFrm::Field(form_->FindTask(1002000000), tfSpeed), "");
    EXPECT_EQ(TDownLoadFrm::Field(form_->FindTask(1001000000), tfName), "Done.flv");
    EXPECT_EQ(form_->TaskTotal, 3);
    EXPECT_EQ(form_->TaskCompleted, 1);
    EXPECT_EQ(form_->StatusBar1->Panels()->Items(0)->Text(), "1 of 3 file(s) completed");
    site_.AddVideo(MakeVideo("xxxxxxxxxxx", {{34, 20000}}, "After"));
    Add("xxxxxxxxxxx", "FLV", ".flv");
    EXPECT_EQ(Task(0)->Caption(), "1004000000");
}

} // namespace

namespace {

// Without a close, the list file holds every task added, how each ended, and the file each
// download writes: a crash loses none of them.
TEST_F(DownLoadFrmTest, TheListFileKeepsUpWithoutAClose) {
    WriteSettings("Resumes=0\nThreads=1\n");
    fakesite::Video broken = MakeVideo("fffffffffff", {{34, 50000}});
    broken.streams[34].errorStatus = 500;
    site_.AddVideo(broken);
    site_.AddVideo(MakeVideo("ttttttttttt", {{34, 10239}}, "Tiny"));
    site_.AddVideo(MakeVideo("eeeeeeeeeee", {{34, 10240}}, "Edge"));
    fakesite::Video slow = MakeVideo("sssssssssss", {{34, 200000}}, "Slow");
    slow.streams[34].stallAfter = 10000;
    site_.AddVideo(slow);
    Open();
    auto onDisk = [&](int64_t id, int key) {
        vcl::TIniFile ini(WorkFolder() + "list.ini");
        return ini.ReadString(std::to_string(id), std::to_string(key), "(none)");
    };
    for (const char* id : {"fffffffffff", "ttttttttttt", "eeeeeeeeeee", "sssssssssss"}) {
        Add(id, "FLV", ".flv");
        EXPECT_EQ(onDisk(form_->LastTaskId, tfURL),
                  "http://www.youtube.com/watch?v=" + std::string(id) + "&feature=related");
    }
    ASSERT_TRUE(PumpUntil([&] { return Status(form_->FindTask(1004000000)) == stDownloading; }));
    EXPECT_EQ(onDisk(1001000000, tfStatus), stFailed);
    EXPECT_EQ(onDisk(1002000000, tfStatus), stInvalidURL);
    EXPECT_EQ(onDisk(1003000000, tfStatus), stCompleted);
    EXPECT_EQ(onDisk(1004000000, tfTarget), SaveFolder() + "/Slow.flv");
}

} // namespace
