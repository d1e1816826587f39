/*
 * Hands out the shared loader with its log callback switched off.
 */
#include "player/ffmpeg_loader.h"

namespace corvella {

convert::TFFmpegLoader& PlayerLoader() {
    convert::TFFmpegLoader& loader = convert::FFLoader();
    loader.InstallLogCallback = false;
    return loader;
}

} // namespace corvella
