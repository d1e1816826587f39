#pragma once
// Tarnwick's main window. Its list holds the tasks (an item per task, see tasks.h); beside it the
// unit keeps the counters, the folders and the settings read at start. The scheduler starts
// "Waiting" tasks, oldest first, up to the "Threads" setting; each start fetches the task's watch
// page, whose handler names the file, picks the stream and starts the media download; the result
// handlers retry, pause, re-queue or finish the task.
#include "downloader/httpget.h"
#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "platform/controls/listview.h"
#include "platform/controls/statusbar.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vcl {
class TIniFile;
}

namespace tarnwick {

// The scheme and host of the video site, before "/watch?v=".
inline constexpr const char* SiteAddress = "http://www.youtube.com";

class TDownLoadFrm : public vcl::TForm {
public:
    explicit TDownLoadFrm(vcl::TComponent* AOwner);
    ~TDownLoadFrm() override;

    // Components.
    vcl::TListView* L_OnDownFileList = nullptr;
    vcl::TStatusBar* StatusBar1 = nullptr;
    vcl::TTimer* Timer5 = nullptr; // rebalancing after the options changed
    THTTPGet* HTTPGet1 = nullptr;  // the form's own getter: the address of each added task

    // The unit's state beside the list.
    int TaskTotal = 0;
    int TaskCompleted = 0;
    int RunningTasks() const { return static_cast<int>(FSlots.size()); }
    int ActiveTransfers() const { return static_cast<int>(FTransfers.size()); }
    int64_t LastTaskId = FirstTaskBase;
    std::string WorkFolder;
    std::string SaveFolder;
    std::string CurrentTypeName;
    std::string PendingSilentURL;
    std::string SignInURL;
    bool ClipboardPaused = false;
    bool Closing = false;
    bool Rebalancing = false;
    // The settings read at start (the options dialog changes some of them later).
    TSettings Settings;

    // Tasks.
    vcl::TListItem* FindTask(int64_t Id) const;
    static int64_t TaskId(const vcl::TListItem* Item);
    static std::string Field(const vcl::TListItem* Item, int Index);
    static void SetField(vcl::TListItem* Item, int Index, const std::string& Value);

    // The scheduler.
    void StartWaitingTasks(int n);
    void BalanceDownloads();
    void Timer5Timer(vcl::TObject* Sender);
    void RestartTask(int64_t Id);

    // The entry points of new tasks: from the add dialog's address and target, silent (the
    // address in PendingSilentURL, the "SType" type), and from the parser window.
    void AddFromDialog(const std::string& Address, const std::string& Target);
    void kvotempButton2Click(vcl::TObject* Sender);
    void AddVideoTask(const std::string& Title, const std::string& VideoId,
                      const std::string& Target, const std::string& TypeName,
                      const std::string& Ext);

    // The request handlers.
    void VideoPageDone(vcl::TObject* Sender, std::string Result, int32_t mtag);
    void DownloadProgress(vcl::TObject* Sender, int64_t TotalSize, int64_t Readed, int32_t mtag);
    void DownloadDone(vcl::TObject* Sender, std::string FileName, int64_t FileSize, int32_t mtag);
    void DownloadError(vcl::TObject* Sender);

    // The start picture gives way to the list.
    void SwitchToList();
    bool ListShown() const { return FListShown; }
    // Saves the task list; false when it could not be written.
    bool SaveTasks();
    // Each THTTPGet of the form whose mtag is the task's id is aborted.
    void AbortTask(int64_t Id);

    std::string TaskListFile() const { return WorkFolder + TaskListFileName; }

    // The task list: painting, the one-second timer, the pop-up menu and the commands
    vcl::TTimer* Timer1 = nullptr;            // speed and elapsed time, every second
    vcl::TPopupMenu* kvoPopupMenu2 = nullptr; // the list's pop-up menu
    vcl::TMenuItem* FindTarget1 = nullptr;
    vcl::TMenuItem* Open1 = nullptr;
    vcl::TMenuItem* CopyOriginalURL1 = nullptr;
    vcl::TMenuItem* N7 = nullptr;
    vcl::TMenuItem* Pause1 = nullptr;
    vcl::TMenuItem* PauseAll2 = nullptr;
    vcl::TMenuItem* Converter1 = nullptr;
    vcl::TMenuItem* ResumeAll2 = nullptr;
    vcl::TMenuItem* N6 = nullptr;
    vcl::TMenuItem* Remove1 = nullptr;
    vcl::TMenuItem* Clear3 = nullptr;
    // A second menu with the same commands; no control shows it.
    vcl::TPopupMenu* kvoPopupMenu1 = nullptr;
    vcl::TMenuItem* PauseSelected1 = nullptr;
    vcl::TMenuItem* ResumeSelected1 = nullptr;
    vcl::TMenuItem* PauseAllDownloads1 = nullptr;
    vcl::TMenuItem* ResumeAllDownloads1 = nullptr;
    vcl::TMenuItem* RemoveSelected1 = nullptr;
    vcl::TMenuItem* ClearList1 = nullptr;

    void kvotempL_OnDownFileListCustomDrawItem(vcl::TCustomListView* Sender, vcl::TListItem* Item,
                                               vcl::TCustomDrawState State, bool& DefaultDraw);
    void Timer1Timer(vcl::TObject* Sender);
    void kvotempkvoPopupMenu2Popup(vcl::TObject* Sender);
    void Pause1Click(vcl::TObject* Sender);
    void PauseAll2Click(vcl::TObject* Sender);
    void Converter1Click(vcl::TObject* Sender);
    void ResumeAll2Click(vcl::TObject* Sender);
    void ToolButton8Click(vcl::TObject* Sender);
    void Clear1Click(vcl::TObject* Sender);
    void Open1Click(vcl::TObject* Sender);
    void L_OnDownFileListDblClick(vcl::TObject* Sender);
    void FindTarget1Click(vcl::TObject* Sender);
    void CopyOriginalURL1Click(vcl::TObject* Sender);
    // The player beside the running program, started on the file.
    static std::string PlayerPath();
    static void StartPlayer(const std::string& FileName);

private:
    // The task list's timer, pop-up menus and list bindings.
    void CreateTaskListParts();
    // Pause and resume of one task; the selected tasks, last index first.
    bool PauseTask(vcl::TListItem* Item);
    void ResumeTask(vcl::TListItem* Item);
    std::vector<vcl::TListItem*> SelectedTasks() const;
    // The task's temporary download file, its part file and the target's part file.
    void DeleteTaskFiles(vcl::TListItem* Item);

protected:
    void FormCreate(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    // Called when the first request is in flight, and when none is left.
    virtual void ActivityOn();
    virtual void ActivityOff();

private:
    void NewTask(const std::string& Name, const std::string& TypeName, const std::string& URL,
                 const std::string& Target);
    void SendAddress(const std::string& Address);
    void StartTask(vcl::TListItem* Item);
    void PageRequest(vcl::TListItem* Item);
    // Each request of a task gets a serial; only the task's newest request may act on it.
    THTTPGet* NewRequest(int64_t Id);
    bool IsCurrentRequest(int64_t Id, vcl::TObject* Getter) const;
    void ShowCompleted();
    // A task holds at most one scheduler slot and gives it back once.
    void TakeSlot(int64_t Id);
    void ReleaseSlot(int64_t Id);
    void BeginTransfer(int64_t Id);
    void EndTransfer(int64_t Id);
    // Frees a getter whose request has ended, once its handler has returned.
    void Retire(vcl::TObject* Getter);
    int FreeThreads() const { return Settings.Threads - RunningTasks(); }

    std::set<int64_t> FSlots;
    std::set<int64_t> FTransfers;
    std::map<int64_t, intptr_t> FCurrentRequest;
    intptr_t FRequestSerial = 0;
    bool FListShown = false;
};

} // namespace tarnwick
