/*
 * Keeps each window's pending paint work (update region, frame, erase and internal-paint marks)
 * and turns it into WM_NCPAINT, WM_ERASEBKGND and WM_PAINT, drawn through device contexts over the
 * top-level window's surface. Invalidation changes the marks under the window lock and wakes the
 * owning threads after letting it go. A thread then finds a dirty window with FindPaintWindow or
 * paints at once through UpdateWindow. MakeDC works out what of a window shows and records the DC
 * in a shared map; ReleaseDC takes it out and presents the area to the backend. Messages are sent
 * without the lock, so a handler may destroy the window, and handles are looked up again
 * afterwards.
 */
#include "platform/win/paint.h"

#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/rect.h"
#include "platform/gdi/text.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/scroll.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <cairo.h>

#include <algorithm>
#include <set>

namespace win {

using namespace detail;

namespace {

// What ReleaseDC and WindowFromDC need to know of a DC: the window it was made for, and the
// top-level window whose surface is presented on release. For a screen DC both are the desktop.
struct DcInfo {
    HWND hwnd = nullptr;
    HWND top = nullptr;
};

// Callers hold the lock. The map is never destroyed, so a DC released while static objects are
// torn down still finds it.
std::map<HDC, DcInfo>& Dcs() {
    static auto* m = new std::map<HDC, DcInfo>;
    return *m;
}

// A tiny surface for device contexts of windows that show nothing (message-only windows).
cairo_surface_t* NowhereSurface() {
    // One pixel shared by all such DCs. MakeDC pairs it with an empty visible region, so drawing
    // leaves no mark on it.
    static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    return s;
}

// Called under the lock from MakeDC. The surface is made on first use and again when the desktop's
// size or the backend has changed; what it showed is not copied over.
cairo_surface_t* DesktopSurface(Wnd* desktop) {
    // The screen's pixels belong to the backend that made them; another backend (a new screen)
    // starts with a clean desktop.
    static unsigned made = 0;
    const SIZE size = WindowSize(desktop);
    const bool sameBackend = made == BackendGeneration();
    if (!desktop->surface || !sameBackend || desktop->surfaceSize.cx != size.cx ||
        desktop->surfaceSize.cy != size.cy) {
        if (desktop->surface) {
            // Only the backend that made a surface can take it back; one left from an earlier
            // backend is dropped through cairo instead.
            if (sameBackend)
                CurrentBackend().ReleaseSurface(desktop->handle, desktop->surface);
            else
                cairo_surface_destroy(desktop->surface);
        }
        made = BackendGeneration();
        desktop->surface = CurrentBackend().CreateSurface(desktop->handle, size.cx, size.cy);
        desktop->surfaceSize = size;
    }
    return desktop->surface;
}

// The window's rectangle with its corner at origin, cut to its region. A 100x50 window at origin
// (10,20) gives 10,20,110,70. The region is stored in window coordinates, so a copy is shifted by
// the same origin and the stored one stays as it is.
Region Shape(const Wnd* w, POINT origin) {
    const SIZE s = WindowSize(w);
    Region r(RECT{origin.x, origin.y, origin.x + s.cx, origin.y + s.cy});
    if (w->region) {
        Region shaped = *w->region;
        shaped.Offset(origin.x, origin.y);
        r = r.Intersect(shaped);
    }
    return r;
}

// What of a window shows, in its top-level window's coordinates.
Region VisibleInTop(Wnd* w, bool clientOnly, bool clipChildren) {
    if (!Visible(w))
        return Region();
    Wnd* top = TopOf(w);
    // A minimised top-level window shows nothing of itself or of the children inside it.
    if (top->style & WS_MINIMIZE)
        return Region();
    const POINT o = OriginInTop(w);
    Region r = Shape(w, o);
    if (clientOnly) {
        RECT c = ClientInWindow(w);
        OffsetRect(&c, o.x, o.y);
        r = r.Intersect(Region(c));
    }
    // Climbs from the window to its top-level window. Each step cuts the region to the parent's
    // client area and region, then takes away the siblings above the current window. OriginInTop
    // puts all of them in the same coordinates, so the shapes can be combined directly.
    for (Wnd* c = w; !IsTop(c); c = c->parent) {
        Wnd* p = c->parent;
        const POINT po = OriginInTop(p);
        RECT pc = ClientInWindow(p);
        OffsetRect(&pc, po.x, po.y);
        r = r.Intersect(Region(pc));
        if (p->region) {
            Region pr = *p->region;
            pr.Offset(po.x, po.y);
            r = r.Intersect(pr);
        }
        for (Wnd* s : p->children) {
            // Children are listed from the front to the back: those before c cover it, and those
            // after it lie beneath and take nothing away.
            if (s == c)
                break;
            if (s->style & WS_VISIBLE)
                r = r.Subtract(Shape(s, OriginInTop(s)));
        }
        if (r.IsEmpty())
            return r;
    }
    // With clipChildren the window's direct children are cut out, so drawing in the parent cannot
    // overwrite them.
    if (clipChildren)
        for (Wnd* c : w->children)
            if (c->style & WS_VISIBLE)
                r = r.Subtract(Shape(c, OriginInTop(c)));
    return r;
}

// A DC over the window's top-level surface. clip: device coordinates, or null.
HDC MakeDC(HWND hwnd, bool wholeWindow, const Region* clip, bool clipChildren) {
    Lock lk(Mutex());
    Wnd* w = hwnd ? Find(hwnd) : Desktop();
    if (!w || w->remote)
        return nullptr;
    HDC hdc = nullptr;
    if (w->isRoot) {
        // Another root, which is not the screen, has no pixels to draw on.
        if (w != Desktop())
            return nullptr;
        // The desktop starts at 0,0, so its right and bottom edges are also its size.
        Region vis(RECT{0, 0, w->rect.right, w->rect.bottom});
        if (clip)
            vis = vis.Intersect(*clip);
        hdc = CreateDCForSurface(DesktopSurface(w), POINT{}, &vis);
        Dcs()[hdc] = DcInfo{w->handle, w->handle};
        return hdc;
    }
    Wnd* top = TopOf(w);
    // The DC's origin is the window's corner within the top-level surface, or the corner of its
    // client area for a client DC.
    POINT origin = OriginInTop(w);
    if (!wholeWindow) {
        const RECT c = ClientInWindow(w);
        origin.x += c.left;
        origin.y += c.top;
    }
    Region vis = VisibleInTop(w, !wholeWindow, clipChildren);
    // From surface to device coordinates, which clip is in already. With the origin at (14,33), a
    // visible area of 14,33,114,83 becomes 0,0,100,50.
    vis.Offset(-origin.x, -origin.y);
    if (clip)
        vis = vis.Intersect(*clip);
    cairo_surface_t* surface = top->surface ? top->surface : NowhereSurface();
    if (!top->surface)
        vis = Region();
    hdc = CreateDCForSurface(surface, origin, &vis);
    if (hdc)
        Dcs()[hdc] = DcInfo{hwnd, top->handle};
    return hdc;
}

// The calling thread is running already, so only another thread's queue needs the wake; a thread
// without a queue is skipped.
void WakeThread(sys::ThreadId thread) {
    if (thread == sys::CurrentThreadId())
        return;
    if (auto q = sys::ThreadQueue::Of(thread))
        q->Wake();
}

// Under the lock. region: client coordinates of w (null: the whole client area).
void InvalidateLocked(Wnd* w, const Region* region, UINT flags, std::set<sys::ThreadId>& wake) {
    // The roots and the proxies of other processes' windows keep no paint state here.
    if (w->isRoot || w->remote)
        return;
    const RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    // Cut to the client area, so the update region does not grow beyond it. In a 200x100 client
    // area, 150,50,300,80 becomes 150,50,200,80.
    const Region area = region ? region->Intersect(Region(cr)) : Region(cr);
    if (flags & RDW_INVALIDATE) {
        // Erasing becomes due only along with an area to erase. The frame and internal-paint marks
        // below need no area, so they are set even when nothing of the client area was hit.
        if (!area.IsEmpty()) {
            w->update = w->update.Union(area);
            if (flags & RDW_ERASE)
                w->erase = true;
        }
        if (flags & RDW_FRAME)
            w->ncDirty = true;
        if (flags & RDW_INTERNALPAINT)
            w->internalPaint = true;
        wake.insert(w->thread);
    }
    if (flags & RDW_VALIDATE) {
        w->update = w->update.Subtract(area);
        // Erasing stays due while some of the update region is left; only when the last of it is
        // validated does the mark fall.
        if (w->update.IsEmpty())
            w->erase = false;
        if ((flags & RDW_FRAME) && !(flags & RDW_NOFRAME))
            w->ncDirty = false;
        if (flags & RDW_NOINTERNALPAINT)
            w->internalPaint = false;
    }
    // Comes after the invalidation above, so RDW_NOERASE also drops a mark that the same call has
    // just set.
    if (flags & RDW_NOERASE)
        w->erase = false;
    // RDW_ALLCHILDREN wins over both RDW_NOCHILDREN and WS_CLIPCHILDREN; without either flag the
    // window's style decides. The test is made anew at each level of the recursion.
    const bool children =
        (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (!children)
        return;
    // The area in w's client coordinates, whole when no region was given.
    const Region parentArea = region ? area : Region(cr);
    for (Wnd* c : w->children) {
        // Child rectangles are in w's client coordinates already.
        if (!parentArea.Intersects(c->rect))
            continue;
        // From w's client coordinates to the child's. With the child's client corner at (20,10), a
        // point at (25,15) becomes (5,5). The recursive call then cuts the area to the child's
        // client area.
        Region sub = parentArea;
        sub.Offset(-c->client.left, -c->client.top);
        // Frame flags speak of the window they were given for and are not inherited; the two tests
        // below decide them for each child.
        UINT childFlags = flags & ~(RDW_FRAME | RDW_NOFRAME);
        if (flags & RDW_INVALIDATE) {
            // The child's frame needs painting when the area reaches it.
            const Region frame = Region(c->rect).Subtract(Region(c->client));
            if (parentArea.Intersect(frame).Complexity() != NULLREGION)
                childFlags |= RDW_FRAME;
        }
        // Validating with RDW_FRAME clears the frame mark of each child reached, whether or not
        // the area touches that child's frame.
        if ((flags & RDW_VALIDATE) && (flags & RDW_FRAME))
            childFlags |= RDW_FRAME;
        InvalidateLocked(c, &sub, childFlags, wake);
    }
}

// Called after the lock is released, so that a woken thread does not run straight into it. The set
// wakes a thread once, however many of its windows were invalidated.
void WakeAll(const std::set<sys::ThreadId>& wake) {
    for (sys::ThreadId t : wake)
        WakeThread(t);
}

} // namespace

namespace detail {

// Works in three steps: the old surface is detached under the lock, the new one is made and filled
// without it, and the window is looked up again to attach it. In between, the window has no
// surface, and MakeDC hands out DCs that draw nowhere.
void SyncSurface(HWND hwnd) {
    cairo_surface_t* old = nullptr;
    SIZE size{};
    bool shown = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return;
        // A top-level window under a root other than the desktop shows nothing and gets no
        // surface.
        const bool wants = IsTop(w) && w->parent == Desktop();
        if (!wants) {
            old = w->surface;
            w->surface = nullptr;
            w->surfaceSize = SIZE{};
        } else {
            size = WindowSize(w);
            // A minimised window keeps the surface it has, whatever its size is now; otherwise an
            // equal size means there is nothing to do.
            if (w->surface && ((w->style & WS_MINIMIZE) ||
                               (w->surfaceSize.cx == size.cx && w->surfaceSize.cy == size.cy)))
                return;
            old = w->surface;
            w->surface = nullptr;
            shown = (w->style & WS_VISIBLE) != 0;
        }
        if (!wants) {
            lk.unlock();
            if (old) {
                // For the backend, a window that stops being top-level is gone, just as if it had
                // been destroyed.
                CurrentBackend().WindowDestroyed(hwnd);
                CurrentBackend().ReleaseSurface(hwnd, old);
            }
            return;
        }
    }
    cairo_surface_t* fresh = CurrentBackend().CreateSurface(hwnd, size.cx, size.cy);
    if (old && fresh && shown) {
        // What was shown stays where it was until it is painted again; a hidden window is
        // painted whole as it shows.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, old, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Only after the copy above, which reads from the old surface.
    if (old)
        CurrentBackend().ReleaseSurface(hwnd, old);
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    // The window was destroyed while its surface was being made, so the surface goes straight
    // back.
    if (!w) {
        lk.unlock();
        CurrentBackend().ReleaseSurface(hwnd, fresh);
        return;
    }
    w->surface = fresh;
    w->surfaceSize = size;
}

void Invalidate(HWND hwnd, const Region* client, UINT rdwFlags) {
    std::set<sys::ThreadId> wake;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        InvalidateLocked(w, client, rdwFlags, wake);
    }
    WakeAll(wake);
}

void InvalidateAll(HWND hwnd) {
    Invalidate(hwnd, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// RDW_ALLCHILDREN makes the siblings in the area repaint too, even when the parent has
// WS_CLIPCHILDREN. The desktop has nothing to repaint and is left alone.
void InvalidateParentArea(HWND parent, const RECT& area) {
    {
        Lock lk(Mutex());
        Wnd* p = Find(parent);
        if (!p || p->isRoot)
            return;
    }
    const Region r(area);
    Invalidate(parent, &r, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Acts only on a visible window of the calling thread. The marks are cleared before the messages
// go out, so anything a handler invalidates sets them afresh and is not lost.
void EraseNow(HWND hwnd) {
    bool nc = false, erase = false;
    Region update;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote || w->thread != sys::CurrentThreadId() || !Visible(w))
            return;
        nc = w->ncDirty;
        erase = w->erase;
        w->ncDirty = false;
        w->erase = false;
        // Copied, not cleared: erasing does not validate, and WM_PAINT is still due for this area.
        update = w->update;
    }
    // A wParam of 1 stands for the whole frame, in place of a region handle.
    if (nc)
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
    if (erase) {
        // The style is read only now, because the WM_NCPAINT handler may have changed it or
        // destroyed the window.
        bool clipChildren = false;
        {
            Lock lk(Mutex());
            Wnd* w = Find(hwnd);
            if (!w)
                return;
            clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
        }
        HDC hdc = MakeDC(hwnd, false, &update, clipChildren);
        const LRESULT done = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        ReleaseDC(hwnd, hdc);
        // A result of 0 means the background was not erased. This is kept until BeginPaint, which
        // reports it in fErase.
        if (!done) {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                w->eraseFailed = true;
        }
    }
}

// Windows that do not show keep their marks and become due once they show again. The erase mark is
// not tested, as it alone calls for no WM_PAINT.
bool NeedsPaint(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote || !Visible(w) || (TopOf(w)->style & WS_MINIMIZE))
        return false;
    return !w->update.IsEmpty() || w->ncDirty || w->internalPaint;
}

// The handles are copied under the lock and tested after it is released. The first match in the
// order of WindowsOfThread wins.
HWND FindPaintWindow(HWND filter) {
    std::vector<HWND> list;
    {
        Lock lk(Mutex());
        list = WindowsOfThread(sys::CurrentThreadId());
    }
    for (HWND h : list) {
        if (filter && h != filter && !IsChild(filter, h))
            continue;
        if (NeedsPaint(h))
            return h;
    }
    return nullptr;
}

unsigned PaintSerial(HWND hwnd) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    return w ? w->paintSerial : 0;
}

// BeginPaint raises the serial, so an unchanged one means it did not run. If the serial was 7 and
// is now 8, what was invalidated after BeginPaint stays due; if it is still 7, all marks are
// dropped, even after a handler that only called ValidateRect.
void ValidateIfUnpainted(HWND hwnd, unsigned serialBefore) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->paintSerial != serialBefore)
        return;
    w->update = Region();
    w->ncDirty = false;
    w->erase = false;
    w->eraseFailed = false;
    w->internalPaint = false;
}

Region VisibleRegion(HWND hwnd, bool clientOnly, bool clipChildren) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return Region();
    return VisibleInTop(w, clientOnly, clipChildren);
}

namespace {

// System colour brushes belong to the system and are not deleted here.
void FillColor(HDC hdc, const RECT& r, int color) {
    FillRect(hdc, &r, GetSysColorBrush(color));
}

// A two-colour edge one pixel wide: light on the top and left, dark on the bottom and right.
void Edge(HDC hdc, const RECT& r, int light, int dark) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The light strips stop one pixel short, so the top-right and bottom-left corners are dark. In
    // a rectangle 10 wide, the light top strip covers columns 0 to 8 and the dark right one column
    // 9.
    FillColor(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, light);
    FillColor(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, light);
    FillColor(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
    FillColor(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
}

} // namespace

// Copies the window's state under the lock, then paints from the outside in: border, caption,
// client or static edge, scroll bars. After each layer r shrinks to what is left, so the order of
// the blocks decides where each one lands.
void DefaultNcPaint(HWND hwnd) {
    DWORD style, exStyle;
    RECT client;
    SIZE size;
    bool active;
    std::string text;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return;
        style = w->style;
        exStyle = w->exStyle;
        client = ClientInWindow(w);
        size = WindowSize(w);
        active = w->ncActive;
        text = w->text;
    }
    if (style & WS_MINIMIZE)
        return;
    HDC hdc = GetWindowDC(hwnd);
    if (!hdc)
        return;
    // The frame only: the client area is the window's own.
    ExcludeClipRect(hdc, client.left, client.top, client.right, client.bottom);
    RECT r{0, 0, size.cx, size.cy};
    const int b = BorderWidth(style, exStyle);
    if (b >= 3) {
        Edge(hdc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
        InflateRect(&r, -1, -1);
        Edge(hdc, r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
        InflateRect(&r, -1, -1);
        // The two edges above took two pixels, and the rest of the border is filled ring by ring.
        // With b = 4 the loop runs for 2 and 3, leaving r four pixels inside the window.
        for (int i = 2; i < b; ++i) {
            Edge(hdc, r, COLOR_BTNFACE, COLOR_BTNFACE);
            InflateRect(&r, -1, -1);
        }
    } else if (b == 1) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&r, -1, -1);
    }
    const int cap = CaptionHeight(style, exStyle);
    if (cap > 0) {
        // The caption's last row is a separator in the face colour. With cap = 19 the bar is 18
        // rows high and the separator one.
        const RECT bar{r.left, r.top, r.right, r.top + cap - 1};
        FillColor(hdc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        FillColor(hdc, RECT{r.left, r.top + cap - 1, r.right, r.top + cap}, COLOR_BTNFACE);
        if (!text.empty()) {
            HGDIOBJ oldFont = SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            RECT tr{bar.left + 4, bar.top, bar.right - 4, bar.bottom};
            DrawText(hdc, text.c_str(), -1, &tr,
                     DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
            SelectObject(hdc, oldFont);
        }
        r.top += cap;
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        Edge(hdc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
        InflateRect(&r, -1, -1);
        Edge(hdc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
        InflateRect(&r, -1, -1);
    }
    if (exStyle & WS_EX_STATICEDGE)
        Edge(hdc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    PaintScrollBars(hwnd, hdc);
    ReleaseDC(hwnd, hdc);
}

// Returns 0 when there is no class, brush or DC, which makes BeginPaint report that the background
// still has to be painted. The whole client area is filled, and the DC's clip holds that to the
// area being erased.
LRESULT DefaultEraseBackground(HWND hwnd, HDC hdc) {
    HBRUSH brush = nullptr;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || !w->cls)
            return 0;
        brush = BackgroundBrush(w->cls->background);
    }
    if (!brush || !hdc)
        return 0;
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, brush);
    return 1;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    const UINT flags = RDW_INVALIDATE | (erase ? RDW_ERASE : 0);
    // A null window means every top-level window, whole, with frame and children; the rectangle is
    // not used. Handles are collected first because Invalidate takes the lock itself.
    if (!hwnd) {
        std::vector<HWND> tops;
        {
            Lock lk(Mutex());
            for (Wnd* w : Desktop()->children)
                tops.push_back(w->handle);
        }
        for (HWND h : tops)
            Invalidate(h, nullptr, flags | RDW_FRAME | RDW_ALLCHILDREN);
        return 1;
    }
    if (!IsWindow(hwnd))
        return 0;
    if (rect) {
        const Region r(*rect);
        Invalidate(hwnd, &r, flags);
    } else {
        Invalidate(hwnd, nullptr, flags);
    }
    return 1;
}

// The region is only read during the call and stays the caller's.
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    if (!IsWindow(hwnd))
        return 0;
    Invalidate(hwnd, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
    return 1;
}

// RDW_NOCHILDREN leaves the children's own update regions as they are, and the window's frame mark
// stays too.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    if (!IsWindow(hwnd))
        return 0;
    if (rect) {
        const Region r(*rect);
        Invalidate(hwnd, &r, RDW_VALIDATE | RDW_NOCHILDREN);
    } else {
        Invalidate(hwnd, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    }
    return 1;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
    if (!IsWindow(hwnd))
        return 0;
    Invalidate(hwnd, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
    return 1;
}

// A null window applies the call to each top-level window, reading the area in that window's own
// client coordinates. A region wins over a rectangle when both are given.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
    if (!hwnd) {
        std::vector<HWND> tops;
        {
            Lock lk(Mutex());
            for (Wnd* w : Desktop()->children)
                tops.push_back(w->handle);
        }
        for (HWND h : tops)
            RedrawWindow(h, rect, rgn, flags);
        return 1;
    }
    if (!IsWindow(hwnd))
        return 0;
    std::optional<Region> area;
    if (rgn)
        area = *rgn;
    else if (rect)
        area = Region(*rect);
    Invalidate(hwnd, area ? &*area : nullptr, flags);
    if (flags & (RDW_ERASENOW | RDW_UPDATENOW)) {
        std::vector<HWND> list{hwnd};
        // The same test as in InvalidateLocked; the two have to agree, or invalidated children
        // would not be painted at once.
        const bool children =
            (flags & RDW_ALLCHILDREN) ||
            (!(flags & RDW_NOCHILDREN) && !(GetWindowLong(hwnd, GWL_STYLE) & WS_CLIPCHILDREN));
        if (children) {
            Lock lk(Mutex());
            std::vector<Wnd*> work;
            // Lists all descendants, parents before their children, because a parent's background
            // has to be drawn first. Pushing in reverse keeps sibling order: with children A
            // (holding A1) and B, the stack starts as B, A and the list becomes window, A, A1, B.
            if (Wnd* w = Find(hwnd))
                work.assign(w->children.rbegin(), w->children.rend());
            while (!work.empty()) {
                Wnd* x = work.back();
                work.pop_back();
                list.push_back(x->handle);
                for (auto it = x->children.rbegin(); it != x->children.rend(); ++it)
                    work.push_back(*it);
            }
        }
        // The list holds handles, not pointers, since the messages sent here may destroy windows
        // further down.
        for (HWND h : list) {
            EraseNow(h);
            if (flags & RDW_UPDATENOW)
                UpdateWindow(h);
        }
    }
    return 1;
}

// Paints only on the window's own thread and returns 0 on another. The serial taken before
// WM_PAINT tells ValidateIfUnpainted whether the handler called BeginPaint.
BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd))
        return 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (w->thread != sys::CurrentThreadId())
            return 0;
    }
    if (NeedsPaint(hwnd)) {
        const unsigned serial = PaintSerial(hwnd);
        {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                w->internalPaint = false;
        }
        SendMessage(hwnd, WM_PAINT, 0, 0);
        ValidateIfUnpainted(hwnd, serial);
    }
    return 1;
}

// EraseNow sends messages, so it runs before the lock is taken. Reading the update region does not
// validate it: WM_PAINT stays due.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    if (!IsWindow(hwnd))
        return 0;
    if (erase)
        EraseNow(hwnd);
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return 0;
    const RECT box = w->update.Box();
    if (rect)
        *rect = box;
    return !w->update.IsEmpty();
}

// The caller's region receives a copy, and the result is its complexity, or ERROR without a window
// or a region.
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
    if (!IsWindow(hwnd) || !rgn)
        return ERROR;
    if (erase)
        EraseNow(hwnd);
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w)
        return ERROR;
    *rgn = w->update;
    return rgn->Complexity();
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!ps)
        return nullptr;
    bool nc = false, erase = false, eraseFailed = false, clipChildren = false;
    Region update;
    RECT cr{};
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote || w->thread != sys::CurrentThreadId())
            return nullptr;
        cr = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        // The window may have shrunk since the area was invalidated.
        update = w->update.Intersect(Region(cr));
        nc = w->ncDirty;
        erase = w->erase;
        eraseFailed = w->eraseFailed;
        clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
        // Everything pending is taken over and cleared in one go under the lock. What is
        // invalidated from here on, even by the handlers called below, belongs to the next paint.
        w->update = Region();
        w->ncDirty = false;
        w->erase = false;
        w->eraseFailed = false;
        w->internalPaint = false;
        ++w->paintSerial;
    }
    if (nc)
        SendMessage(hwnd, WM_NCPAINT, 1, 0);
    HDC hdc = MakeDC(hwnd, false, &update, clipChildren);
    // A failed erase from an earlier EraseNow is still reported, unless a new WM_ERASEBKGND is due
    // now; then its result counts instead.
    bool notErased = eraseFailed;
    if (erase)
        notErased = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    ps->hdc = hdc;
    ps->fErase = notErased ? 1 : 0;
    // The box of the update region alone. The DC's clip may be smaller, as covered parts are cut
    // from it.
    ps->rcPaint = update.Box();
    ps->fRestore = 0;
    ps->fIncUpdate = 0;
    return hdc;
}

// Releasing the DC is what presents the painting, so a BeginPaint without EndPaint leaves it
// undelivered.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc)
        return 0;
    ReleaseDC(hwnd, ps->hdc);
    return 1;
}

HDC GetDC(HWND hwnd) {
    bool clipChildren = false;
    if (hwnd) {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return nullptr;
        clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
    }
    return MakeDC(hwnd, false, nullptr, clipChildren);
}

HDC GetWindowDC(HWND hwnd) {
    bool clipChildren = false;
    if (hwnd) {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return nullptr;
        clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
    }
    return MakeDC(hwnd, true, nullptr, clipChildren);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    const bool whole = (flags & DCX_WINDOW) != 0;
    std::optional<Region> extra;
    bool clipChildren = (flags & DCX_CLIPCHILDREN) != 0;
    if (hwnd) {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return nullptr;
        clipChildren = clipChildren || (w->style & WS_CLIPCHILDREN);
        // The handle value 1 means the whole window and is not a pointer, so it must not be
        // dereferenced.
        const bool real = clip && reinterpret_cast<uintptr_t>(clip) > 1;
        if (real && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
            // From screen to device coordinates: for a window whose origin is at (100,200), the
            // screen point (110,220) becomes (10,20).
            const POINT o = whole ? ScreenOrigin(w) : ClientOriginScreen(w);
            Region r = *clip;
            r.Offset(-o.x, -o.y);
            if (flags & DCX_INTERSECTRGN) {
                extra = r;
            } else {
                // MakeDC can only intersect, so excluding r becomes keeping the rest of a box
                // larger than the window. For 100x50 the box is -100,-50,200,100, which covers the
                // window whether the origin is its corner or that of its client area.
                const SIZE s = WindowSize(w);
                extra = Region(RECT{-s.cx, -s.cy, 2 * s.cx, 2 * s.cy}).Subtract(r);
            }
        }
    }
    return MakeDC(hwnd, whole, extra ? &*extra : nullptr, clipChildren);
}

// The window argument is not used; the map knows the DC. Its entry is removed first, so releasing
// the same DC again returns 0.
int ReleaseDC(HWND, HDC hdc) {
    DcInfo info;
    {
        Lock lk(Mutex());
        auto it = Dcs().find(hdc);
        if (it == Dcs().end())
            return 0;
        info = it->second;
        Dcs().erase(it);
    }
    // What was really drawn is not tracked, so the box of the clip is presented. It has to be read
    // before DeleteDC, and the origin brings it to surface coordinates: 0,0,100,50 with origin
    // (14,33) becomes 14,33,114,83.
    RECT changed = hdc->Clip().Box();
    const POINT o = hdc->Origin();
    OffsetRect(&changed, o.x, o.y);
    DeleteDC(hdc);
    if (!IsRectEmpty(&changed) && info.top)
        CurrentBackend().Present(info.top, changed);
    return 1;
}

HWND WindowFromDC(HDC hdc) {
    Lock lk(Mutex());
    auto it = Dcs().find(hdc);
    return it == Dcs().end() ? nullptr : it->second.hwnd;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
    std::optional<Region> old;
    HWND parent = nullptr;
    bool top = false, visible = false;
    RECT rect{};
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        old = w->region;
        // The window keeps a copy, which is why the handle can be deleted below. When the call
        // fails above, the handle stays the caller's.
        if (rgn)
            w->region = *rgn;
        else
            w->region.reset();
        top = IsTop(w);
        parent = w->parent->handle;
        visible = Visible(w);
        rect = w->rect;
    }
    if (rgn)
        DeleteObject(rgn);
    if (visible && redraw) {
        InvalidateAll(hwnd);
        if (!top) {
            // What the old shape covered and the new one does not shows the parent again.
            const SIZE s{rect.right - rect.left, rect.bottom - rect.top};
            // No region means the full rectangle. If a 100 pixel wide child at left 30 is cut to
            // its left half, columns 50 to 100 are gone, which are 80 to 130 in the parent's
            // client area.
            Region before = old ? *old : Region(RECT{0, 0, s.cx, s.cy});
            Region after;
            {
                Lock lk(Mutex());
                if (Wnd* w = Find(hwnd))
                    after = w->region ? *w->region : Region(RECT{0, 0, s.cx, s.cy});
            }
            Region gone = before.Subtract(after);
            gone.Offset(rect.left, rect.top);
            if (!gone.IsEmpty())
                Invalidate(parent, &gone, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        }
    }
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE |
                     (redraw ? 0 : SWP_NOREDRAW));
    // A child's shape takes effect through the clip of its DCs; a top-level window's shape
    // concerns the backend.
    if (top)
        CurrentBackend().WindowChanged(hwnd);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || !rgn || !w->region)
        return ERROR;
    *rgn = *w->region;
    return rgn->Complexity();
}

int GetWindowRgnBox(HWND hwnd, RECT* rect) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || !rect || !w->region)
        return ERROR;
    *rect = w->region->Box();
    return w->region->Complexity();
}

// Needs a top-level window that already has WS_EX_LAYERED. The values are only stored here, and
// flag bits other than the two known ones are dropped; the backend is told once the lock is
// released.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->remote || !IsTop(w) || !(w->exStyle & WS_EX_LAYERED))
            return 0;
        w->layeredKey = key;
        w->layeredAlpha = alpha;
        w->layeredFlags = flags & (LWA_COLORKEY | LWA_ALPHA);
    }
    CurrentBackend().WindowChanged(hwnd);
    return 1;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !(w->exStyle & WS_EX_LAYERED))
        return 0;
    if (key)
        *key = w->layeredKey;
    if (alpha)
        *alpha = w->layeredAlpha;
    if (flags)
        *flags = w->layeredFlags;
    return 1;
}

} // namespace win
