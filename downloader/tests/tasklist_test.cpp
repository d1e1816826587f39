// The main window's task list: how its rows and progress cells look, the one-second timer, the
// pop-up menu's enabling and the commands on tasks. Most tests start from a list file with tasks
// in every status; the ones with requests in flight run against the fake site through
// http_proxy. Headless screen, test clock.
#include "downloader/downloadfrm.h"

#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "downloader/tests/tarnwick_testing.h"
#include "platform/controls/syslistview.h"
#include "platform/core/datetime.h"
#include "platform/core/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "platform/win/message.h"
#include "platform/win/windowpos.h"
#include "tools/fakesite/fakesite.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tarnwick;
using namespace twtest;
using vcl::TListItem;

namespace {

namespace fs = std::filesystem;

struct Row {
    int64_t id;
    std::string status;
    std::string progress;
    std::string target;
    std::string type = "FLV";
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An executable script, replaced at once so that a running copy never sees half of it.
void WriteScript(const std::string& path, const std::string& body) {
    const std::string temp = path + ".new" + std::to_string(::getpid());
    std::ofstream(temp) << "#!/bin/sh\n" << body;
    fs::permissions(temp, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::rename(temp, path);
}

// Each argument on a line of its own, into the file the variable names.
std::string LogArgs(const std::string& variable) {
    return "printf '%s\\n' \"$@\" > \"$" + variable + ".tmp\" && mv \"$" + variable + ".tmp\" \"$" +
           variable + "\"\n";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

class TaskListTest : public twtest::MainWindowTest<> {
protected:
    TaskListTest() : MainWindowTest("tw-tl") { fs::create_directories(SaveFolder()); }

    // The list file as the last run left it, newest task first.
    void WriteList(const std::vector<Row>& rows) {
        fs::create_directories(WorkFolder());
        std::ofstream out(WorkFolder() + "list.ini");
        for (const Row& r : rows) {
            const std::string fields[TaskFieldCount] = {"Clip " + std::to_string(r.id) + ".flv",
                                                        r.status,
                                                        "1.5MB",
                                                        r.progress,
                                                        "",
                                                        "0:00:00",
                                                        r.type,
                                                        "http://www.youtube.com/watch?v=v" +
                                                            std::to_string(r.id),
                                                        FormatStartTime(TestStart()),
                                                        "0",
                                                        "0",
                                                        r.target.empty() ? ".flv" : r.target,
                                                        r.status == stCompleted ? "100" : "0",
                                                        "",
                                                        "",
                                                        "0"};
            out << "[" << r.id << "]\n";
            for (int k = 0; k < TaskFieldCount; ++k)
                out << k << "=" << fields[k] << "\n";
        }
    }

    // Opens the window on the list file; the statuses of the rows are put back as given (the
    // list file brings unfinished tasks back as "Uncompleted").
    TDownLoadFrm* Open(const std::vector<Row>& rows = {}) {
        if (!fs::exists(WorkFolder() + "brenloft.ini"))
            WriteSettings();
        if (!rows.empty())
            WriteList(rows);
        app_->CreateForm(form_);
        for (const Row& r : rows)
            TDownLoadFrm::SetField(form_->FindTask(r.id), tfStatus, r.status);
        return form_;
    }

    TListItem* Task(int index) const { return form_->L_OnDownFileList->Items()->Item(index); }
    std::string Status(TListItem* item) const { return TDownLoadFrm::Field(item, tfStatus); }
    std::string Field(int64_t id, int field) const {
        return TDownLoadFrm::Field(form_->FindTask(id), field);
    }
    int Count() const { return form_->L_OnDownFileList->Items()->Count(); }
    std::string StatusLine() const { return form_->StatusBar1->Panels()->Items(0)->Text(); }

    void SelectOnly(std::initializer_list<int64_t> ids) {
        form_->L_OnDownFileList->ClearSelection();
        for (int64_t id : ids)
            form_->FindTask(id)->SetSelected(true);
    }

    // Getters of the form whose request for the task has not reported yet.
    int Requests(int64_t id) const {
        int n = 0;
        for (int i = 0; i < form_->ComponentCount(); ++i)
            if (auto* get = dynamic_cast<THTTPGet*>(form_->Components(i)))
                n += get->mtag == id;
        return n;
    }

    std::vector<std::string> ListFileIds() const {
        std::vector<std::string> ids;
        for (const TTaskRow& r : LoadTaskList(WorkFolder() + "list.ini").Rows)
            ids.push_back(r.Id);
        return ids;
    }

    void AddStalled(const std::string& videoId) {
        fakesite::Video v;
        v.id = videoId;
        v.title = "Stalled " + videoId;
        v.streams[34].size = 200000;
        v.streams[34].stallAfter = 20000;
        site_.AddVideo(v);
        form_->CurrentTypeName = "FLV";
        form_->AddFromDialog("http://www.youtube.com/watch?v=" + videoId, ".flv");
    }

    // The screen rectangle of a cell of the list (column 0: the whole row).
    vcl::TRect Cell(int index, int column) const {
        win::RECT r{};
        r.top = column;
        r.left = column == 0 ? win::LVIR_BOUNDS : win::LVIR_LABEL;
        win::SendMessage(form_->L_OnDownFileList->Handle(), win::LVM_GETSUBITEMRECT,
                         static_cast<win::WPARAM>(index), reinterpret_cast<win::LPARAM>(&r));
        win::POINT tl{r.left, r.top}, br{r.right, r.bottom};
        win::ClientToScreen(form_->L_OnDownFileList->Handle(), &tl);
        win::ClientToScreen(form_->L_OnDownFileList->Handle(), &br);
        return vcl::TRect{tl.x, tl.y, br.x, br.y};
    }

    void ShowList() {
        form_->Show();
        form_->L_OnDownFileList->Repaint();
        Drain();
    }

    // The screen's pixels now, read many times without composing the screen again.
    struct Shot {
        std::vector<uint32_t> pixels;
        int width = 0;
        win::COLORREF Pixel(int x, int y) const {
            const uint32_t p = pixels.at(static_cast<size_t>(y) * width + x);
            return static_cast<win::COLORREF>(((p >> 16) & 0xFF) | (p & 0xFF00) |
                                              ((p & 0xFF) << 16));
        }
    };
    Shot Snapshot() {
        cairo_surface_t* s = screen_->Compose();
        cairo_surface_flush(s);
        Shot shot;
        shot.width = cairo_image_surface_get_width(s);
        const int height = cairo_image_surface_get_height(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            shot.pixels.insert(shot.pixels.end(), row, row + shot.width);
        }
        return shot;
    }
};

constexpr win::COLORREF RGB(int r, int g, int b) {
    return static_cast<win::COLORREF>(r | (g << 8) | (b << 16));
}
constexpr win::COLORREF kWhite = RGB(255, 255, 255);
constexpr win::COLORREF kOdd = RGB(242, 242, 242);
constexpr win::COLORREF kFrame = RGB(0, 47, 0);
constexpr win::COLORREF kGreen = RGB(0, 91, 0);
constexpr win::COLORREF kOrange = RGB(190, 86, 1);
constexpr win::COLORREF kRed = RGB(255, 0, 0);

// The progress cell by status: a green bar over 45 per cent of the inner width, red stripes every
// third pixel over the same width for a failed task, a full orange bar for a completed one, and
// no bar for a new task, whose "0%" draws as "0" does.
TEST_F(TaskListTest, ProgressCellsByStatus) {
    Open({{1006, "Downloading", "45", ""},
          {1005, "Failed", "45", ""},
          {1004, "Completed", "100", ""},
          {1003, "Waiting", "0%", ""},
          {1002, "Converting", "30", ""},
          {1001, "Waiting", "0", ""}});
    // A wide cell keeps the bar's end clear of the percentage written over the middle.
    form_->L_OnDownFileList->Column(4)->SetWidth(400);
    ShowList();
    ASSERT_TRUE(screen_->SaveWindowPng(form_->Handle(), "tasklist_progress.png"));
    const Shot shot = Snapshot();

    const vcl::TRect cell = Cell(0, 4);
    const vcl::TRect inner{cell.Left + 4, cell.Top + 4, cell.Right - 4, cell.Bottom - 4};
    ASSERT_GT(inner.Height(), 2);
    // 45 per cent of the inner width, from the left.
    const int barEnd = inner.Right - static_cast<int>(std::nearbyint(0.55 * inner.Width()));
    const int y = inner.Top + 1;
    auto at = [&](int index, int x) { return shot.Pixel(x, Cell(index, 4).Top + (y - cell.Top)); };

    EXPECT_EQ(at(0, cell.Left + 1), kWhite);   // row background, even row
    EXPECT_EQ(at(0, cell.Left + 2), kFrame);   // frame
    EXPECT_EQ(at(0, cell.Left + 3), kWhite);   // the gap inside the frame
    EXPECT_EQ(at(0, inner.Left), kGreen);      // bar from the inner left edge
    EXPECT_EQ(at(0, barEnd - 1), kGreen);      // ...to the bar's end
    EXPECT_EQ(at(0, barEnd), kWhite);          // nothing after it
    EXPECT_EQ(at(0, inner.Right - 1), kWhite); // up to the frame
    EXPECT_EQ(at(0, inner.Right + 1), kFrame);

    for (int x = inner.Left; x < barEnd; ++x)
        ASSERT_EQ(at(1, x), (x - inner.Left) % 3 == 0 ? kRed : kOdd) << x - inner.Left;
    EXPECT_EQ(at(1, barEnd + 2), kOdd);
    EXPECT_EQ(at(1, barEnd + 3), kOdd);

    EXPECT_EQ(at(2, inner.Left), kOrange);
    EXPECT_EQ(at(2, inner.Right - 1), kOrange);
    EXPECT_EQ(at(4, inner.Left), kOrange); // "Converting" is orange as well
    EXPECT_EQ(at(4, inner.Right - 1), kWhite);

    // "0%" reads as 0: no bar, and the cell is the same as the one of "0" (same row colour).
    EXPECT_EQ(at(3, inner.Left), kOdd);
    const vcl::TRect a = Cell(3, 4), b = Cell(5, 4);
    int inked = 0;
    for (int dy = 0; dy < a.Height(); ++dy)
        for (int dx = 0; dx < a.Width(); ++dx) {
            const win::COLORREF p = shot.Pixel(a.Left + dx, a.Top + dy);
            ASSERT_EQ(p, shot.Pixel(b.Left + dx, b.Top + dy)) << dx << "," << dy;
            inked += p != kOdd && p != kFrame;
        }
    EXPECT_GT(inked, 10); // the percentage is written
}

// Rows: white and light grey by parity, the selected colours with their borders, the shown fields
// in their columns, and nothing of the caption.
TEST_F(TaskListTest, RowColoursAndSelection) {
    Open({{1004, "Completed", "100", ""},
          {1003, "Pause", "12", ""},
          {1002, "Downloading", "50", ""},
          {1001, "Failed", "3", ""}});
    ShowList();
    form_->L_OnDownFileList->SetFocus();
    form_->L_OnDownFileList->SetItemIndex(1); // selected and focused
    Task(2)->SetSelected(true);               // selected only
    form_->L_OnDownFileList->Repaint();
    Drain();
    ASSERT_TRUE(screen_->SaveWindowPng(form_->Handle(), "tasklist_rows.png"));
    const Shot shot = Snapshot();

    auto row = [&](int index) { return Cell(index, 0); };
    auto mid = [&](const vcl::TRect& r) { return r.Top + r.Height() / 2; };
    EXPECT_EQ(shot.Pixel(row(0).Left + 3, mid(row(0))), kWhite);
    EXPECT_EQ(shot.Pixel(row(3).Left + 3, mid(row(3))), kOdd);
    EXPECT_EQ(shot.Pixel(row(1).Left + 3, mid(row(1))), RGB(185, 204, 236));
    EXPECT_EQ(shot.Pixel(row(1).Left + 1, mid(row(1))), RGB(122, 160, 218));
    EXPECT_EQ(shot.Pixel(row(1).Left + 3, row(1).Top), RGB(122, 160, 218));
    EXPECT_EQ(shot.Pixel(row(2).Left + 3, mid(row(2))), RGB(229, 236, 248));
    EXPECT_EQ(shot.Pixel(row(2).Left + 1, mid(row(2))), RGB(152, 181, 226));
    // The progress cell takes the row's colour around its frame.
    EXPECT_EQ(shot.Pixel(Cell(1, 4).Left + 1, mid(row(1))), RGB(185, 204, 236));
    // Text is drawn in the columns that have a field ("File"), not in the empty "Speed" cell.
    auto inked = [&](const vcl::TRect& c, win::COLORREF back) {
        int n = 0;
        for (int y = c.Top + 1; y < c.Bottom - 1; ++y)
            for (int x = c.Left; x < c.Right; ++x)
                n += shot.Pixel(x, y) != back;
        return n;
    };
    EXPECT_GT(inked(Cell(3, 1), kOdd), 20);
    EXPECT_EQ(inked(Cell(3, 5), kOdd), 0);
    // Column 0 (the id) shows nothing.
    EXPECT_EQ(
        inked(vcl::TRect{row(0).Left + 2, row(0).Top, Cell(0, 1).Left, row(0).Bottom}, kWhite), 0);
}

// The pop-up menu by the first selected task's status.
TEST_F(TaskListTest, PopupEnablingByStatus) {
    Open({{1002, "Waiting", "0%", ""}, {1001, "Completed", "100", ""}});
    ASSERT_EQ(form_->L_OnDownFileList->PopupMenu(), form_->kvoPopupMenu2);
    struct Case {
        std::string_view status;
        bool pause, resume, remove;
    };
    const Case cases[] = {
        {stWaiting, true, false, true},     {stAnalyzeURL, true, false, true},
        {stResuming, true, false, true},    {stDownloading, true, false, true},
        {stRetryWait, false, false, true},  {stFailed, false, true, true},
        {stInvalidURL, false, true, true},  {stConverting, false, false, false},
        {stCompleted, false, false, true},  {stPause, false, true, true},
        {stUncompleted, false, true, true},
    };
    auto popup = [&] { form_->kvoPopupMenu2->OnPopup(form_->kvoPopupMenu2); };
    for (const Case& c : cases) {
        TDownLoadFrm::SetField(form_->FindTask(1002), tfStatus, std::string(c.status));
        // The first selected task decides; the other selected one does not.
        SelectOnly({1002, 1001});
        popup();
        EXPECT_EQ(form_->Pause1->Enabled(), c.pause) << c.status;
        EXPECT_EQ(form_->PauseSelected1->Enabled(), c.pause) << c.status;
        EXPECT_EQ(form_->Converter1->Enabled(), c.resume) << c.status;
        EXPECT_EQ(form_->ResumeSelected1->Enabled(), c.resume) << c.status;
        EXPECT_EQ(form_->Remove1->Enabled(), c.remove) << c.status;
        EXPECT_EQ(form_->RemoveSelected1->Enabled(), c.remove) << c.status;
    }
    form_->L_OnDownFileList->ClearSelection();
    form_->kvoPopupMenu1->OnPopup(form_->kvoPopupMenu1);
    for (vcl::TMenuItem* item : {form_->Pause1, form_->PauseSelected1, form_->Converter1,
                                 form_->ResumeSelected1, form_->Remove1, form_->RemoveSelected1})
        EXPECT_FALSE(item->Enabled()) << item->Caption();
    for (vcl::TMenuItem* item : {form_->FindTarget1, form_->Open1, form_->CopyOriginalURL1,
                                 form_->PauseAll2, form_->ResumeAll2, form_->Clear3})
        EXPECT_TRUE(item->Enabled()) << item->Caption();
    // The items in their order, and a click runs its command.
    std::vector<std::string> captions;
    for (int i = 0; i < form_->kvoPopupMenu2->Items()->Count(); ++i)
        captions.push_back(form_->kvoPopupMenu2->Items()->Items(i)->Caption());
    EXPECT_EQ(captions, (std::vector<std::string>{"Find Target...", "Play...", "Copy URL...", "-",
                                                  "Pause Selected", "Pause All", "Resume Selected",
                                                  "Resume All", "-", "Remove Selected From List",
                                                  "Clear List"}));
    TDownLoadFrm::SetField(form_->FindTask(1002), tfStatus, std::string(stWaiting));
    form_->PauseAll2->Click();
    EXPECT_EQ(Field(1002, tfStatus), stPause);
}

// Pause and resume without requests in flight: "Waiting" and "Failed..." pause at once, the
// others are left; resume makes the stopped ones "Waiting", and as many start as slots are free.
TEST_F(TaskListTest, PauseAndResumeChangeStatuses) {
    WriteSettings("Threads=1\n");
    Open({{1007, "Waiting", "0%", ""},
          {1006, "Failed...", "10", ""},
          {1005, "Completed", "100", ""},
          {1004, "Converting", "10", ""},
          {1003, "Invalid URL", "0", ""},
          {1002, "Pause", "20", ""},
          {1001, "Uncompleted", "30", ""}});
    SelectOnly({1007, 1006, 1005});
    form_->Pause1Click(nullptr);
    EXPECT_EQ(Field(1007, tfStatus), stPause);
    EXPECT_EQ(Field(1006, tfStatus), stPause);
    EXPECT_EQ(Field(1005, tfStatus), stCompleted);
    EXPECT_EQ(Field(1007, tfControl), "");
    EXPECT_EQ(site_.Requests().size(), 0u);

    // Only the selected stopped tasks; the oldest waiting one takes the one slot.
    SelectOnly({1003, 1001, 1004});
    form_->Converter1Click(nullptr);
    EXPECT_EQ(Field(1001, tfStatus), stAnalyzeURL);
    EXPECT_EQ(Field(1003, tfStatus), stWaiting);
    EXPECT_EQ(Field(1004, tfStatus), stConverting);
    EXPECT_EQ(Field(1002, tfStatus), stPause);
    EXPECT_EQ(form_->RunningTasks(), 1);

    // Pause All stops the waiting and running ones; the running one's request is aborted and its
    // failure report keeps "Pause" and gives the slot back.
    form_->PauseAll2Click(nullptr);
    EXPECT_EQ(Field(1001, tfStatus), stPause);
    EXPECT_EQ(Field(1003, tfStatus), stPause);
    ASSERT_TRUE(PumpUntil([&] { return Requests(1001) == 0; }));
    EXPECT_EQ(Field(1001, tfStatus), stPause);
    EXPECT_EQ(Field(1001, tfControl), "");
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);

    form_->ResumeAll2Click(nullptr);
    for (int64_t id : {1007, 1006, 1003, 1002})
        EXPECT_EQ(Field(id, tfStatus), stWaiting) << id;
    EXPECT_EQ(Field(1001, tfStatus), stAnalyzeURL);
    EXPECT_EQ(Field(1005, tfStatus), stCompleted);
    EXPECT_EQ(Field(1004, tfStatus), stConverting);
    EXPECT_EQ(form_->RunningTasks(), 1);
    form_->PauseAll2Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Requests(1001) == 0; }));
}

// Remove: a completed task leaves its output on disk and takes its part files and list entry
// with it; a converting task stays with its temporary file; the counters and the status line
// follow, and "Ready" shows when the last task goes.
TEST_F(TaskListTest, RemoveDeletesWorkFilesKeepsTargetsAndSkipsConversions) {
    const std::string done = SaveFolder() + "/Done 'one'.flv";
    Open({{1003, "Completed", "100", done},
          {1002, "Converting", "40", SaveFolder() + "/Conv.mp3", "MP3"},
          {1001, "Failed", "10", SaveFolder() + "/Failed.flv"}});
    const std::string w = WorkFolder();
    for (const std::string& f : {done, done + ".ytb", w + "1003.flv", w + "1003.flv.ytb",
                                 w + "1002.flv", SaveFolder() + "/Failed.flv.ytb"})
        std::ofstream(f) << "x";
    EXPECT_EQ(StatusLine(), "1 of 3 file(s) completed");

    SelectOnly({1003, 1002});
    form_->ToolButton8Click(nullptr);
    EXPECT_EQ(Count(), 2);
    EXPECT_FALSE(form_->FindTask(1003));
    EXPECT_TRUE(fs::exists(done));
    EXPECT_FALSE(fs::exists(done + ".ytb"));
    EXPECT_FALSE(fs::exists(w + "1003.flv"));
    EXPECT_FALSE(fs::exists(w + "1003.flv.ytb"));
    EXPECT_EQ(Field(1002, tfStatus), stConverting);
    EXPECT_TRUE(fs::exists(w + "1002.flv"));
    EXPECT_EQ(ListFileIds(), (std::vector<std::string>{"1002", "1001"}));
    EXPECT_EQ(form_->TaskTotal, 2);
    EXPECT_EQ(form_->TaskCompleted, 0);
    EXPECT_EQ(StatusLine(), "0 of 2 file(s) completed");

    // Nothing selected: nothing happens.
    form_->L_OnDownFileList->ClearSelection();
    form_->ToolButton8Click(nullptr);
    EXPECT_EQ(Count(), 2);

    TDownLoadFrm::SetField(form_->FindTask(1002), tfStatus, std::string(stFailed));
    form_->L_OnDownFileList->SelectAll();
    form_->Remove1->Click();
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(fs::exists(w + "1002.flv"));
    EXPECT_FALSE(fs::exists(SaveFolder() + "/Failed.flv.ytb"));
    EXPECT_EQ(form_->TaskTotal, 0);
    EXPECT_EQ(StatusLine(), "Ready");
    EXPECT_TRUE(ListFileIds().empty());
}

// Removing a selection or clearing the list writes the list file once, whatever the number of
// tasks.
TEST_F(TaskListTest, RemoveAndClearWriteTheListFileOnce) {
    std::vector<Row> rows;
    for (int64_t id = 1040; id > 1000; --id)
        rows.push_back({id, "Completed", "100", SaveFolder() + "/" + std::to_string(id) + ".flv"});
    Open(rows);
    int writes = 0;
    sys::AtomicWriteBeforeRename = [&](const std::string& temp) {
        writes += temp.find("list.ini") != std::string::npos;
    };
    form_->L_OnDownFileList->ClearSelection();
    for (int i = 0; i < 30; i += 3)
        Task(i)->SetSelected(true);
    form_->ToolButton8Click(nullptr);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Count(), 30);
    EXPECT_EQ(ListFileIds().size(), 30u);
    form_->Clear1Click(nullptr);
    sys::AtomicWriteBeforeRename = nullptr;
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(ListFileIds().empty());
}

// Clear asks first when tasks are unfinished; the negative answer leaves everything.
TEST_F(TaskListTest, ClearAsksAndNoLeavesEverything) {
    Open({{1005, "Completed", "100", SaveFolder() + "/A.flv"},
          {1004, "Invalid URL", "0", ""},
          {1003, "Pause", "5", ""},
          {1002, "Failed", "5", ""},
          {1001, "Waiting", "0%", ""}});
    std::ofstream(WorkFolder() + "1003.flv") << "x";
    {
        vcl::TDialogScript script;
        script.Press(vcl::IDCANCEL);
        form_->Clear1Click(nullptr);
        ASSERT_EQ(script.Requests().size(), 1u);
        const vcl::TDialogRequest& asked = script.Requests()[0];
        EXPECT_EQ(asked.Text, "3 files has not completed, are you sure to clear all the list?");
        EXPECT_EQ(asked.Caption, "Tarnwick");
        EXPECT_EQ(asked.DlgType, vcl::mtWarning);
        ASSERT_EQ(asked.Buttons.size(), 2u);
        EXPECT_EQ(asked.Buttons[0].second, 1); // OK
    }
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(form_->TaskTotal, 5);
    EXPECT_EQ(form_->TaskCompleted, 1);
    EXPECT_TRUE(fs::exists(WorkFolder() + "1003.flv"));
    EXPECT_EQ(ListFileIds().size(), 5u);

    {
        vcl::TDialogScript script;
        script.Press(vcl::IDOK);
        form_->Clear3->Click();
        EXPECT_EQ(script.Pending(), 0);
    }
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(form_->TaskTotal, 0);
    EXPECT_EQ(form_->TaskCompleted, 0);
    EXPECT_EQ(StatusLine(), "Ready");
    EXPECT_FALSE(fs::exists(WorkFolder() + "1003.flv"));
    EXPECT_TRUE(ListFileIds().empty());
}

// With requests in flight: pausing a download shows "Pause" at once and keeps it after the
// abort's report; removing one running task gives back its own slot only; clearing aborts every
// request, a "Resume..." one too, and leaves both counters at 0 however the reports come in.
TEST_F(TaskListTest, PauseRemoveAndClearWithRequestsInFlight) {
    WriteSettings("Threads=3\n");
    Open();
    AddStalled("aaaaaaaaaaa"); // 1001000000
    AddStalled("bbbbbbbbbbb"); // 1002000000
    AddStalled("ccccccccccc"); // 1003000000
    const int64_t a = 1001000000, b = 1002000000, c = 1003000000;
    ASSERT_TRUE(PumpUntil([&] {
        return Field(a, tfStatus) == stDownloading && Field(b, tfStatus) == stDownloading &&
               Field(c, tfStatus) == stDownloading;
    }));
    EXPECT_EQ(form_->RunningTasks(), 3);

    SelectOnly({a});
    form_->Pause1Click(nullptr);
    EXPECT_EQ(Field(a, tfStatus), stPause);
    EXPECT_EQ(Field(a, tfControl), ccPaused);
    ASSERT_TRUE(PumpUntil([&] { return Requests(a) == 0; }));
    EXPECT_EQ(Field(a, tfStatus), stPause);
    EXPECT_EQ(Field(a, tfControl), "");
    EXPECT_EQ(form_->RunningTasks(), 2);
    EXPECT_EQ(form_->ActiveTransfers(), 2);

    SelectOnly({b});
    form_->ToolButton8Click(nullptr);
    EXPECT_FALSE(form_->FindTask(b));
    ASSERT_TRUE(PumpUntil([&] { return Requests(b) == 0; }));
    EXPECT_EQ(form_->RunningTasks(), 1);
    EXPECT_EQ(form_->ActiveTransfers(), 1);
    EXPECT_FALSE(fs::exists(SaveFolder() + "/Stalled bbbbbbbbbbb.flv.ytb"));

    // A task between two requests of its retry holds a request that Clear must end as well.
    TDownLoadFrm::SetField(form_->FindTask(c), tfStatus, std::string(stResuming));
    vcl::TDialogScript script;
    script.Press(vcl::IDOK);
    form_->Clear1Click(nullptr);
    EXPECT_EQ(script.Requests().at(0).Text,
              "2 files has not completed, are you sure to clear all the list?");
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);
    ASSERT_TRUE(PumpUntil([&] { return Requests(c) == 0; }));
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);
    EXPECT_EQ(StatusLine(), "Ready");

    // The next task gets a slot as if the list had just started.
    site_.AddVideo([] {
        fakesite::Video v;
        v.id = "ddddddddddd";
        v.streams[34].size = 20000;
        return v;
    }());
    form_->AddFromDialog("http://www.youtube.com/watch?v=ddddddddddd", ".flv");
    ASSERT_TRUE(PumpUntil([&] { return Field(1004000000, tfStatus) == stCompleted; }));
    EXPECT_EQ(form_->RunningTasks(), 0);
    EXPECT_EQ(form_->ActiveTransfers(), 0);
}

// The one-second timer: the first tick of a download only takes the byte count, the next ones
// show the bytes since the last tick (0KB when none came); the elapsed time runs for the running
// statuses, past 24 hours as well, and stands still for the others.
TEST_F(TaskListTest, OneSecondTimerSpeedAndElapsed) {
    Open({{1005, "Downloading", "10", ""},
          {1004, "Converting", "0", ""},
          {1003, "Failed...", "5", ""},
          {1002, "Pause", "5", ""},
          {1001, "Waiting", "0%", ""}});
    ASSERT_TRUE(form_->Timer1->Enabled());
    EXPECT_EQ(form_->Timer1->Interval(), 1000u);
    auto tick = [&] { form_->Timer1->OnTimer(form_->Timer1); };
    const int64_t d = 1005;
    TDownLoadFrm::SetField(form_->FindTask(d), tfReaded, "500000");
    tick();
    EXPECT_EQ(Field(d, tfLastReaded), "500000");
    EXPECT_EQ(Field(d, tfSpeed), "");
    tick();
    EXPECT_EQ(Field(d, tfSpeed), "0KB");
    TDownLoadFrm::SetField(form_->FindTask(d), tfReaded, "501536");
    tick();
    EXPECT_EQ(Field(d, tfSpeed), "1.5KB");
    EXPECT_EQ(Field(d, tfLastReaded), "501536");
    TDownLoadFrm::SetField(form_->FindTask(d), tfReaded, "1000"); // a new request from 0
    tick();
    EXPECT_EQ(Field(d, tfSpeed), "0KB");

    // 27 hours, 3 minutes and 9 seconds after the start.
    clock_.Advance((27 * 3600 + 3 * 60 + 9) * 1000LL);
    tick();
    for (int64_t id : {1005, 1004, 1003})
        EXPECT_EQ(Field(id, tfElapsed), "27:03:09") << id;
    for (int64_t id : {1002, 1001})
        EXPECT_EQ(Field(id, tfElapsed), "0:00:00") << id;
    // Whole seconds: most of one more second does not count yet.
    clock_.Advance(999);
    tick();
    EXPECT_EQ(Field(1005, tfElapsed), "27:03:09");
    // A start time that does not read back leaves the field alone.
    TDownLoadFrm::SetField(form_->FindTask(1004), tfStartTime, "garbage");
    tick();
    EXPECT_EQ(Field(1004, tfElapsed), "27:03:09");
}

// Play starts the player beside the program with the target as its one argument; without a
// selection or a file it says so, and the double click then does nothing.
TEST_F(TaskListTest, PlayStartsThePlayerOnTheTarget) {
    const std::string log = (root_ / "player.log").string();
    setenv("TW_PLAYER_LOG", log.c_str(), 1);
    WriteScript(TDownLoadFrm::PlayerPath(), LogArgs("TW_PLAYER_LOG"));
    const std::string target = SaveFolder() + "/My \"clip\" $HOME; 'x'.flv";
    std::ofstream(target) << "x";
    Open({{1002, "Analyze URL", "0%", ".mp4"}, {1001, "Pause", "30", target}});

    form_->L_OnDownFileList->ClearSelection();
    {
        vcl::TDialogScript script;
        script.Press(vcl::IDOK).Press(vcl::IDOK);
        form_->Open1Click(nullptr);
        SelectOnly({1002});
        form_->Open1->Click();
        ASSERT_EQ(script.Requests().size(), 2u);
        EXPECT_EQ(script.Requests()[1].Text,
                  "You have not selected the video file, please select a completed file to play.");
        EXPECT_EQ(script.Requests()[1].Caption, "Tarnwick");
    }
    {
        vcl::TDialogScript none; // a message here would find no answer
        form_->L_OnDownFileList->OnDblClick(form_->L_OnDownFileList);
        EXPECT_TRUE(none.Requests().empty());
    }
    EXPECT_FALSE(fs::exists(log));

    SelectOnly({1001});
    form_->L_OnDownFileList->OnDblClick(form_->L_OnDownFileList);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(log); }));
    EXPECT_EQ(Lines(ReadAll(log)), std::vector<std::string>{target});
    fs::remove(log);
    form_->Open1Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(log); }));
    EXPECT_EQ(Lines(ReadAll(log)), std::vector<std::string>{target});
}

// Find Target asks the file manager over D-Bus to show the file; when that fails, or the file is
// not there yet, its folder opens.
TEST_F(TaskListTest, FindTargetShowsTheFileElseItsFolder) {
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    const std::string dbusLog = (root_ / "gdbus.log").string();
    const std::string openLog = (root_ / "open.log").string();
    setenv("TW_DBUS_LOG", dbusLog.c_str(), 1);
    setenv("TW_OPEN_LOG", openLog.c_str(), 1);
    WriteScript((bin / "gdbus").string(), LogArgs("TW_DBUS_LOG") + "exit 1\n");
    WriteScript((bin / "xdg-open").string(), LogArgs("TW_OPEN_LOG"));
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct RestorePath {
        std::string path;
        ~RestorePath() { setenv("PATH", path.c_str(), 1); }
    } restore{path};

    const std::string target = SaveFolder() + "/A b'c.flv";
    std::ofstream(target) << "x";
    Open(
        {{1002, "Waiting", "0%", SaveFolder() + "/Later.flv"}, {1001, "Completed", "100", target}});
    SelectOnly({1001});
    form_->FindTarget1Click(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(openLog); }));
    const std::vector<std::string> call = Lines(ReadAll(dbusLog));
    ASSERT_EQ(call.size(), 10u);
    EXPECT_EQ(call[0], "call");
    EXPECT_EQ(call[7], "org.freedesktop.FileManager1.ShowItems");
    EXPECT_EQ(call[8], "['file://" + SaveFolder() + "/A%20b%27c.flv']");
    EXPECT_EQ(call[9], "''");
    EXPECT_EQ(Lines(ReadAll(openLog)), std::vector<std::string>{SaveFolder() + "/"});

    fs::remove(dbusLog);
    fs::remove(openLog);
    SelectOnly({1002});
    form_->FindTarget1->Click();
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(openLog); }));
    EXPECT_EQ(Lines(ReadAll(openLog)), std::vector<std::string>{SaveFolder() + "/"});
    EXPECT_FALSE(fs::exists(dbusLog));
}

// Copy URL puts the selected task's page address on the clipboard, and the clipboard monitor's
// pause is lifted afterwards.
TEST_F(TaskListTest, CopyURLPutsThePageAddressOnTheClipboard) {
    Open({{1002, "Waiting", "0%", ""}, {1001, "Completed", "100", ""}});
    win::SetClipboardText("before");
    form_->L_OnDownFileList->ClearSelection();
    form_->CopyOriginalURL1Click(nullptr);
    std::string text;
    ASSERT_TRUE(win::GetClipboardText(&text));
    EXPECT_EQ(text, "before");
    SelectOnly({1001});
    form_->CopyOriginalURL1->Click();
    ASSERT_TRUE(win::GetClipboardText(&text));
    EXPECT_EQ(text, "http://www.youtube.com/watch?v=v1001");
    EXPECT_FALSE(form_->ClipboardPaused);
}

} // namespace
