// The component boundary: loading the libraries, opening and stopping, pause and seek, the
// snapshot, stream selection, and the reporting of states, positions and messages.
#include "player/ffplay.h"

#include "convert/avutil_stubs.h"
#include "convert/libsdl.h"
#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/vcl/forms.h"
#include "player/ffmpeg_loader.h"
#include "player/ffplay_engine.h"
#include "player/libsdl.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace corvella {

namespace ff = convert::ff;
namespace sdl = convert::sdl;

TCustomPlayer::TCustomPlayer(vcl::TComponent* AOwner)
    : vcl::TComponent(AOwner), FProbe(std::make_unique<TAVProbe>()),
      FAlive(std::make_shared<std::atomic<bool>>(true)) {
    FProbe->Init();
    ResetPerFile();
}

TCustomPlayer::~TCustomPlayer() {
    // No event reaches the handlers from here on.
    FDestroying = true;
    *FAlive = false;
    Stop(true);
    TEngine::JoinAbandonedOpens();
    TEngine::DetachSDLWindow(FRenderWindow);
    FProbe.reset();
    FSnapshotConverter.reset();
    FHookConverter.reset();
}

void TCustomPlayer::ResetPerFile() {
    FScreen = nullptr;
    FWantedAudioStream = 0;
    FWantedVideoStream = 0;
    FWantedSubtitleStream = -1;
    FLastPosition = AV_NOPTS_VALUE;
}

bool TCustomPlayer::LibrariesLoaded() {
    return PlayerLoader().AllLoaded(PlayerLibraries) && SDLLibraryLoaded();
}

bool TCustomPlayer::LoadLibraries(const std::string& APath) {
    convert::TFFmpegLoader& loader = PlayerLoader();
    loader.SetLibraryPath(APath);
    if (!loader.LoadLibraries(PlayerLibraries)) {
        Log(ltError, loader.GetLastErrMsg(), true);
        return false;
    }
    if (!LoadSDLLibrary(APath)) {
        Log(ltError, GetSDLLoadError(), true);
        return false;
    }
    return true;
}

// An open waiting for its file: given up (Cancelled) by whatever ends it from the events the
// wait runs.
struct TOpening {
    TStreamState* State = nullptr;
    bool Cancelled = false;
};

bool TCustomPlayer::Open(const std::string& AFileName, win::HWND AWindow) {
    if (!PlayerLoader().AllLoaded(PlayerLibraries)) {
        Log(ltError, "libav not loaded.", true);
        return false;
    }
    if (!SDLLibraryLoaded()) {
        Log(ltError, "libsdl not loaded.", true);
        return false;
    }
    // Also ends an open that waits further down this thread's stack.
    Stop(true);
    TEngine::JoinAbandonedOpens();
    if (FStreamState || FPlayThread)
        throw std::logic_error("FFPlay: a file is still open");
    const uint64_t serial = ++FOpenSerial;
    if (!TEngine::AttachSDLWindow(AWindow)) {
        Log(ltError, "Could not initialize SDL: " + sys::Trim(sdl::SDL_GetError()), true);
        return false;
    }
    if (DisableDisplay)
        DisableVideo = true;
    sdl::SDL_EventState(SDL_ACTIVEEVENT, SDL_IGNORE);
    sdl::SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    sdl::SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
    sdl::SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    switch (StreamOpen(AFileName)) {
    case orOpen:
        break;
    case orGone:
        // The component went while the open waited: nothing of it is left to touch.
        return false;
    default:
        // SDL belongs to an open that began while this one waited, if one did.
        if (FOpenSerial == serial)
            sdl::SDL_Quit();
        return false;
    }
    FFileName = AFileName;
    FRenderWindow = AWindow;
    FProbe->AttachContext(FStreamState.load()->IC);
    DoFileOpen();
    FPlayThread = vcl::NewThread<TPlayThread>(this);
    return true;
}

TCustomPlayer::TOpenResult TCustomPlayer::StreamOpen(const std::string& AFileName) {
    auto* is = new (std::nothrow) TStreamState;
    if (!is) {
        Log(ltError, "av_mallocz() failed.", true);
        return orFailed;
    }
    is->Player = this;
    is->FileName = AFileName;
    is->InputFormat = nullptr;
    is->XLeft = is->YTop = 0;
    is->SizeHintWidth = FrameWidth;
    is->SizeHintHeight = FrameHeight;
    is->PictQMutex = sdl::SDL_CreateMutex();
    is->PictQCond = sdl::SDL_CreateCond();
    is->SubPQMutex = sdl::SDL_CreateMutex();
    is->SubPQCond = sdl::SDL_CreateCond();
    TEngine::ScheduleRefresh(is, 40000);
    is->SyncSource = FSyncSource;
    is->ReadThreadHandle = sdl::SDL_CreateThread(TEngine::ReadThread, is);
    if (!is->ReadThreadHandle) {
        Log(ltError, "SDL_CreateThread() failed.", true);
        TEngine::FreeState(is);
        return orFailed;
    }
    const auto opening = std::make_shared<TOpening>();
    opening->State = is;
    FOpening = opening;
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    // A file can keep the open waiting as long as it likes (a pipe, a stalled mount): on the main
    // thread the window's events run meanwhile, and a stop, another open or the end of the
    // program ends the open.
    const bool mainThread = sys::IsMainThread();
    auto terminated = [] { return vcl::Application && vcl::Application->Terminated(); };
    const bool terminatedBefore = terminated();
    while (is->OpenStatus == 0) {
        if (mainThread) {
            if (vcl::Application)
                vcl::Application->ProcessMessages();
            sys::MainQueue().RunPending();
            if (!*alive)
                return orGone;
            if (opening->Cancelled)
                return orCancelled;
            if (!terminatedBefore && terminated()) {
                CancelOpen();
                return orCancelled;
            }
        }
        sdl::SDL_Delay(10);
    }
    FOpening.reset();
    if (is->OpenStatus == 1) {
        FStreamState = is;
        return orOpen;
    }
    while (is->OpenStatus == -1) {
        if (mainThread)
            sys::MainQueue().RunPending();
        sdl::SDL_Delay(10);
    }
    sdl::SDL_WaitThread(is->ReadThreadHandle, nullptr);
    if (!is->OpenError.empty())
        SetLastErrMsg(is->OpenError);
    TEngine::FreeState(is);
    ResetPerFile();
    return orFailed;
}

void TCustomPlayer::CancelOpen() {
    const std::shared_ptr<TOpening> opening = std::move(FOpening);
    FOpening.reset();
    if (!opening)
        return;
    opening->Cancelled = true;
    TStreamState* is = opening->State;
    const std::string message = is->FileName + ": the open was stopped.";
    // Still waiting: the read thread is left to its file and frees the state when it answers.
    if (!TEngine::AbandonOpen(is)) {
        // It has just ended: what it opened is closed here, as its opener will not go on.
        if (is->OpenStatus == 1) {
            TEngine::StreamClose(is);
        } else {
            while (is->OpenStatus == -1)
                sdl::SDL_Delay(10);
            sdl::SDL_WaitThread(is->ReadThreadHandle, nullptr);
        }
        TEngine::FreeState(is);
        ResetPerFile();
    }
    SetLastErrMsg(message);
}

void TCustomPlayer::DoFileOpen() {
    if (FSnapshotConverter)
        convert::ResetBitmapConverter(*FSnapshotConverter);
    if (FHookConverter)
        convert::ResetBitmapConverter(*FHookConverter);
    TStreamState* is = FStreamState;
    // Positions, the end and seeks need these whether a handler listens or not.
    is->StartTime = is->IC->start_time == AV_NOPTS_VALUE ? 0 : is->IC->start_time;
    is->Duration = is->IC->duration == AV_NOPTS_VALUE ? -1 : is->IC->duration;
    if (!OnFileOpen || FDestroying)
        return;
    int frameWidth = -1, frameHeight = -1;
    {
        std::lock_guard lock(is->ComponentLock);
        if (is->VideoDec && is->VideoDec->width > 0) {
            frameWidth = is->VideoDec->width;
            frameHeight = is->VideoDec->height;
        }
    }
    const int64_t duration = is->IsStillImage ? 0 : is->Duration;
    int screenWidth = ScreenWidth, screenHeight = ScreenHeight;
    OnFileOpen(this, duration, frameWidth, frameHeight, screenWidth, screenHeight);
    ScreenWidth = screenWidth;
    ScreenHeight = screenHeight;
}

void TCustomPlayer::Stop(bool AWait) {
    CancelOpen();
    {
        std::lock_guard lock(FStateLock);
        if (TStreamState* is = FStreamState)
            TEngine::PostQuitEvent(is);
    }
    if (!AWait)
        return;
    // A play thread that ended by itself is joined too, before another one starts.
    if (FPlayThread) {
        FPlayThread->WaitFor();
        delete FPlayThread;
        FPlayThread = nullptr;
    }
    if (FStreamState)
        CloseStream();
}

void TCustomPlayer::Pause() {
    {
        std::lock_guard lock(FStateLock);
        TStreamState* is = FStreamState;
        if (!is || is->Paused)
            return;
        StreamTogglePause();
    }
    DoState(psPause);
}

void TCustomPlayer::TogglePause() {
    bool paused;
    {
        std::lock_guard lock(FStateLock);
        TStreamState* is = FStreamState;
        if (!is)
            return;
        StreamTogglePause();
        paused = is->Paused;
    }
    DoState(paused ? psPause : psResume);
}

void TCustomPlayer::Seek(int64_t APTS) {
    std::lock_guard lock(FStateLock);
    TStreamState* is = FStreamState;
    if (!is)
        return;
    if (APTS < 0)
        APTS = 0;
    if (is->Duration != -1 && APTS > is->Duration)
        APTS = is->Duration;
    APTS += is->StartTime;
    // Backwards: a seek lands on the last key frame at or before its place, never on a later one
    // (the first picture of an H.264 FLV is stamped after the file's start, where a forward seek
    // to the start would pass it).
    TEngine::StreamSeek(is, APTS, -1);
}

vcl::TBitmap* TCustomPlayer::CurrentFrame() {
    int64_t pts;
    return CurrentFrameWithPTS(pts);
}

vcl::TBitmap* TCustomPlayer::CurrentFrameWithPTS(int64_t& APTS) {
    if (!FSnapshotConverter)
        FSnapshotConverter = std::make_unique<convert::TBitmapConverter>();
    convert::TBitmapConverter& c = *FSnapshotConverter;
    if (!c.Bitmap)
        c.Bitmap = convert::CreateFrameBitmap(0, 0, c.BitmapFormat);
    std::lock_guard lock(FStateLock);
    TStreamState* is = FStreamState;
    if (!is || is->VideoStream < 0) {
        c.Bitmap->SetSize(0, 0);
        APTS = -1;
        return c.Bitmap;
    }
    std::lock_guard components(is->ComponentLock);
    // New pixels of a bitmap with a clear brush are black.
    c.Bitmap->SetSize(0, 0);
    if (is->VideoDec)
        c.Bitmap->SetSize(is->VideoDec->width, is->VideoDec->height);
    sdl::SDL_mutexP(is->PictQMutex);
    const TQueuedPicture& vp = is->PictQ[is->PictQRIndex];
    APTS = std::llround(vp.Pts * 1000000) - is->StartTime;
    if (SDL_Overlay* overlay = vp.Overlay) {
        sdl::SDL_LockYUVOverlay(overlay);
        const uint8_t* data[4] = {overlay->pixels[0], overlay->pixels[2], overlay->pixels[1],
                                  nullptr};
        const int linesize[4] = {overlay->pitches[0], overlay->pitches[2], overlay->pitches[1], 0};
        if (!convert::FrameToBitmap(c, data, linesize, AV_PIX_FMT_YUV420P, vp.Height, vp.Width))
            c.Bitmap->SetSize(0, 0);
        sdl::SDL_UnlockYUVOverlay(overlay);
    }
    sdl::SDL_mutexV(is->PictQMutex);
    return c.Bitmap;
}

int TCustomPlayer::VideoStreamIndex() {
    std::lock_guard lock(FStateLock);
    TStreamState* is = FStreamState;
    return is ? is->VideoStream.load() : -1;
}

int TCustomPlayer::AudioStreamIndex() {
    std::lock_guard lock(FStateLock);
    TStreamState* is = FStreamState;
    return is ? is->AudioStream.load() : -1;
}

int TCustomPlayer::SubtitleStreamIndex() {
    std::lock_guard lock(FStateLock);
    TStreamState* is = FStreamState;
    return is ? is->SubtitleStream.load() : -1;
}

void TCustomPlayer::SelectVideoStream(int AIndex) {
    StreamSelect(AVMEDIA_TYPE_VIDEO, AIndex);
}

void TCustomPlayer::SelectAudioStream(int AIndex) {
    StreamSelect(AVMEDIA_TYPE_AUDIO, AIndex);
}

void TCustomPlayer::SelectSubtitleStream(int AIndex) {
    StreamSelect(AVMEDIA_TYPE_SUBTITLE, AIndex);
}

std::string TCustomPlayer::LastErrMsg() const {
    std::lock_guard lock(FErrorLock);
    return FLastErrMsg;
}

void TCustomPlayer::SetLastErrMsg(const std::string& AMsg) {
    std::lock_guard lock(FErrorLock);
    FLastErrMsg = AMsg;
}

void TCustomPlayer::Log(TLogType AType, const std::string& AMsg, bool AKeep) {
    const bool handled = OnLog && !FDestroying;
    if (handled) {
        // On the main thread at once; from other threads handed over without waiting, so that no
        // engine thread waits for a main thread that may be waiting for it.
        if (sys::IsMainThread()) {
            OnLog(this, AType, AMsg);
        } else {
            std::shared_ptr<std::atomic<bool>> alive = FAlive;
            sys::QueueInMainThread([this, alive, AType, AMsg] {
                if (*alive && OnLog)
                    OnLog(this, AType, AMsg);
            });
        }
    }
    if ((AType == ltError && !handled) || AKeep)
        SetLastErrMsg(AMsg);
}

void TCustomPlayer::DoState(TPlayState AState) {
    if (OnState && !FDestroying)
        OnState(this, AState);
}

void TCustomPlayer::DoPosition() {
    TStreamState* is = FStreamState;
    if (!is || is->IsStillImage)
        return;
    const int end = TEngine::EndToReport(is);
    // The end of this input is reported already (no seek has read again since).
    const int inputEnd = is->InputEndSerial;
    const bool ended = inputEnd != 0 && is->EndReportedSerial == inputEnd;
    int64_t pos;
    {
        std::lock_guard lock(is->ComponentLock);
        if (is->VideoStream >= 0) {
            pos = std::llround(TEngine::GetVideoClock(is) * 1000000) - is->StartTime;
        } else if (is->AudioStream >= 0) {
            pos = std::llround(TEngine::GetAudioClock(is) * 1000000) - is->StartTime;
            if (is->AudioStreamDuration > 0 && pos >= is->AudioStreamDuration && is->Duration > pos)
                pos = is->Duration;
        } else {
            return;
        }
    }
    // At the end the whole duration is reported, and stays: the pictures' clock stands at the
    // last picture's time stamp, a picture's length short of the end (for good once paused).
    if ((end || ended) && is->Duration > 0)
        pos = is->Duration;
    if (is->Duration > 0 && pos >= is->Duration) {
        pos = is->Duration;
        if (FLastPosition != is->Duration)
            FLastPosition = 0;
    }
    const int64_t last = FLastPosition;
    if (last == AV_NOPTS_VALUE || std::llabs(pos - last) > 10000) {
        FLastPosition = pos;
        if (OnPosition && !FDestroying) {
            std::shared_ptr<std::atomic<bool>> alive = FAlive;
            sys::QueueInMainThread([this, alive, pos] {
                if (*alive && OnPosition)
                    OnPosition(this, pos);
            });
        }
    }
    if (end && !is->IsLiveCapture) {
        is->EndReportedSerial = end;
        DoState(psEnd);
    }
}

} // namespace corvella
