#pragma once
// What the common controls share: the notification header that WM_NOTIFY carries, the generic
// notification codes, custom drawing (NM_CUSTOMDRAW with its stages and answers), image lists as
// the native controls refer to them. (The notification structures and codes themselves are the
// window system's; the class library hands a control's notifications back to it as CN_ messages.)
#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/win/userdefs.h"

#include <optional>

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
// of hwnd, or to another window that asked for them (to), and returns its answer.
LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr, HWND to = nullptr);
// The same with a bare header.
LRESULT SendNotify(HWND hwnd, UINT code);
// NM_CUSTOMDRAW at one stage; cd's header is filled in here.
LRESULT SendCustomDraw(HWND hwnd, NMCUSTOMDRAW& cd);
// Posts nothing: sends WM_COMMAND with the window's id and the code to its parent.
void SendCommand(HWND hwnd, WORD code);

// The font set by WM_SETFONT, or the GUI font for a control that was given none.
HFONT FontOrDefault(HFONT font);

// The classic 3-D look the native controls are drawn in.
void FillSolid(HDC hdc, const RECT& rect, COLORREF color);
// A one-pixel line from (x1, y1) to (x2, y2), the end point left out.
void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF color);
// A one-pixel frame: top and left in one colour, bottom and right (and their corners) in the
// other.
void Frame3D(HDC hdc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
// Two-pixel edges inside rect: raised (a face) or sunken (a field). A button's face has the
// highlight outside; window frames and the bars have the 3-D light there.
enum class RaisedLook { Button, Frame };
void DrawRaisedEdge(HDC hdc, const RECT& rect, RaisedLook look = RaisedLook::Button);
void DrawSunkenEdge(HDC hdc, const RECT& rect);
// A button held down: a one-pixel shadow frame in place of the raised edge.
void DrawPressedEdge(HDC hdc, const RECT& rect);
// The one-pixel edges of flat buttons and panels.
void DrawThinRaised(HDC hdc, const RECT& rect);
void DrawThinSunken(HDC hdc, const RECT& rect);

// Where a scroll bar's request (the low word of WM_VSCROLL or WM_HSCROLL) moves a view whose first
// row or pixel is pos: by a line or a page, to the thumb, or to either end where the view has
// one (end). Nothing for a request that moves nothing.
std::optional<int> ScrollRequest(HWND hwnd, int bar, WORD code, int pos, int line, int page,
                                 std::optional<int> end);

// Keeps per-window data of a native control, made by the control's procedure (at WM_NCCREATE or
// on first need) and freed when the window goes, even when the procedure no longer sees the
// window's last messages (as happens while a wrapper is being destroyed). A window that is
// already gone takes nothing: state is released at once and false returned.
bool AttachState(HWND hwnd, const char* name, void* state, void (*release)(void*));
void* GetState(HWND hwnd, const char* name);

template <class T>
T* StateOf(HWND hwnd, const char* name) {
    return static_cast<T*>(GetState(hwnd, name));
}
// A new T kept for the window (told its window, where it has a member hwnd); null when the
// window is gone.
template <class T>
T* CreateState(HWND hwnd, const char* name) {
    T* state = new T();
    if constexpr (requires { state->hwnd = hwnd; })
        state->hwnd = hwnd;
    if (!AttachState(hwnd, name, state, [](void* p) { delete static_cast<T*>(p); }))
        return nullptr;
    return state;
}
// The window's T, made on first need.
template <class T>
T* StateOrNew(HWND hwnd, const char* name) {
    if (T* state = StateOf<T>(hwnd, name))
        return state;
    return CreateState<T>(hwnd, name);
}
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
