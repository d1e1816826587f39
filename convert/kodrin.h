#pragma once
// The conversion component. An application loads the libraries, adds a task per input file,
// gives each its output file and options, and starts the tasks on worker threads (several at
// once) or one after another on the calling thread. The engine's callbacks become six events
// whose first argument is the task's index; the log, progress and terminate events are
// serialised under one lock, and a task that ends starts the next queued one.
//
// Stopping never holds the task list's lock while it waits for a worker, and a task is freed
// only once its worker has left the terminate event: a worker that is dispatching a log line or
// reporting its end never waits for a stop that waits for it.
#include "convert/avprobe.h"
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_logger.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kodrin {

using convert::TConvertPriority;
using convert::THookAction;

enum TLogLevel { llQuiet, llError, llInfo, llDebug, llAll };

// The per-input options given to AddTask.
struct TInputOptions {
    std::string FileName;
    std::string ForceFormat;
    int StartTime = -1; // ms
    int64_t StartTimeUS = -1;
    int ProgramID = -1;
    std::string ExtOptions; // "name=value" lines
};

// The output's recording time stamp and metadata.
struct TStreamInfo {
    // Local date and time (days since 1899-12-30): negative none, 0 the moment of applying.
    double TimeStamp = -1.0;
    int Year = -1;
    int Track = -1;
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// The per-output options given to SetOutputFile; -1 and empty leave the converter's setting.
struct TOutputOptions {
    std::string FileName;
    std::string FileExt; // the application's own; not read here
    std::string ForceFormat;
    int PacketSize = -1;
    int MuxRate = -1;
    float MuxDelay = -1.0f;   // s
    float MuxPreload = -1.0f; // s
    std::string AudioCodec;
    bool DisableAudio = false;
    int AudioVolume = -1;
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitrate = -1;
    int AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int AudioSyncMethod = 0;
    std::string AudioTag;
    std::string VideoCodec;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string AspectRatio;
    int CropTop = -1;
    int CropBottom = -1;
    int CropLeft = -1;
    int CropRight = -1;
    int PadTop = -1;
    int PadBottom = -1;
    int PadLeft = -1;
    int PadRight = -1;
    vcl::TColor PadColor = 0;
    int GOPSize = -1;
    int VideoBitrate = -1;
    int VideoMaxRate = -1;
    int VideoMinRate = -1;
    int VideoBitrateTolerance = -1;
    int VideoBufSize = -1;
    int VideoSyncMethod = -1;
    std::string VideoTag;
    std::string VideoFilters;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool CopyTimestamps = false;
    int StartTime = -1; // ms
    int64_t StartTimeUS = -1;
    int RecordingTime = -1; // ms
    int64_t RecordingTimeUS = -1;
    TStreamInfo Info;
    int Target = 0;      // 1 vcd, 2 svcd, 3 dvd
    int TargetNorm = 0;  // 0 auto, 1 pal, 2 ntsc
    int DefaultNorm = 1; // 1 pal, other ntsc
    bool CustomHook = false;
    bool BeforeHook = false;
    std::string HookRanges; // "start-end" in ms, ranges separated by ","
    bool Join = false;
    std::string ExtOptions; // "name=value" lines
};

void InitInputOptions(TInputOptions& AOptions);
void InitOutputOptions(TOutputOptions& AOptions);

// The lines of an ExtOptions text as (name, value) pairs, in text order.
std::vector<std::pair<std::string, std::string>> ExtOptionLines(const std::string& AText);
// The ranges of a HookRanges text in µs, sorted by their end.
std::vector<convert::THookRange> ParseHookRanges(const std::string& AText);
// A local date and time as Unix seconds.
int64_t LocalDateTimeToUnix(double ADateTime);

// The component's events: the task's index instead of a sender (-1: none, or every task ended).
using TBeforeHookEvent = std::function<void(int AIndex, int64_t APTS, THookAction& AHookAction)>;
using TCustomHookEvent = std::function<void(int AIndex, vcl::TBitmap* ABitmap, int AFrameNumber,
                                            int64_t APTS, bool& AUpdate, bool& AStopHook)>;
using TLogEvent = std::function<void(int AIndex, TLogLevel ALogLevel, const std::string& AMsg)>;
using TPreviewBitmapEvent =
    std::function<void(int AIndex, vcl::TBitmap* ABitmap, int AFrameNumber, int64_t APTS)>;
using TProgressEvent =
    std::function<void(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration, float AQuality,
                       float ABitRate, int64_t ACurrentSize, int ATotalOutputDuration)>;
using TTerminateEvent =
    std::function<void(int AIndex, bool AFinished, bool AException, const std::string& AMessage)>;

class TCustomKodrin;

// One task: an engine with one input and one output.
class TFFmpeg : public convert::TCustomFFmpeg {
public:
    TFFmpeg();
    ~TFFmpeg() override;

    std::atomic<int> Index{-1};
    std::atomic<sys::ThreadId> ThreadID{0};
    TInputOptions InputOptions;
    TOutputOptions OutputOptions;
    std::unique_ptr<convert::TAVProbe> AVProbe;

private:
    friend class TCustomKodrin;
    friend class TFFmpegList;
    // Under the component's Lock: the run the task belongs to, whether it reported its end, and
    // whether it left the list before it did.
    uint64_t FRun = 0;
    bool FReported = false;
    bool FRemoved = false;
    // A stop has dealt with the task: it does not start after that.
    bool FStopped = false;
    // Under the component's worker lock: a start is under way or its thread has not yet left
    // the terminate event; the start keeps the task alive until then.
    std::atomic<bool> FWorkerActive{false};
    std::shared_ptr<TFFmpeg> FKeepAlive;
};

// The tasks. The lock is held only for the moment of a look-up or change, never while a task
// is stopped or freed.
class TFFmpegList : public vcl::TObject {
public:
    ~TFFmpegList() override;

    // Raises vcl::EListError outside the list.
    TFFmpeg* GetItem(int AIndex) const;
    std::shared_ptr<TFFmpeg> Item(int AIndex) const;
    // The first task run by that thread whose worker has not left it yet, or null.
    std::shared_ptr<TFFmpeg> FindByThreadID(sys::ThreadId AThreadID) const;
    int GetCount() const { return FCount.load(); }
    int Add(std::shared_ptr<TFFmpeg> ATask);
    std::vector<std::shared_ptr<TFFmpeg>> Snapshot() const;
    // Frees the task at the position (a running one is stopped first) and renumbers the tasks
    // after it.
    void Delete(int AIndex);
    // Frees every task, running ones stopped first.
    void Clear();
    // Takes the task out and renumbers the tasks after it; the caller frees it.
    std::shared_ptr<TFFmpeg> Extract(const std::shared_ptr<TFFmpeg>& ATask);
    std::vector<std::shared_ptr<TFFmpeg>> ExtractAll();
    void SetPreview(bool AValue);
    void SetPreviewBitmap(bool AValue);

private:
    void SetPreviewBit(int ABit, bool AValue);
    mutable std::mutex FLock;
    std::vector<std::shared_ptr<TFFmpeg>> FItems;
    std::atomic<int> FCount{0};
};

class TCustomKodrin : public vcl::TComponent, public convert::TLogListener {
public:
    explicit TCustomKodrin(vcl::TComponent* AOwner);
    ~TCustomKodrin() override;

    std::string About;
    static constexpr const char* Version = "2.4";

    bool LoadAVLib(const std::string& APath);
    int AddTask(const std::string& AFileName, TInputOptions* AOptions);
    bool SetOutputFile(int AIndex, const std::string& AFileName, TOutputOptions* AOptions);
    void RemoveTask(int AIndex);
    void ClearTasks();
    void StartConvert(int ACount);
    void StopConvert();
    void StartNext();
    void StartTask(int AIndex);
    void ClearLog();
    void LogNotify(sys::ThreadId AThreadID, int ALevel, const std::string& AMsg) override;
    // Every task of the list has reported its end and its worker has left it.
    bool TasksEnded() const;
    // Every task of the list has reported its end; the worker of the last one may still be on its
    // way out of the report (ClearTasks waits for it).
    bool TasksReported() const;

    TLogLevel GetLogLevel() const { return FLogLevel; }
    void SetLogLevel(TLogLevel AValue);
    bool GetPreview() const { return FPreview; }
    void SetPreview(bool AValue);
    bool GetPreviewBitmap() const { return FPreviewBitmap; }
    void SetPreviewBitmap(bool AValue);
    int GetProgressInterval() const { return FProgressInterval; }
    void SetProgressInterval(int AValue) { FProgressInterval = AValue <= 100 ? 100 : AValue; }
    TConvertPriority ThreadPriority = vcl::tpNormal;

    std::string LastErrMsg;
    std::unique_ptr<convert::TAVProbe> AVProbe;
    TFFmpegList Tasks;
    // Serialises the log, progress and terminate events and guards the counters.
    mutable std::recursive_mutex Lock;
    int NextIndex = -1;
    bool Threaded = false;
    int FinishedCount = 0;
    int PendingCount = 0;
    // The last preview frame on its way to the main thread.
    int PreviewIndex = -1;
    vcl::TBitmap* PreviewBitmapFrame = nullptr;
    int PreviewFrameNumber = 0;
    int64_t PreviewPTS = 0;

protected:
    virtual void DoBeforeHook(vcl::TObject* Sender, int64_t APTS, THookAction& AHookAction);
    virtual void DoCustomHook(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int AFrameNumber,
                              int64_t APTS, bool& AUpdate, bool& AStopHook);
    virtual void DoLog(vcl::TObject* Sender, int ALevel, const std::string& AMsg);
    virtual void DoPreviewBitmap(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int AFrameNumber,
                                 int64_t APTS);
    virtual void DoProgress(vcl::TObject* Sender, int AFrameNumber, int AFPS, int ACurrentDuration,
                            float AQuality, float ABitRate, int64_t ACurrentSize,
                            int ATotalOutputDuration);
    virtual void DoTerminate(vcl::TObject* Sender);

    std::atomic<TLogLevel> FLogLevel{llInfo};
    bool FPreview = false;
    bool FPreviewBitmap = false;
    std::atomic<int> FProgressInterval{500};

public:
    TBeforeHookEvent OnBeforeHook;
    TCustomHookEvent OnCustomHook;
    TLogEvent OnLog;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;

private:
    void ApplyInputOptions(TFFmpeg& ATask);
    void ApplyOutputOptions(TFFmpeg& ATask);
    // Stops the tasks (running ones end, never started ones report their end) and waits until
    // their workers have left the terminate event.
    void StopTasks(const std::vector<std::shared_ptr<TFFmpeg>>& ATasks, bool AReportUnstarted);
    void WaitForWorker(TFFmpeg& ATask);
    void WorkerLeft(TFFmpeg& ATask);
    // The task's start is over without a conversion (passed over, or refused).
    void StartAbandoned(TFFmpeg& ATask);

    std::mutex FWorkersLock;
    int FActiveWorkers = 0;
    std::vector<std::shared_ptr<sys::ThreadQueue>> FWorkerWaiters;
    // Under Lock: the current run, its tasks and whether its end was reported.
    uint64_t FRun = 0;
    int FRunSize = 0;
    bool FRunEnded = false;
};

// The component as applications place it.
class TKodrin : public TCustomKodrin {
public:
    using TCustomKodrin::TCustomKodrin;
};

} // namespace kodrin
