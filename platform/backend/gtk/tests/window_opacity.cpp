/*
 * Asks the X server, over GDK's own connection, for one 32-bit item of the window's property and
 * rounds it to a byte.
 */
#include "platform/backend/gtk/tests/window_opacity.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>

namespace screentest {

int OpacityOf(uint64_t xid) {
    if (!xid)
        return -1;
    Display* display = gdk_x11_get_default_xdisplay();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom opacity = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    if (XGetWindowProperty(display, xid, opacity, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success)
        return -1;
    int alpha = 255;
    // A missing property still gives Success, but with a count of 0, so alpha stays 255.
    // 0x80000000 becomes 128.
    if (data && count == 1 && format == 32) {
        const double value = static_cast<double>(*reinterpret_cast<unsigned long*>(data));
        alpha = static_cast<int>(std::lround(value / 0xFFFFFFFFu * 255));
    }
    if (data)
        XFree(data);
    return alpha;
}

} // namespace screentest
