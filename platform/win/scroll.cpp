/*
 * Keeps the range, page and position of a window's two standard scroll bars, draws the bars and
 * turns mouse presses on them into scroll messages. The state lives in the window record and is
 * reached under the shared mutex, while messages and frame updates go out after the lock is
 * dropped. Setters store values, clamp them and then redraw or re-lay out the frame. Painting,
 * hit-testing and accessibility reports all take their measurements from one geometry routine, so
 * they agree on where the thumb is. A drag keeps its own track position beside the stored one; the
 * window's handler has to set the new position itself.
 */
#include "platform/win/scroll.h"

#include "platform/core/clock.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/rect.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <algorithm>

namespace win {

using namespace detail;

namespace {

constexpr UINT SBM_GETSCROLLBARINFO = 0x00EB;
// Least thumb length in pixels, and also the shortest track that gets a thumb.
constexpr int kMinThumb = 8;

// Returns null for anything but the two standard bars, so callers check the bar or its style bit
// before dereferencing.
ScrollBar* BarOf(Wnd* w, int bar) {
    if (bar == SB_VERT)
        return &w->vscroll;
    if (bar == SB_HORZ)
        return &w->hscroll;
    return nullptr;
}

// Every value other than SB_VERT counts as horizontal; callers rule out others first.
DWORD StyleBit(int bar) {
    return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// The range shows more than a page: the bar has something to do.
bool Scrollable(const ScrollBar& sb) {
    // Both ends of the range are inclusive, so 0 to 99 holds 100 positions: a page of 99 can still
    // scroll by one, a page of 100 cannot. The 64-bit subtraction keeps a very wide range from
    // overflowing.
    return sb.page == 0 ? sb.max > sb.min
                        : static_cast<int64_t>(sb.page) <= static_cast<int64_t>(sb.max) - sb.min;
}

// Highest position that still shows a full page. With a range of 0 to 99 and a page of 10 it is 99
// - 9 = 90; with a page of 0 or 1 it is the maximum itself.
int MaxPos(const ScrollBar& sb) {
    return std::max(sb.min, sb.max - std::max<int>(static_cast<int>(sb.page) - 1, 0));
}

void RedrawFrame(HWND hwnd) {
    if (IsWindowVisible(hwnd))
        RedrawWindow(hwnd, nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN | RDW_ERASENOW);
}

// Has the window's frame worked out anew without moving, sizing, reordering or activating it.
// Needed whenever a scroll bar style bit flips, since the bar takes its room from the client area.
void FrameChanged(HWND hwnd) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Stores the parts chosen by fMask and returns the position after clamping, which may differ from
// the one asked for. Range, page and position are applied in that order because each limits the
// next.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw) {
    if (!si || (bar != SB_VERT && bar != SB_HORZ))
        return 0;
    int pos;
    bool styleChange = false;
    bool visible = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        // The root and windows of other processes keep no scroll state here.
        if (!w || w->isRoot || w->remote)
            return 0;
        ScrollBar& sb = *BarOf(w, bar);
        if (si->fMask & SIF_RANGE) {
            sb.min = si->nMin;
            // A reversed range collapses to the single value nMin, which keeps min <= max for the
            // clamp below.
            sb.max = std::max(si->nMax, si->nMin);
        }
        if (si->fMask & SIF_PAGE)
            sb.page = si->nPage;
        // A page never exceeds the range. With 0 to 99 and a page of 500 it becomes 100, which
        // leaves 0 as the only position.
        if (sb.page > static_cast<UINT>(static_cast<int64_t>(sb.max) - sb.min + 1))
            sb.page = static_cast<UINT>(static_cast<int64_t>(sb.max) - sb.min + 1);
        if (si->fMask & SIF_POS)
            sb.pos = si->nPos;
        // Done even when only the range or page changed, so shrinking the range pulls an old
        // position back inside it.
        sb.pos = std::clamp(sb.pos, sb.min, MaxPos(sb));
        pos = sb.pos;
        // A change of position alone never shows or hides the bar.
        if (si->fMask & (SIF_RANGE | SIF_PAGE)) {
            // A bar with nothing to scroll goes, unless a disabled bar is asked for.
            const bool want = Scrollable(sb) || (si->fMask & SIF_DISABLENOSCROLL);
            const bool has = (w->style & StyleBit(bar)) != 0;
            if (want != has) {
                // The two differ here, so flipping the bit gives the wanted state.
                w->style ^= StyleBit(bar);
                styleChange = true;
            }
        }
        visible = (w->style & StyleBit(bar)) != 0;
    }
    // Runs outside the lock because it can call into window procedures. It ignores the redraw
    // flag, as the client area changes size along with the bar.
    if (styleChange)
        FrameChanged(hwnd);
    else if (redraw && visible)
        RedrawFrame(hwnd);
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
    if (!si || (bar != SB_VERT && bar != SB_HORZ))
        return 0;
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return 0;
    const ScrollBar& sb = *BarOf(w, bar);
    if (si->fMask & SIF_RANGE) {
        si->nMin = sb.min;
        si->nMax = sb.max;
    }
    if (si->fMask & SIF_PAGE)
        si->nPage = sb.page;
    if (si->fMask & SIF_POS)
        si->nPos = sb.pos;
    // During a thumb drag this is the dragged position in full, whereas the scroll messages carry
    // only its low 16 bits.
    if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = sb.tracking ? sb.trackPos : sb.pos;
    return 1;
}

// Returns the position from before the call, so it is read first; SetScrollInfo would give the new
// one.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    const int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

// Can show or hide the bar and move the position, as any range change in SetScrollInfo does. The
// result tells only whether the window exists.
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = min;
    si.nMax = max;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(hwnd, bar, &si))
        return 0;
    if (min)
        *min = si.nMin;
    if (max)
        *max = si.nMax;
    return 1;
}

// Changes only the style bits; range, page and position stay as they were. A later range or page
// change in SetScrollInfo decides the visibility again.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    const DWORD bits = bar == SB_BOTH   ? (WS_VSCROLL | WS_HSCROLL)
                       : bar == SB_VERT ? WS_VSCROLL
                       : bar == SB_HORZ ? WS_HSCROLL
                                        : 0;
    if (!bits)
        return 0;
    bool change = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
        change = style != w->style;
        w->style = style;
    }
    if (change)
        FrameChanged(hwnd);
    return 1;
}

// Disabling both arrows disables the whole bar: the geometry then reports it as not enabled and
// without a thumb.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        if (bar == SB_VERT || bar == SB_BOTH)
            w->vscroll.disabledArrows = arrows & ESB_DISABLE_BOTH;
        if (bar == SB_HORZ || bar == SB_BOTH)
            w->hscroll.disabledArrows = arrows & ESB_DISABLE_BOTH;
    }
    RedrawFrame(hwnd);
    return 1;
}

namespace detail {

// Measures a visible bar in window coordinates, with the arrow and thumb offsets counted from the
// bar's own start. False means there is no bar to draw or hit. Equal thumbTop and thumbBottom mean
// a bar without a thumb.
bool GetScrollGeometry(HWND hwnd, int bar, ScrollGeometry* g) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote || !(w->style & StyleBit(bar)) || (w->style & WS_MINIMIZE))
        return false;
    const ScrollBar& sb = *BarOf(w, bar);
    const RECT c = ClientInWindow(w);
    const SIZE size = WindowSize(w);
    const bool vert = bar == SB_VERT;
    const int thick = GetSystemMetrics(vert ? SM_CXVSCROLL : SM_CYHSCROLL);
    if (vert) {
        const bool leftSide = (w->exStyle & WS_EX_LEFTSCROLLBAR) != 0;
        g->bar = leftSide ? RECT{c.left - thick, c.top, c.left, c.bottom}
                          : RECT{c.right, c.top, c.right + thick, c.bottom};
        // A window too small to hold the bar beside its client area has none, even with the style
        // bit set.
        if (g->bar.left < 0 || g->bar.right > size.cx)
            return false;
    } else {
        g->bar = RECT{c.left, c.bottom, c.right, c.bottom + thick};
        if (g->bar.bottom > size.cy)
            return false;
    }
    const int length = vert ? g->bar.bottom - g->bar.top : g->bar.right - g->bar.left;
    // On a short bar the arrows share the length: 20 pixels give two arrows of at most 10 and no
    // track.
    g->arrow = std::min(GetSystemMetrics(vert ? SM_CYVSCROLL : SM_CXHSCROLL), length / 2);
    g->enabled =
        Scrollable(sb) && sb.disabledArrows != ESB_DISABLE_BOTH && !(w->style & WS_DISABLED);
    g->thumbTop = g->thumbBottom = 0;
    const int track = length - 2 * g->arrow;
    // The bar is still drawn with its arrows. Leaving here also guarantees track >= kMinThumb,
    // which the clamp below needs.
    if (!g->enabled || track < kMinThumb)
        return true;
    const int64_t range = static_cast<int64_t>(sb.max) - sb.min + 1;
    // The thumb takes the page's share of the track. For a 200-pixel bar with 16-pixel arrows the
    // track is 168, so a page of 10 in 0 to 99 gives 168 * 10 / 100 = 16. Without a page the
    // system's thumb size is used.
    int thumb = sb.page ? static_cast<int>(track * static_cast<int64_t>(sb.page) / range)
                        : GetSystemMetrics(vert ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::clamp(thumb, kMinThumb, track);
    const int span = MaxPos(sb) - sb.min;
    // While dragging, the thumb follows the pointer even if the window has not stored the new
    // position.
    const int pos = sb.tracking ? sb.trackPos : sb.pos;
    // Maps the position onto the room the thumb can travel. In the same example position 45 of 90
    // gives 16 + 152 * 45 / 90 = 92, so the thumb spans 92 to 108.
    const int start =
        g->arrow +
        (span > 0 ? static_cast<int>(static_cast<int64_t>(track - thumb) * (pos - sb.min) / span)
                  : 0);
    g->thumbTop = start;
    g->thumbBottom = start + thumb;
    return true;
}

// The inverse of the thumb placement above: turns a thumb start, counted from the bar's start,
// into a position. Without a thumb it falls back to the stored position.
int ScrollPosFromThumb(HWND hwnd, int bar, int thumbStart) {
    ScrollGeometry g;
    if (!GetScrollGeometry(hwnd, bar, &g) || g.thumbBottom == g.thumbTop)
        return GetScrollPos(hwnd, bar);
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    const ScrollBar& sb = *BarOf(w, bar);
    const bool vert = bar == SB_VERT;
    const int length = vert ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
    const int room = length - 2 * g.arrow - (g.thumbBottom - g.thumbTop);
    const int span = MaxPos(sb) - sb.min;
    if (room <= 0 || span <= 0)
        return sb.min;
    const int offset = std::clamp(thumbStart - g.arrow, 0, room);
    // Adding half the room rounds to the nearest position. With a room of 152 and a span of 90,
    // offset 76 gives 45 and offset 77 gives 46.
    return sb.min + static_cast<int>((static_cast<int64_t>(offset) * span + room / 2) / room);
}

namespace {

void Fill(HDC hdc, const RECT& r, int color) {
    FillRect(hdc, &r, GetSysColorBrush(color));
}

// Draws from the face outwards in, later fills covering earlier ones, so the dark right and bottom
// edges own the corners they share with the light ones.
void RaisedBox(HDC hdc, const RECT& r) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    Fill(hdc, r, COLOR_BTNFACE);
    Fill(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, COLOR_3DLIGHT);
    Fill(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, COLOR_3DLIGHT);
    Fill(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_3DDKSHADOW);
    Fill(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_3DDKSHADOW);
    Fill(hdc, RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
    Fill(hdc, RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
}

// A small triangle pointing up (0), down (1), left (2) or right (3).
void Arrow(HDC hdc, const RECT& r, int dir, bool enabled) {
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    const int color = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    // Four one-pixel strips, 1, 3, 5 and 7 pixels long from the tip to the base.
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
        case 0:
            Fill(hdc, RECT{cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i}, color);
            break;
        case 1:
            Fill(hdc, RECT{cx - i, cy + 1 - i, cx + i + 1, cy + 2 - i}, color);
            break;
        case 2:
            Fill(hdc, RECT{cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1}, color);
            break;
        default:
            Fill(hdc, RECT{cx + 1 - i, cy - i, cx + 2 - i, cy + i + 1}, color);
            break;
        }
    }
}

} // namespace

// Expects a device context whose origin is the window's top left corner, not the client area's.
void PaintScrollBars(HWND hwnd, HDC hdc) {
    ScrollGeometry v, h;
    const bool hasV = GetScrollGeometry(hwnd, SB_VERT, &v);
    const bool hasH = GetScrollGeometry(hwnd, SB_HORZ, &h);
    for (int bar : {SB_VERT, SB_HORZ}) {
        const ScrollGeometry& g = bar == SB_VERT ? v : h;
        if (!(bar == SB_VERT ? hasV : hasH))
            continue;
        const bool vert = bar == SB_VERT;
        const RECT& b = g.bar;
        RECT first = vert ? RECT{b.left, b.top, b.right, b.top + g.arrow}
                          : RECT{b.left, b.top, b.left + g.arrow, b.bottom};
        RECT last = vert ? RECT{b.left, b.bottom - g.arrow, b.right, b.bottom}
                         : RECT{b.right - g.arrow, b.top, b.right, b.bottom};
        RECT track = vert ? RECT{b.left, first.bottom, b.right, last.top}
                          : RECT{first.right, b.top, last.left, b.bottom};
        Fill(hdc, track, COLOR_SCROLLBAR);
        RaisedBox(hdc, first);
        RaisedBox(hdc, last);
        Arrow(hdc, first, vert ? 0 : 2, g.enabled);
        Arrow(hdc, last, vert ? 1 : 3, g.enabled);
        if (g.thumbBottom > g.thumbTop) {
            const RECT thumb =
                vert ? RECT{b.left, b.top + g.thumbTop, b.right, b.top + g.thumbBottom}
                     : RECT{b.left + g.thumbTop, b.top, b.left + g.thumbBottom, b.bottom};
            RaisedBox(hdc, thumb);
        }
    }
    // The square where the two bars meet belongs to neither, so it is filled here.
    if (hasV && hasH)
        Fill(hdc, RECT{v.bar.left, h.bar.top, v.bar.right, h.bar.bottom}, COLOR_BTNFACE);
}

// Runs its own message loop from the press until the button is released, the capture is lost, the
// window is gone or the thread is told to quit. Handlers run inside it and may destroy the window,
// hence the repeated IsWindow checks.
void TrackScrollBar(HWND hwnd, int bar, POINT screen) {
    ScrollGeometry g;
    if (!GetScrollGeometry(hwnd, bar, &g) || !g.enabled)
        return;
    const bool vert = bar == SB_VERT;
    const UINT msg = vert ? WM_VSCROLL : WM_HSCROLL;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    // Turns a screen point into a distance along the bar, comparable with the geometry's offsets.
    auto along = [&](POINT s) {
        return vert ? s.y - wr.top - g.bar.top : s.x - wr.left - g.bar.left;
    };
    const int length = vert ? g.bar.bottom - g.bar.top : g.bar.right - g.bar.left;
    const int at = along(screen);
    enum { Line, Page, Thumb } kind;
    WORD code = 0;
    if (at < g.arrow) {
        kind = Line;
        code = SB_LINEUP;
    } else if (at >= length - g.arrow) {
        kind = Line;
        code = SB_LINEDOWN;
    } else if (g.thumbBottom > g.thumbTop && at >= g.thumbTop && at < g.thumbBottom) {
        kind = Thumb;
    } else {
        kind = Page;
        code = at < g.thumbTop ? SB_PAGEUP : SB_PAGEDOWN;
    }
    // Distance from the thumb's start to the grab point, kept so the thumb does not jump. A press
    // at 100 on a thumb starting at 92 gives 8, so moving to 110 puts the start at 102.
    const int dragOffset = at - g.thumbTop;
    POINT pointer = screen;
    auto setTracking = [&](bool on, int pos) {
        Lock lk(Mutex());
        // Looked up again each time, since a handler may have destroyed the window.
        if (Wnd* w = Find(hwnd)) {
            ScrollBar& sb = bar == SB_VERT ? w->vscroll : w->hscroll;
            sb.tracking = on;
            sb.trackPos = pos;
        }
    };
    // Paging goes on while the pointer stays beyond the thumb.
    auto step = [&] {
        if (kind == Page) {
            // Measured afresh because each page step can move the thumb. Once it reaches the
            // pointer, paging pauses, and it resumes if the pointer moves further on. Arrow
            // presses repeat wherever the pointer is.
            ScrollGeometry now;
            if (!GetScrollGeometry(hwnd, bar, &now))
                return;
            const int p = along(pointer);
            if ((code == SB_PAGEUP && p >= now.thumbTop) ||
                (code == SB_PAGEDOWN && p < now.thumbBottom))
                return;
        }
        SendMessage(hwnd, msg, MAKEWPARAM(code, 0), 0);
    };

    SetCapture(hwnd);
    int lastPos = GetScrollPos(hwnd, bar);
    if (kind == Thumb)
        setTracking(true, lastPos);
    else
        step();
    // The first repeat waits 400 ms so that a short click gives one step; later ones follow every
    // 50 ms.
    int64_t nextRepeat = sys::TickCount64() + 400;
    for (;;) {
        if (!IsWindow(hwnd) || GetCapture() != hwnd)
            break;
        MSG m;
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // The key state follows the physical buttons, so with swapped buttons the primary one
            // is the right.
            const bool primaryDown =
                GetAsyncKeyState(SwappedButtons() ? VK_RBUTTON : VK_LBUTTON) < 0;
            // Ends the loop when the button is up and no input is waiting, in case its release
            // never arrives here as a message.
            if (!InputPending() && !primaryDown)
                break;
            if (kind != Thumb && sys::TickCount64() >= nextRepeat) {
                step();
                // Counted from after the step, so a slow handler does not cause a burst of
                // repeats.
                nextRepeat = sys::TickCount64() + 50;
                continue;
            }
            // A drag has nothing to repeat and so passes no deadline.
            sys::ThreadQueue::Current().WaitForWork(kind == Thumb ? std::nullopt
                                                                  : std::optional(nextRepeat));
            continue;
        }
        if (m.message == WM_QUIT) {
            // Posted again so that the caller's message loop sees the quit too.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.hwnd == hwnd && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
            // The signed macros matter: with the capture held, the pointer can be left of or above
            // the client area, giving negative coordinates.
            pointer = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            ClientToScreen(hwnd, &pointer);
            if (kind == Thumb) {
                const int pos = ScrollPosFromThumb(hwnd, bar, along(pointer) - dragOffset);
                if (pos != lastPos) {
                    lastPos = pos;
                    // Set before the message goes out, so a handler asking for SIF_TRACKPOS gets
                    // this position.
                    setTracking(true, pos);
                    SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
                    RedrawFrame(hwnd);
                }
            }
            if (m.message == WM_LBUTTONUP)
                break;
            continue;
        }
        // Other mouse messages are dropped during tracking, while the rest, such as timers and
        // painting, is dispatched as usual.
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (kind == Thumb && IsWindow(hwnd)) {
        // Sent while tracking is still on, so the handler can read the final position in full.
        // Afterwards the thumb goes back to the stored position, wherever the handler left it.
        SendMessage(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, lastPos), 0);
        setTracking(false, lastPos);
    }
    if (IsWindow(hwnd))
        SendMessage(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    // A handler may have moved the capture elsewhere, and that one is left alone.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (IsWindow(hwnd))
        RedrawFrame(hwnd);
}

} // namespace detail

// Answers for the standard bars from their geometry and passes OBJID_CLIENT on to the window,
// which then is a scroll bar control itself. A missing bar still succeeds, marked invisible.
BOOL GetScrollBarInfo(HWND hwnd, LONG object, SCROLLBARINFO* info) {
    if (!info || info->cbSize != sizeof(SCROLLBARINFO) || !IsWindow(hwnd))
        return 0;
    if (object == OBJID_CLIENT)
        return SendMessage(hwnd, SBM_GETSCROLLBARINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
    if (object != OBJID_VSCROLL && object != OBJID_HSCROLL)
        return 0;
    const int bar = object == OBJID_VSCROLL ? SB_VERT : SB_HORZ;
    // Saved because the reset below clears it.
    const DWORD cb = info->cbSize;
    *info = SCROLLBARINFO{};
    info->cbSize = cb;
    ScrollGeometry g;
    if (!GetScrollGeometry(hwnd, bar, &g)) {
        info->rgstate[0] = STATE_SYSTEM_INVISIBLE;
        return 1;
    }
    RECT wr;
    GetWindowRect(hwnd, &wr);
    info->rcScrollBar = g.bar;
    // The rectangle is reported in screen coordinates, while the thumb offsets stay relative to
    // the bar.
    OffsetRect(&info->rcScrollBar, wr.left, wr.top);
    info->dxyLineButton = g.arrow;
    info->xyThumbTop = g.thumbTop;
    info->xyThumbBottom = g.thumbBottom;
    UINT arrows = 0;
    bool barUsable = g.enabled;
    {
        Lock lk(Mutex());
        if (Wnd* w = Find(hwnd)) {
            const ScrollBar& sb = bar == SB_VERT ? w->vscroll : w->hscroll;
            arrows = sb.disabledArrows;
            // A disabled window greys its bars, but a bar with a range to scroll is no
            // unavailable bar.
            barUsable = Scrollable(sb) && sb.disabledArrows != ESB_DISABLE_BOTH;
        }
    }
    if (!barUsable) {
        for (DWORD& s : info->rgstate)
            s = STATE_SYSTEM_UNAVAILABLE;
    } else {
        // State 0 is the bar, 1 and 5 are its arrows, 3 is the thumb, and 2 and 4 are the page
        // areas between them.
        if (arrows & ESB_DISABLE_LTUP)
            info->rgstate[1] = STATE_SYSTEM_UNAVAILABLE;
        if (arrows & ESB_DISABLE_RTDN)
            info->rgstate[5] = STATE_SYSTEM_UNAVAILABLE;
    }
    // Added to the thumb's state, so an unusable bar reports it as both unavailable and invisible.
    if (g.thumbBottom == g.thumbTop)
        info->rgstate[3] |= STATE_SYSTEM_INVISIBLE;
    return 1;
}

// The combo box fills the structure itself in answer to the message; only the size and the window
// are checked here.
BOOL GetComboBoxInfo(HWND hwnd, COMBOBOXINFO* info) {
    if (!info || info->cbSize != sizeof(COMBOBOXINFO) || !IsWindow(hwnd))
        return 0;
    return SendMessage(hwnd, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) != 0;
}

} // namespace win
