// A window's opacity on the X server, as a compositing window manager reads it
// (_NET_WM_WINDOW_OPACITY scaled to 0-255; 255 without the property, -1 for no window). The
// reading is in a file of its own, as Xlib's macros clash with the controls' names.
#pragma once

#include <cstdint>

namespace screentest {

int OpacityOf(uint64_t xid);

} // namespace screentest
