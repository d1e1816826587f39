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
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace corvella {

// The engine's own SDL events (data1: the stream state).
constexpr int FF_ALLOC_EVENT = SDL_USEREVENT;       // make the picture overlay
constexpr int FF_REFRESH_EVENT = SDL_USEREVENT + 1; // show the next picture when due
constexpr int FF_QUIT_EVENT = SDL_USEREVENT + 2;    // close playback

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
};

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

// The display's timing, kept by the event thread and moved on by the pause toggle.
struct TFrameTiming {
    double FrameTimer = 0;
    double LastPts = 0;
    double LastDelay = 0.04;
};

// The delay until the picture of time stamp APts is due, in seconds (at least 0.01). With
// AHasAudio the picture follows the master clock: late pictures are shown at once, early ones wait
// twice their delay. ANow: seconds of av_gettime.
double ComputeFrameDelay(TFrameTiming& ATiming, double APts, bool AHasAudio, double AMasterClock,
                         double ANow);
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
    // 0 while the read thread opens, 1 once open, -1 when the open failed and clean-up runs, -2
    // when the clean-up has finished.
    std::atomic<int> OpenStatus{0};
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
    AVPacket* AudioPkt = nullptr;
    AVFrame* AudioFrame = nullptr;
    // The decoder has been given a packet whose frames are not all taken yet.
    bool AudioDecoderFed = false;
    int AudioEndSerial = 0;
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
    std::atomic<int> VideoStream{-1};
    AVStream* VideoSt = nullptr;
    AVCodecContext* VideoDec = nullptr;
    TPacketQueue VideoQ;
    std::atomic<double> VideoCurrentPts{0};
    std::atomic<int64_t> VideoCurrentPtsTime{0};
    TQueuedPicture PictQ[PictureQueueSize];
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
    static void StreamSeek(TStreamState* AState, int64_t APosition, int ADirection);
    static void ServeSeek(TStreamState* AState);
    static int DecodeInterruptCallback(void* AArg);

    // Video decode thread and subtitle decode thread.
    static int TakePacket(TStreamState* AState, TPacketQueue& AQueue, AVPacket* APacket,
                          TPacketKind& AKind, int& ASerial);
    // Under the subtitle queue's mutex.
    static void FreeQueuedSubtitles(TStreamState* AState);
    static int VideoDecodeThread(void* AArg);
    static int SubtitleDecodeThread(void* AArg);
    static int OutputPicture(TStreamState* AState, AVFrame* AFrame, double APts);
    static int QueuePicture(TStreamState* AState, AVFrame* AFrame, double APts);
    static bool DoHook(TStreamState* AState, AVFrame* AFrame, uint8_t* const ADst[3],
                       const int ADstLinesize[3], double APts);

    // Event thread.
    static void ScheduleRefresh(TStreamState* AState, int ADelayMs);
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

    static void PostQuitEvent(TStreamState* AState);
    // Hands the window to SDL and starts SDL; false when SDL does not start.
    static bool AttachSDLWindow(win::HWND AWindow);
    // Gives the window its own procedure back when the engine's is still installed.
    static void DetachSDLWindow(win::HWND AWindow);
};

} // namespace corvella
