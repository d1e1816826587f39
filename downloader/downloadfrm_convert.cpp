// The hand-off of finished downloads of the converted types to the conversion component, the
// presets of the output types, and the component's progress and end reports.
#include "convert/kodrin.h"
#include "downloader/downloadfrm.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_set>

namespace tarnwick {

using namespace vcl;

namespace {

// The output suffix the task keeps in its options: "." + the type name lower-cased, except
// "mp4(psp)", which is looked up as ".psp" and becomes "_psp.mp4".
std::string ConversionSuffix(const std::string& TypeName) {
    std::string suffix = "." + sys::LowerCase(TypeName);
    if (suffix == ".mp4(psp)")
        suffix = ".psp";
    if (suffix == ".psp")
        suffix = "_psp.mp4";
    return suffix;
}

// The fields each output type sets beside the defaults; the library chooses the rest from the
// target's extension.
void ApplyPreset(const std::string& Suffix, kodrin::TOutputOptions& Out) {
    if (Suffix == ".wmv") {
        Out.VideoCodec = "wmv2";
        Out.AudioCodec = "wmav2";
    } else if (Suffix == "_psp.mp4") {
        Out.ForceFormat = "psp";
        Out.VideoCodec = "mpeg4";
        Out.AudioCodec = "libfaac";
        Out.AudioSampleRate = 24000;
        Out.FrameRate = "15000/1001";
    } else if (Suffix == ".3gp") {
        Out.AudioChannels = 1;
        Out.AudioSampleRate = 8000;
        Out.AudioBitrate = 7400;
        Out.FrameSize = "128x96";
    } else if (Suffix == ".swf") {
        // The muxer takes only these rates.
        if (Out.AudioSampleRate != 11025 && Out.AudioSampleRate != 22050 &&
            Out.AudioSampleRate != 44100)
            Out.AudioSampleRate = 22050;
    }
}

} // namespace

void ConversionOptions(convert::TCustomAVProbe& AProbe, const std::string& ATarget,
                       const std::string& ATypeName, kodrin::TInputOptions& AIn,
                       kodrin::TOutputOptions& AOut) {
    kodrin::InitInputOptions(AIn);
    AIn.FileName = AProbe.GetFileName();
    AIn.ForceFormat = AProbe.ForceFormat;
    kodrin::InitOutputOptions(AOut);
    const std::string suffix = ConversionSuffix(ATypeName);
    ApplyPreset(suffix, AOut);
    AOut.FileName = ATarget;
    AOut.FileExt = suffix;
    AOut.Info.TimeStamp = 0.0;
}

std::string TDownLoadFrm::LibraryFolder() {
    return sys::GetAppDataFolder() + "/MSDLL";
}

void TDownLoadFrm::CreateConvertParts() {
    FConversionGeneration = std::make_shared<std::atomic<int>>(0);
    myKodrin = new kodrin::TKodrin(this);
    myKodrin->SetLogLevel(kodrin::llQuiet);
    myKodrin->OnProgress = [this](int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration,
                                  float AQuality, float ABitRate, int64_t ACurrentSize,
                                  int ATotalOutputDuration) {
        myKodrinProgress(AIndex, AFrameNumber, AFPS, ACurrentDuration, AQuality, ABitRate,
                         ACurrentSize, ATotalOutputDuration);
    };
    myKodrin->OnTerminate = [this](int AIndex, bool AFinished, bool AException,
                                   const std::string& AMessage) {
        myKodrinTerminate(AIndex, AFinished, AException, AMessage);
    };
}

void TDownLoadFrm::StartConversion(const std::string& FileName, const std::string& Target,
                                   const std::string& TypeName, TListItem* Item) {
    // Every way out without a running conversion ends the task as a failed conversion ends:
    // the list never shows a conversion that is not running.
    if (!myKodrin->LoadAVLib(LibraryFolder()))
        return ConversionFailed(Item);
    myKodrin->SetLogLevel(kodrin::llQuiet);
    convert::TAVProbe& probe = *myKodrin->AVProbe;
    if (!probe.LoadFile(FileName))
        return ConversionFailed(Item);
    kodrin::TInputOptions in;
    kodrin::TOutputOptions out;
    ConversionOptions(probe, Target, TypeName, in, out);
    const int index = myKodrin->AddTask(in.FileName, &in);
    bool started = false;
    if (index >= 0) {
        SetField(Item, tfControl, sys::IntToStr(index));
        // Only a direct download makes its target's folder; the conversion writes there.
        sys::ForceDirectories(sys::ExtractFilePath(Target));
        if (myKodrin->SetOutputFile(index, Target, &out)) {
            myKodrin->ThreadPriority = vcl::tpNormal;
            myKodrin->StartConvert(1000);
            started = true;
        } else {
            myKodrin->RemoveTask(index);
        }
    }
    probe.Close();
    if (!started)
        ConversionFailed(Item);
}

void TDownLoadFrm::ConversionFailed(TListItem* Item) {
    SetField(Item, tfControl, "");
    // The temporary file stays: Remove and Clear delete it.
    SetField(Item, tfStatus, std::string(stFailed));
    SaveTasks();
}

void TDownLoadFrm::QueueConversionChange(std::function<void()> Change) {
    std::weak_ptr<std::atomic<int>> alive = FConversionGeneration;
    const int generation = FConversionGeneration->load();
    sys::QueueInMainThread([alive, generation, Change = std::move(Change)] {
        auto current = alive.lock();
        if (current && current->load() == generation)
            Change();
    });
}

// On a worker, under the component's lock: the main thread may be waiting for this worker.
void TDownLoadFrm::myKodrinProgress(int AIndex, int, int, int ACurrentDuration, float, float,
                                    int64_t, int ATotalOutputDuration) {
    QueueConversionChange([this, AIndex, ACurrentDuration, ATotalOutputDuration] {
        try {
            // A total of 0 is unknown: the field stays as it is.
            // An output that runs a little past the input's declared length stays at 100.
            if (TListItem* item = ConversionTask(AIndex); item && ATotalOutputDuration > 0)
                SetField(item, tfProgress,
                         sys::IntToStr(std::min<int64_t>(
                             RoundPercent(ACurrentDuration, ATotalOutputDuration), 100)));
        } catch (...) {
        }
    });
}

void TDownLoadFrm::myKodrinTerminate(int AIndex, bool AFinished, bool, const std::string&) {
    QueueConversionChange([this, AIndex, AFinished] {
        if (AIndex < 0) {
            // Only once every conversion has ended: one handed off since the report keeps its
            // index, and so do the ones after it. The worker that reported the run's end may not
            // have left its report yet when this runs; the clearing waits for it.
            if (myKodrin->Tasks.GetCount() > 0 && myKodrin->TasksReported())
                myKodrin->ClearTasks();
            return;
        }
        TListItem* item = ConversionTask(AIndex);
        if (!item)
            return;
        if (!AFinished)
            return ConversionFailed(item);
        SetField(item, tfControl, "");
        MarkCompleted(item);
        SetField(item, tfSize,
                 FormatSizeMB(std::max<int64_t>(0, sys::FileSize64(Field(item, tfTarget)))));
        const std::string temp = TempDownloadFile(item->Caption());
        if (sys::FileExists(temp))
            sys::DeleteFile(temp);
        SaveTasks();
    });
}

TListItem* TDownLoadFrm::ConversionTask(int AIndex) const {
    TListItems* items = L_OnDownFileList->Items();
    const std::string code = sys::IntToStr(AIndex);
    for (int i = 0; i < items->Count(); ++i)
        if (Field(items->Item(i), tfControl) == code)
            return items->Item(i);
    return nullptr;
}

void TDownLoadFrm::DetachAndStopConversions() {
    {
        // The workers read the events under this lock.
        std::lock_guard lock(myKodrin->Lock);
        myKodrin->OnBeforeHook = nullptr;
        myKodrin->OnCustomHook = nullptr;
        myKodrin->OnLog = nullptr;
        myKodrin->OnProgress = nullptr;
        myKodrin->OnTerminate = nullptr;
    }
    StopConversions();
}

void TDownLoadFrm::StopAndClearConversions() {
    StopConversions();
    myKodrin->ClearTasks();
    // What the stopped conversions reported is of tasks that are gone.
    ++*FConversionGeneration;
}

void TDownLoadFrm::StopConversions() {
    // Taken first: the end the stop brings about may clear the list while the stop waits.
    const auto tasks = myKodrin->Tasks.Snapshot();
    myKodrin->StopConvert();
    // A conversion stopped before its end leaves a cut-short file that would pass for a finished
    // one; its task is going (or the program is), so nothing will convert it again. The output
    // was opened for writing when the conversion was given it, so whatever was there before is
    // gone already. A finished conversion's file stays, also when a failed one named the same
    // target.
    std::unordered_set<std::string> finished, unfinished;
    for (const auto& task : tasks) {
        const std::string& target = task->OutputOptions.FileName;
        if (!target.empty())
            (task->Finished ? finished : unfinished).insert(target);
    }
    for (const std::string& target : unfinished) {
        // Only a file: a device or a pipe chosen as the target is left alone.
        std::error_code ec;
        if (!finished.count(target) && std::filesystem::is_regular_file(target, ec))
            sys::DeleteFile(target);
    }
}

} // namespace tarnwick
