/*
 * Carries out the standard behaviour for messages that a window procedure leaves alone: hit
 * testing, frame painting, cursor choice, text storage, activation, closing and the system
 * commands. Many cases do their work by sending a further message, so that a window can step in at
 * each stage: a press on the frame becomes WM_SYSCOMMAND, which starts a drag, a scroll or a
 * close, and a right click becomes WM_CONTEXTMENU. Cursor, wheel, mouse activation and context
 * menu messages climb from child to parent. Window fields are touched under the window table's
 * lock, which is dropped before painting or sending.
 */
#include "platform/win/defwindowproc.h"

#include "platform/gdi/rect.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/scroll.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <algorithm>
#include <cstring>

namespace win {

using namespace detail;

namespace detail {

// Works in window coordinates, with the top left corner of the frame at 0,0. The order of the
// tests matters: a point outside the region counts as no hit, the client area wins over the frame,
// and the outer edge wins over caption and scroll bars.
LRESULT DefaultHitTest(HWND hwnd, POINT screen) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || w->remote)
        return HTNOWHERE;
    const RECT wr = WindowRectScreen(w);
    if (!PtInRect(&wr, screen))
        return HTNOWHERE;
    const POINT p{screen.x - wr.left, screen.y - wr.top};
    if (w->region && !w->region->Contains(p.x, p.y))
        return HTNOWHERE;
    const RECT client = ClientInWindow(w);
    if (PtInRect(&client, p))
        return HTCLIENT;
    // A minimised window has no edges to size by, so what lies outside its client area can be used
    // to drag it.
    if (w->style & WS_MINIMIZE)
        return HTCAPTION;
    const int width = wr.right - wr.left;
    const int height = wr.bottom - wr.top;
    const int b = BorderWidth(w->style, w->exStyle);
    const bool onEdge = p.x < b || p.y < b || p.x >= width - b || p.y >= height - b;
    if (onEdge) {
        if (!(w->style & WS_THICKFRAME) || (w->style & WS_MAXIMIZE))
            return HTBORDER;
        // Near a corner the edge sizes both ways.
        const int corner = GetSystemMetrics(SM_CYCAPTION);
        // With a width of 200, a border of 4 and a corner of 20, the point 10,2 lies on the top
        // edge within 20 of the left side and gives HTTOPLEFT, while 100,2 gives HTTOP. The corner
        // reaches further than the border is thick, which makes it easier to grab.
        const bool nearLeft = p.x < corner, nearRight = p.x >= width - corner;
        const bool nearTop = p.y < corner, nearBottom = p.y >= height - corner;
        if (p.y < b)
            return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        if (p.y >= height - b)
            return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
        if (p.x < b)
            return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
    const int cap = CaptionHeight(w->style, w->exStyle);
    if (cap > 0 && p.y >= b && p.y < b + cap)
        return HTCAPTION;
    // The handle is copied while the lock is held; w may be gone once it is released, so nothing
    // below uses it.
    const HWND self = w->handle;
    lk.unlock();
    ScrollGeometry v, h;
    const bool hasV = GetScrollGeometry(self, SB_VERT, &v);
    const bool hasH = GetScrollGeometry(self, SB_HORZ, &h);
    if (hasV && PtInRect(&v.bar, p))
        return HTVSCROLL;
    if (hasH && PtInRect(&h.bar, p))
        return HTHSCROLL;
    // The square where both bars would meet belongs to neither: it takes its columns from the
    // vertical bar and its rows from the horizontal one.
    if (hasV && hasH) {
        const RECT box{v.bar.left, h.bar.top, v.bar.right, h.bar.bottom};
        if (PtInRect(&box, p))
            return HTGROWBOX;
    }
    return HTBORDER;
}

} // namespace detail

namespace {

// Opposite edges and opposite corners share a cursor. Null means that the hit code has no sizing
// direction, as for HTCAPTION, and the caller falls back to the arrow.
HCURSOR SizeCursor(LRESULT hit) {
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
        return LoadCursor(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM:
        return LoadCursor(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
    case HTGROWBOX:
        return LoadCursor(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return LoadCursor(nullptr, IDC_SIZENESW);
    default:
        return nullptr;
    }
}

// Sets parent only when it returns true; a top-level window, the root and an unknown handle give
// false.
bool IsChildWindow(HWND hwnd, HWND* parent) {
    Lock lk(Mutex());
    Wnd* w = Find(hwnd);
    if (!w || w->isRoot || IsTop(w))
        return false;
    *parent = w->parent->handle;
    return true;
}

// The parent is asked first, and its own default asks its parent in turn, so the outermost window
// that answers nonzero decides the cursor. Without such an answer the hit code picks it.
LRESULT SetCursorDefault(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    HWND parent;
    if (IsChildWindow(hwnd, &parent) && SendMessage(parent, WM_SETCURSOR, wParam, lParam))
        return 1;
    // The low word is widened with its sign, as HTERROR is negative and would not compare equal
    // otherwise.
    const LRESULT hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
    const UINT mouseMsg = HIWORD(static_cast<uintptr_t>(lParam));
    if (hit == HTERROR) {
        if (mouseMsg == WM_LBUTTONDOWN || mouseMsg == WM_RBUTTONDOWN ||
            mouseMsg == WM_MBUTTONDOWN || mouseMsg == WM_NCLBUTTONDOWN ||
            mouseMsg == WM_NCRBUTTONDOWN)
            MessageBeep(0);
        return 0;
    }
    if (hit == HTCLIENT) {
        // A class without a cursor leaves the present shape alone, and the result 0 lets a child
        // that asked choose its own.
        HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtr(hwnd, GCLP_HCURSOR));
        if (c) {
            SetCursor(c);
            return 1;
        }
        return 0;
    }
    // A sizing cursor on a window without WS_THICKFRAME would promise a drag that the frame does
    // not offer, so such a window gets the arrow.
    if (HCURSOR c = SizeCursor(hit); c && (GetWindowLong(hwnd, GWL_STYLE) & WS_THICKFRAME)) {
        SetCursor(c);
        return 1;
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return 0;
}

void SetTextDefault(HWND hwnd, LPCSTR text) {
    bool repaint = false;
    {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w)
            return;
        w->text = text ? text : "";
        // Decided under the lock, acted on after it: a hidden window or one without a caption has
        // no text on screen to refresh.
        repaint = Visible(w) && CaptionHeight(w->style, w->exStyle) > 0;
    }
    // The caption shows the text at once.
    if (repaint)
        DefaultNcPaint(hwnd);
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // A small integer in place of the name is a resource number, not a pointer to text, and
        // must not be read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            Lock lk(Mutex());
            if (Wnd* w = Find(hwnd))
                w->text = cs->lpszName;
        }
        return 1;
    }
    case WM_NCCALCSIZE:
        // With wParam set, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the one to
        // shrink to the client area; otherwise it points to a single RECT.
        if (wParam)
            DefaultNcCalcSize(hwnd, &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]);
        else if (lParam)
            DefaultNcCalcSize(hwnd, reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_NCHITTEST:
        return DefaultHitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
        DefaultNcPaint(hwnd);
        return 0;
    case WM_NCACTIVATE: {
        bool visible;
        {
            Lock lk(Mutex());
            Wnd* w = Find(hwnd);
            if (!w)
                return 1;
            // Stored even for a hidden window, so that a later painting of the frame can show the
            // right state.
            w->ncActive = wParam != 0;
            visible = Visible(w);
        }
        if (visible)
            DefaultNcPaint(hwnd);
        return 1;
    }
    case WM_ACTIVATE:
        // The high word is set for a minimised window, which takes no focus here. A focus already
        // on a descendant stays there.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            if (focus != hwnd && !IsChild(hwnd, focus))
                SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: {
        HWND parent;
        // A parent's nonzero answer stands for the child as well; 0 counts as no answer.
        if (IsChildWindow(hwnd, &parent))
            if (LRESULT r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam))
                return r;
        return MA_ACTIVATE;
    }
    case WM_SETCURSOR:
        return SetCursorDefault(hwnd, wParam, lParam);
    case WM_ERASEBKGND:
        return DefaultEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_PAINT: {
        // Nothing is drawn, but the pair validates the window; without it WM_PAINT would be due
        // again and again.
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, &ps))
            EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT:
        SetTextDefault(hwnd, reinterpret_cast<LPCSTR>(lParam));
        return 1;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0)
            return 0;
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        if (!w) {
            buf[0] = 0;
            return 0;
        }
        // wParam counts the terminator: with 4 and the text "Hello", "Hel" is copied and 3
        // returned. The zero check above keeps wParam - 1 from wrapping.
        const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        Lock lk(Mutex());
        Wnd* w = Find(hwnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGING:
        DefWindowPosChanging(hwnd, reinterpret_cast<WINDOWPOS*>(lParam));
        return 0;
    case WM_WINDOWPOSCHANGED:
        DefWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
        return 0;
    case WM_NCLBUTTONDOWN: {
        // The sizing hit codes run in the same order as the WMSZ_ edges, so one subtraction maps
        // them: HTLEFT becomes WMSZ_LEFT (1) and HTBOTTOMRIGHT becomes WMSZ_BOTTOMRIGHT (8).
        const LRESULT hit = static_cast<LRESULT>(wParam);
        if (hit == HTCAPTION)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
        else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WPARAM>(hit - HTLEFT + 1),
                        lParam);
        else if (hit == HTGROWBOX)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, lParam);
        else if (hit == HTVSCROLL)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_VSCROLL | HTVSCROLL, lParam);
        else if (hit == HTHSCROLL)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_HSCROLL | HTHSCROLL, lParam);
        return 0;
    }
    case WM_NCLBUTTONDBLCLK:
        if (static_cast<LRESULT>(wParam) == HTCAPTION &&
            (GetWindowLong(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
            SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSCOMMAND: {
        // The low four bits carry the edge or hit code and are masked off to find the command;
        // MoveSizeLoop gets the whole wParam because it needs the edge.
        const WPARAM cmd = wParam & 0xFFF0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        switch (cmd) {
        case SC_MOVE:
        case SC_SIZE:
            MoveSizeLoop(hwnd, wParam, pt);
            break;
        case SC_VSCROLL:
            TrackScrollBar(hwnd, SB_VERT, pt);
            break;
        case SC_HSCROLL:
            TrackScrollBar(hwnd, SB_HORZ, pt);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_RBUTTONUP: {
        // A right click asks for the window's context menu, at the pointer.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &p);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_NCRBUTTONUP:
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
        return 0;
    case WM_KEYUP:
        // The menu key, or Shift+F10, asks for it from the keyboard: no point.
        if (wParam == VK_APPS || (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0))
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        return 0;
    case WM_SYSKEYUP:
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
            SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
        else if (wParam == VK_F10 ||
                 (wParam == VK_MENU && AltReleasedAlone(MSG{hwnd, msg, wParam, lParam, 0, {}})))
            // F10, or Alt pressed and released alone, enters the top-level window's menu bar.
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt and a character: the menu bar item with that accelerator.
        if (lParam & (1 << 29))
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU,
                        static_cast<LPARAM>(wParam));
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 says that Alt was held. A system key sent only because no window has the focus
        // lacks it and does not close anything.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU: {
        // Passed up to the parent, which may act on it.
        HWND parent;
        if (IsChildWindow(hwnd, &parent))
            return SendMessage(parent, msg, wParam, lParam);
        return 0;
    }
    case WM_SETREDRAW: {
        // The style bit is changed directly, so no show message is sent and nothing is repainted
        // here.
        Lock lk(Mutex());
        if (Wnd* w = Find(hwnd)) {
            if (wParam)
                w->style |= WS_VISIBLE;
            else
                w->style &= ~WS_VISIBLE;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace win
