/*
 * Turns library error codes into messages, keeps named options in default contexts until they are
 * applied, holds stream pictures to size limits and draws decoded pictures into bitmaps.
 * AllocOptionContexts makes the defaults, SetDefaultOption writes values into them and records the
 * names, SetContextOptions replays those names onto a target context, and FreeOptionContexts ends
 * the cycle. FrameToBitmap works on a TBitmapConverter that carries its buffers from picture to
 * picture until ResetBitmapConverter empties it.
 */
#include "convert/ffutils.h"

#include "convert/avcodec_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_logger.h"
#include "convert/swscale_stubs.h"
#include "platform/core/sysutils.h"
#include "platform/gdi/bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace convert {

// AVERROR negates an errno value, so a positive errno ends in the default text. Each text brings
// its own colon.
std::string FormatFFmpegError(const std::string& AFileName, int AErrorCode) {
    const char* text;
    switch (AErrorCode) {
    case AVERROR(ENOENT):
        text = ": no such file or directory";
        break;
    case AVERROR(EIO):
        text = ": I/O error occurred\r\nUsually that means that input file is truncated and/or "
               "corrupted.";
        break;
    case AVERROR(ENOMEM):
        text = ": memory allocation error occurred";
        break;
    case AVERROR(EINVAL):
    case AVERROR_INVALIDDATA:
        text = ": Error while parsing header";
        break;
    case AVERROR(EDOM):
        text = ": Incorrect image filename syntax.\r\nUse '%d' to specify the image number:\r\n"
               "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\r\n  for img001.jpg, img002.jpg, "
               "..., use 'img%03d.jpg'.";
        break;
    case AVERROR(EILSEQ):
    case AVERROR_DEMUXER_NOT_FOUND:
        text = ": Unknown format";
        break;
    default:
        text = ": Error while opening file";
    }
    return AFileName + text;
}

std::string FormatStepError(const std::string& AStep, int AErrorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A code the library has no text for is given as its number.
    ff::av_strerror(AErrorCode, text, sizeof text);
    return AStep + ": " + text;
}

// Only drops the pointers and frees nothing, so contexts that are still owned have to go through
// FreeOptionContexts instead.
void ClearOptionContexts(TOptionContexts& AContexts) {
    AContexts.names.clear();
    for (AVCodecContext*& c : AContexts.codecDefaults)
        c = nullptr;
    AContexts.formatDefaults = nullptr;
    AContexts.scalerDefaults = nullptr;
}

// Overwrites the pointers, so an earlier set has to be freed first. A failed allocation leaves a
// null, which TrySet treats as knowing no option.
void AllocOptionContexts(TOptionContexts& AContexts, int AScalerFlags) {
    for (int i = 0; i < 5; ++i) {
        AContexts.codecDefaults[i] = ff::avcodec_alloc_context3(nullptr);
        if (AContexts.codecDefaults[i])
            AContexts.codecDefaults[i]->codec_type = AVMediaType(i);
    }
    AContexts.formatDefaults = ff::avformat_alloc_context();
    AContexts.scalerDefaults =
        ff::sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P, AScalerFlags,
                           nullptr, nullptr, nullptr);
}

void FreeOptionContexts(TOptionContexts& AContexts) {
    for (AVCodecContext*& c : AContexts.codecDefaults)
        ff::avcodec_free_context(&c);
    ff::avformat_free_context(AContexts.formatDefaults);
    AContexts.formatDefaults = nullptr;
    ff::sws_freeContext(AContexts.scalerDefaults);
    AContexts.scalerDefaults = nullptr;
    AContexts.names.clear();
}

namespace {

// Sets the option on the context when the context knows it; the option, or null.
const AVOption* TrySet(void* AContext, const char* AName, const char* AValue, int& AResult) {
    if (!AContext)
        return nullptr;
    // AResult is written only when the option exists, so a non-null return with a negative AResult
    // means a known name with a refused value.
    const AVOption* o = ff::av_opt_find(AContext, AName, nullptr, 0, 0);
    if (o)
        AResult = ff::av_opt_set(AContext, AName, AValue, 0);
    return o;
}

} // namespace

bool SetDefaultOption(TOptionContexts& AContexts, const char* AName, const char* AValue) {
    if (sys::Trim(AName ? AName : "").empty() || sys::Trim(AValue ? AValue : "").empty())
        return false;
    static const int typeFlags[5] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                     AV_OPT_FLAG_SUBTITLE_PARAM, 0};
    const AVOption* found = nullptr;
    int result = 0;
    // Each media type whose flag the option carries gets the value: one flagged for video and
    // audio lands in slots 0 and 1. A type flag of 0 filters nothing, so data and attachment take
    // any codec option. The first refusal ends the loop.
    for (int i = 0; i < 5 && result >= 0; ++i) {
        if (AContexts.codecDefaults[0] &&
            ff::av_opt_find(AContexts.codecDefaults[0], AName, nullptr, typeFlags[i], 0)) {
            if (const AVOption* o = TrySet(AContexts.codecDefaults[i], AName, AValue, result))
                found = o;
        }
    }
    if (!found)
        found = TrySet(AContexts.formatDefaults, AName, AValue, result);
    if (!found)
        found = TrySet(AContexts.scalerDefaults, AName, AValue, result);
    if (!found) {
        // The prefixed form is tried only after the full name failed everywhere, so a real option
        // starting with a, v or s keeps its meaning. For example "vb", unknown as a whole, becomes
        // "b" on slot 0.
        int type = -1;
        switch (AName[0]) {
        case 'a':
            type = AVMEDIA_TYPE_AUDIO;
            break;
        case 'v':
            type = AVMEDIA_TYPE_VIDEO;
            break;
        case 's':
            type = AVMEDIA_TYPE_SUBTITLE;
            break;
        }
        if (type >= 0)
            found = TrySet(AContexts.codecDefaults[type], AName + 1, AValue, result);
    }
    if (found && result < 0) {
        ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", AValue,
                   AName);
        return false;
    }
    if (!found)
        return false;
    // The library's own name is stored, without the prefix: "vb" is kept as "b", which is the name
    // SetContextOptions can look up again.
    AContexts.names.emplace_back(found->name);
    const AVCodecContext* video = AContexts.codecDefaults[AVMEDIA_TYPE_VIDEO];
    if ((video && video->debug) || (AContexts.formatDefaults && AContexts.formatDefaults->debug)) {
        if (AContexts.logLevelHandler)
            AContexts.logLevelHandler(2);
        else
            SetLibLogLevel(2);
    }
    return true;
}

void SetContextOptions(TOptionContexts& AContexts, void* ATarget, void* ADefaults, int AFlags) {
    if (!ATarget || !ADefaults)
        return;
    for (const std::string& name : AContexts.names) {
        const AVOption* o = ff::av_opt_find(ADefaults, name.c_str(), nullptr, 0, 0);
        // With video and encoding asked for, an option flagged for audio and encoding is passed
        // over. AFlags of 0 lets every option through.
        if (!o || (o->flags & AFlags) != AFlags)
            continue;
        // The value travels as text that av_opt_get allocates, so it has to be freed on each pass;
        // av_free accepts the null left by a failed read.
        uint8_t* value = nullptr;
        if (ff::av_opt_get(ADefaults, name.c_str(), 0, &value) >= 0 && value)
            ff::av_opt_set(ATarget, name.c_str(), reinterpret_cast<const char*>(value), 0);
        ff::av_free(value);
    }
}

bool PictureSizeAllowed(int64_t AWidth, int64_t AHeight) {
    // The sides are checked before the product, so the multiplication can't overflow. With limits
    // of 16384 and 33554432, 8192x4096 just passes, while 8192x8192 is refused although each side
    // fits. A size of 0 passes.
    return AWidth >= 0 && AHeight >= 0 && AWidth <= win::MAX_PICTURE_SIDE &&
           AHeight <= win::MAX_PICTURE_SIDE && AWidth * AHeight <= win::MAX_PICTURE_PIXELS;
}

std::string PictureSizeRefusal(const std::string& AStream, int AWidth, int AHeight) {
    return AStream + " has pictures of " + std::to_string(AWidth) + "x" + std::to_string(AHeight) +
           ": larger than " + std::to_string(win::MAX_PICTURE_SIDE) + " a side or " +
           std::to_string(win::MAX_PICTURE_PIXELS) + " pixels";
}

void LimitDecoderPictures(AVCodecContext* ADecoder) {
    if (ADecoder->max_pixels <= 0 || ADecoder->max_pixels > win::MAX_PICTURE_PIXELS)
        ADecoder->max_pixels = win::MAX_PICTURE_PIXELS;
}

int FindStreamInfo(AVFormatContext* AContext) {
    const std::string limit = std::to_string(win::MAX_PICTURE_PIXELS);
    // The count is taken once, since probing can add streams; the arrays cover only those present
    // before the call.
    const unsigned count = AContext->nb_streams;
    std::vector<AVDictionary*> options(count, nullptr);
    std::vector<std::pair<int, int>> declared(count);
    for (unsigned i = 0; i < count; ++i) {
        ff::av_dict_set(&options[i], "max_pixels", limit.c_str(), 0);
        declared[i] = {AContext->streams[i]->codecpar->width,
                       AContext->streams[i]->codecpar->height};
    }
    const int ret = ff::avformat_find_stream_info(AContext, count ? options.data() : nullptr);
    for (unsigned i = 0; i < count; ++i) {
        ff::av_dict_free(&options[i]);
        // A decoder that refuses a picture's size forgets it; the size the file declares is what
        // the refusal of the stream tells.
        AVCodecParameters* par = AContext->streams[i]->codecpar;
        // Only a size over the limits is put back: 20000x20000 that came out as 0x0 is restored,
        // so that a later PictureSizeAllowed fails on it instead of passing 0x0.
        if (par->width == 0 && par->height == 0 &&
            !PictureSizeAllowed(declared[i].first, declared[i].second)) {
            par->width = declared[i].first;
            par->height = declared[i].second;
        }
    }
    return ret;
}

std::string MediaTypeName(int AMediaType) {
    switch (AMediaType) {
    case 0:
        return "Video";
    case 1:
        return "Audio";
    case 2:
        return "Data";
    case 3:
        return "Subtitle";
    case 4:
        return "Attachment";
    default:
        return "Unknown";
    }
}

TBitmapConverter::~TBitmapConverter() {
    ResetBitmapConverter(*this);
}

// Leaves the converter ready for reuse, as FrameToBitmap makes everything again when needed.
// Formats other than the defaults have to be set again.
void ResetBitmapConverter(TBitmapConverter& AConverter) {
    delete AConverter.Bitmap;
    AConverter.Bitmap = nullptr;
    if (AConverter.Buffer)
        ff::av_freep(&AConverter.Buffer);
    if (AConverter.Scaler)
        ff::sws_freeContext(AConverter.Scaler);
    if (AConverter.SecondScaler)
        ff::sws_freeContext(AConverter.SecondScaler);
    AConverter.Scaler = AConverter.SecondScaler = nullptr;
    AConverter.PictureFormat = AV_PIX_FMT_BGR24;
    AConverter.BitmapFormat = vcl::pf24bit;
    AConverter.BufferSize = 0;
    std::memset(AConverter.PictureData, 0, sizeof AConverter.PictureData);
    std::memset(AConverter.PictureLinesize, 0, sizeof AConverter.PictureLinesize);
    AConverter.CurrentData = nullptr;
    AConverter.CurrentLinesize = nullptr;
}

bool FillConverterPicture(TBitmapConverter& AConverter, int AWidth, int AHeight) {
    const AVPixelFormat format = AVPixelFormat(AConverter.PictureFormat);
    // An alignment of 1 packs the rows without padding: 640x480 in BGR24 gives rows of 1920 bytes
    // and 921600 in all. An impossible format or size gives 0 or less.
    const int size = ff::av_image_get_buffer_size(format, AWidth, AHeight, 1);
    if (size <= 0)
        return false;
    if (!AConverter.Buffer || size > AConverter.BufferSize) {
        // The old contents aren't needed, so the buffer is replaced rather than resized. A failed
        // allocation leaves a size of 0.
        if (AConverter.Buffer)
            ff::av_freep(&AConverter.Buffer);
        AConverter.Buffer = static_cast<uint8_t*>(ff::av_malloc(size_t(size)));
        AConverter.BufferSize = AConverter.Buffer ? size : 0;
        if (!AConverter.Buffer)
            return false;
    }
    ff::av_image_fill_arrays(AConverter.PictureData, AConverter.PictureLinesize, AConverter.Buffer,
                             format, AWidth, AHeight, 1);
    return true;
}

vcl::TBitmap* CreateFrameBitmap(int AWidth, int AHeight, vcl::TPixelFormat AFormat) {
    auto* bitmap = new vcl::TBitmap();
    bitmap->SetPixelFormat(AFormat);
    bitmap->SetSize(AWidth, AHeight);
    bitmap->Canvas()->Brush()->SetStyle(vcl::bsClear);
    return bitmap;
}

// The height comes before the width here. PictureFormat and BitmapFormat have to agree in bytes
// per pixel, because rows are copied as raw bytes; BitmapFormat is read only when the bitmap is
// made.
bool FrameToBitmap(TBitmapConverter& AConverter, const uint8_t* const ASrcData[4],
                   const int ASrcLinesize[4], int ASrcFormat, int AHeight, int AWidth) {
    if (AWidth <= 0 || AHeight <= 0)
        return false;
    if (!AConverter.Bitmap)
        AConverter.Bitmap = CreateFrameBitmap(AWidth, AHeight, AConverter.BitmapFormat);
    else if (AConverter.Bitmap->Width() < AWidth || AConverter.Bitmap->Height() < AHeight)
        AConverter.Bitmap->SetSize(std::max(AWidth, AConverter.Bitmap->Width()),
                                   std::max(AHeight, AConverter.Bitmap->Height()));
    // Matching formats skip the scaler and borrow the caller's arrays, so CurrentData is valid
    // only as long as they are.
    if (ASrcFormat == AConverter.PictureFormat) {
        AConverter.CurrentData = ASrcData;
        AConverter.CurrentLinesize = ASrcLinesize;
    } else {
        const AVPixelFormat format = AVPixelFormat(AConverter.PictureFormat);
        if (!FillConverterPicture(AConverter, AWidth, AHeight))
            return false;
        // The call reuses the context while sizes and formats stay the same, otherwise frees it
        // and makes a new one, so its result must replace Scaler.
        AConverter.Scaler = ff::sws_getCachedContext(
            AConverter.Scaler, AWidth, AHeight, AVPixelFormat(ASrcFormat), AWidth, AHeight, format,
            SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!AConverter.Scaler)
            return false;
        ff::sws_scale(AConverter.Scaler, ASrcData, ASrcLinesize, 0, AHeight, AConverter.PictureData,
                      AConverter.PictureLinesize);
        AConverter.CurrentData = AConverter.PictureData;
        AConverter.CurrentLinesize = AConverter.PictureLinesize;
    }
    // A row is copied no longer than either the picture's row or the bitmap's.
    vcl::TBitmap* bitmap = AConverter.Bitmap;
    const int bytesPerPixel = bitmap->PixelFormat() == vcl::pf32bit ? 4 : 3;
    const size_t rowBytes = size_t(bitmap->Width()) * size_t(bytesPerPixel);
    const size_t lineSize = size_t(std::max(AConverter.CurrentLinesize[0], 0));
    // For a 640-pixel 24-bit bitmap and a 320-pixel packed picture this is min(1920, 960) = 960
    // bytes; the right part of the row keeps what it had.
    const size_t copy = std::min(rowBytes, lineSize);
    for (int r = 0; r < AHeight && r < bitmap->Height(); ++r)
        std::memcpy(bitmap->ScanLine(r), AConverter.CurrentData[0] + size_t(r) * lineSize, copy);
    return true;
}

} // namespace convert
