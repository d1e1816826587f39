#pragma once
// What a window tells a window manager about itself, read back from the X server: the window it
// is transient for and the atoms of its type and state; and the order of the windows on the
// screen.
#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace screentest {

inline Display* XDisplayOfGdk() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

// The window named by WM_TRANSIENT_FOR (0: none).
inline uint64_t TransientFor(uint64_t xid) {
    ::Window parent = 0;
    if (!xid || !XGetTransientForHint(XDisplayOfGdk(), xid, &parent))
        return 0;
    return parent;
}

// The 32-bit items of a property of a window (atoms or window ids).
inline std::vector<unsigned long> PropertyItems(uint64_t xid, const char* property, Atom type) {
    Display* dpy = XDisplayOfGdk();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (xid &&
        XGetWindowProperty(dpy, xid, XInternAtom(dpy, property, False), 0, 1024, False, type,
                           &actual, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

// The names of the atoms a property holds (_NET_WM_WINDOW_TYPE, _NET_WM_STATE).
inline std::vector<std::string> AtomNames(uint64_t xid, const char* property) {
    std::vector<std::string> names;
    for (unsigned long atom : PropertyItems(xid, property, XA_ATOM)) {
        char* name = XGetAtomName(XDisplayOfGdk(), atom);
        names.emplace_back(name ? name : "");
        if (name)
            XFree(name);
    }
    return names;
}

inline bool HasAtom(uint64_t xid, const char* property, const std::string& atom) {
    const std::vector<std::string> names = AtomNames(xid, property);
    return std::find(names.begin(), names.end(), atom) != names.end();
}

// The windows from the bottom of the screen to its top: the window manager's list of the
// windows it manages, or without one the top-level windows of the X server.
inline std::vector<uint64_t> StackingOrder() {
    Display* dpy = XDisplayOfGdk();
    const ::Window root = DefaultRootWindow(dpy);
    std::vector<uint64_t> order;
    for (unsigned long w : PropertyItems(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW))
        order.push_back(w);
    if (!order.empty())
        return order;
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count)) {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

// Whether window a shows above window b (both on the screen's list).
inline bool StackedAbove(uint64_t a, uint64_t b) {
    const std::vector<uint64_t> order = StackingOrder();
    const auto ia = std::find(order.begin(), order.end(), a);
    const auto ib = std::find(order.begin(), order.end(), b);
    return ia != order.end() && ib != order.end() && ia > ib;
}

} // namespace screentest
