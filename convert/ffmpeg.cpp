// The engine's life: creation and reset, clean-up, start, the conversion on its thread, stop and
// the report of its end.
#include "convert/ffmpeg.h"

#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffmpeg_logger.h"
#include "convert/unicode_protocol.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace convert {

// One lock serves all engines. It is recursive, so a thread that holds it can enter another
// routine that takes it too.
std::recursive_mutex PreviewLock;

// The steady clock does not follow changes of the system time, so differences between two readings
// stay right. Its zero point is arbitrary, so a single reading is no time of day.
int64_t EngineTimeUS() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The thread is created suspended. That lets Start set its priority and FreeOnTerminate and enter
// it in FWorkerThread before Execute can run.
TConvertThread::TConvertThread(TCustomFFmpeg* AEngine) : vcl::TThread(true), FEngine(AEngine) {}

void TConvertThread::Execute() {
    if (FEngine)
        FEngine->Convert();
}

TWaitThread::TWaitThread(TCustomFFmpeg* AEngine) : vcl::TThread(true), FEngine(AEngine) {}

void TWaitThread::Execute() {
    if (!FEngine)
        return;
    // DoTerminate clears the pointer, which ends this loop at the next look, at most about 10 ms
    // later. The engine has to stay alive until then, since the loop reads its field.
    while (FEngine->FWorkerThread.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TDoTerminateThread::TDoTerminateThread(TCustomFFmpeg* AEngine)
    : vcl::TThread(true), FEngine(AEngine) {}

void TDoTerminateThread::Execute() {
    if (FEngine)
        FEngine->DoTerminate();
}

// The handler captures this engine, so a log level option that reaches the option contexts ends up
// in SetLogLevel. ResetOptions works here even before the libraries are loaded.
TCustomFFmpeg::TCustomFFmpeg() {
    OptionContexts.logLevelHandler = [this](int ALevel) { SetLogLevel(ALevel); };
    ResetOptions();
}

// The worker has to be gone before Cleanup, which frees the files and codecs that Convert works
// on.
TCustomFFmpeg::~TCustomFFmpeg() {
    TerminateAndWait();
    Cleanup();
}

// Makes an ended engine ready for another Start by clearing Ended; without the required libraries
// it changes nothing. Cleanup goes first because ResetOptions sets the file counts to 0, and
// Cleanup would then find no files to close. The option contexts come last, as they take SwsFlags
// from the restored defaults.
void TCustomFFmpeg::Reset() {
    if (!FFLoader().AllLoaded(RequiredLibraries))
        return;
    Cleanup();
    ResetOptions();
    Join = false;
    Running = false;
    StopRequested = false;
    Finished = false;
    Ended = false;
    TotalDuration = -1;
    AllocOptionContexts(OptionContexts, Settings.SwsFlags);
}

// Sets the file counts to 0 without closing a file, so open files have to be closed by Cleanup
// beforehand. It also clears FWorkerThread, which a waiting thread takes for the worker's end, so
// it must not run during a conversion.
void TCustomFFmpeg::ResetOptions() {
    Settings = TFFmpegSettings();
    for (auto& file : InputTSScale)
        for (double& scale : file)
            scale = 0;
    InputFileCount = InputCodecCount = 0;
    OutputFileCount = OutputCodecCount = 0;
    StreamMapCount = 0;
    MetadataMapCount = 0;
    Metadata.clear();
    UsingFilters = false;
    VideoSize = AudioSize = ExtraSize = 0;
    DupFrames = DropFrames = 0;
    FTimerStart = 0;
    FDecodeBuffer = {};
    FEncodeBuffer = {};
    FEncodeBufferSize = 262144;
    FSilence = {};
    FSubtitleBuffer = {};
    VideoBitstreamFilters.clear();
    AudioBitstreamFilters.clear();
    SubtitleBitstreamFilters.clear();
    // The variable is empty until avutil is bound, and the constructor may come here earlier. No
    // dictionary can have been filled by then, so skipping the calls loses nothing.
    if (ff::av_dict_free) {
        ff::av_dict_free(&PendingHeaderOptions);
        ff::av_dict_free(&PendingVideoCodecOptions);
    }
    FWorkerThread = nullptr;
    TotalDuration = -1;
    HookArguments.clear();
    HookFrameCounter = 0;
    HookAction = haContinue;
    HookRanges.clear();
    HookRangeIndex = HookRangeCount = 0;
    FreePreviewState();
    {
        std::lock_guard lock(PreviewLock);
        FPreviewFlags = 0;
    }
    ExceptionRaised = false;
}

// Frees the decoder contexts, then the demuxer, then the record itself; the caller has to drop its
// pointer. Null is accepted. CodecLock is held for each codec call alone, so other conversions are
// not held up while the input closes.
void TCustomFFmpeg::CloseInputFile(TInputFile* AFile) {
    if (!AFile)
        return;
    for (AVCodecContext*& c : AFile->Codecs) {
        if (c) {
            std::lock_guard lock(CodecLock);
            ff::avcodec_free_context(&c);
        }
    }
    CloseInputContext(&AFile->Context);
    delete AFile;
}

namespace {

// The file at the output's name is the one the conversion opened there; AFound tells what it is.
bool AtItsName(const TOutputFile& AFile, struct stat& AFound) {
    const AVFormatContext* ctx = AFile.Context;
    const std::string path = FromFFmpegFileName(ctx && ctx->url ? ctx->url : "");
    // Device and inode together identify a file, so another file put under the same name does not
    // match. AFound is filled only when stat was reached and succeeded, so a caller may read it
    // only after a true result.
    return AFile.Identified && !path.empty() && stat(path.c_str(), &AFound) == 0 &&
           uint64_t(AFound.st_dev) == AFile.Device && uint64_t(AFound.st_ino) == AFile.Inode;
}

} // namespace

// Closes the I/O first, so that buffered bytes reach the file before its size is looked at, and
// frees the format context last, because its url is needed to find the file. The record is deleted
// too, so no table may keep a pointer to it.
void TCustomFFmpeg::CloseOutputFile(TOutputFile* AFile) {
    if (!AFile)
        return;
    AVFormatContext* ctx = AFile->Context;
    // Muxers with AVFMT_NOFILE do their own I/O, so there is nothing of the engine's to close for
    // them.
    if (ctx && ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE))
        CloseOutputIO(&ctx->pb);
    for (TOutputStream& s : AFile->Streams) {
        if (s.Codec) {
            std::lock_guard lock(CodecLock);
            ff::avcodec_free_context(&s.Codec);
        }
        ff::av_dict_free(&s.CodecOptions);
        for (AVBSFContext*& f : s.Filters)
            ff::av_bsf_free(&f);
        s.Filters.clear();
    }
    ff::av_dict_free(&AFile->HeaderOptions);
    // A conversion that wrote nothing, or failed, leaves no file behind; but only a regular file
    // that this conversion created is removed, never a device, a pipe or a file that was there
    // before.
    struct stat st;
    // The order of the tests matters: st is read only after AtItsName has filled it, and a true
    // result also means that ctx and its url exist. A created file of 0 bytes is removed in any
    // case, one of 4096 bytes only when Discard is set.
    if (AFile->CreatedFile && AtItsName(*AFile, st) && S_ISREG(st.st_mode) &&
        (st.st_size == 0 || AFile->Discard))
        unlink(FromFFmpegFileName(ctx->url).c_str());
    if (ctx)
        ff::avformat_free_context(ctx);
    delete AFile;
}

// Throws at the first output that has moved. Empty entries and outputs never identified are passed
// over, since there is nothing to compare them with.
void TCustomFFmpeg::CheckOutputsAtTheirNames(int ACount) {
    for (int i = 0; i < ACount; ++i) {
        const TOutputFile* file = OutputFiles[i];
        struct stat st;
        if (file && file->Identified && !AtItsName(*file, st))
            throw FFmpegException("Output file #" + std::to_string(i) + " is no longer at '" +
                                  file->FileName + "'");
    }
}

// Everything here is freed through the bound library functions, hence the return without them. The
// counts end at 0 and the pointers at null, so a second call, such as the destructor's after
// Convert, finds nothing to free twice.
void TCustomFFmpeg::Cleanup() {
    if (!FFLoader().AllLoaded(RequiredLibraries))
        return;
    FreeOptionContexts(OptionContexts);
    FDecodeBuffer = {};
    for (int i = 0; i < OutputFileCount; ++i) {
        // With three joined inputs, entries 0, 1 and 2 hold the same pointer. The first round
        // empties all three and closes the file once; the later rounds pass null, which
        // CloseOutputFile ignores.
        TOutputFile* file = OutputFiles[i];
        OutputFiles[i] = nullptr;
        // In join mode the other entries are the same file.
        for (int j = i + 1; j < OutputFileCount; ++j)
            if (OutputFiles[j] == file)
                OutputFiles[j] = nullptr;
        CloseOutputFile(file);
    }
    OutputFileCount = 0;
    for (int i = 0; i < InputFileCount; ++i) {
        CloseInputFile(InputFiles[i]);
        InputFiles[i] = nullptr;
    }
    InputFileCount = 0;
    Settings.IntraMatrix.clear();
    Settings.InterMatrix.clear();
    Settings.VStatsFileName.clear();
    Settings.VideoCodecName.clear();
    Settings.AudioCodecName.clear();
    Settings.SubtitleCodecName.clear();
    Settings.VideoStandard.clear();
    Settings.VideoRCOverride.clear();
    Settings.AudioLanguage.clear();
    Settings.SubtitleLanguage.clear();
    FEncodeBuffer = {};
    ff::av_dict_free(&PendingHeaderOptions);
    ff::av_dict_free(&PendingVideoCodecOptions);
    ReleaseFrameHooks();
    FreePreviewState();
}

// Returns a thread only for a threaded run, and that thread is still suspended: the caller has to
// resume it. Null can mean a finished unthreaded run, a failed check or an engine that is running
// or has ended, so the state fields tell which. An ended engine needs Reset first.
TConvertThread* TCustomFFmpeg::Start(bool AThreaded, TConvertPriority APriority) {
    if (Running || Ended)
        return nullptr;
    try {
        if (OutputFileCount <= 0) {
            // Closes the inputs already opened, since Convert, which would otherwise do it, is not
            // going to run.
            Cleanup();
            throw FFmpegException("At least one output file must be specified");
        }
        if (InputFileCount == 0) {
            Cleanup();
            throw FFmpegException("At least one input file must be specified");
        }
    } catch (const FFmpegException& e) {
        // A failed check is reported like a failed conversion: logged, kept in ErrorMessage and
        // followed by OnTerminate. The exception does not reach the caller.
        Log(-1, e.Message());
        ExceptionRaised = true;
        ErrorMessage = e.Message();
        DoTerminate();
        return nullptr;
    }
    // Set before the thread exists, so a Stop that comes while the worker is still suspended asks
    // it to end and waits for it.
    Running = true;
    StopRequested = false;
    Finished = false;
    Ended = false;
    if (!AThreaded) {
        Convert();
        return nullptr;
    }
    auto* thread = vcl::NewThread<TConvertThread>(this);
    thread->Priority = APriority;
    // The thread frees itself when it ends, so the returned pointer must not be relied on after
    // that.
    thread->FreeOnTerminate = true;
    FWorkerThread = thread;
    return thread;
}

// Runs on the worker, or on the caller's thread when unthreaded. All exceptions end here as
// ErrorMessage, so none leaves the thread. The order afterwards matters: outputs are marked,
// codecs closed, files cleaned up, and only then is the end reported, so OnTerminate finds the
// outputs already closed.
void TCustomFFmpeg::Convert() {
    Finished = false;
    try {
        Transcode();
    } catch (const std::exception& e) {
        Log(-1, e.what());
        ExceptionRaised = true;
        ErrorMessage = e.what();
    } catch (...) {
        Log(-1, "Unknown exception");
        ExceptionRaised = true;
        ErrorMessage = "Unknown exception";
    }
    // What a failed conversion wrote is no result: Cleanup deletes it.
    if (ExceptionRaised)
        DiscardOutputFiles();
    // Codecs a failure left open are closed here, each once.
    for (AVCodecContext* c : FOpenedEncoders) {
        // The statistics given to a second pass belong to the code that set them; closing the
        // codec does not free them.
        ff::av_freep(&c->stats_in);
        std::lock_guard lock(CodecLock);
        ff::avcodec_close(c);
    }
    // The list only refers to contexts that the file records own. It is emptied before Cleanup
    // frees them, so no dangling pointer remains.
    FOpenedEncoders.clear();
    for (AVCodecContext* c : FOpenedDecoders) {
        std::lock_guard lock(CodecLock);
        ff::avcodec_close(c);
    }
    FOpenedDecoders.clear();
    Cleanup();
    // The engine may be freed from inside OnTerminate: nothing touches it after this call.
    DoTerminate();
}

// Only sets a mark, which CloseOutputFile acts on later. A file that existed before the conversion
// keeps its place even when marked, because CreatedFile is false for it.
void TCustomFFmpeg::DiscardOutputFiles() {
    for (int i = 0; i < OutputFileCount; ++i)
        if (OutputFiles[i])
            OutputFiles[i]->Discard = true;
}

void TCustomFFmpeg::DoTerminate() {
    Running = false;
    Ended = true;
    {
        // The lock is released before the callback. Otherwise a handler that calls
        // TerminateAndWait would block on this mutex, which is not recursive.
        std::lock_guard lock(FWorkerLock);
        FWorkerThread = nullptr;
    }
    // The handler runs on whichever thread called DoTerminate: the worker, the helper thread of
    // Stop or the caller of Start.
    if (OnTerminate)
        OnTerminate(this);
}

// Raises the stop flag and waits until the worker has left the engine. With no worker, as in an
// unthreaded run, it returns at once after setting the flag.
void TCustomFFmpeg::TerminateAndWait() {
    StopRequested = true;
    {
        // Held, the worker cannot pass DoTerminate, so it cannot free itself while it is looked
        // at here.
        std::lock_guard lock(FWorkerLock);
        TConvertThread* worker = FWorkerThread.load();
        if (!worker)
            return;
        // Asked from one of its own callbacks: the loop sees the flag; waiting here for the
        // worker's end would wait for itself.
        if (worker->ThreadID() == sys::CurrentThreadId())
            return;
        // A worker that was never resumed runs to its end now (it stops at once).
        if (worker->Suspended()) {
            try {
                worker->Resume();
            } catch (const vcl::EThread&) {
                // Resumed by its owner meanwhile.
            }
        }
    }
    // FWorkerLock has been released by now. The worker needs it in DoTerminate to clear the
    // pointer, so waiting with the lock held would never end.
    auto* waiter = vcl::NewThread<TWaitThread>(this);
    waiter->Priority = vcl::tpIdle;
    waiter->Resume();
    waiter->WaitFor();
    delete waiter;
}

// A running conversion is asked to stop and waited for, and one that has ended is left alone. An
// engine that never started still gets its OnTerminate, from a helper thread, and counts as ended
// afterwards, so Start refuses it until Reset.
void TCustomFFmpeg::Stop() {
    if (Running) {
        TerminateAndWait();
        return;
    }
    if (Ended)
        return;
    auto* helper = vcl::NewThread<TDoTerminateThread>(this);
    helper->Priority = vcl::tpIdle;
    helper->Resume();
    helper->WaitFor();
    delete helper;
}

void TCustomFFmpeg::AddOpenedCodec(std::list<AVCodecContext*>& AList, AVCodecContext* ACodec) {
    AList.push_front(ACodec);
}

// Called for a codec that is closed in the normal course, so that Convert does not close it again.
// An unknown codec changes nothing, and the context itself is not freed.
void TCustomFFmpeg::RemoveOpenedCodec(std::list<AVCodecContext*>& AList, AVCodecContext* ACodec) {
    for (auto it = AList.begin(); it != AList.end(); ++it) {
        if (*it == ACodec) {
            AList.erase(it);
            return;
        }
    }
}

void TCustomFFmpeg::Log(int ALevel, const std::string& AMsg) {
    if (OnLog)
        OnLog(this, ALevel, AMsg);
}

void ScaleVolume(int16_t* ASamples, int ACount, int AVolume) {
    for (int i = 0; i < ACount; ++i) {
        // A volume of 256 leaves samples as they are. At 128, a sample of 3 gives (384 + 128) >> 8
        // = 2, so halves round up. The product is taken in 64 bits, so a large volume cannot
        // overflow it.
        int64_t v = (int64_t(ASamples[i]) * AVolume + 128) >> 8;
        // At volume 512 a sample of 20000 becomes 40000, which is held at 32767; cast to 16 bits
        // unlimited, it would wrap round to -25536 and be heard as a crack.
        if (v < -32768)
            v = -32768;
        else if (v > 32767)
            v = 32767;
        ASamples[i] = int16_t(v);
    }
}

} // namespace convert
