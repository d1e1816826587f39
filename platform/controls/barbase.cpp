/*
 * Registers the bar controls' window classes and wraps the drawing, measuring and painting calls
 * that their procedures share. Text puts back the colour and mode it changes, while MeasureDC and
 * PaintDC tie a device context to a scope and give up what they acquired in their destructors.
 */
#include "platform/controls/barbase.h"

#include <mutex>
#include <set>
#include <string>

namespace vcl::bars {

using namespace win;

void RegisterBarClass(const char* Name, WNDPROC Proc) {
    static std::mutex lock;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> g(lock);
    // The name is recorded before the class is registered, so a later call with the same name ends
    // here even if it passes another Proc.
    if (!done.insert(Name).second)
        return;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // A system colour used as a class brush is its index plus one, which keeps index 0 apart from
    // a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = Name;
    RegisterClassEx(&wc);
}

void Text(HDC dc, const std::string& s, RECT r, UINT Format, COLORREF c) {
    if (s.empty())
        return;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, c);
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, Format);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

void GrayText(HDC dc, const std::string& s, RECT r, UINT Format) {
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    Text(dc, s, shifted, Format, GetSysColor(COLOR_BTNHIGHLIGHT));
    Text(dc, s, r, Format, GetSysColor(COLOR_BTNSHADOW));
}

SIZE TextSize(HDC dc, const std::string& s, UINT Format) {
    if (s.empty())
        return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, Format | DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

MeasureDC::MeasureDC(HFONT Font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, win::detail::FontOrDefault(Font));
}

MeasureDC::~MeasureDC() {
    // The caller's font has to leave the context before the context is deleted.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
}

int MeasureDC::Height() {
    TEXTMETRIC tm;
    GetTextMetrics(dc_, &tm);
    return tm.tmHeight;
}

POINT MsgPoint(LPARAM lParam) {
    // These macros keep the sign: with the mouse captured, a point left of the window gives -5,
    // not 65531.
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

POINT CursorInClient(HWND hwnd) {
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    return p;
}

RECT ClientRectOf(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

PaintDC::PaintDC(HWND hwnd, WPARAM wParam)
    : hwnd_(hwnd), dc_(reinterpret_cast<HDC>(wParam)), own_(wParam == 0), ps_{} {
    if (own_)
        dc_ = BeginPaint(hwnd, &ps_);
}

PaintDC::~PaintDC() {
    if (own_ && dc_)
        EndPaint(hwnd_, &ps_);
}

} // namespace vcl::bars
