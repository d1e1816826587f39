/*
 * Answers questions about sizes, colours, system settings and monitors for a desktop with a single
 * screen at the origin. Screen and work area come from the current backend at each call, so a
 * change there shows at once, while frame, caption and scroll bar sizes and the colours are fixed.
 * The larger queries build on the small ones: the non-client metrics and the maximized sizes go
 * through GetSystemMetrics, and the monitor lookups share one test against the screen rectangle.
 */
#include "platform/win/metrics.h"

#include "platform/gdi/gdiobject.h"
#include "platform/gdi/penbrush.h"
#include "platform/gdi/rect.h"
#include "platform/win/backend.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <cstring>
#include <mutex>

namespace win {

// Sizes are in pixels. An unknown index gives 0, which a caller cannot tell from a true 0 such as
// the virtual screen's origin.
int GetSystemMetrics(int index) {
    Backend& b = CurrentBackend();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return b.ScreenSize().cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return b.ScreenSize().cy;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXFULLSCREEN: {
        const RECT w = b.WorkArea();
        return w.right - w.left;
    }
    // The client height of a maximized window: a work area 740 high leaves 740 - 19 = 721 below
    // the caption.
    case SM_CYFULLSCREEN: {
        const RECT w = b.WorkArea();
        return w.bottom - w.top - GetSystemMetrics(SM_CYCAPTION);
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16;
    case SM_CYCAPTION:
        return 19;
    case SM_CYSMCAPTION:
        return 15;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 3;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 19;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK:
        return 27;
    case SM_CXMINIMIZED:
        return 160;
    case SM_CYMINIMIZED:
        return 24;
    case SM_CXMAXTRACK:
        return b.ScreenSize().cx + 12;
    case SM_CYMAXTRACK:
        return b.ScreenSize().cy + 12;
    // A maximized window reaches past the work area by its frame on both sides: 1024 wide becomes
    // 1024 + 2 * 3 = 1030. Code that changes the frame width changes this too.
    case SM_CXMAXIMIZED: {
        const RECT w = b.WorkArea();
        return w.right - w.left + 2 * GetSystemMetrics(SM_CXFRAME);
    }
    case SM_CYMAXIMIZED: {
        const RECT w = b.WorkArea();
        return w.bottom - w.top + 2 * GetSystemMetrics(SM_CYFRAME);
    }
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK:
        return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    // Read live, so it follows SwapMouseButton and SPI_SETMOUSEBUTTONSWAP.
    case SM_SWAPBUTTON:
        return detail::SwappedButtons() ? 1 : 0;
    default:
        return 0;
    }
}

namespace {

// The standard grey scheme.
constexpr COLORREF kColors[COLOR_MAX + 1] = {
    RGB(0xC8, 0xC8, 0xC8), // scroll bar
    RGB(0x3A, 0x6E, 0xA5), // desktop
    RGB(0x0A, 0x24, 0x6A), // active caption
    RGB(0x80, 0x80, 0x80), // inactive caption
    RGB(0xD4, 0xD0, 0xC8), // menu
    RGB(0xFF, 0xFF, 0xFF), // window
    RGB(0x00, 0x00, 0x00), // window frame
    RGB(0x00, 0x00, 0x00), // menu text
    RGB(0x00, 0x00, 0x00), // window text
    RGB(0xFF, 0xFF, 0xFF), // caption text
    RGB(0xD4, 0xD0, 0xC8), // active border
    RGB(0xD4, 0xD0, 0xC8), // inactive border
    RGB(0x80, 0x80, 0x80), // application workspace
    RGB(0x0A, 0x24, 0x6A), // highlight
    RGB(0xFF, 0xFF, 0xFF), // highlight text
    RGB(0xD4, 0xD0, 0xC8), // button face
    RGB(0x80, 0x80, 0x80), // button shadow
    RGB(0x80, 0x80, 0x80), // grey text
    RGB(0x00, 0x00, 0x00), // button text
    RGB(0xD4, 0xD0, 0xC8), // inactive caption text
    RGB(0xFF, 0xFF, 0xFF), // button highlight
    RGB(0x40, 0x40, 0x40), // 3-D dark shadow
    RGB(0xD4, 0xD0, 0xC8), // 3-D light
    RGB(0x00, 0x00, 0x00), // tool tip text
    RGB(0xFF, 0xFF, 0xE1), // tool tip background
    RGB(0xB5, 0xB5, 0xB5), // (unused)
    RGB(0x00, 0x00, 0x80), // hot light
    RGB(0xA6, 0xCA, 0xF0), // active caption gradient
    RGB(0xC0, 0xC0, 0xC0), // inactive caption gradient
    RGB(0x31, 0x6A, 0xC5), // menu highlight
    RGB(0xD4, 0xD0, 0xC8), // menu bar
};

} // namespace

// The table is indexed by position, so its order must match the COLOR_ constants. An index outside
// it gives 0, the same value as black.
COLORREF GetSysColor(int index) {
    if (index < 0 || index > COLOR_MAX)
        return 0;
    return kColors[index];
}

// All brushes are made together on the first valid request, and call_once keeps threads that
// arrive at the same time from making them twice. Callers share the handles, so none of them owns
// the brush it gets. An index out of range gives null.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > COLOR_MAX)
        return nullptr;
    static std::once_flag once;
    static HBRUSH brushes[COLOR_MAX + 1];
    std::call_once(once, [] {
        for (int i = 0; i <= COLOR_MAX; ++i) {
            brushes[i] = CreateSolidBrush(kColors[i]);
            MarkStockObject(brushes[i]);
        }
    });
    return brushes[index];
}

// A window class may give a colour index plus one in place of a brush. The value 6 means index 5,
// the white window colour; the added one keeps index 0 apart from a null brush. Null and real
// handles are returned as they came.
HBRUSH BackgroundBrush(HBRUSH classBackground) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(classBackground);
    if (v >= 1 && v <= static_cast<uintptr_t>(COLOR_MAX) + 1)
        return GetSysColorBrush(static_cast<int>(v - 1));
    return classBackground;
}

namespace {

LOGFONT TahomaFont(LONG weight) {
    LOGFONT lf;
    // A negative height asks for the height of the characters themselves, without the internal
    // leading that a positive one includes.
    lf.lfHeight = -11;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, "Tahoma", LF_FACESIZE - 1);
    return lf;
}

// Sizes come from GetSystemMetrics so that both queries agree. cbSize is left as the caller set
// it.
void FillNonClientMetrics(NONCLIENTMETRICS* m) {
    m->iBorderWidth = GetSystemMetrics(SM_CXFRAME);
    m->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
    m->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
    m->iCaptionWidth = m->iCaptionHeight = GetSystemMetrics(SM_CYCAPTION);
    m->lfCaptionFont = TahomaFont(FW_BOLD);
    m->iSmCaptionWidth = m->iSmCaptionHeight = GetSystemMetrics(SM_CYSMCAPTION);
    m->lfSmCaptionFont = TahomaFont(FW_BOLD);
    m->iMenuWidth = m->iMenuHeight = GetSystemMetrics(SM_CYMENU);
    m->lfMenuFont = TahomaFont(FW_NORMAL);
    m->lfStatusFont = TahomaFont(FW_NORMAL);
    m->lfMessageFont = TahomaFont(FW_NORMAL);
}

} // namespace

// Returns 1 when the action was carried out, and 0 for an unknown action or a missing output
// pointer, with nothing written.
BOOL SystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT) {
    switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
        auto* m = static_cast<NONCLIENTMETRICS*>(pvParam);
        // The size must match exactly, so the caller has to set cbSize before the call; a
        // structure of another layout is refused and left untouched.
        if (!m || m->cbSize != sizeof(NONCLIENTMETRICS))
            return 0;
        FillNonClientMetrics(m);
        return 1;
    }
    case SPI_GETWORKAREA:
        if (!pvParam)
            return 0;
        *static_cast<RECT*>(pvParam) = CurrentBackend().WorkArea();
        return 1;
    case SPI_SETMOUSEBUTTONSWAP:
        // The setting arrives in uiParam, so pvParam may be null for this action.
        SwapMouseButton(uiParam != 0);
        return 1;
    case SPI_GETMOUSEHOVERTIME:
        if (!pvParam)
            return 0;
        *static_cast<UINT*>(pvParam) = 400;
        return 1;
    case SPI_GETWHEELSCROLLLINES:
        if (!pvParam)
            return 0;
        *static_cast<UINT*>(pvParam) = 3;
        return 1;
    default:
        return 0;
    }
}

namespace {

// The handle is a mere token with the value 1, made to be compared. It points at nothing and must
// not be dereferenced.
HMONITOR Primary() {
    return reinterpret_cast<HMONITOR>(uintptr_t{1});
}

// With one monitor, the nearest and the primary are the same, so the position matters for
// MONITOR_DEFAULTTONULL alone. On a 1024 by 768 screen, a rectangle from x 2000 to 2100 gives null
// with that flag and the primary monitor with any other.
HMONITOR Pick(const RECT& r, DWORD flags) {
    const SIZE s = CurrentBackend().ScreenSize();
    const RECT screen{0, 0, s.cx, s.cy};
    RECT common;
    if (IntersectRect(&common, &screen, &r) || flags != MONITOR_DEFAULTTONULL)
        return Primary();
    return nullptr;
}

} // namespace

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    // Without a rectangle, as for a window that does not exist, the flags alone decide.
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : Primary();
    return Pick(r, flags);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
    // The point is widened to one pixel because an empty rectangle intersects nothing. On a screen
    // 1024 wide, x 1023 is inside and x 1024 outside.
    return Pick(RECT{pt.x, pt.y, pt.x + 1, pt.y + 1}, flags);
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    // A null rectangle gives null whatever the flags say.
    return rect ? Pick(*rect, flags) : nullptr;
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    // A larger cbSize is accepted, so an extended structure that begins with these fields works
    // too; the fields beyond MONITORINFO are not filled in.
    if (monitor != Primary() || !info || info->cbSize < sizeof(MONITORINFO))
        return 0;
    const SIZE s = CurrentBackend().ScreenSize();
    info->rcMonitor = RECT{0, 0, s.cx, s.cy};
    info->rcWork = CurrentBackend().WorkArea();
    info->dwFlags = MONITORINFOF_PRIMARY;
    return 1;
}

BOOL MessageBeep(UINT type) {
    CurrentBackend().Beep(type);
    return 1;
}

// Frequency and duration are ignored; the sound is whatever the backend makes of this one fixed
// type.
BOOL Beep(DWORD, DWORD) {
    CurrentBackend().Beep(0xFFFFFFFF);
    return 1;
}

} // namespace win
