#pragma once
// What the converter engine, the probe and the player share around the FFmpeg libraries: the
// message text of a library error code, the option contexts that keep named options until they
// are applied to codec, format and scaler contexts, and the media-type names. Libraries are
// reached only through the bound function variables.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/vcl/graphics.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace convert {

// "<file>: <what went wrong>" for a library error code.
std::string FormatFFmpegError(const std::string& AFileName, int AErrorCode);
// "<step>: <the library's own text for the code>", for a step of a conversion that failed (a
// write to a full disk says "File too large", not that a file could not be opened).
std::string FormatStepError(const std::string& AStep, int AErrorCode);

// The defaults that named options are stored in until they are applied.
struct TOptionContexts {
    // The options set so far, in order, each by the library's own name of the option.
    std::vector<std::string> names;
    // One codec context per media type: video, audio, data, subtitle, attachment.
    AVCodecContext* codecDefaults[5] = {};
    AVFormatContext* formatDefaults = nullptr;
    SwsContext* scalerDefaults = nullptr;
    // Set by the engine to its log-level setter (an engine level).
    std::function<void(int)> logLevelHandler;
};

// Forgets the names and every context (the handler stays).
void ClearOptionContexts(TOptionContexts& AContexts);
void AllocOptionContexts(TOptionContexts& AContexts, int AScalerFlags);
void FreeOptionContexts(TOptionContexts& AContexts);
// Stores one option in the first defaults that know it (codec contexts by media type, then the
// format, then the scaler; a name of the form a<name>, v<name>, s<name> addresses the audio, video
// or subtitle codec context). False when no context knows the name, or when the value is refused
// (then a line saying so goes to the library log).
bool SetDefaultOption(TOptionContexts& AContexts, const char* AName, const char* AValue);
// Copies every stored option that ADefaults holds and whose flags include all of AFlags (the
// library's AV_OPT_FLAG_* bits) from ADefaults to ATarget.
void SetContextOptions(TOptionContexts& AContexts, void* ATarget, void* ADefaults, int AFlags);

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int AMediaType);

// Pictures of a media stream are held to the limits of the program's own picture readers
// (win::MAX_PICTURE_SIDE a side, win::MAX_PICTURE_PIXELS in all): true when AWidth x AHeight is
// within them.
bool PictureSizeAllowed(int64_t AWidth, int64_t AHeight);
// The refusal of a stream whose pictures are not: AStream + " has pictures of 8192x8192: larger
// than 16384 a side or 33554432 pixels".
std::string PictureSizeRefusal(const std::string& AStream, int AWidth, int AHeight);
// Makes the decoder refuse pictures of more pixels than that (as damaged data), unless it is held
// to fewer already.
void LimitDecoderPictures(AVCodecContext* ADecoder);
// avformat_find_stream_info, with the decoders it opens to learn the streams held to that limit
// too: it decodes a few pictures of each stream. A stream declared larger keeps its declared size.
int FindStreamInfo(AVFormatContext* AContext);

// Turns decoded pictures into bitmaps, one converter per consumer of bitmaps. It keeps its bitmap,
// buffer and scaling context between calls, so that a picture costs one scale and one row copy.
struct TBitmapConverter {
    TBitmapConverter() = default;
    TBitmapConverter(const TBitmapConverter&) = delete;
    TBitmapConverter& operator=(const TBitmapConverter&) = delete;
    ~TBitmapConverter();

    // The pixel format of the bitmap's rows.
    int PictureFormat = AV_PIX_FMT_BGR24;
    vcl::TPixelFormat BitmapFormat = vcl::pf24bit;
    // Made on first use, then kept; owned.
    vcl::TBitmap* Bitmap = nullptr;
    uint8_t* Buffer = nullptr;
    int BufferSize = 0;
    // The converted picture over the buffer.
    uint8_t* PictureData[4] = {};
    int PictureLinesize[4] = {};
    // The picture copied last: the caller's or the converted one.
    const uint8_t* const* CurrentData = nullptr;
    const int* CurrentLinesize = nullptr;
    SwsContext* Scaler = nullptr;
    SwsContext* SecondScaler = nullptr;
};

// Frees the bitmap, the buffer and both scalers, and makes the formats BGR24 and pf24bit again.
void ResetBitmapConverter(TBitmapConverter& AConverter);
// Makes the converter's buffer hold a picture of AWidth x AHeight in its picture format (it grows,
// never shrinks) and lays the picture's planes over it. False when no memory is left.
bool FillConverterPicture(TBitmapConverter& AConverter, int AWidth, int AHeight);
// A bitmap of the size and depth whose canvas brush is clear.
vcl::TBitmap* CreateFrameBitmap(int AWidth, int AHeight, vcl::TPixelFormat AFormat);
// Converts a picture of AWidth x AHeight in ASrcFormat into the converter's bitmap. A picture
// larger than the bitmap makes the bitmap that large; rows are copied at most as long as the
// bitmap's. False when no scaling context can be made.
bool FrameToBitmap(TBitmapConverter& AConverter, const uint8_t* const ASrcData[4],
                   const int ASrcLinesize[4], int ASrcFormat, int AHeight, int AWidth);

} // namespace convert
