#pragma once
// Positions, sizes, showing and the Z order: SetWindowPos and what builds on it, the non-client
// frame that a style leaves, window and client rectangles and the mapping of points.
//
// The default frame: 3 pixels a side for a thick frame (WS_THICKFRAME) and for a dialog frame
// (WS_DLGFRAME or WS_EX_DLGMODALFRAME), 1 pixel for a border only (WS_BORDER); WS_EX_CLIENTEDGE
// adds 2 and WS_EX_STATICEDGE 1; a caption (both WS_CAPTION bits) adds SM_CYCAPTION at the top
// (SM_CYSMCAPTION for a tool window); WS_VSCROLL and WS_HSCROLL take room inside all that.
#include "platform/win/userdefs.h"

namespace win {

// Sends WM_WINDOWPOSCHANGING (the default handling applies WM_GETMINMAXINFO's limits to a sized
// window with a thick frame or caption), then WM_NCCALCSIZE when the size changes or
// SWP_FRAMECHANGED is given, repaints the frame and erases what became invalid at once
// (WM_NCPAINT, WM_ERASEBKGND) unless SWP_NOREDRAW, then WM_WINDOWPOSCHANGED, whose default
// handling sends WM_MOVE and WM_SIZE when the client area moved or changed size. Top-level
// windows are activated unless SWP_NOACTIVATE.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// WM_SHOWWINDOW, then SetWindowPos showing or hiding; minimising, maximising and restoring
// change the rectangle and send WM_SIZE with SIZE_MINIMIZED, SIZE_MAXIMIZED or SIZE_RESTORED.
// Returns nonzero when the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL BringWindowToTop(HWND hwnd);
// Minimises.
BOOL CloseWindow(HWND hwnd);
// Restores a minimised window.
BOOL OpenIcon(HWND hwnd);

// Screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height) of the client area.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
// From one window's client coordinates to another's (null: the screen). Returns the offset
// added, x in the low word and y in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
// Grows a client rectangle into the window rectangle that the default frame of the style gives.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

// Children (visible or not) of parent whose window rectangle holds the point (parent client
// coordinates); the parent itself when none does, null when the point is outside the parent.
constexpr UINT CWP_ALL = 0x0000;
constexpr UINT CWP_SKIPINVISIBLE = 0x0001;
constexpr UINT CWP_SKIPDISABLED = 0x0002;
constexpr UINT CWP_SKIPTRANSPARENT = 0x0004;
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);

namespace detail {
// The default frame of a style: thickness of each side (left, top, right, bottom).
RECT FrameInsets(DWORD style, DWORD exStyle);
// The frame without scroll bars and client edges (what sizing and the border painting use).
int BorderWidth(DWORD style, DWORD exStyle);
int CaptionHeight(DWORD style, DWORD exStyle);
// The default WM_NCCALCSIZE: takes the frame off a window rectangle.
void DefaultNcCalcSize(HWND hwnd, RECT* rect);
// The default WM_GETMINMAXINFO values of a window.
MINMAXINFO DefaultMinMaxInfo(HWND hwnd);
// Default handling of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
void DefWindowPosChanging(HWND hwnd, WINDOWPOS* wp);
void DefWindowPosChanged(HWND hwnd, const WINDOWPOS* wp);
// Sends WM_SIZE and WM_MOVE for the current client rectangle.
void SendSizeAndMove(HWND hwnd);
} // namespace detail

} // namespace win
