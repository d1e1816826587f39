#pragma once
// What the common controls share: the notification header that WM_NOTIFY carries, the generic
// notification codes, custom drawing (NM_CUSTOMDRAW with its stages and answers), image lists as
// the native controls refer to them, and the reflection of a control's notifications from its
// parent window back to the control's wrapper (CN_COMMAND, CN_NOTIFY).
#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/win/userdefs.h"

namespace vcl {
class TImageList;
}

namespace win {

// WM_NOTIFY's lParam points to a structure that starts with this.
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// Generic notification codes (negative, as unsigned).
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_OUTOFMEMORY = NM_FIRST - 1;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
constexpr UINT NM_RETURN = NM_FIRST - 4;
constexpr UINT NM_RCLICK = NM_FIRST - 5;
constexpr UINT NM_RDBLCLK = NM_FIRST - 6;
constexpr UINT NM_SETFOCUS = NM_FIRST - 7;
constexpr UINT NM_KILLFOCUS = NM_FIRST - 8;
constexpr UINT NM_CUSTOMDRAW = NM_FIRST - 12;
constexpr UINT NM_HOVER = NM_FIRST - 13;

// Custom drawing: the control asks its parent at each stage what to do.
constexpr DWORD CDDS_PREPAINT = 0x00000001;
constexpr DWORD CDDS_POSTPAINT = 0x00000002;
constexpr DWORD CDDS_PREERASE = 0x00000003;
constexpr DWORD CDDS_POSTERASE = 0x00000004;
constexpr DWORD CDDS_ITEM = 0x00010000;
constexpr DWORD CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT;
constexpr DWORD CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr DWORD CDDS_ITEMPREERASE = CDDS_ITEM | CDDS_PREERASE;
constexpr DWORD CDDS_ITEMPOSTERASE = CDDS_ITEM | CDDS_POSTERASE;
constexpr DWORD CDDS_SUBITEM = 0x00020000;

constexpr LRESULT CDRF_DODEFAULT = 0x00000000;
constexpr LRESULT CDRF_NEWFONT = 0x00000002;
constexpr LRESULT CDRF_SKIPDEFAULT = 0x00000004;
constexpr LRESULT CDRF_NOTIFYPOSTPAINT = 0x00000010;
constexpr LRESULT CDRF_NOTIFYITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYSUBITEMDRAW = 0x00000020;
constexpr LRESULT CDRF_NOTIFYPOSTERASE = 0x00000040;

constexpr UINT CDIS_SELECTED = 0x0001;
constexpr UINT CDIS_GRAYED = 0x0002;
constexpr UINT CDIS_DISABLED = 0x0004;
constexpr UINT CDIS_CHECKED = 0x0008;
constexpr UINT CDIS_FOCUS = 0x0010;
constexpr UINT CDIS_DEFAULT = 0x0020;
constexpr UINT CDIS_HOT = 0x0040;
constexpr UINT CDIS_MARKED = 0x0080;
constexpr UINT CDIS_INDETERMINATE = 0x0100;

struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage = 0;
    HDC hdc = nullptr;
    RECT rc{};
    DWORD_PTR dwItemSpec = 0;
    UINT uItemState = 0;
    LPARAM lItemlParam = 0;
};

// Text a control asks its parent for (LPSTR_TEXTCALLBACK) and the image index likewise.
inline const LPSTR LPSTR_TEXTCALLBACK = reinterpret_cast<LPSTR>(intptr_t{-1});
constexpr int I_IMAGECALLBACK = -1;
constexpr int I_IMAGENONE = -2;

// An image list as the native controls take it: the class library's TImageList.
struct IMAGELIST_;
using HIMAGELIST = IMAGELIST_*;
inline HIMAGELIST ToHImageList(vcl::TImageList* List) {
    return reinterpret_cast<HIMAGELIST>(List);
}
inline vcl::TImageList* FromHImageList(HIMAGELIST List) {
    return reinterpret_cast<vcl::TImageList*>(List);
}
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

// The custom-draw states and stages, as the list view's and tree view's events take them.
enum TCustomDrawStateItem {
    cdsSelected,
    cdsGrayed,
    cdsDisabled,
    cdsChecked,
    cdsFocused,
    cdsDefault,
    cdsHot,
    cdsMarked,
    cdsIndeterminate
};
using TCustomDrawState = TSet<TCustomDrawStateItem>;
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
enum TCustomDrawTarget { dtControl, dtItem, dtSubItem };

// The CDIS_ flags of a custom-draw notification as a set.
TCustomDrawState CustomDrawStateOf(win::UINT ItemState);

namespace detail {
// The wrapper of a native control hears its own WM_COMMAND and WM_NOTIFY as CN_COMMAND and
// CN_NOTIFY: the parent window's messages are handed back to the control whose window sent
// them. Call after the control's window was made.
void ReflectNotifications(TWinControl* Control);
// The class library's reflected messages.
constexpr win::UINT CN_COMMAND = CN_BASE + win::WM_COMMAND;
constexpr win::UINT CN_NOTIFY = CN_BASE + win::WM_NOTIFY;
// Runs a native control's procedure as the default handling of its wrapper's messages.
void CallNative(TWinControl* Control, win::WNDPROC Proc, TMessage& Message);
} // namespace detail

} // namespace vcl
