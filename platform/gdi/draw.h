#pragma once
// Drawing shapes, lines and pixels. Everything is aliased and right/bottom-exclusive as the
// platform draws it: Rectangle(0, 0, 10, 10) with a one-pixel pen covers the pixels 0..9, LineTo
// leaves out the end point, and with a null pen the filled shapes shrink by one pixel at the
// right and bottom. Pens wider than one pixel are centred on the outline (PS_INSIDEFRAME keeps
// them inside the bounding rectangle); curves get their width inward.
#include "platform/gdi/dc.h"

namespace win {

// Fill and frame with a brush; the pen is not used. FrameRect draws a one-pixel border inside.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Outline with the pen, inside with the brush.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Filled by the polygon fill mode (the vertices stand on pixel centres; a pixel on a left or top
// edge is inside, one on a right or bottom edge outside), then outlined through every vertex.
BOOL Polygon(HDC hdc, const POINT* points, int count);
// From the current position to (x, y), which becomes the current position.
BOOL LineTo(HDC hdc, int x, int y);
// The part of the ellipse's outline from the radial through (xStart, yStart) counterclockwise
// to the radial through (xEnd, yEnd); the whole outline when both radials are the same.
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
// Inverts every other pixel of the rectangle's one-pixel border; drawing it again undoes it.
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
// rop with the selected brush over the rectangle; a negative width or height extends left or up.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// Return the colour set or read; CLR_INVALID where the clip does not allow the pixel.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);
// Regions in logical coordinates.
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
// The region's border, width pixels wide at its left and right sides and height high at its top
// and bottom, inside the region.
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height);
// FillRgn with the selected brush.
BOOL PaintRgn(HDC hdc, HRGN rgn);

} // namespace win
