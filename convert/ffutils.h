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

#include <functional>
#include <string>
#include <vector>

namespace convert {

// "<file>: <what went wrong>" for a library error code.
std::string FormatFFmpegError(const std::string& AFileName, int AErrorCode);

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

} // namespace convert
