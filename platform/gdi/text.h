#pragma once
// Text output and measurement with the selected font. Text is UTF-8; counts are in bytes (a
// negative count means up to the terminating NUL). Text is placed by the top of its line cell:
// the baseline lies tmAscent below the y given.
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"

namespace win {

// DrawText formats.
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_EXPANDTABS = 0x00000040;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// ExtTextOut options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// The text at (x, y) in the text colour; with an opaque background mode its cell is first filled
// with the background colour. Tabs show as blanks.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int count);
// As TextOut; ETO_OPAQUE fills rect with the background colour first (whatever the background
// mode), ETO_CLIPPED keeps the text inside rect. Character spacing (dx) is not supported: pass
// null.
BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
                const INT* dx);
// Lays text out in rect as format says and draws it, or with DT_CALCRECT only measures it: then
// rect's right and bottom are set to bound the text (left and top stay). Lines break at line
// breaks (unless DT_SINGLELINE) and, with DT_WORDBREAK, between words where a line would pass
// the right edge (a word longer than a line stays whole). Unless DT_NOPREFIX, "&" underlines
// the next character and "&&" shows "&". DT_EXPANDTABS puts tab stops every 8 average character
// widths. DT_END_ELLIPSIS shortens each line that is too wide and ends it with "...". DT_VCENTER
// and DT_BOTTOM apply to DT_SINGLELINE. Returns the height of the text (with DT_VCENTER or
// DT_BOTTOM: from rect's top to the bottom of the text), 0 on failure.
int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format);
// Width of the text and height of its line.
BOOL GetTextExtentPoint32(HDC hdc, const char* text, int count, SIZE* size);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);

} // namespace win
