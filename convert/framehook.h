#pragma once
// Frame-hook plug-ins: shared libraries that change decoded pictures before they are encoded. A
// plug-in exports, with the C calling convention,
//   int Configure(void** ctx, int argc, char* argv[])   (optional without arguments; 0 = success)
//   void Process(void* ctx, THookPicture* picture, int pix_fmt, int width, int height,
//                int64_t pts)                           (required)
//   void Release(void* ctx)                             (optional)
// A library is loaded once per process and never unloaded; each entry of a list has its own
// context.
#include <cstdint>
#include <string>
#include <vector>

namespace convert {

// The picture handed to "Process": four plane pointers, then four line sizes.
struct THookPicture {
    uint8_t* data[4];
    int linesize[4];
};

using TFrameHookConfigure = int (*)(void** ACtx, int AArgc, char* AArgv[]);
using TFrameHookProcess = void (*)(void* ACtx, THookPicture* APicture, int APixFmt, int AWidth,
                                   int AHeight, int64_t APts);
using TFrameHookRelease = void (*)(void* ACtx);

struct TFrameHookEntry {
    TFrameHookConfigure Configure = nullptr;
    TFrameHookProcess Process = nullptr;
    TFrameHookRelease Release = nullptr;
    void* Context = nullptr;
};

// Loads AArgs[0] (the path as given: neither the current folder nor any search variable is
// changed) and configures a new entry with the words; appends it to the list. 0, or a negative
// error code with the reason in the library log.
int FrameHookAdd(std::vector<TFrameHookEntry>& AList, const std::vector<std::string>& AArgs);
// Every entry in order on the picture.
void FrameHookProcess(const std::vector<TFrameHookEntry>& AList, THookPicture* APicture,
                      int APixFmt, int AWidth, int AHeight, int64_t APts);
// Releases every entry's context and empties the list.
void FrameHookRelease(std::vector<TFrameHookEntry>& AList);

} // namespace convert
