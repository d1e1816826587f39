/*
 * Gives the native controls their shared helpers: notifications to the parent, 3-D edges built up
 * from filled rectangles, scroll arithmetic and data tied to a window's life. The edge functions
 * rest on Frame3D, which rests on FillSolid. AttachState stores a pointer as a window property and
 * subclasses the window, so that KeeperProc can release it at WM_NCDESTROY. The vcl part
 * translates draw states and lets a wrapper call a native procedure.
 */
#include "platform/controls/commctrl.h"

#include "platform/gdi/gdi.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/win/win.h"

namespace win {

void ImageList_Draw(HIMAGELIST List, int Index, HDC hdc, int x, int y) {
    vcl::TImageList* list = List;
    if (!list || !hdc || Index < 0 || Index >= list->Count())
        return;
    // The canvas leaves stock objects behind when it lets the DC go: the caller's stay.
    const int saved = SaveDC(hdc);
    vcl::TCanvas canvas;
    canvas.SetHandle(hdc);
    list->Draw(&canvas, x, y, Index);
    // The canvas must let the DC go before RestoreDC, which then undoes whatever the canvas
    // selected.
    canvas.SetHandle(nullptr);
    RestoreDC(hdc, saved);
}

bool ImageList_GetIconSize(HIMAGELIST List, int* cx, int* cy) {
    vcl::TImageList* list = List;
    if (!list)
        return false;
    // Either pointer may be null when the caller wants just one of the sizes.
    if (cx)
        *cx = list->Width();
    if (cy)
        *cy = list->Height();
    return true;
}

namespace detail {

LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr, HWND to) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    if (!to)
        to = GetParent(hwnd);
    if (!to)
        return 0;
    // SendMessage returns after the parent has handled the message, so hdr may live on the
    // caller's stack, and the parent's changes to it can be read afterwards.
    return SendMessage(to, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

LRESULT SendNotify(HWND hwnd, UINT code) {
    NMHDR hdr;
    return SendNotify(hwnd, code, &hdr);
}

LRESULT SendCustomDraw(HWND hwnd, NMCUSTOMDRAW& cd) {
    // The header is the first member of NMCUSTOMDRAW, so the receiver can cast the address it gets
    // back to the whole structure.
    return SendNotify(hwnd, NM_CUSTOMDRAW, &cd.hdr);
}

void SendCommand(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    // The id goes in the low word and the code in the high word, where TCustomComboBox::Dispatch
    // looks for it.
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                reinterpret_cast<LPARAM>(hwnd));
}

HFONT FontOrDefault(HFONT font) {
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void FillSolid(HDC hdc, const RECT& rect, COLORREF color) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &rect, b);
    DeleteObject(b);
}

void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    // The pen has to be out of the DC before it is deleted, as GDI does not delete a selected pen
    // properly.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void Frame3D(HDC hdc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // FillRect leaves out the right and bottom edges. For a rectangle from 0 to 10 the top strip
    // covers columns 0 to 8, and the right strip takes column 9 over the full height, so each
    // corner is painted once.
    FillSolid(hdc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

namespace {

// Two one-pixel frames, the second inside the first.
void DoubleFrame(HDC hdc, const RECT& r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
                 int innerBottomRight) {
    Frame3D(hdc, r, GetSysColor(outerTopLeft), GetSysColor(outerBottomRight));
    // In a rectangle two pixels wide or high the inner one is empty, and Frame3D draws nothing for
    // it.
    Frame3D(hdc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(innerTopLeft),
            GetSysColor(innerBottomRight));
}

} // namespace

void DrawRaisedEdge(HDC hdc, const RECT& rect, RaisedLook look) {
    if (look == RaisedLook::Button)
        DoubleFrame(hdc, rect, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT,
                    COLOR_BTNSHADOW);
    else
        DoubleFrame(hdc, rect, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT,
                    COLOR_BTNSHADOW);
}

void DrawSunkenEdge(HDC hdc, const RECT& rect) {
    DoubleFrame(hdc, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void DrawPressedEdge(HDC hdc, const RECT& rect) {
    // The brush from GetSysColorBrush belongs to the system, so it is not deleted here.
    FrameRect(hdc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
}

void DrawThinRaised(HDC hdc, const RECT& rect) {
    Frame3D(hdc, rect, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

void DrawThinSunken(HDC hdc, const RECT& rect) {
    Frame3D(hdc, rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

// The result is not limited to the view: at pos 3 with a page of 10, SB_PAGEUP gives -7. Keeping
// it in range is left to the caller.
std::optional<int> ScrollRequest(HWND hwnd, int bar, WORD code, int pos, int line, int page,
                                 std::optional<int> end) {
    switch (code) {
    case SB_LINEUP:
        return pos - line;
    case SB_LINEDOWN:
        return pos + line;
    case SB_PAGEUP:
        return pos - page;
    case SB_PAGEDOWN:
        return pos + page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        GetScrollInfo(hwnd, bar, &si);
        // The thumb is read from the scroll bar because the message carries just 16 bits of its
        // position.
        return si.nTrackPos;
    }
    case SB_TOP:
        return end ? std::optional<int>(0) : std::nullopt;
    case SB_BOTTOM:
        return end;
    default:
        return std::nullopt;
    }
}

namespace {

// Ties a state to the property name it is stored under and to the function that knows its real
// type.
struct Keeper {
    std::string name;
    void* state;
    void (*release)(void*);
};

LRESULT KeeperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
    if (msg != WM_NCDESTROY)
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    // The rest of the chain handles WM_NCDESTROY first, since the control's own procedure may
    // still need its state. After that the property is removed before the state is released, so
    // GetState cannot return a freed pointer.
    const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
    auto* k = reinterpret_cast<Keeper*>(ref);
    RemoveWindowSubclass(hwnd, KeeperProc, id);
    RemoveProp(hwnd, k->name.c_str());
    k->release(k->state);
    delete k;
    return r;
}

} // namespace

// Takes ownership of state in either outcome: after false it has been released and must not be
// used. The keeper's address serves as the subclass id, so one window can hold several states
// under different names.
bool AttachState(HWND hwnd, const char* name, void* state, void (*release)(void*)) {
    auto* k = new Keeper{name, state, release};
    if (!SetProp(hwnd, name, state) ||
        !SetWindowSubclass(hwnd, KeeperProc, reinterpret_cast<UINT_PTR>(k),
                           reinterpret_cast<DWORD_PTR>(k))) {
        RemoveProp(hwnd, name);
        delete k;
        release(state);
        return false;
    }
    return true;
}

void* GetState(HWND hwnd, const char* name) {
    return GetProp(hwnd, name);
}

} // namespace detail

} // namespace win

namespace vcl {

// Each flag is tested by itself, so CDIS_SELECTED and CDIS_FOCUS together give both cdsSelected
// and cdsFocused. Bits without a row in the table are ignored.
TCustomDrawState CustomDrawStateOf(win::UINT ItemState) {
    TCustomDrawState s;
    const std::pair<win::UINT, TCustomDrawStateItem> map[] = {
        {win::CDIS_SELECTED, cdsSelected},
        {win::CDIS_GRAYED, cdsGrayed},
        {win::CDIS_DISABLED, cdsDisabled},
        {win::CDIS_CHECKED, cdsChecked},
        {win::CDIS_FOCUS, cdsFocused},
        {win::CDIS_DEFAULT, cdsDefault},
        {win::CDIS_HOT, cdsHot},
        {win::CDIS_MARKED, cdsMarked},
        {win::CDIS_INDETERMINATE, cdsIndeterminate}};
    for (const auto& [flag, item] : map)
        if (ItemState & flag)
            s.Include(item);
    return s;
}

namespace detail {

void CallNative(TWinControl* Control, win::WNDPROC Proc, TMessage& Message) {
    // The native procedure is called directly; sending the message to the window again would lead
    // back into the wrapper.
    Message.Result = win::CallWindowProc(Proc, Control->WindowHandle(), Message.Msg, Message.WParam,
                                         Message.LParam);
}

} // namespace detail

} // namespace vcl
