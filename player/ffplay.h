#pragma once
// The player component: plays one media file at a time into a window of the caller, with the
// picture drawn by SDL into the window and the sound played through SDL's audio device. Reading,
// decoding and the SDL event loop run on threads of their own; the caller opens, pauses, seeks
// and stops, and hears of what happens through five events.
//
// Times that cross the component's boundary are microseconds from the file's start (the
// container's start time subtracted).
#include "convert/ffutils.h"
#include "platform/core/thread.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/win/userdefs.h"
#include "player/avprobe.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <SDL/SDL.h>
}

namespace corvella {

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TLogType { ltInfo, ltError };
// 0..128; 128 is full volume.
using TAudioVolume = uint8_t;

using TFileOpenEvent = std::function<void(vcl::TObject* Sender, int64_t ADuration, int AFrameWidth,
                                          int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using THookEvent = std::function<void(vcl::TObject* Sender, vcl::TBitmap* ABitmap, int64_t APTS)>;
using TLogEvent =
    std::function<void(vcl::TObject* Sender, TLogType AType, const std::string& AMsg)>;
using TPositionEvent = std::function<void(vcl::TObject* Sender, int64_t APTS)>;
using TPlayStateEvent = std::function<void(vcl::TObject* Sender, TPlayState AState)>;

struct TStreamState;
struct TOpening;
class TCustomPlayer;

// Runs the SDL event loop of one playback; raises psPlay when it starts and psStop as its last act.
class TPlayThread : public vcl::TThread {
public:
    explicit TPlayThread(TCustomPlayer* APlayer);

protected:
    void Execute() override;

private:
    TCustomPlayer* FPlayer;
};

class TCustomPlayer : public vcl::TComponent {
public:
    explicit TCustomPlayer(vcl::TComponent* AOwner);
    ~TCustomPlayer() override;

    std::string GetVersion() const { return "1.2a"; }
    // The player's FFmpeg libraries and SDL are loaded and bound.
    bool LibrariesLoaded();
    // Loads them from APath (empty: the system's search); they stay loaded.
    bool LoadLibraries(const std::string& APath);
    // Plays the file into AWindow (null: a window of SDL's own). Any playback still running is
    // stopped first. False with the reason in LastErrMsg.
    bool Open(const std::string& AFileName, win::HWND AWindow);
    // Ends playback; with AWait, returns once the play thread has ended (psStop raised).
    void Stop(bool AWait);
    void Pause();
    void TogglePause();
    // Asks for a seek to APTS; a seek asked for while one is pending is dropped.
    void Seek(int64_t APTS);
    // The picture shown last, as a bitmap the component owns (0 x 0 without one).
    vcl::TBitmap* CurrentFrame();
    vcl::TBitmap* CurrentFrameWithPTS(int64_t& APTS);
    int VideoStreamIndex();
    int AudioStreamIndex();
    int SubtitleStreamIndex();
    void SelectVideoStream(int AIndex);
    void SelectAudioStream(int AIndex);
    void SelectSubtitleStream(int AIndex);
    std::string LastErrMsg() const;
    // The probe attached to the open file (for OnFileOpen's handler).
    TAVProbe* Probe() { return FProbe.get(); }

    std::string About;
    TFileOpenEvent OnFileOpen;
    THookEvent OnHook;
    TLogEvent OnLog;
    TPositionEvent OnPosition;
    TPlayStateEvent OnState;

protected:
    // The settings; TFFPlayer publishes them. Engine threads read some of them while playing.
    std::atomic<TAudioVolume> AudioVolume{128};
    bool DisableAudio = false;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    std::atomic<bool> Mute{false};
    int FrameWidth = 0;
    int FrameHeight = 0;
    std::atomic<bool> Hook{false};
    std::atomic<int> ScreenWidth{0};
    std::atomic<int> ScreenHeight{0};

private:
    friend class TPlayThread;
    friend struct TEngine;

    // Reports a message through OnLog, or keeps it when no handler is assigned (or AKeep).
    void Log(TLogType AType, const std::string& AMsg, bool AKeep = false);
    void SetLastErrMsg(const std::string& AMsg);
    void DoState(TPlayState AState);
    void DoFileOpen();
    void DoPosition();
    void ResetPerFile();
    void EventLoop();
    void CloseStream();
    enum TOpenResult { orOpen, orFailed, orCancelled, orGone };
    TOpenResult StreamOpen(const std::string& AFileName);
    // Ends an open that is still waiting for its file (its wait runs the main thread's events,
    // from which a stop, another open or the end of the program may come).
    void CancelOpen();
    void StreamTogglePause();
    void StreamSelect(int AKind, int AIndex);
    bool StreamIsOpen() const { return FStreamState.load() != nullptr; }

    const int FScalerFlags = 4;
    std::string FFileName;
    const int FRequestedPixelFormat = -1;
    int FWantedAudioStream = 0;
    int FWantedVideoStream = 0;
    int FWantedSubtitleStream = -1;
    const int FSyncSource = 0;
    std::atomic<TStreamState*> FStreamState{nullptr};
    // The open waiting for its file, and how many opens began (one that began later owns SDL).
    std::shared_ptr<TOpening> FOpening;
    uint64_t FOpenSerial = 0;
    // Held by the caller's operations while they use the stream state, and by the close while
    // it takes the state away.
    mutable std::recursive_mutex FStateLock;
    std::atomic<int64_t> FAudioCallbackTime{0};
    SDL_Surface* FScreen = nullptr;
    mutable std::mutex FErrorLock;
    std::string FLastErrMsg;
    std::atomic<int64_t> FLastPosition;
    std::unique_ptr<TAVProbe> FProbe;
    TPlayThread* FPlayThread = nullptr;
    win::HWND FRenderWindow = nullptr;
    std::unique_ptr<convert::TBitmapConverter> FSnapshotConverter;
    std::unique_ptr<convert::TBitmapConverter> FHookConverter;
    // Cleared when the component goes: handlers queued to the main thread look at it first.
    std::shared_ptr<std::atomic<bool>> FAlive;
    std::atomic<bool> FDestroying{false};
};

class TFFPlayer : public TCustomPlayer {
public:
    using TCustomPlayer::AudioVolume;
    using TCustomPlayer::DisableAudio;
    using TCustomPlayer::DisableDisplay;
    using TCustomPlayer::DisableVideo;
    using TCustomPlayer::FrameHeight;
    using TCustomPlayer::FrameWidth;
    using TCustomPlayer::Hook;
    using TCustomPlayer::Mute;
    using TCustomPlayer::ScreenHeight;
    using TCustomPlayer::ScreenWidth;
    using TCustomPlayer::TCustomPlayer;
};

} // namespace corvella
