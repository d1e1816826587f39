#pragma once
// Inside the player component: the per-file state, the packet queues between the read thread and
// the decoders, the picture and subtitle queues between the decoders and the event thread, the
// clocks, and the engine's routines. Every FFmpeg and SDL call goes through the bound function
// variables of the binding units.
#include "player/ffplay.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvella {

// The engine's own SDL events (data1: the stream state). The display refresh is no event: the
// event thread keeps its time itself.
constexpr int FF_ALLOC_EVENT = SDL_USEREVENT;    // make the picture overlay
constexpr int FF_QUIT_EVENT = SDL_USEREVENT + 2; // close playback

// How many key frames a seek that landed where the input ends goes back, at most, before the
// end is taken as it is.
constexpr int MaxLandingSteps = 16;
// The read thread waits while a queue holds more than this.
constexpr int64_t MaxAudioQueueSize = 20 * 16 * 1024;
constexpr int64_t MaxVideoQueueSize = 5 * 256 * 1024;
constexpr int64_t MaxSubtitleQueueSize = 5 * 16 * 1024;
// What a queued packet counts beside its data.
constexpr int64_t QueuedPacketOverhead = 72;

constexpr int PictureQueueSize = 1;
constexpr int SubtitleQueueSize = 4;
constexpr int SampleArraySize = 131072;
// The audio callback waits this long for a packet before it plays silence.
constexpr int AudioPacketWaitMs = 20;
// A thread that waits for something to change (room in a queue, the end of a pause) looks again
// after this long even when nothing woke it.
constexpr int64_t IdleWaitUs = 100000;
// The refresh time of "no refresh until something changes".
constexpr int64_t NoRefresh = INT64_MAX;

// A wait that a wake-up ends at once, wherever it falls: each Wake moves the generation on, and a
// waiter that read the generation before it last looked at what it waits for sleeps only while
// the generation has not moved.
class TWaker {
public:
    uint64_t Generation() const;
    void Wake();
    // Until the generation moves on from AFrom, or AMicroseconds pass.
    void Wait(uint64_t AFrom, int64_t AMicroseconds);

private:
    mutable std::mutex FLock;
    std::condition_variable FCond;
    uint64_t FGeneration = 0;
};

// The largest picture the engine takes: the limits of the pictures the program reads itself.
bool PictureTooLarge(int64_t AWidth, int64_t AHeight);
// What the engine says of a picture it refuses.
std::string TooLargeMessage(const std::string& AFileName, int AWidth, int AHeight);
// The decoder settings every codec context gets before it opens.
void ApplyDecoderSettings(AVCodecContext* ACtx);

// A queued packet is data, or a marker: the flush marker (flush the decoder, decode nothing) or
// the end marker (the input has ended: the decoder gives out what it still holds).
enum TPacketKind { pkData, pkFlush, pkEnd };

struct TQueuedPacket {
    AVPacket* Packet = nullptr; // data packets only
    TPacketKind Kind = pkData;
    // End markers: which end of the input they mark.
    int Serial = 0;
    TQueuedPacket* Next = nullptr;
};

struct TPacketQueue {
    TQueuedPacket* First = nullptr;
    TQueuedPacket* Last = nullptr;
    // Written under the mutex; read anywhere.
    std::atomic<int> Count{0};
    std::atomic<int64_t> Size{0};
    std::atomic<int> Abort{0};
    SDL_mutex* Mutex = nullptr;
    SDL_cond* Cond = nullptr;
    // Woken when a packet is taken: the reader waits for room.
    TWaker* Reader = nullptr;
};

// Leaves the reader to wake as it was.
void PacketQueueInit(TPacketQueue& AQueue);
// Takes over the packet's data (APacket is left blank, also when no memory is left: -1).
int PacketQueuePut(TPacketQueue& AQueue, AVPacket* APacket);
int PacketQueuePutMarker(TPacketQueue& AQueue, TPacketKind AKind, int ASerial = 0);
// 1: a packet (its data moved into AOut for data packets); 0: none within the wait; -1: aborted.
// AWaitMs < 0 waits without limit, 0 does not wait.
int PacketQueueGet(TPacketQueue& AQueue, AVPacket* AOut, TPacketKind& AKind, int& ASerial,
                   int AWaitMs);
void PacketQueueFlush(TPacketQueue& AQueue);
void PacketQueueAbort(TPacketQueue& AQueue);
void PacketQueueEnd(TPacketQueue& AQueue);

struct TQueuedPicture {
    std::atomic<double> Pts{0};
    // How long the picture stands, in seconds.
    double Duration = 0;
    // The first picture after the start or a seek.
    bool Restart = false;
    // The seek it follows: one from before the last seek is not shown.
    int Serial = 0;
    SDL_Overlay* Overlay = nullptr; // changed under the picture queue's mutex
    int Width = 0;
    int Height = 0;
    // The overlay of this size could not be made: it is not asked for again.
    bool Failed = false;
    int Allocated = 0;
};

struct TQueuedSubtitle {
    double Pts = 0;
    AVSubtitle Sub{};
};

// The display's timing, kept by the event thread and moved on by the pause toggle. FrameTimer is
// when the last picture was due (seconds of av_gettime), LastPts its time stamp, LastDelay the
// last plausible distance between two pictures.
struct TFrameTiming {
    double FrameTimer = 0;
    double LastPts = 0;
    double LastDelay = 0.04;
};

enum TRefreshAction { raWait, raShow, raDrop };
struct TRefreshStep {
    TRefreshAction Action = raWait;
    // raWait: seconds until the picture is due.
    double Wait = 0;
};

// What the display refresh does at ANow (seconds of av_gettime) with the queued picture of time
// stamp APts, which stands for ADuration seconds. With ASync the pictures keep to AMasterClock,
// the sound's clock read at ANow: a picture waits until the sound reaches it, and one whose time
// the sound has passed altogether is dropped rather than shown late. Otherwise each picture
// follows the one before by the distance of their time stamps, and the first after the start or
// a seek (ARestart) is shown at once. Showing and dropping move the timing on; waiting does not.
TRefreshStep DecideRefresh(TFrameTiming& ATiming, double APts, double ADuration, bool ARestart,
                           bool ASync, double AMasterClock, double ANow);
// Where a picture of the aspect ratio stands in the display area: as large as fits, centred.
SDL_Rect PictureRect(int ALeft, int ATop, int AWidth, int AHeight, double AAspect);
// A subtitle palette from RGBA to YUVA, in place.
void PaletteToYUVA(uint32_t* APalette, int ACount);
// Blends a bitmap subtitle rectangle (palette in YUVA) into a YUV 4:2:0 picture of AImageWidth x
// AImageHeight, clipped to it.
void BlendSubtitleRect(uint8_t* const AData[3], const int ALinesize[3], const AVSubtitleRect& ARect,
                       int AImageWidth, int AImageHeight);

struct TStreamState {
    TStreamState();
    ~TStreamState();

    TCustomPlayer* Player = nullptr;
    // Tells this playback's events (their code) from those of one that went before at the same
    // address.
    const int Serial;
    // 0 while the read thread opens, 1 once open, -1 when the open failed and clean-up runs, -2
    // when the clean-up has finished.
    std::atomic<int> OpenStatus{0};
    // Held by the read thread while it uses the player during the open, and by an opener that
    // gives the open up (status -3: the read thread frees the state itself).
    std::mutex OpenLock;
    // Why the open failed, for the player's last error.
    std::string OpenError;
    // Set by the read thread as it ends after the open was given up (the state is gone then).
    std::shared_ptr<std::atomic<bool>> ReadThreadDone = std::make_shared<std::atomic<bool>>(false);
    // The demuxer's size hint, the player's when the open began.
    int SizeHintWidth = 0;
    int SizeHintHeight = 0;
    int64_t StartTime = 0;
    int64_t Duration = -1;
    int64_t AudioStreamDuration = -1;
    bool IsStillImage = false;
    bool IsLiveCapture = false;
    bool EofReported = false;
    SDL_Thread* ReadThreadHandle = nullptr;
    SDL_Thread* VideoThreadHandle = nullptr;
    const AVInputFormat* InputFormat = nullptr;

    std::atomic<int> AbortRequest{0};
    std::atomic<int> Paused{0};
    int LastPaused = 0;
    std::atomic<int> SeekRequest{0};
    std::atomic<int> SeekFlags{0};
    std::atomic<int64_t> SeekPosition{0};
    // How many seeks were served.
    std::atomic<int> SeekSerial{0};
    // The picture stream of the last seek until the input gives anything after it (-1: none or
    // given). A seek that lands where the input ends (on an empty key frame past the last real
    // one, as an FLV's end-of-sequence tag) goes back to the key frame before, below the bound:
    // the target, then the key frame last tried (in the stream's time base). The read thread's.
    int LandingStream = -1;
    int64_t LandingBound = 0;
    int LandingSteps = 0;
    // When the pause began (av_gettime).
    int64_t PausedAt = 0;
    // The read thread waits here for room in the queues, a seek, the end of playback; the
    // decoders for the end of a pause.
    TWaker ReadWake;
    TWaker PauseWake;

    AVFormatContext* IC = nullptr;
    // Held while a stream is switched, while the read thread hands a packet to a queue, and while
    // the event thread uses the open streams.
    std::recursive_mutex ComponentLock;

    // Sound.
    std::atomic<int> AudioStream{-1};
    int SyncSource = 0;
    std::atomic<double> AudioClock{0};
    AVStream* AudioSt = nullptr;
    AVCodecContext* AudioDec = nullptr;
    TPacketQueue AudioQ;
    std::vector<uint8_t> AudioBuf1; // the resampled samples
    std::vector<uint8_t> AudioSilence;
    const uint8_t* AudioBuf = nullptr;
    std::atomic<int> AudioBufSize{0};
    std::atomic<int> AudioBufIndex{0};
    std::atomic<bool> AudioBufIsSilence{true};
    // The audio clock as the last callback that played sound left it, the moment of that
    // callback (av_gettime, 0: none since the start or the last seek) and how much sound the
    // callback handed over, in seconds: the sound's clock runs on smoothly from there.
    // The sound a seek left behind in the device's buffers does not set the clock: the clock
    // keeps the seek serial of the sound it was taken from, and only one of the last seek counts.
    std::mutex AudioSyncLock;
    double AudioSyncClock = 0;
    int64_t AudioSyncTime = 0;
    double AudioSyncSpan = 0;
    int AudioSyncSerial = 0;
    // A callback has played silence since (the sound ended or ran dry).
    bool AudioSyncSilent = false;
    AVPacket* AudioPkt = nullptr;
    AVFrame* AudioFrame = nullptr;
    // The decoder has been given a packet whose frames are not all taken yet.
    bool AudioDecoderFed = false;
    int AudioEndSerial = 0;
    // The seek serial of the sound the decoder gives out (from the flush of the last seek it
    // took), and of the sound in the buffer the callback hands over.
    int AudioSerial = 0;
    int AudioBufSerial = 0;
    // The seek serial of the last packet the decoder was given: while paused, the first packet
    // after a seek is taken, so that the audio clock stands where the seek landed.
    int AudioTakenSerial = 0;
    SwrContext* Swr = nullptr;
    int AudioSrcFormat = -1;
    int AudioSrcRate = 0;
    AVChannelLayout AudioSrcLayout{};
    int AudioDeviceRate = 0;
    int AudioDeviceChannels = 0;
    bool ShowWaveform = false;
    std::mutex SampleLock;
    int16_t SampleArray[SampleArraySize] = {};
    int SampleArrayIndex = 0;
    int LastWaveStart = 0;

    // Subtitles.
    SDL_Thread* SubtitleThreadHandle = nullptr;
    std::atomic<int> SubtitleStream{-1};
    int SubtitleStreamChanged = 0;
    AVStream* SubtitleSt = nullptr;
    AVCodecContext* SubtitleDec = nullptr;
    TPacketQueue SubtitleQ;
    TQueuedSubtitle SubPQ[SubtitleQueueSize];
    int SubPQSize = 0;
    int SubPQRIndex = 0;
    int SubPQWIndex = 0;
    SDL_mutex* SubPQMutex = nullptr;
    SDL_cond* SubPQCond = nullptr;

    // Pictures.
    std::mutex ClockLock; // the timing and the current video time stamp
    TFrameTiming Timing;
    double VideoClock = 0; // the video decode thread's
    // The seek serial the video decode thread stamps its first pictures with: that of the last
    // seek served when the stream opened (under the component lock, as seeks are served). A seek
    // served later puts its flush marker into the new queue.
    int VideoStartSerial = 0;
    std::atomic<int> VideoStream{-1};
    AVStream* VideoSt = nullptr;
    AVCodecContext* VideoDec = nullptr;
    TPacketQueue VideoQ;
    std::atomic<double> VideoCurrentPts{0};
    std::atomic<int64_t> VideoCurrentPtsTime{0};
    // The video clock stands from a seek until a picture after it comes.
    std::atomic<bool> VideoClockHeld{false};
    // The seek serial of the first picture the video decode thread queued after the start or a
    // seek: while paused, the decoder goes on until the picture a seek landed on is queued, and
    // the display shows that picture.
    std::atomic<int> LandingQueuedSerial{-1};
    TQueuedPicture PictQ[PictureQueueSize];
    // When the event thread refreshes the display next (av_gettime, NoRefresh: once asked to);
    // asked to by RequestRefresh.
    std::atomic<int64_t> RefreshDue{NoRefresh};
    std::atomic<bool> RefreshRequested{false};
    // A picture of a size the engine refuses was met.
    bool TooLargeLogged = false;
    int PictQSize = 0;
    int PictQRIndex = 0;
    int PictQWIndex = 0;
    SDL_mutex* PictQMutex = nullptr;
    SDL_cond* PictQCond = nullptr;
    // The size of the overlay the video decode thread asked for.
    int WantedWidth = 0;
    int WantedHeight = 0;
    SwsContext* ImgConvertCtx = nullptr;

    std::string FileName;
    int Width = 0;
    int Height = 0;
    int XLeft = 0;
    int YTop = 0;

    // The end of the input: the read thread counts each end it meets (0: the input has not
    // ended since the last seek); the decoders and the audio callback say which end they have
    // drained, and the event thread which end it reported.
    std::atomic<int> InputEndSerial{0};
    int EndCount = 0;
    std::atomic<int> VideoDrainedSerial{0};
    std::atomic<int> AudioDrainedSerial{0};
    std::atomic<int> AudioPlayedSerial{0};
    int EndReportedSerial = 0;
};

// For tests and the benchmark: called on the event thread each time a picture is shown, with its
// time stamp, the audio clock at that moment and the overlay (locked).
using TDisplayProbe = std::function<void(double APts, double AAudioClock, SDL_Overlay* AOverlay)>;
void SetDisplayProbe(TDisplayProbe AProbe);

// The engine's routines, on the threads the comments name.
struct TEngine {
    // Read thread; the close runs on the thread that ends playback, the seek request on the
    // caller's.
    static int ReadThread(void* AArg);
    static int StreamComponentOpen(TStreamState* AState, int AStreamIndex);
    static void StreamComponentClose(TStreamState* AState, int AStreamIndex);
    static void StreamClose(TStreamState* AState);
    // Frees the state's queue locks and the state.
    static void FreeState(TStreamState* AState);
    // Gives up an open still waiting for its file: true when it was still waiting (the read
    // thread then frees the state once the file answers, and is joined by JoinAbandonedOpens
    // once it has ended).
    static bool AbandonOpen(TStreamState* AState);
    static void JoinAbandonedOpens();
    static void StreamSeek(TStreamState* AState, int64_t APosition, int ADirection);
    static void ServeSeek(TStreamState* AState);
    // Seeks the input and, when it moved, flushes the open queues; false when it could not.
    static bool SeekInput(TStreamState* AState, int AStreamIndex, int64_t ATarget, int AFlags);
    // The input ended at once after a seek to a picture: seeks further back; false when there is
    // no further back to go.
    static bool StepBackFromEnd(TStreamState* AState);
    static int DecodeInterruptCallback(void* AArg);

    // Video decode thread and subtitle decode thread. Paused, a decoder waits before its next
    // packet; the video decoder (APictures) once the picture of the last seek is queued.
    static int TakePacket(TStreamState* AState, TPacketQueue& AQueue, AVPacket* APacket,
                          TPacketKind& AKind, int& ASerial, bool APictures);
    // Under the subtitle queue's mutex.
    static void FreeQueuedSubtitles(TStreamState* AState);
    static int VideoDecodeThread(void* AArg);
    static int SubtitleDecodeThread(void* AArg);
    // Decodes a subtitle packet into ASub: true when a picture subtitle came out, its palettes
    // then in YUVA (text subtitles are not drawn).
    static bool DecodeSubtitle(AVCodecContext* ADec, AVRational ATimeBase, AVPacket* APacket,
                               TQueuedSubtitle& ASub);
    static int OutputPicture(TStreamState* AState, AVFrame* AFrame, double APts, bool ARestart,
                             int ASerial);
    static int QueuePicture(TStreamState* AState, AVFrame* AFrame, double APts, double ADuration,
                            bool ARestart, int ASerial);
    static bool DoHook(TStreamState* AState, AVFrame* AFrame, uint8_t* const ADst[3],
                       const int ADstLinesize[3], double APts);

    // Event thread. The refresh comes at ADelayUs from now (NoRefresh: when asked for).
    static void ScheduleRefresh(TStreamState* AState, int64_t ADelayUs);
    // Any thread: what the refresh would do has changed (a picture came, the pause ended, the
    // end drained): the event thread refreshes at once.
    static void RequestRefresh(TStreamState* AState);
    // Whether the open file's display refresh has a time set or was asked for.
    static bool RefreshScheduled(TCustomPlayer& APlayer);
    // Pushes one of the engine's events and wakes the event thread.
    static void PushEvent(SDL_Event& AEvent);
    // The event thread waits here for events and for the refresh.
    static TWaker& EventWaker();
    static void VideoRefreshTimer(TStreamState* AState);
    static void DisplayFrame(TStreamState* AState);
    static int OpenVideoSurface(TStreamState* AState);
    // A new surface is black all over: the picture covers only its own rectangle, and a window
    // handed over keeps its old pixels elsewhere.
    static void ClearSurface(SDL_Surface* AScreen);
    static void AllocPicture(TStreamState* AState);
    static void DisplayVideoPicture(TStreamState* AState);
    static void DisplayAudioWave(TStreamState* AState);
    // The end of the input that is to be reported now: every queue, decoder and the sound
    // device have given out what they held. 0 when there is none.
    static int EndToReport(TStreamState* AState);

    // SDL's audio thread.
    static void SDLAudioCallback(void* AArg, Uint8* AStream, int ALength);
    static int AudioDecodeFrame(TStreamState* AState, int AWaitMs);
    static int ConvertFrame(TStreamState* AState, AVFrame* AFrame);

    // Clocks (any thread).
    static double GetAudioClock(TStreamState* AState);
    static double GetVideoClock(TStreamState* AState);
    static double GetMasterClock(TStreamState* AState);
    // The sound's clock at ANow (av_gettime) as the pictures follow it: the audio clock, run on
    // smoothly from the last callback that played sound, centred on the steps the audio clock
    // takes with each callback. False while no sound has played since the start or the last seek.
    static bool GetSyncClock(TStreamState* AState, int64_t ANow, double& AClock);

    static void PostQuitEvent(TStreamState* AState);
    // An engine event of this playback.
    static bool IsEventOf(const SDL_Event& AEvent, const TStreamState* AState);
    // Hands the window to SDL and starts SDL; false when SDL does not start.
    static bool AttachSDLWindow(win::HWND AWindow);
    // Gives the window its own procedure back when the engine's is still installed.
    static void DetachSDLWindow(win::HWND AWindow);
};

} // namespace corvella
