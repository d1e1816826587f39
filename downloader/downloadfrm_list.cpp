// The main window's task list: how a row is painted, the one-second timer that fills in speed and
// elapsed time, the pop-up menu and the user's commands on tasks.
#include "downloader/downloadfrm.h"

#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "platform/controls/syslistview.h"
#include "platform/core/clock.h"
#include "platform/core/paths.h"
#include "platform/core/process.h"
#include "platform/core/sysutils.h"
#include "platform/gdi/text.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "platform/win/message.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace tarnwick {

using namespace vcl;

namespace {

// Red sits in the low byte and blue in the third, so RGBColor(185, 204, 236) is 0xECCCB9. Nothing
// is masked: a part above 255 would spill into the next colour.
constexpr TColor RGBColor(int R, int G, int B) {
    return static_cast<TColor>(R | (G << 8) | (B << 16));
}

constexpr TColor clRowEven = RGBColor(255, 255, 255);
constexpr TColor clRowOdd = RGBColor(242, 242, 242);
constexpr TColor clRowSelected = RGBColor(185, 204, 236);
constexpr TColor clRowSelectedUnfocused = RGBColor(229, 236, 248);
constexpr TColor clRowBorder = RGBColor(122, 160, 218);
constexpr TColor clRowBorderUnfocused = RGBColor(152, 181, 226);
constexpr TColor clProgressFrame = RGBColor(0, 47, 0);
constexpr TColor clProgressRunning = RGBColor(0, 91, 0);
constexpr TColor clProgressDone = RGBColor(190, 86, 1);
constexpr TColor clProgressFailed = RGBColor(255, 0, 0);

// Counted as the list view counts columns, with the caption as 0. The other columns show field c -
// 1; this one is drawn from tfProgress instead.
constexpr int ProgressColumn = 4;

enum TBarStyle { bsSolidBar, bsStripedBar };

// Halves to even, as the percentages are rounded everywhere else.
int RoundHalfEven(double Value) {
    // std::nearbyint follows the current rounding mode, which by default sends ties to the even
    // number: 62.5 gives 62 and 63.5 gives 64.
    return static_cast<int>(std::nearbyint(Value));
}

// The cell's frame and bar for a value out of Max, and the percentage written over them.
void DrawCellProgressBar(TCanvas* Canvas, const TRect& Cell, double Value, double Max,
                         TColor Background, TColor FrameColor, TColor BarColor, TBarStyle Style) {
    try {
        // The two outer cases come first, so the division runs only for a Value between 0 and Max,
        // and a Max of 0 is never divided by. 99.6 of 100 already reads 100%.
        const int p = Value >= Max ? 100 : Value <= 0 ? 0 : RoundHalfEven(Value / Max * 100);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(Background);
        Canvas->FillRect(Cell);
        // The frame stands two pixels inside the cell and the bar two more inside that, which
        // leaves a gap of background between them.
        TRect r{Cell.Left + 2, Cell.Top + 2, Cell.Right - 2, Cell.Bottom - 2};
        Canvas->Brush()->SetColor(FrameColor);
        Canvas->FrameRect(r);
        r = TRect{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
        // The unfilled part is rounded and taken off the right edge, so 100% ends exactly at
        // r.Right and 0% exactly at r.Left. With r from 100 to 200 and p = 37, the empty part is
        // 63 wide and the bar ends at 137.
        const int barEnd = r.Right - RoundHalfEven((100.0 - p) / 100.0 * r.Width());
        if (Style == bsSolidBar) {
            Canvas->Brush()->SetColor(BarColor);
            // At 0%, or in a cell too narrow for the insets, the bar has no width and no rectangle
            // is filled.
            if (barEnd > r.Left)
                Canvas->FillRect(TRect{r.Left, r.Top, barEnd, r.Bottom});
        } else {
            Canvas->Pen()->SetColor(BarColor);
            // Vertical lines three pixels apart let the background show through, so a failed task
            // differs from a running one by pattern as well as by colour.
            for (int x = r.Left; x < barEnd; x += 3) {
                Canvas->MoveTo(x, r.Top);
                Canvas->LineTo(x, r.Bottom);
            }
        }
        const std::string text = sys::IntToStr(p) + "%";
        // With a solid brush the text would paint its own background box over the bar.
        Canvas->Brush()->SetStyle(bsClear);
        const TSize size = Canvas->TextExtent(text);
        // The added 1 rounds an odd remainder up: a text 20 wide in a cell 51 wide starts 16
        // pixels in, not 15.
        Canvas->TextOut(Cell.Left + (Cell.Width() + 1 - size.cx) / 2,
                        Cell.Top + (Cell.Height() + 1 - size.cy) / 2, text);
    } catch (...) {
        // A cell that cannot be painted must not stop the rest of the list.
    }
}

win::UINT AlignmentFormat(TAlignment Alignment) {
    return Alignment == taRightJustify ? win::DT_RIGHT
           : Alignment == taCenter     ? win::DT_CENTER
                                       : win::DT_LEFT;
}

// The comparison is exact, case included, so callers pass the shared status constants rather than
// words typed again.
bool IsOneOf(std::string_view Status, std::initializer_list<std::string_view> Words) {
    for (std::string_view w : Words)
        if (Status == w)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The parts

void TDownLoadFrm::CreateTaskListParts() {
    L_OnDownFileList->OnCustomDrawItem = [this](TCustomListView* Sender, TListItem* Item,
                                                TCustomDrawState State, bool& DefaultDraw) {
        kvotempL_OnDownFileListCustomDrawItem(Sender, Item, State, DefaultDraw);
    };
    L_OnDownFileList->OnDblClick = [this](TObject* Sender) { L_OnDownFileListDblClick(Sender); };

    Timer1 = new TTimer(this);
    // Timer1Timer shows the bytes gained between two ticks as a speed per second, so another
    // interval would need a division there.
    Timer1->SetInterval(1000);
    Timer1->SetEnabled(true);
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };

    // Adds one item at the end of Menu, so the order of the calls below is the order on screen. A
    // null Handler, used for the separator lines, leaves OnClick unset.
    auto add = [this](TPopupMenu* Menu, const char* Caption,
                      void (TDownLoadFrm::*Handler)(TObject*)) {
        auto* item = new TMenuItem(this);
        item->SetCaption(Caption);
        if (Handler)
            item->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
        Menu->Items()->Add(item);
        return item;
    };
    // Both menus share this handler, which sets the items of both whichever one opens.
    auto popup = [this](TObject* Sender) { kvotempkvoPopupMenu2Popup(Sender); };

    kvoPopupMenu2 = new skin::TkvoPopupMenu(this);
    FindTarget1 = add(kvoPopupMenu2, "Find Target...", &TDownLoadFrm::FindTarget1Click);
    Open1 = add(kvoPopupMenu2, "Play...", &TDownLoadFrm::Open1Click);
    CopyOriginalURL1 = add(kvoPopupMenu2, "Copy URL...", &TDownLoadFrm::CopyOriginalURL1Click);
    N7 = add(kvoPopupMenu2, cLineCaption, nullptr);
    Pause1 = add(kvoPopupMenu2, "Pause Selected", &TDownLoadFrm::Pause1Click);
    PauseAll2 = add(kvoPopupMenu2, "Pause All", &TDownLoadFrm::PauseAll2Click);
    Converter1 = add(kvoPopupMenu2, "Resume Selected", &TDownLoadFrm::Converter1Click);
    ResumeAll2 = add(kvoPopupMenu2, "Resume All", &TDownLoadFrm::ResumeAll2Click);
    N6 = add(kvoPopupMenu2, cLineCaption, nullptr);
    Remove1 = add(kvoPopupMenu2, "Remove Selected From List", &TDownLoadFrm::ToolButton8Click);
    Clear3 = add(kvoPopupMenu2, "Clear List", &TDownLoadFrm::Clear1Click);
    kvoPopupMenu2->OnPopup = popup;
    L_OnDownFileList->SetPopupMenu(kvoPopupMenu2);

    // A second menu with much the same commands, bound to the same handlers. It is not attached to
    // the list here.
    kvoPopupMenu1 = new skin::TkvoPopupMenu(this);
    PauseSelected1 = add(kvoPopupMenu1, "Pause Selected", &TDownLoadFrm::Pause1Click);
    ResumeSelected1 = add(kvoPopupMenu1, "Resume Selected", &TDownLoadFrm::Converter1Click);
    add(kvoPopupMenu1, cLineCaption, nullptr);
    PauseAllDownloads1 =
        add(kvoPopupMenu1, "Pause All Downloads...", &TDownLoadFrm::PauseAll2Click);
    ResumeAllDownloads1 =
        add(kvoPopupMenu1, "Resume All Downloads...", &TDownLoadFrm::ResumeAll2Click);
    add(kvoPopupMenu1, cLineCaption, nullptr);
    RemoveSelected1 = add(kvoPopupMenu1, "Remove selected", &TDownLoadFrm::ToolButton8Click);
    ClearList1 = add(kvoPopupMenu1, "Clear List", &TDownLoadFrm::Clear1Click);
    kvoPopupMenu1->OnPopup = popup;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TDownLoadFrm::kvotempL_OnDownFileListCustomDrawItem(TCustomListView* Sender, TListItem* Item,
                                                         TCustomDrawState State,
                                                         bool& DefaultDraw) {
    // The list must draw nothing of its own: background, text, bar and selection border all come
    // from this handler.
    DefaultDraw = false;
    TCanvas* canvas = Sender->Canvas();
    const bool selected = State.Contains(cdsSelected);
    const bool focused = State.Contains(cdsFocused);
    TRect row = Item->DisplayRect(drBounds);
    row.Left += 1;
    row.Right -= 1;
    const int index = Item->Index();
    // Selection wins over the striping, and a selected row without the focus gets the paler shade.
    // The stripes follow the row's current index, so they still alternate after a row is removed.
    const TColor background = selected         ? (focused ? clRowSelected : clRowSelectedUnfocused)
                              : index % 2 == 0 ? clRowEven
                                               : clRowOdd;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(background);
    canvas->FillRect(row);
    canvas->Font()->SetColor(clBtnText);

    const std::string status = Field(Item, tfStatus);
    // Column 0 is left blank: it holds the caption, which the remove and clear commands use as the
    // task's id in the list file.
    for (int c = 1; c < Sender->Columns()->Count(); ++c) {
        // LVM_GETSUBITEMRECT reads its input from the rectangle it fills, the column in top and
        // the wanted part in left, so both are set afresh for each column. When the call fails,
        // the cell is skipped.
        win::RECT sub{};
        sub.top = c;
        sub.left = win::LVIR_LABEL;
        if (!win::SendMessage(Sender->Handle(), win::LVM_GETSUBITEMRECT,
                              static_cast<win::WPARAM>(index), reinterpret_cast<win::LPARAM>(&sub)))
            continue;
        const TRect cell = ToTRect(sub);
        if (c == ProgressColumn) {
            // A progress text that does not read as a number is drawn as 0%.
            const double value = sys::StrToFloatDef(Field(Item, tfProgress), 0);
            // Statuses in neither group, such as paused or waiting, keep the running colour.
            const bool failed = status == stFailed || status == stUncompleted;
            const bool done = status == stCompleted || status == stConverting;
            DrawCellProgressBar(canvas, cell, value, 100, background, clProgressFrame,
                                failed ? clProgressFailed
                                : done ? clProgressDone
                                       : clProgressRunning,
                                failed ? bsStripedBar : bsSolidBar);
            canvas->Font()->SetColor(clBtnText);
            continue;
        }
        // A row may hold fewer fields than the list has columns; those cells show only the row's
        // background.
        if (c - 1 >= Item->SubItems()->Count())
            continue;
        const std::string text = Field(Item, c - 1);
        canvas->Brush()->SetStyle(bsClear);
        win::HDC dc = canvas->Handle();
        win::RECT r = cell;
        // DT_NOPREFIX keeps an "&" in a name or address from turning into an underline, and
        // DT_VCENTER works only together with DT_SINGLELINE.
        win::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r,
                      win::DT_SINGLELINE | win::DT_VCENTER | win::DT_END_ELLIPSIS |
                          win::DT_NOPREFIX | AlignmentFormat(Sender->Column(c)->Alignment()));
    }
    // The border comes last because the progress cell fills its whole rectangle and could cover a
    // border drawn earlier.
    if (selected) {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(focused ? clRowBorder : clRowBorderUnfocused);
        canvas->FrameRect(row);
    }
}

// ---------------------------------------------------------------------------------------------
// The one-second timer

void TDownLoadFrm::Timer1Timer(TObject*) {
    TListItems* items = L_OnDownFileList->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        const std::string status = Field(item, tfStatus);
        // Nothing is being transferred in these states, so the timer leaves their speed and
        // elapsed time alone. Every other status, converting included, goes on counting time.
        if (IsOneOf(status,
                    {stCompleted, stInvalidURL, stUncompleted, stPause, stWaiting, stFailed}))
            continue;
        if (status == stDownloading) {
            const std::string readed = Field(item, tfReaded);
            // A last reading of "0" means there is no earlier sample. Without this test a resumed
            // task with 5,000,000 bytes on disk would show them all as one second's speed; instead
            // the first tick only stores the count, and 5,300,000 at the next gives 300,000.
            if (Field(item, tfLastReaded) != "0") {
                const int64_t delta = sys::StrToInt64Def(readed, 0) -
                                      sys::StrToInt64Def(Field(item, tfLastReaded), 0);
                // The count can fall, as when the server answers a range request with the whole
                // body and the file starts over; the speed then reads 0, not a negative number.
                SetField(item, tfSpeed, FormatSpeedKB(delta > 0 ? delta : 0));
            }
            SetField(item, tfLastReaded, readed);
        }
        // Whole seconds gone by (through milliseconds, so that 3 s never reads 2.999...); a
        // start time that does not read back leaves the elapsed time as it is.
        double start = 0;
        if (ParseStartTime(Field(item, tfStartTime), start)) {
            // The clock counts in days, hence 86400000 milliseconds to the day: a difference of
            // about 0.00104167 rounds to 90000 ms and gives 90 seconds.
            const int64_t ms = std::llround((sys::Now() - start) * 86400000.0);
            SetField(item, tfElapsed, FormatElapsed(ms / 1000));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The pop-up menu

void TDownLoadFrm::kvotempkvoPopupMenu2Popup(TObject*) {
    // Everything that depends on the selection starts disabled, so an empty selection needs no
    // further work. "Pause All", "Resume All" and "Clear List" are not touched.
    for (TMenuItem* item :
         {Remove1, RemoveSelected1, Converter1, ResumeSelected1, Pause1, PauseSelected1})
        item->SetEnabled(false);
    // With several rows selected, only this one decides what is enabled. The commands therefore
    // check the status of each task again themselves.
    TListItem* selected = L_OnDownFileList->Selected();
    if (!selected)
        return;
    const std::string status = Field(selected, tfStatus);
    if (IsOneOf(status, {stDownloading, stWaiting, stResuming, stAnalyzeURL})) {
        Pause1->SetEnabled(true);
        PauseSelected1->SetEnabled(true);
    }
    if (IsOneOf(status, {stFailed, stPause, stUncompleted, stInvalidURL})) {
        Converter1->SetEnabled(true);
        ResumeSelected1->SetEnabled(true);
    }
    if (status != stConverting) {
        Remove1->SetEnabled(true);
        RemoveSelected1->SetEnabled(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

std::vector<TListItem*> TDownLoadFrm::SelectedTasks() const {
    // The rows are gathered before any of them is acted on, so a caller may change or delete them
    // without disturbing the walk. They come last row first, and each pointer holds only until its
    // row is deleted.
    std::vector<TListItem*> tasks;
    TListItems* items = L_OnDownFileList->Items();
    for (int i = items->Count() - 1; i >= 0; --i)
        if (items->Item(i)->Selected())
            tasks.push_back(items->Item(i));
    return tasks;
}

// The result is true when the task's status was one with a request under way. A waiting task
// becomes paused by the first test alone and gives false, as it has no transfer to stop.
bool TDownLoadFrm::PauseTask(TListItem* Item) {
    if (IsOneOf(Field(Item, tfStatus), {stWaiting, stRetryWait}))
        SetField(Item, tfStatus, std::string(stPause));
    if (!IsOneOf(Field(Item, tfStatus), {stDownloading, stResuming, stRetryWait, stAnalyzeURL}))
        return false;
    // The failure report of the aborted request confirms "Pause" and gives the slot back.
    const int64_t tag = TaskId(Item);
    // The form owns its request components, and a request belongs to the task whose id is in its
    // mtag. The loop does not stop at the first match, so every request of the task is aborted.
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (auto* get = dynamic_cast<THTTPGet*>(Components(i)))
            if (get->mtag == tag) {
                // Abort does not wait for the worker: it marks the request failed and closes its
                // session. The failure event follows later, when the fields set below are already
                // in place.
                get->Abort();
                SetField(Item, tfControl, std::string(ccPaused));
                SetField(Item, tfStatus, std::string(stPause));
            }
    return true;
}

void TDownLoadFrm::Pause1Click(TObject*) {
    if (!L_OnDownFileList->Selected())
        return;
    // An error ends the loop silently; tasks already paused stay so, and the remaining ones keep
    // their status.
    try {
        for (TListItem* item : SelectedTasks())
            PauseTask(item);
    } catch (...) {
    }
}

void TDownLoadFrm::PauseAll2Click(TObject*) {
    TListItems* items = L_OnDownFileList->Items();
    try {
        // ActivityOff is called only after a task with a request under way was paused and
        // ActiveTransfers counts none. Pausing waiting tasks alone does not lead to it.
        for (int i = items->Count() - 1; i >= 0; --i)
            if (PauseTask(items->Item(i)) && ActiveTransfers() <= 0)
                ActivityOff();
    } catch (...) {
    }
}

// Resuming only puts the task back among the waiting ones. StartWaitingTasks then gets the number
// of free threads, so with none free the task stays waiting.
void TDownLoadFrm::ResumeTask(TListItem* Item) {
    if (IsOneOf(Field(Item, tfStatus), {stFailed, stPause, stUncompleted, stInvalidURL}))
        SetField(Item, tfStatus, std::string(stWaiting));
    // Called even when the status was not changed, and FreeThreads is asked again for each task,
    // since an earlier one may have taken a thread.
    StartWaitingTasks(FreeThreads());
}

void TDownLoadFrm::Converter1Click(TObject*) {
    if (!L_OnDownFileList->Selected())
        return;
    try {
        for (TListItem* item : SelectedTasks())
            ResumeTask(item);
    } catch (...) {
    }
}

void TDownLoadFrm::ResumeAll2Click(TObject*) {
    TListItems* items = L_OnDownFileList->Items();
    try {
        for (int i = items->Count() - 1; i >= 0; --i)
            ResumeTask(items->Item(i));
    } catch (...) {
    }
}

void TDownLoadFrm::DeleteTaskFiles(const std::vector<TListItem*>& Items) {
    // Most of these files do not exist: each folder's names are read once instead of asking for
    // each file.
    std::unordered_map<std::string, std::unordered_set<std::string>> folders;
    // The names are a snapshot from the first question about a folder, and later deletions do not
    // update it. A folder that cannot be read leaves an empty set, so its files count as missing.
    auto exists = [&](const std::string& file) {
        const std::string folder = sys::ExtractFilePath(file);
        // fresh is true only when the folder had no entry yet, so one lookup both finds the set
        // and tells whether it must be filled.
        auto [it, fresh] = folders.try_emplace(folder);
        if (fresh) {
            std::error_code ec;
            // The error_code forms keep an unreadable folder from raising, which would end the
            // caller's command halfway. An empty folder text means the current directory.
            for (std::filesystem::directory_iterator d(folder.empty() ? "." : folder, ec), end;
                 !ec && d != end; d.increment(ec))
                if (std::error_code e; !d->is_directory(e))
                    it->second.insert(d->path().filename().string());
        }
        return it->second.count(sys::ExtractFileName(file)) > 0;
    };
    for (TListItem* item : Items) {
        const std::string temp = TempDownloadFile(item->Caption());
        // The worker keeps the server's Last-Modified value in a ".ytb" file beside the one it
        // writes, so that goes with the temporary file. The finished download itself, at tfTarget,
        // is not deleted.
        for (const std::string& file : {temp, temp + ".ytb", Field(item, tfTarget) + ".ytb"})
            if (exists(file))
                sys::DeleteFile(file);
    }
}

void TDownLoadFrm::ToolButton8Click(TObject*) {
    if (!L_OnDownFileList->Selected())
        return;
    try {
        // Filled together: the rows serve the work on screen and on files, the captions name the
        // sections to erase.
        std::vector<TListItem*> removed;
        std::vector<std::string> ids;
        for (TListItem* item : SelectedTasks()) {
            // Its conversion still reads the temporary file: the task stays until it ends.
            if (Field(item, tfStatus) == stConverting)
                continue;
            removed.push_back(item);
            ids.push_back(item->Caption());
        }
        // Their sections leave the list file first, with one write: a crash afterwards does not
        // bring them back, and a failure to write removes none of them.
        if (!ids.empty())
            EraseTasks(TaskListFile(), ids);
        // The ids are collected while the rows still exist, because TaskId reads them from the
        // row. Of 5 tasks with 2 completed, removing a completed and a paused one leaves totals of
        // 3 and 1.
        std::unordered_set<int64_t> tags;
        for (TListItem* item : removed) {
            --TaskTotal;
            if (Field(item, tfStatus) == stCompleted)
                --TaskCompleted;
            tags.insert(TaskId(item));
        }
        // The aborted requests' failure reports find no task and give the slots back.
        AbortTasks(tags);
        // This must come before the rows are deleted, since the file names are made from their
        // captions and target fields.
        DeleteTaskFiles(removed);
        // From here on the pointers in removed are dead; only whether the vector is empty is still
        // asked.
        for (TListItem* item : removed)
            item->Delete();
        if (!removed.empty()) {
            if (L_OnDownFileList->Items()->Count() == 0) {
                TaskTotal = 0;
                StatusBar1->Panels()->Items(0)->SetText("Ready");
            } else {
                ShowCompleted();
            }
        }
    } catch (...) {
    }
    // Reached also after an error, so the list shows whatever rows are left.
    L_OnDownFileList->Repaint();
}

void TDownLoadFrm::Clear1Click(TObject*) {
    TListItems* items = L_OnDownFileList->Items();
    // An invalid address can never finish, so it does not count as unfinished; paused, failed and
    // converting tasks do.
    int unfinished = 0;
    for (int i = 0; i < items->Count(); ++i)
        if (!IsOneOf(Field(items->Item(i), tfStatus), {stCompleted, stInvalidURL}))
            ++unfinished;
    if (unfinished > 0) {
        const std::string text = sys::IntToStr(unfinished) +
                                 " files has not completed, are you sure to clear all the list?";
        // Only the answer 1 goes on; any other leaves the list and the counters as they were.
        if (AskOkNo(text) != 1)
            return;
    }
    TaskTotal = 0;
    TaskCompleted = 0;
    // No task is left to hold a slot or a transfer; the failure reports of the aborted requests
    // find no task and change nothing.
    FSlots.clear();
    FTransfers.clear();
    ActivityOff();
    StatusBar1->Panels()->Items(0)->SetText("Ready");
    // An already empty list still gets its counters, slots and status bar reset above, but there
    // are no files or sections to remove.
    if (items->Count() == 0)
        return;
    try {
        std::vector<TListItem*> all;
        std::vector<std::string> ids;
        std::unordered_set<int64_t> tags;
        for (int i = 0; i < items->Count(); ++i) {
            all.push_back(items->Item(i));
            ids.push_back(all.back()->Caption());
            tags.insert(TaskId(all.back()));
        }
        // Every request goes, whatever the status says: a "Resume..." page request too.
        AbortTasks(tags);
        // Removing single tasks skips those being converted, but clearing takes them too, so the
        // conversions end before the temporary files they read are deleted.
        StopAndClearConversions();
        EraseTasks(TaskListFile(), ids);
        DeleteTaskFiles(all);
        // The rows go last, because the steps above still use the pointers and the fields behind
        // them.
        items->Clear();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Play, find, copy

std::string TDownLoadFrm::PlayerPath() {
    // The name is appended directly, so the folder text has to end with a separator.
    return sys::GetProgramFolder() + "corvella";
}

void TDownLoadFrm::StartPlayer(const std::string& FileName) {
    // The file name travels as an argument of its own, so blanks in it need no quoting.
    sys::StartProcess(PlayerPath(), {FileName});
}

void TDownLoadFrm::Open1Click(TObject*) {
    TListItem* selected = L_OnDownFileList->Selected();
    // A missing file and an empty selection both end at the dialog below.
    if (selected && sys::FileExists(Field(selected, tfTarget))) {
        StartPlayer(Field(selected, tfTarget));
        return;
    }
    kvoMessageDialog1->ShowModal();
}

void TDownLoadFrm::L_OnDownFileListDblClick(TObject*) {
    TListItem* selected = L_OnDownFileList->Selected();
    // Unlike Open1Click, a double click on a task without its file does nothing and shows no
    // message.
    if (selected && sys::FileExists(Field(selected, tfTarget)))
        StartPlayer(Field(selected, tfTarget));
}

namespace {

// A file URI: every byte but the unreserved characters and "/" percent-encoded, which also keeps
// quotes out of the D-Bus call's text.
std::string FileURI(const std::string& Path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // The bytes are taken as unsigned: a negative char from UTF-8 text would be an invalid
    // argument for std::isalnum and give a negative index into hex.
    for (unsigned char ch : Path) {
        if (std::isalnum(ch) || ch == '/' || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            uri += static_cast<char>(ch);
        } else {
            // The high half of the byte comes first: a blank (0x20) becomes %20, a single quote
            // (0x27) %27, and the two UTF-8 bytes of "é" %C3%A9.
            uri += '%';
            uri += hex[ch >> 4];
            uri += hex[ch & 15];
        }
    }
    return uri;
}

void OpenFolder(const std::string& Folder) {
    sys::StartProcess("xdg-open", {Folder}, {}, true);
}

} // namespace

void TDownLoadFrm::FindTarget1Click(TObject*) {
    TListItem* selected = L_OnDownFileList->Selected();
    if (!selected)
        return;
    const std::string target = Field(selected, tfTarget);
    const std::string folder = sys::ExtractFilePath(target);
    if (sys::FileExists(target)) {
        // The file manager shows the file selected; without one on the bus, its folder opens.
        const bool started = sys::StartProcess(
            "gdbus",
            {"call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
             "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
             "['" + FileURI(target) + "']", "''"},
            [folder](int ExitStatus) {
                // This runs when gdbus ends, possibly long after the click, so folder is captured
                // by value. A nonzero status means the call failed, for instance with no file
                // manager to answer it.
                if (ExitStatus != 0)
                    OpenFolder(folder);
            },
            true);
        // Covers a gdbus that could not be started at all, as where it is not installed.
        if (!started)
            OpenFolder(folder);
    } else if (sys::DirectoryExists(folder)) {
        // The file is not there, as before a download finishes or after it was moved, but its
        // folder can still be shown. With neither present the command does nothing.
        OpenFolder(folder);
    }
}

void TDownLoadFrm::CopyOriginalURL1Click(TObject*) {
    TListItem* selected = L_OnDownFileList->Selected();
    if (!selected)
        return;
    // The flag is up only while the program itself writes to the clipboard, so code that checks it
    // can tell this address from one copied elsewhere.
    ClipboardPaused = true;
    win::SetClipboardText(Field(selected, tfURL));
    ClipboardPaused = false;
}

} // namespace tarnwick
