#pragma once
// The screen a program runs on, chosen at start.
#include "platform/win/backend.h"

#include <memory>

namespace backend {

// The real screen (GTK on the X display; GDK_BACKEND is set to x11 first) when a display can be
// opened, else a screen in memory. It is the window system's backend until it is destroyed. Main
// thread, before any window is made.
std::unique_ptr<win::Backend> InitDefault();

} // namespace backend
