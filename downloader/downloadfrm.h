#pragma once
// Tarnwick's main window. Its list holds the tasks (an item per task, see tasks.h); beside it the
// unit keeps the counters, the folders and the settings read at start. The scheduler starts
// "Waiting" tasks, oldest first, up to the "Threads" setting; each start fetches the task's watch
// page, whose handler names the file, picks the stream and starts the media download; the result
// handlers retry, pause, re-queue or finish the task.
#include "downloader/httpget.h"
#include "downloader/settings.h"
#include "downloader/tasks.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/listview.h"
#include "platform/controls/statusbar.h"
#include "platform/controls/toolbar.h"
#include "platform/vcl/appevnts.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/timers.h"
#include "platform/win/desktop.h"
#include "skin/kvodlg.h"
#include "skin/kvoform.h"
#include "skin/kvolistview.h"
#include "skin/kvomainmenu.h"
#include "skin/kvopopupmenu.h"
#include "skin/kvostatusbar.h"
#include "skin/kvotoolbar.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vcl {
class TIniFile;
class TImageList;
} // namespace vcl
namespace skin {
class TkvoBuiltInFileTheme;
}

namespace convert {
class TCustomAVProbe;
} // namespace convert
namespace kodrin {
class TKodrin;
struct TInputOptions;
struct TOutputOptions;
} // namespace kodrin

namespace tarnwick {

// The option records a finished download is converted with: the defaults, the preset of the
// output type (its name lower-cased, as the list keeps it) and the fields every conversion gets,
// the input's from the probe that opened it.
void ConversionOptions(convert::TCustomAVProbe& AProbe, const std::string& ATarget,
                       const std::string& ATypeName, kodrin::TInputOptions& AIn,
                       kodrin::TOutputOptions& AOut);

class TSystemSetFrm;
class TOpenPathFrm;

// The scheme and host of the video site, before "/watch?v=".
inline constexpr const char* SiteAddress = "http://www.youtube.com";

class TDownLoadFrm : public vcl::TForm {
public:
    explicit TDownLoadFrm(vcl::TComponent* AOwner);
    ~TDownLoadFrm() override;

    // Components. The skinned frame holds the title bar, the menu bar and the other controls.
    skin::TkvoForm* kvoForm1 = nullptr;
    skin::TkvoListView* L_OnDownFileList = nullptr;
    skin::TkvoStatusBar* StatusBar1 = nullptr;
    // The Play warning, and the OK/NO question whose text is set before each use.
    skin::TkvoMessageDialog* kvoMessageDialog1 = nullptr;
    skin::TkvoMessageDialog* kvoMessageDialog2 = nullptr;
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
    void VideoPageDone(vcl::TObject* Sender, std::string Result, int64_t mtag);
    void DownloadProgress(vcl::TObject* Sender, int64_t TotalSize, int64_t Readed, int64_t mtag);
    void DownloadDone(vcl::TObject* Sender, std::string FileName, int64_t FileSize, int64_t mtag);
    void DownloadError(vcl::TObject* Sender);

    // The start picture gives way to the list.
    void SwitchToList();
    bool ListShown() const { return FListShown; }
    // Saves the task list, whole and at once; false when it could not be written. Besides the
    // close, a task's addition, the start of its download (its file's name is settled) and its
    // end ("Completed", "Failed", "Invalid URL") save it, so that a crash loses none of them.
    bool SaveTasks();
    // Each THTTPGet of the form whose mtag is the task's id (one of the ids) is aborted.
    void AbortTask(int64_t Id);
    void AbortTasks(const std::unordered_set<int64_t>& Ids);

    std::string TaskListFile() const { return WorkFolder + TaskListFileName; }
    // Where a task of a converted type is downloaded before its conversion.
    std::string TempDownloadFile(const std::string& Id) const { return WorkFolder + Id + ".flv"; }
    // The warning with the buttons "OK" (1) and "NO" (2) that the close and Clear questions use.
    int AskOkNo(const std::string& Text);

    // The task list: painting, the one-second timer, the pop-up menu and the commands
    vcl::TTimer* Timer1 = nullptr;                // speed and elapsed time, every second
    skin::TkvoPopupMenu* kvoPopupMenu2 = nullptr; // the list's pop-up menu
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
    skin::TkvoPopupMenu* kvoPopupMenu1 = nullptr;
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
    // The tasks' temporary download files, their part files and the targets' part files.
    void DeleteTaskFiles(const std::vector<vcl::TListItem*>& Items);

public:
    // Life cycle: start picture, tool bar, menus, tray, clipboard, timers and closing
    vcl::TImage* Image1 = nullptr; // the start picture, until the list is used
    skin::TkvoToolBar* kvoToolBar1 = nullptr;
    vcl::TToolButton* ToolButton2 = nullptr;  // "Add      "
    vcl::TToolButton* ToolButton3 = nullptr;  // "Play"
    vcl::TToolButton* ToolButton9 = nullptr;  // "Open"
    vcl::TToolButton* ToolButton10 = nullptr; // "Options"
    vcl::TToolButton* ToolButton11 = nullptr; // "About"
    vcl::TToolButton* ToolButton12 = nullptr; // "Update", hidden
    vcl::TImageList* ToolImages = nullptr;
    skin::TkvoMainMenu* kvoMainMenu1 = nullptr; // shown by kvoForm1's menu bar
    vcl::TMenuItem* MainGetNewVideo = nullptr;
    vcl::TMenuItem* MainRemoveSelected = nullptr; // hidden: the task list's ToolButton8Click
    vcl::TMenuItem* MainClear = nullptr;          // hidden: Clear1Click
    vcl::TMenuItem* MainExit = nullptr;
    vcl::TMenuItem* MainOpenYoutube = nullptr;
    vcl::TMenuItem* MainOpenDefaultFolder = nullptr;
    vcl::TMenuItem* MainTips = nullptr;
    vcl::TMenuItem* MainPauseSelected = nullptr;  // Pause1Click
    vcl::TMenuItem* MainPauseAll = nullptr;       // PauseAll2Click
    vcl::TMenuItem* MainResumeSelected = nullptr; // Converter1Click
    vcl::TMenuItem* MainResumeAll = nullptr;      // ResumeAll2Click
    vcl::TMenuItem* MainClearList = nullptr;      // Clear1Click
    vcl::TMenuItem* MainOptions = nullptr;
    vcl::TMenuItem* MainUserManual = nullptr;
    vcl::TMenuItem* MainOurHomepage = nullptr;
    vcl::TMenuItem* MainFeedback = nullptr;
    vcl::TMenuItem* MainErrorURLReport = nullptr;
    vcl::TMenuItem* MainAbout = nullptr;
    vcl::TPopupMenu* StatePopupMenu = nullptr;
    vcl::TMenuItem* TrayOpenHide = nullptr;
    vcl::TMenuItem* TrayGetNewVideo = nullptr;
    vcl::TMenuItem* TraySettings = nullptr;
    vcl::TMenuItem* TrayHelp = nullptr;
    vcl::TMenuItem* TrayAbout = nullptr;
    vcl::TMenuItem* TrayExit = nullptr;
    std::unique_ptr<win::StatusIcon> CTIcon1; // hint "Tarnwick", minimise to tray
    vcl::TTimer* Timer2 = nullptr;            // shows the main window from the tray
    vcl::TTimer* Timer3 = nullptr;            // minimises after start ("Mini")
    vcl::TTimer* Timer4 = nullptr;            // the tips window after start
    win::HWND NextClipboardViewer = nullptr;

    void Image1Click(vcl::TObject* Sender);
    void N_ShowMainFrmClick(vcl::TObject* Sender);
    void ToolButton2Click(vcl::TObject* Sender);
    void ToolButton10Click(vcl::TObject* Sender);
    void ToolButton9Click(vcl::TObject* Sender);
    void About2Click(vcl::TObject* Sender);
    void ips1Click(vcl::TObject* Sender);
    void jjj1Click(vcl::TObject* Sender);
    void help1Click(vcl::TObject* Sender);
    void OurHomepage1Click(vcl::TObject* Sender);
    void OnlineFeedback1Click(vcl::TObject* Sender);
    void N_CloseSystemClick(vcl::TObject* Sender);
    void Timer2Timer(vcl::TObject* Sender);
    void Timer3Timer(vcl::TObject* Sender);
    void Timer4Timer(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    // Opens a web address in the browser.
    void OpenURL(const std::string& Address);
    // The window is shown from the tray, or hidden to it.
    void ShowMainForm();
    void HideMainForm();
    // The add dialog: an open one goes into the topmost band; otherwise a new one shows, modal or
    // modeless. A non-empty Text fills its address field.
    virtual void OpenAddDialog(const std::string& Text, bool Modeless);
    // The shell's "open" of a file, folder or address; false when it could not be started.
    virtual bool ShellOpen(const std::string& Target);
    void WndProc(vcl::TMessage& Message) override;

private:
    void CreateLifeParts();
    void CreateToolImages();
    void WMDrawClipboard(vcl::TMessage& Message);
    void WMChangeCBChain(vcl::TMessage& Message);
    vcl::TApplicationEvents* FAppEvents = nullptr;
    std::unique_ptr<vcl::TBitmap> FTrayPicture;

public:
    // Conversion of the converted types (downloadfrm_convert.cpp). The component's events arrive
    // on its workers; what they change is carried out on the main thread, in their order.
    kodrin::TKodrin* myKodrin = nullptr;
    // Where the conversion libraries are loaded from.
    static std::string LibraryFolder();
    void StartConversion(const std::string& FileName, const std::string& Target,
                         const std::string& TypeName, vcl::TListItem* Item);
    void myKodrinProgress(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration,
                          float AQuality, float ABitRate, int64_t ACurrentSize,
                          int ATotalOutputDuration);
    void myKodrinTerminate(int AIndex, bool AFinished, bool AException,
                           const std::string& AMessage);

private:
    void CreateConvertParts();
    // Closing detaches the events first; Clear stops and clears the conversions.
    void DetachAndStopConversions();
    void StopAndClearConversions();
    // Stops every conversion; one stopped before its end leaves no file under its target's name.
    void StopConversions();
    // Runs a change of the conversion events on the main thread, unless the conversions it
    // belongs to were cleared meanwhile or the window has gone.
    void QueueConversionChange(std::function<void()> Change);
    // The task whose control code is the conversion's index, or null.
    vcl::TListItem* ConversionTask(int AIndex) const;
    // The task's conversion failed, or could not start: "Failed", its download kept.
    void ConversionFailed(vcl::TListItem* Item);
    std::shared_ptr<std::atomic<int>> FConversionGeneration;

protected:
    void FormCreate(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    // Called when the first request is in flight, and when none is left.
    virtual void ActivityOn();
    virtual void ActivityOff();

public:
    // The other windows: the embedded skin every window takes, the drop window made at start,
    // the options, tips, about and sign-in windows the commands open.
    skin::TkvoBuiltInFileTheme* kvoBuiltInFileTheme1 = nullptr;
    // The options dialog and the folder chooser, made when first asked for (not at start, which
    // they would slow) and kept, owned by the main window.
    TSystemSetFrm* OptionsWindow();
    TOpenPathFrm* FolderChooser();
    // Shows a new sign-in window on SignInURL, modally.
    virtual void ShowSignInWindow();

private:
    void CreateSkin();
    void CreateMessageDialogs();
    void CreateDropWindow();
    // The drop window's mark moves while downloads run, and rests when none does.
    void DropWindowActivity(bool On);
    // "Top" and "Left" of the drop window, when there is one.
    void SaveDropWindowPlace();
    // The drop window goes with the main window.
    void FreeDropWindow();

    // A new list item for the task, found by FindTask from now on.
    vcl::TListItem* AddTaskItem(const std::string& Id);
    void NewTask(const std::string& Name, const std::string& TypeName, const std::string& URL,
                 const std::string& Target);
    void SendAddress(const std::string& Address);
    void StartTask(vcl::TListItem* Item);
    void PageRequest(vcl::TListItem* Item);
    // Each request of a task gets a serial; only the task's newest request may act on it.
    THTTPGet* NewRequest(int64_t Id);
    bool IsCurrentRequest(int64_t Id, vcl::TObject* Getter) const;
    // The serial of the task's newest request, 0 before its first.
    intptr_t CurrentRequest(int64_t Id) const;
    void ShowCompleted();
    // The task is "Completed" (counted once) with its progress at 100.
    void MarkCompleted(vcl::TListItem* Item);
    // A task holds at most one scheduler slot and gives it back once.
    void TakeSlot(int64_t Id);
    void ReleaseSlot(int64_t Id);
    void BeginTransfer(int64_t Id);
    void EndTransfer(int64_t Id);
    // Frees a getter whose request has ended, once its handler has returned.
    void Retire(vcl::TObject* Getter);
    int FreeThreads() const { return Settings.Threads - RunningTasks(); }

    // The list's items by task id, kept in step with the list: items enter through AddTaskItem
    // and leave through the list's deletion notification.
    std::unordered_map<int64_t, vcl::TListItem*> FTaskIndex;
    std::set<int64_t> FSlots;
    std::set<int64_t> FTransfers;
    std::map<int64_t, intptr_t> FCurrentRequest;
    intptr_t FRequestSerial = 0;
    bool FListShown = false;
};

} // namespace tarnwick
