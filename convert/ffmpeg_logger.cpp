#include "convert/ffmpeg_logger.h"

#include "convert/avutil_stubs.h"
#include "convert/hesperix_stubs.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <mutex>
#include <vector>

namespace convert {

namespace {

struct Listeners {
    // Recursive: a listener may log while it handles a line.
    std::recursive_mutex mu;
    std::vector<TLogListener*> items;
};

// Leaked on purpose: library threads may still log while statics are destroyed.
Listeners& TheListeners() {
    static Listeners* l = new Listeners;
    return *l;
}

std::atomic<int> cachedLevel{AV_LOG_INFO};

// Each thread keeps its own pending partial line, so a thread that ends takes its text with it
// and a later thread given the same id starts clean. ClearLog moves the generation on; a pending
// line of an older generation counts as dropped.
std::atomic<uint64_t> generation{0};

struct PendingLine {
    std::string text;
    uint64_t generation = 0;
};

thread_local PendingLine pending;

std::string ObjectPrefix(void* APtr) {
    const AVClass* avc = *static_cast<AVClass**>(APtr);
    const char* name = avc->item_name ? avc->item_name(APtr) : avc->class_name;
    return FormatC("[%s @ %0*" PRIXPTR "]", name ? name : "", int(sizeof(void*) * 2),
                   reinterpret_cast<uintptr_t>(APtr));
}

} // namespace

void RegisterLogListener(TLogListener* AListener) {
    Listeners& l = TheListeners();
    std::lock_guard lock(l.mu);
    if (std::find(l.items.begin(), l.items.end(), AListener) == l.items.end())
        l.items.push_back(AListener);
}

void UnregisterLogListener(TLogListener* AListener) {
    Listeners& l = TheListeners();
    std::lock_guard lock(l.mu);
    l.items.erase(std::remove(l.items.begin(), l.items.end(), AListener), l.items.end());
}

int LibLogLevel(int AEngineLevel) {
    if (AEngineLevel < 0)
        return AV_LOG_QUIET;
    switch (AEngineLevel) {
    case 0:
        return AV_LOG_ERROR;
    case 1:
        return AV_LOG_INFO;
    case 2:
        return AV_LOG_DEBUG;
    default:
        return AV_LOG_TRACE;
    }
}

int EngineLogLevel(int ALibLevel) {
    if (ALibLevel < 0)
        return -1;
    if (ALibLevel <= AV_LOG_ERROR)
        return 0;
    if (ALibLevel <= AV_LOG_INFO)
        return 1;
    if (ALibLevel <= AV_LOG_DEBUG)
        return 2;
    return 3;
}

void LogCallback(void* APtr, int ALevel, const char* AFormat, va_list AArgs) {
    // The high bits may carry a colour for the command-line tools.
    if (ALevel >= 0)
        ALevel &= 0xff;
    if (ALevel > cachedLevel.load(std::memory_order_relaxed))
        return;

    Listeners& l = TheListeners();
    std::lock_guard lock(l.mu);

    const uint64_t g = generation.load();
    if (pending.generation != g) {
        pending.text.clear();
        pending.generation = g;
    }
    std::string text;
    if (APtr && *static_cast<AVClass**>(APtr) && pending.text.empty())
        text = ObjectPrefix(APtr);
    else
        text = std::move(pending.text);
    text += FormatCV(AFormat, AArgs);

    const size_t last = text.rfind('\n');
    if (last == std::string::npos) {
        pending.text = std::move(text);
        return;
    }
    // The rest is stored before any listener runs, so a listener that logs finds it in place.
    pending.text = text.substr(last + 1);

    const sys::ThreadId tid = sys::CurrentThreadId();
    const int level = EngineLogLevel(ALevel);
    size_t start = 0;
    while (start <= last) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // By index over the live list: a listener may unregister itself (or another) while it
        // handles a line, and one that has gone must not be called.
        for (size_t i = 0; i < l.items.size(); ++i)
            l.items[i]->LogNotify(tid, level, line);
        start = end + 1;
    }
}

void SetLibLogLevel(int AEngineLevel) {
    if (!ff::av_log_set_level || !ff::av_log_get_level)
        return;
    ff::av_log_set_level(LibLogLevel(AEngineLevel));
    cachedLevel.store(ff::av_log_get_level());
}

int CachedLibLogLevel() {
    return cachedLevel.load();
}

void ClearLog() {
    generation.fetch_add(1);
}

} // namespace convert
