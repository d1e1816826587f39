#pragma once
// The player's build of the library loader: the same loader as the converter's, given the
// player's library set. SDL is not among them: the player's SDL unit loads SDL itself.
#include "convert/ffmpeg_loader.h"

namespace corvella {

// avcodec, avformat, avutil and swscale, and swresample, which the player's sound goes through.
inline constexpr convert::TLibrarySet PlayerLibraries = {convert::liAVCodec, convert::liAVFormat,
                                                         convert::liAVUtil, convert::liSwScale,
                                                         convert::liSwResample};

// The process's loader as the player uses it: the libraries keep their own log callback.
convert::TFFmpegLoader& PlayerLoader();

} // namespace corvella
