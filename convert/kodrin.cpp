/*
 * Turns a list of input files into conversions that run on worker threads or on the calling
 * thread, and reports them to the application by task index. AddTask opens an input and hooks the
 * engine's callbacks, SetOutputFile applies the options and opens the output, and StartConvert
 * opens a run whose tasks StartNext takes in list order. A threaded task that ends comes back
 * through DoTerminate, which starts the next one and closes the run. Lock guards the counters and
 * the run state, FWorkersLock the active workers; where both are needed, Lock is taken first.
 */
#include "convert/kodrin.h"

#include "convert/ffmpeg_loader.h"
#include "platform/core/clock.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

namespace kodrin {

namespace {

// How deep the calling thread is inside events raised under a component's Lock. A stop called
// from such a handler cannot wait for another worker: that worker needs the Lock to report.
thread_local int tlsEventDepth = 0;

// Counts the thread into an event for the length of a block, so an exception from a handler still
// counts it out. It is a counter because a handler can set off another event on the same thread
// through the recursive Lock. A copy would count out twice, hence the deleted copies.
struct EventScope {
    EventScope() { ++tlsEventDepth; }
    ~EventScope() { --tlsEventDepth; }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
};

// Turns "\r\n" and a lone "\r" into "\n", so "a\r\nb\rc" becomes "a\nb\nc". Skipping the "\n"
// after a "\r" keeps one break from becoming two and yielding an empty line.
std::string NormaliseLineBreaks(const std::string& AText) {
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            out += '\n';
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else {
            out += AText[i];
        }
    }
    return out;
}

// These names are held back from the first pass over ExtOptions; SetOutputFile applies them once
// the output is open.
bool IsNewStreamLine(const std::string& AName) {
    return AName == "newvideo" || AName == "newaudio" || AName == "newsubtitle";
}

// Each call handles one half of the lines: false takes the ordinary options, true the new-stream
// lines. Input options get the first pass alone, so new-stream lines in them have no effect.
void ApplyExtOptions(convert::TCustomFFmpeg& AEngine, const std::string& AText, bool ASecondPass) {
    for (const auto& [name, value] : ExtOptionLines(AText))
        if (IsNewStreamLine(name) == ASecondPass)
            AEngine.ParseOption(name, value);
}

// Gives -1 for an empty or non-numeric text, which ParseHookRanges relies on to drop incomplete
// ranges.
int64_t ReadMS(const std::string& AText) {
    int64_t v;
    return sys::TryStrToInt64(sys::Trim(AText), v) ? v : -1;
}

std::string Flag(bool AValue) {
    return AValue ? "1" : "0";
}

std::string Num(int64_t AValue) {
    return std::to_string(AValue);
}

// The inverse of the int(level) - 1 that is handed to the engine: -1 gives llQuiet, 0 llError, 1
// llInfo, 2 llDebug, and 3 or more llAll.
TLogLevel MapLevel(int ALevel) {
    if (ALevel < 0)
        return llQuiet;
    if (ALevel >= 3)
        return llAll;
    return TLogLevel(ALevel + 1);
}

} // namespace

void InitInputOptions(TInputOptions& AOptions) {
    AOptions = TInputOptions();
}

void InitOutputOptions(TOutputOptions& AOptions) {
    AOptions = TOutputOptions();
}

// Splits each line at its first "=", so "vfilters=scale=320:240" gives ("vfilters",
// "scale=320:240"), and a line without "=" gets an empty value. The text is trimmed as a whole,
// not line by line; a blank line in the middle yields a pair of empty strings.
std::vector<std::pair<std::string, std::string>> ExtOptionLines(const std::string& AText) {
    std::vector<std::pair<std::string, std::string>> lines;
    const std::string text = NormaliseLineBreaks(sys::Trim(AText));
    if (text.empty())
        return lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            lines.emplace_back(line, "");
        else
            lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// "1000-2000, 500-800" gives {500000, 800000} and then {1000000, 2000000}. A missing start reads
// as -1 ms, so "-2000" is kept and begins just before zero, while a single number such as "1500"
// has no end and is dropped.
std::vector<convert::THookRange> ParseHookRanges(const std::string& AText) {
    std::vector<convert::THookRange> ranges;
    const std::string text = sys::Trim(AText);
    if (text.empty())
        return ranges;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(',', start);
        const std::string item = sys::Trim(text.substr(start, end - start));
        const size_t dash = item.find('-');
        const int64_t from = ReadMS(item.substr(0, dash));
        const int64_t to = dash == std::string::npos ? -1 : ReadMS(item.substr(dash + 1));
        // Each read as ms, then made µs.
        const convert::THookRange range{from * 1000, to * 1000};
        // The second test is needed for an item such as "-", where both ends read as -1 and the
        // first test alone would pass.
        if (range.EndUS >= range.StartUS && range.EndUS >= 0)
            ranges.push_back(range);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Ranges with the same end keep their order in the text.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto& a, const auto& b) { return a.EndUS < b.EndUS; });
    return ranges;
}

// 25569 is the day number of 1970-01-01 counted from 1899-12-30, and a day has 86400 seconds. With
// the zone one hour ahead of UTC, 25569.5 (noon) gives 43200 - 3600 = 39600.
int64_t LocalDateTimeToUnix(double ADateTime) {
    // The zone's offset at that moment, in days.
    const time_t approx = time_t(std::llround((ADateTime - 25569.0) * 86400.0));
    struct tm local {};
    localtime_r(&approx, &local);
    const double offsetDays = double(local.tm_gmtoff) / 86400.0;
    // Halves to even, as the default rounding mode does.
    return int64_t(std::nearbyint((ADateTime - 25569.0 - offsetDays) * 86400.0));
}

// ---------------------------------------------------------------------------------------------
// Tasks

TFFmpeg::TFFmpeg() : AVProbe(std::make_unique<convert::TAVProbe>()) {
    AVProbe->Init();
}

// The probe goes first; an input it is attached to stays open for the engine.
TFFmpeg::~TFFmpeg() {
    AVProbe.reset();
}

TFFmpegList::~TFFmpegList() {
    Clear();
}

// The shared pointer is copied under the lock, so the caller's task stays alive even if another
// thread takes it out of the list right afterwards.
std::shared_ptr<TFFmpeg> TFFmpegList::Item(int AIndex) const {
    std::lock_guard lock(FLock);
    if (AIndex < 0 || AIndex >= int(FItems.size()))
        throw vcl::EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
    return FItems[AIndex];
}

// The raw pointer keeps nothing alive: it is valid only while the list or another owner holds the
// task. Code that can race with a removal needs Item instead.
TFFmpeg* TFFmpegList::GetItem(int AIndex) const {
    return Item(AIndex).get();
}

// A task keeps its ThreadID after it ends, and tasks run on the calling thread share one. The
// FWorkerActive test picks out the one still at work.
std::shared_ptr<TFFmpeg> TFFmpegList::FindByThreadID(sys::ThreadId AThreadID) const {
    std::lock_guard lock(FLock);
    for (const auto& task : FItems)
        if (task->ThreadID.load() == AThreadID && task->FWorkerActive.load())
            return task;
    return nullptr;
}

// Returns the new count, not the position; AddTask reads the position from the task's Index.
int TFFmpegList::Add(std::shared_ptr<TFFmpeg> ATask) {
    std::lock_guard lock(FLock);
    ATask->Index = int(FItems.size());
    FItems.push_back(std::move(ATask));
    FCount = int(FItems.size());
    return FCount;
}

// Callers walk the copy without FLock, so they can stop tasks or wait on them while other threads
// look tasks up.
std::vector<std::shared_ptr<TFFmpeg>> TFFmpegList::Snapshot() const {
    std::lock_guard lock(FLock);
    return FItems;
}

// Finds the task by identity, since its position may have changed since the caller looked. Taking
// position 1 out of four turns positions 2 and 3 into 1 and 2; the extracted task keeps its old
// Index. Null means that it had already left the list.
std::shared_ptr<TFFmpeg> TFFmpegList::Extract(const std::shared_ptr<TFFmpeg>& ATask) {
    std::lock_guard lock(FLock);
    auto it = std::find(FItems.begin(), FItems.end(), ATask);
    if (it == FItems.end())
        return nullptr;
    std::shared_ptr<TFFmpeg> task = std::move(*it);
    it = FItems.erase(it);
    for (; it != FItems.end(); ++it)
        (*it)->Index = int(it - FItems.begin());
    FCount = int(FItems.size());
    return task;
}

// The swap leaves the list empty at once, and the tasks are stopped and freed by the caller after
// FLock is released.
std::vector<std::shared_ptr<TFFmpeg>> TFFmpegList::ExtractAll() {
    std::vector<std::shared_ptr<TFFmpeg>> items;
    {
        std::lock_guard lock(FLock);
        items.swap(FItems);
        FCount = 0;
    }
    return items;
}

void TFFmpegList::Delete(int AIndex) {
    std::shared_ptr<TFFmpeg> task = Extract(Item(AIndex));
    if (task && task->Running)
        task->TerminateAndWait();
}

void TFFmpegList::Clear() {
    for (const auto& task : ExtractAll())
        if (task->Running)
            task->TerminateAndWait();
}

// Changes one bit and keeps the other, so bitmap previews can be switched without touching the
// plain preview.
void TFFmpegList::SetPreviewBit(int ABit, bool AValue) {
    for (const auto& task : Snapshot()) {
        const int flags = task->GetPreviewFlags();
        task->SetPreviewFlags(AValue ? flags | ABit : flags & ~ABit);
    }
}

void TFFmpegList::SetPreview(bool AValue) {
    SetPreviewBit(convert::pfPreview, AValue);
}

void TFFmpegList::SetPreviewBitmap(bool AValue) {
    SetPreviewBit(convert::pfPreviewBitmap, AValue);
}

// ---------------------------------------------------------------------------------------------
// The component

TCustomKodrin::TCustomKodrin(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), AVProbe(std::make_unique<convert::TAVProbe>()) {
    convert::RegisterLogListener(this);
}

// The order matters: no more log lines through the listener, no queued starts, then the stops. The
// tasks' callbacks capture this component, so it may not go before the last worker has left
// DoTerminate.
TCustomKodrin::~TCustomKodrin() {
    convert::UnregisterLogListener(this);
    {
        std::lock_guard lock(Lock);
        PendingCount = 0;
    }
    StopTasks(Tasks.Snapshot(), false);
    // Tasks that left the list while their workers were still reporting.
    auto queue = sys::ThreadQueue::CurrentShared();
    {
        std::lock_guard lock(FWorkersLock);
        FWorkerWaiters.push_back(queue);
    }
    // FActiveWorkers also counts tasks no longer in the list, which the snapshot given to
    // StopTasks cannot cover. WorkerLeft wakes this queue each time the number drops.
    queue->ServeClosuresUntil([this] {
        std::lock_guard lock(FWorkersLock);
        return FActiveWorkers == 0;
    });
    Tasks.Clear();
}

bool TCustomKodrin::LoadAVLib(const std::string& APath) {
    convert::FFLoader().SetLibraryPath(APath);
    const bool ok = convert::FFLoader().LoadLibraries(convert::RequiredLibraries);
    // Hands over the level again, because it may have been chosen before the libraries were
    // loaded.
    if (ok)
        convert::SetLibLogLevel(int(FLogLevel) - 1);
    else
        LastErrMsg = convert::FFLoader().GetLastErrMsg();
    return ok;
}

// The library takes the new level at once, but a task takes it in AddTask and again when it
// starts, so a running task keeps the level it began with.
void TCustomKodrin::SetLogLevel(TLogLevel AValue) {
    FLogLevel = AValue;
    convert::SetLibLogLevel(int(AValue) - 1);
}

// Existing tasks are changed directly; the field is what AddTask gives to later ones.
void TCustomKodrin::SetPreview(bool AValue) {
    Tasks.SetPreview(AValue);
    FPreview = AValue;
}

void TCustomKodrin::SetPreviewBitmap(bool AValue) {
    Tasks.SetPreviewBitmap(AValue);
    FPreviewBitmap = AValue;
}

// The ExtOptions lines go first, so a field set in the structure is applied after them. Program 0
// counts as a choice, whereas a start time of 0 is left alone.
void TCustomKodrin::ApplyInputOptions(TFFmpeg& ATask) {
    const TInputOptions& o = ATask.InputOptions;
    ApplyExtOptions(ATask, o.ExtOptions, false);
    if (!o.ForceFormat.empty())
        ATask.SetInputFormat(o.ForceFormat);
    if (o.StartTime > 0)
        ATask.SetStartTime(int64_t(o.StartTime) * 1000);
    // Applied after the millisecond field, so the microsecond value is the last one set when both
    // are given.
    if (o.StartTimeUS > 0)
        ATask.SetStartTime(o.StartTimeUS);
    if (o.ProgramID >= 0)
        ATask.SetProgramID(o.ProgramID);
}

// Works from the general to the particular: the target's presets, then the ExtOptions lines, then
// the single fields, so that a later step can replace what an earlier one set. Numbers and texts
// are mostly passed on only when set.
void TCustomKodrin::ApplyOutputOptions(TFFmpeg& ATask) {
    const TOutputOptions& o = ATask.OutputOptions;
    ATask.ApplyTarget(o.Target, o.TargetNorm, o.DefaultNorm);
    ApplyExtOptions(ATask, o.ExtOptions, false);
    // Every field in its order, each through the setter of the option that it stands for.
    auto option = [&](const char* AName, const std::string& AValue) {
        ATask.ParseOption(AName, AValue);
    };
    if (!o.ForceFormat.empty())
        ATask.SetOutputFormat(o.ForceFormat);
    if (o.PacketSize > 0)
        ATask.SetOption("packetsize", Num(o.PacketSize));
    if (o.MuxRate > 0)
        ATask.SetOption("muxrate", Num(o.MuxRate));
    if (o.MuxDelay > 0)
        ATask.SetMuxMaxDelay(o.MuxDelay);
    if (o.MuxPreload > 0)
        ATask.SetMuxPreload(o.MuxPreload);
    if (!o.AudioCodec.empty())
        ATask.SetAudioCodec(o.AudioCodec);
    // The disable flags are passed on even when false, as "0", so they follow whatever an
    // ExtOptions line said about the same option.
    option("an", Flag(o.DisableAudio));
    // Zero is a real volume and is passed on; the fields tested with > 0 treat zero as not set.
    if (o.AudioVolume >= 0)
        ATask.SetAudioVolume(o.AudioVolume);
    if (o.AudioChannels > 0)
        option("ac", Num(o.AudioChannels));
    if (o.AudioSampleRate > 0)
        option("ar", Num(o.AudioSampleRate));
    if (o.AudioBitrate > 0)
        ATask.SetBitrate("ab", Num(o.AudioBitrate));
    if (o.AudioBitrateTolerance > 0)
        ATask.SetOption("abt", Num(o.AudioBitrateTolerance));
    // Languages, sync methods, the pad colour and CopyTS are assigned without a test, so their
    // defaults reach the task too.
    ATask.Settings.AudioLanguage = o.AudioLanguage;
    ATask.SetAudioSyncMethod(o.AudioSyncMethod);
    if (!o.AudioTag.empty())
        ATask.SetAudioTag(o.AudioTag);
    if (!o.VideoCodec.empty())
        ATask.SetVideoCodec(o.VideoCodec);
    option("vn", Flag(o.DisableVideo));
    if (!o.FrameRate.empty())
        ATask.SetFrameRate(o.FrameRate);
    if (!o.FrameSize.empty())
        ATask.SetFrameSize(o.FrameSize);
    if (!o.AspectRatio.empty())
        ATask.SetAspectRatio(o.AspectRatio);
    // Crop and pad accept 0 as an explicit value; only a negative number means not set.
    if (o.CropTop >= 0)
        ATask.SetCropTop(o.CropTop);
    if (o.CropBottom >= 0)
        ATask.SetCropBottom(o.CropBottom);
    if (o.CropLeft >= 0)
        ATask.SetCropLeft(o.CropLeft);
    if (o.CropRight >= 0)
        ATask.SetCropRight(o.CropRight);
    if (o.PadTop >= 0)
        ATask.SetPadTop(o.PadTop);
    if (o.PadBottom >= 0)
        ATask.SetPadBottom(o.PadBottom);
    if (o.PadLeft >= 0)
        ATask.SetPadLeft(o.PadLeft);
    if (o.PadRight >= 0)
        ATask.SetPadRight(o.PadRight);
    ATask.SetPadColor(vcl::ColorToRGB(o.PadColor));
    if (o.GOPSize > 0)
        ATask.SetOption("gop", Num(o.GOPSize));
    if (o.VideoBitrate > 0)
        ATask.SetBitrate("vb", Num(o.VideoBitrate));
    if (o.VideoMaxRate > 0)
        ATask.SetOption("maxrate", Num(o.VideoMaxRate));
    if (o.VideoMinRate > 0)
        ATask.SetOption("minrate", Num(o.VideoMinRate));
    if (o.VideoBitrateTolerance > 0)
        ATask.SetOption("bt", Num(o.VideoBitrateTolerance));
    if (o.VideoBufSize > 0)
        ATask.SetOption("bufsize", Num(o.VideoBufSize));
    ATask.SetVideoSyncMethod(o.VideoSyncMethod);
    if (!o.VideoTag.empty())
        ATask.SetVideoTag(o.VideoTag);
    if (!o.VideoFilters.empty())
        option("vfilters", o.VideoFilters);
    option("sn", Flag(o.DisableSubtitle));
    ATask.Settings.SubtitleLanguage = o.SubtitleLanguage;
    ATask.Settings.CopyTS = o.CopyTimestamps;
    if (o.StartTime > 0)
        ATask.SetStartTime(int64_t(o.StartTime) * 1000);
    if (o.StartTimeUS > 0)
        ATask.SetStartTime(o.StartTimeUS);
    if (o.RecordingTime > 0)
        ATask.SetRecordingTimeMS(o.RecordingTime);
    if (o.RecordingTimeUS > 0)
        ATask.SetRecordingTime(o.RecordingTimeUS);
    const TStreamInfo& info = o.Info;
    // Now() is read when the options are applied, not when the conversion starts. A negative stamp
    // leaves RecTimestamp untouched.
    if (info.TimeStamp == 0.0)
        ATask.Settings.RecTimestamp = LocalDateTimeToUnix(sys::Now());
    else if (info.TimeStamp > 0)
        ATask.Settings.RecTimestamp = LocalDateTimeToUnix(info.TimeStamp);
    if (info.Year > 0)
        ATask.AddMetadata("year", Num(info.Year));
    if (info.Track > 0)
        ATask.AddMetadata("track", Num(info.Track));
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty())
            ATask.AddMetadata(key, *value);
}

// Returns the task's index, or -1 with the reason in LastErrMsg. The log callback is attached
// before anything else so that messages from opening the input get through; they carry index -1,
// because the task is not in the list yet.
int TCustomKodrin::AddTask(const std::string& AFileName, TInputOptions* AOptions) {
    auto task = std::make_shared<TFFmpeg>();
    task->OnLog = [this](vcl::TObject* S, int L, const std::string& M) { DoLog(S, L, M); };
    try {
        task->Reset();
        task->SetLogLevel(int(FLogLevel) - 1);
        task->SetPreviewFlags((FPreview ? convert::pfPreview : 0) |
                              (FPreviewBitmap ? convert::pfPreviewBitmap : 0));
        task->OnPreviewBitmap = [this](vcl::TObject* S, vcl::TBitmap* B, int N, int64_t P) {
            DoPreviewBitmap(S, B, N, P);
        };
        if (AOptions) {
            // Writes the name back into the caller's structure as well as into the task's copy.
            if (AOptions->FileName.empty())
                AOptions->FileName = AFileName;
            task->InputOptions = *AOptions;
            ApplyInputOptions(*task);
        } else {
            InitInputOptions(task->InputOptions);
        }
        if (!task->OpenInputFile(AFileName)) {
            task->OnLog = nullptr;
            LastErrMsg = task->LastError;
            return -1;
        }
        task->AVProbe->AttachContext(task->InputFiles[task->InputFileCount - 1]->Context);
        // Progress and terminate callbacks are attached once the input is open, so a failed open
        // raises neither event.
        task->OnProgress = [this](vcl::TObject* S, int F, int FPS, int D, float Q, float B,
                                  int64_t Size, int T) { DoProgress(S, F, FPS, D, Q, B, Size, T); };
        task->OnTerminate = [this](vcl::TObject* S) { DoTerminate(S); };
        Tasks.Add(task);
        return task->Index;
    } catch (const vcl::Exception& e) {
        LastErrMsg = e.Message();
        return -1;
    }
}

// An index outside the list raises EListError to the caller, because the look-up stands before the
// try. Later vcl exceptions and a failed open give false, with the text in LastErrMsg.
bool TCustomKodrin::SetOutputFile(int AIndex, const std::string& AFileName,
                                  TOutputOptions* AOptions) {
    std::shared_ptr<TFFmpeg> task = Tasks.Item(AIndex);
    try {
        if (AOptions) {
            if (AOptions->FileName.empty())
                AOptions->FileName = AFileName;
            task->OutputOptions = *AOptions;
            ApplyOutputOptions(*task);
            // The three kinds of hook exclude each other: CustomHook wins over BeforeHook, and
            // HookRanges is read only when neither is set.
            if (AOptions->CustomHook) {
                task->OnCustomHook = [this](vcl::TObject* S, vcl::TBitmap* B, int N, int64_t P,
                                            bool& U,
                                            bool& Stop) { DoCustomHook(S, B, N, P, U, Stop); };
            } else if (AOptions->BeforeHook) {
                task->OnBeforeHook = [this](vcl::TObject* S, int64_t P, THookAction& A) {
                    DoBeforeHook(S, P, A);
                };
            } else {
                task->SetHookRanges(ParseHookRanges(AOptions->HookRanges));
            }
        } else {
            InitOutputOptions(task->OutputOptions);
        }
        if (task->OpenOutputFile(AFileName, task->OutputOptions.Join) < 0) {
            LastErrMsg = task->LastError;
            return false;
        }
        ApplyExtOptions(*task, task->OutputOptions.ExtOptions, true);
        return true;
    } catch (const vcl::Exception& e) {
        LastErrMsg = e.Message();
        return false;
    }
}

// Holds its own reference to the task, so the later steps work even if the list has changed while
// the stop was waiting.
void TCustomKodrin::RemoveTask(int AIndex) {
    std::shared_ptr<TFFmpeg> task = Tasks.Item(AIndex);
    StopTasks({task}, false);
    {
        // Marked after the stop, so a task whose end was waited for has still reported it under
        // its index. The mark matters when the stop could not wait, as from inside an event: that
        // later end then raises no event of its own.
        std::lock_guard lock(Lock);
        task->FRemoved = true;
    }
    Tasks.Extract(task);
}

void TCustomKodrin::ClearTasks() {
    const auto all = Tasks.Snapshot();
    StopTasks(all, false);
    {
        std::lock_guard lock(Lock);
        for (const auto& task : all)
            task->FRemoved = true;
        // DoTerminate starts a queued task only while Threaded is set, so a worker that ends later
        // starts nothing more.
        Threaded = false;
    }
    Tasks.Clear();
    LastErrMsg.clear();
}

// With ACount above zero, that many starts are made and the call returns; each ending task then
// starts another. With five tasks and ACount 2, tasks 0 and 1 are taken here and PendingCount is
// left at 3. With ACount 0 or less, the calling thread works through the list before returning.
void TCustomKodrin::StartConvert(int ACount) {
    ClearLog();
    {
        std::lock_guard lock(Lock);
        NextIndex = 0;
        FinishedCount = 0;
        Threaded = ACount > 0;
        // Counts the whole list, ended tasks included; StartTask passes over those. FRunSize
        // counts just the tasks whose end is still to come.
        PendingCount = Tasks.GetCount();
        // The run is every task that has not reported its end yet, running ones included.
        ++FRun;
        FRunSize = 0;
        FRunEnded = false;
        for (const auto& task : Tasks.Snapshot()) {
            if (!task->FReported) {
                task->FRun = FRun;
                ++FRunSize;
            }
        }
    }
    const bool threaded = ACount > 0;
    while (true) {
        {
            std::lock_guard lock(Lock);
            if (PendingCount <= 0)
                break;
        }
        StartNext();
        if (threaded && --ACount == 0)
            break;
    }
}

// The position is claimed under Lock, so two callers cannot take the same task. Lock is then
// released, although a call from DoTerminate still holds it through the outer level.
void TCustomKodrin::StartNext() {
    int index;
    {
        std::lock_guard lock(Lock);
        if (PendingCount <= 0)
            return;
        // Tasks removed since the run began leave nothing at the end of the list to start.
        if (NextIndex >= Tasks.GetCount()) {
            PendingCount = 0;
            return;
        }
        index = NextIndex++;
        --PendingCount;
    }
    StartTask(index);
}

// Either starts the task or passes over it without an error. In both modes the decision is made
// under Lock, the same lock under which StopTasks sets FStopped, so a stopped task cannot slip
// through.
void TCustomKodrin::StartTask(int AIndex) {
    std::shared_ptr<TFFmpeg> task = Tasks.Item(AIndex);
    // A start is under way until the worker has left the terminate event (or nothing started).
    auto begin = [&] {
        if (task->FStopped || task->FReported || task->Running || task->Ended)
            return false;
        std::lock_guard workers(FWorkersLock);
        if (task->FWorkerActive)
            return false;
        task->FWorkerActive = true;
        // The task holds a reference to itself from here on, which keeps it alive even when it is
        // removed from the list. WorkerLeft must run for each start that got this far, or the task
        // would never be freed and waits for it would not end.
        task->FKeepAlive = task;
        ++FActiveWorkers;
        // Only a task that starts now takes them: a running one reads them.
        task->ProgressInterval = int64_t(FProgressInterval) * 1000;
        task->SetLogLevel(int(FLogLevel) - 1);
        return true;
    };
    bool threaded;
    {
        std::lock_guard lock(Lock);
        threaded = Threaded;
    }
    if (threaded) {
        // Under the Lock, so that a stop sees the task either not started or running.
        std::lock_guard lock(Lock);
        if (!begin())
            return;
        // The thread does not run until Resume, which leaves time to store its ThreadID. Without
        // that, LogNotify could not match the worker's first log lines to the task.
        if (convert::TConvertThread* thread = task->Start(true, ThreadPriority)) {
            task->ThreadID = thread->ThreadID();
            try {
                thread->Resume();
            } catch (const vcl::EThread&) {
                // A stop resumed it already.
            }
            return;
        }
        task->ThreadID = 0;
    } else {
        {
            // Lock covers the decision but not the Start below: that call runs the conversion on
            // this thread, and holding Lock throughout would block stops from other threads.
            std::lock_guard lock(Lock);
            if (!begin())
                return;
            task->ThreadID = sys::CurrentThreadId();
        }
        task->Start(false, ThreadPriority);
    }
    // Refused (its end is reported already) or passed over.
    WorkerLeft(*task);
}

// Ends what begin opened. A second call does nothing, so StartTask can call it after Start(false)
// even when DoTerminate already has.
void TCustomKodrin::WorkerLeft(TFFmpeg& ATask) {
    std::shared_ptr<TFFmpeg> keep;
    std::vector<std::shared_ptr<sys::ThreadQueue>> waiters;
    {
        std::lock_guard workers(FWorkersLock);
        if (!ATask.FWorkerActive)
            return;
        ATask.FWorkerActive = false;
        --FActiveWorkers;
        // Moved into a local so that the task is freed after FWorkersLock is released and the
        // waiters are woken.
        keep = std::move(ATask.FKeepAlive);
        waiters = FWorkerWaiters;
    }
    for (auto& queue : waiters)
        queue->Wake();
    // The last owner frees the task here, on its own worker: nothing touches it afterwards.
}

// Returns at once in the cases where waiting could never end: inside an event, where this thread
// holds the Lock the worker needs, and on the task's own thread.
void TCustomKodrin::WaitForWorker(TFFmpeg& ATask) {
    if (tlsEventDepth > 0)
        return;
    if (ATask.ThreadID.load() == sys::CurrentThreadId())
        return;
    auto queue = sys::ThreadQueue::CurrentShared();
    {
        std::lock_guard workers(FWorkersLock);
        if (!ATask.FWorkerActive)
            return;
        FWorkerWaiters.push_back(queue);
    }
    queue->ServeClosuresUntil([&] { return !ATask.FWorkerActive.load(); });
    // Removes a single entry, because nested waits on one thread list the same queue more than
    // once.
    std::lock_guard workers(FWorkersLock);
    FWorkerWaiters.erase(std::find(FWorkerWaiters.begin(), FWorkerWaiters.end(), queue));
}

void TCustomKodrin::StopTasks(const std::vector<std::shared_ptr<TFFmpeg>>& ATasks,
                              bool AReportUnstarted) {
    for (const auto& task : ATasks) {
        // Looked at under the Lock, under which a worker starts the next queued task: the task
        // runs already, or it does not start after this.
        bool running, unstarted;
        {
            std::lock_guard lock(Lock);
            running = task->Running;
            // A task that has finished converting but is still in its terminate event is neither
            // running nor unstarted. It gets no second report and is left to the wait below.
            unstarted = !running && !task->Ended && !task->FWorkerActive;
            task->FStopped = true;
        }
        if (running) {
            task->TerminateAndWait();
        } else if (AReportUnstarted && unstarted) {
            // From inside an event the Lock is held: the end is reported here, not on the
            // helper thread that would wait for it.
            if (tlsEventDepth > 0)
                task->DoTerminate();
            else
                task->Stop();
        }
    }
    // Comes after the loop so that all the tasks have been marked as stopped before the first wait
    // for a worker.
    for (const auto& task : ATasks)
        WaitForWorker(*task);
}

// The queue is emptied first; otherwise each task that ended would start the next. Unstarted tasks
// report their end too, so that FinishedCount can reach FRunSize and the closing event is raised.
void TCustomKodrin::StopConvert() {
    {
        std::lock_guard lock(Lock);
        PendingCount = 0;
    }
    StopTasks(Tasks.Snapshot(), true);
}

// True for an empty list. This is the stricter of the two tests: it also waits for FWorkerActive
// to drop, which happens after the terminate event.
bool TCustomKodrin::TasksEnded() const {
    std::lock_guard lock(Lock);
    for (const auto& task : Tasks.Snapshot())
        if (!task->FReported || task->FWorkerActive)
            return false;
    return true;
}

bool TCustomKodrin::TasksReported() const {
    std::lock_guard lock(Lock);
    for (const auto& task : Tasks.Snapshot())
        if (!task->FReported)
            return false;
    return true;
}

void TCustomKodrin::ClearLog() {
    convert::ClearLog();
}

// A line from a thread that runs no task is dropped, except on the main thread, where it goes out
// with index -1.
void TCustomKodrin::LogNotify(sys::ThreadId AThreadID, int ALevel, const std::string& AMsg) {
    std::shared_ptr<TFFmpeg> task = Tasks.FindByThreadID(AThreadID);
    if (task || AThreadID == sys::MainThreadId())
        DoLog(task.get(), ALevel, AMsg);
}

// Unlike the log and progress events, the hooks are raised without Lock and without an EventScope,
// so handlers for different tasks can overlap.
void TCustomKodrin::DoBeforeHook(vcl::TObject* Sender, int64_t APTS, THookAction& AHookAction) {
    if (OnBeforeHook)
        OnBeforeHook(static_cast<TFFmpeg*>(Sender)->Index, APTS, AHookAction);
}

void TCustomKodrin::DoCustomHook(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int AFrameNumber,
                                 int64_t APTS, bool& AUpdate, bool& AStopHook) {
    if (OnCustomHook)
        OnCustomHook(static_cast<TFFmpeg*>(Sender)->Index, ABitmap, AFrameNumber, APTS, AUpdate,
                     AStopHook);
}

void TCustomKodrin::DoLog(vcl::TObject* Sender, int ALevel, const std::string& AMsg) {
    EventScope scope;
    // The events are looked at under the lock: an application detaches them under it.
    std::lock_guard lock(Lock);
    if (OnLog)
        OnLog(Sender ? static_cast<TFFmpeg*>(Sender)->Index.load() : -1, MapLevel(ALevel), AMsg);
}

void TCustomKodrin::DoPreviewBitmap(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int AFrameNumber,
                                    int64_t APTS) {
    // An early exit that spares the switch to the main thread; the handler is tested again there
    // because it may be detached in between.
    if (!OnPreviewBitmap)
        return;
    // Lock is not taken here: a worker holding it while waiting for the main thread would deadlock
    // with a main thread waiting for Lock. The Preview fields are written inside the block, so
    // frames from several workers do not mix.
    sys::RunInMainThread([&] {
        PreviewIndex = static_cast<TFFmpeg*>(Sender)->Index;
        PreviewBitmapFrame = ABitmap;
        PreviewFrameNumber = AFrameNumber;
        PreviewPTS = APTS;
        if (OnPreviewBitmap)
            OnPreviewBitmap(PreviewIndex, PreviewBitmapFrame, PreviewFrameNumber, PreviewPTS);
    });
}

void TCustomKodrin::DoProgress(vcl::TObject* Sender, int AFrameNumber, int AFPS,
                               int ACurrentDuration, float AQuality, float ABitRate,
                               int64_t ACurrentSize, int ATotalOutputDuration) {
    EventScope scope;
    std::lock_guard lock(Lock);
    if (OnProgress)
        OnProgress(static_cast<TFFmpeg*>(Sender)->Index, AFrameNumber, AFPS, ACurrentDuration,
                   AQuality, ABitRate, ACurrentSize, ATotalOutputDuration);
}

// Raises the task's own event, starts the next queued task, closes the run if this was its last
// end, and then lets the worker go. Exceptions are held back until all that is done, and the first
// one is rethrown. With three tasks and StartConvert(1), FinishedCount goes 1, 2, 3, and the third
// end also raises the event with index -1.
void TCustomKodrin::DoTerminate(vcl::TObject* Sender) {
    auto* task = static_cast<TFFmpeg*>(Sender);
    std::exception_ptr failure;
    {
        EventScope scope;
        std::lock_guard lock(Lock);
        // Worked out before FReported is set: a task counts once, and only towards the run it was
        // enrolled in.
        const bool counted = !task->FReported && task->FRun == FRun;
        // Set before the handler runs, so a handler that calls TasksReported already sees this
        // task as done.
        task->FReported = true;
        try {
            // A task that left the list before its worker got here reports nothing of its own.
            if (OnTerminate && !task->FRemoved)
                OnTerminate(task->Index, task->Finished, task->ExceptionRaised, task->ErrorMessage);
        } catch (...) {
            failure = std::current_exception();
        }
        if (counted)
            ++FinishedCount;
        if (PendingCount > 0 && Threaded) {
            try {
                StartNext();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        // Once per run, when every task of the run has reported its end.
        if (PendingCount <= 0 && !FRunEnded && FRunSize > 0 && FinishedCount >= FRunSize) {
            // Set before the event, because its handler may call StartConvert, which clears the
            // flag for the new run; setting it afterwards would mark that run as ended.
            FRunEnded = true;
            try {
                if (OnTerminate)
                    OnTerminate(-1, true, false, "");
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            convert::ClearLog();
        }
    }
    // Must stay the last use of the task, which may be freed inside this call. The rethrow below
    // needs only the local.
    WorkerLeft(*task);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kodrin
