// Audio, video and subtitle output of re-encoded streams: the samples are resampled and kept in
// step with the input clock, the pictures are kept in step by dropping or repeating them, cropped,
// scaled and padded; then both are encoded and written.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/hesperix_stubs.h"
#include "convert/swresample_stubs.h"
#include "convert/swscale_stubs.h"

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace convert {

namespace {

// The most silence one block of samples is padded to, in bytes.
constexpr int64_t MaxPaddedBlock = 131072;
constexpr int SubtitleBufferSize = 65536;
// The largest ratio of two sample rates resampled into each other (768 kHz to 3 kHz).
constexpr int64_t MaxRateRatio = 256;

// Allocates the frame's buffer for ASamples samples of the encoder's format unless the frame
// already holds a buffer of that many that no one else uses.
bool PrepareAudioFrame(AVFrame*& AFrame, const AVCodecContext* AEnc, int ASamples) {
    if (!AFrame && !(AFrame = ff::av_frame_alloc()))
        return false;
    if (AFrame->buf[0] && AFrame->nb_samples == ASamples && AFrame->format == AEnc->sample_fmt &&
        AFrame->sample_rate == AEnc->sample_rate &&
        AFrame->ch_layout.nb_channels == AEnc->ch_layout.nb_channels &&
        ff::av_frame_is_writable(AFrame))
        return true;
    ff::av_frame_unref(AFrame);
    AFrame->format = AEnc->sample_fmt;
    AFrame->sample_rate = AEnc->sample_rate;
    AFrame->nb_samples = ASamples;
    return ff::av_channel_layout_copy(&AFrame->ch_layout, &AEnc->ch_layout) >= 0 &&
           ff::av_frame_get_buffer(AFrame, 0) >= 0;
}

// Makes AFrame a picture of the encoder's format and size that only the engine uses.
bool PreparePicture(AVFrame*& AFrame, int AFormat, int AWidth, int AHeight) {
    if (!AFrame && !(AFrame = ff::av_frame_alloc()))
        return false;
    if (AFrame->buf[0] && AFrame->format == AFormat && AFrame->width == AWidth &&
        AFrame->height == AHeight && ff::av_frame_is_writable(AFrame))
        return true;
    ff::av_frame_unref(AFrame);
    AFrame->format = AFormat;
    AFrame->width = AWidth;
    AFrame->height = AHeight;
    return ff::av_frame_get_buffer(AFrame, 0) >= 0;
}

// The planes of a picture moved down by ATop rows and right by ALeft pixels, each plane in its
// own subsampling. False for a format whose planes cannot be cut so, or offsets that fall between
// chroma samples.
bool OffsetPicture(int AFormat, uint8_t* const ASrc[4], const int ALinesize[4], int ATop, int ALeft,
                   uint8_t* ADst[4]) {
    const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(AVPixelFormat(AFormat));
    if (!d ||
        (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) ||
        ATop < 0 || ALeft < 0 || (ALeft & ((1 << d->log2_chroma_w) - 1)) ||
        (ATop & ((1 << d->log2_chroma_h) - 1)))
        return false;
    int steps[4];
    ff::av_image_fill_max_pixsteps(steps, nullptr, d);
    for (int i = 0; i < 4; ++i) {
        if (!ASrc[i]) {
            ADst[i] = nullptr;
            continue;
        }
        const bool chroma = i == 1 || i == 2;
        const int sx = chroma ? d->log2_chroma_w : 0;
        const int sy = chroma ? d->log2_chroma_h : 0;
        ADst[i] =
            ASrc[i] + ptrdiff_t(ATop >> sy) * ALinesize[i] + ptrdiff_t(ALeft >> sx) * steps[i];
    }
    return true;
}

// Planar YUV of 8 bits per sample: the pad colour is given for its three planes.
bool IsPlanarYUV8(const AVPixFmtDescriptor* d) {
    return d && (d->flags & AV_PIX_FMT_FLAG_PLANAR) &&
           !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                         AV_PIX_FMT_FLAG_HWACCEL)) &&
           d->nb_components >= 3 && d->comp[0].depth == 8 && d->comp[1].depth == 8 &&
           d->comp[2].depth == 8;
}

// Copies ASrc (when given) into the inner area of APicture and fills the bands around it: planar
// YUV with the pad colour, other formats black.
bool PadPicture(AVFrame* APicture, uint8_t* const ASrc[4], const int ASrcLinesize[4], int ATop,
                int ABottom, int ALeft, int ARight, const int AColor[3]) {
    const int w = APicture->width, h = APicture->height;
    const int innerW = w - ALeft - ARight, innerH = h - ATop - ABottom;
    if (innerW <= 0 || innerH <= 0)
        return false;
    const AVPixelFormat format = AVPixelFormat(APicture->format);
    uint8_t* inner[4];
    if (!OffsetPicture(format, APicture->data, APicture->linesize, ATop, ALeft, inner))
        return false;
    if (ASrc)
        ff::av_image_copy(inner, APicture->linesize, const_cast<const uint8_t**>(ASrc),
                          ASrcLinesize, format, innerW, innerH);
    const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
    if (IsPlanarYUV8(d)) {
        for (int p = 0; p < 4 && APicture->data[p]; ++p) {
            const bool chroma = p == 1 || p == 2;
            const int sx = chroma ? d->log2_chroma_w : 0, sy = chroma ? d->log2_chroma_h : 0;
            const int pw = -((-w) >> sx), ph = -((-h) >> sy);
            const uint8_t value = uint8_t(p < 3 ? AColor[p] : 255);
            const int top = ATop >> sy, bottom = ph - (ABottom >> sy);
            const int left = ALeft >> sx, right = pw - (ARight >> sx);
            for (int y = 0; y < ph; ++y) {
                uint8_t* row = APicture->data[p] + ptrdiff_t(y) * APicture->linesize[p];
                if (y < top || y >= bottom) {
                    std::memset(row, value, size_t(pw));
                } else {
                    std::memset(row, value, size_t(left));
                    std::memset(row + right, value, size_t(pw - right));
                }
            }
        }
        return true;
    }
    // Other formats: each band black.
    const struct {
        int x, y, w, h;
    } bands[4] = {{0, 0, w, ATop},
                  {0, h - ABottom, w, ABottom},
                  {0, ATop, ALeft, innerH},
                  {w - ARight, ATop, ARight, innerH}};
    for (const auto& b : bands) {
        uint8_t* origin[4];
        if (b.w <= 0 || b.h <= 0 ||
            !OffsetPicture(format, APicture->data, APicture->linesize, b.y, b.x, origin))
            continue;
        const ptrdiff_t lines[4] = {APicture->linesize[0], APicture->linesize[1],
                                    APicture->linesize[2], APicture->linesize[3]};
        ff::av_image_fill_black(origin, lines, format, AVCOL_RANGE_MPEG, b.w, b.h);
    }
    return true;
}

} // namespace

int64_t TCustomFFmpeg::EncodeAndWrite(TOutputStreamRec& AOst, AVFrame* AFrame,
                                      const char* AFailure) {
    AVCodecContext* enc = AOst.Codec;
    if (!FEncodedPacket && !(FEncodedPacket = ff::av_packet_alloc()))
        throw FFmpegException("av_malloc fail");
    int ret = ff::avcodec_send_frame(enc, AFrame);
    if (ret < 0 && !(ret == AVERROR_EOF && !AFrame))
        throw FFmpegException(AFailure);
    if (!AFrame)
        AOst.Out->EncoderDrained = true;
    const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    AVPacket* packet = FEncodedPacket;
    int64_t written = 0;
    for (;;) {
        ret = ff::avcodec_receive_packet(enc, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0)
            throw FFmpegException(AFailure);
        size_t size = 0;
        if (const uint8_t* stats =
                ff::av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
            stats && size >= 6) {
            AOst.CodedQuality = int(AV_RL32(stats));
            AOst.CodedPictType = stats[4];
            const int errors = std::min<int>(stats[5], 4);
            AOst.CodedErrorKnown = false;
            for (int i = 0; i < errors && 8 + 8 * size_t(i + 1) <= size; ++i) {
                AOst.CodedError[i] = AV_RL64(stats + 8 + 8 * i);
                AOst.CodedErrorKnown = true;
            }
        }
        if (video) {
            VideoSize += packet->size;
            if (AOst.LogFile && enc->stats_out)
                ff::my_fprintf(AOst.LogFile, "%s", enc->stats_out);
            // Every picture lasts one tick of the encoder's time base; the muxers that write
            // durations (the last sample's among them) need it said.
            if (packet->duration <= 0)
                packet->duration = 1;
        } else {
            AudioSize += packet->size;
            AOst.Out->SoundLength +=
                double(std::max<int64_t>(packet->duration, 0)) * av_q2d(enc->time_base);
        }
        written += packet->size;
        packet->stream_index = AOst.StreamIndex;
        ff::av_packet_rescale_ts(packet, enc->time_base, AOst.Stream->time_base);
        packet->time_base = AOst.Stream->time_base;
        if (!video && AOst.Out->SoundStart == AV_NOPTS_VALUE)
            AOst.Out->SoundStart = packet->pts;
        try {
            WriteFrame(AOst.File, packet, enc, *AOst.Out);
        } catch (...) {
            ff::av_packet_unref(packet);
            throw;
        }
        ff::av_packet_unref(packet);
    }
    return written;
}

void TCustomFFmpeg::EncodeAudioFifo(TOutputStreamRec& AOst, bool AWholeFramesOnly) {
    AVCodecContext* enc = AOst.Codec;
    const int frameSize = enc->frame_size;
    const bool shortLast =
        enc->codec && (enc->codec->capabilities &
                       (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    for (;;) {
        const int available = ff::av_audio_fifo_size(AOst.Fifo);
        int samples;
        if (frameSize <= 1)
            samples = available;
        else if (available >= frameSize)
            samples = frameSize;
        else if (!AWholeFramesOnly && shortLast)
            samples = available;
        else
            break;
        if (samples <= 0)
            break;
        if (!PrepareAudioFrame(AOst.EncodeFrame, enc, samples) ||
            ff::av_audio_fifo_read(AOst.Fifo, reinterpret_cast<void**>(AOst.EncodeFrame->data),
                                   samples) < samples)
            throw FFmpegException("Audio encoding failed");
        AOst.EncodeFrame->pts = AOst.SyncCount;
        AOst.SyncCount += samples;
        AOst.Out->SamplesLaid += samples;
        EncodeAndWrite(AOst, AOst.EncodeFrame, "Audio encoding failed");
        if (frameSize <= 1)
            break;
    }
}

void TCustomFFmpeg::MoveAudioFifo(TOutputStreamRec& AFrom, TOutputStreamRec& ATo) {
    if (!AFrom.Fifo || !ATo.Fifo || AFrom.Codec != ATo.Codec)
        return;
    const int samples = ff::av_audio_fifo_size(AFrom.Fifo);
    if (samples <= 0)
        return;
    if (!PrepareAudioFrame(AFrom.ResampledFrame, AFrom.Codec, samples) ||
        ff::av_audio_fifo_read(AFrom.Fifo, reinterpret_cast<void**>(AFrom.ResampledFrame->data),
                               samples) < samples ||
        ff::av_audio_fifo_write(ATo.Fifo, reinterpret_cast<void**>(AFrom.ResampledFrame->data),
                                samples) < samples)
        throw FFmpegException("av_fifo_realloc2() failed");
}

void TCustomFFmpeg::DoAudioOut(TOutputStreamRec& AOst, TInputStreamRec& AIst, uint8_t* ABuffer,
                               int ASize) {
    AVCodecContext* enc = AOst.Codec;
    const AVCodecContext* dec = AIst.Codec;
    // The samples come packed, 16 bits, at the rate and channel count they were decoded with.
    const int decRate = AIst.ResampleRate;
    const int decChannels = AIst.ResampleChannels;
    const int encRate = enc->sample_rate;
    const int encChannels = enc->ch_layout.nb_channels;
    if (!ABuffer || ASize <= 0 || decRate <= 0 || decChannels <= 0 || encRate <= 0 ||
        encChannels <= 0)
        return;
    const int frameBytes = 2 * decChannels;
    AOst.Out->SoundRead += double(ASize / frameBytes) / decRate;
    if (encChannels != decChannels)
        AOst.AudioResample = 1;
    const bool resample = AOst.AudioResample || encRate != decRate ||
                          enc->sample_fmt != AV_SAMPLE_FMT_S16 || Settings.AudioSyncMethod > 1;

    if (resample && (!AOst.Resampler || AOst.ResampleInRate != decRate ||
                     AOst.ResampleInChannels != decChannels)) {
        if (!AOst.Resampler && dec->sample_fmt != AV_SAMPLE_FMT_S16 && Settings.Verbose > 0)
            Log(1, "Warning, using s16 intermediate sample format for resampling");
        ff::swr_free(&AOst.Resampler);
        AVChannelLayout in{};
        if (dec->ch_layout.nb_channels == decChannels &&
            dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            ff::av_channel_layout_copy(&in, &dec->ch_layout);
        else
            ff::av_channel_layout_default(&in, decChannels);
        // A rate thousands of times another (a damaged header's) would take the resampler's
        // filter minutes and gigabytes to build: such a pair is refused as one it cannot make.
        int ret =
            int64_t(std::max(decRate, encRate)) > MaxRateRatio * std::min(decRate, encRate)
                ? AVERROR(EINVAL)
                : ff::swr_alloc_set_opts2(&AOst.Resampler, &enc->ch_layout, enc->sample_fmt,
                                          encRate, &in, AV_SAMPLE_FMT_S16, decRate, 0, nullptr);
        ff::av_channel_layout_uninit(&in);
        if (ret >= 0) {
            ff::av_opt_set_int(AOst.Resampler, "filter_size", 16, 0);
            ff::av_opt_set_int(AOst.Resampler, "phase_shift", 10, 0);
            ff::av_opt_set_int(AOst.Resampler, "linear_interp", 0, 0);
            ff::av_opt_set_double(AOst.Resampler, "cutoff", 0.8, 0);
            ret = ff::swr_init(AOst.Resampler);
        }
        if (ret < 0) {
            ff::swr_free(&AOst.Resampler);
            if (encChannels != decChannels || encRate != decRate)
                throw FFmpegException(
                    FormatC("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                            decChannels, decRate, encChannels, encRate));
            const char* to = ff::av_get_sample_fmt_name(enc->sample_fmt);
            throw FFmpegException(FormatC("Cannot convert %s sample format to %s sample format",
                                          "s16", to ? to : "?"));
        }
        AOst.ResampleInRate = decRate;
        AOst.ResampleInChannels = decChannels;
        AOst.SampleFmtPair = enc->sample_fmt + 5 * AV_SAMPLE_FMT_S16;
    }

    uint8_t* block = ABuffer;
    int64_t size = ASize - ASize % frameBytes;
    const int64_t queued = ff::av_audio_fifo_size(AOst.Fifo);
    const double delta = GetSyncIpts(AOst) * encRate - double(AOst.SyncCount) - double(queued);
    // Far beyond any block: the arithmetic below stays within 64 bits.
    const double idelta = std::clamp(delta * decRate / encRate, -1e12, 1e12);
    int64_t byteDelta = int64_t(idelta) * frameBytes;
    // Silence before the block for the samples the output is behind.
    auto padBlock = [&] {
        // A block never grows beyond the cap; what is missing then comes with the next blocks.
        // The silence is whole samples of every channel.
        if (size + byteDelta > MaxPaddedBlock)
            byteDelta = std::max<int64_t>(0, MaxPaddedBlock - size) / frameBytes * frameBytes;
        else
            AIst.AtStart = 0;
        if (FSilence.size() < size_t(size + byteDelta))
            FSilence.resize(size_t(size + byteDelta));
        std::memset(FSilence.data(), 0, size_t(byteDelta));
        std::memmove(FSilence.data() + byteDelta, block, size_t(size));
        block = FSilence.data();
        size += byteDelta;
        if (Settings.Verbose > 2)
            Log(1, FormatC("adding %" PRId64 " audio samples of silence",
                           int64_t(std::clamp(delta, -1e15, 1e15))));
    };
    if (Settings.AudioSyncMethod) {
        if (std::fabs(delta) > 50) {
            if (AIst.AtStart || std::fabs(delta) > Settings.AudioDriftThreshold * encRate) {
                if (byteDelta < 0) {
                    byteDelta = std::max(byteDelta, -size);
                    size += byteDelta;
                    block -= byteDelta;
                    if (Settings.Verbose > 2)
                        Log(1, FormatC("discarding %" PRId64 " audio samples",
                                       int64_t(std::clamp(-delta, -1e15, 1e15))));
                    if (size == 0)
                        return;
                    AIst.AtStart = 0;
                } else {
                    padBlock();
                }
            } else if (Settings.AudioSyncMethod > 1 && AOst.Resampler) {
                const double limit = Settings.AudioSyncMethod;
                const int comp = int(std::clamp(delta, -limit, limit));
                if (Settings.Verbose > 2)
                    Log(1, FormatC("compensating audio timestamp drift:%f compensation:%d in:%d",
                                   delta, comp, encRate));
                ff::swr_set_compensation(AOst.Resampler, comp, encRate);
            }
        }
    } else if (AOst.PadLateStart && AIst.AtStart && delta > 50 &&
               delta <= LongestGapUS(AIst.FileIndex) / AV_TIME_BASE * encRate) {
        // The muxer lays the sound down from the file's start whatever its time stamps say:
        // sound that starts after the picture starts after silence (within the input's length:
        // a later start is a damaged time stamp).
        padBlock();
    } else {
        AIst.AtStart = 0;
        AOst.SyncCount = std::llround(GetSyncIpts(AOst) * encRate) - queued;
    }

    const int samples = int(size / frameBytes);
    if (samples <= 0)
        return;
    AOst.Out->SoundDue += double(samples) / decRate;
    if (!resample) {
        void* planes[1] = {block};
        if (ff::av_audio_fifo_write(AOst.Fifo, planes, samples) < samples)
            throw FFmpegException("av_fifo_realloc2() failed");
    } else {
        const int capacity = ff::swr_get_out_samples(AOst.Resampler, samples);
        int converted = -1;
        if (capacity >= 0 && PrepareAudioFrame(AOst.ResampledFrame, enc, std::max(capacity, 1))) {
            const uint8_t* in[1] = {block};
            converted = ff::swr_convert(AOst.Resampler, AOst.ResampledFrame->extended_data,
                                        std::max(capacity, 1), in, samples);
        }
        if (converted < 0) {
            if (Settings.ExitOnError)
                throw FFmpegException("av_audio_convert() failed");
            Log(0, "av_audio_convert() failed");
            return;
        }
        if (converted > 0 &&
            ff::av_audio_fifo_write(AOst.Fifo,
                                    reinterpret_cast<void**>(AOst.ResampledFrame->extended_data),
                                    converted) < converted)
            throw FFmpegException("av_fifo_realloc2() failed");
    }
    EncodeAudioFifo(AOst, true);
    // Half the threshold of a jump, so that the picture that ends a hold fills the rest of it;
    // the sound waits in the muxer's queue meanwhile.
    if (AOst.KeepsUpWithSound)
        KeepUpWithSound(AOst, Settings.DtsDeltaThreshold / 2);
}

int TCustomFFmpeg::DoVideoOut(TOutputStreamRec& AOst, TInputStreamRec& AIst, AVFrame* APicture) {
    if (!APicture)
        return 0;
    AVCodecContext* enc = AOst.Codec;
    const double tb = av_q2d(enc->time_base);
    const double ipts = GetSyncIpts(AOst);
    const int vsync = Settings.VideoSyncMethod;
    int64_t nb = 1;
    if (vsync > 0 || (vsync != 0 && tb > 0.001)) {
        const double vdelta = ipts / tb - double(AOst.SyncCount);
        if (vdelta < -1.1) {
            nb = 0;
        } else if (vsync == 2 ||
                   (vsync < 0 && (AOst.File->Context->oformat->flags & AVFMT_VARIABLE_FPS))) {
            if (vdelta <= -0.6)
                nb = 0;
            else if (vdelta > 0.6)
                AOst.SyncCount = std::llrint(ipts / tb);
        } else if (vdelta > 1.1) {
            // One picture fills no more than the threshold of a jump: beyond that the output's
            // clock moves on with the input's, as a variable frame rate's would, rather than
            // repeat a picture for as long as a damaged time stamp says.
            const double most = std::max(1.0, std::floor(Settings.DtsDeltaThreshold / tb));
            if (vdelta > most)
                AOst.SyncCount = std::llrint(ipts / tb);
            else
                nb = std::llrint(vdelta);
        }
        if (nb == 0) {
            ++DropFrames;
            if (Settings.Verbose > 2)
                Log(1, "*** drop!");
        } else if (nb > 1) {
            DupFrames += nb - 1;
            if (Settings.Verbose > 2)
                Log(1, FormatC("*** %" PRId64 " dup!", nb - 1));
        }
    } else {
        AOst.SyncCount = std::llrint(ipts / tb);
    }
    nb = std::min<int64_t>(nb, int64_t(Settings.MaxFrames[AVMEDIA_TYPE_VIDEO]) - AOst.FrameNumber);
    if (nb <= 0)
        return 0;

    auto fail = [&](const char* AText) {
        if (Settings.ExitOnError)
            throw FFmpegException(AText);
        Log(0, AText);
        return 0;
    };
    // The picture as it goes on: cropped by moving its planes.
    uint8_t* data[4];
    int linesize[4];
    std::copy(APicture->data, APicture->data + 4, data);
    std::copy(APicture->linesize, APicture->linesize + 4, linesize);
    int width = APicture->width, height = APicture->height;
    const int format = APicture->format;
    bool cropped = false;
    if (!UsingFilters && AOst.VideoCrop) {
        width -= AOst.LeftBand + AOst.RightBand;
        height -= AOst.TopBand + AOst.BottomBand;
        if (width <= 0 || height <= 0 ||
            !OffsetPicture(format, data, linesize, AOst.TopBand, AOst.LeftBand, data))
            return fail("error cropping picture");
        cropped = true;
    }
    // Scaled whenever the picture is not what the encoder takes inside the pad bands: also when
    // a stream changes its size or format on the way.
    const int innerW = enc->width - AOst.PadLeft - AOst.PadRight;
    const int innerH = enc->height - AOst.PadTop - AOst.PadBottom;
    const bool scale = width != innerW || height != innerH || format != enc->pix_fmt;
    AVFrame* final = APicture;
    if (scale || AOst.VideoPad) {
        if (innerW <= 0 || innerH <= 0 ||
            !PreparePicture(AOst.ScaledPicture, enc->pix_fmt, enc->width, enc->height))
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        uint8_t* inner[4];
        if (!OffsetPicture(enc->pix_fmt, AOst.ScaledPicture->data, AOst.ScaledPicture->linesize,
                           AOst.PadTop, AOst.PadLeft, inner))
            return fail("error padding picture");
        bool copied = false;
        if (scale) {
            AOst.Scaler = ff::sws_getCachedContext(
                AOst.Scaler, width, height, AVPixelFormat(format), innerW, innerH, enc->pix_fmt,
                Settings.SwsFlags, nullptr, nullptr, nullptr);
            if (!AOst.Scaler)
                throw FFmpegException("Cannot get resampling context");
            ff::sws_scale(AOst.Scaler, data, linesize, 0, height, inner,
                          AOst.ScaledPicture->linesize);
            copied = true;
        }
        if (AOst.VideoPad)
            PadPicture(AOst.ScaledPicture, copied ? nullptr : data, linesize, AOst.PadTop,
                       AOst.PadBottom, AOst.PadLeft, AOst.PadRight, Settings.PaddingColor);
        final = AOst.ScaledPicture;
    } else if (cropped) {
        if (!AOst.CropFrame && !(AOst.CropFrame = ff::av_frame_alloc()))
            throw FFmpegException("av_malloc fail");
        ff::av_frame_unref(AOst.CropFrame);
        if (ff::av_frame_ref(AOst.CropFrame, APicture) < 0)
            throw FFmpegException("av_malloc fail");
        std::copy(data, data + 4, AOst.CropFrame->data);
        AOst.CropFrame->width = width;
        AOst.CropFrame->height = height;
        final = AOst.CropFrame;
    }

    if ((!AOst.EncodeFrame && !(AOst.EncodeFrame = ff::av_frame_alloc())) ||
        (!AOst.LastPicture && !(AOst.LastPicture = ff::av_frame_alloc())))
        throw FFmpegException("av_malloc fail");
    AVFrame* big = AOst.EncodeFrame;
    const AVCodecContext* videoDefaults = OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO];
    const bool interlacedCoding =
        videoDefaults &&
        (videoDefaults->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    ff::av_frame_unref(big);
    if (ff::av_frame_ref(big, final) < 0)
        throw FFmpegException("av_malloc fail");
    big->interlaced_frame = APicture->interlaced_frame;
    if (interlacedCoding)
        big->top_field_first =
            Settings.TopFieldFirst == -1 ? APicture->top_field_first : Settings.TopFieldFirst;
    big->quality = Settings.SameQuality ? AIst.Quality : enc->global_quality;
    if (!Settings.MeThreshold)
        big->pict_type = AV_PICTURE_TYPE_NONE;
    big->sample_aspect_ratio = enc->sample_aspect_ratio;
    // A gap before this picture is filled with the one shown before it, which the input still
    // shows there; this one comes last, at its own time.
    AVFrame* shown = AOst.LastPicture->buf[0] ? AOst.LastPicture : big;
    int64_t frameSize = 0;
    for (int64_t i = 0; i < nb; ++i) {
        if (i > 0 && StopRequested)
            break;
        frameSize += WritePicture(AOst, i < nb - 1 ? shown : big);
    }
    std::swap(AOst.LastPicture, AOst.EncodeFrame);
    ff::av_frame_unref(AOst.EncodeFrame);
    return int(std::min<int64_t>(frameSize, INT_MAX));
}

int64_t TCustomFFmpeg::WritePicture(TOutputStreamRec& AOst, AVFrame* APicture) {
    APicture->pts = AOst.SyncCount;
    const int64_t size = EncodeAndWrite(AOst, APicture, "Video encoding failed");
    if (GetPreviewFlags())
        DoPreview(APicture, AOst.Codec);
    ++AOst.SyncCount;
    ++AOst.FrameNumber;
    return size;
}

void TCustomFFmpeg::KeepUpWithSound(const TOutputStreamRec& ASound, double ALag) {
    const int rate = ASound.Codec->sample_rate;
    if (rate <= 0)
        return;
    const double laid = double(ASound.Out->SamplesLaid) / rate;
    for (size_t n = 0; n < FOutputStreams.size(); ++n) {
        TOutputStreamRec& ost = FOutputStreams[n];
        if (!ost.KeepsUpWithSound || ost.File != ASound.File || !ost.LastPicture ||
            !ost.LastPicture->buf[0] || ost.Out->EncoderDrained ||
            (Join && FGroupSize > 0 && int(n) / FGroupSize != FCurrentGroup))
            continue;
        const double tb = av_q2d(ost.Codec->time_base);
        if (tb <= 0)
            continue;
        // The sound read bounds the repeats, whatever the stamps or the header say of its length.
        const int64_t behind = int64_t(std::floor((laid - ALag) / tb)) - ost.SyncCount;
        const int64_t read =
            int64_t(std::floor(ASound.Out->SoundRead / tb)) - ost.Out->KeptUpRepeats;
        const int64_t repeats = std::min(
            {behind, read, int64_t(Settings.MaxFrames[AVMEDIA_TYPE_VIDEO]) - ost.FrameNumber});
        if (repeats <= 0 || StopRequested)
            continue;
        if (Settings.Verbose > 2)
            Log(1, FormatC("*** %" PRId64 " dup!", repeats));
        for (int64_t i = 0; i < repeats && !StopRequested; ++i) {
            WritePicture(ost, ost.LastPicture);
            ++DupFrames;
            ++ost.Out->KeptUpRepeats;
        }
    }
}

void TCustomFFmpeg::DoSubtitleOut(TOutputStreamRec& AOst, TInputStreamRec& AIst,
                                  AVSubtitle* ASubtitle, int64_t APts) {
    if (!ASubtitle)
        return;
    if (APts == AV_NOPTS_VALUE) {
        if (Settings.ExitOnError)
            throw FFmpegException("Subtitle packets must have a pts");
        Log(0, "Subtitle packets must have a pts");
        return;
    }
    if (FSubtitleBuffer.empty())
        FSubtitleBuffer.resize(SubtitleBufferSize);
    AVCodecContext* enc = AOst.Codec;
    const int nb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    // The encoders of this generation take a subtitle shown from its own time: the start of the
    // display moves into the packet's time stamp.
    AVSubtitle subtitle = *ASubtitle;
    const int64_t start = subtitle.start_display_time;
    const int64_t end = std::max<int64_t>(subtitle.end_display_time, start);
    subtitle.start_display_time = 0;
    subtitle.end_display_time = uint32_t(end - start);
    const AVRational ms = {1, 1000};
    const AVRational otb = AOst.Stream->time_base;
    const int64_t base = ff::av_rescale_q(APts, AIst.Stream->time_base, otb);
    AVPacket* packet = FOutPacket;
    for (int i = 0; i < nb; ++i) {
        // The second DVB packet clears the page.
        if (i == 1)
            subtitle.num_rects = 0;
        const int size =
            ff::avcodec_encode_subtitle(enc, FSubtitleBuffer.data(), SubtitleBufferSize, &subtitle);
        if (size < 0)
            throw FFmpegException("Subtitle encoding failed");
        ff::av_packet_unref(packet);
        packet->data = FSubtitleBuffer.data();
        packet->size = size;
        packet->stream_index = AOst.StreamIndex;
        packet->pts = packet->dts = base + ff::av_rescale_q(i == 0 ? start : end, ms, otb);
        packet->duration = i == 0 ? ff::av_rescale_q(end - start, ms, otb) : 0;
        packet->time_base = otb;
        WriteFrame(AOst.File, packet, enc, *AOst.Out);
        ff::av_packet_unref(packet);
    }
}

} // namespace convert
