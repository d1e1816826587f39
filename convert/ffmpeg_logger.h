#pragma once
// The libraries' log dispatcher. The FFmpeg libraries write their messages through one
// process-wide callback, in fragments that need not end at a line break, from whatever thread is
// working. The dispatcher filters them by level, puts each thread's fragments together into whole
// lines, prefixes a line that comes from a library object with that object's name and address,
// and hands every complete line to each registered listener (the conversion components), which
// pass it on to the task that runs on the logging thread.
#include "platform/core/threadqueue.h"

#include <cstdarg>
#include <string>

namespace convert {

class TLogListener {
public:
    virtual ~TLogListener() = default;
    // One complete line, without its line break. AThreadID is the thread that logged it; ALevel
    // is on the engine's scale (-1 quiet, 0 error, 1 information, 2 debug, 3 all).
    virtual void LogNotify(sys::ThreadId AThreadID, int ALevel, const std::string& AMsg) = 0;
};

// Listeners are called in the order they registered, under the dispatcher's lock: lines of
// different threads never interleave, and a listener is not removed while it is being called.
void RegisterLogListener(TLogListener* AListener);
void UnregisterLogListener(TLogListener* AListener);

// The engine's log levels (the component's TLogLevel minus one) against the libraries' own
// numbers: -1 quiet, 0 error (16), 1 information (32), 2 debug (48), 3 all (56). A library level
// maps back to the engine level whose range holds it (warnings count as information, verbose as
// debug, trace as all).
int LibLogLevel(int AEngineLevel);
int EngineLogLevel(int ALibLevel);

// The routine installed with av_log_set_callback.
void LogCallback(void* APtr, int ALevel, const char* AFormat, va_list AArgs);
// Sets the libraries' log level from an engine level, when avutil is bound, and keeps the level
// read back for the filter. Without avutil nothing changes.
void SetLibLogLevel(int AEngineLevel);
// The library level messages are filtered against: those above it are dropped at once.
int CachedLibLogLevel();
// Drops every thread's pending partial line.
void ClearLog();

} // namespace convert
