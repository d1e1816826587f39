// The packet queues, the read thread, the opening and closing of one stream's decoder, stream
// switching and the tear-down of the per-file state.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffutils.h"
#include "convert/libsdl.h"
#include "convert/swresample_stubs.h"
#include "convert/swscale_stubs.h"
#include "convert/unicode_protocol.h"
#include "platform/core/sysutils.h"
#include "platform/gdi/bitmap.h"
#include "player/ffplay_engine.h"

#include <algorithm>
#include <cstring>

namespace corvella {

namespace ff = convert::ff;
namespace sdl = convert::sdl;

// ---------------------------------------------------------------------------------------------
// Packet queues

void PacketQueueInit(TPacketQueue& AQueue) {
    // Abort goes back to 0 because the same queue object is used again after a stream switch, and
    // a flag left at 1 would make PacketQueueGet return -1 at once. Reader is not set here; the
    // opener sets it after this call.
    AQueue.First = AQueue.Last = nullptr;
    AQueue.Count = 0;
    AQueue.Size = 0;
    AQueue.Abort = 0;
    AQueue.Mutex = sdl::SDL_CreateMutex();
    AQueue.Cond = sdl::SDL_CreateCond();
}

namespace {

// Markers have no packet. A packet whose data PacketQueueGet has moved out is still an allocated,
// empty AVPacket and is freed here as well.
void FreeNode(TQueuedPacket* ANode) {
    if (ANode->Packet)
        ff::av_packet_free(&ANode->Packet);
    delete ANode;
}

// Must give the same value when a node is linked and when it is taken out, or Size drifts. A
// packet of 1000 bytes counts as 1000 + QueuedPacketOverhead, a marker as the overhead alone.
int64_t NodeSize(const TQueuedPacket* ANode) {
    return (ANode->Packet ? ANode->Packet->size : 0) + QueuedPacketOverhead;
}

// Takes over the node, whose Next must be null since it becomes the tail. The signal is given
// under the mutex, so a getter cannot find the queue empty and then miss it.
void Link(TPacketQueue& AQueue, TQueuedPacket* ANode) {
    sdl::SDL_mutexP(AQueue.Mutex);
    if (!AQueue.Last)
        AQueue.First = ANode;
    else
        AQueue.Last->Next = ANode;
    AQueue.Last = ANode;
    AQueue.Count = AQueue.Count + 1;
    AQueue.Size = AQueue.Size + NodeSize(ANode);
    sdl::SDL_CondSignal(AQueue.Cond);
    sdl::SDL_mutexV(AQueue.Mutex);
}

} // namespace

// Uses up the caller's reference whether or not it succeeds, so the read thread can hand the same
// AVPacket to av_read_frame again. On failure the packet is dropped, the queue stays as it was and
// the result is -1.
int PacketQueuePut(TPacketQueue& AQueue, AVPacket* APacket) {
    auto* node = new (std::nothrow) TQueuedPacket;
    if (node)
        node->Packet = ff::av_packet_alloc();
    const bool copied = node && node->Packet && ff::av_packet_ref(node->Packet, APacket) >= 0;
    // The node holds a reference of its own by now, so the data outlives this release.
    ff::av_packet_unref(APacket);
    if (!copied) {
        if (node)
            FreeNode(node);
        return -1;
    }
    Link(AQueue, node);
    return 0;
}

// Queues a node without a packet, which reaches the decoder in order with the packets around it.
// Whatever was put in before the marker is taken out before it.
int PacketQueuePutMarker(TPacketQueue& AQueue, TPacketKind AKind, int ASerial) {
    auto* node = new (std::nothrow) TQueuedPacket;
    if (!node)
        return -1;
    node->Kind = AKind;
    node->Serial = ASerial;
    Link(AQueue, node);
    return 0;
}

// Returns 1 for a node, 0 for nothing in time and -1 after an abort. A negative AWaitMs waits
// without limit, 0 does not wait, and a positive value waits once. For a marker AOut is left
// untouched, so the caller must look at AKind first.
int PacketQueueGet(TPacketQueue& AQueue, AVPacket* AOut, TPacketKind& AKind, int& ASerial,
                   int AWaitMs) {
    int result;
    bool waited = false;
    sdl::SDL_mutexP(AQueue.Mutex);
    for (;;) {
        // Looked at before the list, so a queue being closed gives out nothing more even if nodes
        // are left in it.
        if (AQueue.Abort) {
            result = -1;
            break;
        }
        TQueuedPacket* node = AQueue.First;
        if (node) {
            AQueue.First = node->Next;
            if (!AQueue.First)
                AQueue.Last = nullptr;
            AQueue.Count = AQueue.Count - 1;
            // Has to come before av_packet_move_ref, which resets the source packet: its size
            // would then read as 0 and Size would never come down to 0 again.
            AQueue.Size = AQueue.Size - NodeSize(node);
            AKind = node->Kind;
            ASerial = node->Serial;
            if (node->Packet)
                ff::av_packet_move_ref(AOut, node->Packet);
            FreeNode(node);
            // The read thread sleeps while a queue is over its limit; each node taken may have
            // made room.
            if (AQueue.Reader)
                AQueue.Reader->Wake();
            result = 1;
            break;
        }
        // With AWaitMs = 50 the first pass waits up to 50 ms and the second returns 0 if the list
        // is still empty, even when the wait ended early.
        if (AWaitMs == 0 || (AWaitMs > 0 && waited)) {
            result = 0;
            break;
        }
        if (AWaitMs < 0)
            sdl::SDL_CondWait(AQueue.Cond, AQueue.Mutex);
        else
            sdl::SDL_CondWaitTimeout(AQueue.Cond, AQueue.Mutex, Uint32(AWaitMs));
        waited = true;
    }
    sdl::SDL_mutexV(AQueue.Mutex);
    return result;
}

// Frees markers along with packets, so a marker meant to survive has to be put in after the flush.
// The mutex stays usable, unlike after PacketQueueEnd.
void PacketQueueFlush(TPacketQueue& AQueue) {
    sdl::SDL_mutexP(AQueue.Mutex);
    for (TQueuedPacket* node = AQueue.First; node;) {
        TQueuedPacket* next = node->Next;
        FreeNode(node);
        node = next;
    }
    AQueue.First = AQueue.Last = nullptr;
    AQueue.Count = 0;
    AQueue.Size = 0;
    sdl::SDL_mutexV(AQueue.Mutex);
}

// Ends a wait in PacketQueueGet and makes later calls return -1 until PacketQueueInit runs again.
// The nodes stay queued until PacketQueueEnd frees them.
void PacketQueueAbort(TPacketQueue& AQueue) {
    sdl::SDL_mutexP(AQueue.Mutex);
    AQueue.Abort = 1;
    sdl::SDL_CondSignal(AQueue.Cond);
    sdl::SDL_mutexV(AQueue.Mutex);
}

// The consumer must be gone before this: the decode thread joined, or the SDL audio device closed.
// A thread still inside PacketQueueGet would be using a destroyed mutex.
void PacketQueueEnd(TPacketQueue& AQueue) {
    PacketQueueFlush(AQueue);
    sdl::SDL_DestroyMutex(AQueue.Mutex);
    sdl::SDL_DestroyCond(AQueue.Cond);
    AQueue.Mutex = nullptr;
    AQueue.Cond = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The stream state

namespace {
// Counts the states made in this process, so that two of them can be told apart even when the
// second is allocated at the address of the first.
std::atomic<int> stateSerial{0};
} // namespace

TStreamState::TStreamState() : Serial(++stateSerial) {}

// The layout can own memory for a custom channel order. The mutexes and conditions are destroyed
// by FreeState, not here.
TStreamState::~TStreamState() {
    ff::av_channel_layout_uninit(&AudioSrcLayout);
}

// APosition is in microseconds (AV_TIME_BASE units). While a request is pending a new one is
// dropped, not queued. SeekRequest is set after position and flags, because the read thread takes
// it as the sign that both are ready.
void TEngine::StreamSeek(TStreamState* AState, int64_t APosition, int ADirection) {
    if (AState->SeekRequest)
        return;
    AState->SeekPosition = APosition;
    AState->SeekFlags = ADirection < 0 ? AVSEEK_FLAG_BACKWARD : 0;
    AState->SeekRequest = 1;
    AState->ReadWake.Wake();
}

// FFmpeg calls this during blocking input; a nonzero result makes the operation give up, which is
// how a stalled open or read ends once AbortRequest is 1.
int TEngine::DecodeInterruptCallback(void* AArg) {
    return static_cast<TStreamState*>(AArg)->AbortRequest.load() == 1;
}

// The read thread closes the decoders on its way out, so after the join no decode thread is left
// that could use the overlays or the scaler freed below. The state itself stays for FreeState.
void TEngine::StreamClose(TStreamState* AState) {
    AState->AbortRequest = 1;
    AState->ReadWake.Wake();
    sdl::SDL_WaitThread(AState->ReadThreadHandle, nullptr);
    AState->ReadThreadHandle = nullptr;
    for (TQueuedPicture& vp : AState->PictQ)
        if (vp.Overlay) {
            sdl::SDL_FreeYUVOverlay(vp.Overlay);
            vp.Overlay = nullptr;
        }
    if (AState->ImgConvertCtx) {
        ff::sws_freeContext(AState->ImgConvertCtx);
        AState->ImgConvertCtx = nullptr;
    }
}

// For a state that no thread uses any more: CloseStream calls it after StreamClose has joined the
// read thread, and the read thread calls it itself for an open that was given up.
void TEngine::FreeState(TStreamState* AState) {
    sdl::SDL_DestroyMutex(AState->PictQMutex);
    sdl::SDL_DestroyCond(AState->PictQCond);
    sdl::SDL_DestroyMutex(AState->SubPQMutex);
    sdl::SDL_DestroyCond(AState->SubPQCond);
    delete AState;
}

namespace {

// The read threads of opens given up, until they have ended and are joined.
struct TAbandonedOpen {
    SDL_Thread* Thread;
    // Shared with the read thread and held apart from the state, since the thread frees the state
    // before it sets this flag.
    std::shared_ptr<std::atomic<bool>> Done;
};
std::mutex abandonedLock;
std::vector<TAbandonedOpen> abandonedOpens;

} // namespace

// Gives up an open that has not finished. False means the open has already succeeded or failed,
// and the state is still the caller's to close. After true the read thread owns the state and the
// caller must not touch it.
bool TEngine::AbandonOpen(TStreamState* AState) {
    // Copied first: once the status is -3 the read thread may free the state at any moment.
    const TAbandonedOpen abandoned{AState->ReadThreadHandle, AState->ReadThreadDone};
    {
        std::lock_guard lock(AState->OpenLock);
        if (AState->OpenStatus != 0)
            return false;
        // OpenStatus is 0 while the open runs, 1 when it succeeded, -1 when it failed, -2 when the
        // failed open is also tidied up, and -3 when it was given up here.
        AState->OpenStatus = -3;
        AState->AbortRequest = 1;
    }
    std::lock_guard lock(abandonedLock);
    abandonedOpens.push_back(abandoned);
    return true;
}

// Joins the threads that have reported their end; the others stay in the list for a later call, so
// a stalled open does not hold up the caller.
void TEngine::JoinAbandonedOpens() {
    std::vector<SDL_Thread*> ended;
    {
        std::lock_guard lock(abandonedLock);
        std::erase_if(abandonedOpens, [&](const TAbandonedOpen& AOpen) {
            if (!*AOpen.Done)
                return false;
            // Joined after the lock is released, so that AbandonOpen never waits for a thread to
            // finish.
            ended.push_back(AOpen.Thread);
            return true;
        });
    }
    for (SDL_Thread* thread : ended)
        sdl::SDL_WaitThread(thread, nullptr);
}

// ---------------------------------------------------------------------------------------------
// One stream's decoder

void ApplyDecoderSettings(AVCodecContext* ACtx) {
    // These values are to be set between avcodec_parameters_to_context and avcodec_open2, as the
    // decoder reads several of them while it opens.
    ACtx->debug = 0;
    ACtx->workaround_bugs = 1;
    ACtx->lowres = 0;
    ACtx->idct_algo = FF_IDCT_AUTO;
    ACtx->skip_frame = AVDISCARD_DEFAULT;
    ACtx->skip_idct = AVDISCARD_DEFAULT;
    ACtx->skip_loop_filter = AVDISCARD_DEFAULT;
    ACtx->err_recognition = AV_EF_CAREFUL;
    ACtx->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    // The codec decodes in the thread that calls it, with no worker threads and no extra frames of
    // delay from frame threading.
    ACtx->thread_count = 1;
    ACtx->flags2 &= ~AV_CODEC_FLAG2_FAST;
    // No picture larger than the engine shows is decoded.
    ACtx->max_pixels = win::MAX_PICTURE_PIXELS;
}

// Finds and opens the decoder, fills the fields of its kind and starts its consumer: a decode
// thread, or SDL's audio callback. The caller holds ComponentLock. An index of -1 is refused
// quietly, which StreamSelect relies on to switch subtitles off.
int TEngine::StreamComponentOpen(TStreamState* AState, int AStreamIndex) {
    AVFormatContext* ic = AState->IC;
    TCustomPlayer* player = AState->Player;
    if (AStreamIndex < 0 || unsigned(AStreamIndex) >= ic->nb_streams)
        return -1;
    AVStream* st = ic->streams[AStreamIndex];
    const AVCodecParameters* par = st->codecpar;
    const AVCodec* codec = ff::avcodec_find_decoder(par->codec_id);
    // Without a codec dec stays null, and avcodec_free_context below accepts that.
    AVCodecContext* dec = codec ? ff::avcodec_alloc_context3(codec) : nullptr;
    bool opened = false;
    if (dec && ff::avcodec_parameters_to_context(dec, par) >= 0) {
        // Tells the decoder the unit of the packet timestamps, which avcodec_parameters_to_context
        // does not copy.
        dec->pkt_timebase = st->time_base;
        ApplyDecoderSettings(dec);
        std::lock_guard lock(convert::CodecLock);
        opened = ff::avcodec_open2(dec, codec, nullptr) >= 0;
    }
    if (!opened) {
        ff::avcodec_free_context(&dec);
        player->Log(ltError, "avcodec_open() failed.");
        return -1;
    }
    // ReadThread set the streams to AVDISCARD_ALL, as does a close; without this the demuxer may
    // hold back the packets of this one.
    st->discard = AVDISCARD_DEFAULT;
    switch (dec->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        // The sound reaches SDL resampled to 16 bits and at most two channels. What the callback
        // reads is ready before the device (and its thread) starts.
        const int channels = std::clamp(dec->ch_layout.nb_channels, 1, 2);
        AState->AudioSt = st;
        AState->AudioDec = dec;
        // In microseconds, or -1 when unknown. A duration of 441000 in a time base of 1/44100
        // becomes 10000000, ten seconds.
        AState->AudioStreamDuration =
            st->duration == AV_NOPTS_VALUE
                ? -1
                : ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
        AState->AudioBufSize = 0;
        AState->AudioBufIndex = 0;
        AState->AudioBufIsSilence = true;
        AState->AudioDecoderFed = false;
        AState->AudioPkt = ff::av_packet_alloc();
        AState->AudioFrame = ff::av_frame_alloc();
        AState->AudioDeviceRate = dec->sample_rate;
        // The clamped count, not the decoder's: 6 channels become 2, and an unknown 0 becomes 1.
        AState->AudioDeviceChannels = channels;
        // The value of AV_SAMPLE_FMT_NONE, which no decoded sound has.
        AState->AudioSrcFormat = -1;
        PacketQueueInit(AState->AudioQ);
        AState->AudioQ.Reader = &AState->ReadWake;
        SDL_AudioSpec wanted{};
        wanted.freq = dec->sample_rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = Uint8(channels);
        wanted.silence = 0;
        // Samples per channel for one callback: about 23 ms of sound at 44100 Hz.
        wanted.samples = 1024;
        wanted.callback = SDLAudioCallback;
        wanted.userdata = AState;
        // With null for the obtained spec SDL converts to the hardware's format itself, so the
        // rate and channel count stored above hold for whatever device is opened. On failure this
        // branch undoes the steps above; AudioStream has not been set yet.
        if (wanted.freq <= 0 || sdl::SDL_OpenAudio(&wanted, nullptr) < 0) {
            player->Log(ltError, "SDL_OpenAudio() failed: " + sys::Trim(sdl::SDL_GetError()));
            PacketQueueEnd(AState->AudioQ);
            ff::av_packet_free(&AState->AudioPkt);
            ff::av_frame_free(&AState->AudioFrame);
            AState->AudioSt = nullptr;
            AState->AudioDec = nullptr;
            AState->AudioStreamDuration = -1;
            st->discard = AVDISCARD_ALL;
            std::lock_guard lock(convert::CodecLock);
            ff::avcodec_free_context(&dec);
            return -1;
        }
        // Set once the device is open, so that the index stands for a stream with a working queue.
        // SDL opens its device paused; the next call starts the callbacks.
        AState->AudioStream = AStreamIndex;
        sdl::SDL_PauseAudio(0);
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        AState->VideoSt = st;
        AState->VideoDec = dec;
        {
            std::lock_guard lock(AState->ClockLock);
            // Starting values in seconds: a delay of 40 ms, as at 25 pictures a second, and the
            // present time converted from microseconds.
            AState->Timing.LastDelay = 0.04;
            AState->Timing.FrameTimer = double(ff::av_gettime()) / 1000000.0;
        }
        AState->VideoCurrentPtsTime = ff::av_gettime();
        // Queue, index and serial are in place before the thread is created, because it may run at
        // once.
        PacketQueueInit(AState->VideoQ);
        AState->VideoQ.Reader = &AState->ReadWake;
        AState->VideoStream = AStreamIndex;
        // The new queue receives flush markers for later seeks only, so the number of the last
        // seek is handed over here.
        AState->VideoStartSerial = AState->SeekSerial;
        AState->VideoThreadHandle = sdl::SDL_CreateThread(VideoDecodeThread, AState);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        AState->SubtitleSt = st;
        AState->SubtitleDec = dec;
        PacketQueueInit(AState->SubtitleQ);
        AState->SubtitleQ.Reader = &AState->ReadWake;
        AState->SubtitleStream = AStreamIndex;
        AState->SubtitleThreadHandle = sdl::SDL_CreateThread(SubtitleDecodeThread, AState);
        break;
    default:
        break;
    }
    return 0;
}

// Stops the consumer, then frees what it used. The caller holds ComponentLock through the join, so
// a decode thread must never block on that lock. An index of -1, or one that is not the open
// stream of its kind, does nothing, so callers need not check first.
void TEngine::StreamComponentClose(TStreamState* AState, int AStreamIndex) {
    AVFormatContext* ic = AState->IC;
    if (AStreamIndex < 0 || unsigned(AStreamIndex) >= ic->nb_streams)
        return;
    AVStream* st = ic->streams[AStreamIndex];
    AVCodecContext* dec = nullptr;
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        if (AState->VideoStream != AStreamIndex)
            return;
        // The abort ends a wait for packets and PauseWake a wait in a pause. Each place where the
        // decoder can sleep needs its own wake, or the join below never returns.
        PacketQueueAbort(AState->VideoQ);
        AState->PauseWake.Wake();
        // A decoder waiting for room in the picture queue or for its overlay wakes.
        sdl::SDL_mutexP(AState->PictQMutex);
        // The play thread needs ComponentLock to make an overlay, and that is held here, so a
        // decoder waiting for one has to be released by this signal.
        sdl::SDL_CondSignal(AState->PictQCond);
        sdl::SDL_mutexV(AState->PictQMutex);
        sdl::SDL_WaitThread(AState->VideoThreadHandle, nullptr);
        AState->VideoThreadHandle = nullptr;
        PacketQueueEnd(AState->VideoQ);
        dec = AState->VideoDec;
        AState->VideoDec = nullptr;
        AState->VideoSt = nullptr;
        AState->VideoStream = -1;
        break;
    case AVMEDIA_TYPE_AUDIO:
        if (AState->AudioStream != AStreamIndex)
            return;
        // The abort comes first so that a callback waiting in the queue returns. SDL_CloseAudio
        // then waits for the audio thread to end, and only after it can the queue, packet and
        // frame be freed.
        PacketQueueAbort(AState->AudioQ);
        sdl::SDL_CloseAudio();
        PacketQueueEnd(AState->AudioQ);
        if (AState->Swr)
            ff::swr_free(&AState->Swr);
        ff::av_packet_free(&AState->AudioPkt);
        ff::av_frame_free(&AState->AudioFrame);
        dec = AState->AudioDec;
        AState->AudioDec = nullptr;
        AState->AudioSt = nullptr;
        AState->AudioStream = -1;
        AState->AudioStreamDuration = -1;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (AState->SubtitleStream != AStreamIndex)
            return;
        PacketQueueAbort(AState->SubtitleQ);
        AState->PauseWake.Wake();
        sdl::SDL_mutexP(AState->SubPQMutex);
        // Raised under the mutex of the subtitle queue so that a thread about to wait on SubPQCond
        // sees it, and lowered below once the decoder has ended, ready for the next stream.
        AState->SubtitleStreamChanged = 1;
        sdl::SDL_CondSignal(AState->SubPQCond);
        sdl::SDL_mutexV(AState->SubPQMutex);
        sdl::SDL_WaitThread(AState->SubtitleThreadHandle, nullptr);
        AState->SubtitleThreadHandle = nullptr;
        PacketQueueEnd(AState->SubtitleQ);
        // What is still queued belongs to this decoder.
        sdl::SDL_mutexP(AState->SubPQMutex);
        FreeQueuedSubtitles(AState);
        AState->SubtitleStreamChanged = 0;
        sdl::SDL_mutexV(AState->SubPQMutex);
        dec = AState->SubtitleDec;
        AState->SubtitleDec = nullptr;
        AState->SubtitleSt = nullptr;
        AState->SubtitleStream = -1;
        break;
    default:
        return;
    }
    // The demuxer may now skip this stream. A packet of it that still arrives matches no open
    // index and is released by the read loop.
    st->discard = AVDISCARD_ALL;
    std::lock_guard lock(convert::CodecLock);
    ff::avcodec_free_context(&dec);
}

// ---------------------------------------------------------------------------------------------
// The read thread

namespace {

// Puts the end marker into the queues of the open decoders that hold pictures or sound back.
void MarkInputEnd(TStreamState* AState) {
    // Keeps the set of open streams fixed while the markers go in. Both queues get the same
    // serial, so picture and sound can be matched to one end of input; subtitles get none.
    std::lock_guard lock(AState->ComponentLock);
    const int serial = ++AState->EndCount;
    if (AState->VideoStream >= 0)
        PacketQueuePutMarker(AState->VideoQ, pkEnd, serial);
    if (AState->AudioStream >= 0)
        PacketQueuePutMarker(AState->AudioQ, pkEnd, serial);
    // A nonzero value makes the read loop wait instead of reading past the end again. SeekInput
    // sets it back to 0.
    AState->InputEndSerial = serial;
}

// One full queue is enough to stop reading, even if another is empty. Sizes are bytes including
// the overhead per node, and the check comes before a read, so a queue can exceed its limit by a
// packet.
bool QueuesFull(TStreamState* AState) {
    return (AState->AudioStream >= 0 && AState->AudioQ.Size > MaxAudioQueueSize) ||
           (AState->VideoStream >= 0 && AState->VideoQ.Size > MaxVideoQueueSize) ||
           (AState->SubtitleStream >= 0 && AState->SubtitleQ.Size > MaxSubtitleQueueSize);
}

} // namespace

// Moves the input, then makes the open decoders drop what they hold. ATarget is in the time base
// of the stream, or in microseconds for index -1. If both tries fail the queues keep their
// packets, but the end state below is still cleared so that reading goes on.
bool TEngine::SeekInput(TStreamState* AState, int AStreamIndex, int64_t ATarget, int AFlags) {
    AVFormatContext* ic = AState->IC;
    int ret = ff::av_seek_frame(ic, AStreamIndex, ATarget, AFlags);
    // Before the first key frame there is none to go back to, and past the last one none to go
    // forward to: the nearest one it is.
    if (ret < 0)
        ret = ff::av_seek_frame(ic, AStreamIndex, ATarget, AFlags ^ AVSEEK_FLAG_BACKWARD);
    // The second try flips the direction flag: BACKWARD becomes 0, and 0 becomes BACKWARD.
    if (ret >= 0) {
        std::lock_guard lock(AState->ComponentLock);
        const int serial = ++AState->SeekSerial;
        if (AState->AudioStream >= 0) {
            // Flush first, marker second: the marker is then ahead of the packets read from the
            // new position, while the other order would delete it.
            PacketQueueFlush(AState->AudioQ);
            PacketQueuePutMarker(AState->AudioQ, pkFlush, serial);
        }
        if (AState->SubtitleStream >= 0) {
            PacketQueueFlush(AState->SubtitleQ);
            PacketQueuePutMarker(AState->SubtitleQ, pkFlush);
        }
        if (AState->VideoStream >= 0) {
            PacketQueueFlush(AState->VideoQ);
            PacketQueuePutMarker(AState->VideoQ, pkFlush, serial);
            std::lock_guard clock(AState->ClockLock);
            // The clock is read before its two fields change, then held at that value, so it does
            // not run on while the picture after the seek is awaited.
            AState->VideoCurrentPts = GetVideoClock(AState);
            AState->VideoCurrentPtsTime = ff::av_gettime();
            AState->VideoClockHeld = true;
        }
    }
    // A decoder held by a pause goes on to the picture the seek landed on.
    AState->PauseWake.Wake();
    // A new end of input is to be logged again, and a zero InputEndSerial lets the read loop out
    // of its wait.
    AState->EofReported = false;
    AState->InputEndSerial = 0;
    {
        // The sound's clock starts again from the sound after the seek.
        std::lock_guard lock(AState->AudioSyncLock);
        AState->AudioSyncTime = 0;
    }
    return ret >= 0;
}

void TEngine::ServeSeek(TStreamState* AState) {
    AVFormatContext* ic = AState->IC;
    int64_t target = AState->SeekPosition;
    int streamIndex = -1;
    bool pictures = false;
    {
        // StreamSelect can change the open streams from another thread. Video is preferred, as it
        // has to land on a key frame; a cover picture gives the stream but takes no part in the
        // landing below.
        std::lock_guard lock(AState->ComponentLock);
        if (AState->VideoStream >= 0) {
            streamIndex = AState->VideoStream;
            pictures = !(AState->VideoSt->disposition & AV_DISPOSITION_ATTACHED_PIC);
        } else if (AState->AudioStream >= 0) {
            streamIndex = AState->AudioStream;
        } else if (AState->SubtitleStream >= 0) {
            streamIndex = AState->SubtitleStream;
        }
    }
    // For example, 10000000 microseconds become 900000 in a time base of 1/90000. With no stream
    // open the index stays -1, for which av_seek_frame takes microseconds.
    if (streamIndex >= 0)
        target = ff::av_rescale_q(target, AV_TIME_BASE_Q, ic->streams[streamIndex]->time_base);
    // Forgets the landing of an earlier seek, which must not be continued if this one fails.
    AState->LandingStream = -1;
    if (!SeekInput(AState, streamIndex, target, AState->SeekFlags)) {
        AState->Player->Log(ltError, AState->FileName + ": error while seeking");
    } else if (pictures) {
        // Remembered until a packet is read. If the input ends first, StepBackFromEnd starts from
        // this bound.
        AState->LandingStream = streamIndex;
        AState->LandingBound = target;
        AState->LandingSteps = 0;
    }
    // Cleared last: until then StreamSeek refuses new requests, so position and flags cannot
    // change while they are used here.
    AState->SeekRequest = 0;
    RequestRefresh(AState);
}

// Called when a seek reached the end without reading a packet. With a bound of 900000 and index
// entries at 720000 and 810000, the first call seeks to 810000 and makes that the bound; if that
// is empty too, the next seeks to 720000. False leaves LandingStream at -1, and the caller then
// reports the end.
bool TEngine::StepBackFromEnd(TStreamState* AState) {
    const int streamIndex = AState->LandingStream;
    AState->LandingStream = -1;
    AVStream* st = AState->IC->streams[streamIndex];
    // The last key frame before the one found empty (the first time: not after the target).
    const int64_t bound = AState->LandingBound;
    // INT64_MIN is excluded because bound - 1 would overflow. MaxLandingSteps limits the tries.
    const int i = bound == INT64_MIN || AState->LandingSteps >= MaxLandingSteps
                      ? -1
                      : ff::av_index_search_timestamp(st, bound - 1, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = i >= 0 ? ff::avformat_index_get_entry(st, i) : nullptr;
    // The entry must lie below the bound, or the steps could stay in one place.
    if (!entry || entry->timestamp >= bound ||
        !SeekInput(AState, streamIndex, entry->timestamp, AVSEEK_FLAG_BACKWARD))
        return false;
    AState->LandingStream = streamIndex;
    AState->LandingBound = entry->timestamp;
    ++AState->LandingSteps;
    RequestRefresh(AState);
    return true;
}

namespace {

// The read thread's end of the open, under the open lock: false when the opener gave the open
// up, and the thread is then to touch nothing of the player.
bool StillWanted(TStreamState* AState) {
    return AState->OpenStatus != -3;
}

} // namespace

// Opens the input, feeds the decoders until AbortRequest, then closes what it opened. Success and
// failure both leave through cleanup. The locals are declared up here because a goto may not jump
// over their initialisation.
int TEngine::ReadThread(void* AArg) {
    auto* is = static_cast<TStreamState*>(AArg);
    TCustomPlayer* player = is->Player;
    // One entry for each of FFmpeg's five media types. A missing initialiser would give 0, which
    // is a valid stream index.
    int chosen[AVMEDIA_TYPE_NB] = {-1, -1, -1, -1, -1};
    bool failed = true;
    AVPacket* pkt = ff::av_packet_alloc();
    AVDictionary* options = nullptr;
    std::string name;
    std::string error;
    int err = 0;
    // Left unlocked during the slow part of the open, so that AbandonOpen can get the lock while
    // the input is stalled.
    std::unique_lock openLock(is->OpenLock, std::defer_lock);

    AVFormatContext* ic = ff::avformat_alloc_context();
    if (ic) {
        // Set before the open, as the open itself may be what has to be interrupted.
        ic->interrupt_callback.callback = DecodeInterruptCallback;
        ic->interrupt_callback.opaque = is;
    }
    // The size hint reaches the demuxers that take one.
    if (is->SizeHintWidth > 0 && is->SizeHintHeight > 0)
        ff::av_dict_set(
            &options, "video_size",
            (std::to_string(is->SizeHintWidth) + "x" + std::to_string(is->SizeHintHeight)).c_str(),
            0);
    // A file may keep the open waiting (a pipe without a writer, a stalled mount); the opener
    // can give up meanwhile.
    if (!pkt || !ic)
        err = AVERROR(ENOMEM);
    else if (!convert::ToFFmpegFileName(is->FileName, name))
        err = AVERROR(ENOENT);
    else
        err = convert::OpenInputContext(&ic, name.c_str(), is->InputFormat, &options);
    // Holds the options that no demuxer took, and is freed on success and failure alike.
    ff::av_dict_free(&options);
    if (err < 0) {
        // Still set when the open was never tried, as after a file name that could not be
        // converted. The null below tells cleanup that there is no input to close.
        if (ic)
            ff::avformat_free_context(ic);
        ic = nullptr;
        error = convert::FormatFFmpegError(is->FileName, err);
        goto cleanup;
    }
    is->IC = ic;
    {
        std::lock_guard lock(convert::CodecLock);
        err = convert::FindStreamInfo(ic);
    }
    if (err < 0) {
        error = is->FileName + ": could not find codec parameters";
        goto cleanup;
    }
    // Probing a short file can read it to the end; the flag is cleared so that this does not count
    // as the end of playback. Formats without byte input have no pb.
    if (ic->pb)
        ic->pb->eof_reached = 0;
    is->IsStillImage = std::strcmp(ic->iformat->name, "image2") == 0;
    is->IsLiveCapture = std::strcmp(ic->iformat->name, "vfwcap") == 0;

    // From here to the end of the open the player's settings are read and its log written.
    openLock.lock();
    // The opener may have given up during the open or the probing. The jump keeps the lock, and
    // cleanup checks for that before locking.
    if (!StillWanted(is))
        goto cleanup;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        st->discard = AVDISCARD_ALL;
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // Counts down to the wanted stream of its kind. With 1, the first stream is taken (1
            // >= 0), replaced by the second (0 >= 0), and the third is passed over (-1). If there
            // are fewer streams than asked for, the last one is used. The player's field itself is
            // used up by this.
            if (player->FWantedAudioStream-- >= 0 && !player->DisableAudio)
                chosen[AVMEDIA_TYPE_AUDIO] = int(i);
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (player->FWantedVideoStream-- >= 0 && !player->DisableVideo)
                chosen[AVMEDIA_TYPE_VIDEO] = int(i);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (player->FWantedSubtitleStream-- >= 0 && !player->DisableVideo)
                chosen[AVMEDIA_TYPE_SUBTITLE] = int(i);
            break;
        default:
            break;
        }
    }
    // A picture larger than the engine takes is refused before anything is made for it; the
    // sound of the file still plays.
    if (const int video = chosen[AVMEDIA_TYPE_VIDEO]; video >= 0) {
        const AVCodecParameters* par = ic->streams[video]->codecpar;
        // The message is kept: it is logged if the sound opens, and otherwise becomes the reason
        // the open failed. Subtitles go too, as there is no picture to show them on.
        if (PictureTooLarge(par->width, par->height)) {
            error = TooLargeMessage(is->FileName, par->width, par->height);
            chosen[AVMEDIA_TYPE_VIDEO] = -1;
            chosen[AVMEDIA_TYPE_SUBTITLE] = -1;
        }
    }
    {
        // The results are not looked at; VideoStream and AudioStream tell below what could be
        // opened.
        std::lock_guard lock(is->ComponentLock);
        if (chosen[AVMEDIA_TYPE_AUDIO] >= 0)
            StreamComponentOpen(is, chosen[AVMEDIA_TYPE_AUDIO]);
        if (chosen[AVMEDIA_TYPE_VIDEO] >= 0)
            StreamComponentOpen(is, chosen[AVMEDIA_TYPE_VIDEO]);
        else if (!player->DisableDisplay)
            is->ShowWaveform = true;
        if (chosen[AVMEDIA_TYPE_SUBTITLE] >= 0)
            StreamComponentOpen(is, chosen[AVMEDIA_TYPE_SUBTITLE]);
    }
    // Subtitles alone are not enough to play. An earlier message, such as the one for the picture
    // size, is kept as the more exact one.
    if (is->VideoStream < 0 && is->AudioStream < 0) {
        if (error.empty())
            error = is->FileName + ": could not open codecs, no stream to play.";
        goto cleanup;
    }
    if (!error.empty())
        player->Log(ltError, error, true);
    // From here AbandonOpen returns false, and the state is closed through StreamClose.
    is->OpenStatus = 1;
    openLock.unlock();
    failed = false;

    while (!is->AbortRequest) {
        // Read before the conditions are checked, so a wake that comes between check and wait ends
        // the wait at once.
        const uint64_t generation = is->ReadWake.Generation();
        // Passes a change of pause on once, for network inputs that can stop sending.
        if (is->Paused != is->LastPaused) {
            is->LastPaused = is->Paused;
            if (is->LastPaused)
                ff::av_read_pause(ic);
            else
                ff::av_read_play(ic);
        }
        if (is->SeekRequest)
            ServeSeek(is);
        // Until a decoder takes a packet, a seek comes or playback ends.
        if (QueuesFull(is) || is->InputEndSerial) {
            // After the end of input the loop stays here, waking at least every IdleWaitUs, until
            // a seek clears InputEndSerial or AbortRequest is set.
            is->ReadWake.Wait(generation, IdleWaitUs);
            continue;
        }
        // May block, so ComponentLock is not held; StreamSelect can switch streams meanwhile.
        const int ret = ff::av_read_frame(ic, pkt);
        if (ret < 0) {
            // No data yet, which is not an end: try again after 10 ms.
            if (ret == AVERROR(EAGAIN)) {
                sdl::SDL_Delay(10);
                continue;
            }
            // A seek that found nothing after the key frame it landed on goes further back.
            if (ret == AVERROR_EOF && is->LandingStream >= 0 && StepBackFromEnd(is))
                continue;
            if (!is->IsStillImage && !is->EofReported) {
                player->Log(ltError, is->FileName + ": error or end of file");
                is->EofReported = true;
            }
            // Whatever stopped the reading, the decoders give out what they hold and the end is
            // reported; a seek reads again.
            MarkInputEnd(is);
            continue;
        }
        // The seek has landed on something readable, so an end that comes later is a real one.
        is->LandingStream = -1;
        // Covers both the comparison and the put, so StreamSelect cannot close the queue in
        // between. Each branch leaves pkt empty for the next read.
        std::lock_guard lock(is->ComponentLock);
        if (pkt->stream_index == is->AudioStream)
            PacketQueuePut(is->AudioQ, pkt);
        else if (pkt->stream_index == is->VideoStream)
            PacketQueuePut(is->VideoQ, pkt);
        else if (pkt->stream_index == is->SubtitleStream)
            PacketQueuePut(is->SubtitleQ, pkt);
        else
            ff::av_packet_unref(pkt);
    }

cleanup:
    // An open the opener gave up: the thread tidies up alone and frees the state.
    if (!openLock.owns_lock() && failed)
        openLock.lock();
    // Decided under the open lock. AbandonOpen has either set -3 already, or will find -1 and
    // return false, so exactly one side ends up owning the state.
    const bool abandoned = failed && !StillWanted(is);
    if (failed && !abandoned) {
        // The text is stored before the status that announces it.
        is->OpenError = error;
        is->OpenStatus = -1;
    }
    if (openLock.owns_lock())
        openLock.unlock();
    // Runs before the input is closed, because StreamComponentClose looks the streams up in it.
    // Kinds that were never opened have index -1 and are skipped.
    if (ic) {
        std::lock_guard lock(is->ComponentLock);
        StreamComponentClose(is, is->AudioStream);
        StreamComponentClose(is, is->VideoStream);
        StreamComponentClose(is, is->SubtitleStream);
    }
    ff::av_packet_free(&pkt);
    if (ic)
        convert::CloseInputContext(&ic);
    is->IC = nullptr;
    if (abandoned) {
        // Copied out because FreeState deletes the state that holds it. The flag is set after
        // that, so JoinAbandonedOpens joins a thread that has nothing left to do.
        const std::shared_ptr<std::atomic<bool>> done = is->ReadThreadDone;
        FreeState(is);
        *done = true;
        return 0;
    }
    // Lets a play thread that is already in its event loop end the playback.
    if (failed)
        PostQuitEvent(is);
    // The change from -1 to -2 comes after the input is closed and the event posted, as the last
    // thing this thread does with the state.
    if (is->OpenStatus == -1)
        is->OpenStatus = -2;
    return 0;
}

// Carries both address and serial, because the event can stay in SDL's queue longer than the state
// lives.
void TEngine::PostQuitEvent(TStreamState* AState) {
    SDL_Event event{};
    event.type = FF_QUIT_EVENT;
    event.user.code = AState->Serial;
    event.user.data1 = AState;
    PushEvent(event);
}

// The address alone is not enough: if state 3 is freed and state 4 is allocated in the same place,
// an event left by 3 is still turned away. data1 is compared but never dereferenced.
bool TEngine::IsEventOf(const SDL_Event& AEvent, const TStreamState* AState) {
    return AEvent.user.data1 == AState && AEvent.user.code == AState->Serial;
}

// ---------------------------------------------------------------------------------------------
// Stream switching (the caller's thread)

void TCustomPlayer::StreamSelect(int AKind, int AIndex) {
    // Held to the end, so CloseStream cannot take the state away and free it during the switch.
    // ComponentLock is taken inside it, and that order has to be kept.
    std::lock_guard stateLock(FStateLock);
    TStreamState* is = FStreamState;
    if (!is)
        return;
    std::lock_guard lock(is->ComponentLock);
    // A kind other than video and audio falls through to the subtitle index; unknown kinds are
    // refused further down.
    const int current = AKind == AVMEDIA_TYPE_VIDEO   ? is->VideoStream.load()
                        : AKind == AVMEDIA_TYPE_AUDIO ? is->AudioStream.load()
                                                      : is->SubtitleStream.load();
    auto refuse = [&](const char* AMsg) { Log(ltError, AMsg, true); };
    if (AKind == AVMEDIA_TYPE_SUBTITLE) {
        // For subtitles -1 is valid on both sides: none shown now, or none wanted. Video and audio
        // can be exchanged for another stream but not switched off here.
        if (current < -1)
            return refuse("the current stream is not valid.");
        if (AIndex < -1)
            return refuse("the stream index is not valid.");
    } else {
        if (current < 0)
            return refuse("the current stream is not valid.");
        if (AIndex < 0)
            return refuse("the stream index is not valid.");
    }
    if (AIndex >= int(is->IC->nb_streams))
        return refuse("the stream index is not valid.");
    if (AIndex == current)
        return;
    if (AIndex >= 0) {
        const AVCodecParameters* par = is->IC->streams[AIndex]->codecpar;
        if (AKind != AVMEDIA_TYPE_VIDEO && AKind != AVMEDIA_TYPE_AUDIO &&
            AKind != AVMEDIA_TYPE_SUBTITLE)
            return refuse("the stream type is invalid.");
        // Each check comes before the close below, so a refused call leaves the current stream
        // playing.
        if (par->codec_type != AKind)
            return refuse("the stream type is not matched.");
        if (AKind == AVMEDIA_TYPE_AUDIO &&
            (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return refuse("the audio stream is not invalid.");
    }
    // The old stream goes first, since both use the same fields and SDL has one audio device. If
    // the new one fails to open, that kind is left without a stream. Nothing is sought: the new
    // decoder starts with the packets read next.
    TEngine::StreamComponentClose(is, current);
    TEngine::StreamComponentOpen(is, AIndex);
}

} // namespace corvella
