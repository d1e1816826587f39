#pragma once
// The routines the skinned menus share: installing the item handlers, the fills, frames and
// separators of the item painter, the MacOS bar pictures, the window system's menu font, and the
// flat frame round a menu's window.
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "platform/win/userdefs.h"

namespace skin {

// The item's OnMeasureItem and OnDrawItem, and those of all its sub-items.
void HookMenuItem(vcl::TMenuItem* Item, const vcl::TMenuMeasureItemEvent& Measure,
                  const vcl::TMenuDrawItemEvent& Draw);
void FillMenuRect(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor Color);
// A one-pixel frame in Color round Rect.
void FrameMenuRect(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor Color);
// The separator's line, 2 pixels below Rect's top, beside the bar of width BarWidth.
void DrawMenuSeparator(vcl::TCanvas* Canvas, const vcl::TRect& Rect, vcl::TColor Color,
                       bool LeftToRight, int BarWidth);
// "MACOS_MENU_BAR" cut to its top 12 rows (a separator) or 20 rows (an item), and
// "MACOS_MENU_SELECT" cut to its top 20 rows, stretched over Rect. Read from the resources at
// every call.
void DrawMacMenuBar(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
void DrawMacMenuBarItem(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
void DrawMacMenuSelect(vcl::TCanvas* Canvas, const vcl::TRect& Rect);
// A flat frame round a menu's window, drawn on the window's own device context: Color1 outside
// with a white line inside it, Color2 along the bottom, right and top edges.
void DrawMenuWindowFrame(win::HWND Window, vcl::TColor Color1, vcl::TColor Color2);
// The window system's menu font (and the menu text colour); the font stays as it is when the
// window system gives none.
void AssignSystemMenuFont(vcl::TFont* Font);

} // namespace skin
