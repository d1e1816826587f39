/*
 * Opens a media file, or borrows a context opened elsewhere, and counts its streams by kind.
 * LoadFile and AttachContext both check the libraries, close what was open and then recount;
 * OwnsContext decides whether Close frees the context or just forgets it. Missing libraries raise
 * an exception, while a file that cannot be opened gives false and a text in LastErrMsg.
 */
#include "convert/avprobe.h"

#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_loader.h"
#include "convert/ffutils.h"
#include "convert/swscale_stubs.h"
#include "convert/unicode_protocol.h"
#include "platform/vcl/sysutils.h"

#include <cerrno>

namespace convert {

TCustomAVProbe::TCustomAVProbe() = default;

TCustomAVProbe::~TCustomAVProbe() {
    // For a TAVProbe this is the second Close; it finds no context and only resets the fields
    // again.
    TCustomAVProbe::Close();
}

void TCustomAVProbe::CheckLibraries() {
    TFFmpegLoader& loader = FFLoader();
    if (!loader.IsLoaded(liAVCodec))
        throw vcl::Exception("LibAVCodec not loaded.");
    if (!loader.IsLoaded(liAVFormat))
        throw vcl::Exception("LibAVFormat not loaded.");
    if (!loader.IsLoaded(liAVUtil))
        throw vcl::Exception("LibAVUtil not loaded.");
    if (!loader.IsLoaded(liSwScale))
        throw vcl::Exception("LibSwScale not loaded.");
}

bool TCustomAVProbe::LoadFile(const std::string& AFileName, const std::string& AFormat) {
    CheckLibraries();
    // Comes after the library check, so a missing library leaves the previous file open, but any
    // later failure leaves nothing open.
    Close();
    const AVInputFormat* format = nullptr;
    if (!AFormat.empty()) {
        format = ff::av_find_input_format(AFormat.c_str());
        if (!format) {
            LastErrMsg = "Unknown input format: " + AFormat;
            return false;
        }
    }
    std::string name;
    if (!ToFFmpegFileName(AFileName, name)) {
        // No file can have this name.
        LastErrMsg = FormatFFmpegError(AFileName, AVERROR(ENOENT));
        return false;
    }
    FormatContext = ff::avformat_alloc_context();
    OwnsContext = true;
    int ret = FormatContext ? OpenInputContext(&FormatContext, name.c_str(), format, nullptr)
                            : AVERROR(ENOMEM);
    if (ret < 0) {
        LastErrMsg = FormatFFmpegError(AFileName, ret);
        Close();
        return false;
    }
    {
        // Looking for stream parameters can open decoders, so it shares the lock under which
        // TAVProbe::Close frees its decoder.
        std::lock_guard lock(CodecLock);
        ret = FindStreamInfo(FormatContext);
    }
    if (ret < 0) {
        LastErrMsg = AFileName + ": could not find codec parameters";
        Close();
        return false;
    }
    CountStreams();
    // Set last, because Close clears it.
    ForceFormat = AFormat;
    return true;
}

void TCustomAVProbe::AttachContext(AVFormatContext* AContext) {
    CheckLibraries();
    // Must run before OwnsContext changes, or a context from LoadFile would be dropped without
    // being freed.
    Close();
    OwnsContext = false;
    FormatContext = AContext;
    CountStreams();
}

std::string TCustomAVProbe::GetFileName() {
    if (FormatContext)
        return FromFFmpegFileName(FormatContext->url ? FormatContext->url : "");
    // No library check is made here, so av_log may be unbound.
    if (ff::av_log)
        ff::av_log(nullptr, AV_LOG_INFO, "file not loaded.\n");
    LastErrMsg = "file not loaded.";
    return {};
}

void TCustomAVProbe::Close() {
    ForceFormat.clear();
    if (FormatContext) {
        if (OwnsContext)
            CloseInputContext(&FormatContext);
        FormatContext = nullptr;
    }
    CountStreams();
}

void TCustomAVProbe::CountStreams() {
    // -1 means that no context is open; with one open, a count of 0 means no such stream, and its
    // first index stays -1.
    StreamCount = ProgramCount = -1;
    AudioStreamCount = VideoStreamCount = SubtitleStreamCount = -1;
    FirstAudioStream = FirstVideoStream = FirstSubtitleStream = -1;
    if (!FormatContext)
        return;
    StreamCount = int(FormatContext->nb_streams);
    ProgramCount = int(FormatContext->nb_programs);
    AudioStreamCount = VideoStreamCount = SubtitleStreamCount = 0;
    // First indices count all streams: video, audio, audio, subtitle gives 2 audio streams, with
    // first video 0, audio 1 and subtitle 3.
    for (int i = 0; i < StreamCount; ++i) {
        switch (FormatContext->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (VideoStreamCount++ == 0)
                FirstVideoStream = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            if (AudioStreamCount++ == 0)
                FirstAudioStream = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (SubtitleStreamCount++ == 0)
                FirstSubtitleStream = i;
            break;
        default:
            break;
        }
    }
}

TAVProbe::TAVProbe() = default;

TAVProbe::~TAVProbe() {
    TAVProbe::Close();
}

// Calls a library only for what is still held, so with nothing open it works even while the
// libraries are unbound.
void TAVProbe::Close() {
    FFlags[0] = FFlags[1] = false;
    for (int& i : FIndices)
        i = -1;
    FLastCounter = 0;
    if (FScaler) {
        ff::sws_freeContext(FScaler);
        FScaler = nullptr;
    }
    if (FDecoder) {
        std::lock_guard lock(CodecLock);
        ff::avcodec_free_context(&FDecoder);
    }
    if (FBuffer)
        ff::av_freep(&FBuffer);
    FBufferSize = 0;
    TCustomAVProbe::Close();
}

} // namespace convert
