#pragma once
// The one place that turns a library identifier into a loaded module with every function bound:
// it builds the file name, loads the module from the library folder (or by the system's search),
// has the library's binding unit bind every function by name, and keeps each library's state and
// the text of the last failure. One loader serves the whole process.
#include "platform/core/dynlib.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

namespace convert {

// The identifier is a row of the library table and a bit of a library set.
enum TLibraryID : uint8_t {
    liAVCodec,
    liAVDevice,
    liAVFilter,
    liAVFormat,
    liAVUtil,
    liSwScale,
    liHesperix,
    liSDL,
    liSwResample,
};
inline constexpr int LibraryCount = 9;

class TLibrarySet {
public:
    constexpr TLibrarySet() = default;
    constexpr TLibrarySet(std::initializer_list<TLibraryID> AIDs) {
        for (TLibraryID id : AIDs)
            FBits |= 1u << id;
    }
    constexpr bool Contains(TLibraryID AID) const { return FBits & (1u << AID); }
    constexpr bool Empty() const { return FBits == 0; }

private:
    uint32_t FBits = 0;
};

// One row of the library table.
struct TLibraryItem {
    TLibraryID ID;
    // The library's name inside its file name, or the whole file name when Version is -1.
    std::string Name;
    // The major version in the file name ("lib<Name>.so.<Version>"); -1: Name is the file name.
    int Version;
    void (*Bind)(const std::string& ALibName, sys::LibHandle AHandle);
    void (*Unbind)();
    // Always found by the system's search, never from the library folder (the C library).
    bool SystemOnly;
};

struct TLibraryStatus {
    TLibraryID ID;
    // When not empty, used as the file name instead of the built one.
    std::string FileName;
    sys::LibHandle Handle = nullptr;
    bool Loaded = false;
};

// What the converter needs: avcodec, avfilter, avformat, avutil, swscale, swresample and the
// helper library.
inline constexpr TLibrarySet RequiredLibraries = {liAVCodec, liAVFilter,   liAVFormat, liAVUtil,
                                                  liSwScale, liSwResample, liHesperix};

// Held around every codec open and close and around reading an input's stream information: the
// libraries' codec setup must not run in parallel with itself.
extern std::recursive_mutex CodecLock;

class TFFmpegLoader {
public:
    TFFmpegLoader();

    std::string GetLastErrMsg() const;
    // The folder libraries are looked for in; empty: the system's search alone.
    void SetLibraryPath(const std::string& APath);
    std::string GetLibraryFileName(TLibraryID AID) const;
    // Loads and binds one library. A library that is loaded already is not loaded or bound again.
    // After avutil loads, the log dispatcher is installed as the libraries' log callback.
    bool LoadLibrary(TLibraryID AID);
    // Loads every member, those others need first. When one fails, the members this call loaded
    // are let go again, and those that were loaded before stay.
    bool LoadLibraries(TLibrarySet ASet);
    bool IsLoaded(TLibraryID AID) const;
    bool AllLoaded(TLibrarySet ASet) const;
    void UnloadLibrary(TLibraryID AID);
    void UnloadLibraries(TLibrarySet ASet);

    // The player's build leaves the libraries' own log callback in place.
    bool InstallLogCallback = true;

private:
    static const TLibraryItem& Item(TLibraryID AID);

    mutable std::recursive_mutex FLock;
    std::string FLibraryPath;
    std::string FLastErrMsg;
    std::array<TLibraryStatus, LibraryCount> FStatus;
};

// The process's loader.
TFFmpegLoader& FFLoader();

} // namespace convert
