/*
 * Implements push buttons and check boxes as one window class with its own painting. ButtonWndProc
 * keeps a ButtonState for the window; mouse and space key messages change it, and Clicked turns a
 * completed press into a new check value and a BN_CLICKED notification. Paint asks the parent for
 * colours, then leaves the drawing to PaintPush or PaintCheck according to the style bits, which
 * are read from the window each time. RegisterButtonClass has to run before a window of the class
 * can be created.
 */
#include "platform/controls/buttonwnd.h"

#include "platform/controls/commctrl.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace win {

namespace {

// WM_GETDLGCODE answers (the dialog's key rules live in the class library).
constexpr LRESULT kDefPushButton = 0x0010;
constexpr LRESULT kUndefPushButton = 0x0020;
constexpr LRESULT kButton = 0x2000;

// Width and height of the check box in pixels; less the two-pixel edge, 9 by 9 remain for the
// tick.
constexpr int kBoxSize = 13;

// pushed is only the look, and BM_SETSTATE can set it alone. tracking and spaceDown tell which
// input began a press, and a release without its flag makes no click.
struct ButtonState {
    HWND hwnd = nullptr;
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;   // shown pressed
    bool tracking = false; // the left button went down on it and is held
    bool spaceDown = false;
    HFONT font = nullptr;
};

ButtonState* StateOf(HWND hwnd) {
    return detail::StateOrNew<ButtonState>(hwnd, "ButtonState");
}

DWORD Kind(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool IsCheckKind(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE;
}

void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, 0);
}

void Clicked(ButtonState& s) {
    const DWORD kind = Kind(s.hwnd);
    // BS_CHECKBOX and BS_3STATE match neither case and keep their check: there the parent sets it
    // in answer to the click.
    if (kind == BS_AUTOCHECKBOX)
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (kind == BS_AUTO3STATE)
        s.check = s.check == BST_UNCHECKED ? BST_CHECKED
                  : s.check == BST_CHECKED ? BST_INDETERMINATE
                                           : BST_UNCHECKED;
    Repaint(s.hwnd);
    // Sent after the check has changed, so a handler that asks for it gets the new value. Nothing
    // here or in the callers touches the state afterwards, since the handler may destroy the
    // window.
    detail::SendCommand(s.hwnd, BN_CLICKED);
}

void DrawCaption(HDC dc, const std::string& text, RECT r, UINT format, bool enabled,
                 COLORREF color) {
    // The mode and colours set here are not put back; the SaveDC and RestoreDC pair in Paint
    // undoes them.
    SetBkMode(dc, TRANSPARENT);
    if (!enabled) {
        RECT shade = r;
        OffsetRect(&shade, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawText(dc, text.c_str(), -1, &shade, format);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, color);
    }
    DrawText(dc, text.c_str(), -1, &r, format);
}

std::string TextOf(HWND hwnd) {
    const int n = GetWindowTextLength(hwnd);
    // GetWindowText also writes a terminating null, so the buffer has one character more, cut off
    // again below.
    std::string t(static_cast<size_t>(n) + 1, '\0');
    GetWindowText(hwnd, t.data(), n + 1);
    t.resize(static_cast<size_t>(n));
    return t;
}

void PaintPush(ButtonState& s, HDC dc, const RECT& client, COLORREF textColor) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(s.hwnd, GWL_STYLE));
    const bool enabled = !(style & WS_DISABLED);
    RECT r = client;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
        // The default frame takes one pixel all round, and the edge, caption and focus rectangle
        // move inwards with it.
        InflateRect(&r, -1, -1);
    }
    if (s.pushed)
        detail::DrawPressedEdge(dc, r);
    else
        detail::DrawRaisedEdge(dc, r);
    RECT tr = r;
    InflateRect(&tr, -2, -2);
    if (s.pushed)
        OffsetRect(&tr, 1, 1);
    const UINT format =
        DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE) | DT_VCENTER;
    std::string text = TextOf(s.hwnd);
    if (style & BS_MULTILINE) {
        // Centred as a block.
        RECT calc = tr;
        DrawText(dc, text.c_str(), -1, &calc, format | DT_CALCRECT);
        const int h = calc.bottom - calc.top;
        // DT_VCENTER works for single lines only, so wrapped text is moved down by hand: 26 pixels
        // of text in 40 start 7 lower. Text taller than its area starts at the top.
        tr.top += std::max(0, (static_cast<int>(tr.bottom - tr.top) - h) / 2);
    }
    DrawCaption(dc, text, tr, format, enabled, textColor);
    if (GetFocus() == s.hwnd) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        DrawFocusRect(dc, &f);
    }
}

void PaintCheck(ButtonState& s, HDC dc, const RECT& client, HBRUSH background, COLORREF textColor) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(s.hwnd, GWL_STYLE));
    const bool enabled = !(style & WS_DISABLED);
    const bool leftText = (style & BS_LEFTTEXT) != 0;
    FillRect(dc, &client, background);
    const int h = client.bottom - client.top;
    const int bx = leftText ? client.right - kBoxSize : client.left;
    // In a client height of 17 the box starts (17 - 13) / 2 = 2 pixels down; in one lower than the
    // box it stays at the top.
    const int by = client.top + std::max(0, (h - kBoxSize) / 2);
    RECT box{bx, by, bx + kBoxSize, by + kBoxSize};
    detail::DrawSunkenEdge(dc, box);
    RECT in = box;
    InflateRect(&in, -2, -2);
    const bool grey = !enabled || s.pushed || s.check == BST_INDETERMINATE;
    FillRect(dc, &in, GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    // The indeterminate state has the same tick as the checked one, but in the shadow colour on a
    // grey ground.
    if (s.check != BST_UNCHECKED) {
        // A tick, three pixels thick.
        HPEN pen = CreatePen(
            PS_SOLID, 1,
            GetSysColor(enabled && s.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, pen);
        for (int d = 0; d < 3; ++d) {
            MoveToEx(dc, in.left + 1, in.top + 3 + d, nullptr);
            LineTo(dc, in.left + 3, in.top + 5 + d);
            // LineTo leaves out its end point, so the stroke stops at in.left + 7, inside the box.
            LineTo(dc, in.left + 8, in.top + d);
        }
        // A pen must be out of the device context before it is deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    const std::string text = TextOf(s.hwnd);
    RECT tr = client;
    if (leftText)
        tr.right = bx - 4;
    else
        tr.left = bx + kBoxSize + 4;
    const UINT format = DT_SINGLELINE | DT_VCENTER | (leftText ? DT_RIGHT : DT_LEFT);
    DrawCaption(dc, text, tr, format, enabled, textColor);
    if (GetFocus() == s.hwnd && !text.empty()) {
        RECT calc = tr;
        DrawText(dc, text.c_str(), -1, &calc, (format & ~DT_VCENTER) | DT_CALCRECT);
        const int th = calc.bottom - calc.top;
        const int tw = calc.right - calc.left;
        // The focus rectangle surrounds the text alone, so its place is worked out from the
        // measured size. Text 13 high in an area of 20 begins (20 - 13) / 2 = 3 pixels down, and
        // right-aligned text is measured back from the right edge.
        RECT f{leftText ? tr.right - tw : tr.left, tr.top + (tr.bottom - tr.top - th) / 2, 0, 0};
        f.right = f.left + tw;
        f.bottom = f.top + th;
        InflateRect(&f, 1, 1);
        // Widening by one pixel can pass the client edge, so the rectangle is cut back to it.
        IntersectRect(&f, &f, &client);
        DrawFocusRect(dc, &f);
    }
}

void Paint(ButtonState& s, HDC dc) {
    const bool check = IsCheckKind(Kind(s.hwnd));
    RECT client{};
    GetClientRect(s.hwnd, &client);
    // Defaults go in before the parent is asked, so a handler that returns a brush but sets no
    // colour leaves the text readable.
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(s.hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, check ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN,
                        reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s.hwnd)));
    if (!brush) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
        // Without a brush the parent's answer is dropped whole, including a text colour it may
        // have set.
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    // The parent gives its text colour by setting it on the device context, so it is read back
    // from there.
    const COLORREF textColor = GetTextColor(dc);
    const int saved = SaveDC(dc);
    SelectObject(dc, detail::FontOrDefault(s.font));
    if (check)
        PaintCheck(s, dc, client, brush, textColor);
    else
        PaintPush(s, dc, client, textColor);
    RestoreDC(dc, saved);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT r{};
    GetClientRect(hwnd, &r);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // PtInRect leaves out the right and bottom edges: in a button 75 wide, x = 74 is inside and 75
    // is not.
    return PtInRect(&r, p) != 0;
}

} // namespace

void RegisterButtonClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEX wc;
        wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
        wc.lpfnWndProc = ButtonWndProc;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = WC_BUTTON;
        RegisterClassEx(&wc);
    });
}

LRESULT ButtonWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The state goes with the window, after this.
    ButtonState* state = msg == WM_NCDESTROY ? nullptr : StateOf(hwnd);
    if (!state)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    ButtonState& s = *state;
    switch (msg) {
    case WM_GETDLGCODE: {
        const DWORD kind = Kind(hwnd);
        if (IsCheckKind(kind))
            return kButton;
        return kButton | (kind == BS_DEFPUSHBUTTON ? kDefPushButton : kUndefPushButton);
    }
    case WM_LBUTTONDOWN:
    // With CS_DBLCLKS the second of two quick presses arrives as a double click; treating it as a
    // press keeps it from being lost.
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        s.tracking = true;
        s.pushed = true;
        // Capture brings the moves and the release here even when the pointer has left the button;
        // without it the press could stay open.
        SetCapture(hwnd);
        Repaint(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (s.tracking) {
            const bool in = Inside(hwnd, lParam);
            if (in != s.pushed) {
                s.pushed = in;
                Repaint(hwnd);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (s.tracking) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here; that case
            // then finds no press to cancel.
            s.tracking = false;
            const bool click = Inside(hwnd, lParam);
            s.pushed = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
            Repaint(hwnd);
            if (click)
                Clicked(s);
        }
        return 0;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        // Losing the capture or being cancelled ends the press without a click.
        if (s.tracking) {
            s.tracking = false;
            s.pushed = false;
            Repaint(hwnd);
        }
        return msg == WM_CANCELMODE ? DefWindowProc(hwnd, msg, wParam, lParam) : 0;
    case WM_KEYDOWN:
        // A held key repeats WM_KEYDOWN, and spaceDown lets only the first one through. Space is
        // ignored while the mouse holds the button.
        if (wParam == VK_SPACE && !s.tracking && !s.spaceDown) {
            s.spaceDown = true;
            s.pushed = true;
            Repaint(hwnd);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s.spaceDown) {
            s.spaceDown = false;
            s.pushed = false;
            Repaint(hwnd);
            Clicked(s);
        }
        return 0;
    case WM_SETFOCUS:
        Repaint(hwnd);
        return 0;
    case WM_KILLFOCUS:
        // The release of the space key will go to another window, so the press ends here without a
        // click. A mouse press on its own is left to the capture messages.
        if (s.spaceDown || (s.pushed && !s.tracking)) {
            s.spaceDown = false;
            s.pushed = false;
        }
        Repaint(hwnd);
        return 0;
    case WM_ENABLE:
        Repaint(hwnd);
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the text first, so the repaint finds the new caption.
        const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        Repaint(hwnd);
        return r;
    }
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.font);
    case WM_ERASEBKGND:
        // Both painters fill the whole client area, so erasing it beforehand would only add
        // flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A device context in wParam belongs to the sender, so BeginPaint and EndPaint are left
        // out for it.
        if (wParam) {
            Paint(s, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                Paint(s, dc);
                EndPaint(hwnd, &ps);
            }
        }
        return 0;
    case BM_GETCHECK:
        return static_cast<LRESULT>(s.check);
    case BM_SETCHECK: {
        // Values beyond the three states count as checked. No BN_CLICKED follows, so a parent can
        // set the check inside its click handler without starting a loop.
        const WPARAM v = wParam > BST_INDETERMINATE ? BST_CHECKED : wParam;
        if (v != s.check) {
            s.check = v;
            Repaint(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
        // The check value fills the low bits and the flags lie above it: checked, pressed and
        // focused gives 1 + 4 + 8 = 13.
        return static_cast<LRESULT>(s.check | (s.pushed ? BST_PUSHED : 0) |
                                    (GetFocus() == hwnd ? BST_FOCUS : 0));
    case BM_SETSTATE:
        if ((wParam != 0) != s.pushed) {
            s.pushed = wParam != 0;
            Repaint(hwnd);
        }
        return 0;
    case BM_SETSTYLE: {
        const LONG style = GetWindowLong(hwnd, GWL_STYLE);
        // Button styles occupy the low 16 bits. The high half holds window styles such as
        // WS_VISIBLE and WS_DISABLED and must be kept.
        SetWindowLong(hwnd, GWL_STYLE,
                      (style & ~static_cast<LONG>(0xFFFF)) | static_cast<LONG>(wParam & 0xFFFF));
        if (lParam)
            Repaint(hwnd);
        return 0;
    }
    case BM_CLICK:
        // Acts as a finished click without showing the button pressed; a disabled button ignores
        // it.
        if (IsWindowEnabled(hwnd))
            Clicked(s);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
