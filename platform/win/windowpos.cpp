/*
 * Moves, sizes, stacks, shows and hides windows, and works out how much of each the frame leaves
 * for the client area. Placement changes funnel into SetWindowPos, which asks the window through
 * messages, stores the result, marks what to repaint and then reports the change; the default
 * message handlers here answer those same messages. Window records are shared state read and
 * written under Mutex(). The lock is dropped before a message is sent, so code that needs the
 * record afterwards looks the handle up again, since a handler may have destroyed the window.
 */
#include "platform/win/windowpos.h"

#include "platform/gdi/rect.h"
#include "platform/win/backend.h"
#include "platform/win/embed.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

#include <algorithm>

namespace win {

using namespace detail;

namespace detail {

// The first match wins, so widths never add up: a style with both WS_THICKFRAME and WS_BORDER gets
// the thick frame alone. WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without a
// thick frame gets the dialog frame width.
int BorderWidth(DWORD style, DWORD exStyle) {
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (style & WS_BORDER)
        return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

int CaptionHeight(DWORD style, DWORD exStyle) {
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A plain nonzero test would give a caption
    // to a window that has only one of them.
    if ((style & WS_CAPTION) != WS_CAPTION)
        return 0;
    return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

namespace {

// Unlike the border widths, the two edges are summed when both styles are set.
int EdgeWidth(DWORD exStyle) {
    int e = 0;
    if (exStyle & WS_EX_CLIENTEDGE)
        e += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        e += GetSystemMetrics(SM_CXBORDER);
    return e;
}

// The frame without the scroll bars.
RECT PlainInsets(DWORD style, DWORD exStyle) {
    // With a thick frame of 3 and a client edge of 2, b is 5: the left, right and bottom sides
    // take 5 and the top takes 5 plus the caption.
    const int b = BorderWidth(style, exStyle) + EdgeWidth(exStyle);
    return RECT{b, b + CaptionHeight(style, exStyle), b, b};
}

} // namespace

// Scroll bars count here whatever the window's size, because no rectangle is known.
// DefaultNcCalcSize has one and so starts from PlainInsets and decides on each bar itself.
RECT FrameInsets(DWORD style, DWORD exStyle) {
    RECT r = PlainInsets(style, exStyle);
    if (style & WS_VSCROLL)
        ((exStyle & WS_EX_LEFTSCROLLBAR) ? r.left : r.right) += GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        r.bottom += GetSystemMetrics(SM_CYHSCROLL);
    return r;
}

void DefaultNcCalcSize(HWND hwnd, RECT* rect) {
    DWORD style, exStyle;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        style = w->style;
        exStyle = w->exStyle;
    }
    // A minimised window has no client area: the rectangle collapses to its top left corner, and
    // no frame is taken off.
    if (style & WS_MINIMIZE) {
        rect->right = rect->left;
        rect->bottom = rect->top;
        return;
    }
    const RECT in = PlainInsets(style, exStyle);
    // Each side moves inward. With 3 pixels a side and no caption, (10, 20, 210, 120) becomes (13,
    // 23, 207, 117).
    RECT r{rect->left + in.left, rect->top + in.top, rect->right - in.right,
           rect->bottom - in.bottom};
    // Scroll bars take room only where there is room for them.
    if ((style & WS_VSCROLL) && r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL)) {
        if (exStyle & WS_EX_LEFTSCROLLBAR)
            r.left += GetSystemMetrics(SM_CXVSCROLL);
        else
            r.right -= GetSystemMetrics(SM_CXVSCROLL);
    }
    // Height is tested separately from width, so a low, wide window can lose its horizontal bar
    // and still keep the vertical one.
    if ((style & WS_HSCROLL) && r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL))
        r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame would give a negative size. At width 4 with 3 pixels a side,
    // left is 3 and right is 1, so right is raised to 3 and the client area is empty.
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    *rect = r;
}

// A top-level window is measured against the work area, a child against its parent's client area
// with the origin at (0, 0). An unknown handle falls back to the work area with no border.
MINMAXINFO DefaultMinMaxInfo(HWND hwnd) {
    MINMAXINFO mmi;
    DWORD style = 0, exStyle = 0;
    RECT area{};
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (w) {
            style = w->style;
            exStyle = w->exStyle;
            if (!IsTop(w))
                area = RECT{0, 0, w->parent->client.right - w->parent->client.left,
                            w->parent->client.bottom - w->parent->client.top};
        }
        if (!w || IsTop(w))
            area = CurrentBackend().WorkArea();
    }
    const int b = BorderWidth(style, exStyle);
    // The maximised window is larger than the area by its border on each side, so the border falls
    // outside. For an area of 1920 by 1040 at (0, 0) and a border of 3, the size is 1926 by 1046
    // and the position (-3, -3).
    mmi.ptMaxSize = POINT{area.right - area.left + 2 * b, area.bottom - area.top + 2 * b};
    mmi.ptMaxPosition = POINT{area.left - b, area.top - b};
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    return mmi;
}

void DefWindowPosChanging(HWND hwnd, WINDOWPOS* wp) {
    if (wp->flags & SWP_NOSIZE)
        return;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        // Children keep the size they were given. Minimised and maximised windows are left alone
        // too, because their size comes from ChangeState and a minimised one may well be below the
        // tracking minimum.
        if (!w || !IsTop(w) || (w->style & (WS_MINIMIZE | WS_MAXIMIZE)))
            return;
        // A popup without a thick frame may take any size, so small menus or tips are not
        // stretched to the minimum.
        if (!(w->style & WS_THICKFRAME) && (w->style & WS_POPUP))
            return;
    }
    MINMAXINFO mmi = DefaultMinMaxInfo(hwnd);
    // The window may overwrite the defaults in mmi before they are applied.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // std::clamp needs its lower bound not to exceed the upper one, and a handler can break that.
    // The minimum wins: with a minimum of 120 and a maximum of 100, the width becomes 120.
    wp->cx = std::clamp<int>(wp->cx, mmi.ptMinTrackSize.x,
                             std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    wp->cy = std::clamp<int>(wp->cy, mmi.ptMinTrackSize.y,
                             std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
}

namespace {

WPARAM SizeType(DWORD style) {
    // Minimised is tested first and so wins if both bits are set.
    if (style & WS_MINIMIZE)
        return SIZE_MINIMIZED;
    if (style & WS_MAXIMIZE)
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

} // namespace

// The rectangle comes from the window record, not from wp; wp only supplies the two flags that
// SetWindowPos computed. The client rectangle is relative to the parent's client area, and
// MAKELPARAM keeps the low 16 bits of each value.
void DefWindowPosChanged(HWND hwnd, const WINDOWPOS* wp) {
    RECT client{};
    DWORD style = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        client = w->client;
        style = w->style;
    }
    if (!(wp->flags & SWP_NOCLIENTMOVE))
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    if (!(wp->flags & SWP_NOCLIENTSIZE))
        SendMessage(hwnd, WM_SIZE, SizeType(style),
                    MAKELPARAM(client.right - client.left, client.bottom - client.top));
}

// Here both messages go out unconditionally and WM_SIZE comes first, the reverse of
// DefWindowPosChanged.
void SendSizeAndMove(HWND hwnd) {
    RECT client{};
    DWORD style = 0;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        client = w->client;
        style = w->style;
    }
    SendMessage(hwnd, WM_SIZE, SizeType(style),
                MAKELPARAM(client.right - client.left, client.bottom - client.top));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
}

} // namespace detail

namespace {

// The top of a top-level window's band: topmost windows above all others.
std::vector<Wnd*>::iterator BandTop(std::vector<Wnd*>& sib, bool topmost) {
    if (topmost)
        return sib.begin();
    // The front of the list is the top of the Z order. If every sibling is topmost this is end(),
    // and inserting there appends.
    return std::find_if(sib.begin(), sib.end(),
                        [](Wnd* s) { return !(s->exStyle & WS_EX_TOPMOST); });
}

// Places w among its siblings; true when the order changed.
bool Restack(Wnd* w, HWND after) {
    // The caller must hold the lock, as this edits the parent's child list in place. The copy
    // serves both to undo the removal and to tell whether the order changed.
    auto& sib = w->parent->children;
    const std::vector<Wnd*> before = sib;
    const bool top = IsTop(w);
    sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
    if (after == HWND_TOPMOST) {
        // A child goes to the front as well, but only top-level windows carry the topmost style.
        if (top)
            w->exStyle |= WS_EX_TOPMOST;
        sib.insert(sib.begin(), w);
    } else if (after == HWND_NOTOPMOST) {
        if (top && (w->exStyle & WS_EX_TOPMOST)) {
            w->exStyle &= ~WS_EX_TOPMOST;
            sib.insert(BandTop(sib, false), w);
        } else {
            // Not in the topmost band: it stays where it was.
            sib = before;
        }
    } else if (after == HWND_BOTTOM) {
        // Going to the bottom also leaves the topmost band; otherwise a topmost window would sit
        // below ordinary ones.
        if (top)
            w->exStyle &= ~WS_EX_TOPMOST;
        sib.push_back(w);
    } else if (after == HWND_TOP) {
        sib.insert(top ? BandTop(sib, (w->exStyle & WS_EX_TOPMOST) != 0) : sib.begin(), w);
    } else {
        // w goes directly below the given window. A handle that is not among the siblings,
        // including w's own since w was just taken out, puts it at the top of its band instead.
        Wnd* a = Find(after);
        auto it = std::find(sib.begin(), sib.end(), a);
        if (it == sib.end())
            sib.insert(top ? BandTop(sib, (w->exStyle & WS_EX_TOPMOST) != 0) : sib.begin(), w);
        else
            sib.insert(it + 1, w);
    }
    if (top) {
        // Owned windows stay above their owner.
        std::vector<Wnd*> owned;
        // Only windows owned directly by w are gathered, and they keep their order among
        // themselves. With O1 and O2 owned by W, the list A, W, O1, B, O2 becomes A, O1, O2, W, B.
        for (Wnd* s : sib)
            if (s != w && s->owner == w->handle)
                owned.push_back(s);
        if (!owned.empty()) {
            for (Wnd* o : owned)
                sib.erase(std::remove(sib.begin(), sib.end(), o), sib.end());
            // The position of w must be searched for after the erasing, which shifts elements and
            // invalidates earlier iterators.
            auto it = std::find(sib.begin(), sib.end(), w);
            sib.insert(it, owned.begin(), owned.end());
        }
    }
    return sib != before;
}

// Erases at once, on this thread, what became invalid in a window and its children.
void EraseTree(HWND hwnd) {
    // Handles are gathered under the lock and erased only after it is released.
    std::vector<HWND> list;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        std::vector<Wnd*> work{w};
        while (!work.empty()) {
            Wnd* x = work.back();
            work.pop_back();
            // A window that does not qualify is left out of the list, but its children are still
            // visited.
            if (x->thread == sys::CurrentThreadId() && !x->isRoot && (x->ncDirty || x->erase))
                list.push_back(x->handle);
            // The stack hands back the last entry first, so pushing in reverse visits children in
            // list order, each parent ahead of its own children.
            for (auto it = x->children.rbegin(); it != x->children.rend(); ++it)
                work.push_back(*it);
        }
    }
    for (HWND h : list)
        EraseNow(h);
}

} // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = x;
    wp.y = y;
    wp.cx = cx;
    wp.cy = cy;
    // These two bits are results worked out further down, so whatever the caller passed in them is
    // dropped.
    wp.flags = flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        // Ignored arguments are replaced by the current values, so handlers see the real rectangle
        // and the later steps need not look at SWP_NOMOVE or SWP_NOSIZE again.
        if (wp.flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (wp.flags & SWP_NOSIZE) {
            wp.cx = w->rect.right - w->rect.left;
            wp.cy = w->rect.bottom - w->rect.top;
        }
        // Showing a visible window or hiding a hidden one is no change, so the flag is removed
        // before any handler sees it.
        if ((wp.flags & SWP_SHOWWINDOW) && (w->style & WS_VISIBLE))
            wp.flags &= ~SWP_SHOWWINDOW;
        if ((wp.flags & SWP_HIDEWINDOW) && !(w->style & WS_VISIBLE))
            wp.flags &= ~SWP_HIDEWINDOW;
    }
    // The handler may edit wp. From here on the position, size, order and flags are read from wp,
    // not from the function's arguments.
    if (!(wp.flags & SWP_NOSENDCHANGING))
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    wp.cx = std::max(wp.cx, 0);
    wp.cy = std::max(wp.cy, 0);

    RECT oldRect, oldClient, newRect;
    UINT clsStyle = 0;
    bool top = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return 0;
        oldRect = w->rect;
        oldClient = w->client;
        top = IsTop(w);
        clsStyle = w->cls ? w->cls->style : 0;
        newRect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    }
    const bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                       (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;

    RECT newClient;
    // On entry rgrc[0] is the new window rectangle; on return the handler has turned it into the
    // client rectangle.
    if (sized || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS p;
        p.rgrc[0] = newRect;
        p.rgrc[1] = oldRect;
        p.rgrc[2] = oldClient;
        p.lppos = &wp;
        SendMessage(hwnd, WM_NCCALCSIZE, 1, reinterpret_cast<LPARAM>(&p));
        newClient = p.rgrc[0];
        // The answer is forced inside the window, with left and top settled before right and
        // bottom so the result cannot turn inside out. For a window from 0 to 100, an answer of
        // left 120 and right 50 gives 100 and 100.
        newClient.left = std::clamp(newClient.left, newRect.left, newRect.right);
        newClient.right = std::clamp(newClient.right, newClient.left, newRect.right);
        newClient.top = std::clamp(newClient.top, newRect.top, newRect.bottom);
        newClient.bottom = std::clamp(newClient.bottom, newClient.top, newRect.bottom);
    } else {
        // On a pure move the client area keeps its size and its place within the window, so it
        // shifts by the same distance.
        newClient = oldClient;
        OffsetRect(&newClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    }

    bool wasVisible = false, nowVisible = false, restacked = false;
    HWND parent = nullptr;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return 0;
        // Visibility is sampled before and after the style changes; the difference drives
        // repainting, notification and the final clean-up.
        wasVisible = Visible(w);
        w->rect = newRect;
        w->client = newClient;
        if (!(wp.flags & SWP_NOZORDER))
            restacked = Restack(w, wp.hwndInsertAfter);
        if (wp.flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        // The rectangle to restore to follows the window only in its normal state. A minimised or
        // maximised position must not overwrite it.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            w->normalRect = newRect;
            w->normalKnown = true;
        }
        nowVisible = Visible(w);
        parent = w->parent->handle;
    }
    const SIZE oldClientSize{oldClient.right - oldClient.left, oldClient.bottom - oldClient.top};
    const SIZE newClientSize{newClient.right - newClient.left, newClient.bottom - newClient.top};
    // Offsets of the client area inside the window tell a frame change apart from a plain move.
    const POINT oldClientOff{oldClient.left - oldRect.left, oldClient.top - oldRect.top};
    const POINT newClientOff{newClient.left - newRect.left, newClient.top - newRect.top};
    const bool clientSized =
        oldClientSize.cx != newClientSize.cx || oldClientSize.cy != newClientSize.cy;
    // Minimising, maximising and restoring always report the new size type, even at the same
    // size (a window maximised before it was ever shown restores to where it already is).
    if (!clientSized && !(wp.flags & SWP_STATECHANGED))
        wp.flags |= SWP_NOCLIENTSIZE;
    if (oldClient.left == newClient.left && oldClient.top == newClient.top)
        wp.flags |= SWP_NOCLIENTMOVE;

    if (top && (sized || (wp.flags & SWP_FRAMECHANGED)))
        SyncSurface(hwnd);

    // What must be painted again.
    if (nowVisible) {
        if (!wasVisible) {
            InvalidateAll(hwnd);
        } else {
            if (sized || (wp.flags & SWP_FRAMECHANGED)) {
                // The empty region adds no client area; RDW_FRAME asks for the frame, and
                // RDW_NOCHILDREN leaves the children out.
                const Region none;
                Invalidate(hwnd, &none, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
            }
            const bool offsetMoved =
                oldClientOff.x != newClientOff.x || oldClientOff.y != newClientOff.y;
            if (!top && (moved || restacked)) {
                // A child's pixels are not carried along, nor kept where a sibling covered
                // them: it paints again.
                InvalidateAll(hwnd);
            } else if (offsetMoved ||
                       ((clsStyle & CS_HREDRAW) && oldClientSize.cx != newClientSize.cx) ||
                       ((clsStyle & CS_VREDRAW) && oldClientSize.cy != newClientSize.cy)) {
                // The old contents no longer fit when the client area shifts inside the window or
                // the class asks for a full redraw on a width or height change, so everything is
                // repainted.
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            } else if (clientSized) {
                // Otherwise only newly gained area is marked. Growing from 100 by 80 to 120 by 80
                // marks the strip from x 100 to 120; shrinking leaves nothing to mark.
                Region fresh(RECT{0, 0, newClientSize.cx, newClientSize.cy});
                fresh = fresh.Subtract(Region(RECT{0, 0, oldClientSize.cx, oldClientSize.cy}));
                if (!fresh.IsEmpty())
                    Invalidate(hwnd, &fresh, RDW_INVALIDATE | RDW_ERASE);
            }
        }
    }
    // The parent must repaint what the child uncovered. A child spanning x 0 to 50 that moves
    // right by 10 uncovers 0 to 10; a child that was hidden uncovers its whole old rectangle.
    if (!top && wasVisible && (moved || sized || !nowVisible)) {
        Region left(oldRect);
        if (nowVisible)
            left = left.Subtract(Region(newRect));
        for (const RECT& r : left.Rects())
            InvalidateParentArea(parent, r);
    }

    if (top && !(wp.flags & SWP_NOACTIVATE) && nowVisible)
        Activate(hwnd, WA_ACTIVE);

    // The parent is erased as well, because the uncovered area was marked there. With either flag
    // set the marks stay for later painting.
    if (!(wp.flags & (SWP_NOREDRAW | SWP_DEFERERASE))) {
        EraseTree(hwnd);
        if (!top && parent)
            EraseTree(parent);
    }
    if (top &&
        (moved || sized || restacked || wasVisible != nowVisible || (wp.flags & SWP_FRAMECHANGED)))
        CurrentBackend().WindowChanged(hwnd);
    else if (!top && (moved || sized || restacked || wasVisible != nowVisible ||
                      (wp.flags & SWP_FRAMECHANGED)))
        NativeSubtreeChanged(hwnd);

    // Sent even if nothing changed, and after the new state is stored, so a handler that queries
    // the window sees the final values.
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (wasVisible && !nowVisible)
        WindowGoing(hwnd, false);
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER makes the null insertAfter irrelevant.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

enum class Target { Normal, Minimized, Maximized };

// Moves a window into a state; activate as ShowWindow's command asks.
void ChangeState(HWND hwnd, Target target, bool activate) {
    RECT dest{};
    bool visible = false;
    bool isTop = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        visible = (w->style & WS_VISIBLE) != 0;
        isTop = IsTop(w);
        // Going from maximised to minimised skips this, so the rectangle from the last normal
        // state survives.
        if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) {
            w->normalRect = w->rect;
            w->normalKnown = true;
        }
    }
    MINMAXINFO mmi{};
    // The limits are needed only for maximising, and they are asked for before the lock is taken
    // again because that sends a message.
    if (target == Target::Maximized) {
        mmi = DefaultMinMaxInfo(hwnd);
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    }
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        // The states exclude each other and no earlier one is remembered: a window maximised, then
        // minimised, restores to normal.
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        switch (target) {
        case Target::Minimized: {
            w->style |= WS_MINIMIZE;
            const int cx = GetSystemMetrics(SM_CXMINIMIZED);
            const int cy = GetSystemMetrics(SM_CYMINIMIZED);
            // A top-level window is parked far off the screen. A child sits at the bottom left of
            // its parent's client area: with a parent 300 high and cy 24, it spans y 276 to 300.
            dest = isTop ? RECT{-32000, -32000, -32000 + cx, -32000 + cy}
                         : RECT{0, w->parent->client.bottom - w->parent->client.top - cy, cx,
                                w->parent->client.bottom - w->parent->client.top};
            break;
        }
        case Target::Maximized:
            w->style |= WS_MAXIMIZE;
            dest =
                RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y,
                     mmi.ptMaxPosition.x + mmi.ptMaxSize.x, mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            break;
        case Target::Normal:
            // The normal rectangle can be unknown for a window that has never been in the normal
            // state; it then stays where it is.
            dest = w->normalKnown ? w->normalRect : w->rect;
            break;
        }
    }
    if (!visible)
        SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    // The style bits are already set, which keeps the size limits and the saved normal rectangle
    // from being applied to a minimised or maximised window. SWP_FRAMECHANGED forces the client
    // area to be computed again even at an unchanged size.
    SetWindowPos(hwnd, nullptr, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_STATECHANGED |
                     (activate ? 0 : SWP_NOACTIVATE));
}

} // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible, minimized, maximized, isTop, active;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        isTop = IsTop(w);
    }
    active = GetActiveWindow() == hwnd;
    // A hidden window is told and then shown in place. A visible one needs at most activation, and
    // only if it is top-level and not active yet.
    auto show = [&](bool activate) {
        if (!wasVisible) {
            SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                             (activate ? 0 : SWP_NOACTIVATE));
        } else if (activate && isTop && !active) {
            Activate(hwnd, WA_ACTIVE);
        }
    };
    switch (cmd) {
    case SW_HIDE:
        if (!wasVisible)
            return 0;
        SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
        // Of these four commands only SW_SHOWMINIMIZED activates. A window already minimised is
        // not moved again, merely shown if hidden.
        if (!minimized)
            ChangeState(hwnd, Target::Minimized, cmd == SW_SHOWMINIMIZED);
        else
            show(cmd == SW_SHOWMINIMIZED);
        // A minimised window gives up the activation unless it was asked to keep it.
        if (cmd != SW_SHOWMINIMIZED && GetActiveWindow() == hwnd)
            WindowGoing(hwnd, false);
        break;
    case SW_SHOWMAXIMIZED:
        if (!maximized)
            ChangeState(hwnd, Target::Maximized, true);
        else
            show(true);
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
        // A window already in the normal state has no rectangle to restore, so it is only shown.
        if (minimized || maximized)
            ChangeState(hwnd, Target::Normal, cmd != SW_SHOWNOACTIVATE);
        else
            show(cmd != SW_SHOWNOACTIVATE);
        break;
    case SW_SHOWNA:
        show(false);
        break;
    case SW_SHOW:
    // Unknown commands act like SW_SHOW.
    default:
        show(true);
        break;
    }
    // This is the visibility sampled on entry, not the state after the command.
    return wasVisible ? 1 : 0;
}

BOOL BringWindowToTop(HWND hwnd) {
    // Without SWP_NOACTIVATE a visible top-level window is also activated. HWND_TOP stays within
    // the window's band, so an ordinary window does not rise above topmost ones.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL CloseWindow(HWND hwnd) {
    if (!IsWindow(hwnd))
        return 0;
    ShowWindow(hwnd, SW_MINIMIZE);
    return 1;
}

BOOL OpenIcon(HWND hwnd) {
    // Windows that are not minimised are refused, so a maximised one is not restored by accident.
    if (!IsIconic(hwnd))
        return 0;
    ShowWindow(hwnd, SW_RESTORE);
    return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !rect)
        return 0;
    *rect = w->isRoot ? w->rect : WindowRectScreen(w);
    return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !rect)
        return 0;
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return 1;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !pt)
        return 0;
    // The stored rectangles are relative to the parent, so the origin is worked out for the
    // screen. With an origin of (100, 50), the point (5, 5) becomes (105, 55).
    const POINT o = ClientOriginScreen(w);
    pt->x += o.x;
    pt->y += o.y;
    return 1;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !pt)
        return 0;
    const POINT o = ClientOriginScreen(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return 1;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    Lock lk(Mutex());
    POINT a{}, b{};
    if (from) {
        Wnd* w = Find(from);
        if (!w || w->remote)
            return 0;
        a = ClientOriginScreen(w);
    }
    if (to) {
        Wnd* w = Find(to);
        if (!w || w->remote)
            return 0;
        b = ClientOriginScreen(w);
    }
    // A null window leaves its origin at (0, 0), the screen. From origin (100, 50) to origin (30,
    // 20), each point gains (70, 30).
    const int dx = a.x - b.x;
    const int dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Zero is returned both for a failed lookup and for windows sharing an origin. A null points
    // array still yields the offset.
    return static_cast<int>(MAKELPARAM(dx, dy));
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->remote || !placement)
        return 0;
    placement->flags = 0;
    // Visibility is not reported: a hidden window in the normal state still gives SW_SHOWNORMAL.
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = w->normalKnown ? w->normalRect : w->rect;
    return 1;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement)
        return 0;
    bool normalState = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->remote)
            return 0;
        // Stored first, so that a minimised or maximised window takes this rectangle on its next
        // restore, possibly through the ShowWindow call below. A window in the normal state is
        // moved there at once.
        w->normalRect = placement->rcNormalPosition;
        w->normalKnown = true;
        normalState = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    const RECT& r = placement->rcNormalPosition;
    if (normalState)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return 1;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
    if (!rect)
        return 0;
    // Scroll bars are masked out, so a caller that wants them must add their room itself. The menu
    // argument is not used.
    const RECT in = FrameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return 1;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags) {
    Lock lk(Mutex());
    Wnd* p = Find(parent);
    if (!p || p->remote)
        return nullptr;
    // The point is in the parent's client coordinates; test it against the parent's window.
    const RECT cw = ClientInWindow(p);
    // The parent's window rectangle is shifted into its client coordinates. With the client area
    // at (3, 22) in a 200 by 100 window this is (-3, -22, 197, 78), so a point on the frame counts
    // as inside.
    const RECT pw{-cw.left, -cw.top, p->rect.right - p->rect.left - cw.left,
                  p->rect.bottom - p->rect.top - cw.top};
    if (!PtInRect(&pw, pt))
        return nullptr;
    // Children are tried from the top of the Z order, so the first hit is the uppermost. Their
    // rectangles are already in the parent's client coordinates, and grandchildren are not
    // searched.
    for (Wnd* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (PtInRect(&c->rect, pt))
            return c->handle;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    return ChildWindowFromPointEx(parent, pt, CWP_ALL);
}

} // namespace win
