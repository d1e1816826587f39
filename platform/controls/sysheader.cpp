/*
 * Implements a column header control as a window class: a row of items with text, image and width,
 * which the user can resize by dragging dividers and, with HDS_BUTTONS, click. HeaderWndProc looks
 * up the window's Header state and hands each message to the helpers. Item positions are not
 * stored but summed from the widths, so painting, hit testing and dragging all work from the same
 * numbers. A mouse gesture starts on button down, takes the capture, and ends on button up, cancel
 * or loss of capture. The parent hears of changes through notifications and can refuse some of
 * them by returning nonzero.
 */
#include "platform/controls/sysheader.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace win {

namespace {

// The state is created and looked up under this one key, so both calls have to use the same
// string.
constexpr const char* kStateProp = "SysHeader32.State";
// How far from a divider a press still takes it.
constexpr int kDividerZone = 4;

struct Item {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
};

// State of one header window. A button press sets either tracking or pressed, not both, because
// the divider is tested first and that branch returns. Both are -1 when idle.
struct Header {
    HWND hwnd = nullptr;
    std::vector<Item> items;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    // A divider being dragged: its item, where the pointer stands from the item's right edge.
    int tracking = -1;
    // Signed: a press at 97 on an edge at 100 gives -3. Keeping it stops the divider from jumping
    // to the pointer on the first move.
    int trackOffset = 0;
    // A press on an item (HDS_BUTTONS): the item and whether the pointer is still on it.
    int pressed = -1;
    bool pressedInside = false;
};

Header* Get(HWND hwnd) {
    return detail::StateOf<Header>(hwnd, kStateProp);
}

HFONT FontOf(const Header& h) {
    return detail::FontOrDefault(h.font);
}

// Sums the widths of the items before index, so widening one item shifts all that follow. With
// widths 100 and 50, item 1 starts at 100.
int Left(const Header& h, int index) {
    int x = 0;
    for (int i = 0; i < index; ++i)
        x += h.items[static_cast<size_t>(i)].width;
    return x;
}

// The index must be valid, as it is not checked here. The rectangle spans the full client height.
RECT ItemRect(const Header& h, int index) {
    RECT client;
    GetClientRect(h.hwnd, &client);
    const int x = Left(h, index);
    return RECT{x, 0, x + h.items[static_cast<size_t>(index)].width, client.bottom};
}

int LineHeight(const Header& h) {
    return FontOf(h)->Metrics().tmHeight;
}

// The item whose divider (right edge) is at x, or -1.
int DividerAt(const Header& h, int x) {
    // With widths 100 and 50, x from 96 to 103 gives divider 0: 96 to 99 through the item's own
    // right zone, 100 to 103 through the next item's left zone.
    int left = 0;
    const int n = static_cast<int>(h.items.size());
    for (int i = 0; i < n; ++i) {
        const int right = left + h.items[static_cast<size_t>(i)].width;
        if (x >= left && x < right) {
            // The right zone is tested first, so in an item narrower than two zones its own
            // divider wins where they overlap.
            if (x >= right - kDividerZone)
                return i;
            // The item before may have zero width. With widths 100, 0 and 50, x = 101 gives 1, so
            // a collapsed item can be dragged open again.
            if (i > 0 && x < left + kDividerZone)
                return i - 1;
            return -1;
        }
        left = right;
    }
    // The last divider can also be taken from just beyond its edge, where no item lies. This also
    // reaches a last item of zero width.
    if (n > 0 && x >= left && x < left + kDividerZone)
        return n - 1;
    return -1;
}

// Intervals are half open, so a shared edge belongs to the item on its right and a zero-width item
// is never hit.
int ItemAt(const Header& h, int x) {
    int left = 0;
    for (int i = 0; i < static_cast<int>(h.items.size()); ++i) {
        const int right = left + h.items[static_cast<size_t>(i)].width;
        if (x >= left && x < right)
            return i;
        left = right;
    }
    return -1;
}

// Returns the parent's answer. The parent gets a pointer to the caller's hdi, so what it writes
// there is visible to the caller afterwards; hdi may be null.
LRESULT Notify(Header& h, UINT code, int item, HDITEM* hdi) {
    NMHEADER nm;
    nm.iItem = item;
    nm.pitem = hdi;
    return detail::SendNotify(h.hwnd, code, &nm.hdr);
}

// Changes an item as HDM_SETITEM asks, with the notifications around it; false when the parent
// refused.
bool SetItem(Header& h, int index, const HDITEM& in) {
    if (index < 0 || index >= static_cast<int>(h.items.size()))
        return false;
    // The parent sees a copy because the input is const. The values stored below come from the
    // input, so edits the parent makes to the copy have no effect on the item.
    HDITEM copy = in;
    if (Notify(h, HDN_ITEMCHANGING, index, &copy))
        return false;
    Item& it = h.items[static_cast<size_t>(index)];
    // Only fields named in the mask change. A negative width becomes 0, which keeps the running
    // sums from going backwards.
    if (in.mask & HDI_WIDTH)
        it.width = std::max(0, in.cxy);
    if ((in.mask & HDI_TEXT) && in.pszText)
        it.text = in.pszText;
    if (in.mask & HDI_FORMAT)
        it.fmt = in.fmt;
    if (in.mask & HDI_LPARAM)
        it.lParam = in.lParam;
    if (in.mask & HDI_IMAGE)
        it.image = in.iImage;
    Notify(h, HDN_ITEMCHANGED, index, &copy);
    // The whole window is redrawn, since a new width moves each item to the right of this one.
    InvalidateRect(h.hwnd, nullptr, 1);
    return true;
}

// Fills only the fields the caller's mask asks for. The index must already have been checked.
void GetItem(const Header& h, int index, HDITEM* out) {
    const Item& it = h.items[static_cast<size_t>(index)];
    if (out->mask & HDI_WIDTH)
        out->cxy = it.width;
    if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
        // One place is kept for the terminator: with cchTextMax 5, "Column" is returned as "Colu".
        const size_t n = std::min(it.text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, it.text.data(), n);
        out->pszText[n] = 0;
    }
    if (out->mask & HDI_FORMAT)
        out->fmt = it.fmt;
    if (out->mask & HDI_LPARAM)
        out->lParam = it.lParam;
    if (out->mask & HDI_IMAGE)
        out->iImage = it.image;
    // Items are shown in index order, so the order is the index itself.
    if (out->mask & HDI_ORDER)
        out->iOrder = index;
}

void Paint(Header& h, HDC hdc) {
    RECT client;
    GetClientRect(h.hwnd, &client);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(h));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    int imgW = 0, imgH = 0;
    const bool hasImages = ImageList_GetIconSize(h.images, &imgW, &imgH);
    int x = 0;
    for (int i = 0; i < static_cast<int>(h.items.size()); ++i) {
        const Item& it = h.items[static_cast<size_t>(i)];
        RECT r{x, 0, x + it.width, client.bottom};
        x = r.right;
        // Zero-width items are skipped, but only after x has been moved on.
        if (r.right <= r.left)
            continue;
        // The item looks pressed only while the pointer is over it, so dragging off shows that
        // releasing will not click.
        const bool down = h.pressed == i && h.pressedInside;
        detail::FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
        if (down)
            detail::DrawPressedEdge(hdc, r);
        else
            detail::DrawRaisedEdge(hdc, r);
        RECT t{r.left + 6, r.top + 2, r.right - 6, r.bottom - 2};
        // Shifts the content by a pixel along with the sunken edge.
        if (down)
            OffsetRect(&t, 1, 1);
        // The image is drawn only if it leaves room to spare. In a 30 wide item at x = 0, t runs
        // from 6 to 24, so a 16 wide image fits, but t.left then becomes 24 and the text is left
        // out.
        if (hasImages && (it.fmt & HDF_IMAGE) && it.image >= 0 && t.right - t.left > imgW) {
            ImageList_Draw(h.images, it.image, hdc, t.left, (r.top + r.bottom - imgH) / 2);
            t.left += imgW + 2;
        }
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
        if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT)
            fmt |= DT_RIGHT;
        else if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER)
            fmt |= DT_CENTER;
        if (t.right > t.left)
            DrawText(hdc, it.text.c_str(), -1, &t, fmt);
    }
    // What lies beyond the last item is an empty button face.
    if (x < client.right) {
        RECT rest{x, 0, client.right, client.bottom};
        detail::FillSolid(hdc, rest, GetSysColor(COLOR_BTNFACE));
        // The right edge is placed 2 pixels past the client area, so the strip seems to run on
        // instead of closing like an item.
        detail::DrawRaisedEdge(hdc, RECT{x, 0, client.right + 2, client.bottom});
    }
    // The caller's font goes back into the DC, which may be one passed in with the message.
    SelectObject(hdc, oldFont);
}

// Ends a divider drag, if there is one. The width reached so far stays, as the moves have already
// stored it.
void EndTracking(Header& h, bool notify) {
    if (h.tracking < 0)
        return;
    const int item = h.tracking;
    // Cleared before the notification and the release, so a WM_CAPTURECHANGED that arrives during
    // either finds no drag and does not end it twice.
    h.tracking = -1;
    if (notify && item < static_cast<int>(h.items.size())) {
        HDITEM hdi;
        hdi.mask = HDI_WIDTH;
        hdi.cxy = h.items[static_cast<size_t>(item)].width;
        Notify(h, HDN_ENDTRACK, item, &hdi);
    }
    if (GetCapture() == h.hwnd)
        ReleaseCapture();
}

// Ends a press without reporting a click; the button-up handler does that itself.
void EndPress(Header& h) {
    if (h.pressed < 0)
        return;
    const int item = h.pressed;
    // Reset before the capture is released, for the same reason as in EndTracking.
    h.pressed = -1;
    h.pressedInside = false;
    if (item < static_cast<int>(h.items.size())) {
        RECT r = ItemRect(h, item);
        InvalidateRect(h.hwnd, &r, 1);
    }
    if (GetCapture() == h.hwnd)
        ReleaseCapture();
}

} // namespace

ATOM RegisterHeaderClass() {
    // Registration is done once. A failure leaves 0 here, so the next call tries again.
    static ATOM atom = 0;
    if (atom)
        return atom;
    WNDCLASSEX wc;
    // CS_DBLCLKS is what makes the window receive WM_LBUTTONDBLCLK, on which both double-click
    // notifications depend.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = HeaderWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_HEADER;
    atom = RegisterClassEx(&wc);
    return atom;
}

LRESULT HeaderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // State is created with the first message that needs it. Returning 0 here makes window
    // creation fail, and messages that arrive without state get default handling.
    if (msg == WM_NCCREATE) {
        if (!detail::CreateState<Header>(hwnd, kStateProp))
            return 0;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Header* h = Get(hwnd);
    if (!h)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    const int count = static_cast<int>(h->items.size());
    switch (msg) {
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_GETFONT:
        // Returns what WM_SETFONT stored, so it is null while the default font is in use.
        return reinterpret_cast<LRESULT>(h->font);
    case HDM_GETITEMCOUNT:
        return count;
    case HDM_INSERTITEMA: {
        const auto* in = reinterpret_cast<const HDITEM*>(lParam);
        if (!in)
            return -1;
        Item it;
        if (in->mask & HDI_WIDTH)
            it.width = std::max(0, in->cxy);
        if ((in->mask & HDI_TEXT) && in->pszText)
            it.text = in->pszText;
        if (in->mask & HDI_FORMAT)
            it.fmt = in->fmt;
        if (in->mask & HDI_LPARAM)
            it.lParam = in->lParam;
        if (in->mask & HDI_IMAGE)
            it.image = in->iImage;
        // Out-of-range positions are clamped: with 3 items, 99 appends at 3 and -1 inserts at 0.
        // The position actually used is returned.
        const int at = std::clamp(static_cast<int>(wParam), 0, count);
        h->items.insert(h->items.begin() + at, std::move(it));
        InvalidateRect(hwnd, nullptr, 1);
        return at;
    }
    case HDM_DELETEITEM: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return 0;
        // A gesture on the item has to end before the erase, while its index still names it. The
        // drag ends silently, without HDN_ENDTRACK.
        if (h->tracking == i)
            EndTracking(*h, false);
        if (h->pressed == i)
            EndPress(*h);
        h->items.erase(h->items.begin() + i);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case HDM_GETITEMA: {
        const int i = static_cast<int>(wParam);
        auto* out = reinterpret_cast<HDITEM*>(lParam);
        if (!out || i < 0 || i >= count)
            return 0;
        GetItem(*h, i, out);
        return 1;
    }
    case HDM_SETITEMA: {
        const auto* in = reinterpret_cast<const HDITEM*>(lParam);
        return in && SetItem(*h, static_cast<int>(wParam), *in) ? 1 : 0;
    }
    case HDM_GETITEMRECT: {
        const int i = static_cast<int>(wParam);
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (!out || i < 0 || i >= count)
            return 0;
        *out = ItemRect(*h, i);
        return 1;
    }
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc || !layout->pwpos)
            return 0;
        const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        // A text height of 16 gives a header 22 high. A hidden header takes no height, so the
        // caller's rectangle is left whole.
        const int height = (style & HDS_HIDDEN) ? 0 : LineHeight(*h) + 6;
        RECT* r = layout->prc;
        layout->pwpos->hwnd = hwnd;
        layout->pwpos->hwndInsertAfter = nullptr;
        layout->pwpos->x = r->left;
        layout->pwpos->y = r->top;
        layout->pwpos->cx = r->right - r->left;
        layout->pwpos->cy = height;
        layout->pwpos->flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // What remains in the rectangle is the space below the header, for the caller to use.
        r->top += height;
        return 1;
    }
    case HDM_HITTEST: {
        auto* ht = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        RECT client;
        GetClientRect(hwnd, &client);
        ht->iItem = -1;
        if (ht->pt.y < 0)
            ht->flags = HHT_ABOVE;
        else if (ht->pt.y >= client.bottom)
            ht->flags = HHT_BELOW;
        else if (ht->pt.x < 0)
            ht->flags = HHT_TOLEFT;
        else if (const int d = DividerAt(*h, ht->pt.x); d >= 0) {
            ht->flags = HHT_ONDIVIDER;
            ht->iItem = d;
        } else if (const int i = ItemAt(*h, ht->pt.x); i >= 0) {
            ht->flags = HHT_ONHEADER;
            ht->iItem = i;
        } else {
            ht->flags = HHT_NOWHERE;
        }
        return ht->iItem;
    }
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = h->images;
        h->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        // The previous list goes back to the sender; it is not destroyed here.
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(h->images);
    case WM_ERASEBKGND:
        // Claims the background as erased, since Paint fills the items and the rest of the strip
        // itself. This avoids flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // A DC given in wParam is painted on directly, without BeginPaint and EndPaint.
        if (msg == WM_PRINTCLIENT || wParam) {
            Paint(*h, reinterpret_cast<HDC>(wParam));
            return 0;
        }
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(hwnd, &ps)) {
            Paint(*h, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    case WM_SETCURSOR:
        if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            // The sizing cursor stays during a drag even when the pointer leaves the divider's
            // zone.
            if (h->tracking >= 0 || DividerAt(*h, p.x) >= 0) {
                SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
                return 1;
            }
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const int x = GET_X_LPARAM(lParam);
        if (const int d = DividerAt(*h, x); d >= 0) {
            // A double click on a divider only notifies the parent; it starts no drag.
            if (msg == WM_LBUTTONDBLCLK) {
                Notify(*h, HDN_DIVIDERDBLCLICK, d, nullptr);
                return 0;
            }
            HDITEM hdi;
            hdi.mask = HDI_WIDTH;
            hdi.cxy = h->items[static_cast<size_t>(d)].width;
            // A nonzero answer forbids the drag, and then neither the state nor the capture is
            // touched.
            if (Notify(*h, HDN_BEGINTRACK, d, &hdi))
                return 0;
            h->tracking = d;
            h->trackOffset = x - (Left(*h, d) + h->items[static_cast<size_t>(d)].width);
            SetCapture(hwnd);
            return 0;
        }
        const int i = ItemAt(*h, x);
        if (i < 0)
            return 0;
        if (msg == WM_LBUTTONDBLCLK) {
            Notify(*h, HDN_ITEMDBLCLICK, i, nullptr);
            return 0;
        }
        // Without HDS_BUTTONS a press on an item does nothing, so no HDN_ITEMCLICK follows.
        if (GetWindowLong(hwnd, GWL_STYLE) & HDS_BUTTONS) {
            h->pressed = i;
            h->pressedInside = true;
            SetCapture(hwnd);
            RECT r = ItemRect(*h, i);
            InvalidateRect(hwnd, &r, 1);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (h->tracking >= 0 && h->tracking < count) {
            const int item = h->tracking;
            // The offset is taken out again: grabbed at 97 with offset -3, an item starting at 0
            // is 123 wide when the pointer reaches 120. Dragging left of the item's start stops at
            // 0.
            const int width = std::max(0, p.x - h->trackOffset - Left(*h, item));
            HDITEM hdi;
            hdi.mask = HDI_WIDTH;
            hdi.cxy = width;
            if (Notify(*h, HDN_TRACK, item, &hdi)) {
                // On refusal the drag ends, and HDN_ENDTRACK carries the width last stored, not
                // the refused one.
                EndTracking(*h, true);
                return 0;
            }
            // Moves that leave the width alone, such as vertical ones, send no change
            // notifications. SetItem gets the same hdi the parent was shown, so a width the parent
            // wrote into it is the one stored.
            if (width != h->items[static_cast<size_t>(item)].width)
                SetItem(*h, item, hdi);
            return 0;
        }
        if (h->pressed >= 0 && h->pressed < count) {
            RECT r = ItemRect(*h, h->pressed);
            const bool inside = PtInRect(&r, p) != 0;
            // Repaints only when the pointer crosses the item's border, not on each move.
            if (inside != h->pressedInside) {
                h->pressedInside = inside;
                InvalidateRect(hwnd, &r, 1);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (h->tracking >= 0) {
            EndTracking(*h, true);
            return 0;
        }
        if (h->pressed >= 0) {
            // Both values are saved first because EndPress resets them. The click is sent last,
            // once the control is idle again, and only if the pointer was still on the item.
            const int item = h->pressed;
            const bool click = h->pressedInside;
            EndPress(*h);
            if (click)
                Notify(*h, HDN_ITEMCLICK, item, nullptr);
        }
        return 0;
    }
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
        // The capture passing to this same window is not a loss, so the gesture goes on.
        if (msg == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) == hwnd)
            return 0;
        // At most one of these two has work to do; each returns at once when its gesture is not
        // active. An interrupted press sends no click.
        EndTracking(*h, true);
        EndPress(*h);
        if (msg == WM_CANCELMODE)
            return DefWindowProc(hwnd, msg, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace win
