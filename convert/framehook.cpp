/*
 * Loads frame-hook libraries, binds their entry points and runs them as a chain over each picture.
 * FrameHookAdd builds an entry, FrameHookProcess passes one picture through the entries in list
 * order, and FrameHookRelease ends them. Loaded modules sit in a process-wide map guarded by a
 * mutex, while the entry list belongs to the caller and isn't locked here.
 */
#include "convert/framehook.h"

#include "convert/avutil_stubs.h"
#include "platform/core/dynlib.h"

#include <cerrno>
#include <map>
#include <mutex>

namespace convert {

namespace {

// The libraries loaded so far, by the name they were given; shared by every engine.
std::mutex& ModuleLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, sys::LibHandle>& Modules() {
    // Allocated and never deleted, so the map outlives static destruction at exit.
    static auto* modules = new std::map<std::string, sys::LibHandle>;
    return *modules;
}

// Through the libraries' log, as their own errors go.
void LogError(const char* AFormat, const std::string& AText) {
    if (ff::av_log)
        ff::av_log(nullptr, AV_LOG_ERROR, AFormat, AText.c_str());
}

} // namespace

int FrameHookAdd(std::vector<TFrameHookEntry>& AList, const std::vector<std::string>& AArgs) {
    if (AArgs.empty())
        return AVERROR(ENOENT);
    const std::string& name = AArgs[0];
    sys::LibHandle module;
    {
        // Held across the load, so two engines asking for one name load it once. A failed load
        // isn't recorded and is tried again next time.
        std::lock_guard lock(ModuleLock());
        auto it = Modules().find(name);
        if (it == Modules().end()) {
            std::string error;
            module = sys::LoadLibraryFromFolder("", name, &error);
            if (!module) {
                LogError("%s\n", error);
                return -1;
            }
            it = Modules().emplace(name, module).first;
        }
        module = it->second;
    }
    TFrameHookEntry entry;
    entry.Configure =
        reinterpret_cast<TFrameHookConfigure>(sys::GetProcAddress(module, "Configure"));
    entry.Process = reinterpret_cast<TFrameHookProcess>(sys::GetProcAddress(module, "Process"));
    entry.Release = reinterpret_cast<TFrameHookRelease>(sys::GetProcAddress(module, "Release"));
    if (!entry.Process) {
        LogError("Failed to find Process entrypoint in %s\n", name);
        return AVERROR(ENOENT);
    }
    const int argc = int(AArgs.size());
    // The count includes the path, so only words after it make Configure necessary.
    if (!entry.Configure && argc > 1) {
        LogError("Failed to find Configure entrypoint in %s\n", name);
        return AVERROR(ENOENT);
    }
    if (entry.Configure) {
        // The plug-in gets its own copies of the words, as a C argument vector.
        std::vector<std::string> words = AArgs;
        // These point into words, which lives until the end of this block; a plug-in must copy
        // what it wants to keep.
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        if (entry.Configure(&entry.Context, argc, argv.data()) != 0) {
            LogError("Failed to Configure %s\n", name);
            return AVERROR(EINVAL);
        }
    }
    AList.push_back(entry);
    return 0;
}

void FrameHookProcess(const std::vector<TFrameHookEntry>& AList, THookPicture* APicture,
                      int APixFmt, int AWidth, int AHeight, int64_t APts) {
    // Hooks change the picture in place, so each one sees the result of the one before.
    for (const TFrameHookEntry& entry : AList)
        entry.Process(entry.Context, APicture, APixFmt, AWidth, AHeight, APts);
}

void FrameHookRelease(std::vector<TFrameHookEntry>& AList) {
    for (TFrameHookEntry& entry : AList)
        if (entry.Release)
            entry.Release(entry.Context);
    AList.clear();
}

} // namespace convert
