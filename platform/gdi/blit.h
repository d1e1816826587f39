#pragma once
// Copying pixels between device contexts.
#include "platform/gdi/dc.h"

namespace win {

// Combines the source rectangle with the destination through rop (and the destination's brush
// for operations that use a pattern; src may be null for those). Parts of the source rectangle
// outside the source surface copy nothing. Source and destination may be the same DC and overlap.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
// As BitBlt, scaling the source rectangle to the destination one by the destination's stretch
// mode (HALFTONE smooths, the others take the nearest pixel). Widths or heights of opposite
// signs mirror the picture.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int widthSrc, int heightSrc, DWORD rop);
// Copies (stretching to the nearest pixel) every source pixel whose colour is not transparent.
// transparent == CLR_DEFAULT takes the colour of the source rectangle's bottom-left pixel.
BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                    int widthSrc, int heightSrc, UINT transparent);

} // namespace win
