// Finished downloads of the converted types go to the conversion component: the list shows
// "Converting" with the progress the conversion reports, then "Completed" with the converted
// file at the target, or "Failed"; Clear and closing stop the conversions.
#include "downloader/tests/conversion_testing.h"

#include "downloader/tasks.h"
#include "platform/core/inifiles.h"
#include "platform/vcl/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace tarnwick;
using namespace twtest;

namespace {

namespace fs = std::filesystem;

// Keeps every conversion waiting before its codecs open (they open under the codec lock, which
// the test's thread holds: its own probes of the hand-off take it too) until released, or until
// a stop asks the first task to end.
class HoldConversions {
public:
    HoldConversions() : state_(std::make_shared<State>()) {
        state_->lock = std::unique_lock(convert::CodecLock);
    }
    // On the test's thread.
    void Release() { state_->Release(); }
    // The lock stays with the test's thread until the task is asked to stop (handed to another
    // thread, a conversion could take it in between): a watcher then hands the release to the
    // test's thread, which serves such calls while it waits for the stopped worker.
    void ReleaseOnStop(kodrin::TFFmpeg* task) {
        watcher_ = std::thread([state = state_, task] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!task->StopRequested && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sys::QueueInMainThread([state] { state->Release(); });
        });
    }
    ~HoldConversions() {
        Release();
        if (watcher_.joinable())
            watcher_.join();
    }

private:
    struct State {
        std::unique_lock<std::recursive_mutex> lock;
        void Release() {
            if (lock.owns_lock())
                lock.unlock();
        }
    };
    std::shared_ptr<State> state_;
    std::thread watcher_;
};

// Makes the task report after each packet and holds its first report, its output begun, until a
// stop is asked or the test releases it; set while the task waits for its codecs.
void HoldFirstReport(kodrin::TFFmpeg* task, std::atomic<bool>& midway,
                     std::function<bool()> released = nullptr) {
    task->ProgressInterval = 0;
    auto progress = task->OnProgress;
    task->OnProgress = [task, progress, &midway, released](vcl::TObject* S, int f, int fps, int cur,
                                                           float q, float b, int64_t size,
                                                           int total) {
        if (!midway.exchange(true)) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!task->StopRequested && !(released && released()) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        progress(S, f, fps, cur, q, b, size, total);
    };
}

struct TypeRow {
    const char* type;
    const char* file; // in the save folder
    const char* format;
    const char* video;
    const char* audio;
    const char* sampleRate;
};

// Each converted type, through the download and the conversion, to its file.
TEST_F(ConversionTest, EachConvertedTypeEndsCompletedWithItsFile) {
    const TypeRow rows[] = {
        {"MP3", "Clip MP3.mp3", "mp3", "", "mp3", "44100"},
        {"WMV", "Clip WMV.wmv", "asf", "wmv2", "wmav2", "44100"},
        {"MOV", "Clip MOV.mov", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "44100"},
        {"MP4(PSP)", "Clip MP4(PSP).mp4", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac", "24000"},
        {"3GP", "Clip 3GP.3gp", "mov,mp4,m4a,3gp,3g2,mj2", "h263", "aac", "8000"},
        {"AVI", "Clip AVI.avi", "avi", "mpeg4", "mp3", "44100"},
        {"SWF", "Clip SWF.swf", "swf", "flv1", "mp3", "22050"},
    };
    std::vector<std::string> ids;
    for (const TypeRow& row : rows) {
        std::string id = std::string(row.type).substr(0, 3) + "clip";
        id.resize(11, 'x');
        site_.AddVideo(ClipVideo(id, std::string("Clip ") + row.type));
        ids.push_back(id);
    }
    Open();
    for (size_t i = 0; i < std::size(rows); ++i)
        Add(ids[i], rows[i].type, std::string(OutputTypeByName(rows[i].type)->Ext));
    ASSERT_TRUE(PumpLong([&] { return Settled(); }));

    for (size_t i = 0; i < std::size(rows); ++i) {
        const TypeRow& row = rows[i];
        SCOPED_TRACE(row.type);
        const std::string id = std::to_string(1001000000 + 1000000 * int64_t(i));
        vcl::TListItem* task = Task(id);
        ASSERT_NE(task, nullptr);
        const std::string target = SaveFolder() + "/" + row.file;
        EXPECT_EQ(Field(task, tfStatus), stCompleted);
        EXPECT_EQ(Field(task, tfProgress), "100");
        EXPECT_EQ(Field(task, tfDone), "100");
        EXPECT_EQ(Field(task, tfControl), "");
        EXPECT_EQ(Field(task, tfTarget), target);
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(Field(task, tfSize), FormatSizeMB(int64_t(fs::file_size(target))));
        EXPECT_FALSE(fs::exists(form_->TempDownloadFile(id)));
        const auto probe = ProbeFile(target);
        EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "",
                  row.format);
        EXPECT_EQ(CodecOf(probe, "video"), row.video);
        std::string audio;
        EXPECT_EQ(CodecOf(probe, "audio", &audio), row.audio);
        if (!audio.empty()) {
            EXPECT_EQ(probe.at(audio + "sample_rate"), row.sampleRate);
        }

        // While it converted the list showed "Converting" with the progress rising.
        std::vector<int> progress;
        for (const Seen& s : seen_) {
            if (s.id != id)
                continue;
            EXPECT_EQ(s.status, stConverting);
            progress.push_back(std::stoi(s.progress));
        }
        ASSERT_FALSE(progress.empty());
        std::string values;
        for (int p : progress)
            values += " " + std::to_string(p);
        EXPECT_EQ(progress.back(), *std::max_element(progress.begin(), progress.end())) << values;
        EXPECT_GE(progress.back(), 90) << values;
    }
    EXPECT_EQ(form_->TaskCompleted, int(std::size(rows)));
    // Every conversion ended: the component's list is cleared for the next ones once the end of
    // the run (reported after the last task's own end) reaches the main thread.
    EXPECT_TRUE(PumpLong([&] { return form_->myKodrin->Tasks.GetCount() == 0; }));
}

// Two hand-offs close together run at once as conversions 0 and 1; once both ended, the next
// hand-off is 0 again.
TEST_F(ConversionTest, TwoAtOnceThenNumberedFromZeroAgain) {
    site_.AddVideo(ClipVideo("aaaaaaaaaaa", "One"));
    site_.AddVideo(ClipVideo("bbbbbbbbbbb", "Two"));
    site_.AddVideo(ClipVideo("ccccccccccc", "Three"));
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    {
        HoldConversions hold;
        Add("aaaaaaaaaaa", "MP3", ".mp3");
        Add("bbbbbbbbbbb", "MP3", ".mp3");
        ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 2; }));
        // In the order their downloads ended.
        std::vector<std::string> codes = {Field(Task("1001000000"), tfControl),
                                          Field(Task("1002000000"), tfControl)};
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, (std::vector<std::string>{"0", "1"}));
        EXPECT_EQ(Field(Task("1001000000"), tfStatus), stConverting);
        EXPECT_TRUE(k->Tasks.GetItem(0)->Running);
        EXPECT_TRUE(k->Tasks.GetItem(1)->Running);
    }
    ASSERT_TRUE(PumpLong([&] { return Settled() && k->Tasks.GetCount() == 0; }));
    Add("ccccccccccc", "MP3", ".mp3");
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1 || Settled(); }));
    bool sawZero = Field(Task("1003000000"), tfControl) == "0";
    for (const Seen& s : seen_)
        sawZero = sawZero || (s.id == "1003000000");
    ASSERT_TRUE(PumpLong([&] { return Settled(); }));
    EXPECT_TRUE(sawZero);
    for (const char* id : {"1001000000", "1002000000", "1003000000"})
        EXPECT_EQ(Field(Task(id), tfStatus), stCompleted) << id;
}

// The clearing after the end of every conversion depends on the component alone: it happens
// with the window's list empty, and a conversion handed off after the report keeps its place.
TEST_F(ConversionTest, TheClearingAfterTheLastEndSparesALaterHandOff) {
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    ASSERT_TRUE(k->LoadAVLib(TDownLoadFrm::LibraryFolder()));
    std::vector<int> ends;
    auto terminate = k->OnTerminate;
    k->OnTerminate = [&, terminate](int i, bool f, bool e, const std::string& m) {
        terminate(i, f, e, m);
        sys::QueueInMainThread([&ends, i] { ends.push_back(i); });
    };
    auto add = [&](const std::string& name) {
        const int index = k->AddTask(ClipFile, nullptr);
        EXPECT_TRUE(k->SetOutputFile(index, SaveFolder() + "/" + name, nullptr)) << k->LastErrMsg;
        return index;
    };
    fs::create_directories(SaveFolder());
    // Ended, with its -1 report on its way to the main thread.
    ASSERT_EQ(add("a.mp3"), 0);
    k->StartConvert(0);
    {
        // Handed off before that report is carried out, and still running then.
        HoldConversions hold;
        ASSERT_EQ(add("b.mp3"), 1);
        k->StartConvert(1000);
        Drain();
        EXPECT_EQ(k->Tasks.GetCount(), 2);
    }
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 0; }));
    Drain();
    EXPECT_EQ(ends, (std::vector<int>{0, -1, 1, -1}));
    EXPECT_TRUE(fs::exists(SaveFolder() + "/b.mp3"));
}

// Clear during a conversion stops it; nothing of the task is left in the work folder or the
// save folder, and the component's list is empty.
TEST_F(ConversionTest, ClearStopsTheConversion) {
    site_.AddVideo(ClipVideo("ddddddddddd", "Cleared"));
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    HoldConversions hold;
    Add("ddddddddddd", "AVI", ".avi");
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1; }));
    kodrin::TFFmpeg* task = k->Tasks.GetItem(0);
    ASSERT_TRUE(task->Running);
    hold.ReleaseOnStop(task);
    {
        vcl::TDialogScript answers;
        answers.Press(1); // "OK"
        form_->Clear1Click(nullptr);
    }
    EXPECT_EQ(k->Tasks.GetCount(), 0);
    EXPECT_EQ(form_->L_OnDownFileList->Items()->Count(), 0);
    Drain();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(WorkFolder()))
        if (e.path().filename() != "brenloft.ini" && e.path().filename() != "list.ini" &&
            e.path().filename() != "cookies.txt")
            left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
    // What the stopped conversion reported was of a task that has gone: a new task converts
    // as conversion 0, untouched by it.
    site_.AddVideo(ClipVideo("fffffffffff", "After"));
    Add("fffffffffff", "MP3", ".mp3");
    ASSERT_TRUE(
        PumpLong([&] { return form_->L_OnDownFileList->Items()->Count() == 1 && Settled(); }));
    vcl::TListItem* after = form_->L_OnDownFileList->Items()->Item(0);
    EXPECT_EQ(Field(after, tfStatus), stCompleted);
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_.back().id, after->Caption());
}

// Cleared in the middle of its work, a conversion leaves nothing under its target's name, where
// the cut-short file would pass for a finished one.
TEST_F(ConversionTest, ClearMidwayLeavesNoOutputUnderTheTargetsName) {
    site_.AddVideo(ClipVideo("hhhhhhhhhhh", "Halfway"));
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    HoldConversions hold;
    Add("hhhhhhhhhhh", "AVI", ".avi");
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1; }));
    kodrin::TFFmpeg* task = k->Tasks.GetItem(0);
    std::atomic<bool> midway{false};
    HoldFirstReport(task, midway);
    hold.Release();
    ASSERT_TRUE(PumpLong([&] { return midway.load(); }));
    const std::string target = Field(Task("1001000000"), tfTarget);
    EXPECT_EQ(target, SaveFolder() + "/Halfway.avi");
    ASSERT_TRUE(fs::exists(target));
    EXPECT_FALSE(task->Finished);
    {
        vcl::TDialogScript answers;
        answers.Press(1); // "OK"
        form_->Clear1Click(nullptr);
    }
    EXPECT_EQ(k->Tasks.GetCount(), 0);
    EXPECT_FALSE(fs::exists(target));
    // A conversion that ended before the Clear keeps its file.
    site_.AddVideo(ClipVideo("kkkkkkkkkkk", "Whole"));
    Add("kkkkkkkkkkk", "MP3", ".mp3");
    ASSERT_TRUE(
        PumpLong([&] { return form_->L_OnDownFileList->Items()->Count() == 1 && Settled(); }));
    {
        vcl::TDialogScript answers;
        form_->Clear1Click(nullptr);
    }
    EXPECT_TRUE(fs::exists(SaveFolder() + "/Whole.mp3"));
}

// Closing midway leaves nothing under the target's name either; a report of more than the whole
// length (an output may run a little past the input's declared length) shows 100.
TEST_F(ConversionTest, CloseMidwayLeavesNoOutputUnderTheTargetsName) {
    site_.AddVideo(ClipVideo("ccccccccccc", "Closing"));
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    HoldConversions hold;
    Add("ccccccccccc", "AVI", ".avi");
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1; }));
    std::atomic<bool> midway{false};
    HoldFirstReport(k->Tasks.GetItem(0), midway);
    hold.Release();
    ASSERT_TRUE(PumpLong([&] { return midway.load(); }));
    vcl::TListItem* item = Task("1001000000");
    const std::string target = Field(item, tfTarget);
    ASSERT_TRUE(fs::exists(target));
    form_->myKodrinProgress(0, 0, 0, 10500, 0, 0, 0, 10000);
    Drain();
    EXPECT_EQ(Field(item, tfProgress), "100");
    bool canClose = false;
    form_->OnCloseQuery(form_, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(fs::exists(target));
}

// Closing during a conversion detaches the events and stops it promptly.
TEST_F(ConversionTest, CloseDuringAConversionEndsPromptly) {
    site_.AddVideo(ClipVideo("eeeeeeeeeee", "Closed"));
    Open();
    kodrin::TKodrin* k = form_->myKodrin;
    HoldConversions hold;
    Add("eeeeeeeeeee", "WMV", ".wmv");
    ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1; }));
    vcl::TListItem* item = Task("1001000000");
    hold.ReleaseOnStop(k->Tasks.GetItem(0));
    const auto start = std::chrono::steady_clock::now();
    bool canClose = false;
    form_->OnCloseQuery(form_, canClose);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(canClose);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(k->TasksEnded());
    Drain();
    // No event reached the closing window.
    EXPECT_EQ(Field(item, tfStatus), stConverting);
    EXPECT_EQ(Field(item, tfControl), "0");
}

// A download that cannot be converted ends "Failed", as a failed conversion does, with its
// download kept for Remove and Clear: a 40 KB page of the site instead of the video (more than a
// short error answer, so it counts as downloaded, but no probe knows it), and a target whose folder
// cannot be made (the output cannot be opened).
TEST_F(ConversionTest, ADownloadThatCannotBeConvertedEndsFailed) {
    const std::string page = (root_ / "page.html").string();
    {
        std::ofstream out(page);
        out << "<!DOCTYPE html>\n<html><head><title>Error</title></head><body>\n";
        for (int i = 0; i < 800; ++i)
            out << "<p>Something went wrong. Please try again later.</p>\n";
        out << "</body></html>\n";
    }
    ASSERT_GT(fs::file_size(page), 40000u);
    fakesite::Video html;
    html.id = "htmlpage001";
    html.title = "Page";
    html.streams[34].file = page;
    html.streams[34].contentType = "text/html";
    site_.AddVideo(html);
    site_.AddVideo(ClipVideo("blockedfold", "Blocked"));
    fs::create_directories(SaveFolder());
    std::ofstream(SaveFolder() + "/file") << "a file where the folder would be";
    Open();
    Add("htmlpage001", "MP3", ".mp3");
    Add("blockedfold", "MP3", "{" + SaveFolder() + "/file/sub.mp3");
    const char* ids[] = {"1001000000", "1002000000"};
    ASSERT_TRUE(PumpLong([&] { return HandedOff({ids[0], ids[1]}); }));
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        vcl::TListItem* task = Task(id);
        EXPECT_EQ(Field(task, tfStatus), stFailed);
        EXPECT_EQ(Field(task, tfControl), "");
        EXPECT_EQ(Field(task, tfProgress), "0");
        EXPECT_TRUE(fs::exists(form_->TempDownloadFile(id)));
        EXPECT_FALSE(fs::exists(Field(task, tfTarget)));
    }
    EXPECT_EQ(Field(Task("1002000000"), tfTarget), SaveFolder() + "/file/sub/Blocked.mp3");
    EXPECT_EQ(form_->myKodrin->Tasks.GetCount(), 0);
    EXPECT_EQ(form_->TaskCompleted, 0);
    // An end state: the list file has it at once.
    vcl::TIniFile list(form_->TaskListFile());
    for (const char* id : ids)
        EXPECT_EQ(list.ReadString(id, "1", ""), stFailed) << id;
}

// A conversion whose save folder is removed midway writes into a file that has no name any more:
// it ends "Failed" with its download kept, and Resume downloads and converts it again into the
// folder made again.
TEST_F(ConversionTest, AConversionWhoseFolderWasRemovedFailsThenResumes) {
    site_.AddVideo(ClipVideo("lllllllllll", "Lost"));
    Open("Threads=4\nResumes=0\n");
    kodrin::TKodrin* k = form_->myKodrin;
    std::atomic<bool> midway{false};
    auto removed = std::make_shared<std::atomic<bool>>(false);
    {
        HoldConversions hold;
        Add("lllllllllll", "AVI", ".avi");
        ASSERT_TRUE(PumpLong([&] { return k->Tasks.GetCount() == 1; }));
        HoldFirstReport(k->Tasks.GetItem(0), midway, [removed] { return removed->load(); });
    }
    ASSERT_TRUE(PumpLong([&] { return midway.load(); }));
    vcl::TListItem* task = Task("1001000000");
    const std::string target = SaveFolder() + "/Lost.avi";
    ASSERT_EQ(Field(task, tfTarget), target);
    ASSERT_TRUE(fs::exists(target));
    fs::remove_all(SaveFolder());
    *removed = true;
    ASSERT_TRUE(PumpLong([&] { return Settled(); }));
    EXPECT_EQ(Field(task, tfStatus), stFailed);
    EXPECT_EQ(Field(task, tfControl), "");
    EXPECT_TRUE(fs::exists(form_->TempDownloadFile("1001000000")));
    EXPECT_FALSE(fs::exists(SaveFolder()));
    EXPECT_EQ(form_->TaskCompleted, 0);

    task->SetSelected(true);
    form_->Converter1Click(nullptr);
    ASSERT_TRUE(PumpLong([&] { return Settled(); }));
    EXPECT_EQ(Field(task, tfStatus), stCompleted);
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(Field(task, tfSize), FormatSizeMB(int64_t(fs::file_size(target))));
    EXPECT_FALSE(fs::exists(form_->TempDownloadFile("1001000000")));
    const auto probe = ProbeFile(target);
    EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "", "avi");
    EXPECT_EQ(form_->TaskCompleted, 1);
}

} // namespace
