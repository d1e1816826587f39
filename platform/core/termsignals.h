#pragma once
// The requests to end that the system sends a program (a logout, a plain kill, Ctrl+C in its
// terminal) reach it as a call on its main thread, where it can close as its user would.
#include <functional>

namespace sys {

// From now on SIGTERM and SIGINT no longer end the process: each one runs AOnRequest on the main
// thread (queued, as from another thread). Call it once, at the start, before any library
// installs handlers of its own: SDL 1.2, for one, leaves a handler it finds in place and would
// otherwise turn both signals into an event of its own.
void HandleTerminationSignals(std::function<void()> AOnRequest);

} // namespace sys
