#pragma once
// The routines all skinned controls share: skin pictures drawn in one, three or nine parts, one
// state cell cut out of a picture strip, turned and recoloured pictures, gradients, the parent's
// background under a transparent control, a frame round a control's window, text shortening, a
// few geometry routines, and the passing of a style and a skin file to child controls.
//
// The skin pictures' key colour is magenta: where a routine draws "masked", pixels of the key
// colour are left out. A picture that is missing, or a rectangle with no area, draws nothing.
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "platform/win/scroll.h"
#include "skin/kvothemes.h"

#include <climits>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace skin {

inline constexpr vcl::TColor kvoMaskColor = 0xFF00FF;

// The whole bitmap into Rect, smoothed (HALFTONE).
void StretchDrawBitmap(vcl::TBitmap* Bitmap, vcl::TCanvas* Canvas, const vcl::TRect& Rect);
// Copies of Picture in a grid anchored at the canvas origin, covering Rect (the last row and
// column may run past it).
void TilePicture(vcl::TCanvas* Canvas, vcl::TGraphic* Picture, const vcl::TRect& Rect);
// A 3-cell strip over Rect: the ends unscaled, the middle cell, on FillColor, stretched between
// them. The key colour is magenta, or with KeyFromCorner the strip's top-left (TopCorner) or
// bottom-left pixel. A Rect narrower than a cell shows the left end of cell 1 only.
void DrawThreePartGraphic(vcl::TBitmap* Graphic, vcl::TCanvas* Canvas, const vcl::TRect& Rect,
                          bool KeyFromCorner, vcl::TColor FillColor, bool TopCorner);
// The same without a fill: the cells masked by MaskColor when Masked, opaque otherwise; the
// middle cell keeps the strip's height.
void DrawThreePartBitmap(vcl::TBitmap* Bitmap, vcl::TCanvas* Canvas, const vcl::TRect& Rect,
                         bool Masked, vcl::TColor MaskColor);
// A picture over a target whose left and top are 0 and whose right and bottom are Rect's: four
// unscaled corners (masked by magenta when MaskCorners), and the edges and centre stretched
// between them with magenta left out.
void DrawNinePartBitmap(vcl::TBitmap* Bitmap, vcl::TCanvas* Canvas, const vcl::TRect& Rect,
                        bool MaskCorners);
// The same for Part of the bitmap (a cell of a strip), drawn straight from it: no copy of the
// part is made, however large it is.
void DrawNinePartBitmap(vcl::TBitmap* Bitmap, vcl::TCanvas* Canvas, const vcl::TRect& Rect,
                        bool MaskCorners, const vcl::TRect& Part);
// Where cell CellIndex (from 1) of a strip of CellCount equal cells lies in the strip: the last
// cell flush with the strip's right edge. Empty for a missing strip or a cell outside it.
vcl::TRect BitmapCellRect(vcl::TBitmap* Source, int CellIndex, int CellCount);
// Part of the bitmap drawn unscaled at (X, Y), its pixels of Key left out when Masked: straight
// from the bitmap, so no copy is made and no more of it is read than the canvas shows.
void DrawBitmapPart(vcl::TCanvas* Canvas, int X, int Y, vcl::TBitmap* Bitmap,
                    const vcl::TRect& Part, bool Masked, vcl::TColor Key);
// Cell CellIndex (from 1) of a strip of CellCount equal cells into Target (BitmapCellRect). A
// missing strip, or a cell outside it, empties Target.
// Only the cell's top-left MaxWidth x MaxHeight is copied (what a control shows of a picture it
// draws from its top-left corner); a cell cut so keeps its own key colour, its bottom-left pixel.
void GetBitmapCell(vcl::TBitmap* Source, vcl::TBitmap* Target, int CellIndex, int CellCount,
                   int MaxWidth = INT_MAX, int MaxHeight = INT_MAX);
// The most a control shows of a picture taken from a skin, each way: the skin measures' bound
// and the work area (the screen holds no more).
vcl::TSize SkinPictureRoom();
// Draws a part of a control's look from its skin: a part that cannot be drawn (a picture too
// large to make, memory short) is left out, and the rest of the paint goes on, so nothing a skin
// holds stops a paint or reaches the user as an error.
template <class DrawFn>
void DrawSkinPart(DrawFn&& Draw) {
    try {
        Draw();
    } catch (const std::exception&) {
        // Left out.
    }
}
// Makes the bitmap 24 bits a pixel and replaces every pixel of OldColor by NewColor (and a key
// colour of its own that is OldColor).
void ReplaceBitmapColor(vcl::TBitmap* Bitmap, vcl::TColor OldColor, vcl::TColor NewColor);
// Turns the picture in place: a quarter turn anticlockwise, a half turn, a quarter turn
// clockwise.
void RotateBitmap90(vcl::TBitmap* Bitmap);
void RotateBitmap180(vcl::TBitmap* Bitmap);
void RotateBitmap270(vcl::TBitmap* Bitmap);
// From FromColor on the first line (column) to ToColor on the last.
void DrawVerticalGradient(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor FromColor,
                          vcl::TColor ToColor);
void DrawHorizontalGradient(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor FromColor,
                            vcl::TColor ToColor);
// What Control's parent paints beneath it, drawn on Canvas at the control's own coordinates.
void DrawParentBackground(vcl::TCanvas* Canvas, vcl::TControl* Control);
// A one-pixel frame in Color round the control's whole window, and with DrawInner a second one
// in InnerColor just inside it.
void DrawControlBorder(vcl::TWinControl* Control, vcl::TColor Color, vcl::TColor InnerColor,
                       bool DrawInner);
// Text when it fits MaxWidth; else the longest beginning of it followed by "..." that fits (the
// first character and "..." when none does).
std::string ShortenTextToWidth(vcl::TCanvas* Canvas, std::string_view Text, int MaxWidth);
// All four edges count as inside.
bool PtInRectInclusive(vcl::TPoint Point, const vcl::TRect& Rect);
// The work area of the screen the application's main form is on (the desktop's without one).
vcl::TRect GetWorkAreaRect();
void PlaceControl(vcl::TControl* Control, vcl::TPoint Point);
void SetControlBounds(vcl::TControl* Control, const vcl::TRect& Rect);
std::string PCharToString(const char* Buffer);
constexpr vcl::TColor MakeColor(int R, int G, int B) {
    return R + G * 256 + B * 65536;
}
void SplitColor(vcl::TColor Color, int& R, int& G, int& B);
// Whether the component publishes "UIStyle" or "FileTheme" (the only properties the style walks
// ask for).
bool HasPublishedProperty(vcl::TComponent* Component, std::string_view Name);
// Each child of Container that publishes both "FileTheme" and "UIStyle" takes Theme, then Style
// (through its own setters). Grandchildren are left to their parents.
void ContainerApplyUIStyle(vcl::TWinControl* Container, TkvoUIStyle Style, TkvoFileTheme* Theme);
// Whether the form counts as the application's active one.
bool IsFormActive(vcl::TCustomForm* Form);

// GetScrollBarInfo and GetComboBoxInfo where the window system offers them; 0 from the first
// time either cannot be found on.
win::BOOL SafeGetScrollBarInfo(win::HWND Window, win::LONG ObjectId, win::SCROLLBARINFO* Info);
win::BOOL SafeGetComboBoxInfo(win::HWND Window, win::COMBOBOXINFO* Info);
// How the two are found (by name, once); tests put a system that lacks one in its place.
void SetWindowInfoResolver(std::function<void*(std::string_view Name)> Resolver);

} // namespace skin
