// The transcoding loop and the packet stage: packets are read one at a time from the input whose
// output lags most, decoded or copied, and written through the bitstream filters to the muxers.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/hesperix_stubs.h"
#include "convert/swresample_stubs.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <iterator>
#include <thread>

namespace convert {

namespace {

const AVRational TimeBaseUS = {1, AV_TIME_BASE};
// The sound a muxer's queue may hold waiting for a picture to carry it, bytes: some 70 minutes at
// 128 kb/s.
constexpr int64_t MaxSoundWaiting = int64_t(64) << 20;

struct PacketList {
    std::vector<AVPacket*> items;
    ~PacketList() {
        for (AVPacket*& p : items)
            ff::av_packet_free(&p);
    }
};

int MediaIndex(int AType) {
    return AType >= 0 && AType < 4 ? AType : -1;
}

bool HoldsPicturesOrSound(const AVFormatContext* AContext) {
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        const int type = AContext->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            return true;
    }
    return false;
}

} // namespace

double TCustomFFmpeg::GetSyncIpts(const TOutputStreamRec& AOst) {
    const TInputStreamRec& ist = FInputStreams[AOst.SyncIndex];
    return double(ist.Pts - Settings.StartTime) / AV_TIME_BASE;
}

int64_t TCustomFFmpeg::InputLengthUS(int AFile) {
    const int64_t duration = InputFiles[AFile]->Context->duration;
    return duration == AV_NOPTS_VALUE ? 0 : std::max<int64_t>(duration, 0);
}

double TCustomFFmpeg::LongestGapUS(int AFile) {
    return std::max(Settings.DtsDeltaThreshold * 1e6, double(InputLengthUS(AFile)));
}

double TCustomFFmpeg::OutputStreamTime(const TOutputStreamRec& AOst) {
    // An encoded video stream counts its frames; every other stream, a copied video stream too
    // (whose packets are no frames of a fixed rate), the time its muxer has reached.
    if (AOst.Codec->codec_type == AVMEDIA_TYPE_VIDEO && AOst.EncodingNeeded)
        return double(AOst.SyncCount) * av_q2d(AOst.Codec->time_base);
    return double(AOst.Out->CurrentPts) * av_q2d(AOst.Stream->time_base);
}

void TCustomFFmpeg::Transcode() {
    try {
        BuildInputStreams();
        BuildOutputStreams();
        DumpStreamMapping();
        OpenEncoders();
        OpenDecoders();
        InitInputPts();
        ApplyMetadataMaps();
        InitBitstreamFilters();
        WriteHeaders();
        FOutPacket = ff::av_packet_alloc();
        AVPacket* packet = ff::av_packet_alloc();
        struct PacketGuard {
            AVPacket*& p;
            ~PacketGuard() { ff::av_packet_free(&p); }
        } guard{packet};
        if (!FOutPacket || !packet)
            throw FFmpegException("av_malloc fail");

        FTimerStart = EngineTimeUS();
        FCurrentGroup = 0;
        int64_t lastReport = FTimerStart;
        int current = Join ? 0 : -1;
        const int groupSize = FGroupSize;
        while (!StopRequested) {
            double outMin = 1e100;
            if (Join) {
                const size_t first = size_t(current) * groupSize;
                for (size_t n = first; n < first + groupSize && n < FOutputStreams.size(); ++n) {
                    const TOutputStreamRec& ost = FOutputStreams[n];
                    outMin = std::min(outMin, OutputStreamTime(ost));
                    const int type = MediaIndex(ost.Codec->codec_type);
                    if (type >= 0 && ost.FrameNumber >= Settings.MaxFrames[type]) {
                        current = -1;
                        break;
                    }
                }
            } else {
                double inMin = 1e100;
                current = -1;
                for (const TOutputStreamRec& ost : FOutputStreams) {
                    const TInputStreamRec& ist = FInputStreams[ost.SourceIndex];
                    if (!FFiles[ist.FileIndex].EndReached) {
                        const double ipts = double(ist.Pts);
                        const double opts = OutputStreamTime(ost);
                        if (ipts < inMin) {
                            inMin = ipts;
                            if (Settings.InputSync)
                                current = ist.FileIndex;
                        }
                        if (opts < outMin) {
                            outMin = opts;
                            if (!Settings.InputSync)
                                current = ist.FileIndex;
                        }
                    }
                    const int type = MediaIndex(ost.Codec->codec_type);
                    if (type >= 0 && ost.FrameNumber >= Settings.MaxFrames[type]) {
                        current = -1;
                        break;
                    }
                }
            }
            if (current < 0)
                break;
            if (outMin >= double(Settings.RecordingTime) / AV_TIME_BASE)
                break;
            if (Settings.LimitFileSize) {
                AVIOContext* pb = OutputFiles[0]->Context->pb;
                if (pb && ff::avio_seek(pb, 0, SEEK_CUR) > Settings.LimitFileSize)
                    break;
            }

            AVFormatContext* input = InputFiles[current]->Context;
            const int ret = ff::av_read_frame(input, packet);
            if (ret < 0) {
                if (ret == AVERROR(EAGAIN) && std::string(input->iformat->name) != "ffm")
                    continue;
                FFiles[current].EndReached = 1;
                if (Settings.OptShortest && !Join)
                    break;
                if (Join) {
                    bool leave = false;
                    JoinNextInput(current, leave);
                    if (leave)
                        break;
                }
                continue;
            }
            if (Settings.DoPktDump)
                ff::av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet, Settings.DoHexDump,
                                     input->streams[packet->stream_index]);
            const int s = packet->stream_index;
            if (s < FFiles[current].StreamCount &&
                !FInputStreams[FFiles[current].FirstStream + s].Discard) {
                const int j = FFiles[current].FirstStream + s;
                TInputStreamRec& ist = FInputStreams[j];
                const AVRational tb = ist.Stream->time_base;
                const int64_t fileOffset = InputTSOffset[current];
                const int64_t offset = ff::av_rescale_q(fileOffset, TimeBaseUS, tb);
                if (packet->dts != AV_NOPTS_VALUE)
                    packet->dts += offset;
                if (packet->pts != AV_NOPTS_VALUE)
                    packet->pts += offset;
                if (const double scale = InputTSScale[current][s]; scale != 0) {
                    if (packet->dts != AV_NOPTS_VALUE)
                        packet->dts = std::llround(double(packet->dts) * scale);
                    if (packet->pts != AV_NOPTS_VALUE)
                        packet->pts = std::llround(double(packet->pts) * scale);
                }
                if (packet->dts != AV_NOPTS_VALUE && ist.NextPts != AV_NOPTS_VALUE &&
                    !Settings.CopyTS) {
                    // A format whose time stamps may restart jumps by more than the threshold;
                    // any other jumps only where no intact file can: further than its whole
                    // length (a damaged stamp, which would otherwise be filled with pictures).
                    // Without a length to measure against, a gap of such a file is its own: a
                    // still picture may be held for any time.
                    const bool discontinuous = input->iformat->flags & AVFMT_TS_DISCONT;
                    auto jumps = [&](int64_t ATime) {
                        const double delta = double(ATime - ist.NextPts);
                        return discontinuous
                                   ? std::fabs(delta) > Settings.DtsDeltaThreshold * 1e6 ||
                                         ATime + 1 < ist.Pts
                                   : InputLengthUS(current) > 0 &&
                                         std::fabs(delta) > LongestGapUS(current);
                    };
                    const int64_t time = ff::av_rescale_q(packet->dts, tb, TimeBaseUS);
                    int64_t used = fileOffset;
                    if (jumps(time)) {
                        // The file's offset moves for a jump of any of its streams; a stream
                        // whose own stamps did not jump keeps the offset it was read with, so
                        // a jump of one stream that lasts moves no other.
                        const int64_t own =
                            ist.ReadOffset == AV_NOPTS_VALUE ? fileOffset : ist.ReadOffset;
                        int64_t shift;
                        if (own != fileOffset && !jumps(time + own - fileOffset)) {
                            used = own;
                            shift = fileOffset - own;
                        } else {
                            const int64_t delta = time - ist.NextPts;
                            InputTSOffset[current] -= delta;
                            used = InputTSOffset[current];
                            shift = delta;
                            if (Settings.Verbose >= 3)
                                Log(1, FormatC("timestamp discontinuity %" PRId64
                                               ", new offset= %" PRId64,
                                               delta, InputTSOffset[current]));
                        }
                        const int64_t moved = ff::av_rescale_q(shift, TimeBaseUS, tb);
                        packet->dts -= moved;
                        if (packet->pts != AV_NOPTS_VALUE)
                            packet->pts -= moved;
                    }
                    ist.ReadOffset = used;
                }
                if (OutputPacket(ist, j, packet) < 0) {
                    const std::string text =
                        FormatC("Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                                ist.StreamIndex, MediaTypeName(ist.Codec->codec_type).c_str());
                    ff::av_packet_unref(packet);
                    if (Settings.ExitOnError)
                        throw FFmpegException(text);
                    if (Settings.Verbose >= 0)
                        Log(1, text);
                    continue;
                }
            }
            ff::av_packet_unref(packet);
            const int64_t now = EngineTimeUS();
            if (now - lastReport > ProgressInterval) {
                lastReport = now;
                PrintReport(false);
            }
        }

        // The decoders give out what they held back (a picture may come only now), the sound's
        // encoders lay down the rest of it, and a picture held to the end lasts as long as the
        // sound beside it; only then are the pictures' encoders drained, which take no picture
        // after.
        for (size_t j = 0; j < FInputStreams.size(); ++j) {
            TInputStreamRec& ist = FInputStreams[j];
            if (ist.DecodingNeeded && !ist.Flushed)
                OutputPacket(ist, int(j), nullptr);
        }
        DrainEncoders(AVMEDIA_TYPE_AUDIO);
        for (const TOutputStreamRec& ost : FOutputStreams)
            if (ost.KeepsUpWithSound && ost.Codec->codec_type == AVMEDIA_TYPE_AUDIO)
                KeepUpWithSound(ost, 0);
        DrainEncoders(AVMEDIA_TYPE_VIDEO);
        const int files = Join ? std::min(OutputFileCount, 1) : OutputFileCount;
        // An input that holds no picture and no sound that could be read (a file cut inside its
        // index) leaves an output of headers only, which is no conversion. A file of subtitles
        // only is left as it is.
        for (int i = 0; i < files && !StopRequested; ++i)
            if (OutputFiles[i]->MediaPackets == 0 && HoldsPicturesOrSound(OutputFiles[i]->Context))
                throw FFmpegException(
                    FormatC("Output file #%d received no picture and no sound", i));
        if (!StopRequested)
            CheckSoundHeld(files);
        for (int i = 0; i < files; ++i) {
            const int ret = ff::av_write_trailer(OutputFiles[i]->Context);
            // A file without its trailer is not a finished conversion.
            if (ret < 0)
                throw FFmpegException(
                    FormatStepError(FormatC("av_write_trailer() for output file #%d", i), ret));
        }
        PrintReport(true);
        CloseEncoders();
        CloseDecoders();
        CheckOutputsAtTheirNames(files);
        Finished = !StopRequested;
        FreeStreamTables();
    } catch (...) {
        FreeStreamTables();
        throw;
    }
}

void TCustomFFmpeg::CheckSoundHeld(int ACount) {
    // In join mode the groups share the first group's streams.
    const size_t count =
        Join ? std::min(FOutputStreams.size(), size_t(FGroupSize)) : FOutputStreams.size();
    for (size_t n = 0; n < count; ++n) {
        const TOutputStreamRec& ost = FOutputStreams[n];
        const TOutputStream& os = *ost.Out;
        if (ost.FileIndex >= ACount || !ost.EncodingNeeded ||
            ost.Codec->codec_type != AVMEDIA_TYPE_AUDIO || os.SoundDue <= 0)
            continue;
        const double tb = av_q2d(ost.Stream->time_base);
        const bool written = os.SoundStart != AV_NOPTS_VALUE;
        // The encoder's priming before 0 is none of the sound.
        const double start = written ? std::max(0.0, double(os.SoundStart) * tb) : 0;
        const double end = written ? double(os.CurrentPts) * tb : 0;
        // The lengths of its packets, or the time they span where an encoder tells no length
        // (stamps that follow the input's clock may overlap).
        double held = std::max(os.SoundLength, end - start);
        double due = os.SoundDue;
        if (ost.File->SoundWaitsForPictures) {
            for (const TOutputStreamRec& pictures : FOutputStreams) {
                if (pictures.File != ost.File || pictures.Codec->codec_type != AVMEDIA_TYPE_VIDEO)
                    continue;
                // The sound after the last picture stays in the muxer; where "vframes" ended
                // the pictures, the sound is cut with them.
                const double last =
                    double(pictures.Out->CurrentPts) * av_q2d(pictures.Stream->time_base);
                held =
                    pictures.Out->LastDts == AV_NOPTS_VALUE ? 0 : held - std::max(0.0, end - last);
                if (pictures.FrameNumber >= Settings.MaxFrames[AVMEDIA_TYPE_VIDEO])
                    due = std::min(due, last - start);
            }
        }
        held = std::max(0.0, held);
        // The encoder may leave out a last frame shorter than its own.
        const AVCodecContext* enc = ost.Codec;
        const double margin =
            0.1 +
            (enc->sample_rate > 0 ? double(std::max(enc->frame_size, 0)) / enc->sample_rate : 0);
        if (held + margin < due)
            throw FFmpegException(FormatC("Output file #%d holds %.2f s of the %.2f s of sound "
                                          "decoded for it",
                                          ost.FileIndex, held, due));
    }
}

void TCustomFFmpeg::JoinNextInput(int& ACurrentFile, bool& ALeave) {
    const int c = ACurrentFile;
    const bool last = c == InputFileCount - 1;
    const TInputFileRec& file = FFiles[c];
    for (int j = file.FirstStream; j < file.FirstStream + file.StreamCount; ++j) {
        TInputStreamRec& ist = FInputStreams[j];
        if (!ist.DecodingNeeded)
            continue;
        // The encoders are shared by every group and an encoder that was drained takes no
        // further frames, so they keep their delayed frames until the conversion ends.
        OutputPacket(ist, j, nullptr);
        ff::avcodec_flush_buffers(ist.Codec);
        ist.Flushed = 1;
    }
    const size_t g = size_t(FGroupSize);
    for (size_t n = (size_t(c) + 1) * g; n < FOutputStreams.size(); ++n) {
        const TOutputStreamRec& from = FOutputStreams[size_t(c) * g + n % g];
        TOutputStreamRec& to = FOutputStreams[n];
        to.SyncCount = from.SyncCount;
        to.FrameNumber = from.FrameNumber;
        // What the shared encoder said of its last picture, until it says more.
        to.CodedQuality = from.CodedQuality;
        to.CodedPictType = from.CodedPictType;
        std::copy(std::begin(from.CodedError), std::end(from.CodedError), to.CodedError);
        to.CodedErrorKnown = from.CodedErrorKnown;
    }
    for (size_t n = (size_t(c) + 1) * g; n < (size_t(c) + 2) * g && n < FOutputStreams.size(); ++n)
        MoveAudioFifo(FOutputStreams[n - g], FOutputStreams[n]);
    double maxTime = 0;
    for (size_t n = size_t(c) * g; n < (size_t(c) + 1) * g && n + g < FOutputStreams.size(); ++n)
        maxTime = std::max(maxTime, OutputStreamTime(FOutputStreams[n]));
    if (last) {
        ALeave = true;
        return;
    }
    InputTSOffset[c + 1] += std::llround(maxTime * AV_TIME_BASE);
    ACurrentFile = c + 1;
    FCurrentGroup = c + 1;
}

int TCustomFFmpeg::OutputPacket(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket) {
    if (AIst.NextPts == AV_NOPTS_VALUE)
        AIst.NextPts = AIst.Pts;
    AVCodecContext* dec = AIst.Codec;
    const AVRational tb = AIst.Stream->time_base;
    if (APacket && APacket->dts != AV_NOPTS_VALUE)
        AIst.Pts = AIst.NextPts = ff::av_rescale_q(APacket->dts, tb, TimeBaseUS);

    // The step of the clock for one picture, from the codec's time base.
    auto videoStep = [&]() -> int64_t {
        if (dec->time_base.num == 0 || dec->time_base.den == 0)
            return 0;
        return int64_t(AV_TIME_BASE) * dec->time_base.num * InputTicksPerFrame(AIst) /
               dec->time_base.den;
    };

    if (!AIst.DecodingNeeded) {
        // A copied stream has nothing to drain.
        if (!APacket)
            return 0;
        AIst.Pts = AIst.NextPts;
        if (dec->codec_type == AVMEDIA_TYPE_AUDIO && dec->sample_rate > 0)
            AIst.NextPts +=
                int64_t(AV_TIME_BASE) * AIst.Stream->codecpar->frame_size / dec->sample_rate;
        else if (dec->codec_type == AVMEDIA_TYPE_VIDEO)
            AIst.NextPts += videoStep();
        HandOnFrame(AIst, AIstIndex, APacket, APacket->data, APacket->size, nullptr, nullptr);
        return 0;
    }

    switch (dec->codec_type) {
    case AVMEDIA_TYPE_SUBTITLE: {
        if (!APacket)
            return 0;
        AIst.Pts = AIst.NextPts;
        AVSubtitle subtitle{};
        int got = 0;
        if (ff::avcodec_decode_subtitle2(dec, &subtitle, &got, APacket) < 0)
            return -1;
        if (got) {
            try {
                HandOnFrame(AIst, AIstIndex, APacket, nullptr, 0, nullptr, &subtitle);
            } catch (...) {
                ff::avsubtitle_free(&subtitle);
                throw;
            }
            ff::avsubtitle_free(&subtitle);
        }
        return 0;
    }
    case AVMEDIA_TYPE_AUDIO:
    case AVMEDIA_TYPE_VIDEO:
        break;
    default:
        return -1;
    }

    int ret = ff::avcodec_send_packet(dec, APacket);
    if (ret < 0 && !(ret == AVERROR_EOF && !APacket))
        return -1;
    if (!AIst.Frame && !(AIst.Frame = ff::av_frame_alloc()))
        throw FFmpegException("av_malloc fail");
    AVFrame* frame = AIst.Frame;
    for (int frames = 0;; ++frames) {
        ret = ff::avcodec_receive_frame(dec, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0)
            return -1;
        AIst.Pts = AIst.NextPts;
        if (frames > 0 && APacket && Settings.Verbose > 0)
            Log(0, FormatC("Multiple frames in a packet from stream %d", APacket->stream_index));
        try {
            if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
                // Handed on as packed 16-bit samples at the decoder's rate and layout.
                const int channels = frame->ch_layout.nb_channels;
                if (!AIst.Resampler || AIst.ResampleFormat != frame->format ||
                    AIst.ResampleRate != frame->sample_rate || AIst.ResampleChannels != channels) {
                    ff::swr_free(&AIst.Resampler);
                    if (ff::swr_alloc_set_opts2(&AIst.Resampler, &frame->ch_layout,
                                                AV_SAMPLE_FMT_S16, frame->sample_rate,
                                                &frame->ch_layout, AVSampleFormat(frame->format),
                                                frame->sample_rate, 0, nullptr) < 0 ||
                        ff::swr_init(AIst.Resampler) < 0) {
                        ff::swr_free(&AIst.Resampler);
                        return -1;
                    }
                    AIst.ResampleFormat = frame->format;
                    AIst.ResampleRate = frame->sample_rate;
                    AIst.ResampleChannels = channels;
                }
                const int capacity =
                    int(frame->nb_samples + ff::swr_get_delay(AIst.Resampler, frame->sample_rate));
                const size_t needed =
                    std::max<size_t>({size_t(capacity) * channels * 2,
                                      APacket ? size_t(APacket->size) * 2 : 0, size_t(192000)});
                if (FDecodeBuffer.size() < needed)
                    FDecodeBuffer.assign(needed, 0);
                uint8_t* out = FDecodeBuffer.data();
                const int samples = ff::swr_convert(
                    AIst.Resampler, &out, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                ff::av_frame_unref(frame);
                if (samples < 0)
                    return -1;
                const int size = samples * channels * 2;
                if (size < 1)
                    continue;
                if (dec->sample_rate > 0 && channels > 0)
                    AIst.NextPts +=
                        int64_t(size) * (AV_TIME_BASE / 2) / (int64_t(dec->sample_rate) * channels);
                if (Settings.AudioVolume != 256)
                    ScaleVolume(reinterpret_cast<int16_t*>(out), size / 2, Settings.AudioVolume);
                HandOnFrame(AIst, AIstIndex, APacket, out, size, nullptr, nullptr);
            } else {
                // A stream that grows beyond the pictures it was opened with is damaged there.
                if (!PictureSizeAllowed(frame->width, frame->height)) {
                    ff::av_frame_unref(frame);
                    return -1;
                }
                AIst.Quality = frame->quality;
                AIst.NextPts += videoStep();
                HandOnPicture(AIst, AIstIndex, APacket, frame);
                ff::av_frame_unref(frame);
            }
        } catch (...) {
            ff::av_frame_unref(frame);
            throw;
        }
    }
    if (!APacket && dec->codec_type == AVMEDIA_TYPE_VIDEO)
        HandOnPicture(AIst, AIstIndex, nullptr, nullptr);
    return 0;
}

void TCustomFFmpeg::HandOnFrame(TInputStreamRec& AIst, int AIstIndex, AVPacket* APacket,
                                uint8_t* AData, int ASize, AVFrame* APicture,
                                AVSubtitle* ASubtitle) {
    if (Settings.RateEmu) {
        const int64_t now = EngineTimeUS() - AIst.Start;
        if (AIst.Pts - now > 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds((AIst.Pts - now) / 1000));
    }
    if (Settings.StartTime != 0 && AIst.Pts < Settings.StartTime)
        return;
    for (TOutputStreamRec& ost : FOutputStreams) {
        if (ost.SourceIndex != AIstIndex)
            continue;
        if (ost.EncodingNeeded) {
            switch (ost.Codec->codec_type) {
            case AVMEDIA_TYPE_AUDIO:
                DoAudioOut(ost, AIst, AData, ASize);
                break;
            case AVMEDIA_TYPE_VIDEO: {
                if (UsingFilters && APicture && APicture->sample_aspect_ratio.num)
                    ost.Codec->sample_aspect_ratio = APicture->sample_aspect_ratio;
                const int size = DoVideoOut(ost, AIst, APicture);
                if (!Settings.VStatsFileName.empty() && size > 0)
                    DoVideoStats(ost, size);
                break;
            }
            case AVMEDIA_TYPE_SUBTITLE:
                DoSubtitleOut(ost, AIst, ASubtitle, APacket ? APacket->pts : AV_NOPTS_VALUE);
                break;
            default:
                throw FFmpegException("invalid codec_type");
            }
            continue;
        }
        // Stream copy.
        if (!APacket)
            continue;
        if (ost.FrameNumber == 0 && !(APacket->flags & AV_PKT_FLAG_KEY) &&
            !Settings.CopyInitialNonKeyframes)
            continue;
        if (ost.Codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            AudioSize += ASize;
        } else if (ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            VideoSize += ASize;
            ++ost.SyncCount;
        }
        AVPacket* out = FOutPacket;
        if (ff::av_packet_ref(out, APacket) < 0)
            throw FFmpegException("av_malloc fail");
        const AVRational itb = AIst.Stream->time_base;
        const AVRational otb = ost.Stream->time_base;
        out->stream_index = ost.StreamIndex;
        out->pts = APacket->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                                  : ff::av_rescale_q(APacket->pts, itb, otb);
        out->dts = APacket->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(AIst.Pts, TimeBaseUS, otb)
                                                  : ff::av_rescale_q(APacket->dts, itb, otb);
        out->duration = ff::av_rescale_q(APacket->duration, itb, otb);
        out->time_base = otb;
        try {
            WriteFrame(ost.File, out, ost.Codec, *ost.Out);
        } catch (...) {
            ff::av_packet_unref(out);
            throw;
        }
        ff::av_packet_unref(out);
        ++ost.FrameNumber;
    }
}

void TCustomFFmpeg::DrainEncoders(AVMediaType AType) {
    for (size_t n = 0; n < FOutputStreams.size(); ++n) {
        TOutputStreamRec& ost = FOutputStreams[n];
        AVCodecContext* enc = ost.Codec;
        // In join mode the group being converted holds what waits for the shared encoders.
        if (!ost.EncodingNeeded || ost.Out->EncoderDrained || enc->codec_type != AType ||
            (Join && FGroupSize > 0 && int(n) / FGroupSize != FCurrentGroup))
            continue;
        const bool audio = AType == AVMEDIA_TYPE_AUDIO;
        if (audio && enc->frame_size <= 1)
            continue;
        // What waits in the FIFO goes as a last, shorter frame where the encoder takes one.
        if (audio && ost.Fifo)
            EncodeAudioFifo(ost, false);
        EncodeAndWrite(ost, nullptr, audio ? "Audio encoding failed" : "Video encoding failed");
    }
}

void TCustomFFmpeg::WriteFrame(TOutputFile* AFile, AVPacket* APacket, AVCodecContext* ACodec,
                               TOutputStream& AStream) {
    AVFormatContext* ctx = AFile->Context;
    // The muxers refuse a decode time stamp that does not increase; one that would go back (the
    // priming samples at the start of a joined input overlap the end of the one before) is moved
    // just past the one before.
    if (APacket->dts != AV_NOPTS_VALUE && AStream.LastDts != AV_NOPTS_VALUE) {
        const int type = ctx->streams[APacket->stream_index]->codecpar->codec_type;
        const bool strict = !(ctx->oformat->flags & AVFMT_TS_NONSTRICT) &&
                            type != AVMEDIA_TYPE_SUBTITLE && type != AVMEDIA_TYPE_DATA;
        const int64_t least = AStream.LastDts + (strict ? 1 : 0);
        if (APacket->dts < least) {
            if (Settings.Verbose > 0)
                Log(1, FormatC("Non-monotonic time stamp %" PRId64 " on output stream %d changed "
                               "to %" PRId64,
                               APacket->dts, APacket->stream_index, least));
            APacket->dts = least;
            if (APacket->pts != AV_NOPTS_VALUE && APacket->pts < least)
                APacket->pts = least;
        }
    }
    if (APacket->dts != AV_NOPTS_VALUE)
        AStream.LastDts = APacket->dts;
    // The presentation time the muxer reaches on this stream: the end of the latest picture or
    // block shown (with reordered pictures a packet may show an earlier one).
    const int64_t ts = APacket->pts != AV_NOPTS_VALUE ? APacket->pts : APacket->dts;
    if (ts != AV_NOPTS_VALUE)
        AStream.CurrentPts =
            std::max(AStream.CurrentPts, ts + std::max<int64_t>(APacket->duration, 0));
    auto write = [&](AVPacket* APkt) {
        const int type = ctx->streams[APkt->stream_index]->codecpar->codec_type;
        if (AFile->SoundWaitsForPictures) {
            if (type == AVMEDIA_TYPE_VIDEO) {
                AFile->SoundWaiting = 0;
            } else if (type == AVMEDIA_TYPE_AUDIO &&
                       (AFile->SoundWaiting += APkt->size) > MaxSoundWaiting) {
                const auto index =
                    std::find(OutputFiles, OutputFiles + OutputFileCount, AFile) - OutputFiles;
                throw FFmpegException(FormatC("Output file #%d: more than %d MiB of sound waits "
                                              "for a picture",
                                              int(index), int(MaxSoundWaiting >> 20)));
            }
        }
        const int ret = ff::av_interleaved_write_frame(ctx, APkt);
        if (ret < 0)
            throw FFmpegException(FormatStepError("av_interleaved_write_frame()", ret));
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            ++AFile->MediaPackets;
    };
    if (AStream.Filters.empty()) {
        write(APacket);
        return;
    }
    // Each filter may give none, one or several packets for one.
    PacketList packets;
    AVPacket* first = ff::av_packet_alloc();
    if (!first)
        throw FFmpegException("av_malloc fail");
    ff::av_packet_move_ref(first, APacket);
    packets.items.push_back(first);
    for (AVBSFContext* bsf : AStream.Filters) {
        PacketList next;
        for (AVPacket*& p : packets.items) {
            const int stream = p->stream_index;
            AVPacket* copy = ff::av_packet_alloc();
            if (!copy || ff::av_packet_ref(copy, p) < 0) {
                ff::av_packet_free(&copy);
                throw FFmpegException("av_malloc fail");
            }
            int ret = ff::av_bsf_send_packet(bsf, copy);
            ff::av_packet_free(&copy);
            while (ret >= 0) {
                AVPacket* q = ff::av_packet_alloc();
                if (!q)
                    throw FFmpegException("av_malloc fail");
                ret = ff::av_bsf_receive_packet(bsf, q);
                if (ret < 0)
                    ff::av_packet_free(&q);
                else
                    next.items.push_back(q);
            }
            if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) {
                const std::string text = FormatStepError(
                    FormatC("%s failed for stream %d, codec %s", bsf->filter->name, stream,
                            ACodec && ACodec->codec ? ACodec->codec->name : "copy"),
                    ret);
                if (Settings.ExitOnError)
                    throw FFmpegException(text);
                Log(0, text);
                // The packet goes on as it came.
                next.items.push_back(p);
                p = nullptr;
            }
        }
        packets.items.swap(next.items);
    }
    for (AVPacket* p : packets.items)
        write(p);
}

} // namespace convert
