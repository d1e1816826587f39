#pragma once
// The GTK screen's inner state, shared by its sources (windows and input, drops, the browser).
// Everything here lives on the main thread.
#include "platform/backend/gtk/dropformats.h"
#include "platform/backend/gtk/glibloop.h"
#include "platform/backend/gtk/gtkscreen.h"
#include "platform/gdi/region.h"
#include "platform/win/ole.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gtkscreen {

// What a window's shape is made of: its region and a layered window's attributes (and, for a
// colour key, its pixels).
struct ShapeSource {
    bool hasRegion = false;
    win::Region region;
    win::DWORD layeredFlags = 0;
    win::COLORREF key = 0;
    win::BYTE alpha = 255;
    cairo_surface_t* surface = nullptr;
    bool operator==(const ShapeSource& o) const {
        return hasRegion == o.hasRegion && (!hasRegion || region == o.region) &&
               layeredFlags == o.layeredFlags && key == o.key && alpha == o.alpha &&
               surface == o.surface;
    }
};

// A top-level window of the window system and its GTK window.
struct Top {
    Screen::Impl* impl = nullptr;
    win::HWND hwnd = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr; // holds the embedded browsers
    GtkIMContext* im = nullptr;
    cairo_surface_t* surface = nullptr; // the window system's pixels of the window
    bool popup = false;                 // override-redirect: a menu, a list, a tip
    bool mapped = false;
    bool drawn = false;
    bool focused = false;
    bool wantFocus = false; // activated before it was on the screen
    bool shown = false;     // as last applied
    // Visible for the window system, waiting to be painted whole before it shows.
    bool showWhenPainted = false;
    bool painted = false; // painted whole (or waited long enough): it may show
    bool iconic = false;
    win::RECT rect{}; // as last applied
    bool placed = false;
    // A move or size asked of the window manager and not yet seen come back.
    win::RECT requested{};
    int64_t requestedAt = 0;
    // Where the window manager last put the window, and the check (a GLib source) that takes it
    // over once our own requests had time to come back.
    win::RECT configured{};
    guint recheck = 0;
    win::HWND above = nullptr; // the window it was last placed below
    // What the window manager was last told of its owner: the top-level window it is transient
    // for, whether it is modal to that window, and the window's type.
    win::HWND transientFor = nullptr;
    bool modal = false;
    GdkWindowTypeHint typeHint = GDK_WINDOW_TYPE_HINT_NORMAL;
    // The smallest and largest size last told to the window manager (0: none told).
    win::SIZE minSize{};
    win::SIZE maxSize{};
    bool shapeDirty = true; // its pixels changed under a colour key
    std::optional<ShapeSource> shapeSource;
    // Key text: a key press that the input method turns into text delivers it with the key.
    bool inFilter = false;
    std::string committed;
};

// A native window over a child window, for another library to draw into.
struct Native {
    win::HWND top = nullptr;
    unsigned long xid = 0;
    bool mapped = false;
    win::RECT rect{}; // in the top-level window, as last applied
};

// A drag from another program over our windows (one at a time).
struct DropState {
    GdkDragContext* context = nullptr; // referenced
    win::HWND top = nullptr;
    std::vector<WantedTarget> wanted;
    std::vector<std::optional<std::string>> received;
    std::vector<bool> answered;
    size_t pending = 0;
    std::shared_ptr<const win::DragData> data; // once everything came
    win::POINT point{};
    guint32 time = 0;
    win::DWORD allowed = 0;
    win::DWORD keyState = 0;
    bool dropped = false;
    bool leaving = false;
    bool busy = false; // an answer is queued
    unsigned serial = 0;
};

struct Screen::Impl : std::enable_shared_from_this<Screen::Impl> {
    std::map<win::HWND, cairo_surface_t*> surfaces;
    std::map<win::HWND, std::unique_ptr<Top>> tops;
    std::map<win::HWND, Native> natives;
    std::map<win::HWND, GtkWidget*> browsers;
    std::map<uintptr_t, GdkCursor*> cursors;
    win::HCURSOR cursor = nullptr;
    bool grabbed = false;
    // WindowManagerRunning's last answer, and when it was asked (ms; -1: never).
    bool wmRunning = false;
    int64_t wmCheckedAt = -1;
    win::HWND grabWanted = nullptr;
    bool swappedX = false;
    guint32 lastTime = GDK_CURRENT_TIME;
    // The window being activated because the window manager focused it: it is not asked for.
    win::HWND followingManager = nullptr;
    win::HWND wmDrag = nullptr;
    guint shapeIdle = 0;
    int idleHook = 0;
    // Notification-area icons not yet made, by icon: they are made once the windows shown so
    // far are on the screen (see gtkdesktop.cpp).
    std::map<const void*, std::function<void()>> lateIcons;
    gulong ownerChange = 0;
    DropState drop;
    // GTK may be reading its theme on another thread (LoadThemeAhead) until the screen starts:
    // as the loop is first idle, or at the first call that needs GTK before that.
    bool started = false;

    // Waits for the theme, then connects the screen to GTK and X.
    void Start();
    Top* FindTop(win::HWND hwnd);
    // The top-level window's GTK window, made (and realized, not shown) when needed.
    Top* EnsureTop(win::HWND hwnd);
    void Sync(win::HWND hwnd);
    // The window manager learns the window's owner (transient for its top-level window, modal
    // to it while it is disabled) and the window's type.
    void SyncOwner(Top& t);
    // The window manager learns the sizes a user may give the window (WM_GETMINMAXINFO).
    void SyncSizeHints(Top& t);
    // Shows the windows that wait for their first whole frame once nothing of theirs needs
    // painting, or, late, whatever is left.
    void ShowPainted(bool late);
    // Makes the icons that wait, once no window waits to be painted or drawn (late: at once).
    void MakeLateIcons(bool late);
    void SyncNatives(Top& t);
    void ApplyShape(Top& t);
    void ScheduleShapes();
    void DestroyTop(win::HWND hwnd);
    void Focus(Top& t);
    void KeepTopmostAbove();
    // The pointer captured by a window: a pop-up takes the pointer and the keyboard.
    void Capture(win::HWND hwnd);
    bool WindowManagerRunning();
    GdkCursor* CursorFor(win::HCURSOR c);
    // Runs fn on the main thread from the window system's loop, not from inside GTK's dispatch.
    void Later(std::function<void(Impl&)> fn);
    // Runs fn on the main thread in ms milliseconds (real time), unless the screen is gone.
    void After(unsigned ms, std::function<void(Impl&)> fn);

    // Drops (gtkdrop.cpp).
    void ConnectDrops(Top& t);
    void ResetDrop();

    // The browser (gtkbrowser.cpp).
    std::unique_ptr<win::WebBrowser> MakeBrowser(win::HWND hwnd);
    void SyncBrowsers(Top& t);
};

// The top-left corner of a child window's client area in its top-level window, its size and
// whether it shows.
bool ClientPlace(win::HWND hwnd, win::HWND top, win::RECT* inTop, bool* visible);

} // namespace gtkscreen
