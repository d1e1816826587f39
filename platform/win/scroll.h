#pragma once
// The scroll bars of windows with WS_HSCROLL or WS_VSCROLL: their values, their geometry in the
// non-client area, and the tracking that a press on one starts (WM_HSCROLL and WM_VSCROLL).
//
// A standard bar shows while its range holds more than a page: setting a range that fits in a
// page hides it (the style bit goes and the frame is recalculated) unless SIF_DISABLENOSCROLL
// asks for a disabled bar instead.
#include "platform/win/userdefs.h"

namespace win {

// Returns the position the bar ends up with.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
// OBJID_VSCROLL or OBJID_HSCROLL. cbSize must be sizeof(SCROLLBARINFO).
BOOL GetScrollBarInfo(HWND hwnd, LONG object, SCROLLBARINFO* info);
// Asks the window (CB_GETCOMBOBOXINFO); cbSize must be sizeof(COMBOBOXINFO).
BOOL GetComboBoxInfo(HWND hwnd, COMBOBOXINFO* info);

namespace detail {
// The parts of a bar in window coordinates; false when the window has no such bar showing.
struct ScrollGeometry {
    RECT bar{};       // the whole bar
    int arrow = 0;    // length of each arrow button
    int thumbTop = 0; // thumb start and end, from the bar's top (left) edge; equal: no thumb
    int thumbBottom = 0;
    bool enabled = false;
};
bool GetScrollGeometry(HWND hwnd, int bar, ScrollGeometry* g);
// The scroll position a thumb placed at offset (from the bar's edge) stands for.
int ScrollPosFromThumb(HWND hwnd, int bar, int thumbStart);
// Paints both bars of a window (window coordinates) into a window DC.
void PaintScrollBars(HWND hwnd, HDC hdc);
// The tracking loop of a press on a bar (hit HTVSCROLL or HTHSCROLL) at a screen point.
void TrackScrollBar(HWND hwnd, int bar, POINT screen);
} // namespace detail

} // namespace win
