// The sound: SDL's audio device pulls samples through the callback, which decodes audio packets
// on demand, resamples them to 16 bits and at most two channels, and mixes them at the
// component's volume. Also the clocks the pictures follow, and the pause toggle.
#include "convert/avcodec_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/libsdl.h"
#include "convert/swresample_stubs.h"
#include "player/ffplay_engine.h"

#include <algorithm>
#include <cstring>

namespace corvella {

namespace ff = convert::ff;
namespace sdl = convert::sdl;

namespace {

// The silence played when no sound is ready.
constexpr int SilenceBytes = 1024;

int BytesPerSecond(const TStreamState* AState) {
    return AState->AudioDeviceRate * 2 * AState->AudioDeviceChannels;
}

void UpdateSampleDisplay(TStreamState* AState, const uint8_t* ASamples, int ASize) {
    std::lock_guard lock(AState->SampleLock);
    const auto* samples = reinterpret_cast<const int16_t*>(ASamples);
    int count = ASize / 2;
    while (count > 0) {
        const int len = std::min(SampleArraySize - AState->SampleArrayIndex, count);
        std::memcpy(AState->SampleArray + AState->SampleArrayIndex, samples,
                    size_t(len) * sizeof(int16_t));
        samples += len;
        count -= len;
        AState->SampleArrayIndex += len;
        if (AState->SampleArrayIndex >= SampleArraySize)
            AState->SampleArrayIndex = 0;
    }
}

// The sound is never stretched or shrunk: the audio clock is the master clock.
int SynchronizeAudio(TStreamState*, int ASize) {
    return ASize;
}

} // namespace

// Converts the decoded frame into the first buffer; its size in bytes, or -1.
int TEngine::ConvertFrame(TStreamState* AState, AVFrame* AFrame) {
    TCustomPlayer* player = AState->Player;
    if (AFrame->format != AState->AudioSrcFormat || AFrame->sample_rate != AState->AudioSrcRate ||
        ff::av_channel_layout_compare(&AFrame->ch_layout, &AState->AudioSrcLayout) != 0) {
        if (AState->Swr)
            ff::swr_free(&AState->Swr);
        AVChannelLayout out{};
        ff::av_channel_layout_default(&out, AState->AudioDeviceChannels);
        const int ret = ff::swr_alloc_set_opts2(
            &AState->Swr, &out, AV_SAMPLE_FMT_S16, AState->AudioDeviceRate, &AFrame->ch_layout,
            AVSampleFormat(AFrame->format), AFrame->sample_rate, 0, nullptr);
        ff::av_channel_layout_uninit(&out);
        if (ret < 0 || ff::swr_init(AState->Swr) < 0) {
            if (AState->Swr)
                ff::swr_free(&AState->Swr);
            const char* from = ff::av_get_sample_fmt_name(AVSampleFormat(AFrame->format));
            player->Log(ltError, std::string("Cannot convert ") + (from ? from : "?") +
                                     " sample format to " +
                                     ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16) +
                                     " sample format");
            return -1;
        }
        AState->AudioSrcFormat = AFrame->format;
        AState->AudioSrcRate = AFrame->sample_rate;
        ff::av_channel_layout_uninit(&AState->AudioSrcLayout);
        ff::av_channel_layout_copy(&AState->AudioSrcLayout, &AFrame->ch_layout);
    }
    const int64_t delay = ff::swr_get_delay(AState->Swr, AFrame->sample_rate);
    const int outCount =
        int((delay + AFrame->nb_samples) * AState->AudioDeviceRate / AFrame->sample_rate) + 256;
    const size_t bytes = size_t(outCount) * 2 * size_t(AState->AudioDeviceChannels);
    if (AState->AudioBuf1.size() < bytes)
        AState->AudioBuf1.resize(bytes);
    uint8_t* out = AState->AudioBuf1.data();
    const int n =
        ff::swr_convert(AState->Swr, &out, outCount,
                        const_cast<const uint8_t**>(AFrame->extended_data), AFrame->nb_samples);
    if (n < 0) {
        player->Log(ltError, "av_audio_convert() failed");
        return -1;
    }
    return n * 2 * AState->AudioDeviceChannels;
}

int TEngine::AudioDecodeFrame(TStreamState* AState, int AWaitMs) {
    AVCodecContext* dec = AState->AudioDec;
    AVFrame* frame = AState->AudioFrame;
    AVPacket* pkt = AState->AudioPkt;
    for (;;) {
        // Paused, no more sound is handed over; only the first packet after a seek is taken, so
        // that the audio clock tells where the seek landed.
        const bool paused = AState->Paused;
        if (paused && AState->AudioTakenSerial == AState->SeekSerial)
            return -1;
        // What the decoder has been given comes out first, frame by frame.
        while (!paused && AState->AudioDecoderFed) {
            const int ret = ff::avcodec_receive_frame(dec, frame);
            if (ret == AVERROR(EAGAIN))
                break;
            if (ret < 0) {
                AState->AudioDecoderFed = false;
                if (ret == AVERROR_EOF) {
                    ff::avcodec_flush_buffers(dec);
                    AState->AudioDrainedSerial = AState->AudioEndSerial;
                }
                break;
            }
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                AState->AudioClock =
                    double(frame->best_effort_timestamp) * av_q2d(AState->AudioSt->time_base);
            const int size = ConvertFrame(AState, frame);
            ff::av_frame_unref(frame);
            if (size <= 0)
                continue;
            AState->AudioBuf = AState->AudioBuf1.data();
            AState->AudioBufSerial = AState->AudioSerial;
            AState->AudioClock = AState->AudioClock + double(size) / double(BytesPerSecond(AState));
            return size;
        }
        if (AState->AudioQ.Abort)
            return -1;
        TPacketKind kind;
        int serial = 0;
        if (PacketQueueGet(AState->AudioQ, pkt, kind, serial, AWaitMs) <= 0)
            return -1;
        if (kind == pkFlush) {
            AState->AudioSerial = serial;
            ff::avcodec_flush_buffers(dec);
            AState->AudioDecoderFed = false;
            AState->AudioEndSerial = 0;
            continue;
        }
        if (kind == pkEnd) {
            AState->AudioEndSerial = serial;
            ff::avcodec_send_packet(dec, nullptr);
            AState->AudioDecoderFed = true;
            continue;
        }
        if (pkt->pts != AV_NOPTS_VALUE)
            AState->AudioClock = double(pkt->pts) * av_q2d(AState->AudioSt->time_base);
        // A packet the decoder refuses is dropped; one that gives nothing is not sent again.
        const int ret = ff::avcodec_send_packet(dec, pkt);
        ff::av_packet_unref(pkt);
        AState->AudioDecoderFed = ret >= 0 || ret == AVERROR(EAGAIN);
        AState->AudioTakenSerial = AState->AudioSerial;
        // Paused, the position is told from the new clock at once.
        if (paused)
            RequestRefresh(AState);
    }
}

void TEngine::SDLAudioCallback(void* AArg, Uint8* AStream, int ALength) {
    auto* is = static_cast<TStreamState*>(AArg);
    TCustomPlayer* player = is->Player;
    const int64_t callbackTime = ff::av_gettime();
    player->FAudioCallbackTime = callbackTime;
    const int length = ALength;
    bool sound = false;
    // Everything of the last end was handed over in earlier calls: SDL asks again only once the
    // device has taken it.
    const int drained = is->AudioDrainedSerial;
    if (drained && is->AudioEndSerial == drained &&
        (is->AudioBufIsSilence || is->AudioBufIndex >= is->AudioBufSize) &&
        is->AudioPlayedSerial != drained) {
        is->AudioPlayedSerial = drained;
        RequestRefresh(is);
    }
    // Only the first decode of a call waits for a packet, and not for long: an empty queue gives
    // silence rather than holding the device.
    int waitMs = AudioPacketWaitMs;
    while (ALength > 0) {
        if (is->AudioBufIndex >= is->AudioBufSize) {
            const int n = AudioDecodeFrame(is, waitMs);
            waitMs = 0;
            if (is->AudioQ.Abort)
                return;
            if (n < 0) {
                is->AudioSilence.assign(SilenceBytes, 0);
                is->AudioBuf = is->AudioSilence.data();
                is->AudioBufSize = SilenceBytes;
                is->AudioBufIsSilence = true;
            } else {
                if (is->ShowWaveform)
                    UpdateSampleDisplay(is, is->AudioBuf, n);
                is->AudioBufSize = SynchronizeAudio(is, n);
                is->AudioBufIsSilence = false;
            }
            is->AudioBufIndex = 0;
        }
        sound = sound || !is->AudioBufIsSilence;
        const int index = is->AudioBufIndex;
        const int k = std::min(is->AudioBufSize - index, ALength);
        if (player->Mute)
            std::memset(AStream, 0, size_t(k));
        else
            sdl::SDL_MixAudio(AStream, is->AudioBuf + index, Uint32(k),
                              std::min<int>(player->AudioVolume, SDL_MIX_MAXVOLUME));
        AStream += k;
        ALength -= k;
        is->AudioBufIndex = index + k;
    }
    // Where the sound's clock stands now that the device has this call's sound; silence leaves
    // it running on from the last sound (the sound may have ended before the pictures).
    std::lock_guard lock(is->AudioSyncLock);
    if (sound) {
        const int bps = BytesPerSecond(is);
        is->AudioSyncClock = GetAudioClock(is);
        is->AudioSyncTime = callbackTime;
        is->AudioSyncSerial = is->AudioBufSerial;
        is->AudioSyncSpan = bps > 0 ? double(length) / bps : 0;
    }
    is->AudioSyncSilent = !sound;
}

double TEngine::GetAudioClock(TStreamState* AState) {
    double pts = AState->AudioClock;
    if (AState->AudioSt && !AState->AudioBufIsSilence) {
        const int left = AState->AudioBufSize - AState->AudioBufIndex;
        const int bps = BytesPerSecond(AState);
        if (bps > 0 && left > 0)
            pts -= double(left) / double(bps);
    }
    return pts;
}

double TEngine::GetVideoClock(TStreamState* AState) {
    if (AState->Paused || AState->VideoClockHeld)
        return AState->VideoCurrentPts;
    return AState->VideoCurrentPts +
           double(ff::av_gettime() - AState->VideoCurrentPtsTime) / 1000000.0;
}

double TEngine::GetMasterClock(TStreamState* AState) {
    return AState->AudioSt ? GetAudioClock(AState) : GetVideoClock(AState);
}

bool TEngine::GetSyncClock(TStreamState* AState, int64_t ANow, double& AClock) {
    std::lock_guard lock(AState->AudioSyncLock);
    if (!AState->AudioSyncTime || AState->AudioSyncSerial != AState->SeekSerial)
        return false;
    // The audio clock stands still between callbacks and then moves on by what the callback
    // handed over: half of that step below it, it runs as the sound does. It does not run past
    // what was handed over while the next callback is late; once silence plays, it runs on.
    const double half = AState->AudioSyncSpan / 2;
    AClock = AState->AudioSyncClock - half + double(ANow - AState->AudioSyncTime) / 1e6;
    if (!AState->AudioSyncSilent)
        AClock = std::min(AClock, AState->AudioSyncClock + half);
    return true;
}

void TCustomPlayer::StreamTogglePause() {
    TStreamState* is = FStreamState;
    // The seek asked for first is served first.
    while (is->SeekRequest && !is->AbortRequest)
        convert::sdl::SDL_Delay(10);
    {
        std::lock_guard lock(is->ClockLock);
        const int64_t now = ff::av_gettime();
        if (!is->Paused) {
            // The video clock stops where it is.
            is->VideoCurrentPts = TEngine::GetVideoClock(is);
            is->VideoCurrentPtsTime = now;
            is->PausedAt = now;
            is->Paused = 1;
        } else {
            // The clocks go on from where they stopped: the time paused is no time played.
            const int64_t paused = now - is->PausedAt;
            is->Paused = 0;
            is->VideoCurrentPtsTime = now;
            is->Timing.FrameTimer += double(paused) / 1e6;
            std::lock_guard sync(is->AudioSyncLock);
            if (is->AudioSyncTime)
                is->AudioSyncTime += paused;
        }
    }
    // The decoders, the reader and the display go on.
    is->PauseWake.Wake();
    is->ReadWake.Wake();
    TEngine::RequestRefresh(is);
}

} // namespace corvella
