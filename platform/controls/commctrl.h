#pragma once
// What the common controls share: the notification header that WM_NOTIFY carries, the generic
// notification codes, custom drawing (NM_CUSTOMDRAW with its stages and answers), image lists as
// the native controls refer to them. (The notification structures and codes themselves are the
// window system's; the class library hands a control's notifications back to it as CN_ messages.)
#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/win/userdefs.h"

namespace vcl {
class TImageList;
}

namespace win {

// Text a control asks its parent for (LPSTR_TEXTCALLBACK) and the image index likewise.
inline const LPSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(intptr_t{-1});
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;

// An image list as the native controls take it (LVM_SETIMAGELIST, TB_SETIMAGELIST, ...): the class
// library's TImageList.
using HIMAGELIST = vcl::TImageList*;
// Draws image Index of the list at (x, y); nothing for a null list or an index outside it.
void ImageList_Draw(HIMAGELIST List, int Index, HDC hdc, int x, int y);
// Width and height of the list's images; false for a null list.
bool ImageList_GetIconSize(HIMAGELIST List, int* cx, int* cy);

namespace detail {
// Sends WM_NOTIFY with hdr (whose hwndFrom, idFrom and code are filled in here) to the parent
// of hwnd, and returns its answer.
LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr);
// Posts nothing: sends WM_COMMAND with the window's id and the code to its parent.
void SendCommand(HWND hwnd, WORD code);
// A default font for native controls that were given none.
HFONT DefaultControlFont();
// Classic 3-D edges, as the platform's controls draw them: raised (a button face) or sunken (a
// field), two pixels wide, inside rect.
void DrawRaisedEdge(HDC hdc, const RECT& rect, bool pressed = false);
void DrawSunkenEdge(HDC hdc, const RECT& rect);
void FillSolid(HDC hdc, const RECT& rect, COLORREF color);
// Keeps per-window data of a native control: made at WM_NCCREATE by the control's procedure,
// freed when the window goes (even when the procedure no longer sees the window's last
// messages, as happens while a wrapper is being destroyed).
void AttachState(HWND hwnd, const char* name, void* state, void (*release)(void*));
void* GetState(HWND hwnd, const char* name);
} // namespace detail

} // namespace win

namespace vcl {

// The CDIS_ flags of a custom-draw notification as a set.
TCustomDrawState CustomDrawStateOf(win::UINT ItemState);

namespace detail {
// Runs a native control's procedure as the default handling of its wrapper's messages.
void CallNative(TWinControl* Control, win::WNDPROC Proc, TMessage& Message);
} // namespace detail

} // namespace vcl
