// The set-up before the transcoding loop and the close after it: the stream records, which input
// stream feeds which output stream, stream copy or encoding, codecs, metadata and headers.
#include "convert/avcodec_stubs.h"
#include "convert/avfilter_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/hesperix_stubs.h"
#include "convert/swresample_stubs.h"
#include "convert/swscale_stubs.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace convert {

namespace {

// The rate control of the MPEG-family encoders (those with an "rc_eq" option) takes each record's
// picture number on trust and ends the whole process on one out of range. So a log whose records
// do not each start with a picture number the encoder can hold is refused before it gets there.
bool PassLogFitsEncoder(const AVCodecContext* AEnc, const char* ALog) {
    // An encoder context with no codec set, or a codec without an "rc_eq" option, passes unread:
    // the check concerns just the rate control that has that option. The lookup goes through the
    // codec's private class with AV_OPT_SEARCH_FAKE_OBJ, because no private object need exist
    // before the encoder is opened.
    const AVCodec* codec = AEnc->codec;
    if (!codec || !codec->priv_class ||
        !ff::av_opt_find(const_cast<AVClass**>(&codec->priv_class), "rc_eq", nullptr, 0,
                         AV_OPT_SEARCH_FAKE_OBJ))
        return true;
    // The encoder reads as many records as there are ';', and keeps a few more entries. An empty
    // log it would read past its end.
    int64_t records = 0;
    // Each record ends in ';', so counting them gives the number of complete records; text after
    // the last one is not counted and not checked.
    for (const char* p = std::strchr(ALog, ';'); p; p = std::strchr(p + 1, ';'))
        ++records;
    if (records == 0)
        return false;
    // The highest picture number allowed is one below this sum. With 100 records and 2 B-frames
    // there are 102 entries, so "in:101" passes and "in:102" is refused. A negative max_b_frames
    // counts as none.
    const int64_t entries = records + std::max(AEnc->max_b_frames, 0);
    const char* record = ALog;
    for (int64_t i = 0; i < records; ++i) {
        // The search cannot come back null here, since the loop runs exactly as many times as
        // there are ';' in the log.
        const char* end = std::strchr(record, ';');
        int picture = -1;
        // Copying the record into its own string keeps the scan from running on into the next one.
        // The leading blank in the format skips the line break left after the previous ';'. A
        // record without a number fails the count of 1, and a negative number fails the range
        // test.
        if (std::sscanf(std::string(record, end).c_str(), " in:%d ", &picture) != 1 ||
            picture < 0 || picture >= entries)
            return false;
        record = end + 1;
    }
    return true;
}

// The FIFO of an audio encoder's samples, in its format and channels, about 1024 bytes to begin.
AVAudioFifo* NewAudioFifo(const AVCodecContext* AEnc) {
    // The lower bounds of 1 keep the division below from dividing by zero when the layout or
    // sample format is not set. Stereo 16-bit samples give 1024 / (2 * 2) = 256 samples, and 8
    // channels of 32-bit samples give 32. The FIFO grows by itself when more is written.
    const int channels = std::max(1, AEnc->ch_layout.nb_channels);
    const int bytes = std::max(1, ff::av_get_bytes_per_sample(AEnc->sample_fmt));
    return ff::av_audio_fifo_alloc(AEnc->sample_fmt, channels,
                                   std::max(1, 1024 / (channels * bytes)));
}

// The muxers that lay the sound down from the file's start, whatever its time stamps say, and
// the file holds pictures whose time the sound keeps to.
bool LaysSoundFromStart(const AVFormatContext* AContext) {
    // A file of one of these formats that holds sound alone gives false: without a picture stream
    // there is nothing for the sound to keep time with.
    const std::string name = AContext->oformat->name;
    if (name != "avi" && name != "swf")
        return false;
    for (unsigned i = 0; i < AContext->nb_streams; ++i)
        if (AContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return true;
    return false;
}

// The muxers that lay the pictures one after another, whatever their time stamps, beside the
// sound they play.
bool LaysPicturesInOrder(const AVFormatContext* AContext) {
    return std::string(AContext->oformat->name) == "swf";
}

} // namespace

// The ticks per frame of an input stream's codec: the parser's count for the last picture when
// the stream has a parser, else the codec's. A decoder that was never opened (stream copy) has
// not set its own count yet.
int InputTicksPerFrame(const TInputStreamRec& AIst) {
    // The parser's repeat_pict is one less than the count wanted, so a value of 1 gives 2 ticks.
    // Without a parser an unset count of 0 is raised to 1, as SetupStreamCopy multiplies a time
    // base by the result.
    if (const AVCodecParserContext* parser = ff::av_stream_get_parser(AIst.Stream))
        return parser->repeat_pict + 1;
    return std::max(1, AIst.Codec->ticks_per_frame);
}

void TCustomFFmpeg::BuildInputStreams() {
    FFiles.assign(InputFileCount, TInputFileRec());
    int total = 0;
    for (int f = 0; f < InputFileCount; ++f) {
        FFiles[f].FirstStream = total;
        FFiles[f].StreamCount = InputFiles[f]->StreamCount;
        total += InputFiles[f]->StreamCount;
    }
    FInputStreams.assign(total, TInputStreamRec());
    int n = 0;
    for (int f = 0; f < InputFileCount; ++f) {
        for (int s = 0; s < InputFiles[f]->StreamCount; ++s, ++n) {
            TInputStreamRec& ist = FInputStreams[n];
            ist.FileIndex = f;
            ist.StreamIndex = s;
            ist.Stream = InputFiles[f]->Context->streams[s];
            ist.Codec = InputFiles[f]->Codecs[s];
            // Each record starts as unused. MapOutputStreams clears the mark when an output takes
            // the stream, and the automatic matching goes by it to prefer streams not yet taken.
            ist.Discard = 1;
            if (Settings.RateEmu)
                ist.Start = EngineTimeUS();
        }
    }
}

// Checks the output files and the stream maps before building any record. MapOutputStreams and
// ApplyStreamMap then index the tables with the map's numbers unchecked, so these tests must stay
// ahead of them. BuildInputStreams must have run first, since the checks read FFiles.
void TCustomFFmpeg::BuildOutputStreams() {
    int total = 0;
    for (int i = 0; i < OutputFileCount; ++i) {
        AVFormatContext* ctx = OutputFiles[i]->Context;
        if (ctx->nb_streams == 0) {
            ff::av_dump_format(ctx, i, ctx->url, 1);
            throw FFmpegException(FormatC("Output file #%d does not contain any stream", i));
        }
        total += int(ctx->nb_streams);
    }
    // The stream count of the first output file is the size of one group. In a join the encoders
    // are opened and closed for that first group alone, so this number bounds those loops. At
    // least one output file must exist here.
    FGroupSize = int(OutputFiles[0]->Context->nb_streams);
    // Maps are all or nothing: with none, streams are matched by type, and otherwise map n belongs
    // to output stream n, counted through the files in order.
    if (StreamMapCount > 0 && StreamMapCount != total)
        throw FFmpegException("Number of stream maps must match number of output streams");
    for (int i = 0; i < StreamMapCount; ++i) {
        const TStreamMapRec& m = StreamMaps[i];
        if (m.FileIndex < 0 || m.FileIndex >= InputFileCount || m.StreamIndex < 0 ||
            m.StreamIndex >= FFiles[m.FileIndex].StreamCount)
            throw FFmpegException(
                FormatC("Could not find input stream #%d.%d", m.FileIndex, m.StreamIndex));
        // The sync stream is checked as strictly as the source, because its index is turned into a
        // position in FInputStreams in the same way.
        if (m.SyncFileIndex < 0 || m.SyncFileIndex >= InputFileCount || m.SyncStreamIndex < 0 ||
            m.SyncStreamIndex >= FFiles[m.SyncFileIndex].StreamCount)
            throw FFmpegException(
                FormatC("Could not find sync stream #%d.%d", m.SyncFileIndex, m.SyncStreamIndex));
    }
    FOutputStreams.assign(total, TOutputStreamRec());
    MapOutputStreams();
    SetupOutputCodecs();
}

// Fills one record per output stream and picks its source. The counter n runs on across files, so
// it is both the position in FOutputStreams and the number of the stream map that applies.
void TCustomFFmpeg::MapOutputStreams() {
    int n = 0;
    for (int k = 0; k < OutputFileCount; ++k) {
        TOutputFile* file = OutputFiles[k];
        for (unsigned i = 0; i < file->Context->nb_streams; ++i, ++n) {
            TOutputStreamRec& ost = FOutputStreams[n];
            ost.FileIndex = k;
            ost.StreamIndex = int(i);
            ost.Stream = file->Context->streams[i];
            ost.File = file;
            ost.Out = &file->Streams[i];
            // The context is borrowed from the output stream. Records of different output files
            // may hold the same one in a join, which OpenEncoders relies on when it looks for
            // sharers.
            ost.Codec = ost.Out->Codec;
            if (StreamMapCount > 0)
                ApplyStreamMap(ost, n);
            else
                ost.SourceIndex = MatchInputStream(ost, k);
            // This must happen before the next output stream is matched, or two audio outputs
            // would both get the first audio input even when a second one is free.
            FInputStreams[ost.SourceIndex].Discard = 0;
            if (StreamMapCount > 0) {
                const TStreamMapRec& m = StreamMaps[n];
                // With maps the stream to keep time with may differ from the source and may lie in
                // another file; without maps a stream keeps time with its own source.
                ost.SyncIndex = FFiles[m.SyncFileIndex].FirstStream + m.SyncStreamIndex;
            } else {
                ost.SyncIndex = ost.SourceIndex;
            }
        }
    }
}

// Turns the map's file and stream pair into a position in FInputStreams and refuses a pairing of
// different media types, such as sound onto a picture stream. The ranges were tested in
// BuildOutputStreams.
void TCustomFFmpeg::ApplyStreamMap(TOutputStreamRec& AOst, int AMap) {
    const TStreamMapRec& m = StreamMaps[AMap];
    AOst.SourceIndex = FFiles[m.FileIndex].FirstStream + m.StreamIndex;
    const int inType = FInputStreams[AOst.SourceIndex].Codec->codec_type;
    const int outType = AOst.Codec->codec_type;
    if (inType != outType) {
        ff::av_dump_format(AOst.File->Context, AOst.FileIndex, AOst.File->Context->url, 1);
        throw FFmpegException(FormatC("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                      m.FileIndex, m.StreamIndex, MediaTypeName(inType).c_str(),
                                      AOst.FileIndex, AOst.StreamIndex,
                                      MediaTypeName(outType).c_str()));
    }
}

// Looks through the programs of each input file for the given id and returns the position of the
// first unused stream of the wanted type, or -1. In a join, output file AFile takes streams from
// the input file of the same number alone.
int TCustomFFmpeg::FindProgramStream(int AMediaType, int AProgramID, int AFile) {
    for (int f = 0; f < InputFileCount; ++f) {
        const AVFormatContext* ctx = InputFiles[f]->Context;
        for (unsigned p = 0; p < ctx->nb_programs; ++p) {
            const AVProgram* program = ctx->programs[p];
            if (program->id != AProgramID)
                continue;
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k) {
                const int s = int(program->stream_index[k]);
                // A program may list a stream the file's record does not count. Without this test
                // the sum below would land on a stream of the next file or past the end of the
                // table.
                if (s >= FFiles[f].StreamCount)
                    continue;
                const int j = FFiles[f].FirstStream + s;
                const TInputStreamRec& ist = FInputStreams[j];
                if (ist.Discard && ist.Codec->codec_type == AMediaType &&
                    (!Join || ist.FileIndex == AFile))
                    return j;
            }
        }
    }
    return -1;
}

// Picks a source for an output stream without a map. With a program id set, the search stays
// within that program; otherwise the first unused stream of the right type wins. The result is a
// valid position, as a failure throws instead of returning -1.
int TCustomFFmpeg::MatchInputStream(TOutputStreamRec& AOst, int AFile) {
    const int type = AOst.Codec->codec_type;
    int found = -1;
    if (Settings.OptProgramID) {
        found = FindProgramStream(type, Settings.OptProgramID, AFile);
    } else {
        for (size_t j = 0; j < FInputStreams.size() && found < 0; ++j) {
            const TInputStreamRec& ist = FInputStreams[j];
            if (ist.Discard && ist.Codec->codec_type == type && (!Join || ist.FileIndex == AFile))
                found = int(j);
        }
    }
    // The second search ignores the unused mark and has no early end, so the last stream of the
    // type is kept. With one picture stream and two sound streams in, three sound outputs get
    // records 1, 2 and again 2. A join or a chosen program gets no such fallback and fails below.
    if (found < 0 && !Settings.OptProgramID && !Join) {
        // A stream may feed several outputs.
        for (size_t j = 0; j < FInputStreams.size(); ++j)
            if (FInputStreams[j].Codec->codec_type == type)
                found = int(j);
    }
    if (found < 0) {
        ff::av_dump_format(AOst.File->Context, AOst.FileIndex, AOst.File->Context->url, 1);
        throw FFmpegException(
            FormatC("Could not find input stream matching output stream #%d.%d (%s)", AFile,
                    AOst.StreamIndex, MediaTypeName(type).c_str()));
    }
    return found;
}

// Needs the sources chosen by MapOutputStreams. It carries the language and disposition over and
// then prepares each stream for copying or encoding.
void TCustomFFmpeg::SetupOutputCodecs() {
    for (size_t n = 0; n < FOutputStreams.size(); ++n) {
        TOutputStreamRec& ost = FOutputStreams[n];
        const TInputStreamRec& ist = FInputStreams[ost.SourceIndex];
        const AVDictionaryEntry* lang =
            ff::av_dict_get(ist.Stream->metadata, "language", nullptr, 0);
        // A language already set on the output stream is kept; the input's is a default.
        if (lang && !ff::av_dict_get(ost.Stream->metadata, "language", nullptr, 0))
            ff::av_dict_set(&ost.Stream->metadata, "language", lang->value, 0);
        ost.Stream->disposition = ist.Stream->disposition;
        if (ost.Out->StreamCopy)
            SetupStreamCopy(ost);
        else
            SetupEncoding(ost, int(n));
        // Read after the set-up above, since a copied stream gets its width and height only there.
        // The product is formed in 64 bits: 1920 x 1080 gives 12441600 + 200 bytes. The largest
        // picture stream decides.
        if (ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO)
            FEncodeBufferSize = int(std::max<int64_t>(
                FEncodeBufferSize, int64_t(ost.Codec->width) * ost.Codec->height * 6 + 200));
    }
    // Encoded packets carry their own buffers with the send/receive calls; the size is kept for
    // the report of what a conversion needs.
    FEncodeBuffer = {};
}

// Prepares an output stream that takes its packets from the input undecoded. The parameters are
// copied whole from the input, and then the tag, time base, and a few format details are adjusted
// for the output container.
void TCustomFFmpeg::SetupStreamCopy(TOutputStreamRec& AOst) {
    const TInputStreamRec& ist = FInputStreams[AOst.SourceIndex];
    const AVCodecParameters* in = ist.Stream->codecpar;
    AVCodecParameters* par = AOst.Stream->codecpar;
    AVCodecContext* c = AOst.Codec;
    // These two values are what the output context already asks for and take precedence over the
    // input's. The tag has to be saved now because the context's field is overwritten further
    // down.
    const AVRational sar = c->sample_aspect_ratio;
    const unsigned forcedTag = c->codec_tag;
    // Every parameter of the input, which the muxers of this generation read (profile, level,
    // colour, padding, delay), then the choices below.
    if (ff::avcodec_parameters_copy(par, in) < 0)
        throw FFmpegException("av_mallocz fail");
    c->codec_id = in->codec_id;
    c->codec_type = in->codec_type;
    const AVCodecTag* const* tags = AOst.File->Context->oformat->codec_tag;
    // A forced tag stands as it is. Otherwise the input's tag is kept in three cases: the
    // container has no tag table, its table knows that tag, or it has no tag for the codec. In the
    // remaining case the tag stays 0, which leaves the choice to the muxer.
    par->codec_tag = forcedTag;
    if (!forcedTag && (!tags || ff::av_codec_get_id(tags, in->codec_tag) > 0 ||
                       ff::av_codec_get_tag(tags, in->codec_id) <= 0))
        par->codec_tag = in->codec_tag;
    c->codec_tag = par->codec_tag;
    c->bit_rate = in->bit_rate;

    const AVRational stb = ist.Stream->time_base;
    const AVRational ctb = ist.Codec->time_base;
    const int ticks = InputTicksPerFrame(ist);
    // The stream's time base is kept unless it is finer than a millisecond and also finer than one
    // frame. With a stream at 1/90000, a codec at 1/50 and 2 ticks, the output gets 2/50, one
    // frame per tick. With a stream at 1/1000 the last test fails, and 1/1000 stays. A codec time
    // base with a zero part is not used.
    AVRational tb = stb;
    if (ctb.num && ctb.den && av_q2d(stb) < av_q2d(ctb) * ticks && av_q2d(stb) < 0.001)
        tb = {ctb.num * ticks, ctb.den};
    c->time_base = tb;
    AOst.Stream->time_base = tb;

    switch (in->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        if (Settings.AudioVolume != 256)
            throw FFmpegException(
                "-acodec copy and -vol are incompatible (frames are not decoded)");
        // The input's block size was copied with the rest of the parameters. For AC-3, and for MP3
        // when it is 1, it is set back to 0, meaning not specified, so the muxer does not take it
        // for a real packet size.
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) ||
            par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO:
        if (OnCustomHook)
            throw FFmpegException(
                "-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (Settings.UsingVHook)
            throw FFmpegException(
                "-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (GetPreviewFlags())
            throw FFmpegException(
                "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        // Without an aspect ratio on the output context, the one copied from the input stays in
        // the parameters.
        if (sar.num)
            par->sample_aspect_ratio = AOst.Stream->sample_aspect_ratio = sar;
        // The context gets the size as well, because SetupOutputCodecs reads it from there for the
        // buffer size.
        c->width = par->width;
        c->height = par->height;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        break;
    // Any other type, such as data or attachments, ends the set-up, although MapOutputStreams may
    // have found a source of that type.
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
}

// Decides which conversions lie between decoder and encoder and allocates what they need. It also
// marks the input for decoding and the output for encoding; OpenDecoders, OpenEncoders and the
// close methods go by those marks. Whatever it allocates in the record is released by
// FreeStreamTables, also after an exception.
void TCustomFFmpeg::SetupEncoding(TOutputStreamRec& AOst, int AIndex) {
    TInputStreamRec& ist = FInputStreams[AOst.SourceIndex];
    AVCodecContext* enc = AOst.Codec;
    const AVCodecContext* dec = ist.Codec;
    const TFFmpegSettings& s = Settings;
    switch (enc->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        AOst.Fifo = NewAudioFifo(enc);
        if (!AOst.Fifo)
            throw FFmpegException("av_fifo_init fail");
        AOst.SampleFmtPair = -6;
        // Resampling is on when the rates differ, and also at equal rates when the sync method is
        // above 1.
        AOst.AudioResample = enc->sample_rate != dec->sample_rate || s.AudioSyncMethod > 1;
        AOst.PadLateStart = LaysSoundFromStart(AOst.File->Context);
        AOst.KeepsUpWithSound = LaysPicturesInOrder(AOst.File->Context);
        // Its sound waits in the muxer's queue until pictures come to carry it, however late the
        // decoder gives out the first of them.
        if (AOst.KeepsUpWithSound) {
            // Zero lifts libavformat's limit on how far the queue may run ahead while another
            // stream has no packet. With the usual limit the muxer would write the sound out
            // before the first picture arrives.
            AOst.File->Context->max_interleave_delta = 0;
            AOst.File->SoundWaitsForPictures = true;
        }
        AOst.EncodingNeeded = 1;
        ist.DecodingNeeded = 1;
        break;
    }
    case AVMEDIA_TYPE_VIDEO: {
        AOst.KeepsUpWithSound = LaysPicturesInOrder(AOst.File->Context);
        // Pictures the program would not read as a picture file are not decoded either: their
        // memory and time are what a damaged or hostile header asks for.
        if (!PictureSizeAllowed(dec->width, dec->height))
            throw FFmpegException(
                PictureSizeRefusal(FormatC("Input stream #%d.%d", ist.FileIndex, ist.StreamIndex),
                                   dec->width, dec->height));
        AOst.VideoCrop = s.FrameTopBand || s.FrameBottomBand || s.FrameLeftBand || s.FrameRightBand;
        AOst.VideoPad = s.FramePadTop || s.FramePadBottom || s.FramePadLeft || s.FramePadRight;
        // Cropping and padding alone need no scaler. The encoder's size is compared with the
        // decoded size less the bands plus the pads: 720 x 576 with bands of 8 above and below
        // gives 720 x 560, so an encoder of that size and the same pixel format runs without one.
        AOst.VideoResample = enc->width != dec->width - s.FrameLeftBand - s.FrameRightBand +
                                               s.FramePadLeft + s.FramePadRight ||
                             enc->height != dec->height - s.FrameTopBand - s.FrameBottomBand +
                                                s.FramePadTop + s.FramePadBottom ||
                             enc->pix_fmt != dec->pix_fmt;
        auto allocPicture = [&](const char* AError) {
            AOst.ScaledPicture = ff::av_frame_alloc();
            if (AOst.ScaledPicture) {
                // av_frame_get_buffer works out the planes from these three fields, so they must
                // be set before it is called. The frame is stored in the record first, so a failed
                // allocation leaves it for FreeStreamTables to free.
                AOst.ScaledPicture->format = enc->pix_fmt;
                AOst.ScaledPicture->width = enc->width;
                AOst.ScaledPicture->height = enc->height;
            }
            if (!AOst.ScaledPicture || ff::av_frame_get_buffer(AOst.ScaledPicture, 0) < 0)
                throw FFmpegException(AError);
        };
        if (AOst.VideoCrop) {
            AOst.TopBand = s.FrameTopBand;
            AOst.LeftBand = s.FrameLeftBand;
            AOst.BottomBand = s.FrameBottomBand;
            AOst.RightBand = s.FrameRightBand;
        }
        if (AOst.VideoPad) {
            AOst.PadTop = s.FramePadTop;
            AOst.PadBottom = s.FramePadBottom;
            AOst.PadLeft = s.FramePadLeft;
            AOst.PadRight = s.FramePadRight;
            // Padding needs a picture of the full output size to place the image in. When
            // resampling is on, the block below allocates that same picture; doing it here too
            // would lose the first one.
            if (!AOst.VideoResample)
                allocPicture("avpicture_alloc fail");
        }
        if (AOst.VideoResample) {
            allocPicture("Cannot allocate temp picture, check pix fmt");
            int64_t flags = SWS_BICUBIC;
            // When the option contexts hold scaler flags, they replace the setting; otherwise
            // Settings.SwsFlags is used as it stands.
            if (OptionContexts.scalerDefaults &&
                ff::av_opt_get_int(OptionContexts.scalerDefaults, "sws_flags", 0, &flags) >= 0)
                Settings.SwsFlags = int(flags);
            // The scaler works on the cropped source and the unpadded part of the target. A 720 x
            // 576 source with bands of 8 above and below, encoded at 640 x 480 with pads of 40
            // above and below, is scaled from 720 x 560 to 640 x 400.
            AOst.Scaler =
                ff::sws_getContext(dec->width - s.FrameLeftBand - s.FrameRightBand,
                                   dec->height - s.FrameTopBand - s.FrameBottomBand, dec->pix_fmt,
                                   enc->width - s.FramePadLeft - s.FramePadRight,
                                   enc->height - s.FramePadTop - s.FramePadBottom, enc->pix_fmt,
                                   Settings.SwsFlags, nullptr, nullptr, nullptr);
            if (!AOst.Scaler)
                throw FFmpegException("Cannot get resampling context");
            AOst.ResampleHeight =
                UsingFilters ? dec->height : dec->height - s.FrameTopBand - s.FrameBottomBand;
        }
        AOst.EncodingNeeded = 1;
        ist.DecodingNeeded = 1;
        // Cleared first, so that any text in the message below comes from this attempt and not
        // from an earlier failure.
        LastError.clear();
        if (UsingFilters && ConfigureFilters(ist, AOst) < 0)
            throw FFmpegException(LastError.empty() ? "Error opening filters!"
                                                    : "Error opening filters: " + LastError);
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        // Text encoders write the decoder's header (the styles of ASS) at the stream's start.
        if (dec->subtitle_header_size > 0 && !enc->subtitle_header) {
            // The extra zero byte ends the header as a string and is not counted in
            // subtitle_header_size. The memory comes from FFmpeg's allocator because the codec
            // context owns it and frees it the same way. A header already on the encoder is left
            // alone.
            enc->subtitle_header =
                static_cast<uint8_t*>(ff::av_mallocz(size_t(dec->subtitle_header_size) + 1));
            if (!enc->subtitle_header)
                throw FFmpegException("av_malloc fail");
            std::copy(dec->subtitle_header, dec->subtitle_header + dec->subtitle_header_size,
                      enc->subtitle_header);
            enc->subtitle_header_size = dec->subtitle_header_size;
        }
        // OpenEncoders hands the encoder's time base on to the stream, so it has to be valid;
        // without one, subtitles count in milliseconds.
        if (enc->time_base.num <= 0 || enc->time_base.den <= 0)
            enc->time_base = {1, 1000};
        AOst.EncodingNeeded = 1;
        ist.DecodingNeeded = 1;
        break;
    default:
        throw FFmpegException("invalid codec_type of output stream");
    }
    // Done during set-up because a second-pass encoder reads stats_in while it is being opened.
    if (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))
        OpenPassLogFile(AOst, AIndex);
}

// Opens the log for writing in the first pass, or loads it whole into the encoder for the second.
// The name carries the stream's position among all outputs, as in "ffmpeg2pass-0.log", so both
// passes must have their output streams in the same order.
void TCustomFFmpeg::OpenPassLogFile(TOutputStreamRec& AOst, int AIndex) {
    const std::string name =
        (Settings.PassLogFileName.empty() ? std::string("ffmpeg2pass") : Settings.PassLogFileName) +
        "-" + std::to_string(AIndex) + ".log";
    AVCodecContext* enc = AOst.Codec;
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        // The file stays open for the whole conversion; FreeStreamTables closes it. With both pass
        // flags set, the first pass wins and no log is read.
        AOst.LogFile = ff::my_fopen(name.c_str(), "wb");
        if (!AOst.LogFile)
            throw FFmpegException(
                FormatC("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    FILE* f = ff::my_fopen(name.c_str(), "rb");
    if (!f)
        throw FFmpegException(FormatC("Cannot read log file %s for pass-2 encoding", name.c_str()));
    ff::my_fseek(f, 0, SEEK_END);
    const int64_t size = ff::my_ftell(f);
    ff::my_fseek(f, 0, SEEK_SET);
    // One byte more than the file is taken for the closing zero. A size that could not be told
    // (negative), or one of INT_MAX or more, gives no buffer and ends in the same error as a
    // failed allocation.
    char* buffer =
        size >= 0 && size < INT_MAX ? static_cast<char*>(ff::av_malloc(size_t(size) + 1)) : nullptr;
    if (!buffer) {
        ff::my_fclose(f);
        throw FFmpegException("Could not allocate log buffer");
    }
    const size_t read = ff::my_fread(buffer, 1, size_t(size), f);
    ff::my_fclose(f);
    // The zero goes after the bytes really read, which may be fewer than the size told, so the
    // check and the encoder do not run into unset memory.
    buffer[read] = 0;
    if (!PassLogFitsEncoder(enc, buffer)) {
        ff::av_free(buffer);
        throw FFmpegException(FormatC("Cannot read log file %s for pass-2 encoding", name.c_str()));
    }
    // An earlier log on the context is freed before the new one takes its place. From here the
    // context holds the buffer until CloseEncoders frees it.
    ff::av_freep(&enc->stats_in);
    enc->stats_in = buffer;
}

// Reports the output files and, for a listener, which input feeds which output. In a join just the
// first output file is described, and streams of every group are shown as going to file 0.
void TCustomFFmpeg::DumpStreamMapping() {
    const int files = Join ? std::min(OutputFileCount, 1) : OutputFileCount;
    for (int i = 0; i < files; ++i)
        ff::av_dump_format(OutputFiles[i]->Context, i, OutputFiles[i]->Context->url, 1);
    if (Settings.Verbose < 0 || !OnLog)
        return;
    Log(1, "Stream mapping:");
    for (const TOutputStreamRec& ost : FOutputStreams) {
        const TInputStreamRec& ist = FInputStreams[ost.SourceIndex];
        Log(1, FormatC("  Stream #%d.%d -> #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                       Join ? 0 : ost.FileIndex, ost.StreamIndex,
                       MediaTypeName(ost.Codec->codec_type).c_str()));
        // The sync stream is named only where a map chose one other than the source.
        if (ost.SyncIndex != ost.SourceIndex) {
            const TInputStreamRec& sync = FInputStreams[ost.SyncIndex];
            Log(1, FormatC(" [sync #%d.%d (%s)]", sync.FileIndex, sync.StreamIndex,
                           MediaTypeName(sync.Codec->codec_type).c_str()));
        }
    }
}

// Opens the encoder of each stream that is not copied. In a join this covers the first group
// alone, whose contexts also encode for the later groups.
void TCustomFFmpeg::OpenEncoders() {
    const size_t count = Join ? size_t(FGroupSize) : FOutputStreams.size();
    for (size_t i = 0; i < count; ++i) {
        TOutputStreamRec& ost = FOutputStreams[i];
        if (!ost.EncodingNeeded)
            continue;
        AVCodecContext* enc = ost.Codec;
        const std::string type = MediaTypeName(enc->codec_type);
        // A codec chosen for this output position goes before the default encoder for the
        // context's codec id.
        const AVCodec* codec =
            OutputCodecs[i] ? OutputCodecs[i] : ff::avcodec_find_encoder(enc->codec_id);
        if (!codec)
            throw FFmpegException(FormatC("Unsupported codec for output stream #%d.%d (%s)",
                                          ost.FileIndex, ost.StreamIndex, type.c_str()));
        // Each try gets a fresh copy of the options, because avcodec_open2 takes the entries it
        // recognises out of the dictionary it is given. The lock covers the open and its entry in
        // the list together, so the list does not lag behind what is open.
        auto open = [&] {
            AVDictionary* options = nullptr;
            ff::av_dict_copy(&options, ost.Out->CodecOptions, 0);
            int ret;
            {
                std::lock_guard lock(CodecLock);
                ret = ff::avcodec_open2(enc, codec, &options);
                if (ret >= 0)
                    AddOpenedCodec(FOpenedEncoders, enc);
            }
            ff::av_dict_free(&options);
            return ret;
        };
        // A failed open forgets the layout: each further try sets the one it asks for.
        struct Layout {
            AVChannelLayout value{};
            ~Layout() { ff::av_channel_layout_uninit(&value); }
        } wanted;
        // Taken before the first try, while the context still holds the layout asked for.
        ff::av_channel_layout_copy(&wanted.value, &enc->ch_layout);
        const bool audio = enc->codec_type == AVMEDIA_TYPE_AUDIO;
        int ret = open();
        // An encoder that lists no layouts may still take no more than two channels: it gets
        // the stereo its samples are resampled to. Every stream it encodes, those of the later
        // groups of a join too, queues its samples in two channels.
        if (ret < 0 && audio && wanted.value.nb_channels > 2) {
            ff::av_channel_layout_uninit(&wanted.value);
            ff::av_channel_layout_default(&wanted.value, 2);
            ff::av_channel_layout_uninit(&enc->ch_layout);
            ff::av_channel_layout_copy(&enc->ch_layout, &wanted.value);
            for (TOutputStreamRec& shared : FOutputStreams) {
                if (shared.Codec != enc || !shared.Fifo)
                    continue;
                // A FIFO is made for a fixed number of channels, so one made for six cannot take
                // stereo. Nothing is queued yet at this point, so no samples are lost. If the new
                // allocation fails, the field is null and FreeStreamTables does not free the old
                // FIFO again.
                ff::av_audio_fifo_free(shared.Fifo);
                shared.Fifo = NewAudioFifo(enc);
                if (!shared.Fifo)
                    throw FFmpegException("av_fifo_init fail");
            }
            ret = open();
        }
        // Likewise an encoder that lists no rates may take none above 48 kHz, the highest of the
        // common ones: it gets 48 kHz, which its samples are resampled to.
        if (ret < 0 && audio && enc->sample_rate > 48000 && !codec->supported_samplerates) {
            // The time base goes with the rate and is changed with it. The layout set again is the
            // stereo one if the try above already reduced it: 5.1 sound at 96 kHz may be tried as
            // it is, then as stereo at 96 kHz, then as stereo at 48 kHz.
            enc->sample_rate = 48000;
            enc->time_base = {1, 48000};
            ff::av_channel_layout_uninit(&enc->ch_layout);
            ff::av_channel_layout_copy(&enc->ch_layout, &wanted.value);
            ret = open();
        }
        if (ret < 0)
            throw FFmpegException(
                FormatC("Error while opening codec for output stream #%d.%d (%s) - maybe incorrect "
                        "parameters such as bit_rate, rate, width or height",
                        ost.FileIndex, ost.StreamIndex, type.c_str()));
        // Must follow the open, since the encoder settles such things as its extra data and frame
        // size there, and the muxer reads them from the stream's parameters.
        ff::avcodec_parameters_from_context(ost.Stream->codecpar, enc);
        ost.Stream->time_base = enc->time_base;
        ExtraSize += enc->extradata_size;
    }
}

// Opens a decoder for each input stream that SetupEncoding marked. The loop runs over inputs, so a
// stream that feeds several outputs is opened once. Streams that are merely copied need no
// decoder.
void TCustomFFmpeg::OpenDecoders() {
    for (size_t j = 0; j < FInputStreams.size(); ++j) {
        TInputStreamRec& ist = FInputStreams[j];
        if (!ist.DecodingNeeded)
            continue;
        AVCodecContext* dec = ist.Codec;
        const std::string type = MediaTypeName(dec->codec_type);
        const AVCodec* codec =
            InputCodecs[j] ? InputCodecs[j] : ff::avcodec_find_decoder(dec->codec_id);
        if (!codec)
            throw FFmpegException(FormatC("Unsupported codec (id=%d) for input stream #%d.%d (%s)",
                                          int(dec->codec_id), ist.FileIndex, ist.StreamIndex,
                                          type.c_str()));
        // A decoder named by the options decodes the stream whatever codec the file declares.
        if (InputCodecs[j])
            dec->codec_id = codec->id;
        if (dec->codec_type == AVMEDIA_TYPE_VIDEO)
            LimitDecoderPictures(dec);
        int ret;
        {
            std::lock_guard lock(CodecLock);
            ret = ff::avcodec_open2(dec, codec, nullptr);
            if (ret >= 0)
                AddOpenedCodec(FOpenedDecoders, dec);
        }
        if (ret < 0)
            throw FFmpegException(FormatC("Error while opening codec for input stream #%d.%d (%s)",
                                          ist.FileIndex, ist.StreamIndex, type.c_str()));
    }
}

// Puts the clock of each input stream back to its start: position 0, no next time known yet, and
// marked as not begun.
void TCustomFFmpeg::InitInputPts() {
    for (TInputStreamRec& ist : FInputStreams) {
        ist.Pts = 0;
        ist.NextPts = AV_NOPTS_VALUE;
        ist.AtStart = 1;
    }
}

// Copies the file-level metadata from input to output as the maps say. Maps are applied in order
// and an existing key is replaced, so where two maps write the same key the later one wins. A bad
// index stops at its map, with the earlier maps already applied.
void TCustomFFmpeg::ApplyMetadataMaps() {
    for (int i = 0; i < MetadataMapCount; ++i) {
        const TMetadataMapRec& m = MetadataMaps[i];
        if (m.OutFile < 0 || m.OutFile >= OutputFileCount)
            throw FFmpegException(FormatC("Invalid output file index %d map_meta_data(%d,%d)",
                                          m.OutFile, m.OutFile, m.InFile));
        if (m.InFile < 0 || m.InFile >= InputFileCount)
            throw FFmpegException(FormatC("Invalid input file index %d map_meta_data(%d,%d)",
                                          m.InFile, m.OutFile, m.InFile));
        const AVDictionaryEntry* e = nullptr;
        AVFormatContext* out = OutputFiles[m.OutFile]->Context;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry, and passing the last one
        // found makes the search go on from there until it returns null.
        while ((e = ff::av_dict_get(InputFiles[m.InFile]->Context->metadata, "", e,
                                    AV_DICT_IGNORE_SUFFIX)))
            ff::av_dict_set(&out->metadata, MetadataKey(e->key).c_str(), e->value, 0);
    }
}

// Builds the chain of bitstream filters for each output stream. It has to run once the stream's
// parameters are filled in, by the copy set-up or OpenEncoders, and before WriteHeaders, because
// it changes the parameters and time base that the header is written from.
void TCustomFFmpeg::InitBitstreamFilters() {
    for (TOutputStreamRec& ost : FOutputStreams) {
        TOutputStream& os = *ost.Out;
        // A stream whose chain exists already is passed over, so a second call does not append the
        // same filters again.
        if (os.BitstreamFilters.empty() || !os.Filters.empty())
            continue;
        const AVCodecParameters* par = ost.Stream->codecpar;
        AVRational tb = ost.Stream->time_base;
        for (const std::string& text : os.BitstreamFilters) {
            // The filter is looked up by the part before '='; a text without one is taken whole.
            const std::string name = text.substr(0, text.find('='));
            const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
            AVBSFContext* bsf = nullptr;
            if (!filter || ff::av_bsf_alloc(filter, &bsf) < 0)
                throw FFmpegException("Unknown bitstream filter " + sys::Trim(text));
            // Stored before it is initialised, so the stream already holds the context if the next
            // steps throw.
            os.Filters.push_back(bsf);
            ff::avcodec_parameters_copy(bsf->par_in, par);
            bsf->time_base_in = tb;
            if (ff::av_bsf_init(bsf) < 0)
                throw FFmpegException(FormatC("Error initializing bitstream filter %s for output "
                                              "stream #%d.%d",
                                              name.c_str(), ost.FileIndex, ost.StreamIndex));
            // Each filter takes in what the one before gives out; the first takes the stream's own
            // parameters and time base.
            par = bsf->par_out;
            tb = bsf->time_base_out;
        }
        // What the muxer is told is what the last filter gives.
        ff::avcodec_parameters_copy(ost.Stream->codecpar, par);
        ost.Stream->time_base = tb;
    }
}

// Writes the header of each output file, or of the first alone in a join, and resets the counters
// of its streams. The codec parameters and time bases must be final by now.
void TCustomFFmpeg::WriteHeaders() {
    const int files = Join ? std::min(OutputFileCount, 1) : OutputFileCount;
    // Starts false when there are no files, so that no session description is made for an empty
    // list.
    bool allRtp = files > 0;
    for (int i = 0; i < files; ++i) {
        TOutputFile* file = OutputFiles[i];
        AVDictionary* options = nullptr;
        // The muxer removes the options it uses from the dictionary it gets, so it works on a copy
        // and the file's own options stay whole.
        ff::av_dict_copy(&options, file->HeaderOptions, 0);
        const int ret = ff::avformat_write_header(file->Context, &options);
        ff::av_dict_free(&options);
        if (ret < 0)
            throw FFmpegException(FormatC(
                "Could not write header for output file #%d (incorrect codec parameters ?)", i));
        for (TOutputStream& os : file->Streams) {
            os.CurrentPts = 0;
            os.LastDts = AV_NOPTS_VALUE;
            os.SoundRead = 0;
            os.SoundDue = 0;
            os.SamplesLaid = 0;
            os.SoundStart = AV_NOPTS_VALUE;
            os.SoundLength = 0;
            os.KeptUpRepeats = 0;
        }
        // A single output of another format turns the description off, since it covers the whole
        // set of files in one text.
        allRtp = allRtp && std::string(file->Context->oformat->name) == "rtp";
    }
    if (allRtp && OnLog) {
        std::vector<AVFormatContext*> contexts;
        for (int i = 0; i < files; ++i)
            contexts.push_back(OutputFiles[i]->Context);
        char sdp[2048] = {};
        ff::av_sdp_create(contexts.data(), files, sdp, sizeof sdp);
        Log(1, "SDP:\r\n" + sys::Trim(sdp));
    }
}

// Frees the second-pass logs and closes the encoders. It must run before FreeStreamTables, which
// empties the table it walks.
void TCustomFFmpeg::CloseEncoders() {
    // The smaller count matters after a failed set-up: BuildOutputStreams sets FGroupSize before
    // it fills the table, so an exception between the two leaves a group size with no records
    // behind it.
    const size_t count =
        Join ? std::min(FOutputStreams.size(), size_t(FGroupSize)) : FOutputStreams.size();
    for (size_t i = 0; i < count; ++i) {
        TOutputStreamRec& ost = FOutputStreams[i];
        if (!ost.EncodingNeeded)
            continue;
        ff::av_freep(&ost.Codec->stats_in);
        // The close and the removal from the list share one lock, as the open and the entry do in
        // OpenEncoders.
        std::lock_guard lock(CodecLock);
        ff::avcodec_close(ost.Codec);
        RemoveOpenedCodec(FOpenedEncoders, ost.Codec);
    }
}

// Goes by the mark set in SetupEncoding and not by whether the open succeeded, so it also passes
// over streams that OpenDecoders never reached before an exception.
void TCustomFFmpeg::CloseDecoders() {
    for (TInputStreamRec& ist : FInputStreams) {
        if (!ist.DecodingNeeded)
            continue;
        std::lock_guard lock(CodecLock);
        ff::avcodec_close(ist.Codec);
        RemoveOpenedCodec(FOpenedDecoders, ist.Codec);
    }
}

// Releases what the records own and empties the tables. Codec contexts and streams are borrowed
// from the input and output files and are left to them. The free functions used here accept null,
// so records that were only partly set up are handled too.
void TCustomFFmpeg::FreeStreamTables() {
    FEncodeBuffer = {};
    FFiles.clear();
    for (TInputStreamRec& ist : FInputStreams) {
        ff::swr_free(&ist.Resampler);
        ff::av_frame_free(&ist.Frame);
        ff::av_frame_free(&ist.PictureRef);
        ff::av_frame_free(&ist.Deinterlaced);
        ff::avfilter_graph_free(&ist.FilterGraph);
        ff::avfilter_graph_free(&ist.Deinterlacer);
        // A graph frees its filter contexts along with itself, so pointers to them must not
        // outlive it.
        ist.FilterIn = ist.FilterOut = ist.DeinterlaceIn = ist.DeinterlaceOut = nullptr;
    }
    FInputStreams.clear();
    for (TOutputStreamRec& ost : FOutputStreams) {
        // Open only for a first-pass encoder; closing it also writes out what is still buffered.
        if (ost.LogFile)
            ff::my_fclose(ost.LogFile);
        ost.LogFile = nullptr;
        if (ost.Fifo)
            ff::av_audio_fifo_free(ost.Fifo);
        ost.Fifo = nullptr;
        ff::av_frame_free(&ost.ScaledPicture);
        // Unlike the calls that take the address of a pointer, this one does not clear it, hence
        // the line after it.
        ff::sws_freeContext(ost.Scaler);
        ost.Scaler = nullptr;
        ff::swr_free(&ost.Resampler);
        ff::swr_free(&ost.SampleFmtConverter);
        ff::av_frame_free(&ost.ResampledFrame);
        ff::av_frame_free(&ost.EncodeFrame);
        ff::av_frame_free(&ost.CropFrame);
        ff::av_frame_free(&ost.LastPicture);
    }
    FOutputStreams.clear();
    // The two packets belong to the converter as a whole and not to a stream, so they are freed
    // once, after the tables.
    ff::av_packet_free(&FOutPacket);
    ff::av_packet_free(&FEncodedPacket);
    if (FVStatsFile)
        ff::my_fclose(FVStatsFile);
    FVStatsFile = nullptr;
}

} // namespace convert
