/*
 * Runs the download queue behind the main window. A task is a list item: the caption holds its id,
 * the sub-items hold its state, and handlers look it up again by id because the list can change
 * while they wait. StartTask takes a slot and requests the watch page; VideoPageDone names the
 * file and requests the media; DownloadDone or DownloadError then settles the task. FSlots limits
 * how many tasks run, FTransfers tells when activity ends, and FCurrentRequest shuts out
 * superseded requests. FormCreate must have set the folders and settings before tasks are added,
 * and FormCloseQuery saves the list before it aborts the requests.
 */
#include "downloader/downloadfrm.h"

#include "downloader/pageparse.h"
#include "downloader/skinning.h"
#include "downloader/tasks.h"
#include "platform/core/clock.h"
#include "platform/core/datetime.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/net/wininet.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/clipboard.h"
#include "platform/win/metrics.h"

#include <stdexcept>

namespace tarnwick {

using namespace vcl;

namespace {

// The date-time suffix of a file name that is already taken.
std::string TakenSuffix() {
    // In Delphi-style formats "nn" stands for minutes, since "mm" is the month. The resolution is
    // one second, so two calls within a second return the same text.
    return "(" + sys::FormatDateTime("yyyymmdd-hhnnss", sys::Now()) + ")";
}

} // namespace

// The frame comes first because the status bar and the list are parented to it. Nothing is loaded
// here: OnCreate is only assigned, and FormCreate does the reading once the parts exist.
TDownLoadFrm::TDownLoadFrm(TComponent* AOwner) : TForm(AOwner) {
    CreateSkin();
    SetCaption("Tarnwick");
    kvoForm1 = new skin::TkvoForm(this);
    kvoForm1->SetCaption("Tarnwick");
    SetPosition(poScreenCenter);
    SetClientWidth(849);
    SetClientHeight(522);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    StatusBar1 = new skin::TkvoStatusBar(this);
    StatusBar1->SetParent(kvoForm1);
    TStatusPanel* panel = StatusBar1->Panels()->Add();
    panel->SetWidth(450);
    panel->SetText("Ready");
    StatusBar1->SetVisible(false);

    L_OnDownFileList = new skin::TkvoListView(this);
    L_OnDownFileList->SetParent(kvoForm1);
    L_OnDownFileList->SetViewStyle(vsReport);
    L_OnDownFileList->SetRowSelect(true);
    L_OnDownFileList->SetMultiSelect(true);
    L_OnDownFileList->SetReadOnly(true);
    L_OnDownFileList->SetHideSelection(false);
    L_OnDownFileList->SetHint("Double click to play, right click to get the pop-up menu.");
    // The first column is the item's caption, the task id, kept 5 wide and untitled. The other
    // eight show sub-items 0 to 7 in order, so they must stay in step with the field order that
    // NewTask writes; later sub-items have no column.
    const struct {
        const char* Caption;
        int Width;
        TAlignment Alignment;
    } columns[] = {
        {"", 5, taLeftJustify},    {"File", 250, taLeftJustify}, {"Status", 90, taLeftJustify},
        {"Size", 70, taCenter},    {"Progress", 130, taCenter},  {"Speed", 70, taCenter},
        {"Elapsed", 70, taCenter}, {"Type", 70, taCenter},       {"URL", 220, taLeftJustify}};
    for (const auto& c : columns) {
        TListColumn* column = L_OnDownFileList->Columns()->Add();
        column->SetCaption(c.Caption);
        column->SetWidth(c.Width);
        column->SetAlignment(c.Alignment);
    }
    // Newest first: the highest id is item 0.
    L_OnDownFileList->OnCompare = [](TObject*, TListItem* Item1, TListItem* Item2, intptr_t,
                                     int& Compare) {
        // Ids are compared as numbers, because as text "9" would sort above "10". With ids 10 and
        // 12 in Item1 and Item2 the result is 1, which puts 12 first.
        const int64_t a = TaskId(Item1), b = TaskId(Item2);
        Compare = b > a ? 1 : b < a ? -1 : 0;
    };
    // This order is relied on elsewhere: FormCreate reads the highest id from item 0, and the
    // scheduler walks from the last item up to reach the oldest task first.
    L_OnDownFileList->SetSortType(stText);
    L_OnDownFileList->OnDeletion = [this](TObject*, TListItem* Item) {
        // The entry goes only if it still points at this item. AddTaskItem overwrites the entry of
        // a repeated id, and deleting the older item must not hide the newer one from FindTask.
        auto it = FTaskIndex.find(TaskId(Item));
        if (it != FTaskIndex.end() && it->second == Item)
            FTaskIndex.erase(it);
    };
    L_OnDownFileList->SetAlign(alClient);
    L_OnDownFileList->SetVisible(false);

    // Works as a one-shot: it stays off until enabled, and Timer5Timer switches it off again after
    // one rebalancing.
    Timer5 = new TTimer(this);
    Timer5->SetEnabled(false);
    Timer5->SetInterval(50);
    Timer5->OnTimer = [this](TObject* Sender) { Timer5Timer(Sender); };

    HTTPGet1 = new THTTPGet(this);
    HTTPGet1->Agent = "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)";
    HTTPGet1->AcceptTypes = "*/*";
    CreateTaskListParts();

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    CreateLifeParts();
    CreateConvertParts();
    CreateMessageDialogs();
    // Every skinned control of the window follows the embedded skin.
    ApplyLook(this, skin::FromThemeFile, kvoBuiltInFileTheme1);
}

TDownLoadFrm::~TDownLoadFrm() {
    FreeDropWindow();
}

// ---------------------------------------------------------------------------------------------
// Tasks

int64_t TDownLoadFrm::TaskId(const TListItem* Item) {
    // A caption that is not a number gives 0 instead of an error.
    return sys::StrToInt64Def(Item->Caption(), 0);
}

// A row with too few fields, for instance from a short saved row, reads as empty text. Index must
// not be negative.
std::string TDownLoadFrm::Field(const TListItem* Item, int Index) {
    TStrings* fields = Item->SubItems();
    return Index < fields->Count() ? fields->Get(Index) : std::string();
}

// Pads a short row up to the index: writing field 5 of a row that has 2 fields adds four empty
// ones first, so later fields keep their positions.
void TDownLoadFrm::SetField(TListItem* Item, int Index, const std::string& Value) {
    TStrings* fields = Item->SubItems();
    while (fields->Count() <= Index)
        fields->Add("");
    // An unchanged field needs no repaint: progress reports rewrite most of theirs every block.
    if (fields->Get(Index) != Value)
        fields->Put(Index, Value);
}

// Handlers keep the id across a wait and ask here again afterwards, since an item pointer may have
// been deleted by then; null means the task has left the list.
TListItem* TDownLoadFrm::FindTask(int64_t Id) const {
    auto it = FTaskIndex.find(Id);
    return it != FTaskIndex.end() ? it->second : nullptr;
}

// The caption must be set before the index entry, because the key is read back from it. The item
// returns without sub-items, and both callers append theirs from index 0 on.
TListItem* TDownLoadFrm::AddTaskItem(const std::string& Id) {
    TListItem* item = L_OnDownFileList->Items()->Add();
    item->SetCaption(Id);
    FTaskIndex[TaskId(item)] = item;
    return item;
}

void TDownLoadFrm::ShowCompleted() {
    StatusBar1->Panels()->Items(0)->SetText(sys::IntToStr(TaskCompleted) + " of " +
                                            sys::IntToStr(TaskTotal) + " file(s) completed");
}

void TDownLoadFrm::SwitchToList() {
    // Makes the switch happen once; NewTask calls this for each task it adds.
    if (FListShown)
        return;
    FListShown = true;
    kvoForm1->SetColor(static_cast<TColor>(0xF5F5F5));
    Image1->SetVisible(false);
    // The tool bar takes its place under the frame's menu bar, not above its title bar.
    kvoToolBar1->SetTop(kvoForm1->MenuBar() ? kvoForm1->MenuBar()->BoundsRect().Bottom
                                            : kvoForm1->GetTitleBarBottom());
    kvoToolBar1->SetVisible(true);
    StatusBar1->SetVisible(true);
    L_OnDownFileList->SetVisible(true);
}

void TDownLoadFrm::AbortTask(int64_t Id) {
    AbortTasks({Id});
}

void TDownLoadFrm::AbortTasks(const std::unordered_set<int64_t>& Ids) {
    // Counts down so that a getter which leaves the component list when aborted does not shift
    // those still to be visited. It does not stop at the first match: a re-queued task that was
    // started again can have its old page getter beside the new one.
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (auto* get = dynamic_cast<THTTPGet*>(Components(i)))
            if (Ids.count(get->mtag))
                get->Abort();
}

// ---------------------------------------------------------------------------------------------
// Counters

void TDownLoadFrm::TakeSlot(int64_t Id) {
    // Taking a slot twice counts once, since RunningTasks is the size of this set.
    FSlots.insert(Id);
}

void TDownLoadFrm::ReleaseSlot(int64_t Id) {
    // Releasing an absent id changes nothing, so a path that cannot tell whether the slot has
    // already gone back may still call this.
    FSlots.erase(Id);
}

void TDownLoadFrm::BeginTransfer(int64_t Id) {
    // One entry spans the page request and the media request that follows it. Unlike a slot, it is
    // given up during the wait before a retry.
    FTransfers.insert(Id);
}

void TDownLoadFrm::EndTransfer(int64_t Id) {
    FTransfers.erase(Id);
    // This also holds when the id was not in the set, so ActivityOff can be called more than once
    // in a row and must accept that.
    if (FTransfers.empty())
        ActivityOff();
}

void TDownLoadFrm::Retire(TObject* Getter) {
    auto* get = dynamic_cast<THTTPGet*>(Getter);
    // HTTPGet1 is spared because SendAddress uses it again for later tasks.
    if (get && get != HTTPGet1 && get->Owner() == this)
        delete get;
}

namespace {
// Frees the request's getter when its handler ends, however it ends.
struct RetireOnExit {
    // The handlers declare this before their other locals, so it runs last, on early returns too.
    // A destructor must not let an exception out, which would end the program, so the function has
    // to be set and must not throw.
    std::function<void()> retire;
    ~RetireOnExit() { retire(); }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and closing

void TDownLoadFrm::FormCreate(TObject*) {
    // Clipboard handling stays paused until the end of the start: SetClipboardViewer sends the
    // window a WM_DRAWCLIPBOARD at once, for content that was copied before the program ran.
    ClipboardPaused = true;
    Closing = false;
    Rebalancing = false;
    if (!FListShown)
        kvoForm1->SetColor(clBlack);
    TaskTotal = 0;
    TaskCompleted = 0;
    FSlots.clear();
    FTransfers.clear();

    // The folder has to end with a path delimiter, because the cookie file, TaskListFile and
    // TempDownloadFile append their names to it directly. It also has to exist before the settings
    // and the list are looked up in it.
    WorkFolder = DefaultWorkFolder();
    sys::ForceDirectories(WorkFolder);
    Settings = ReadSettings(WorkFolder, win::GetSystemMetrics(win::SM_CXSCREEN));
    // The site's cookies live beside the settings; the sign-in browser shares them.
    net::SetCookieFile(WorkFolder + "cookies.txt");

    L_OnDownFileList->HandleNeeded();
    TTaskList list = LoadTaskList(TaskListFile());
    // The total counts the loaded rows, finished ones included; the completed count comes from the
    // loader, since AddTaskItem counts nothing.
    TaskTotal = static_cast<int>(list.Rows.size());
    if (!list.Rows.empty())
        SwitchToList();
    TListItems* items = L_OnDownFileList->Items();
    items->BeginUpdate();
    for (const TTaskRow& row : list.Rows) {
        TListItem* item = AddTaskItem(row.Id);
        // The row is repainted once, not once a field.
        item->SubItems()->BeginUpdate();
        for (const std::string& value : row.Fields)
            item->SubItems()->Add(value);
        item->SubItems()->EndUpdate();
    }
    items->EndUpdate();
    TaskCompleted = list.Completed;
    // Item 0 holds the highest id thanks to the sort, so new ids continue above the loaded ones.
    // With an empty list the first task gets FirstTaskBase + TaskIdStep.
    LastTaskId = items->Count() > 0 ? TaskId(items->Item(0)) : FirstTaskBase;
    if (TaskCompleted > 0)
        ShowCompleted();

    SaveFolder = Settings.Path.empty() ? DefaultSaveFolder() : Settings.Path;
    sys::ForceDirectories(SaveFolder);
    CreateDropWindow();
    // The returned window is the next one in the clipboard chain and is kept because the chain's
    // messages have to be passed on to it.
    NextClipboardViewer = win::SetClipboardViewer(Handle());
    CTIcon1->SetVisible(true);
    ClipboardPaused = false;
    // Started last, so that their handlers find the list, the folders and the tray icon ready.
    Timer3->SetEnabled(true);
    Timer4->SetEnabled(true);
}

bool TDownLoadFrm::SaveTasks() {
    std::vector<TTaskRow> rows;
    TListItems* items = L_OnDownFileList->Items();
    // Rows are written in display order with their undisplayed sub-items too. FormCreate appends
    // them in the same order, which is what keeps the field indexes valid from one run to the
    // next.
    for (int i = 0; i < items->Count(); ++i) {
        TListItem* item = items->Item(i);
        TTaskRow row;
        row.Id = item->Caption();
        for (int k = 0; k < item->SubItems()->Count(); ++k)
            row.Fields.push_back(item->SubItems()->Get(k));
        rows.push_back(std::move(row));
    }
    return SaveTaskList(TaskListFile(), rows);
}

int TDownLoadFrm::AskOkNo(const std::string& Text) {
    // The dialog is shared, so its text is set before each showing. While it is open, messages are
    // still handled and the list can change under the caller.
    kvoMessageDialog2->SetText(Text);
    return kvoMessageDialog2->ShowModal();
}

void TDownLoadFrm::CreateMessageDialogs() {
    kvoMessageDialog1 = new skin::TkvoMessageDialog(this);
    kvoMessageDialog1->SetCaption("Tarnwick");
    kvoMessageDialog1->SetButtonCount(1);
    kvoMessageDialog1->SetButtonCaption(1, "OK");
    kvoMessageDialog1->SetIconType(skin::TkvoIconType::kvoWarning);
    kvoMessageDialog1->SetText(
        "You have not selected the video file, please select a completed file to play.");

    kvoMessageDialog2 = new skin::TkvoMessageDialog(this);
    kvoMessageDialog2->SetCaption("Tarnwick");
    kvoMessageDialog2->SetButtonCount(2);
    kvoMessageDialog2->SetButtonCaption(1, "OK");
    // These results are what AskOkNo returns: callers compare with 1 for "OK", and anything else
    // counts as "NO".
    kvoMessageDialog2->SetButtonModalResult(1, 1);
    kvoMessageDialog2->SetButtonCaption(2, "NO");
    kvoMessageDialog2->SetButtonModalResult(2, 2);
    kvoMessageDialog2->SetIconType(skin::TkvoIconType::kvoWarning);
}

void TDownLoadFrm::FormCloseQuery(TObject*, bool& CanClose) {
    // Set before the try block, so an exception while saving or stopping does not keep the window
    // from closing.
    CanClose = true;
    try {
        int running = 0;
        TListItems* items = L_OnDownFileList->Items();
        for (int i = 0; i < items->Count(); ++i) {
            const std::string s = Field(items->Item(i), tfStatus);
            // Waiting tasks and those pausing before a retry count as running although no request
            // is in flight for them; a task being converted does not.
            if (s == stDownloading || s == stResuming || s == stRetryWait || s == stWaiting ||
                s == stAnalyzeURL)
                ++running;
        }
        SaveTasks();
        if (running > 0) {
            // Until the user confirms, the downloads go on as usual, failures included.
            const std::string question =
                "You have " + sys::IntToStr(running) +
                " download(s) in progress. If you close Tarnwick now, these downloads will be "
                "cancelled." +
                " Do you want to wait for downloads to finish by minimize to system tray?";
            // "OK" answers the question whether to wait, so it keeps the program running in the
            // tray; "NO" goes on to close it.
            if (AskOkNo(question) == 1) {
                CanClose = false;
                Application->Minimize();
                return;
            }
            // What changed while the question was open.
            SaveTasks();
        }
        // Must precede the aborts below: DownloadError returns early while this is set, so aborted
        // downloads are not marked failed or retried, and no waiting task starts in their place.
        Closing = true;
        DetachAndStopConversions();
        SaveDropWindowPlace();
        for (int i = ComponentCount() - 1; i >= 0; --i)
            if (auto* get = dynamic_cast<THTTPGet*>(Components(i)))
                get->Abort();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// The scheduler

THTTPGet* TDownLoadFrm::NewRequest(int64_t Id) {
    // The form owns the getter, which is how AbortTasks finds it among the components. The serial
    // is raised before use, so the first is 1 and 0 can mean "no request". If the page request has
    // serial 7 and the media request gets 8, the page getter stops being current at that moment.
    auto* get = new THTTPGet(this);
    get->mtag = Id;
    get->SetTag(++FRequestSerial);
    FCurrentRequest[Id] = FRequestSerial;
    return get;
}

intptr_t TDownLoadFrm::CurrentRequest(int64_t Id) const {
    auto it = FCurrentRequest.find(Id);
    return it != FCurrentRequest.end() ? it->second : 0;
}

bool TDownLoadFrm::IsCurrentRequest(int64_t Id, TObject* Getter) const {
    auto* get = dynamic_cast<THTTPGet*>(Getter);
    // The test against 0 keeps a getter whose tag was not set from matching a task that has made
    // no request yet.
    return get && CurrentRequest(Id) != 0 && CurrentRequest(Id) == get->Tag();
}

void TDownLoadFrm::PageRequest(TListItem* Item) {
    THTTPGet* get = NewRequest(TaskId(Item));
    // The address is rebuilt from the stored URL and type for each attempt, so a retry needs
    // nothing from the earlier one.
    get->URL = std::string(SiteAddress) + "/watch?v=" + VideoIdOf(Field(Item, tfURL)) +
               FmtSuffix(Field(Item, tfType));
    get->OnDoneString = [this](TObject* Sender, std::string Result, int64_t mtag) {
        VideoPageDone(Sender, std::move(Result), mtag);
    };
    get->OnError = [this](TObject* Sender) { DownloadError(Sender); };
    get->GetString();
}

void TDownLoadFrm::StartTask(TListItem* Item) {
    const int64_t id = TaskId(Item);
    // The slot is taken before anything else, so the scheduler loops see the new count as soon as
    // this returns. The status has to be set before the answer is handled, because VideoPageDone
    // goes on only for an analyzing or resuming task.
    TakeSlot(id);
    BeginTransfer(id);
    Item->MakeVisible(false);
    SetField(Item, tfElapsed, "0:00:00");
    SetField(Item, tfStartTime, FormatStartTime(sys::Now()));
    SetField(Item, tfStatus, std::string(stAnalyzeURL));
    // A re-queue mark is used up once the task runs again.
    SetField(Item, tfControl, "");
    PageRequest(Item);
}

void TDownLoadFrm::StartWaitingTasks(int n) {
    // FreeThreads can be negative after the "Threads" setting was lowered: with 2 allowed and 5
    // running it gives -3, and nothing starts.
    if (n <= 0)
        return;
    int started = 0;
    TListItems* items = L_OnDownFileList->Items();
    // Ids fall from top to bottom, so counting up from the last item serves the oldest waiting
    // task first.
    for (int i = items->Count() - 1; i >= 0; --i) {
        TListItem* item = items->Item(i);
        if (Field(item, tfStatus) != stWaiting)
            continue;
        StartTask(item);
        if (++started >= n)
            break;
    }
}

void TDownLoadFrm::BalanceDownloads() {
    TListItems* items = L_OnDownFileList->Items();
    if (items->Count() == 0)
        return;
    // The pauses below let timer events through. This flag makes Timer5Timer ignore its own ticks
    // until the work here is finished.
    Rebalancing = true;
    try {
        // Read once, so the whole pass works towards one limit even if the options change during a
        // pause.
        const int threads = Settings.Threads;
        if (RunningTasks() < threads) {
            // One by one, oldest first; the list may change during each pause.
            for (int i = items->Count() - 1; i >= 0 && RunningTasks() < threads; --i) {
                // The list may have shrunk during the pause. Skipping instead of stopping lets the
                // index fall back into range, so the older tasks that remain are still considered.
                if (i >= items->Count())
                    continue;
                TListItem* item = items->Item(i);
                if (Field(item, tfStatus) != stWaiting)
                    continue;
                StartTask(item);
                sys::Delay(100);
            }
        } else if (RunningTasks() > threads) {
            // Re-queue the newest first: those still fetching their page, then downloading ones.
            auto requeue = [&](auto matches) {
                // With 5 running and 3 allowed, two tasks are re-queued, because each release
                // lowers the count. A task waiting for its retry matches neither pass and keeps
                // its slot, so the count can stay above the limit for a while.
                for (int i = 0; i < items->Count() && RunningTasks() > threads; ++i) {
                    TListItem* item = items->Item(i);
                    if (!matches(Field(item, tfStatus)))
                        continue;
                    const int64_t id = TaskId(item);
                    // The mark must be in place before the abort, since it tells DownloadError
                    // that this is no failure and that the slot has gone back already. Without it
                    // the task would be retried or marked failed.
                    ReleaseSlot(id);
                    SetField(item, tfControl, std::string(ccRequeued));
                    AbortTask(id);
                    SetField(item, tfStatus, std::string(stWaiting));
                }
            };
            requeue([](std::string_view s) { return s == stResuming || s == stAnalyzeURL; });
            requeue([](std::string_view s) { return s == stDownloading; });
        }
    } catch (...) {
    }
    // Outside the try block so that it is reached after an exception too; left set, it would block
    // later rebalancing.
    Rebalancing = false;
}

void TDownLoadFrm::Timer5Timer(TObject*) {
    if (Rebalancing)
        return;
    BalanceDownloads();
    Timer5->SetEnabled(false);
}

void TDownLoadFrm::RestartTask(int64_t Id) {
    // The serial is noted before the wait and compared after it, which reveals whether another run
    // of the task began meanwhile.
    const intptr_t request = CurrentRequest(Id);
    sys::Delay(2500);
    // Paused and resumed during the wait, the task was started anew: that run holds the task and
    // its slot now, and this retry has nothing left to do.
    if (CurrentRequest(Id) != request)
        return;
    TListItem* item = FindTask(Id);
    // Paused (or otherwise settled) during the wait: no request, and the slot goes back.
    if (!item || Field(item, tfStatus) != stRetryWait) {
        if (item && Field(item, tfStatus) == stPause)
            SetField(item, tfControl, "");
        ReleaseSlot(Id);
        StartWaitingTasks(FreeThreads());
        return;
    }
    // The caller ended the transfer before the wait, so it is opened anew. The retry begins with
    // the watch page again, which also chooses the media address afresh, and "resuming" is a
    // status VideoPageDone accepts.
    BeginTransfer(Id);
    SetField(item, tfStatus, std::string(stResuming));
    PageRequest(item);
}

// ---------------------------------------------------------------------------------------------
// New tasks

void TDownLoadFrm::SendAddress(const std::string& Address) {
    // Separate from the task's own page request, which StartTask makes later with a getter of its
    // own.
    HTTPGet1->URL = Address;
    HTTPGet1->GetString();
}

void TDownLoadFrm::NewTask(const std::string& Name, const std::string& TypeName,
                           const std::string& URL, const std::string& Target) {
    // Ids only grow here, which puts the new task at the top of the list and last in line among
    // the waiting ones.
    LastTaskId += TaskIdStep;
    const int64_t id = LastTaskId;
    ++TaskTotal;
    ShowCompleted();
    TListItem* item = AddTaskItem(sys::IntToStr(id));
    const std::string now = FormatStartTime(sys::Now());
    // The position in this array is the field's index, so the order must match the tf constants
    // and the list's columns.
    const std::string fields[TaskFieldCount] = {BlankControlChars(Name),
                                                std::string(stWaiting),
                                                "",
                                                "0%",
                                                "",
                                                "0:00:00",
                                                TypeName,
                                                URL,
                                                now,
                                                "0",
                                                "0",
                                                BlankControlChars(Target),
                                                "0",
                                                "",
                                                "",
                                                "0"};
    item->SubItems()->BeginUpdate();
    for (const std::string& f : fields)
        item->SubItems()->Add(f);
    item->SubItems()->EndUpdate();
    // On disk at once: a crash must not lose the task (nor orphan its part file).
    SaveTasks();
    StartWaitingTasks(FreeThreads());
    SwitchToList();
}

void TDownLoadFrm::AddFromDialog(const std::string& Address, const std::string& Target) {
    const std::string url = sys::Trim(BlankControlChars(Address));
    SendAddress(url);
    // The length is tested first, so front() is not reached for an empty target. A target such as
    // ".mp4", or one beginning with "{", means that the name will come from the page title; until
    // then the task is called "Unnamed".
    const bool automatic = Target.size() <= 4 || Target.front() == '{';
    NewTask(automatic ? "Unnamed" : sys::ExtractFileName(Target), CurrentTypeName, url, Target);
}

void TDownLoadFrm::kvotempButton2Click(TObject*) {
    const std::string url = sys::Trim(BlankControlChars(PendingSilentURL));
    SendAddress(url);
    // An index with no matching type adds no task, although the address has already been sent.
    const TOutputType* type = OutputTypeByIndex(Settings.SType);
    if (!type)
        return;
    CurrentTypeName = std::string(type->Name);
    // The extension alone serves as the target; VideoPageDone completes it with SaveFolder and the
    // title.
    NewTask("Unnamed", CurrentTypeName, url, std::string(type->Ext));
}

void TDownLoadFrm::AddVideoTask(const std::string& Title, const std::string& VideoId,
                                const std::string& Target, const std::string& TypeName,
                                const std::string& Ext) {
    // Title and target are already known here, so the row has its name before the watch page is
    // fetched.
    NewTask(Title + Ext, TypeName,
            sys::Trim(BlankControlChars(std::string(SiteAddress) + "/watch?v=" + VideoId)), Target);
}

// ---------------------------------------------------------------------------------------------
// The watch page

void TDownLoadFrm::VideoPageDone(TObject* Sender, std::string Result, int64_t mtag) {
    RetireOnExit retire{[this, Sender] { Retire(Sender); }};
    // The item is looked up only after this wait, during which the user or the scheduler may have
    // changed or removed the task.
    sys::Delay(2000);
    const int64_t id = mtag;
    TListItem* item = FindTask(id);
    // A newer request of the task (it was re-queued and started again) holds its counters now.
    if (item && !IsCurrentRequest(id, Sender))
        return;
    // The task may have been paused, re-queued, removed or cleared during the wait: then no media
    // request follows, and what the page request held goes back.
    if (!item || (Field(item, tfStatus) != stAnalyzeURL && Field(item, tfStatus) != stResuming)) {
        // A removed task comes through here as well, so its transfer and slot are given back
        // although there is no row left to update.
        EndTransfer(id);
        if (item && Field(item, tfControl) == ccRequeued) {
            SetField(item, tfControl, "");
            return; // the rebalancing took the slot already
        }
        if (item && Field(item, tfStatus) == stPause) {
            SetField(item, tfControl, "");
            SetField(item, tfSpeed, "");
            SetField(item, tfRetries, "0");
        }
        ReleaseSlot(id);
        StartWaitingTasks(FreeThreads());
        return;
    }

    const std::string rest = PageRest(Result);
    std::string title = PageTitle(rest);

    if (IsSignInTitle(sys::LowerCase(title))) {
        // The page getter still exists at this point, because it is freed only when the handler
        // ends, so its address can be read for the sign-in window.
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* get = dynamic_cast<THTTPGet*>(Components(i)))
                if (get->mtag == mtag)
                    SignInURL = get->URL;
        SetField(item, tfStatus, std::string(stPause));
        // Transfer and slot go back before the window opens. It is modal, and waiting tasks would
        // otherwise be held up until it is closed; this task stays paused until it is resumed.
        EndTransfer(id);
        ReleaseSlot(id);
        StartWaitingTasks(FreeThreads());
        ShowSignInWindow();
        return;
    }

    // A page without a title leaves the task's id as the name.
    title = title.empty() ? sys::IntToStr(id) : CleanTitle(title);

    const std::string target = Field(item, tfTarget);
    if (!IsAutomaticTarget(target) && (target.empty() || target.front() != '/')) {
        // A damaged list can hold a target that is neither a name to come nor a full path: the
        // task cannot say where its file goes, so it fails instead of writing somewhere else.
        SetField(item, tfStatus, std::string(stFailed));
        SetField(item, tfSpeed, "");
        SetField(item, tfRetries, "0");
        SaveTasks();
        EndTransfer(id);
        ReleaseSlot(id);
        StartWaitingTasks(FreeThreads());
        return;
    }

    // From here on the page request is no longer the current one, so this must come after the
    // checks above that depend on it.
    THTTPGet* get = NewRequest(id);
    get->FileName = TempDownloadFile(sys::IntToStr(id));

    if (IsAutomaticTarget(target)) {
        // Four characters mean an extension alone, with SaveFolder as the folder. Otherwise the
        // text is one lead character, the folder and a four-character extension: "{/videos/.flv"
        // has 13 characters, so substr(1, 8) gives "/videos/" and the last four give ".flv".
        const std::string folder =
            target.size() == 4 ? SaveFolder : target.substr(1, target.size() - 5);
        const std::string ext = target.substr(target.size() - 4);
        const std::string dir = sys::IncludeTrailingPathDelimiter(folder);
        title = CleanFileTitle(title);
        // A long title gives way to the extension and the suffixes, so that the name fits.
        std::string suffix;
        // The name is worked out afresh on each call from the current suffix, so the checks below
        // see what the suffixes appended so far have made of it.
        auto name = [&] { return FitFileTitle(title, suffix, ext) + suffix + ext; };
        if (title.empty() || sys::FileExists(dir + name()))
            suffix += TakenSuffix();
        // Another task may have claimed the name before its file exists on disk. This task's own
        // row cannot match, since its target is still the automatic form.
        TListItems* items = L_OnDownFileList->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (Field(items->Item(i), tfTarget) == dir + name())
                suffix += TakenSuffix();
        SetField(item, tfName, name());
        // The full path replaces the automatic target, so a later retry skips this block and keeps
        // the same name.
        SetField(item, tfTarget, dir + name());
    }
    SetField(item, tfReserved, "");
    // A type that needs no conversion is downloaded straight to its target; the others go to the
    // temporary file, which DownloadDone hands to the conversion.
    if (IsDirectType(Field(item, tfType)))
        get->FileName = Field(item, tfTarget);
    sys::ForceDirectories(sys::ExtractFilePath(get->FileName));

    get->URL = ChooseMediaAddress(rest, Field(item, tfType));
    get->OnProgress = [this](TObject* S, int64_t TotalSize, int64_t Readed, int64_t Tag) {
        DownloadProgress(S, TotalSize, Readed, Tag);
    };
    get->OnDoneFile = [this](TObject* S, std::string FileName, int64_t FileSize, int64_t Tag) {
        DownloadDone(S, std::move(FileName), FileSize, Tag);
    };
    get->OnError = [this](TObject* S) { DownloadError(S); };
    // The file's name is settled now: after a crash the task resumes into the same file.
    SaveTasks();
    get->GetFile();
    // Called for each media download, not just for the first, so an override has to accept
    // repeated calls.
    ActivityOn();
}

// ---------------------------------------------------------------------------------------------
// Results

void TDownLoadFrm::DownloadProgress(TObject*, int64_t TotalSize, int64_t Readed, int64_t mtag) {
    TListItem* item = FindTask(mtag);
    if (!item)
        return;
    SetField(item, tfSize, FormatSizeMB(TotalSize));
    SetField(item, tfStatus, std::string(stDownloading));
    SetField(item, tfReaded, sys::IntToStr(Readed));
    // Without a total there is no percentage to show. The size, status and byte count above have
    // been written by the time this throws.
    if (TotalSize <= 0)
        throw std::runtime_error("The server did not say how long the file is");
    SetField(item, tfProgress, sys::IntToStr(RoundPercent(Readed, TotalSize)));
}

void TDownLoadFrm::DownloadDone(TObject* Sender, std::string FileName, int64_t FileSize,
                                int64_t mtag) {
    RetireOnExit retire{[this, Sender] { Retire(Sender); }};
    const int64_t id = mtag;
    TListItem* item = FindTask(id);
    // A superseded request leaves without touching the slot or the transfer, which belong to the
    // newer run by now.
    if (item && !IsCurrentRequest(id, Sender))
        return;
    // Given back before the file is dealt with, so a conversion does not hold a download slot.
    ReleaseSlot(id);
    if (L_OnDownFileList->Items()->Count() == 0) {
        EndTransfer(id);
        return;
    }
    // Starting the next task before ending this transfer keeps FTransfers from becoming empty in
    // between, so ActivityOff is not called while the queue moves on.
    StartWaitingTasks(FreeThreads());
    EndTransfer(id);
    item = FindTask(id);
    if (!item)
        return;
    // Read before it is cleared on the next line. With Resumes at 3, the values 0, 1 and 2 each
    // lead to a retry and 3 does not, which makes four attempts. Clearing it gives a later manual
    // resume the full number again.
    const int r = sys::StrToIntDef(Field(item, tfRetries), 0);
    SetField(item, tfRetries, "0");
    if (FileSize < MinMediaSize) {
        // The site's error answer, not the video: it must not stay as the result, nor be resumed.
        sys::DeleteFile(FileName);
        sys::DeleteFile(FileName + ".ytb");
        if (Settings.Resumes > 0 && r < Settings.Resumes) {
            SetField(item, tfRetries, sys::IntToStr(r + 1));
            SetField(item, tfStatus, std::string(stRetryWait));
            SetField(item, tfSpeed, "");
            // Must be the last step: it waits, and the item may be gone when it returns.
            RestartTask(id);
            return;
        }
        SetField(item, tfStatus, std::string(stInvalidURL));
        SetField(item, tfProgress, "0");
        SetField(item, tfSpeed, "");
        SetField(item, tfDone, "0");
        SaveTasks();
        return;
    }
    sys::DeleteFile(FileName + ".ytb");
    if (IsDirectType(Field(item, tfType))) {
        MarkCompleted(item);
        SetField(item, tfSpeed, "");
        SaveTasks();
    } else {
        SetField(item, tfStatus, std::string(stConverting));
        SetField(item, tfSpeed, "");
        SetField(item, tfProgress, "0");
        StartConversion(FileName, Field(item, tfTarget), sys::LowerCase(Field(item, tfType)), item);
    }
}

void TDownLoadFrm::MarkCompleted(TListItem* Item) {
    // The old status has to be checked before it is overwritten below; that is what keeps a second
    // call from raising the count.
    if (Field(Item, tfStatus) != stCompleted) {
        ++TaskCompleted;
        ShowCompleted();
    }
    SetField(Item, tfDone, "100");
    SetField(Item, tfStatus, std::string(stCompleted));
    SetField(Item, tfProgress, "100");
}

void TDownLoadFrm::DownloadError(TObject* Sender) {
    RetireOnExit retire{[this, Sender] { Retire(Sender); }};
    // The list has been saved by now, and its rows keep the status they had when the window
    // closed.
    if (Closing)
        return;
    auto* get = dynamic_cast<THTTPGet*>(Sender);
    if (!get)
        return;
    const int64_t id = get->mtag;
    // A superseded request is ignored only while its task is still listed. For a removed task the
    // code goes on, so that its transfer and slot are given back.
    if (FindTask(id) && !IsCurrentRequest(id, Sender))
        return;
    EndTransfer(id);
    if (L_OnDownFileList->Items()->Count() == 0) {
        ReleaseSlot(id);
        return;
    }
    if (TListItem* item = FindTask(id)) {
        // An abort arrives here as an error too; the control code tells it from a real failure,
        // which has an empty code and is the one case that is retried or marked failed.
        const std::string code = Field(item, tfControl);
        const int r = sys::StrToIntDef(Field(item, tfRetries), 0);
        SetField(item, tfRetries, "0");
        if (code == ccPaused) {
            SetField(item, tfStatus, std::string(stPause));
            SetField(item, tfControl, "");
            SetField(item, tfSpeed, "");
        } else if (code == ccRequeued) {
            // Returns without releasing a slot, because BalanceDownloads did so before the abort,
            // and the task may hold a new one later.
            SetField(item, tfStatus, std::string(stWaiting));
            SetField(item, tfControl, "");
            return;
        } else if (!code.empty()) {
            // With another control code the status is left as it stands; the slot is still passed
            // on below.
            SetField(item, tfSpeed, "");
        } else if (Settings.Resumes > 0 && r < Settings.Resumes) {
            SetField(item, tfRetries, sys::IntToStr(r + 1));
            SetField(item, tfStatus, std::string(stRetryWait));
            SetField(item, tfSpeed, "");
            // The slot is kept through the wait, so a waiting task does not take this one's place
            // before its retry. RestartTask gives it back if the task was paused or removed
            // meanwhile.
            RestartTask(id);
            return;
        } else {
            SetField(item, tfStatus, std::string(stFailed));
            SetField(item, tfSpeed, "");
            SaveTasks();
        }
    }
    // Reached by paused, failed and removed tasks alike: the slot is freed first, so that
    // FreeThreads counts it for the next waiting task.
    ReleaseSlot(id);
    StartWaitingTasks(FreeThreads());
}

} // namespace tarnwick
