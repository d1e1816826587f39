#include "platform/controls/buttonwnd.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace win {

namespace {

// WM_GETDLGCODE answers (the dialog's key rules live in the class library).
constexpr LRESULT kDefPushButton = 0x0010;
constexpr LRESULT kUndefPushButton = 0x0020;
constexpr LRESULT kButton = 0x2000;

constexpr int kBoxSize = 13;

struct ButtonState {
    HWND hwnd = nullptr;
    WPARAM check = BST_UNCHECKED;
    bool pushed = false;   // shown pressed
    bool tracking = false; // the left button went down on it and is held
    bool spaceDown = false;
    HFONT font = nullptr;
};

std::mutex& StatesLock() {
    static std::mutex m;
    return m;
}
// Never freed: a window still open when the program ends keeps its state to the end.
std::unordered_map<HWND, std::unique_ptr<ButtonState>>& States() {
    static auto* states = new std::unordered_map<HWND, std::unique_ptr<ButtonState>>;
    return *states;
}

ButtonState& StateOf(HWND hwnd) {
    std::lock_guard lk(StatesLock());
    auto& all = States();
    auto it = all.find(hwnd);
    if (it != all.end())
        return *it->second;
    // A window that went without its last message reaching the button left its state here.
    std::erase_if(all, [](const auto& e) { return !IsWindow(e.first); });
    auto st = std::make_unique<ButtonState>();
    st->hwnd = hwnd;
    ButtonState& ref = *st;
    all.emplace(hwnd, std::move(st));
    return ref;
}

void ForgetState(HWND hwnd) {
    std::unique_ptr<ButtonState> gone;
    std::lock_guard lk(StatesLock());
    auto it = States().find(hwnd);
    if (it != States().end()) {
        gone = std::move(it->second);
        States().erase(it);
    }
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
    if (kind == BS_AUTOCHECKBOX)
        s.check = s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    else if (kind == BS_AUTO3STATE)
        s.check = s.check == BST_UNCHECKED ? BST_CHECKED
                  : s.check == BST_CHECKED ? BST_INDETERMINATE
                                           : BST_UNCHECKED;
    Repaint(s.hwnd);
    if (HWND parent = GetParent(s.hwnd))
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(s.hwnd), BN_CLICKED),
                    reinterpret_cast<LPARAM>(s.hwnd));
}

void Line(HDC dc, int x1, int y1, int x2, int y2, int colorIndex) {
    // One pixel wide, from (x1, y1) to (x2, y2) inclusive (horizontal or vertical).
    const RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1};
    FillRect(dc, &r, GetSysColorBrush(colorIndex));
}

// A one-pixel bevel: top and left in one colour, bottom and right in another.
void Bevel(HDC dc, const RECT& r, int topLeft, int bottomRight) {
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    Line(dc, r.left, r.top, r.right - 2, r.top, topLeft);
    Line(dc, r.left, r.top, r.left, r.bottom - 2, topLeft);
    Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, bottomRight);
    Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
}

void DrawCaption(HDC dc, const std::string& text, RECT r, UINT format, bool enabled,
                 COLORREF color) {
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
        InflateRect(&r, -1, -1);
    }
    if (s.pushed) {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        Bevel(dc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
        RECT in = r;
        InflateRect(&in, -1, -1);
        Bevel(dc, in, COLOR_3DLIGHT, COLOR_BTNSHADOW);
    }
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
    const int by = client.top + std::max(0, (h - kBoxSize) / 2);
    RECT box{bx, by, bx + kBoxSize, by + kBoxSize};
    Bevel(dc, box, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    RECT in = box;
    InflateRect(&in, -1, -1);
    Bevel(dc, in, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    InflateRect(&in, -1, -1);
    const bool grey = !enabled || s.pushed || s.check == BST_INDETERMINATE;
    FillRect(dc, &in, GetSysColorBrush(grey ? COLOR_BTNFACE : COLOR_WINDOW));
    if (s.check != BST_UNCHECKED) {
        // A tick, three pixels thick.
        HPEN pen = CreatePen(
            PS_SOLID, 1,
            GetSysColor(enabled && s.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
        HGDIOBJ old = SelectObject(dc, pen);
        for (int d = 0; d < 3; ++d) {
            MoveToEx(dc, in.left + 1, in.top + 3 + d, nullptr);
            LineTo(dc, in.left + 3, in.top + 5 + d);
            LineTo(dc, in.left + 8, in.top + d);
        }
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
        RECT f{leftText ? tr.right - tw : tr.left, tr.top + (tr.bottom - tr.top - th) / 2, 0, 0};
        f.right = f.left + tw;
        f.bottom = f.top + th;
        InflateRect(&f, 1, 1);
        IntersectRect(&f, &f, &client);
        DrawFocusRect(dc, &f);
    }
}

void Paint(ButtonState& s, HDC dc) {
    const bool check = IsCheckKind(Kind(s.hwnd));
    RECT client{};
    GetClientRect(s.hwnd, &client);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    HBRUSH brush = nullptr;
    if (HWND parent = GetParent(s.hwnd))
        brush = reinterpret_cast<HBRUSH>(
            SendMessage(parent, check ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN,
                        reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s.hwnd)));
    if (!brush) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    const COLORREF textColor = GetTextColor(dc);
    const int saved = SaveDC(dc);
    SelectObject(dc, s.font ? s.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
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
    if (msg == WM_NCDESTROY) {
        ForgetState(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    ButtonState& s = StateOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE: {
        const DWORD kind = Kind(hwnd);
        if (IsCheckKind(kind))
            return kButton;
        return kButton | (kind == BS_DEFPUSHBUTTON ? kDefPushButton : kUndefPushButton);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        s.tracking = true;
        s.pushed = true;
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
        if (s.tracking) {
            s.tracking = false;
            s.pushed = false;
            Repaint(hwnd);
        }
        return msg == WM_CANCELMODE ? DefWindowProc(hwnd, msg, wParam, lParam) : 0;
    case WM_KEYDOWN:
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
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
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
        const WPARAM v = wParam > BST_INDETERMINATE ? BST_CHECKED : wParam;
        if (v != s.check) {
            s.check = v;
            Repaint(hwnd);
        }
        return 0;
    }
    case BM_GETSTATE:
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
        SetWindowLong(hwnd, GWL_STYLE,
                      (style & ~static_cast<LONG>(0xFFFF)) | static_cast<LONG>(wParam & 0xFFFF));
        if (lParam)
            Repaint(hwnd);
        return 0;
    }
    case BM_CLICK:
        if (IsWindowEnabled(hwnd))
            Clicked(s);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
