#include "platform/backend/gtk/gtkscreen.h"

#include "platform/backend/gtk/gtkimpl.h"
#include "platform/backend/gtk/keys.h"
#include "platform/core/clock.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/region.h"
#include "platform/win/clipboard.h"
#include "platform/win/embed.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

namespace gtkscreen {

using namespace win;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

POINT RootPoint(double x, double y) {
    return POINT{static_cast<LONG>(std::floor(x)), static_cast<LONG>(std::floor(y))};
}

Display* XDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

// --- Signals of a top-level window. They hand input to the window system and ask for work on
// its loop; no window procedure runs inside GTK's dispatch.

// A large window's pixels in a shared-memory segment (MIT-SHM) that the X server reads itself:
// a frame goes to the screen as a request of a few bytes, where the frame itself through the
// connection kept the program waiting while the server was busy. Made on the main thread for
// windows of at least kSharedBytes on a server that takes the segment; the segment goes as the
// surface does.
constexpr size_t kSharedBytes = size_t{1} << 20;
const cairo_user_data_key_t kSharedKey{};
bool sharingRefused = false;

struct SharedPixels {
    Display* display;
    XShmSegmentInfo info;
};

void ReleaseShared(SharedPixels* shared) {
    XShmDetach(shared->display, &shared->info);
    XFlush(shared->display);
    shmdt(shared->info.shmaddr);
    delete shared;
}

cairo_surface_t* SharedSurface(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    if (sharingRefused || width <= 0 || height <= 0 || stride <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    Display* dpy = XDisplay();
    if (bytes < kSharedBytes || !XShmQueryExtension(dpy))
        return nullptr;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    auto* shared = new SharedPixels{dpy, {}};
    shared->info.shmid = id;
    shared->info.shmaddr = static_cast<char*>(data);
    shared->info.readOnly = True;
    // A server on another machine refuses the segment; it is asked once.
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    const Bool attached = XShmAttach(dpy, &shared->info);
    XSync(dpy, False);
    const bool refused = gdk_x11_display_error_trap_pop(display) != 0 || !attached;
    // Freed once the server and this process have both let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (refused) {
        sharingRefused = true;
        shmdt(data);
        delete shared;
        return nullptr;
    }
    // The window paints it whole soon: its pages are taken in one go, not one fault a page.
    madvise(data, bytes, MADV_POPULATE_WRITE);
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(data), CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kSharedKey, shared, [](void* p) {
            auto* shared = static_cast<SharedPixels*>(p);
            if (sys::IsMainThread())
                ReleaseShared(shared);
            else
                sys::QueueInMainThread([shared] { ReleaseShared(shared); });
        }) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        ReleaseShared(shared);
        return nullptr;
    }
    return s;
}

// Puts the window's pixels straight onto the drawable GTK paints, as images in the X protocol.
// Painted through cairo instead, a picture this large would go over a shared-memory segment of
// its size that cairo keeps for the life of the program. False when the target is not a plain
// true-colour X drawable at a whole-pixel offset, or the clip is not made of rectangles.
bool PutPixels(cairo_t* cr, cairo_surface_t* pixels) {
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB ||
        cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_RGB24 ||
        cairo_xlib_surface_get_depth(target) != 24)
        return false;
    const Visual* visual = cairo_xlib_surface_get_visual(target);
    if (!visual || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
        return false;
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(target, &offsetX, &offsetY);
    offsetX += m.x0;
    offsetY += m.y0;
    if (offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY))
        return false;
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    if (clip->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(clip);
        return false;
    }
    cairo_surface_flush(pixels);
    cairo_surface_flush(target);
    const int width = cairo_image_surface_get_width(pixels);
    const int height = cairo_image_surface_get_height(pixels);
    XImage image{};
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(pixels));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = cairo_image_surface_get_stride(pixels);
    image.bits_per_pixel = 32;
    image.red_mask = visual->red_mask;
    image.green_mask = visual->green_mask;
    image.blue_mask = visual->blue_mask;
    Display* display = cairo_xlib_surface_get_display(target);
    const Drawable drawable = cairo_xlib_surface_get_drawable(target);
    auto* shared = static_cast<SharedPixels*>(cairo_surface_get_user_data(pixels, &kSharedKey));
    if (shared && shared->display == display)
        image.obdata = reinterpret_cast<char*>(&shared->info);
    else
        shared = nullptr;
    GC gc = XCreateGC(display, drawable, 0, nullptr);
    if (XInitImage(&image) != 0 && gc) {
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            const int left = std::max(0, static_cast<int>(std::floor(r.x)));
            const int top = std::max(0, static_cast<int>(std::floor(r.y)));
            const int right = std::min(width, static_cast<int>(std::ceil(r.x + r.width)));
            const int bottom = std::min(height, static_cast<int>(std::ceil(r.y + r.height)));
            if (right <= left || bottom <= top)
                continue;
            const int x = left + static_cast<int>(offsetX), y = top + static_cast<int>(offsetY);
            const auto w = static_cast<unsigned>(right - left),
                       h = static_cast<unsigned>(bottom - top);
            if (shared)
                XShmPutImage(display, drawable, gc, &image, left, top, x, y, w, h, False);
            else
                XPutImage(display, drawable, gc, &image, left, top, x, y, w, h);
        }
    }
    if (gc)
        XFreeGC(display, gc);
    cairo_rectangle_list_destroy(clip);
    cairo_surface_mark_dirty(target);
    return true;
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, Top* t) {
    if (t->surface && !PutPixels(cr, t->surface)) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, t->surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    t->drawn = true;
    // The browsers are the window's children and draw over it.
    return FALSE;
}

void NoteTime(Top* t, guint32 time) {
    if (time != GDK_CURRENT_TIME)
        t->impl->lastTime = time;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* e, Top* t) {
    NoteTime(t, e->time);
    InputMouseMove(RootPoint(e->x_root, e->y_root));
    return TRUE;
}

// The pointer came in or went out without moving over us: the window system learns where it is
// (so that it can tell the window it left).
gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, Top* t) {
    if (e->mode != GDK_CROSSING_NORMAL || e->detail == GDK_NOTIFY_INFERIOR)
        return FALSE;
    NoteTime(t, e->time);
    InputMouseMove(RootPoint(e->x_root, e->y_root));
    return FALSE;
}

gboolean OnButton(GtkWidget*, GdkEventButton* e, Top* t) {
    // GTK's own double and triple clicks: the window system counts clicks itself.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE)
        return TRUE;
    NoteTime(t, e->time);
    guint b = e->button;
    // X reports logical buttons; the window system wants the physical one.
    if (t->impl->swappedX && (b == 1 || b == 3))
        b = 4 - b;
    MouseButton button;
    if (b == 1)
        button = MouseButton::Left;
    else if (b == 2)
        button = MouseButton::Middle;
    else if (b == 3)
        button = MouseButton::Right;
    else
        return TRUE;
    if (e->type == GDK_BUTTON_PRESS)
        // A click on our own pixels takes GTK's focus from an embedded browser.
        gtk_window_set_focus(GTK_WINDOW(t->window), nullptr);
    InputMouseButton(RootPoint(e->x_root, e->y_root), button, e->type == GDK_BUTTON_PRESS);
    return TRUE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, Top* t) {
    NoteTime(t, e->time);
    const POINT pt = RootPoint(e->x_root, e->y_root);
    switch (e->direction) {
    case GDK_SCROLL_UP:
        InputMouseWheel(pt, WHEEL_DELTA);
        break;
    case GDK_SCROLL_DOWN:
        InputMouseWheel(pt, -WHEEL_DELTA);
        break;
    case GDK_SCROLL_LEFT:
        InputMouseWheel(pt, -WHEEL_DELTA, true);
        break;
    case GDK_SCROLL_RIGHT:
        InputMouseWheel(pt, WHEEL_DELTA, true);
        break;
    default:
        break;
    }
    return TRUE;
}

UINT VkOf(const GdkEventKey* e) {
    if (UINT vk = VkOfFunctionKey(e->keyval))
        return vk;
    // The key's own character, as a US layout names keys: its unshifted level.
    guint plain = 0;
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_display_get_default()),
                                            e->hardware_keycode, GdkModifierType(0), e->group,
                                            &plain, nullptr, nullptr, nullptr))
        if (UINT vk = VkOfCharacterKey(plain))
            return vk;
    return VkOfCharacterKey(e->keyval);
}

gboolean OnKey(GtkWidget*, GdkEventKey* e, Top* t) {
    // Keys for an embedded browser that has GTK's focus are its own.
    if (gtk_window_get_focus(GTK_WINDOW(t->window)))
        return FALSE;
    NoteTime(t, e->time);
    const bool press = e->type == GDK_KEY_PRESS;
    const UINT vk = VkOf(e);
    if (!press) {
        gtk_im_context_filter_keypress(t->im, e);
        if (vk)
            InputKey(vk, false);
        return TRUE;
    }
    t->committed.clear();
    t->inFilter = true;
    const bool filtered = gtk_im_context_filter_keypress(t->im, e);
    t->inFilter = false;
    if (filtered) {
        // The input method took the key: text it typed goes with the key; a key that only
        // composes (a dead key) types nothing yet.
        if (!t->committed.empty()) {
            if (vk)
                InputKey(vk, true, t->committed);
            else
                InputText(t->committed);
        }
    } else if (vk) {
        InputKey(vk, true);
    }
    return TRUE;
}

void OnCommit(GtkIMContext*, gchar* text, Top* t) {
    if (t->inFilter)
        t->committed += text;
    else
        InputText(text);
}

// The window that takes input for a disabled one: the enabled window it owns (through owned
// windows that are themselves disabled), as a modal dialog over it; none when there is none.
HWND EnabledOwned(HWND owner, int depth = 0) {
    if (depth > 16)
        return nullptr;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h == owner || GetWindow(h, GW_OWNER) != owner || !IsWindowVisible(h))
            continue;
        if (IsWindowEnabled(h))
            return h;
        if (HWND deeper = EnabledOwned(h, depth + 1))
            return deeper;
    }
    return nullptr;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, Top* t) {
    t->focused = true;
    gtk_im_context_focus_in(t->im);
    if (t->impl->WindowManagerRunning()) {
        // The window manager gave us the focus (a click on the task bar, say). The window
        // follows, unless the focus has moved on meanwhile, and without asking the manager for
        // the focus again: a focus change that a later one overtook would else take its window
        // back, in the middle of a click on the other window, and two windows would take the
        // focus from each other for ever.
        const HWND h = t->hwnd;
        t->impl->Later([h](Screen::Impl& impl) {
            const Top* top = impl.FindTop(h);
            if (!top || !top->focused || !IsWindow(h) || !IsWindowVisible(h))
                return;
            // A disabled window takes no input: the window that blocks it takes the activation,
            // and the manager is asked to give it the focus. The manager may have focused the
            // blocked window as one dialog closed and the next opened at once.
            if (!IsWindowEnabled(h)) {
                if (const HWND modal = EnabledOwned(h)) {
                    if (GetActiveWindow() == modal) {
                        if (Top* m = impl.FindTop(modal))
                            impl.Focus(*m);
                    } else {
                        SetActiveWindow(modal);
                    }
                    return;
                }
            }
            if (GetActiveWindow() == h)
                return;
            struct Following {
                Screen::Impl& impl;
                ~Following() { impl.followingManager = nullptr; }
            } following{impl};
            impl.followingManager = h;
            SetActiveWindow(h);
        });
    }
    return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, Top* t) {
    t->focused = false;
    gtk_im_context_focus_out(t->im);
    if (t->impl->WindowManagerRunning()) {
        t->impl->Later([](Screen::Impl& impl) {
            for (auto& [h, top] : impl.tops)
                if (top->window && gtk_window_is_active(GTK_WINDOW(top->window)))
                    return;
            // Another program is active now.
            if (GetActiveWindow())
                detail::Activate(nullptr, WA_INACTIVE);
        });
    }
    return FALSE;
}

gboolean OnMap(GtkWidget*, GdkEvent*, Top* t) {
    t->mapped = true;
    Screen::Impl* impl = t->impl;
    // GTK sets the input shape of a window that it maps: ours goes back on.
    t->shapeDirty = true;
    impl->ScheduleShapes();
    GdkWindow* gw = gtk_widget_get_window(t->window);
    gdk_window_set_cursor(gw, impl->CursorFor(impl->cursor));
    if (t->wantFocus) {
        t->wantFocus = false;
        impl->Focus(*t);
    }
    if (impl->grabWanted && GetAncestor(impl->grabWanted, GA_ROOT) == t->hwnd &&
        GetCapture() == impl->grabWanted)
        impl->Capture(impl->grabWanted);
    return FALSE;
}

gboolean OnUnmap(GtkWidget*, GdkEvent*, Top* t) {
    t->mapped = false;
    t->drawn = false;
    return FALSE;
}

// The window system takes over where the window manager put the window.
void AdoptConfigured(Top* t) {
    const RECT r = t->configured;
    if (SameRect(r, t->rect))
        return;
    t->rect = r;
    const HWND h = t->hwnd;
    t->impl->Later([h, r](Screen::Impl&) {
        RECT now;
        if (!IsWindow(h) || IsIconic(h) || !GetWindowRect(h, &now) || SameRect(now, r))
            return;
        SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

gboolean OnConfigure(GtkWidget*, GdkEventConfigure* e, Top* t) {
    // Whether a window manager or another program moved or sized the window (xdotool does
    // without a manager), the window takes the place it was given.
    if (t->iconic)
        return FALSE;
    const RECT r{e->x, e->y, e->x + e->width, e->y + e->height};
    t->configured = r;
    if (SameRect(r, t->requested)) {
        t->requestedAt = 0;
        // Where we asked for it; a place reported before the request (taken over, as the
        // manager's answers may come late) gives way to it.
        AdoptConfigured(t);
        return FALSE;
    }
    // A reply to our own request may still be on its way. The window manager may also have
    // placed the window other than asked (kept it on the screen, say): once the replies had
    // time to come, where it last put the window counts.
    const int64_t waited = sys::TickCount64() - t->requestedAt;
    if (t->requestedAt && waited < 1000) {
        if (!t->recheck)
            t->recheck = g_timeout_add(
                static_cast<guint>(1000 - waited + 50),
                [](gpointer data) -> gboolean {
                    auto* top = static_cast<Top*>(data);
                    top->recheck = 0;
                    if (!top->iconic && !SameRect(top->configured, top->requested))
                        AdoptConfigured(top);
                    return G_SOURCE_REMOVE;
                },
                t);
        return FALSE;
    }
    AdoptConfigured(t);
    return FALSE;
}

gboolean OnWindowState(GtkWidget*, GdkEventWindowState* e, Top* t) {
    if (!(e->changed_mask & GDK_WINDOW_STATE_ICONIFIED))
        return FALSE;
    const bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    const HWND h = t->hwnd;
    // The window manager minimised or restored the window (its task bar, say).
    t->impl->Later([h, iconified](Screen::Impl&) {
        if (!IsWindow(h) || (IsIconic(h) != 0) == iconified)
            return;
        ShowWindow(h, iconified ? SW_MINIMIZE : SW_RESTORE);
    });
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, Top* t) {
    const HWND h = t->hwnd;
    t->impl->Later([h](Screen::Impl&) {
        if (IsWindow(h))
            SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    // The window system decides; GTK's window stays.
    return TRUE;
}

void OnRealize(GtkWidget* w, Top* t) {
    gtk_im_context_set_client_window(t->im, gtk_widget_get_window(w));
    t->shapeDirty = true;
    t->impl->ApplyShape(*t);
}

GdkFilterReturn NativeFilter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* impl = static_cast<Screen::Impl*>(data);
    const XEvent* e = static_cast<const XEvent*>(xevent);
    if (e->type != Expose)
        return GDK_FILTER_CONTINUE;
    for (auto& [h, n] : impl->natives) {
        if (n.xid != e->xexpose.window)
            continue;
        // The native window's owner draws it again, told as the window system tells windows.
        const RECT r{e->xexpose.x, e->xexpose.y, e->xexpose.x + e->xexpose.width,
                     e->xexpose.y + e->xexpose.height};
        const HWND child = h;
        impl->Later([child, r](Screen::Impl&) {
            if (IsWindow(child))
                InvalidateRect(child, &r, FALSE);
        });
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

void OnOwnerChange(GtkClipboard*, GdkEventOwnerChange* e, Screen::Impl*) {
    if (e->reason != GDK_OWNER_CHANGE_NEW_OWNER)
        return;
    // Our own writes are owned by a window of ours (GTK's clipboard window), which the viewers
    // heard of as the write happened; another program's owner is foreign to us.
    if (e->owner && gdk_window_get_window_type(e->owner) != GDK_WINDOW_FOREIGN)
        return;
    ClipboardChangedOutside();
}

cairo_region_t* ToCairo(const win::Region& r) {
    cairo_region_t* out = cairo_region_create();
    for (const RECT& rc : r.Rects()) {
        const cairo_rectangle_int_t c{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
        cairo_region_union_rectangle(out, &c);
    }
    return out;
}

// The pixels of a surface that are not the key colour.
win::Region KeyedShape(cairo_surface_t* s, COLORREF key) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const uint32_t k = (static_cast<uint32_t>(GetRValue(key)) << 16) |
                       (static_cast<uint32_t>(GetGValue(key)) << 8) | GetBValue(key);
    std::vector<RegionSpan> spans;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        int x = 0;
        while (x < w) {
            while (x < w && (row[x] & 0xFFFFFF) == k)
                ++x;
            const int start = x;
            while (x < w && (row[x] & 0xFFFFFF) != k)
                ++x;
            if (x > start)
                spans.push_back(RegionSpan{y, start, x});
        }
    }
    return win::Region::FromSpans(std::move(spans));
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool Open() {
    setenv("GDK_BACKEND", "x11", 1);
    static const bool ok = [] {
        // Nothing here draws with OpenGL, and setting it up (the driver, its compiler) would
        // cost a start more than all the rest of the screen. Programs started later choose
        // for themselves.
        const bool noGl = !getenv("GDK_GL");
        if (noGl)
            setenv("GDK_GL", "disable", 1);
        const bool opened = gtk_init_check(nullptr, nullptr) && gdk_display_get_default() &&
                            GDK_IS_X11_DISPLAY(gdk_display_get_default());
        if (noGl)
            unsetenv("GDK_GL");
        return opened;
    }();
    return ok;
}

namespace {

// The thread reading GTK's theme ahead, joined as the screen starts (or at exit), and what the
// screen is asked before then, read before the thread began.
struct ThemeLoader {
    std::thread thread;
    SIZE screenSize{};
    RECT workArea{};
    ~ThemeLoader() {
        if (thread.joinable())
            thread.join();
    }
};

ThemeLoader& Theme() {
    static ThemeLoader loader;
    return loader;
}

SIZE RootSize() {
    GdkWindow* root = gdk_get_default_root_window();
    return SIZE{gdk_window_get_width(root), gdk_window_get_height(root)};
}

std::optional<RECT> MonitorWorkArea() {
    GdkDisplay* d = gdk_display_get_default();
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    if (!m)
        m = gdk_display_get_monitor(d, 0);
    if (!m)
        return std::nullopt;
    GdkRectangle r;
    gdk_monitor_get_workarea(m, &r);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

} // namespace

void LoadThemeAhead() {
    ThemeLoader& loader = Theme();
    if (loader.thread.joinable())
        return;
    // What the program asks of the screen before it starts.
    loader.screenSize = RootSize();
    const SIZE size = loader.screenSize;
    loader.workArea = MonitorWorkArea().value_or(RECT{0, 0, size.cx, size.cy});
    loader.thread = std::thread([] {
        // The settings read the theme's style sheet; a window's style is worked out from it.
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_widget_destroy(window);
    });
}

bool ClientPlace(HWND hwnd, HWND top, RECT* inTop, bool* visible) {
    RECT topRect, client;
    POINT origin{0, 0};
    if (!GetWindowRect(top, &topRect) || !GetClientRect(hwnd, &client) ||
        !ClientToScreen(hwnd, &origin))
        return false;
    inTop->left = origin.x - topRect.left;
    inTop->top = origin.y - topRect.top;
    inTop->right = inTop->left + client.right;
    inTop->bottom = inTop->top + client.bottom;
    *visible = IsWindowVisible(hwnd) && client.right > 0 && client.bottom > 0;
    return true;
}

void Screen::Impl::After(unsigned ms, std::function<void(Impl&)> fn) {
    struct Call {
        std::weak_ptr<Impl> impl;
        std::function<void(Impl&)> fn;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            auto* call = static_cast<Call*>(data);
            if (auto self = call->impl.lock())
                call->fn(*self);
            return G_SOURCE_REMOVE;
        },
        new Call{weak_from_this(), std::move(fn)},
        [](gpointer data) { delete static_cast<Call*>(data); });
}

void Screen::Impl::Later(std::function<void(Impl&)> fn) {
    std::weak_ptr<Impl> weak = weak_from_this();
    sys::QueueInMainThread([weak, fn = std::move(fn)] {
        if (auto self = weak.lock())
            fn(*self);
    });
}

bool Screen::Impl::WindowManagerRunning() {
    // Asking costs a round trip to the server without a manager, and a window's showing asks
    // several times: the answer holds for a second.
    const int64_t now = sys::TickCount64();
    if (wmCheckedAt >= 0 && now - wmCheckedAt < 1000)
        return wmRunning;
    GdkScreen* s = gdk_screen_get_default();
    const char* name = gdk_x11_screen_get_window_manager_name(s);
    wmRunning = name && std::string(name) != "unknown";
    wmCheckedAt = now;
    return wmRunning;
}

Top* Screen::Impl::FindTop(HWND hwnd) {
    auto it = tops.find(hwnd);
    return it == tops.end() ? nullptr : it->second.get();
}

GdkCursor* Screen::Impl::CursorFor(HCURSOR c) {
    const auto id = reinterpret_cast<uintptr_t>(c);
    // The arrow is the screen's own pointer, which a window that sets none shows (as GTK's
    // windows do): nothing to load from the cursor theme while the first window maps.
    if (id == 0 || id == 32512)
        return nullptr;
    auto it = cursors.find(id);
    if (it != cursors.end())
        return it->second;
    const char* name = "default";
    switch (id) {
    case 32513:
        name = "text";
        break;
    case 32514:
        name = "wait";
        break;
    case 32515:
        name = "crosshair";
        break;
    case 32516:
        name = "n-resize";
        break;
    case 32642:
        name = "nwse-resize";
        break;
    case 32643:
        name = "nesw-resize";
        break;
    case 32644:
        name = "ew-resize";
        break;
    case 32645:
        name = "ns-resize";
        break;
    case 32646:
        name = "move";
        break;
    case 32648:
        name = "not-allowed";
        break;
    case 32649:
        name = "pointer";
        break;
    case 32650:
        name = "progress";
        break;
    case 32651:
        name = "help";
        break;
    default:
        break;
    }
    GdkCursor* cursor = gdk_cursor_new_from_name(gdk_display_get_default(), name);
    if (!cursor)
        cursor = gdk_cursor_new_from_name(gdk_display_get_default(), "default");
    cursors[id] = cursor;
    return cursor;
}

Top* Screen::Impl::EnsureTop(HWND hwnd) {
    if (Top* t = FindTop(hwnd))
        return t;
    if (!IsWindow(hwnd) || GetAncestor(hwnd, GA_PARENT) != GetDesktopWindow())
        return nullptr;
    auto top = std::make_unique<Top>();
    Top* t = top.get();
    t->impl = this;
    t->hwnd = hwnd;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
    const HWND owner = GetWindow(hwnd, GW_OWNER);
    // A pop-up of another window, shown without being activated, is a menu, a list or a tip:
    // the window manager leaves it alone.
    t->popup = (style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION && owner &&
               (ex & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) && GetActiveWindow() != hwnd &&
               IsWindowVisible(hwnd);
    t->window = gtk_window_new(t->popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(t->window);
    gtk_window_set_decorated(gw, FALSE);
    gtk_widget_set_app_paintable(t->window, TRUE);
    if (ex & WS_EX_NOACTIVATE)
        gtk_window_set_accept_focus(gw, FALSE);
    gtk_widget_add_events(t->window,
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                              GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                              GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK |
                              GDK_EXPOSURE_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    t->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(t->window), t->fixed);
    gtk_widget_show(t->fixed);
    t->im = gtk_im_multicontext_new();
    g_signal_connect(t->im, "commit", G_CALLBACK(OnCommit), t);
    g_signal_connect(t->window, "draw", G_CALLBACK(OnDraw), t);
    g_signal_connect(t->window, "motion-notify-event", G_CALLBACK(OnMotion), t);
    g_signal_connect(t->window, "button-press-event", G_CALLBACK(OnButton), t);
    g_signal_connect(t->window, "button-release-event", G_CALLBACK(OnButton), t);
    g_signal_connect(t->window, "scroll-event", G_CALLBACK(OnScroll), t);
    g_signal_connect(t->window, "enter-notify-event", G_CALLBACK(OnCrossing), t);
    g_signal_connect(t->window, "leave-notify-event", G_CALLBACK(OnCrossing), t);
    g_signal_connect(t->window, "key-press-event", G_CALLBACK(OnKey), t);
    g_signal_connect(t->window, "key-release-event", G_CALLBACK(OnKey), t);
    g_signal_connect(t->window, "focus-in-event", G_CALLBACK(OnFocusIn), t);
    g_signal_connect(t->window, "focus-out-event", G_CALLBACK(OnFocusOut), t);
    g_signal_connect(t->window, "map-event", G_CALLBACK(OnMap), t);
    g_signal_connect(t->window, "unmap-event", G_CALLBACK(OnUnmap), t);
    g_signal_connect(t->window, "configure-event", G_CALLBACK(OnConfigure), t);
    g_signal_connect(t->window, "window-state-event", G_CALLBACK(OnWindowState), t);
    g_signal_connect(t->window, "delete-event", G_CALLBACK(OnDelete), t);
    g_signal_connect(t->window, "realize", G_CALLBACK(OnRealize), t);
    ConnectDrops(*t);
    auto s = surfaces.find(hwnd);
    t->surface = s == surfaces.end() ? nullptr : s->second;
    RECT r;
    GetWindowRect(hwnd, &r);
    if (!IsIconic(hwnd)) {
        gtk_window_set_default_size(gw, std::max<int>(r.right - r.left, 1),
                                    std::max<int>(r.bottom - r.top, 1));
        gtk_window_move(gw, r.left, r.top);
        t->rect = r;
        t->placed = true;
    }
    tops[hwnd] = std::move(top);
    gtk_widget_realize(t->window);
    SyncOwner(*t);
    return t;
}

void Screen::Impl::SyncOwner(Top& t) {
    const HWND owner = GetWindow(t.hwnd, GW_OWNER);
    // The owner's GTK window may come later: its own Sync comes back here then.
    Top* o = owner ? FindTop(owner) : nullptr;
    if (o == &t)
        o = nullptr;
    const HWND parent = o ? o->hwnd : nullptr;
    GtkWindow* gw = GTK_WINDOW(t.window);
    if (parent != t.transientFor) {
        gtk_window_set_transient_for(gw, o ? GTK_WINDOW(o->window) : nullptr);
        t.transientFor = parent;
    }
    const DWORD ex = static_cast<DWORD>(GetWindowLong(t.hwnd, GWL_EXSTYLE));
    const GdkWindowTypeHint hint = t.popup                   ? GDK_WINDOW_TYPE_HINT_POPUP_MENU
                                   : (ex & WS_EX_TOOLWINDOW) ? GDK_WINDOW_TYPE_HINT_UTILITY
                                   : parent                  ? GDK_WINDOW_TYPE_HINT_DIALOG
                                                             : GDK_WINDOW_TYPE_HINT_NORMAL;
    if (hint != t.typeHint) {
        gtk_window_set_type_hint(gw, hint);
        t.typeHint = hint;
    }
    // Only the hint: GTK's own modality would take the other windows' input from the window
    // system, which decides itself where input goes.
    const bool modal = parent && !t.popup && !IsWindowEnabled(parent);
    GdkWindow* w = gtk_widget_get_window(t.window);
    if (w && modal != t.modal) {
        gdk_window_set_modal_hint(w, modal);
        t.modal = modal;
    }
}

void Screen::Impl::ApplyShape(Top& t) {
    GdkWindow* gw = t.window ? gtk_widget_get_window(t.window) : nullptr;
    if (!gw)
        return;
    win::Region region;
    const bool hasRegion = GetWindowRgn(t.hwnd, &region) != ERROR;
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    const bool layered = GetLayeredWindowAttributes(t.hwnd, &key, &alpha, &flags) != 0;
    // Moving a window leaves its shape as it was: nothing to tell the X server then.
    ShapeSource source{hasRegion, region, layered ? flags : 0, key, alpha, t.surface};
    if (!t.shapeDirty && t.shapeSource && *t.shapeSource == source)
        return;
    t.shapeSource = source;
    t.shapeDirty = false;
    const bool keyed = layered && (flags & LWA_COLORKEY) && t.surface;
    const bool invisible = layered && (flags & LWA_ALPHA) && alpha == 0;
    std::optional<win::Region> shape;
    if (hasRegion)
        shape = region;
    if (keyed) {
        const win::Region k = KeyedShape(t.surface, key);
        shape = shape ? shape->Intersect(k) : k;
    }
    if (invisible)
        // Opacity alone needs a compositing manager; nothing shows this way on any screen.
        shape = win::Region();
    // Through GTK's widget, which keeps the shapes and puts them back whenever it sets up the
    // window's own (its size changes, it is shown again).
    if (shape) {
        cairo_region_t* cr = ToCairo(*shape);
        gtk_widget_shape_combine_region(t.window, cr);
        gtk_widget_input_shape_combine_region(t.window, cr);
        cairo_region_destroy(cr);
    } else {
        gtk_widget_shape_combine_region(t.window, nullptr);
        gtk_widget_input_shape_combine_region(t.window, nullptr);
    }
    gtk_widget_set_opacity(t.window, layered && (flags & LWA_ALPHA) ? alpha / 255.0 : 1.0);
}

void Screen::Impl::ScheduleShapes() {
    if (shapeIdle)
        return;
    shapeIdle = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            impl->shapeIdle = 0;
            for (auto& [h, t] : impl->tops)
                if (t->shapeDirty)
                    impl->ApplyShape(*t);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void Screen::Impl::Focus(Top& t) {
    if (t.popup || !t.window)
        return;
    if (!t.mapped) {
        t.wantFocus = true;
        return;
    }
    if (WindowManagerRunning()) {
        // The window manager weighs the request by the time of the user's last input.
        gdk_window_focus(gtk_widget_get_window(t.window), lastTime);
        return;
    }
    // Without one, X sets the focus itself and ignores a request timed before its last focus
    // change. That change may be later than the last input we saw (ours at the current time,
    // made before the events it had queued reached us, or another program's): a window opened
    // by no input of the user's (a download's answer) would then never get the keys.
    gdk_window_focus(gtk_widget_get_window(t.window), GDK_CURRENT_TIME);
    KeepTopmostAbove();
}

void Screen::Impl::KeepTopmostAbove() {
    // Without a window manager nobody keeps them above: raised bottom first, they keep their
    // order.
    std::vector<Top*> topmost;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (Top* o = FindTop(h); o && o->mapped && (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST))
            topmost.push_back(o);
    for (auto it = topmost.rbegin(); it != topmost.rend(); ++it)
        gdk_window_raise(gtk_widget_get_window((*it)->window));
}

void Screen::Impl::Capture(HWND hwnd) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (grabbed) {
        gdk_seat_ungrab(seat);
        grabbed = false;
    }
    grabWanted = nullptr;
    if (!hwnd)
        return;
    // Other windows rely on the grab X gives the window a button was pressed in.
    Top* t = FindTop(GetAncestor(hwnd, GA_ROOT));
    if (!t || !t->popup)
        return;
    if (!t->mapped) {
        grabWanted = hwnd;
        return;
    }
    grabbed = gdk_seat_grab(seat, gtk_widget_get_window(t->window), GDK_SEAT_CAPABILITY_ALL, TRUE,
                            nullptr, nullptr, nullptr, nullptr) == GDK_GRAB_SUCCESS;
}

void Screen::Impl::Sync(HWND hwnd) {
    if (!IsWindow(hwnd) || hwnd == GetDesktopWindow())
        return;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != hwnd) {
        // A child with something of the screen's own over it moved.
        if (Top* t = FindTop(root)) {
            SyncNatives(*t);
            SyncBrowsers(*t);
        }
        return;
    }
    if (GetAncestor(hwnd, GA_PARENT) != GetDesktopWindow())
        return;
    const bool iconic = IsIconic(hwnd) != 0;
    const bool visible = IsWindowVisible(hwnd) != 0;
    Top* t = FindTop(hwnd);
    if (!t) {
        // Until the screen has started, the windows shown wait for it; it starts as the loop is
        // first idle, when they have been made and painted.
        if (!visible || !started)
            return;
        t = EnsureTop(hwnd);
        if (!t)
            return;
    }
    // Its owner may have changed; the windows it owns may have been waiting for its GTK window,
    // or are modal to it now that it is disabled, or no longer.
    SyncOwner(*t);
    for (auto& [h, o] : tops)
        if (o.get() != t && GetWindow(h, GW_OWNER) == hwnd)
            SyncOwner(*o);
    GtkWindow* gw = GTK_WINDOW(t->window);
    const DWORD ex = static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE));
    char title[256];
    GetWindowText(hwnd, title, sizeof title);
    gtk_window_set_title(gw, title);
    gtk_window_set_keep_above(gw, (ex & WS_EX_TOPMOST) != 0);
    // Owned windows and tool windows have no task bar button.
    const bool noButton =
        ((ex & WS_EX_TOOLWINDOW) || GetWindow(hwnd, GW_OWNER)) && !(ex & WS_EX_APPWINDOW);
    gtk_window_set_skip_taskbar_hint(gw, noButton);
    gtk_window_set_skip_pager_hint(gw, noButton);
    if (!iconic) {
        RECT r;
        GetWindowRect(hwnd, &r);
        if (!t->placed || !SameRect(r, t->rect)) {
            const int w = std::max<int>(r.right - r.left, 1),
                      h = std::max<int>(r.bottom - r.top, 1);
            if (!t->placed || r.left != t->rect.left || r.top != t->rect.top)
                gtk_window_move(gw, r.left, r.top);
            if (!t->placed || w != t->rect.right - t->rect.left ||
                h != t->rect.bottom - t->rect.top) {
                gtk_window_resize(gw, w, h);
                gtk_widget_queue_draw(t->window);
            }
            t->rect = r;
            t->placed = true;
            t->requested = r;
            t->requestedAt = sys::TickCount64();
        }
    }
    ApplyShape(*t);
    SyncSizeHints(*t);
    if (visible && !iconic && !t->shown && !t->iconic && !t->painted &&
        detail::FindPaintWindow(hwnd)) {
        // The first frame on the screen is a whole one: the window shows once it and its
        // children have painted. The window system paints when its queue is idle; the last
        // painting's pixels, an idle loop or, at the latest, a second later show it.
        if (!t->showWhenPainted) {
            t->showWhenPainted = true;
            After(1000, [](Impl& impl) { impl.ShowPainted(true); });
        }
        SyncNatives(*t);
        SyncBrowsers(*t);
        return;
    }
    t->showWhenPainted = false;
    t->painted = false;
    if (visible && !iconic) {
        if (!t->shown || t->iconic) {
            // Shown without being activated: the window manager does not give it the focus.
            gtk_window_set_focus_on_map(gw, GetActiveWindow() == hwnd);
            if (t->iconic)
                gtk_window_deiconify(gw);
            gtk_widget_show(t->window);
            t->shown = true;
            t->iconic = false;
            t->above = nullptr;
            // It was activated before it had a GTK window.
            if (GetActiveWindow() == hwnd)
                Focus(*t);
        }
        // Our order among our own windows.
        HWND above = nullptr;
        for (HWND h = GetWindow(hwnd, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
            if (Top* o = FindTop(h); o && o->mapped) {
                above = h;
                break;
            }
        if (above != t->above || !above) {
            GdkWindow* mine = gtk_widget_get_window(t->window);
            if (above)
                gdk_window_restack(mine, gtk_widget_get_window(FindTop(above)->window), FALSE);
            else if (t->above || !t->mapped)
                gdk_window_raise(mine);
            t->above = above;
            if (!above && !(ex & WS_EX_TOPMOST) && !WindowManagerRunning())
                KeepTopmostAbove();
        }
    } else if (t->shown) {
        if (iconic && WindowManagerRunning()) {
            gtk_window_iconify(gw);
            t->iconic = true;
        } else {
            gtk_widget_hide(t->window);
            t->shown = false;
        }
    }
    SyncNatives(*t);
    SyncBrowsers(*t);
}

void Screen::Impl::SyncSizeHints(Top& t) {
    if (t.popup || !(GetWindowLong(t.hwnd, GWL_STYLE) & WS_THICKFRAME))
        return;
    RECT r;
    GetWindowRect(t.hwnd, &r);
    MINMAXINFO mmi = detail::DefaultMinMaxInfo(t.hwnd);
    SendMessage(t.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // Never above the size the window has now: GTK would hold our own sizes to the hints too.
    const SIZE minSize{std::min<LONG>(mmi.ptMinTrackSize.x, r.right - r.left),
                       std::min<LONG>(mmi.ptMinTrackSize.y, r.bottom - r.top)};
    const SIZE maxSize{std::max<LONG>(mmi.ptMaxTrackSize.x, r.right - r.left),
                       std::max<LONG>(mmi.ptMaxTrackSize.y, r.bottom - r.top)};
    if (minSize.cx == t.minSize.cx && minSize.cy == t.minSize.cy && maxSize.cx == t.maxSize.cx &&
        maxSize.cy == t.maxSize.cy)
        return;
    t.minSize = minSize;
    t.maxSize = maxSize;
    GdkGeometry g{};
    g.min_width = std::max<int>(minSize.cx, 1);
    g.min_height = std::max<int>(minSize.cy, 1);
    g.max_width = std::max<int>(maxSize.cx, 1);
    g.max_height = std::max<int>(maxSize.cy, 1);
    gtk_window_set_geometry_hints(GTK_WINDOW(t.window), nullptr, &g,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void Screen::Impl::ShowPainted(bool late) {
    std::vector<HWND> ready;
    for (auto& [hwnd, t] : tops)
        if (t->showWhenPainted && (late || !detail::FindPaintWindow(hwnd)))
            ready.push_back(hwnd);
    for (HWND hwnd : ready) {
        if (Top* t = FindTop(hwnd)) {
            t->painted = true;
            Sync(hwnd);
        }
    }
    // On its way to the server now, not when the loop next asks GTK for its events.
    if (!ready.empty())
        gdk_display_flush(gdk_display_get_default());
}

void Screen::Impl::MakeLateIcons(bool late) {
    if (lateIcons.empty())
        return;
    if (!late) {
        for (auto& [hwnd, t] : tops)
            if (t->showWhenPainted || (t->shown && !t->drawn))
                return;
    }
    // The windows' frames go out first.
    gdk_display_flush(gdk_display_get_default());
    auto icons = std::move(lateIcons);
    lateIcons.clear();
    for (auto& [icon, make] : icons)
        make();
}

void Screen::Impl::SyncNatives(Top& t) {
    Display* dpy = XDisplay();
    for (auto& [h, n] : natives) {
        if (n.top != t.hwnd)
            continue;
        RECT r;
        bool visible = false;
        if (!ClientPlace(h, t.hwnd, &r, &visible))
            continue;
        if (!SameRect(r, n.rect)) {
            XMoveResizeWindow(dpy, n.xid, r.left, r.top,
                              static_cast<unsigned>(std::max<LONG>(r.right - r.left, 1)),
                              static_cast<unsigned>(std::max<LONG>(r.bottom - r.top, 1)));
            n.rect = r;
        }
        if (visible != n.mapped) {
            if (visible)
                XMapWindow(dpy, n.xid);
            else
                XUnmapWindow(dpy, n.xid);
            n.mapped = visible;
        }
    }
    XFlush(dpy);
}

void Screen::Impl::DestroyTop(HWND hwnd) {
    auto it = tops.find(hwnd);
    if (it == tops.end())
        return;
    std::unique_ptr<Top> t = std::move(it->second);
    tops.erase(it);
    // Windows it owned that outlive its GTK window are nobody's now.
    for (auto& [h, o] : tops)
        if (o->transientFor == hwnd)
            SyncOwner(*o);
    // Natives and browsers inside go with the window.
    for (auto n = natives.begin(); n != natives.end();)
        n = n->second.top == hwnd ? natives.erase(n) : std::next(n);
    for (auto b = browsers.begin(); b != browsers.end();)
        b = GetAncestor(b->first, GA_ROOT) == hwnd || !IsWindow(b->first) ? browsers.erase(b)
                                                                          : std::next(b);
    if (drop.top == hwnd)
        ResetDrop();
    if (grabWanted && !IsWindow(grabWanted))
        grabWanted = nullptr;
    if (wmDrag == hwnd)
        wmDrag = nullptr;
    if (t->recheck)
        g_source_remove(t->recheck);
    g_signal_handlers_disconnect_by_data(t->im, t.get());
    g_signal_handlers_disconnect_by_data(t->window, t.get());
    gtk_widget_destroy(t->window);
    g_object_unref(t->im);
}

// ---------------------------------------------------------------------------------------------

void Screen::Impl::Start() {
    if (started || !sys::IsMainThread())
        return;
    started = true;
    ThemeLoader& loader = Theme();
    if (loader.thread.joinable())
        loader.thread.join();
    Display* dpy = XDisplay();
    // A left-handed pointer: X already reports the logical buttons, so the window system hears
    // of physical ones and swaps them back itself.
    unsigned char map[8];
    const int n = XGetPointerMapping(dpy, map, 8);
    swappedX = n >= 3 && map[0] == 3 && map[2] == 1;
    SwapMouseButton(swappedX ? 1 : 0);
    gdk_window_add_filter(nullptr, NativeFilter, this);
    ownerChange = g_signal_connect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "owner-change",
                                   G_CALLBACK(OnOwnerChange), this);
    // Never freed: another thread may still be waking it as the screen goes.
    static GlibLoop* loop = new GlibLoop;
    sys::MainQueue().SetEventSource(loop);
    // The windows shown before it started.
    std::vector<HWND> shown;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h))
            shown.push_back(h);
    for (HWND h : shown)
        Sync(h);
}

Screen::Screen() : impl_(std::make_shared<Impl>()) {
    Impl& impl = *impl_;
    std::weak_ptr<Impl> weak = impl_;
    // The thread goes to sleep only once the screen has started: GTK's events wake it from then.
    impl.idleHook = sys::MainQueue().AddIdleHook([weak] {
        bool starting = false;
        if (auto self = weak.lock()) {
            starting = !self->started;
            self->Start();
            self->ShowPainted(false);
            self->MakeLateIcons(false);
        }
        return starting;
    });
    if (!Theme().thread.joinable())
        impl.Start();
    SetBackend(this);
}

Screen::~Screen() {
    Impl& impl = *impl_;
    if (&CurrentBackend() == this)
        SetBackend(nullptr);
    sys::MainQueue().RemoveIdleHook(impl.idleHook);
    if (!impl.started) {
        // Nothing of GTK's was used: only the theme's thread to wait for.
        if (Theme().thread.joinable())
            Theme().thread.join();
        return;
    }
    sys::MainQueue().SetEventSource(nullptr);
    g_signal_handler_disconnect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), impl.ownerChange);
    gdk_window_remove_filter(nullptr, NativeFilter, &impl);
    if (impl.shapeIdle)
        g_source_remove(impl.shapeIdle);
    impl.ResetDrop();
    if (impl.grabbed)
        gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    std::vector<HWND> all;
    for (auto& [h, t] : impl.tops)
        all.push_back(h);
    for (HWND h : all)
        impl.DestroyTop(h);
    for (auto& [id, c] : impl.cursors)
        g_object_unref(c);
}

SIZE Screen::ScreenSize() {
    if (!impl_->started)
        return Theme().screenSize;
    return RootSize();
}

RECT Screen::WorkArea() {
    if (!impl_->started)
        return Theme().workArea;
    if (std::optional<RECT> r = MonitorWorkArea())
        return *r;
    return Backend::WorkArea();
}

cairo_surface_t* Screen::CreateSurface(HWND hwnd, int width, int height) {
    if (!sys::IsMainThread())
        return Backend::CreateSurface(hwnd, width, height);
    cairo_surface_t* s = SharedSurface(width, height);
    if (!s)
        s = Backend::CreateSurface(hwnd, width, height);
    impl_->surfaces[hwnd] = s;
    if (Top* t = impl_->FindTop(hwnd)) {
        t->surface = s;
        t->shapeDirty = true;
        gtk_widget_queue_draw(t->window);
    }
    return s;
}

void Screen::ReleaseSurface(HWND hwnd, cairo_surface_t* surface) {
    if (sys::IsMainThread()) {
        auto it = impl_->surfaces.find(hwnd);
        if (it != impl_->surfaces.end() && it->second == surface)
            impl_->surfaces.erase(it);
        if (Top* t = impl_->FindTop(hwnd); t && t->surface == surface)
            t->surface = nullptr;
    }
    Backend::ReleaseSurface(hwnd, surface);
}

void Screen::Present(HWND hwnd, const RECT& changed) {
    if (!sys::IsMainThread()) {
        impl_->Later([hwnd, changed](Impl& impl) {
            if (Top* t = impl.FindTop(hwnd))
                gtk_widget_queue_draw_area(t->window, changed.left, changed.top,
                                           changed.right - changed.left,
                                           changed.bottom - changed.top);
        });
        return;
    }
    Top* t = impl_->FindTop(hwnd);
    if (!t)
        return;
    if (t->showWhenPainted && !detail::FindPaintWindow(hwnd)) {
        // Its last painting: the window shows, once the painting code has returned.
        impl_->Later([](Impl& impl) { impl.ShowPainted(false); });
    }
    gtk_widget_queue_draw_area(t->window, changed.left, changed.top, changed.right - changed.left,
                               changed.bottom - changed.top);
    COLORREF key;
    BYTE alpha;
    DWORD flags = 0;
    if (GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags) && (flags & LWA_COLORKEY)) {
        // The key colour's pixels may have moved.
        t->shapeDirty = true;
        impl_->ScheduleShapes();
    }
}

void Screen::WindowChanged(HWND hwnd) {
    if (!sys::IsMainThread()) {
        impl_->Later([hwnd](Impl& impl) { impl.Sync(hwnd); });
        return;
    }
    impl_->Sync(hwnd);
}

void Screen::WindowDestroyed(HWND hwnd) {
    auto go = [hwnd](Impl& impl) {
        auto n = impl.natives.find(hwnd);
        if (n != impl.natives.end()) {
            XDestroyWindow(XDisplay(), n->second.xid);
            XFlush(XDisplay());
            impl.natives.erase(n);
        }
        auto b = impl.browsers.find(hwnd);
        if (b != impl.browsers.end()) {
            gtk_widget_destroy(b->second);
            impl.browsers.erase(b);
        }
        impl.DestroyTop(hwnd);
    };
    if (sys::IsMainThread())
        go(*impl_);
    else
        impl_->Later(go);
}

void Screen::WindowActivated(HWND hwnd) {
    if (!sys::IsMainThread()) {
        impl_->Later([hwnd](Impl& impl) {
            if (Top* t = impl.FindTop(hwnd))
                impl.Focus(*t);
        });
        return;
    }
    if (hwnd == impl_->followingManager)
        return;
    // Without a GTK window yet, it takes the focus as it gets one.
    if (Top* t = impl_->FindTop(hwnd))
        impl_->Focus(*t);
}

void Screen::SetCursorShape(HCURSOR cursor) {
    if (!sys::IsMainThread())
        return;
    impl_->cursor = cursor;
    // A window shown later takes it as it maps.
    if (!impl_->started)
        return;
    GdkCursor* c = impl_->CursorFor(cursor);
    for (auto& [h, t] : impl_->tops)
        if (GdkWindow* gw = gtk_widget_get_window(t->window))
            gdk_window_set_cursor(gw, c);
}

void Screen::CaptureChanged(HWND hwnd) {
    if (!sys::IsMainThread())
        return;
    impl_->Start();
    impl_->Capture(hwnd);
}

void Screen::Beep(UINT) {
    impl_->Start();
    gdk_display_beep(gdk_display_get_default());
}

bool Screen::ReadClipboardText(std::string* text) {
    if (!sys::IsMainThread()) {
        bool ok = false;
        sys::RunInMainThread([&] { ok = ReadClipboardText(text); });
        return ok;
    }
    impl_->Start();
    // Waits for the owner's answer in a nested GLib loop that only GTK's events run in.
    gchar* s = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (!s)
        return false;
    *text = s;
    g_free(s);
    return true;
}

bool Screen::WriteClipboardText(std::string_view text) {
    if (!sys::IsMainThread()) {
        bool ok = false;
        sys::RunInMainThread([&] { ok = WriteClipboardText(text); });
        return ok;
    }
    impl_->Start();
    const std::string copy(text);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), copy.c_str(),
                           static_cast<gint>(copy.size()));
    return true;
}

bool Screen::BeginWindowManagerDrag(HWND hwnd, WPARAM command, POINT start) {
    if (!sys::IsMainThread())
        return false;
    Top* t = impl_->FindTop(hwnd);
    GdkScreen* s = gdk_screen_get_default();
    if (!t || t->popup || !t->mapped || !impl_->WindowManagerRunning() ||
        !gdk_x11_screen_supports_net_wm_hint(s,
                                             gdk_atom_intern_static_string("_NET_WM_MOVERESIZE")))
        return false;
    const WPARAM cmd = command & 0xFFF0;
    GtkWindow* gw = GTK_WINDOW(t->window);
    if (cmd == SC_MOVE) {
        gtk_window_begin_move_drag(gw, 1, start.x, start.y, impl_->lastTime);
    } else {
        static const GdkWindowEdge edges[] = {
            GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_NORTH,
            GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH,
            GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST};
        const WPARAM edge = command & 0x0F;
        if (edge < 1 || edge > 8)
            return false;
        gtk_window_begin_resize_drag(gw, edges[edge - 1], 1, start.x, start.y, impl_->lastTime);
    }
    impl_->wmDrag = hwnd;
    // The window manager places the window now; what it reports is no echo of ours.
    t->requestedAt = 0;
    return true;
}

bool Screen::WindowManagerDragging(HWND hwnd) {
    if (!sys::IsMainThread() || impl_->wmDrag != hwnd)
        return false;
    GdkDisplay* d = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
    GdkModifierType mask{};
    gint x = 0, y = 0;
    gdk_window_get_device_position(gdk_get_default_root_window(), pointer, &x, &y, &mask);
    if (mask & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))
        return true;
    impl_->wmDrag = nullptr;
    // The window manager had the release: the window system learns the button is up.
    InputMouseButton(POINT{x, y}, impl_->swappedX ? MouseButton::Right : MouseButton::Left, false);
    return false;
}

uint64_t Screen::NativeChildWindow(HWND hwnd) {
    if (!sys::IsMainThread()) {
        uint64_t id = 0;
        sys::RunInMainThread([&] { id = NativeChildWindow(hwnd); });
        return id;
    }
    impl_->Start();
    Impl& impl = *impl_;
    auto existing = impl.natives.find(hwnd);
    if (existing != impl.natives.end())
        return existing->second.xid;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    Top* t = impl.EnsureTop(root);
    if (!t)
        return 0;
    GdkWindow* parent = gtk_widget_get_window(t->window);
    Display* dpy = XDisplay();
    XSetWindowAttributes a{};
    // No background: what the other library drew stays until it draws again.
    a.background_pixmap = None;
    a.event_mask = ExposureMask;
    const Window xid =
        XCreateWindow(dpy, gdk_x11_window_get_xid(parent), 0, 0, 1, 1, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &a);
    Native n;
    n.top = root;
    n.xid = xid;
    n.rect = RECT{-1, -1, -1, -1};
    impl.natives[hwnd] = n;
    impl.SyncNatives(*t);
    return xid;
}

void Screen::ReleaseNativeChildWindow(HWND hwnd) {
    if (!sys::IsMainThread()) {
        sys::RunInMainThread([&] { ReleaseNativeChildWindow(hwnd); });
        return;
    }
    auto n = impl_->natives.find(hwnd);
    if (n == impl_->natives.end())
        return;
    XDestroyWindow(XDisplay(), n->second.xid);
    XFlush(XDisplay());
    impl_->natives.erase(n);
    // What was under the native window is the child's to paint again.
    if (IsWindow(hwnd))
        InvalidateRect(hwnd, nullptr, FALSE);
}

std::unique_ptr<WebBrowser> Screen::CreateWebBrowser(HWND hwnd) {
    if (!sys::IsMainThread()) {
        std::unique_ptr<WebBrowser> b;
        sys::RunInMainThread([&] { b = CreateWebBrowser(hwnd); });
        return b;
    }
    impl_->Start();
    return impl_->MakeBrowser(hwnd);
}

bool Screen::IsShown(HWND hwnd) const {
    Top* t = impl_->FindTop(hwnd);
    return t && t->mapped && t->drawn;
}

bool Screen::HasKeyboardFocus(HWND hwnd) const {
    Top* t = impl_->FindTop(hwnd);
    return t && t->focused;
}

uint64_t Screen::XWindowOf(HWND hwnd) const {
    Top* t = impl_->FindTop(hwnd);
    GdkWindow* gw = t ? gtk_widget_get_window(t->window) : nullptr;
    return gw ? gdk_x11_window_get_xid(gw) : 0;
}

cairo_surface_t* Screen::Grab(const RECT& area) const {
    impl_->Start();
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return nullptr;
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.left, area.top, w, h);
    if (!shot)
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(image);
    gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    g_object_unref(shot);
    return image;
}

} // namespace gtkscreen
