#include "convert/ffmpeg_loader.h"

#include "convert/avcodec_stubs.h"
#include "convert/avdevice_stubs.h"
#include "convert/avfilter_stubs.h"
#include "convert/avformat_stubs.h"
#include "convert/avutil_stubs.h"
#include "convert/ffmpeg_logger.h"
#include "convert/hesperix_stubs.h"
#include "convert/hesperix_utils.h"
#include "convert/libsdl.h"
#include "convert/swresample_stubs.h"
#include "convert/swscale_stubs.h"
#include "platform/vcl/sysutils.h"

#include <cfenv>
#include <gnu/lib-names.h>
#include <stdexcept>
#include <vector>

namespace convert {

std::recursive_mutex CodecLock;

namespace {

// The libraries' code expects every floating-point exception masked. That is the default here
// (SSE and x87 alike, with extended x87 precision and rounding to nearest); the masks are made
// sure of before anything else runs and the previous state comes back at the end.
struct FloatingPointState {
    fenv_t saved;
    FloatingPointState() {
        fegetenv(&saved);
        fedisableexcept(FE_ALL_EXCEPT);
    }
    ~FloatingPointState() { fesetenv(&saved); }
} floatingPointState;

const TLibraryItem LibraryTable[LibraryCount] = {
    {liAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, BindAVCodec, UnbindAVCodec, false},
    {liAVDevice, "avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAVDevice, UnbindAVDevice, false},
    {liAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, BindAVFilter, UnbindAVFilter, false},
    {liAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, UnbindAVFormat, false},
    {liAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, BindAVUtil, UnbindAVUtil, false},
    {liSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale, false},
    {liHesperix, LIBC_SO, -1, BindHesperix, UnbindHesperix, true},
    {liSDL, "SDL-1.2", 0, BindSDL, UnbindSDL, false},
    {liSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample,
     false},
};

// Each library after those it needs, so that a library's dependencies resolve to the copies
// loaded before it.
constexpr TLibraryID LoadOrder[LibraryCount] = {liHesperix, liAVUtil,   liSwResample,
                                                liSwScale,  liAVCodec,  liAVFormat,
                                                liAVFilter, liAVDevice, liSDL};

// The largest block the libraries may allocate at once: well above a picture of 8K at 16 bits
// per sample, well below what a damaged length field can ask for.
constexpr size_t MaxAllocation = size_t(512) << 20;

void RequireMembers(TLibrarySet ASet) {
    if (ASet.Empty())
        throw std::logic_error("FFmpegLoader: empty library set");
}

} // namespace

TFFmpegLoader::TFFmpegLoader() {
    for (int i = 0; i < LibraryCount; ++i)
        FStatus[i].ID = TLibraryID(i);
}

const TLibraryItem& TFFmpegLoader::Item(TLibraryID AID) {
    return LibraryTable[AID];
}

std::string TFFmpegLoader::GetLastErrMsg() const {
    std::lock_guard lock(FLock);
    return FLastErrMsg;
}

void TFFmpegLoader::SetLibraryPath(const std::string& APath) {
    std::lock_guard lock(FLock);
    FLibraryPath = APath;
}

std::string TFFmpegLoader::GetLibraryFileName(TLibraryID AID) const {
    std::lock_guard lock(FLock);
    if (!FStatus[AID].FileName.empty())
        return FStatus[AID].FileName;
    const TLibraryItem& item = Item(AID);
    if (item.Version < 0)
        return item.Name;
    return "lib" + item.Name + ".so." + std::to_string(item.Version);
}

bool TFFmpegLoader::LoadLibrary(TLibraryID AID) {
    std::lock_guard lock(FLock);
    TLibraryStatus& status = FStatus[AID];
    const TLibraryItem& item = Item(AID);
    const std::string fileName = GetLibraryFileName(AID);
    if (!status.Handle) {
        std::string folder = WideExtractFilePath(fileName);
        const std::string bare = WideExtractFileName(fileName);
        if (folder.empty() && !FLibraryPath.empty() && !item.SystemOnly)
            folder = WideIncludeTrailingBackslash(FLibraryPath);
        std::string error;
        sys::LibHandle handle = LoadLibraryFromFolder(folder, bare, error);
        if (!handle) {
            FLastErrMsg = "Load library " + folder + bare + " error: " + error;
            return false;
        }
        status.Handle = handle;
    }
    if (!status.Loaded) {
        try {
            item.Bind(fileName, status.Handle);
            status.Loaded = true;
        } catch (const vcl::Exception& e) {
            FLastErrMsg = e.Message();
        }
    }
    if (!status.Loaded) {
        UnloadLibrary(AID);
        return false;
    }
    if (AID == liAVUtil) {
        // A few bytes of a damaged header can make a demuxer allocate (and clear) gigabytes for
        // a tag that the file does not hold; no block of real media comes near the cap.
        ff::av_max_alloc(MaxAllocation);
        if (InstallLogCallback)
            ff::av_log_set_callback(LogCallback);
    }
    return true;
}

bool TFFmpegLoader::LoadLibraries(TLibrarySet ASet) {
    RequireMembers(ASet);
    std::lock_guard lock(FLock);
    std::vector<TLibraryID> loadedHere;
    for (TLibraryID id : LoadOrder) {
        if (!ASet.Contains(id))
            continue;
        const bool before = FStatus[id].Handle != nullptr;
        if (!LoadLibrary(id)) {
            for (auto it = loadedHere.rbegin(); it != loadedHere.rend(); ++it)
                UnloadLibrary(*it);
            return false;
        }
        if (!before)
            loadedHere.push_back(id);
    }
    return true;
}

bool TFFmpegLoader::IsLoaded(TLibraryID AID) const {
    std::lock_guard lock(FLock);
    return FStatus[AID].Handle && FStatus[AID].Loaded;
}

bool TFFmpegLoader::AllLoaded(TLibrarySet ASet) const {
    RequireMembers(ASet);
    std::lock_guard lock(FLock);
    for (int i = 0; i < LibraryCount; ++i)
        if (ASet.Contains(TLibraryID(i)) && !IsLoaded(TLibraryID(i)))
            return false;
    return true;
}

void TFFmpegLoader::UnloadLibrary(TLibraryID AID) {
    std::lock_guard lock(FLock);
    TLibraryStatus& status = FStatus[AID];
    if (status.Loaded) {
        Item(AID).Unbind();
        status.Loaded = false;
    }
    if (status.Handle) {
        sys::FreeLibrary(status.Handle);
        status.Handle = nullptr;
    }
}

void TFFmpegLoader::UnloadLibraries(TLibrarySet ASet) {
    RequireMembers(ASet);
    std::lock_guard lock(FLock);
    for (int i = LibraryCount - 1; i >= 0; --i)
        if (ASet.Contains(LoadOrder[i]))
            UnloadLibrary(LoadOrder[i]);
}

TFFmpegLoader& FFLoader() {
    static TFFmpegLoader loader;
    return loader;
}

} // namespace convert
