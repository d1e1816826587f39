/*
 * Turns the pointer, key and text events that a screen reports into window messages, and keeps the
 * capture, focus, active window, cursor and key state. The Input functions queue raw events and
 * wake the main thread's queue; PumpInput takes them one at a time and routes them, so the target
 * is chosen from the state at routing time, not at arrival. The shared InputState is guarded by
 * the window table's lock. Messages are sent after that lock is let go, as handlers may destroy
 * windows or move the focus.
 */
#include "platform/win/input.h"

#include "platform/core/clock.h"
#include "platform/gdi/rect.h"
#include "platform/win/backend.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/peer.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <cairo.h>

#include <cstdlib>
#include <deque>
#include <set>

namespace win {

using namespace detail;

namespace {

// The kind decides which fields count: Move uses pt, Button adds button and down, Wheel adds delta
// and horizontal, Key uses vk, down and text, and Text uses text. Enqueue fills in time, which the
// posted message carries on.
struct RawEvent {
    enum Kind { Move, Button, Wheel, Key, Text } kind = Move;
    POINT pt{};
    MouseButton button = MouseButton::Left;
    bool down = false;
    int delta = 0;
    bool horizontal = false;
    UINT vk = 0;
    std::string text;
    DWORD time = 0;
};

// The input state of the process; guarded by the window table's lock.
struct InputState {
    std::deque<RawEvent> raw;
    POINT cursor{};
    // Keys and buttons as the screen last reported them, changed before the event is queued.
    // Buttons are physical here, whatever swap says.
    BYTE async[256]{};
    // Keys and buttons as of the last routed event, so they agree with the messages a window is
    // handling. Bit 0x80 means held, bit 1 is the toggle; buttons are logical, after swap.
    BYTE keys[256]{};
    bool swap = false;
    HWND capture = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HCURSOR cursorShape = nullptr;
    int showCount = 0;
    UINT dblTime = 500;
    // The last button press, for double clicks.
    UINT lastDownMsg = 0;
    // Together with lastDownMsg cleared once a double click is made, so that a third press starts
    // a new pair.
    HWND lastDownHwnd = nullptr;
    DWORD lastDownTime = 0;
    POINT lastDownPt{};
    // Mouse tracking.
    HWND track = nullptr;
    // What is still asked for: TME_HOVER is taken away when the hover is reported, TME_NONCLIENT
    // says which part of the window is watched.
    DWORD trackFlags = 0;
    DWORD hoverTime = 400;
    POINT hoverPt{};
    int hoverTimer = 0;
    // The latest key-down that input produced and what it types.
    bool keyValid = false;
    MSG keyMsg{};
    std::string keyText;
    // Alt pressed with no other key or button before its release: the release opens the menu
    // bar. altUpMsg is that release, while altUpValid.
    bool altAlone = false;
    bool altUpValid = false;
    MSG altUpMsg{};
};

// Allocated once and not freed, so the state outlives static objects destroyed at exit.
InputState& In() {
    static auto* s = new InputState;
    return *s;
}

// Swapping exchanges left and right; the middle button is not affected.
UINT LogicalVk(MouseButton b, bool swap) {
    switch (b) {
    case MouseButton::Left:
        return swap ? VK_RBUTTON : VK_LBUTTON;
    case MouseButton::Right:
        return swap ? VK_LBUTTON : VK_RBUTTON;
    default:
        return VK_MBUTTON;
    }
}

UINT PhysicalVk(MouseButton b) {
    return b == MouseButton::Left ? VK_LBUTTON : b == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
}

// The generic and the left-hand code of a modifier key move together.
std::vector<UINT> KeyAliases(UINT vk) {
    switch (vk) {
    case VK_SHIFT:
    case VK_LSHIFT:
        return {VK_SHIFT, VK_LSHIFT};
    case VK_RSHIFT:
        return {VK_SHIFT, VK_RSHIFT};
    case VK_CONTROL:
    case VK_LCONTROL:
        return {VK_CONTROL, VK_LCONTROL};
    case VK_RCONTROL:
        return {VK_CONTROL, VK_RCONTROL};
    case VK_MENU:
    case VK_LMENU:
        return {VK_MENU, VK_LMENU};
    case VK_RMENU:
        return {VK_MENU, VK_RMENU};
    default:
        return {vk & 0xFF};
    }
}

// The toggle bit flips on a fresh press but not on auto-repeat. From 0x00 a press gives 0x81, a
// repeat keeps 0x81, the release leaves 0x01, and the next press gives 0x80.
void SetKey(BYTE* table, UINT vk, bool down) {
    for (UINT k : KeyAliases(vk)) {
        if (down)
            table[k] = static_cast<BYTE>(
                0x80 | ((table[k] & 0x80) ? (table[k] & 1) : ((table[k] ^ 1) & 1)));
        else
            table[k] &= static_cast<BYTE>(~0x80);
    }
}

// The caller holds the lock. The flags come from the routed state, so a button-down message
// already includes its own button and a button-up does not.
WORD MkFlags() {
    const InputState& s = In();
    WORD mk = 0;
    if (s.keys[VK_LBUTTON] & 0x80)
        mk |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON] & 0x80)
        mk |= MK_RBUTTON;
    if (s.keys[VK_MBUTTON] & 0x80)
        mk |= MK_MBUTTON;
    if (s.keys[VK_SHIFT] & 0x80)
        mk |= MK_SHIFT;
    if (s.keys[VK_CONTROL] & 0x80)
        mk |= MK_CONTROL;
    return mk;
}

void Enqueue(RawEvent e) {
    {
        Lock lk(Mutex());
        InputState& s = In();
        // Stamped under the same lock that orders the queue, so times follow the order of the
        // events. Joined moves keep the latest time and place.
        e.time = sys::GetTickCount();
        // Pointer moves with nothing between them count as one, as a screen reports them.
        if (e.kind == RawEvent::Move && !s.raw.empty() && s.raw.back().kind == RawEvent::Move)
            s.raw.back() = e;
        else
            s.raw.push_back(std::move(e));
    }
    // Woken after the lock is released, so the main thread does not run straight into it.
    sys::MainQueue().Wake();
}

// Posts to the queue of the thread that owns the window. False when the window is gone, is the
// root or is remote, or when its thread has no queue any more; the event is then dropped.
bool PostTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD time) {
    sys::ThreadId owner;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return false;
        owner = w->thread;
    }
    auto q = sys::ThreadQueue::Of(owner);
    if (!q)
        return false;
    sys::QueuedMsg m;
    m.hwnd = reinterpret_cast<uintptr_t>(hwnd);
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    q->PostMsg(m);
    return true;
}

bool InShape(const Wnd* w, POINT screen) {
    const RECT r = WindowRectScreen(w);
    if (!PtInRect(&r, screen))
        return false;
    // Not negative, since the rectangle test has passed; the pixel lookup below relies on that.
    const int x = screen.x - r.left, y = screen.y - r.top;
    if (w->region && !w->region->Contains(x, y))
        return false;
    // A layered window lets the pointer through where it shows nothing: at no opacity, and
    // where its pixels have the key colour.
    if ((w->exStyle & WS_EX_LAYERED) && IsTop(w)) {
        if ((w->layeredFlags & LWA_ALPHA) && w->layeredAlpha == 0)
            return false;
        if ((w->layeredFlags & LWA_COLORKEY) && w->surface && x < w->surfaceSize.cx &&
            y < w->surfaceSize.cy) {
            // Cairo may hold back drawing, so it is flushed before the pixels are read directly.
            cairo_surface_flush(w->surface);
            const auto* row =
                reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(w->surface) +
                                                  y * cairo_image_surface_get_stride(w->surface));
            // A COLORREF has red in its low byte, the surface has blue there, so the channels are
            // put in the surface's order: RGB(255, 0, 128), stored as 0x8000FF, becomes 0xFF0080.
            // The top byte of a pixel carries no colour and is masked off in the comparison.
            const uint32_t key = (static_cast<uint32_t>(GetRValue(w->layeredKey)) << 16) |
                                 (static_cast<uint32_t>(GetGValue(w->layeredKey)) << 8) |
                                 GetBValue(w->layeredKey);
            if ((row[x] & 0xFFFFFF) == key)
                return false;
        }
    }
    return true;
}

// Under the lock: the window at a screen point, passing over the windows in skip.
Wnd* DeepestAt(POINT pt, const std::set<HWND>& skip) {
    for (Wnd* top : Desktop()->children) {
        // A disabled top-level window is not passed over, in contrast to a disabled child:
        // RouteMouse must find it to send the HTERROR cursor message instead of letting the click
        // reach a window behind it.
        if (!(top->style & WS_VISIBLE) || (top->style & WS_MINIMIZE) || !top->created ||
            skip.count(top->handle) || !InShape(top, pt))
            continue;
        Wnd* w = top;
        for (;;) {
            const POINT co = ClientOriginScreen(w);
            const RECT client{co.x, co.y, co.x + (w->client.right - w->client.left),
                              co.y + (w->client.bottom - w->client.top)};
            // Children are looked at only inside the client area; a point on the frame belongs to
            // the window itself.
            if (!PtInRect(&client, pt))
                break;
            Wnd* found = nullptr;
            // The list runs from front to back, so the first child that fits is the one on top. If
            // none does, a disabled one included, the parent gets the point.
            for (Wnd* c : w->children) {
                if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || !c->created ||
                    skip.count(c->handle) || !InShape(c, pt))
                    continue;
                found = c;
                break;
            }
            if (!found)
                break;
            w = found;
        }
        return w;
    }
    return nullptr;
}

// The window a pointer event reaches and its hit-test code.
HWND HitWindow(POINT pt, LRESULT* hit) {
    // Windows that answered HTTRANSPARENT are collected, and the search starts afresh without
    // them. With a transparent label on a panel, the first round finds the label and the second
    // the panel or a sibling beneath it. The limit of 32 rounds ends a long run of such answers
    // with null.
    std::set<HWND> skip;
    for (int attempt = 0; attempt < 32; ++attempt) {
        HWND cand;
        {
            Lock lk(Mutex());
            Wnd* w = DeepestAt(pt, skip);
            if (!w)
                return nullptr;
            cand = w->handle;
        }
        *hit = SendMessage(cand, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (*hit != HTTRANSPARENT)
            return cand;
        skip.insert(cand);
    }
    return nullptr;
}

// Called under the lock, as is StartHover. Does nothing when no timer runs.
void StopHover() {
    InputState& s = In();
    if (s.hoverTimer) {
        sys::MainQueue().KillTimer(s.hoverTimer);
        s.hoverTimer = 0;
    }
}

void StartHover(POINT at) {
    InputState& s = In();
    StopHover();
    s.hoverPt = at;
    // Restarts the wait from this point. The callback reads the state afresh, because the tracking
    // may have changed by the time it fires.
    s.hoverTimer = sys::MainQueue().AddTimer(s.hoverTime, [] {
        HWND target = nullptr;
        UINT msg = 0;
        WPARAM wp = 0;
        LPARAM lp = 0;
        {
            Lock lk(Mutex());
            InputState& st = In();
            // Stopping the timer from its own callback makes it fire once.
            StopHover();
            // A later request without TME_HOVER replaces the flags but leaves an old timer
            // running; it ends here without a message.
            if (!st.track || !(st.trackFlags & TME_HOVER))
                return;
            // One request gives one hover report; leaving is still watched if it was asked for.
            st.trackFlags &= ~TME_HOVER;
            target = st.track;
            Wnd* w = Find(target);
            if (!w)
                return;
            if (st.trackFlags & TME_NONCLIENT) {
                msg = WM_NCMOUSEHOVER;
                wp = static_cast<WPARAM>(HTCAPTION);
                lp = MAKELPARAM(st.cursor.x, st.cursor.y);
            } else {
                const POINT co = ClientOriginScreen(w);
                msg = WM_MOUSEHOVER;
                wp = MkFlags();
                lp = MAKELPARAM(st.cursor.x - co.x, st.cursor.y - co.y);
            }
        }
        PostTo(target, msg, wp, lp, sys::GetTickCount());
    });
}

// The pointer is over `under` (hit: client or not): tracking reports leaving.
void UpdateTracking(HWND under, bool client, POINT pt) {
    HWND leave = nullptr;
    UINT msg = 0;
    {
        Lock lk(Mutex());
        InputState& s = In();
        if (!s.track)
            return;
        const bool nc = (s.trackFlags & TME_NONCLIENT) != 0;
        // True while the pointer is in the watched part: client tracking has nc false and needs
        // client true, frame tracking the other way round.
        if (under == s.track && client != nc) {
            // Measured from where the wait began, not from the last move: after a start at 100,100
            // a move to 102,100 lets the timer run on, and 103,100 starts it again.
            if ((s.trackFlags & TME_HOVER) &&
                (std::abs(pt.x - s.hoverPt.x) > 2 || std::abs(pt.y - s.hoverPt.y) > 2))
                StartHover(pt);
            return;
        }
        // Leaving ends the request, whatever it asked for, and a window that wants to hear of the
        // next time must ask again. A request for hover alone ends without a message.
        leave = (s.trackFlags & (TME_LEAVE)) ? s.track : nullptr;
        msg = nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
        s.track = nullptr;
        s.trackFlags = 0;
        StopHover();
    }
    if (leave)
        PostTo(leave, msg, 0, 0, sys::GetTickCount());
}

// Any key code other than the left and right button counts as the middle one.
UINT ButtonMessage(UINT vk, bool down, bool client) {
    if (client) {
        if (vk == VK_LBUTTON)
            return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (vk == VK_RBUTTON)
            return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    }
    if (vk == VK_LBUTTON)
        return down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP;
    if (vk == VK_RBUTTON)
        return down ? WM_NCRBUTTONDOWN : WM_NCRBUTTONUP;
    return down ? WM_NCMBUTTONDOWN : WM_NCMBUTTONUP;
}

// Tells each ancestor of a press, with the point in that ancestor's client coordinates. The climb
// stops at a top-level window or at the first window with WS_EX_NOPARENTNOTIFY. The window is
// looked up again at each step, since a handler may have destroyed it.
void ParentNotifyClick(HWND hwnd, UINT clientMsg, POINT screen) {
    HWND child = hwnd;
    for (;;) {
        HWND parent;
        POINT local;
        {
            Lock lk(Mutex());
            Wnd* w = Find(child);
            if (!w || IsTop(w) || w->isRoot || (w->exStyle & WS_EX_NOPARENTNOTIFY))
                return;
            parent = w->parent->handle;
            const POINT co = ClientOriginScreen(w->parent);
            local = POINT{screen.x - co.x, screen.y - co.y};
        }
        SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<int>(clientMsg), 0),
                    MAKELPARAM(local.x, local.y));
        child = parent;
    }
}

void RouteMouse(const RawEvent& e) {
    const POINT pt = e.pt;
    if (e.kind == RawEvent::Wheel) {
        HWND target;
        WORD mk;
        {
            Lock lk(Mutex());
            // The wheel goes to the focus window, or else the active one, not to the window under
            // the pointer. Its point stays in screen coordinates.
            target = In().focus ? In().focus : In().active;
            mk = MkFlags();
        }
        if (target)
            PostTo(target, e.horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(mk, e.delta),
                   MAKELPARAM(pt.x, pt.y), e.time);
        return;
    }
    UINT vk = 0;
    if (e.kind == RawEvent::Button) {
        Lock lk(Mutex());
        vk = LogicalVk(e.button, In().swap);
        // Recorded before a target is sought, so the button state stays right even when no window
        // takes the event.
        SetKey(In().keys, vk, e.down);
        if (e.down)
            In().altAlone = false;
    }
    HWND capture;
    {
        Lock lk(Mutex());
        capture = In().capture;
        if (capture && !Find(capture))
            capture = In().capture = nullptr;
    }
    HWND target = nullptr;
    LRESULT hit = HTNOWHERE;
    if (capture) {
        target = capture;
        // A captured event counts as a client hit wherever the pointer is: no hit test, cursor
        // message or activation takes place, and the client coordinates may be negative or beyond
        // the window.
        hit = HTCLIENT;
        HWND under = nullptr;
        bool client = false;
        {
            Lock lk(Mutex());
            // Tracking still follows the window really under the pointer, so a tracked window
            // hears of leaving even during a capture.
            if (Wnd* w = DeepestAt(pt, {})) {
                under = w->handle;
                const POINT co = ClientOriginScreen(w);
                const RECT c{co.x, co.y, co.x + (w->client.right - w->client.left),
                             co.y + (w->client.bottom - w->client.top)};
                client = PtInRect(&c, pt);
            }
        }
        UpdateTracking(under, client, pt);
    } else {
        target = HitWindow(pt, &hit);
        UpdateTracking(target, hit == HTCLIENT, pt);
    }
    if (!target)
        return;
    const bool client = hit == HTCLIENT;
    const bool press = e.kind == RawEvent::Button && e.down;
    UINT msg = e.kind == RawEvent::Move ? (client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE)
                                        : ButtonMessage(vk, e.down, client);
    if (!capture) {
        bool disabledTop;
        {
            Lock lk(Mutex());
            Wnd* w = Find(target);
            if (!w)
                return;
            // The top-level window decides, so an enabled child of a disabled dialog gets no input
            // either.
            disabledTop = (TopOf(w)->style & WS_DISABLED) != 0;
        }
        if (disabledTop) {
            // A disabled window takes no pointer input; it only learns where the pointer is.
            SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                        MAKELPARAM(static_cast<int>(HTERROR), static_cast<int>(msg)));
            return;
        }
        if (e.kind == RawEvent::Move || press)
            SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                        MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
        if (press) {
            HWND top;
            bool activate;
            {
                Lock lk(Mutex());
                Wnd* w = Find(target);
                if (!w)
                    return;
                Wnd* t = TopOf(w);
                top = t->handle;
                // A press in the window that is active already asks no WM_MOUSEACTIVATE, and a
                // WS_EX_NOACTIVATE window is not activated by a click.
                activate = top != In().active && !(t->exStyle & WS_EX_NOACTIVATE) &&
                           t->parent == Desktop();
            }
            if (activate) {
                const LRESULT ma =
                    SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                MAKELPARAM(static_cast<int>(hit), static_cast<int>(msg)));
                // An answer of 0 from a window procedure counts as MA_ACTIVATE.
                if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0)
                    Activate(top, WA_CLICKACTIVE);
                // An eaten press is not posted, and it is not remembered as the first half of a
                // double click either. After MA_NOACTIVATE the press goes on to the window.
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
                    return;
            }
            // Parents get the client form of the button message even when the press was on the
            // child's frame.
            ParentNotifyClick(target, ButtonMessage(vk, true, true), pt);
        }
    }
    WPARAM wp;
    LPARAM lp;
    {
        Lock lk(Mutex());
        InputState& s = In();
        // Looked up again because the messages sent above may have destroyed the target.
        Wnd* w = Find(target);
        if (!w)
            return;
        if (press) {
            // Double clicks on the frame need no class style; in the client area the class must
            // have CS_DBLCLKS, or the second press arrives as a plain one.
            const bool wantsDouble = !client || (w->cls && (w->cls->style & CS_DBLCLKS));
            const bool near =
                std::abs(pt.x - s.lastDownPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                std::abs(pt.y - s.lastDownPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000064 it is 356 ms, within the default of 500.
            if (wantsDouble && s.lastDownMsg == msg && s.lastDownHwnd == target && near &&
                e.time - s.lastDownTime <= s.dblTime) {
                // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN in both number ranges.
                msg += 2;
                s.lastDownMsg = 0;
                s.lastDownHwnd = nullptr;
            } else {
                s.lastDownMsg = msg;
                s.lastDownHwnd = target;
                s.lastDownTime = e.time;
                s.lastDownPt = pt;
            }
        }
        // Client messages carry the held buttons and keys with client coordinates; frame messages
        // carry the hit code with screen coordinates.
        if (client) {
            const POINT co = ClientOriginScreen(w);
            wp = MkFlags();
            lp = MAKELPARAM(pt.x - co.x, pt.y - co.y);
        } else {
            wp = static_cast<WPARAM>(hit);
            lp = MAKELPARAM(pt.x, pt.y);
        }
    }
    PostTo(target, msg, wp, lp, e.time);
}

void RouteKey(const RawEvent& e) {
    HWND target;
    UINT msg;
    LPARAM lp;
    {
        Lock lk(Mutex());
        InputState& s = In();
        const UINT vk = e.vk & 0xFF;
        // Read before SetKey changes it, since it tells an auto-repeat from a first press.
        const bool wasDown = (s.keys[vk] & 0x80) != 0;
        SetKey(s.keys, vk, e.down);
        if (s.focus && !Find(s.focus))
            s.focus = nullptr;
        if (s.active && !Find(s.active))
            s.active = nullptr;
        target = s.focus;
        bool sys = false;
        if (!target) {
            // Without a focus window the keys go to the active window as system keys.
            target = s.active;
            sys = true;
        }
        if (!target)
            return;
        const bool alt = (s.keys[VK_MENU] & 0x80) != 0;
        const bool ctrl = (s.keys[VK_CONTROL] & 0x80) != 0;
        // Alt makes a system key, but Ctrl with Alt does not, as that pair is used to type
        // characters. F10 and Alt itself are named because they count without Alt being held: on
        // its release Alt is already up in keys.
        if ((alt && !ctrl) || vk == VK_F10 || vk == VK_MENU)
            sys = true;
        msg = sys ? (e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (e.down ? WM_KEYDOWN : WM_KEYUP);
        // The low word is a repeat count of 1, and the key code stands where the scan code goes.
        // Bit 29 is Alt, bit 30 the earlier state, bit 31 the release. For key 0x41 without Alt,
        // the press is 0x00410001, a repeat 0x40410001 and the release 0xC0410001.
        lp = static_cast<LPARAM>(1u | ((vk & 0xFFu) << 16) | ((alt ? 1u : 0u) << 29) |
                                 ((e.down ? (wasDown ? 1u : 0u) : 1u) << 30) |
                                 ((e.down ? 0u : 1u) << 31));
        // A first press of Alt arms altAlone, and another key-down or a button press disarms it.
        // The release saves the result with its own message, so that AltReleasedAlone can
        // recognise it when the window handles it later. An auto-repeat of Alt changes nothing.
        if (vk == VK_MENU && e.down && !wasDown) {
            s.altAlone = true;
            s.altUpValid = false;
        } else if (vk != VK_MENU && e.down) {
            s.altAlone = false;
        } else if (vk == VK_MENU && !e.down) {
            s.altUpValid = s.altAlone;
            s.altAlone = false;
            s.altUpMsg = MSG{target, msg, vk, lp, 0, {}};
        }
        if (e.down) {
            // Set by every key-down, also one that types nothing, so the text of an earlier key
            // cannot be taken for this one's.
            s.keyValid = !e.text.empty();
            s.keyMsg.hwnd = target;
            s.keyMsg.message = msg;
            s.keyMsg.wParam = vk;
            s.keyMsg.lParam = lp;
            s.keyText = e.text;
        }
    }
    PostTo(target, msg, e.vk & 0xFF, lp, e.time);
}

// Text without a focus window is dropped; it does not fall back to the active window as keys do. A
// code point gives one WM_CHAR, even above 0xFFFF.
void RouteText(const RawEvent& e) {
    HWND target;
    {
        Lock lk(Mutex());
        target = In().focus;
    }
    if (!target)
        return;
    // The characters are posted as TranslateMessage would post them.
    for (char32_t c : DecodeUtf8(e.text))
        PostTo(target, WM_CHAR, static_cast<WPARAM>(c), 1, e.time);
}

// Under the lock: another window of the same band (not one it owns) lies above it.
bool Covered(Wnd* w) {
    const bool topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
    // The list runs from the front, so reaching w first means that nothing in its band lies above
    // it. Windows it owns may do so without counting.
    for (Wnd* x : Desktop()->children) {
        if (x == w)
            return false;
        if (((x->exStyle & WS_EX_TOPMOST) != 0) == topmost && x->owner != w->handle)
            return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void InputMouseMove(POINT screen) {
    {
        Lock lk(Mutex());
        // Set ahead of routing, so GetCursorPos gives the newest place while older moves may still
        // be queued.
        In().cursor = screen;
    }
    RawEvent e;
    e.kind = RawEvent::Move;
    e.pt = screen;
    Enqueue(std::move(e));
}

void InputMouseButton(POINT screen, MouseButton button, bool down) {
    {
        Lock lk(Mutex());
        In().cursor = screen;
        // GetAsyncKeyState sees the change at once; GetKeyState sees it when the event is routed.
        SetKey(In().async, PhysicalVk(button), down);
    }
    RawEvent e;
    e.kind = RawEvent::Button;
    e.pt = screen;
    e.button = button;
    e.down = down;
    Enqueue(std::move(e));
}

void InputMouseWheel(POINT screen, int delta, bool horizontal) {
    {
        Lock lk(Mutex());
        In().cursor = screen;
    }
    RawEvent e;
    e.kind = RawEvent::Wheel;
    e.pt = screen;
    e.delta = delta;
    e.horizontal = horizontal;
    Enqueue(std::move(e));
}

void InputKey(UINT vk, bool down, std::string_view text) {
    {
        Lock lk(Mutex());
        SetKey(In().async, vk & 0xFF, down);
    }
    RawEvent e;
    e.kind = RawEvent::Key;
    e.vk = vk & 0xFF;
    e.down = down;
    e.text = std::string(text);
    Enqueue(std::move(e));
}

void InputText(std::string_view utf8) {
    if (utf8.empty())
        return;
    RawEvent e;
    e.kind = RawEvent::Text;
    e.text = std::string(utf8);
    Enqueue(std::move(e));
}

bool InputPending() {
    Lock lk(Mutex());
    return !In().raw.empty();
}

// Asks the windows through WM_NCHITTEST, so window procedures run during the call and transparent
// windows are passed over.
HWND WindowFromPoint(POINT pt) {
    LRESULT hit;
    return HitWindow(pt, &hit);
}

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return nullptr;
        old = In().capture;
        // Changed before the former holder hears of it, so its WM_CAPTURECHANGED handler already
        // finds the new holder in GetCapture.
        In().capture = hwnd;
    }
    if (old && old != hwnd && IsWindow(old))
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    if (old != hwnd)
        CurrentBackend().CaptureChanged(hwnd);
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        Lock lk(Mutex());
        old = In().capture;
        // Cleared before the message is sent, so a handler that calls ReleaseCapture again finds
        // nothing to release and the calls do not recurse.
        In().capture = nullptr;
    }
    if (old) {
        if (IsWindow(old))
            SendMessage(old, WM_CAPTURECHANGED, 0, 0);
        CurrentBackend().CaptureChanged(nullptr);
    }
    return 1;
}

HWND GetCapture() {
    Lock lk(Mutex());
    if (In().capture && !Find(In().capture))
        In().capture = nullptr;
    return In().capture;
}

// Null takes the focus away from all windows. The result is the focus window from before the call,
// even when activation moves the focus on the way.
HWND SetFocus(HWND hwnd) {
    HWND old;
    HWND top = nullptr;
    {
        Lock lk(Mutex());
        old = In().focus;
        if (old && !Find(old))
            old = In().focus = nullptr;
        if (hwnd) {
            Wnd* w = Find(hwnd);
            if (!w || w->isRoot || w->remote)
                return nullptr;
            top = TopOf(w)->handle;
        }
    }
    if (hwnd == old)
        return old;
    // The top-level window must be active first. The default WM_ACTIVATE handling may put the
    // focus on that window itself, and handlers may destroy hwnd, which is why both are looked at
    // again below.
    if (top && GetActiveWindow() != top) {
        Activate(top, WA_ACTIVE);
        if (!IsWindow(hwnd))
            return old;
    }
    HWND prev;
    {
        Lock lk(Mutex());
        // Read afresh: if activation gave the focus to the dialog and hwnd is a field in it, the
        // dialog is the one to get WM_KILLFOCUS, not the window in old.
        prev = In().focus;
        if (prev == hwnd)
            return old;
        In().focus = hwnd;
    }
    if (prev && IsWindow(prev))
        SendMessage(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // A WM_KILLFOCUS handler may have moved the focus on; then hwnd must not be told that it has
    // it.
    if (hwnd && GetFocus() == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
    return old;
}

HWND GetFocus() {
    Lock lk(Mutex());
    if (In().focus && !Find(In().focus))
        In().focus = nullptr;
    return In().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = GetActiveWindow();
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (!top)
        return nullptr;
    Activate(top, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    Lock lk(Mutex());
    if (In().active && !Find(In().active))
        In().active = nullptr;
    return In().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot)
            return 0;
        // A remote window is handled by its peer, asked after the lock is released.
        if (w->remote) {
            lk.unlock();
            return ForegroundPeer(hwnd) ? 1 : 0;
        }
    }
    HWND top = GetAncestor(hwnd, GA_ROOT);
    Activate(top, WA_ACTIVE);
    // Activate gives no result, so a refusal, for a window being destroyed say, shows in the
    // active window.
    if (GetActiveWindow() != top)
        return 0;
    // Already active, it still comes to the front.
    bool raise;
    {
        Lock lk(Mutex());
        Wnd* w = Find(top);
        raise = w && Covered(w);
    }
    // Activate returns early for a window that is active already, so its own raising cannot be
    // relied on here.
    if (raise)
        SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    CurrentBackend().WindowActivated(top);
    return 1;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

SHORT GetKeyState(int vk) {
    Lock lk(Mutex());
    const BYTE k = In().keys[vk & 0xFF];
    // A held key sets the upper bits so that the SHORT is negative, as callers test with < 0; the
    // low bit is the toggle. The state 0x81 gives 0xFF81, or -127.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk) {
    Lock lk(Mutex());
    // Just the held state is reported; the low bit stays 0.
    return (In().async[vk & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state)
        return 0;
    Lock lk(Mutex());
    std::copy(std::begin(In().keys), std::end(In().keys), state);
    return 1;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt)
        return 0;
    Lock lk(Mutex());
    *pt = In().cursor;
    return 1;
}

BOOL SetCursorPos(int x, int y) {
    // Takes the path of a real pointer move: GetCursorPos gives the new place at once, and the
    // windows hear of it when the move is routed.
    InputMouseMove(POINT{x, y});
    return 1;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
    if (instance || !IS_INTRESOURCE(name))
        return nullptr;
    // The number of a predefined cursor serves as its handle, so nothing is loaded or freed.
    // Names, module resources and numbers outside the range give null.
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (id < 32512 || id > 32651)
        return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        Lock lk(Mutex());
        old = In().cursorShape;
        In().cursorShape = cursor;
    }
    // The backend hears of real changes only, as WM_SETCURSOR sets the same shape again on nearly
    // every move.
    if (old != cursor)
        CurrentBackend().SetCursorShape(cursor);
    return old;
}

HCURSOR GetCursor() {
    Lock lk(Mutex());
    return In().cursorShape;
}

int ShowCursor(BOOL show) {
    Lock lk(Mutex());
    // Returns the count after the change: from 0, hiding once gives -1, and showing again gives 0.
    return show ? ++In().showCount : --In().showCount;
}

// There is one request for the whole process, and a new one replaces it, even one for another
// window. A query or a cancel returns before anything is replaced.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
    if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT))
        return 0;
    bool leaveNow = false;
    HWND hwnd = tme->hwndTrack;
    bool nc = false;
    {
        Lock lk(Mutex());
        InputState& s = In();
        if (tme->dwFlags & TME_QUERY) {
            tme->dwFlags = s.track ? s.trackFlags : 0;
            tme->hwndTrack = s.track;
            tme->dwHoverTime = s.hoverTime;
            return 1;
        }
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return 0;
        if (tme->dwFlags & TME_CANCEL) {
            if (s.track == hwnd) {
                // Takes away just the kinds named in the call; the request ends when neither hover
                // nor leave remains.
                s.trackFlags &= ~(tme->dwFlags & (TME_HOVER | TME_LEAVE));
                if (!(s.trackFlags & TME_HOVER))
                    StopHover();
                if (!(s.trackFlags & (TME_HOVER | TME_LEAVE)))
                    s.track = nullptr;
            }
            return 1;
        }
        nc = (tme->dwFlags & TME_NONCLIENT) != 0;
        s.track = hwnd;
        s.trackFlags = tme->dwFlags & (TME_HOVER | TME_LEAVE | TME_NONCLIENT);
        // A time of 0 is raised to 1 ms, and HOVER_DEFAULT goes back to 400.
        if (tme->dwHoverTime != HOVER_DEFAULT)
            s.hoverTime = std::max<DWORD>(tme->dwHoverTime, 1);
        else
            s.hoverTime = 400;
        if (s.trackFlags & TME_HOVER)
            StartHover(s.cursor);
        // Asked while the pointer is elsewhere: it has left already.
        Wnd* under = DeepestAt(s.cursor, {});
        bool inClient = false;
        if (under == w) {
            const POINT co = ClientOriginScreen(w);
            const RECT c{co.x, co.y, co.x + (w->client.right - w->client.left),
                         co.y + (w->client.bottom - w->client.top)};
            inClient = PtInRect(&c, s.cursor);
        }
        // The second test is true when the pointer is in the window but in the part not asked for:
        // on the frame for client tracking, in the client area for frame tracking.
        if ((s.trackFlags & TME_LEAVE) && (under != w || inClient == nc)) {
            leaveNow = true;
            s.track = nullptr;
            s.trackFlags = 0;
            StopHover();
        }
    }
    if (leaveNow)
        PostTo(hwnd, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0, sys::GetTickCount());
    return 1;
}

BOOL SwapMouseButton(BOOL swap) {
    Lock lk(Mutex());
    const bool old = In().swap;
    In().swap = swap != 0;
    return old ? 1 : 0;
}

UINT GetDoubleClickTime() {
    Lock lk(Mutex());
    return In().dblTime;
}

BOOL SetDoubleClickTime(UINT ms) {
    Lock lk(Mutex());
    // Zero brings back the default of 500 ms.
    In().dblTime = ms ? ms : 500;
    return 1;
}

namespace detail {

// Bytes that form no valid character give U+FFFD one at a time, and decoding goes on at the next
// byte, so one bad byte does not swallow the good text after it.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Covers a stray continuation byte, an impossible lead byte and a sequence cut off by the
        // end of the string.
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The shift strips the length marker from the lead byte. For E2 82 AC the length is 3 and
        // the mask 0x0F, so cp goes from 0x2 to 0x82 to 0x20AC, the euro sign.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not text.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by length: C0 80 decodes to 0, below the least two-byte value 0x80,
        // and so is refused.
        if (!ok || cp < kLeast[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

// Handles one event and returns true even if no window wanted it; false means that the queue was
// empty.
bool PumpInput() {
    RawEvent e;
    {
        Lock lk(Mutex());
        if (In().raw.empty())
            return false;
        // Removed before it is routed, so a handler that runs its own message loop goes on with
        // the next event instead of meeting this one again.
        e = std::move(In().raw.front());
        In().raw.pop_front();
    }
    switch (e.kind) {
    case RawEvent::Key:
        RouteKey(e);
        break;
    case RawEvent::Text:
        RouteText(e);
        break;
    default:
        RouteMouse(e);
        break;
    }
    return true;
}

// Gives the typed text for the latest key-down, and fails for a message that differs from it in
// window, number, wParam or lParam, or when that key typed nothing. The time is not compared.
bool KeyText(const MSG& msg, std::string* text) {
    Lock lk(Mutex());
    const InputState& s = In();
    if (!s.keyValid || msg.hwnd != s.keyMsg.hwnd || msg.message != s.keyMsg.message ||
        msg.wParam != s.keyMsg.wParam || msg.lParam != s.keyMsg.lParam)
        return false;
    *text = s.keyText;
    return true;
}

bool AltReleasedAlone(const MSG& msg) {
    Lock lk(Mutex());
    const InputState& s = In();
    // Matched against the saved release, because the window handles the message later than
    // RouteKey produced it.
    return s.altUpValid && msg.hwnd == s.altUpMsg.hwnd && msg.message == s.altUpMsg.message &&
           msg.wParam == s.altUpMsg.wParam && msg.lParam == s.altUpMsg.lParam;
}

bool SwappedButtons() {
    Lock lk(Mutex());
    return In().swap;
}

// Clears what the input state holds on a window, or on one inside it, that is destroyed, hidden,
// minimised or disabled. The decisions are made in one pass under the lock; the calls that send
// messages follow after it.
void WindowGoing(HWND hwnd, bool destroying) {
    bool releaseCapture = false, dropFocus = false, moveActivation = false;
    HWND next = nullptr, left = nullptr;
    UINT leftMsg = 0;
    {
        Lock lk(Mutex());
        InputState& s = In();
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        auto inTree = [&](HWND h) {
            Wnd* x = h ? Find(h) : nullptr;
            return x && IsDescendant(w, x);
        };
        releaseCapture = inTree(s.capture);
        dropFocus = inTree(s.focus);
        if (inTree(s.track)) {
            // A window hidden or disabled under the pointer hears that the pointer has left
            // it, so that it shows no hover any more (a tool button whose click disabled its
            // window for a dialog, say).
            if (!destroying && (s.trackFlags & TME_LEAVE)) {
                left = s.track;
                leftMsg = (s.trackFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
            }
            s.track = nullptr;
            s.trackFlags = 0;
            StopHover();
        }
        if (inTree(s.lastDownHwnd))
            s.lastDownHwnd = nullptr;
        // Only the active top-level window itself going hands the activation on: a child of it
        // that is hidden or destroyed leaves its window active.
        const bool gone = destroying || !Visible(w) || (w->style & WS_MINIMIZE);
        // A window that is merely disabled is not gone and stays active.
        if (gone && TopOf(w) == w && s.active == w->handle) {
            moveActivation = true;
            // The owner first, then the next window down that can be active.
            auto usable = [&](Wnd* t) {
                // The next active window must be able to take input, so hidden, minimised,
                // disabled and half-made or half-destroyed ones are passed over, and so is the
                // window that is going.
                return t && t != TopOf(w) && (t->style & WS_VISIBLE) &&
                       !(t->style & (WS_MINIMIZE | WS_DISABLED)) && !t->destroying && t->created;
            };
            Wnd* owner = TopOf(w)->owner ? Find(TopOf(w)->owner) : nullptr;
            if (usable(owner)) {
                next = owner->handle;
            } else {
                for (Wnd* t : Desktop()->children)
                    if (usable(t)) {
                        next = t->handle;
                        break;
                    }
            }
        }
    }
    if (left)
        PostTo(left, leftMsg, 0, 0, sys::GetTickCount());
    if (releaseCapture)
        ReleaseCapture();
    if (dropFocus)
        SetFocus(nullptr);
    // Next stays null when no window qualifies; Activate then leaves the process without an active
    // window.
    if (moveActivation)
        Activate(next, WA_ACTIVE);
}

// Order of the steps: record the new window, raise it, tell the old one, tell the application
// windows, tell the new one, then settle the focus. A null top takes the activation away.
void Activate(HWND top, WORD how) {
    HWND old;
    bool raise = false;
    std::vector<HWND> tops;
    {
        Lock lk(Mutex());
        InputState& s = In();
        old = s.active;
        if (old && !Find(old))
            old = s.active = nullptr;
        // Also ends the recursion when a handler below activates the same window again.
        if (old == top)
            return;
        if (top) {
            Wnd* w = Find(top);
            if (!w || !IsTop(w) || w->parent != Desktop() || w->destroying)
                return;
            raise = Covered(w);
        }
        // Recorded before any message goes out, so handlers that call GetActiveWindow or SetFocus
        // already see the new state.
        s.active = top;
        // WM_ACTIVATEAPP is due only when the process had no active window or will have none, not
        // on a switch between its own windows. Handles are collected because the list may change
        // while messages are sent.
        if (!old || !top)
            for (Wnd* t : Desktop()->children)
                if (t->created && !t->destroying && t->thread == sys::CurrentThreadId())
                    tops.push_back(t->handle);
    }
    // SWP_NOACTIVATE keeps the raising from starting another activation.
    if (raise)
        SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                    reinterpret_cast<LPARAM>(top));
    }
    // The process becomes active, or stops being active.
    if (!old || !top)
        for (HWND t : tops)
            SendMessage(t, WM_ACTIVATEAPP, top ? 1 : 0, 0);
    // The old window's handlers may have activated something else; top must then not be told that
    // it is active.
    if (top && GetActiveWindow() == top) {
        SendMessage(top, WM_NCACTIVATE, 1, 0);
        SendMessage(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0),
                    reinterpret_cast<LPARAM>(old));
        CurrentBackend().WindowActivated(top);
    }
    // The focus stays inside the active window.
    HWND focus = GetFocus();
    // Covers a procedure that handles WM_ACTIVATE without moving the focus: keys must not go on to
    // a window in the former top-level window.
    if (focus && GetAncestor(focus, GA_ROOT) != GetActiveWindow())
        SetFocus(nullptr);
}

// Runs a move or size drag to its end before returning. The backend's window manager is offered
// the drag first; if it declines, the loop below captures the pointer and places the window
// itself.
void MoveSizeLoop(HWND hwnd, WPARAM command, POINT start) {
    const WPARAM cmd = command & 0xFFF0;
    // For a move the low bits hold a hit code, not an edge, and are not checked.
    const WPARAM edge = command & 0x0F;
    const bool move = cmd == SC_MOVE;
    if ((move && IsZoomed(hwnd)) || (!move && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)))
        return;
    RECT orig{};
    POINT parentOrigin{};
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w || w->isRoot || w->remote)
            return;
        orig = w->rect;
        parentOrigin = ClientOriginScreen(w->parent);
    }
    // Filled with defaults first, so a window that ignores WM_GETMINMAXINFO still gets usable
    // limits.
    MINMAXINFO mmi = DefaultMinMaxInfo(hwnd);
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    // A maximum below the minimum is raised to it, because std::clamp needs its lower bound not to
    // exceed the upper one.
    const int minW = mmi.ptMinTrackSize.x, maxW = std::max(mmi.ptMaxTrackSize.x, minW);
    const int minH = mmi.ptMinTrackSize.y, maxH = std::max(mmi.ptMaxTrackSize.y, minH);
    const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
    const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
    const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
    const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;

    if (CurrentBackend().BeginWindowManagerDrag(hwnd, command, start)) {
        SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
        // The window manager moves the window; messages keep flowing meanwhile, but pointer and
        // key input belongs to the drag.
        bool quit = false;
        int exitCode = 0;
        // WM_QUIT is held back with its exit code and posted again after the drag, so that the
        // outer message loop ends too.
        while (!quit && IsWindow(hwnd) && CurrentBackend().WindowManagerDragging(hwnd)) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    quit = true;
                    exitCode = static_cast<int>(msg.wParam);
                    break;
                }
                if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                    (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
                    continue;
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            // The end of the drag need not arrive as a message, so the backend is asked again at
            // least every 50 ms.
            if (!quit)
                sys::ThreadQueue::Current().WaitForWork(sys::TickCount64() + 50);
        }
        // The release that ended the drag is the drag's too.
        MSG msg;
        while (PeekMessage(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
        if (quit)
            PostQuitMessage(exitCode);
        if (IsWindow(hwnd))
            SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
        return;
    }

    // With the capture, moves outside the window still arrive here, and its loss is a signal that
    // the drag is over.
    SetCapture(hwnd);
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    // Works from the original rectangle and the whole distance since the start, not from step to
    // step, so a drag past a limit and back brings the edge under the pointer again.
    auto place = [&](POINT p) {
        const int dx = p.x - start.x, dy = p.y - start.y;
        RECT r = orig;
        if (move) {
            OffsetRect(&r, dx, dy);
        } else {
            // The opposite edge stays fixed. With left 100, right 400, a least width of 120 and
            // the pointer 250 to the right, 300 - 250 = 50 is raised to 120 and left becomes 280.
            if (left)
                r.left = r.right - std::clamp<int>(orig.right - orig.left - dx, minW, maxW);
            if (right)
                r.right = r.left + std::clamp<int>(orig.right - orig.left + dx, minW, maxW);
            if (top)
                r.top = r.bottom - std::clamp<int>(orig.bottom - orig.top - dy, minH, maxH);
            if (bottom)
                r.bottom = r.top + std::clamp<int>(orig.bottom - orig.top + dy, minH, maxH);
        }
        // WM_MOVING and WM_SIZING see screen coordinates and may adjust them.
        RECT s = r;
        OffsetRect(&s, parentOrigin.x, parentOrigin.y);
        SendMessage(hwnd, move ? WM_MOVING : WM_SIZING, move ? 0 : edge,
                    reinterpret_cast<LPARAM>(&s));
        // Back to the parent's client coordinates, with any change the handler made, as
        // SetWindowPos and the stored rectangle use those.
        OffsetRect(&s, -parentOrigin.x, -parentOrigin.y);
        RECT now{};
        {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                now = w->rect;
        }
        // An unchanged rectangle is not set again, which spares the window a round of position
        // messages.
        if (s.left != now.left || s.top != now.top || s.right != now.right ||
            s.bottom != now.bottom)
            SetWindowPos(hwnd, nullptr, s.left, s.top, s.right - s.left, s.bottom - s.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (;;) {
        // Ends the drag when the window is destroyed or the capture goes elsewhere, as the default
        // WM_CANCELMODE does by releasing it.
        if (!IsWindow(hwnd) || GetCapture() != hwnd)
            break;
        MSG msg;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing more will come: the button is up already.
            const bool primaryDown =
                GetAsyncKeyState(SwappedButtons() ? VK_RBUTTON : VK_LBUTTON) < 0;
            // The physical state must be read, so the swap decides which button is meant. A
            // release that is still in the raw queue has yet to become WM_LBUTTONUP, hence the
            // test for pending input.
            if (!InputPending() && !primaryDown)
                break;
            sys::ThreadQueue::Current().WaitForWork();
            continue;
        }
        if (msg.message == WM_QUIT) {
            // Posted again, since PeekMessage has removed it and the outer loop must still see it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.hwnd == hwnd && (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP)) {
            // The message holds client coordinates, which shift with the window; start and place
            // use the screen.
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            ClientToScreen(hwnd, &p);
            place(p);
            if (msg.message == WM_LBUTTONUP)
                break;
            continue;
        }
        // Keys go to the focus window, which may be a child, so the message's window is not
        // compared. Escape puts the window back where the drag began.
        if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
            msg.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, orig.left, orig.top, orig.right - orig.left,
                         orig.bottom - orig.top, SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        // Other pointer and key input is swallowed for all windows until the drag ends; timers,
        // painting and the rest are dispatched.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The capture is released only if it is still held here; another window may have taken it
    // during the drag.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (IsWindow(hwnd))
        SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

} // namespace detail

} // namespace win
