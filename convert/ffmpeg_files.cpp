// Opening the input files and the output files with their new streams.
#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg.h"
#include "convert/ffmpeg_loader.h"
#include "convert/hesperix_stubs.h"
#include "convert/unicode_protocol.h"
#include "platform/core/sysutils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace convert {

namespace {

// The names of the old encoders that name a 5.1 encoder of another name.
std::string EncoderName(const std::string& AName) {
    if (AName == "libfaac")
        return "aac";
    return AName;
}

// The muxer's default video codec, when it makes a video stream: a muxer whose default is a
// cover picture (the mp3 muxer's png) makes none from a video input.
AVCodecID DefaultVideoCodec(const AVOutputFormat* AFormat) {
    return AFormat->video_codec == AV_CODEC_ID_PNG ? AV_CODEC_ID_NONE : AFormat->video_codec;
}

// AV_CODEC_ID_NONE is ruled out before the lookup, so "no codec" does not count as one that can be
// encoded. For other IDs the answer depends on the encoders the loaded library was built with.
bool HasEncoder(AVCodecID AID) {
    return AID != AV_CODEC_ID_NONE && ff::avcodec_find_encoder(AID);
}

// The muxer's default audio codec; the 3gp muxer's default has no encoder here, so it takes aac.
AVCodecID DefaultAudioCodec(const AVOutputFormat* AFormat) {
    if (std::string(AFormat->name) == "3gp" && !HasEncoder(AFormat->audio_codec))
        return AV_CODEC_ID_AAC;
    return AFormat->audio_codec;
}

// The layout nearest to ALayout among those the encoder lists: that one, else another of as many
// channels, else stereo for more than two channels (mono for one), else the first it lists. An
// encoder that lists none keeps ALayout.
void NearestChannelLayout(const AVCodec* ACodec, AVChannelLayout& ALayout) {
    if (!ACodec || !ACodec->ch_layouts || !ACodec->ch_layouts[0].nb_channels)
        return;
    const AVChannelLayout* list = ACodec->ch_layouts;
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* fallback = nullptr;
    AVChannelLayout wanted{};
    ff::av_channel_layout_default(&wanted, ALayout.nb_channels > 1 ? 2 : 1);
    // The list ends at an entry of zero channels. An exact match returns at once with ALayout
    // untouched; otherwise the whole list is walked, and the first entry of each weaker kind is
    // kept. A 5.1 layout with side speakers thus becomes a listed 5.1 with back speakers, and
    // becomes stereo where the encoder lists just mono and stereo.
    for (const AVChannelLayout* l = list; l->nb_channels; ++l) {
        if (!ff::av_channel_layout_compare(l, &ALayout))
            return;
        if (!sameCount && l->nb_channels == ALayout.nb_channels)
            sameCount = l;
        if (!fallback && !ff::av_channel_layout_compare(l, &wanted))
            fallback = l;
    }
    ff::av_channel_layout_uninit(&wanted);
    const AVChannelLayout* chosen = sameCount ? sameCount : fallback ? fallback : list;
    ff::av_channel_layout_uninit(&ALayout);
    ff::av_channel_layout_copy(&ALayout, chosen);
}

// The rate nearest to ARate among those the encoder lists (of two as near, the higher). An encoder
// that lists none keeps ARate.
int NearestSampleRate(const AVCodec* ACodec, int ARate) {
    if (!ACodec || !ACodec->supported_samplerates || !ACodec->supported_samplerates[0])
        return ARate;
    int best = ACodec->supported_samplerates[0];
    for (const int* r = ACodec->supported_samplerates; *r; ++r) {
        // The differences are taken in 64 bits so that they cannot overflow an int. With 44100 and
        // 48000 listed, 46050 lies 1950 from both and gives 48000, whatever the order of the list.
        const int64_t distance = std::llabs(int64_t(*r) - ARate);
        const int64_t bestDistance = std::llabs(int64_t(best) - ARate);
        if (distance < bestDistance || (distance == bestDistance && *r > best))
            best = *r;
    }
    return best;
}

// Whether an output of the format, with pictures of the codec, can take ARate pictures a second.
// SWF's header holds the rate in 8.8 bits, and its sound goes out with its pictures, at most 64 KiB
// of it with one: from 1 to 255 a second. The MPEG-4 bitstream holds the time base in 16 bits:
// up to 65535. The MOV family counts a picture's length in 31 bits of its track's time scale, at
// least 10000 (up to 16384) a second: less than 131072 s.
bool OutputTakesRate(const AVOutputFormat* AFormat, AVCodecID ACodec, AVRational ARate) {
    // A zero or negative part means an unknown rate, and it is refused here before av_q2d divides
    // by the denominator.
    if (ARate.num <= 0 || ARate.den <= 0)
        return false;
    const double rate = av_q2d(ARate);
    const std::string name = AFormat->name;
    if (name == "swf")
        return rate >= 1 && rate < 256;
    if (ACodec == AV_CODEC_ID_MPEG4 && rate > 65535)
        return false;
    static const char* const movFamily[] = {"mov", "mp4",  "psp",  "3gp",
                                            "3g2", "ipod", "ismv", "f4v"};
    // The product is the inverse of the picture's length, measured against 131072 s. One picture
    // in 100000 s gives about 1.31 and passes; one in 200000 s gives about 0.66 and is refused.
    for (const char* family : movFamily)
        if (name == family)
            return rate * 131072 > 1;
    return true;
}

// Turns AValue into a fraction whose parts do not exceed AMax. The negated comparison also catches
// NaN, and such values, like zero, negative or infinite ones, give 0/1, which FFmpeg reads as an
// unknown aspect ratio.
AVRational NearestRational(double AValue, int AMax) {
    if (!(AValue > 0) || !std::isfinite(AValue))
        return {0, 1};
    return ff::av_d2q(AValue, AMax);
}

} // namespace

// Maps the two older tag names to the generic keys FFmpeg's muxers know, which they translate to
// their own formats' tags. Other keys pass through unchanged.
std::string MetadataKey(const std::string& AKey) {
    if (sys::SameText(AKey, "author"))
        return "artist";
    if (sys::SameText(AKey, "year"))
        return "date";
    return AKey;
}

// Chooses the codec for a new stream in one of two ways. A given name yields its encoder and sets
// AID from it, or throws with the text FindCodec left in LastError. Without a name AID is guessed
// from the muxer and the result is null, so callers look the encoder up by ID and can still tell a
// named encoder from a default one.
const AVCodec* TCustomFFmpeg::FindOutputEncoder(TOutputFile* AFile, AVMediaType AType,
                                                const std::string& AName, AVCodecID& AID) {
    if (!AName.empty()) {
        if (!FindCodec(AName, AType, true, AID))
            throw FFmpegException(LastError);
        return ff::avcodec_find_encoder_by_name(EncoderName(AName).c_str());
    }
    const AVOutputFormat* format = AFile->Context->oformat;
    // The guess reads the context's oformat and url, so both must be set before a stream is added.
    // For some muxers, such as the image sequence one, the file name's extension decides the
    // codec.
    AID = ff::av_guess_codec(format, nullptr, AFile->Context->url, nullptr, AType);
    if (AType == AVMEDIA_TYPE_AUDIO && AID == format->audio_codec)
        AID = DefaultAudioCodec(format);
    return nullptr;
}

// Checks a codec name and gives its ID. An empty name is a success with AV_CODEC_ID_NONE, which
// leaves the choice to the caller or to FFmpeg. An unknown name, or a codec of another media type,
// returns false with the reason in LastError and ACodecID still AV_CODEC_ID_NONE.
bool TCustomFFmpeg::FindCodec(const std::string& AName, int AMediaType, bool AEncoder,
                              AVCodecID& ACodecID) {
    ACodecID = AV_CODEC_ID_NONE;
    if (AName.empty())
        return true;
    const char* word = AEncoder ? "encoder" : "decoder";
    const AVCodec* codec = AEncoder ? ff::avcodec_find_encoder_by_name(EncoderName(AName).c_str())
                                    : ff::avcodec_find_decoder_by_name(AName.c_str());
    if (!codec) {
        LastError = FormatC("Unknown %s '%s'", word, AName.c_str());
        return false;
    }
    // Names of video, audio and subtitle codecs share one namespace, so an audio codec given as
    // the video codec is found by name and has to be turned down by its type.
    if (codec->type != AMediaType) {
        LastError = FormatC("Invalid %s type '%s'", word, AName.c_str());
        return false;
    }
    ACodecID = codec->id;
    return true;
}

// Clears the choices that belong to a single input. OpenInputFile calls it on success as well as
// on failure, so that a codec or format named for one file is not applied to the next. Frame and
// sound settings are left alone, because the output streams are built from them.
void TCustomFFmpeg::ResetInputFileOptions() {
    Settings.VideoCodecName.clear();
    Settings.AudioCodecName.clear();
    Settings.SubtitleCodecName.clear();
    Settings.FileIFormat = nullptr;
    Settings.FileOFormat = nullptr;
    Settings.VideoChannel = 0;
}

void TCustomFFmpeg::CheckAudioVideoSubInputs(bool& AHasVideo, bool& AHasAudio, bool& AHasSubtitle,
                                             bool AFirstOnly) {
    AHasVideo = AHasAudio = AHasSubtitle = false;
    // Without inputs the minimum is 0, so the loop does not run and the three flags stay false.
    const int count = AFirstOnly ? std::min(InputFileCount, 1) : InputFileCount;
    for (int f = 0; f < count; ++f) {
        const TInputFile* file = InputFiles[f];
        for (int s = 0; s < file->StreamCount; ++s) {
            switch (file->Context->streams[s]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                AHasVideo = true;
                break;
            case AVMEDIA_TYPE_AUDIO:
                AHasAudio = true;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                AHasSubtitle = true;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            // The exception is caught in OpenOutputFile, which turns it into a failed open.
            default:
                throw FFmpegException("invalid codec_type of input file");
            }
        }
    }
}

// Opens a file, probes it, prepares a decoder context for the streams used and enters the file in
// the tables. On the way it writes the size, rate, pixel format and sound format it finds into
// Settings, where the output streams later read them; with several inputs or streams of a kind,
// the last one seen sets these values. Most failures return false with LastError set, but a
// failure while the streams are set up throws.
bool TCustomFFmpeg::OpenInputFile(const std::string& AFileName) {
    if (InputFileCount >= MAX_FILES) {
        LastError = FormatC("Too many input files (at most %d)", MAX_FILES);
        ResetInputFileOptions();
        return false;
    }
    // The old format parameters, as the options of the demuxers that take them.
    AVDictionary* params = nullptr;
    if (Settings.AudioSampleRate > 0)
        ff::av_dict_set(&params, "sample_rate", std::to_string(Settings.AudioSampleRate).c_str(),
                        0);
    if (Settings.AudioChannels > 0)
        ff::av_dict_set(&params, "channels", std::to_string(Settings.AudioChannels).c_str(), 0);
    // A zero denominator marks a rate that was not set.
    if (Settings.FrameRate.den)
        ff::av_dict_set(&params, "framerate",
                        FormatC("%d/%d", Settings.FrameRate.num, Settings.FrameRate.den).c_str(),
                        0);
    // The size offered to the demuxer includes the padding: 640x360 with 60 lines above and below
    // gives "640x480". The stream loop below writes the frame size too, so with no reset in
    // between, a second file gets the first one's size as its option.
    const int width = Settings.FrameWidth + Settings.FramePadLeft + Settings.FramePadRight;
    const int height = Settings.FrameHeight + Settings.FramePadTop + Settings.FramePadBottom;
    if (width > 0 && height > 0)
        ff::av_dict_set(&params, "video_size", FormatC("%dx%d", width, height).c_str(), 0);
    // A negative value means no pixel format was chosen, and a value FFmpeg has no name for is
    // skipped.
    if (Settings.FramePixFmt >= 0)
        if (const char* name = ff::av_get_pix_fmt_name(AVPixelFormat(Settings.FramePixFmt)))
            ff::av_dict_set(&params, "pixel_format", name, 0);
    if (Settings.VideoChannel)
        ff::av_dict_set(&params, "channel", std::to_string(Settings.VideoChannel).c_str(), 0);
    if (!Settings.VideoStandard.empty())
        ff::av_dict_set(&params, "standard", Settings.VideoStandard.c_str(), 0);
    if (Settings.LoopInput)
        ff::av_dict_set(&params, "loop", "1", 0);

    // Common exit for errors that return false. An empty text keeps the message FindCodec has
    // already put in LastError. It may run after params was freed below, as av_dict_free leaves
    // the pointer null. It does not close the context, so a caller that still holds an open one
    // must close it first.
    auto fail = [&](const std::string& AError) {
        if (!AError.empty())
            LastError = AError;
        ff::av_dict_free(&params);
        ResetInputFileOptions();
        return false;
    };

    AVCodecID videoID, audioID, subtitleID;
    if (!FindCodec(Settings.VideoCodecName, AVMEDIA_TYPE_VIDEO, false, videoID) ||
        !FindCodec(Settings.AudioCodecName, AVMEDIA_TYPE_AUDIO, false, audioID) ||
        !FindCodec(Settings.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleID))
        return fail("");
    // This must follow the FindCodec calls, since they overwrite videoID even when no name was
    // given.
    if (Settings.PgmyuvCompatibility)
        videoID = AV_CODEC_ID_PGMYUV;

    std::string name;
    if (!ToFFmpegFileName(AFileName, name))
        return fail(FormatFFmpegError(AFileName, AVERROR(ENOENT)));
    AVFormatContext* ctx = ff::avformat_alloc_context();
    if (!ctx)
        return fail(FormatFFmpegError(AFileName, AVERROR(ENOMEM)));
    SetContextOptions(OptionContexts, ctx, OptionContexts.formatDefaults,
                      AV_OPT_FLAG_DECODING_PARAM);
    // The IDs must be in the context before it is opened, as FFmpeg consults them while it probes
    // the streams. AV_CODEC_ID_NONE leaves the detection to FFmpeg.
    ctx->video_codec_id = videoID;
    ctx->audio_codec_id = audioID;
    ctx->subtitle_codec_id = subtitleID;
    int ret = OpenInputContext(&ctx, name.c_str(), Settings.FileIFormat, &params);
    ff::av_dict_free(&params);
    if (ret < 0)
        return fail(FormatFFmpegError(AFileName, ret));

    // With a program chosen, the streams of the other programs are discarded: of programs 1, 2 and
    // 3 with OptProgramID 2, the streams of 1 and 3 are not read. Zero means no choice and keeps
    // them all.
    if (Settings.OptProgramID) {
        for (unsigned p = 0; p < ctx->nb_programs; ++p) {
            AVProgram* program = ctx->programs[p];
            if (program->id == Settings.OptProgramID)
                continue;
            program->discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
                ctx->streams[program->stream_index[k]]->discard = AVDISCARD_ALL;
        }
    }

    {
        // The inner block limits the lock to the probing, so other holders of CodecLock do not
        // wait for the rest of the opening.
        std::lock_guard lock(CodecLock);
        ret = FindStreamInfo(ctx);
    }
    // With Verbose below zero a failed probe is not an error, and the file goes on with the
    // parameters known so far.
    if (ret < 0 && Settings.Verbose >= 0) {
        CloseInputContext(&ctx);
        return fail(AFileName + ": could not find codec parameters");
    }

    // StartTime counts from the beginning of the file, while the container's own clock may start
    // elsewhere, so start_time is added. A StartTime of 5000000 in a file that starts at 1400000
    // seeks to 6400000. The unit is the microsecond, which FFmpeg expects when the stream index is
    // -1.
    int64_t timestamp = Settings.StartTime;
    if (ctx->start_time != AV_NOPTS_VALUE)
        timestamp += ctx->start_time;
    if (Settings.StartTime != 0) {
        ff::av_seek_frame(ctx, -1, timestamp, AVSEEK_FLAG_BACKWARD);
        // The start position is used up by this file; the next input begins at its own start
        // unless a new one is set.
        Settings.StartTime = 0;
    }

    // Kept so that the decoder entries added for this file can be dropped again if one of its
    // streams fails.
    const int codecCount = InputCodecCount;
    auto* file = new TInputFile;
    file->Context = ctx;
    // The entries past StreamCount are not prepared, so loops over an input's streams must stop at
    // StreamCount and not at nb_streams.
    file->StreamCount = std::min<int>(int(ctx->nb_streams), MAX_STREAMS);
    for (unsigned i = MAX_STREAMS; i < ctx->nb_streams; ++i) {
        // The tables hold MAX_STREAMS streams per file; the rest are not read.
        ctx->streams[i]->discard = AVDISCARD_ALL;
        Log(1, FormatC("Input #%d: stream %u ignored: at most %d streams are used", InputFileCount,
                       i, MAX_STREAMS));
    }
    try {
        for (int i = 0; i < file->StreamCount; ++i) {
            AVStream* st = ctx->streams[i];
            AVCodecContext* c = ff::avcodec_alloc_context3(nullptr);
            // Until the context stands in file->Codecs the handler below cannot reach it, so it is
            // freed here. FFmpeg's function accepts a null pointer, which covers the failed
            // allocation.
            if (!c || ff::avcodec_parameters_to_context(c, st->codecpar) < 0) {
                ff::avcodec_free_context(&c);
                throw FFmpegException("av_mallocz fail");
            }
            file->Codecs[i] = c;
            // The decoder needs the unit of the packets' timestamps to put correct times on its
            // frames.
            c->pkt_timebase = st->time_base;
            c->time_base = ff::av_stream_get_codec_timebase(st);
            c->thread_count = 1;
            const AVCodec* forced = nullptr;
            switch (c->codec_type) {
            case AVMEDIA_TYPE_VIDEO: {
                SetContextOptions(OptionContexts, c,
                                  OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO],
                                  AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
                Settings.FrameWidth = c->width;
                Settings.FrameHeight = c->height;
                // The container's pixel shape takes precedence over the one in the codec's data; a
                // zero numerator means unknown.
                AVRational sar =
                    st->sample_aspect_ratio.num ? st->sample_aspect_ratio : c->sample_aspect_ratio;
                // The setting holds the shape of the whole picture, not of a pixel: 720x576 with
                // pixels of 16:15 gives 16/15 * 720 / 576 = 1.333. Without a pixel shape the
                // pixels count as square.
                if (c->width && c->height) {
                    Settings.FrameAspectRatio =
                        sar.num ? double(sar.num) / sar.den * c->width / c->height
                                : double(c->width) / c->height;
                } else if (Settings.FrameAspectRatio == 0) {
                    // With no frame size there is nothing to compute from, so 4:3 is assumed, but
                    // just when no earlier value exists.
                    Settings.FrameAspectRatio = 4.0 / 3.0;
                }
                // An unknown pixel format becomes format 0, FFmpeg's planar 4:2:0, so that the
                // setting stays a valid format for the output stream.
                if (c->pix_fmt == AV_PIX_FMT_NONE)
                    c->pix_fmt = AVPixelFormat(0);
                Settings.FramePixFmt = c->pix_fmt;
                const AVRational rate = st->r_frame_rate;
                // The difference is logged and changes nothing; the container's rate is the one
                // that goes to the settings. A codec time base of 1/50 against a rate of 25/1 logs
                // 50.00 (50/1) -> 25.00 (25/1).
                if (Settings.Verbose > 0 && c->time_base.num && rate.den &&
                    (c->time_base.den != rate.num || c->time_base.num != rate.den))
                    Log(1,
                        FormatC("Seems stream %d codec frame rate differs from container "
                                "frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                                i, double(c->time_base.den) / c->time_base.num, c->time_base.den,
                                c->time_base.num, double(rate.num) / rate.den, rate.num, rate.den));
                Settings.FrameRate = rate;
                if (!Settings.VideoCodecName.empty())
                    forced = ff::avcodec_find_decoder_by_name(Settings.VideoCodecName.c_str());
                // Disabling wins over a chosen discard level, since AVDISCARD_ALL drops the stream
                // altogether.
                if (Settings.VideoDisable)
                    st->discard = AVDISCARD_ALL;
                else if (Settings.VideoDiscard)
                    st->discard = AVDiscard(Settings.VideoDiscard);
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
                SetContextOptions(OptionContexts, c,
                                  OptionContexts.codecDefaults[AVMEDIA_TYPE_AUDIO],
                                  AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
                // Just a native layout has a speaker mask. Zero tells NewAudioStream to take the
                // default layout for the channel count.
                Settings.ChannelLayout = c->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                             ? int64_t(c->ch_layout.u.mask)
                                             : 0;
                Settings.AudioChannels = c->ch_layout.nb_channels;
                Settings.AudioSampleRate = c->sample_rate;
                Settings.AudioSampleFmt = c->sample_fmt;
                if (!Settings.AudioCodecName.empty())
                    forced = ff::avcodec_find_decoder_by_name(Settings.AudioCodecName.c_str());
                if (Settings.AudioDisable)
                    st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                if (!Settings.SubtitleCodecName.empty())
                    forced = ff::avcodec_find_decoder_by_name(Settings.SubtitleCodecName.c_str());
                if (Settings.SubtitleDisable)
                    st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                break;
            default:
                throw FFmpegException("invalid codec_type");
            }
            // Every stream has its entry, so the entries stay at their streams' positions.
            InputCodecs[InputCodecCount++] = forced;
        }
    } catch (...) {
        // Takes the file back out: its decoder entries are dropped by restoring the count, and
        // CloseInputFile releases what was stored in it. InputFileCount has not been raised yet,
        // so the file tables need no repair. The exception then goes on to the caller instead of a
        // false result. Values already written to the frame and sound settings remain.
        InputCodecCount = codecCount;
        CloseInputFile(file);
        ResetInputFileOptions();
        throw;
    }

    // The context's duration is in microseconds and TotalDuration in milliseconds, so 90500000
    // becomes 90500. With several inputs the longest counts; JoinInputs replaces it with the sum.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        TotalDuration = std::max<int64_t>(TotalDuration, ctx->duration / 1000);
    InputFiles[InputFileCount] = file;
    // The offset moves the file's timestamps so that the chosen start lands at InputTSOffset: with
    // a seek to 6400000 and no extra offset it is -6400000. CopyTS keeps the original times.
    InputTSOffset[InputFileCount] =
        Settings.CopyTS ? Settings.InputTSOffset : Settings.InputTSOffset - timestamp;
    if (Settings.Verbose >= 0)
        ff::av_dump_format(ctx, InputFileCount, name.c_str(), 0);
    // The count is raised after the file's entries are filled in, so a failed open leaves no
    // half-filled entry in use.
    ++InputFileCount;
    ResetInputFileOptions();
    return true;
}

// Outputs.

bool TCustomFFmpeg::FiltersKeepFrameSize(const std::string& AFilters) {
    // The list is split at commas, and the part of each item before '=' is its filter's name.
    // "hflip, Scale=320:240" gives "hflip" and "scale", and the second makes the result false.
    // Lowering the case and trimming let the names match however they were typed.
    const std::string filters = sys::LowerCase(AFilters);
    size_t start = 0;
    // The comparison includes the size itself, so an empty list makes one pass with an empty name.
    // The last item sets start to one past the size, which ends the loop.
    while (start <= filters.size()) {
        size_t end = filters.find(',', start);
        if (end == std::string::npos)
            end = filters.size();
        const std::string item = filters.substr(start, end - start);
        const std::string name = sys::Trim(item.substr(0, item.find('=')));
        if (name == "crop" || name == "rotate" || name == "scale" || name == "transpose")
            return false;
        start = end + 1;
    }
    return true;
}

// Adds a stream to the file's context and a codec context beside it, for the three stream kinds
// alike. Both limits are checked before FFmpeg creates the stream, so a full table leaves the
// context as it was. AEncoder may be null, for a stream copy or an encoder that was not found; the
// context then has FFmpeg's generic defaults. Failures throw.
TOutputStream& TCustomFFmpeg::NewOutputStream(TOutputFile* AFile, AVMediaType AType,
                                              AVStream*& AStream, const AVCodec* AEncoder) {
    AVFormatContext* ctx = AFile->Context;
    if (ctx->nb_streams >= unsigned(MAX_STREAMS))
        throw FFmpegException(
            FormatC("Too many streams in one output file (at most %d)", MAX_STREAMS));
    // OutputCodecs is shared by all output files, so this limit counts their streams together,
    // while the one above is for a single file.
    if (OutputCodecCount >= MAX_STREAM_MAPS)
        throw FFmpegException(FormatC("Too many output streams (at most %d)", MAX_STREAM_MAPS));
    AStream = ff::avformat_new_stream(ctx, nullptr);
    if (!AStream)
        throw FFmpegException("Could not alloc stream");
    // TOutputFile's own entry sits at the same index as FFmpeg's stream, so the two can be found
    // from each other.
    TOutputStream& os = AFile->Streams[AStream->index];
    // An encoder's own defaults (libx264 refuses the generic ones).
    os.Codec = ff::avcodec_alloc_context3(AEncoder);
    if (!os.Codec)
        throw FFmpegException("Could not alloc stream");
    os.Codec->codec_type = AType;
    AStream->codecpar->codec_type = AType;
    return os;
}

// Builds a video stream from Settings, which hold the user's choices and what OpenInputFile found
// in the input. The codec name, the copy choice and the bitstream filters are used up here, so the
// next stream starts without them; frame size, rate and format stay. Throws on failure, and
// OpenOutputFile then gives up the whole file.
void TCustomFFmpeg::NewVideoStream(TOutputFile* AFile) {
    TFFmpegSettings& s = Settings;
    AVStream* st = nullptr;
    TOutputStream* os;
    const AVCodec* named = nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    try {
        // The codec is looked up first, so that a failure leaves no stream behind.
        const AVCodec* encoder = nullptr;
        if (!s.VideoStreamCopy) {
            named = FindOutputEncoder(AFile, AVMEDIA_TYPE_VIDEO, s.VideoCodecName, id);
            encoder = named ? named : ff::avcodec_find_encoder(id);
        }
        os = &NewOutputStream(AFile, AVMEDIA_TYPE_VIDEO, st, encoder);
    } catch (...) {
        // A name that failed is forgotten, so that it does not spoil the next stream that is
        // added.
        s.VideoCodecName.clear();
        throw;
    }
    AVCodecContext* c = os->Codec;
    // A moved-from container may still hold anything valid, so it is cleared explicitly; these
    // filters belong to this stream alone.
    os->BitstreamFilters = std::move(VideoBitstreamFilters);
    VideoBitstreamFilters.clear();
    if (s.VideoCodecTag)
        c->codec_tag = s.VideoCodecTag;
    AVCodecContext* videoDefaults = OptionContexts.codecDefaults[AVMEDIA_TYPE_VIDEO];
    // Bit 1 asks for global headers and bit 2 for local ones, and 3 sets both. Zero follows the
    // muxer: formats that keep codec headers in the file header, such as mp4, need the global
    // flag. It goes into the defaults as well, because they are handed to SetContextOptions below.
    if ((s.VideoGlobalHeader & 1) ||
        (s.VideoGlobalHeader == 0 && (AFile->Context->oformat->flags & AVFMT_GLOBALHEADER))) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (videoDefaults)
            videoDefaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (s.VideoGlobalHeader & 2) {
        c->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (videoDefaults)
            videoDefaults->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    // Turns the shape of the whole picture back into that of a pixel: 4:3 at 720x576 gives 1.333 *
    // 576 / 720 = 1.0667, or 16/15. Without a size the frame is taken as 4:3, so a ratio of 4:3
    // gives square pixels.
    auto aspect = [&](int w, int h) {
        return NearestRational(w && h ? s.FrameAspectRatio * h / w : s.FrameAspectRatio * 3 / 4,
                               255);
    };
    if (s.VideoStreamCopy) {
        os->StreamCopy = true;
        c->sample_aspect_ratio = st->sample_aspect_ratio = aspect(s.FrameWidth, s.FrameHeight);
    } else {
        AVRational rate = s.FrameRate.den ? s.FrameRate : AVRational{25, 1};
        // The encoder is needed again here for its lists of rates and formats. It may be null, and
        // then the checks against these lists are skipped.
        const AVCodec* codec = named ? named : ff::avcodec_find_encoder(id);
        c->codec_id = id;
        st->codecpar->codec_id = id;
        SetContextOptions(OptionContexts, c, videoDefaults,
                          AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
        // A rate the output cannot take (the 1000/1 a demuxer guesses from one picture's time
        // base) gives way to the usual one, before the header refuses it.
        if (!OutputTakesRate(AFile->Context->oformat, id, rate))
            rate = {25, 1};
        // An encoder with a fixed list of rates gets the nearest one: with 24, 25 and 30 listed,
        // 26 becomes 25. ForceFPS keeps the rate as it is.
        if (codec && codec->supported_framerates && !s.ForceFPS)
            rate = codec->supported_framerates[ff::av_find_nearest_q_idx(
                rate, codec->supported_framerates)];
        // One tick is one picture, so the time base is the rate upside down: 30000/1001 pictures a
        // second gives 1001/30000.
        c->time_base = {rate.den, rate.num};
        c->framerate = rate;
        // The mpeg4 bitstream holds the time base in 16 bits.
        if (id == AV_CODEC_ID_MPEG4 && c->time_base.den > 65535)
            ff::av_reduce(&c->time_base.num, &c->time_base.den, c->time_base.num, c->time_base.den,
                          65535);
        // The encoder sees the padded picture, so the aspect below has to be computed from this
        // size and not from the source's.
        c->width = s.FrameWidth + s.FramePadLeft + s.FramePadRight;
        c->height = s.FrameHeight + s.FramePadTop + s.FramePadBottom;
        c->sample_aspect_ratio = st->sample_aspect_ratio = aspect(c->width, c->height);
        c->pix_fmt = AVPixelFormat(s.FramePixFmt);
        // The source's pixel format is kept when the encoder lists it; otherwise the first listed
        // is taken, and the pictures have to be converted to it.
        if (codec && codec->pix_fmts) {
            const AVPixelFormat* p = codec->pix_fmts;
            while (*p != AV_PIX_FMT_NONE && *p != c->pix_fmt)
                ++p;
            if (*p == AV_PIX_FMT_NONE)
                c->pix_fmt = codec->pix_fmts[0];
        }
        // The mov muxer's own video codec is h264 now: its 4:2:0 pictures are the ones every
        // player reads.
        if (!named && id == AV_CODEC_ID_H264 && std::string(AFile->Context->oformat->name) == "mov")
            c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A group of pictures of size 0 makes each picture an intra picture.
        if (s.IntraOnly)
            c->gop_size = 0;
        // FFmpeg takes a fixed quality in lambda units, so the scale is multiplied: 5 becomes 5 *
        // 118 = 590.
        if (s.VideoQScale > 0 || s.SameQuality) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = int(s.VideoQScale * FF_QP2LAMBDA);
        }
        auto copyMatrix = [](const std::vector<uint16_t>& AMatrix, uint16_t*& ATarget) {
            if (AMatrix.empty())
                return;
            // The memory must come from av_malloc because the codec context owns the matrix and
            // frees it with FFmpeg's own function.
            ATarget = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
            if (ATarget)
                std::copy(AMatrix.begin(), AMatrix.end(), ATarget);
        };
        copyMatrix(s.IntraMatrix, c->intra_matrix);
        copyMatrix(s.InterMatrix, c->inter_matrix);
        c->thread_count = 1;
        if (!s.VideoRCOverride.empty()) {
            std::vector<RcOverride> entries;
            const char* p = s.VideoRCOverride.c_str();
            while (*p) {
                int start, end, q, n = 0;
                // The entries have the form start,end,q with '/' between them, where a separator
                // within an entry may be another character. The skipped characters and %n do not
                // count in the result, so a complete entry gives 3, and n tells how far to move
                // on.
                if (std::sscanf(p, "%d%*c%d%*c%d%n", &start, &end, &q, &n) != 3)
                    throw FFmpegException("error parsing rc_override");
                RcOverride o{};
                o.start_frame = start;
                o.end_frame = end;
                // A positive q is a fixed quantizer and any other a quality factor in percent:
                // "0,100,5/101,200,-50" uses quantizer 5 for the first range and factor 0.5 for
                // the second.
                if (q > 0) {
                    o.qscale = q;
                    o.quality_factor = 1.0f;
                } else {
                    o.qscale = 0;
                    o.quality_factor = -q / 100.0f;
                }
                entries.push_back(o);
                p += n;
                if (*p == '/')
                    ++p;
                else if (*p)
                    throw FFmpegException("error parsing rc_override");
            }
            c->rc_override =
                static_cast<RcOverride*>(ff::av_malloc(entries.size() * sizeof(RcOverride)));
            if (c->rc_override) {
                std::copy(entries.begin(), entries.end(), c->rc_override);
                c->rc_override_count = int(entries.size());
            }
        }
        // Unless a value was set, the rate control starts with its buffer three quarters full:
        // 4000000 gives 3000000. The product is taken in 64 bits because three times a large
        // buffer size overflows an int.
        if (c->rc_initial_buffer_occupancy == 0)
            c->rc_initial_buffer_occupancy = int(int64_t(c->rc_buffer_size) * 3 / 4);
        // The setting is in bits and the codec field counts from 8, so 8 bits is 0 and 10 bits is
        // 2.
        c->intra_dc_precision = s.IntraDCPrecision - 8;
        if (s.DoPSNR)
            c->flags |= AV_CODEC_FLAG_PSNR;
        if (s.DoPass == 1)
            c->flags |= AV_CODEC_FLAG_PASS1;
        else if (s.DoPass == 2)
            c->flags |= AV_CODEC_FLAG_PASS2;
        // The pending options are copied and not moved, so they remain for further video streams.
        ff::av_dict_copy(&os->CodecOptions, PendingVideoCodecOptions, 0);
    }
    // One entry goes in for each output stream, in the order of creation, and it is null when the
    // user named no encoder. Skipping the nulls would shift the later entries away from their
    // streams.
    OutputCodecs[OutputCodecCount++] = named;
    s.VideoDisable = false;
    s.VideoCodecName.clear();
    s.VideoStreamCopy = false;
}

// Builds an audio stream in the same way as NewVideoStream, and uses up the codec name, the
// language, the copy choice and the bitstream filters. The format asked for is fitted to what the
// encoder lists, so the stream's rate, layout and sample format may differ from Settings, which
// are not changed.
void TCustomFFmpeg::NewAudioStream(TOutputFile* AFile) {
    TFFmpegSettings& s = Settings;
    AVStream* st = nullptr;
    TOutputStream* os;
    const AVCodec* named = nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    try {
        const AVCodec* encoder = nullptr;
        if (!s.AudioStreamCopy) {
            named = FindOutputEncoder(AFile, AVMEDIA_TYPE_AUDIO, s.AudioCodecName, id);
            encoder = named ? named : ff::avcodec_find_encoder(id);
        }
        os = &NewOutputStream(AFile, AVMEDIA_TYPE_AUDIO, st, encoder);
    } catch (...) {
        s.AudioCodecName.clear();
        s.AudioLanguage.clear();
        throw;
    }
    AVCodecContext* c = os->Codec;
    os->BitstreamFilters = std::move(AudioBitstreamFilters);
    AudioBitstreamFilters.clear();
    if (s.AudioCodecTag)
        c->codec_tag = s.AudioCodecTag;
    if (AFile->Context->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVCodecContext* d = OptionContexts.codecDefaults[AVMEDIA_TYPE_AUDIO])
            d->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int rate = s.AudioSampleRate;
    // A copied stream keeps the rate and the channel count of the settings, since nothing is
    // encoded that could be fitted to an encoder.
    if (s.AudioStreamCopy) {
        os->StreamCopy = true;
        ff::av_channel_layout_uninit(&c->ch_layout);
        ff::av_channel_layout_default(&c->ch_layout, s.AudioChannels);
    } else {
        const AVCodec* codec = named ? named : ff::avcodec_find_encoder(id);
        c->codec_id = id;
        st->codecpar->codec_id = id;
        SetContextOptions(OptionContexts, c, OptionContexts.codecDefaults[AVMEDIA_TYPE_AUDIO],
                          AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
        // Values of -99999 and below mean that no quality was asked for; zero and small negative
        // numbers are valid scales for some audio encoders.
        if (s.AudioQScale > -99999) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = int(s.AudioQScale * FF_QP2LAMBDA);
        }
        c->thread_count = 1;
        ff::av_channel_layout_uninit(&c->ch_layout);
        // The input's speaker mask counts when it still fits the channel count. A 5.1 mask has six
        // bits, so after a request for 2 channels it no longer matches, and the default stereo
        // layout is taken instead.
        if (s.ChannelLayout && __builtin_popcountll(uint64_t(s.ChannelLayout)) == s.AudioChannels)
            ff::av_channel_layout_from_mask(&c->ch_layout, uint64_t(s.ChannelLayout));
        else
            ff::av_channel_layout_default(&c->ch_layout, s.AudioChannels);
        NearestChannelLayout(codec, c->ch_layout);
        c->sample_fmt = AVSampleFormat(s.AudioSampleFmt);
        // As with pixel formats, the source's sample format stays if the encoder lists it, else
        // the first listed is used: 16-bit input for an encoder of planar floats becomes planar
        // float.
        if (codec && codec->sample_fmts) {
            const AVSampleFormat* p = codec->sample_fmts;
            while (*p != AV_SAMPLE_FMT_NONE && *p != c->sample_fmt)
                ++p;
            if (*p == AV_SAMPLE_FMT_NONE)
                c->sample_fmt = codec->sample_fmts[0];
        }
        // The rate it takes nearest to the one asked for; the samples are resampled to it.
        rate = NearestSampleRate(codec, rate);
    }
    c->sample_rate = rate;
    // One tick is one sample, so timestamps count samples at the rate finally chosen, not at the
    // one asked for.
    c->time_base = {1, rate};
    if (!s.AudioLanguage.empty()) {
        ff::av_dict_set(&st->metadata, "language", s.AudioLanguage.c_str(), 0);
        s.AudioLanguage.clear();
    }
    OutputCodecs[OutputCodecCount++] = named;
    s.AudioDisable = false;
    s.AudioCodecName.clear();
    s.AudioStreamCopy = false;
}

// Builds a subtitle stream. The codec comes from the given name, with no guess from the muxer as
// for video and audio, and the context is allocated without an encoder's own defaults.
void TCustomFFmpeg::NewSubtitleStream(TOutputFile* AFile) {
    TFFmpegSettings& s = Settings;
    AVStream* st = nullptr;
    TOutputStream* os;
    const AVCodec* named = nullptr;
    AVCodecID id = AV_CODEC_ID_NONE;
    try {
        if (!s.SubtitleStreamCopy) {
            // FindCodec reports failure by its result; it becomes an exception here so that the
            // handler below clears the name and the language as for other failures.
            if (!FindCodec(s.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, true, id))
                throw FFmpegException(LastError);
            if (!s.SubtitleCodecName.empty())
                named = ff::avcodec_find_encoder_by_name(s.SubtitleCodecName.c_str());
        }
        os = &NewOutputStream(AFile, AVMEDIA_TYPE_SUBTITLE, st);
    } catch (...) {
        s.SubtitleCodecName.clear();
        s.SubtitleLanguage.clear();
        throw;
    }
    AVCodecContext* c = os->Codec;
    os->BitstreamFilters = std::move(SubtitleBitstreamFilters);
    SubtitleBitstreamFilters.clear();
    if (s.SubtitleStreamCopy) {
        os->StreamCopy = true;
    } else {
        SetContextOptions(OptionContexts, c, OptionContexts.codecDefaults[AVMEDIA_TYPE_SUBTITLE],
                          AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_SUBTITLE_PARAM);
        c->codec_id = id;
        st->codecpar->codec_id = id;
    }
    if (!s.SubtitleLanguage.empty()) {
        ff::av_dict_set(&st->metadata, "language", s.SubtitleLanguage.c_str(), 0);
        s.SubtitleLanguage.clear();
    }
    OutputCodecs[OutputCodecCount++] = named;
    s.SubtitleDisable = false;
    s.SubtitleCodecName.clear();
    s.SubtitleStreamCopy = false;
}

// Adds a further video stream to the output opened last, so OpenOutputFile must have succeeded
// before. An exception from here leaves the file open and in the list, unlike a failure inside
// OpenOutputFile.
void TCustomFFmpeg::AddVideoStream() {
    if (OutputFileCount <= 0)
        throw FFmpegException("At least one output file must be specified");
    NewVideoStream(OutputFiles[OutputFileCount - 1]);
}

void TCustomFFmpeg::AddAudioStream() {
    if (OutputFileCount <= 0)
        throw FFmpegException("At least one output file must be specified");
    NewAudioStream(OutputFiles[OutputFileCount - 1]);
}

void TCustomFFmpeg::AddSubtitleStream() {
    if (OutputFileCount <= 0)
        throw FFmpegException("At least one output file must be specified");
    NewSubtitleStream(OutputFiles[OutputFileCount - 1]);
}

// Gives up an output that could not be opened. ARegistered tells whether it already stands in
// OutputFiles; then its entry is removed first and the later ones move down, so that the list does
// not point to a closed file. One removal is enough, because JoinInputs repeats a file after the
// last step that can abort.
void TCustomFFmpeg::AbortOutputFile(TOutputFile* AFile, bool ARegistered) {
    if (ARegistered) {
        for (int i = 0; i < OutputFileCount; ++i) {
            if (OutputFiles[i] == AFile) {
                std::copy(OutputFiles + i + 1, OutputFiles + OutputFileCount, OutputFiles + i);
                OutputFiles[--OutputFileCount] = nullptr;
                break;
            }
        }
    }
    CloseOutputFile(AFile);
    Settings.FileOFormat = nullptr;
    Settings.FileIFormat = nullptr;
}

// Prepares several inputs that go one after another into one output. The total becomes the sum of
// the known durations in milliseconds, or -1 when none is known.
void TCustomFFmpeg::JoinInputs() {
    int64_t total = 0;
    for (int i = 0; i < InputFileCount; ++i) {
        const int64_t d = InputFiles[i]->Context->duration;
        if (d != AV_NOPTS_VALUE && d > 0)
            total += d / 1000;
    }
    TotalDuration = total == 0 ? -1 : total;
    TOutputFile* file = OutputFiles[OutputFileCount - 1];
    // The output is entered again until it has one entry for each input: three inputs and one
    // output give three entries with the same pointer. Code that closes the entries must therefore
    // release a repeated file once.
    for (int i = 1; i < InputFileCount && OutputFileCount < MAX_FILES; ++i)
        OutputFiles[OutputFileCount++] = file;
}

// Opens an output in a fixed order: checks, muxer, streams, metadata, file and then muxer options.
// It returns the number of entries in OutputFiles, repeats of a joined output included, or -1 with
// LastError set. The file on disk is opened after the streams succeed, so a bad codec choice does
// not touch an existing file.
int TCustomFFmpeg::OpenOutputFile(const std::string& AFileName, bool AJoin) {
    TOutputFile* file = nullptr;
    bool registered = false;
    const int codecCount = OutputCodecCount;
    // Usable at each stage: before the file object exists the pointer is null, and registered
    // tells whether the list holds it.
    auto abort = [&](const std::string& AError) {
        LastError = AError;
        AbortOutputFile(file, registered);
        // The encoders named for its streams leave the list with it.
        std::fill(OutputCodecs + codecCount, OutputCodecs + OutputCodecCount, nullptr);
        OutputCodecCount = codecCount;
        return -1;
    };
    // Join is set at the end of an earlier joined open, whose output has taken all the inputs.
    if (Join)
        return abort("Cannot join more than one output file.");
    if (OutputFileCount >= MAX_FILES)
        return abort(FormatC("Too many output files (at most %d)", MAX_FILES));
    TFFmpegSettings& s = Settings;
    if (!s.VFilters.empty() &&
        s.FrameTopBand + s.FrameBottomBand + s.FrameLeftBand + s.FrameRightBand != 0)
        return abort("Cannot enable crop options and filters at the same time.");
    // Padding is added to the source's size when the stream is created, so a filter that changes
    // the size would make the encoder's dimensions wrong.
    if (s.FramePadTop + s.FramePadBottom + s.FramePadLeft + s.FramePadRight != 0 &&
        !FiltersKeepFrameSize(s.VFilters))
        return abort("Cannot enable pad options and the filters which resize frame at the same "
                     "time. (crop, rotate, scale, transpose, etc.)");
    UsingFilters = !s.VFilters.empty();

    std::string name;
    if (!ToFFmpegFileName(AFileName, name))
        return abort("Could not open '" + AFileName + "'");
    file = new TOutputFile;
    file->FileName = AFileName;
    file->Context = ff::avformat_alloc_context();
    if (!file->Context)
        return abort(FormatFFmpegError(AFileName, AVERROR(ENOMEM)));
    AVFormatContext* ctx = file->Context;
    // A format chosen in the settings goes before the one guessed from the file name.
    const AVOutputFormat* format = s.FileOFormat;
    if (!format)
        format = ff::av_guess_format(nullptr, name.c_str(), nullptr);
    if (!format)
        return abort("Unable to find a suitable output format for '" + AFileName + "'");
    ctx->oformat = format;
    // The context frees its url with FFmpeg's own function, so it needs a copy made by av_strdup.
    ctx->url = ff::av_strdup(name.c_str());

    // A kind of stream is wanted when it is to be copied, when the muxer has a default codec for
    // it, or when the user named a codec.
    bool useVideo = s.VideoStreamCopy || DefaultVideoCodec(format) != AV_CODEC_ID_NONE ||
                    !s.VideoCodecName.empty();
    bool useAudio =
        s.AudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !s.AudioCodecName.empty();
    bool useSubtitle = s.SubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
                       !s.SubtitleCodecName.empty();
    // With inputs, a kind must also occur in them. For a join just the first input is looked at,
    // so it decides the streams of the whole output. Without inputs the wishes above stand alone.
    if (InputFileCount > 0) {
        bool hasVideo, hasAudio, hasSubtitle;
        try {
            CheckAudioVideoSubInputs(hasVideo, hasAudio, hasSubtitle, AJoin);
        } catch (const std::exception& e) {
            return abort(std::string("check_audio_video_sub_inputs fail: ") + e.what());
        }
        useVideo = useVideo && hasVideo;
        useAudio = useAudio && hasAudio;
        useSubtitle = useSubtitle && hasSubtitle;
    }
    if (s.AudioDisable)
        useAudio = false;
    if (s.SubtitleDisable)
        useSubtitle = false;
    // The order of the three calls fixes the stream numbers: with all kinds present, video is 0,
    // audio 1 and subtitles 2.
    if (useVideo && !s.VideoDisable) {
        try {
            NewVideoStream(file);
        } catch (const std::exception& e) {
            return abort(std::string("new_video_stream fail: ") + e.what());
        }
    }
    if (useAudio) {
        try {
            NewAudioStream(file);
        } catch (const std::exception& e) {
            return abort(std::string("new_audio_stream fail: ") + e.what());
        }
    }
    if (useSubtitle) {
        try {
            NewSubtitleStream(file);
        } catch (const std::exception& e) {
            return abort(std::string("new_subtitle_stream fail: ") + e.what());
        }
    }

    // The value is in seconds since 1970 and is written in UTC: 86400 gives
    // 1970-01-02T00:00:00.000000Z. Zero means no recording time.
    if (s.RecTimestamp) {
        const time_t t = time_t(s.RecTimestamp);
        struct tm tm;
        char text[64];
        if (gmtime_r(&t, &tm) && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &tm))
            ff::av_dict_set(&ctx->metadata, "creation_time", text, 0);
    }
    // The list is used up from the back, and a later av_dict_set replaces an earlier one, so of
    // two entries with the same key the first in the list wins. An entry named creation_time also
    // replaces the one above. key and value refer into the list, so the entry is removed after its
    // use.
    while (!Metadata.empty()) {
        const auto& [key, value] = Metadata.back();
        ff::av_dict_set(&ctx->metadata, MetadataKey(key).c_str(), value.c_str(), 0);
        Metadata.pop_back();
    }

    OutputFiles[OutputFileCount++] = file;
    registered = true;

    // Muxers that write a series of files need a number pattern in the name: "img%03d.png" passes
    // and "img.png" fails.
    if ((format->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(name.c_str()))
        return abort(FormatFFmpegError(AFileName, AVERROR(EDOM)));
    if (!(format->flags & AVFMT_NOFILE)) {
        const std::string path = FromFFmpegFileName(name);
        struct stat before;
        // This must be asked before the open, which creates a missing file and would hide the
        // difference.
        const bool existed = stat(path.c_str(), &before) == 0;
        if (OpenOutputIO(&ctx->pb, name.c_str(), AVIO_FLAG_WRITE) < 0)
            return abort("Could not open '" + AFileName + "'");
        struct stat after;
        // Records whether this open created the file, and its device and inode, which identify it
        // even if the path later leads to another file. When the name is not a path that stat can
        // find, the fields keep their defaults.
        if (stat(path.c_str(), &after) == 0) {
            file->CreatedFile = !existed;
            file->Identified = true;
            file->Device = uint64_t(after.st_dev);
            file->Inode = uint64_t(after.st_ino);
        }
    }

    // The settings are in seconds and FFmpeg counts microseconds: 0.7 becomes 700000.
    ctx->max_delay = int(s.MuxMaxDelay * 1000000);
    ff::av_dict_set(&file->HeaderOptions, "preload",
                    std::to_string(int(s.MuxPreload * 1000000)).c_str(), 0);
    ff::av_dict_set(&file->HeaderOptions, "loop", std::to_string(s.LoopOutput).c_str(), 0);
    // Copied last, so that a pending option with the same key replaces the values set above.
    ff::av_dict_copy(&file->HeaderOptions, PendingHeaderOptions, 0);
    SetContextOptions(OptionContexts, ctx, OptionContexts.formatDefaults,
                      AV_OPT_FLAG_ENCODING_PARAM);

    // With a single input there is nothing to join, so Join stays off and further outputs can be
    // opened.
    if (AJoin && InputFileCount > 1) {
        Join = true;
        JoinInputs();
    }
    s.FileOFormat = nullptr;
    s.FileIFormat = nullptr;
    return OutputFileCount;
}

} // namespace convert
