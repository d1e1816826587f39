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
    if (!done.insert(Name).second)
        return;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = Proc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    wc.lpszClassName = Name;
    RegisterClassEx(&wc);
}

LRESULT SendNotify(HWND hwnd, NMHDR& hdr, UINT code) {
    hdr.hwndFrom = hwnd;
    hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr.code = code;
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    return SendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

LRESULT SendNotify(HWND hwnd, UINT code) {
    NMHDR hdr;
    return SendNotify(hwnd, hdr, code);
}

LRESULT SendCustomDraw(HWND hwnd, NMCUSTOMDRAW& cd) {
    return SendNotify(hwnd, cd.hdr, NM_CUSTOMDRAW);
}

HFONT FontOrDefault(HFONT Font) {
    return Font ? Font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

COLORREF SysColor(int Index) {
    return GetSysColor(Index);
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF c) {
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void Frame3D(HDC dc, const RECT& r, COLORREF TopLeft, COLORREF BottomRight) {
    if (r.right - r.left < 1 || r.bottom - r.top < 1)
        return;
    Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, TopLeft);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, TopLeft);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, BottomRight);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, BottomRight);
}

void RaisedEdge(HDC dc, const RECT& r) {
    Frame3D(dc, r, SysColor(COLOR_3DLIGHT), SysColor(COLOR_3DDKSHADOW));
    Frame3D(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
            SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW));
}

void SunkenEdge(HDC dc, const RECT& r) {
    Frame3D(dc, r, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
    Frame3D(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, SysColor(COLOR_3DDKSHADOW),
            SysColor(COLOR_3DLIGHT));
}

void ThinRaised(HDC dc, const RECT& r) {
    Frame3D(dc, r, SysColor(COLOR_BTNHIGHLIGHT), SysColor(COLOR_BTNSHADOW));
}

void ThinSunken(HDC dc, const RECT& r) {
    Frame3D(dc, r, SysColor(COLOR_BTNSHADOW), SysColor(COLOR_BTNHIGHLIGHT));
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
    Text(dc, s, shifted, Format, SysColor(COLOR_BTNHIGHLIGHT));
    Text(dc, s, r, Format, SysColor(COLOR_BTNSHADOW));
}

SIZE TextSize(HDC dc, const std::string& s, UINT Format) {
    if (s.empty())
        return SIZE{0, 0};
    RECT r{0, 0, 0, 0};
    DrawText(dc, s.c_str(), static_cast<int>(s.size()), &r, Format | DT_CALCRECT | DT_SINGLELINE);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

MeasureDC::MeasureDC(HFONT Font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, FontOrDefault(Font));
}

MeasureDC::~MeasureDC() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
}

int MeasureDC::Height() {
    TEXTMETRIC tm;
    GetTextMetrics(dc_, &tm);
    return tm.tmHeight;
}

POINT MsgPoint(LPARAM lParam) {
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
