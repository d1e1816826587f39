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
    canvas.SetHandle(nullptr);
    RestoreDC(hdc, saved);
}

bool ImageList_GetIconSize(HIMAGELIST List, int* cx, int* cy) {
    vcl::TImageList* list = List;
    if (!list)
        return false;
    if (cx)
        *cx = list->Width();
    if (cy)
        *cy = list->Height();
    return true;
}

namespace detail {

LRESULT SendNotify(HWND hwnd, UINT code, NMHDR* hdr) {
    hdr->hwndFrom = hwnd;
    hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    hdr->code = code;
    HWND parent = GetParent(hwnd);
    if (!parent)
        return 0;
    return SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

void SendCommand(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code),
                reinterpret_cast<LPARAM>(hwnd));
}

HFONT DefaultControlFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void FillSolid(HDC hdc, const RECT& rect, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(hdc, &rect, b);
    DeleteObject(b);
}

namespace {

// One-pixel lines along the top and left (tl) and the bottom and right (br) of r.
void Edge(HDC hdc, const RECT& r, int tl, int br) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HBRUSH a = GetSysColorBrush(tl);
    HBRUSH b = GetSysColorBrush(br);
    RECT t{r.left, r.top, r.right, r.top + 1};
    RECT l{r.left, r.top, r.left + 1, r.bottom};
    RECT bo{r.left, r.bottom - 1, r.right, r.bottom};
    RECT ri{r.right - 1, r.top, r.right, r.bottom};
    FillRect(hdc, &t, a);
    FillRect(hdc, &l, a);
    FillRect(hdc, &bo, b);
    FillRect(hdc, &ri, b);
}

} // namespace

void DrawRaisedEdge(HDC hdc, const RECT& rect, bool pressed) {
    RECT r = rect;
    if (pressed) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    }
    Edge(hdc, r, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    InflateRect(&r, -1, -1);
    Edge(hdc, r, COLOR_3DLIGHT, COLOR_BTNSHADOW);
}

void DrawSunkenEdge(HDC hdc, const RECT& rect) {
    RECT r = rect;
    Edge(hdc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&r, -1, -1);
    Edge(hdc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

namespace {

struct Keeper {
    std::string name;
    void* state;
    void (*release)(void*);
};

LRESULT KeeperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
    if (msg != WM_NCDESTROY)
        return DefSubclassProc(hwnd, msg, wParam, lParam);
    const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
    auto* k = reinterpret_cast<Keeper*>(ref);
    RemoveWindowSubclass(hwnd, KeeperProc, id);
    RemoveProp(hwnd, k->name.c_str());
    k->release(k->state);
    delete k;
    return r;
}

} // namespace

void AttachState(HWND hwnd, const char* name, void* state, void (*release)(void*)) {
    SetProp(hwnd, name, state);
    auto* k = new Keeper{name, state, release};
    SetWindowSubclass(hwnd, KeeperProc, reinterpret_cast<UINT_PTR>(k),
                      reinterpret_cast<DWORD_PTR>(k));
}

void* GetState(HWND hwnd, const char* name) {
    return GetProp(hwnd, name);
}

} // namespace detail

} // namespace win

namespace vcl {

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
    Message.Result = win::CallWindowProc(Proc, Control->WindowHandle(), Message.Msg, Message.WParam,
                                         Message.LParam);
}

} // namespace detail

} // namespace vcl
