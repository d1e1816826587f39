#pragma once
// Painting: update regions, WM_PAINT, WM_NCPAINT and WM_ERASEBKGND, device contexts over a
// window, and window regions.
//
// Only top-level windows have pixels of their own (a surface from the backend). A child paints
// into its top-level window's surface; its device contexts are clipped to what of it can be
// seen: its rectangle and region, its parents' client areas and regions, and the visible
// siblings above it and above each parent. WS_CLIPCHILDREN keeps a window's children out of its
// device contexts; without it, invalidating a window invalidates its children too.
#include "platform/gdi/region.h"
#include "platform/win/userdefs.h"

namespace win {

// Client coordinates; a null rectangle or region means the whole client area, a null window
// every window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
// RDW_* flags: invalidates or validates (with RDW_FRAME the frame too), then with RDW_ERASENOW
// sends the pending WM_NCPAINT and WM_ERASEBKGND, with RDW_UPDATENOW also WM_PAINT.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
// Sends WM_PAINT at once when the window needs painting.
BOOL UpdateWindow(HWND hwnd);
// With erase, the pending WM_NCPAINT and WM_ERASEBKGND are sent first.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);

// Sends the pending WM_NCPAINT, then WM_ERASEBKGND when erasing is due, and validates. The DC
// draws in client coordinates and only where the update region was.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// The client area (GetDC) or the whole window in window coordinates (GetWindowDC). A null
// window: the screen.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
constexpr DWORD DCX_WINDOW = 0x00000001;
constexpr DWORD DCX_CACHE = 0x00000002;
constexpr DWORD DCX_CLIPCHILDREN = 0x00000008;
constexpr DWORD DCX_CLIPSIBLINGS = 0x00000010;
constexpr DWORD DCX_PARENTCLIP = 0x00000020;
constexpr DWORD DCX_EXCLUDERGN = 0x00000040;
constexpr DWORD DCX_INTERSECTRGN = 0x00000080;
// clip is in screen coordinates, as WM_NCPAINT hands it over (1 there means "everything").
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
// Shows what was drawn and frees the DC.
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);

// Takes ownership of rgn (window coordinates; null: none), deleting the previous region. The
// region clips painting and hit testing. With redraw, what the change uncovers is repainted.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
// Copies the window region into rgn; ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN rgn);
int GetWindowRgnBox(HWND hwnd, RECT* rect);

// Layered windows: a colour key (pixels of that colour are not shown) and an opacity, applied
// when the screen composes the window.
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);

namespace detail {
// Gives a top-level window a surface of its current size (keeping what it shows), or takes the
// surface from a window that is no longer top-level.
void SyncSurface(HWND hwnd);
// Invalidation in window terms (under no lock). client: client coordinates; null = all.
void Invalidate(HWND hwnd, const Region* client, UINT rdwFlags);
// The whole window (frame and client) becomes invalid.
void InvalidateAll(HWND hwnd);
// In the parent's client coordinates: what a child left or uncovered.
void InvalidateParentArea(HWND parent, const RECT& area);
// Sends the pending WM_NCPAINT and WM_ERASEBKGND of a window.
void EraseNow(HWND hwnd);
// The next window of the calling thread that needs painting (filter: that window and its
// children only), or null.
HWND FindPaintWindow(HWND filter);
bool NeedsPaint(HWND hwnd);
// After a WM_PAINT was handled without validating anything, the window is validated, so that a
// procedure that ignores WM_PAINT does not get it forever.
unsigned PaintSerial(HWND hwnd);
void ValidateIfUnpainted(HWND hwnd, unsigned serialBefore);
// The region of a window that shows, in its top-level window's coordinates: the whole window,
// or its client area only.
Region VisibleRegion(HWND hwnd, bool clientOnly, bool clipChildren);
// Default WM_NCPAINT, WM_NCACTIVATE's frame and WM_ERASEBKGND.
void DefaultNcPaint(HWND hwnd);
LRESULT DefaultEraseBackground(HWND hwnd, HDC hdc);
} // namespace detail

} // namespace win
