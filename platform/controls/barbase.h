#pragma once
// What the bar controls (track bar, tab control, tool bar, status bar) share beyond the common
// controls' helpers: the common-control styles and messages, the window classes of their window
// procedures, and text, measuring and painting helpers.
//
// Each bar control is a window class of its own whose procedure implements the control (state,
// painting, pointer and keys, notifications to the parent). The class library's control over it
// (TTrackBar, TToolBar, ...) makes a window of its own class and hands every message it leaves
// to that procedure, as the class library does over the platform's controls.
#include "platform/controls/commctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"
#include "platform/win/win.h"

#include <string>

namespace win {

// Styles of the common controls (tool bars and status bars).
constexpr DWORD CCS_TOP = 0x00000001;
constexpr DWORD CCS_NOMOVEY = 0x00000002;
constexpr DWORD CCS_BOTTOM = 0x00000003;
constexpr DWORD CCS_NORESIZE = 0x00000004;
constexpr DWORD CCS_NOPARENTALIGN = 0x00000008;
constexpr DWORD CCS_ADJUSTABLE = 0x00000020;
constexpr DWORD CCS_NODIVIDER = 0x00000040;
constexpr DWORD CCS_VERT = 0x00000080;

// Messages every common control answers.
constexpr UINT CCM_FIRST = 0x2000;
// lParam: the background colour (CLR_DEFAULT: the system's); returns the previous one.
constexpr UINT CCM_SETBKCOLOR = CCM_FIRST + 1;

} // namespace win

namespace vcl::bars {

// Registers a window class of the bar controls (once): the procedure, double clicks, the
// button-face background and the arrow cursor.
void RegisterBarClass(const char* Name, win::WNDPROC Proc);

// Draws text (DrawText flags) in a colour over what is there.
void Text(win::HDC dc, const std::string& s, win::RECT r, win::UINT Format, win::COLORREF c);
// Greyed text: in the highlight colour one pixel down and right, under the shadow colour.
void GrayText(win::HDC dc, const std::string& s, win::RECT r, win::UINT Format);
win::SIZE TextSize(win::HDC dc, const std::string& s, win::UINT Format = 0);

// Measures text in a font, without a window's device context.
class MeasureDC {
public:
    explicit MeasureDC(win::HFONT Font);
    ~MeasureDC();
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;
    win::HDC dc() const { return dc_; }
    win::SIZE Size(const std::string& s, win::UINT Format = 0) { return TextSize(dc_, s, Format); }
    int Width(const std::string& s) { return Size(s).cx; }
    // The height of a line.
    int Height();

private:
    win::HDC dc_;
    win::HGDIOBJ old_;
};

// The client point of a mouse message's lParam, and the screen pointer in client coordinates.
win::POINT MsgPoint(win::LPARAM lParam);
win::POINT CursorInClient(win::HWND hwnd);
win::RECT ClientRectOf(win::HWND hwnd);

// The device context a window procedure paints into: the one WM_PAINT carries (the class
// library paints through it), or its own from BeginPaint.
class PaintDC {
public:
    PaintDC(win::HWND hwnd, win::WPARAM wParam);
    ~PaintDC();
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    win::HDC dc() const { return dc_; }

private:
    win::HWND hwnd_;
    win::HDC dc_;
    bool own_;
    win::PAINTSTRUCT ps_;
};

} // namespace vcl::bars
