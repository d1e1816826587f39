#pragma once
// GLib's main context as an event source of the main thread's queue: the window system's loops
// (GetMessage, PeekMessage, modal loops, Delay, ProcessMessages) dispatch GTK's events as they
// wait, and work posted from other threads wakes a loop that waits in GLib.
#include "platform/core/threadqueue.h"

namespace gtkscreen {

class GlibLoop : public sys::EventSource {
public:
    bool Dispatch() override;
    void Wait(int timeoutMs) override;
    void Interrupt() override;
};

} // namespace gtkscreen
