/*
 * Draws and runs a list of rows in columns as a window class driven by LVM_ messages, input and
 * its header child. ListViewWndProc finds the ListView state kept on the window and hands each
 * message to the helpers, which share that state and report changes to the parent. A change of
 * font, style or size needs UpdateMetrics, then UpdateScrollBars, then LayoutHeader, because each
 * uses figures set by the one before. The parent's handlers run inside these calls and may change
 * the list, so item indices are tested again after many notifications.
 */
#include "platform/controls/syslistview.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace win {

namespace {

// The window property that holds the ListView state; creation in WM_NCCREATE and the lookup in Get
// must use the same name.
constexpr const char* kStateProp = "SysListView32.State";
// Horizontal scrolling by a line and by the arrow keys, in pixels.
constexpr int kHScrollLine = 15;
// Check boxes: the box and the room its column keeps for it.
constexpr int kCheckSize = 13;
// Leaves 3 pixels beside the 13-pixel box. DrawCheckBox centres the box in this strip, so 1 pixel
// falls to its left and 2 to its right.
constexpr int kStateWidth = 16;

// With callback set, text stays empty and CellText asks the parent for the words each time they
// are needed.
struct Cell {
    std::string text;
    bool callback = false;
};

// InsertItem gives an item one cell, and SetItemText adds more when a sub-item first gets text.
// The list of cells can therefore be shorter than the list of columns, and CellText answers an
// empty string for the cells that are not there.
struct Item {
    std::vector<Cell> cells; // the caption, then the sub-items
    // LVIS_ bits. Besides selection and focus they hold the state image bits, in which
    // LVIS_CHECKED and LVIS_UNCHECKED keep the check mark.
    UINT state = 0;
    int image = I_IMAGENONE;
    LPARAM lParam = 0;
    int indent = 0;
};

// A column's position in ListView::cols is also its index in the header control and the index of
// its cell in Item::cells.
struct Column {
    int width = 0;
    int fmt = LVCFMT_LEFT;
    std::string text;
    int subItem = 0;
    int image = -1;
};

// Pressed and Marquee both hold the mouse capture; EndMode is the way back to None and gives the
// capture up.
enum class Mode { None, Pressed, Marquee };

// The state of one window. The fields focus, mark, pressItem and selectOnlyOnRelease are item
// indices with -1 for none, so inserting or deleting rows can make them point at a different item
// unless they are moved along.
struct ListView {
    HWND hwnd = nullptr;
    HWND header = nullptr;
    HFONT font = nullptr;
    DWORD exStyle = 0;
    std::vector<Column> cols;
    std::vector<Item> items;
    HIMAGELIST small = nullptr;
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateImages = nullptr;
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    COLORREF textBk = CLR_NONE;
    // The index of the first visible row. Vertical scrolling goes by whole rows, while scrollX
    // counts pixels.
    int top = 0;
    int scrollX = 0;
    int focus = -1;
    // The fixed end of a Shift selection. LVM_SETSELECTIONMARK stores whatever number it is given,
    // so code that uses the mark tests it with Valid first.
    int mark = -1;
    // PerPage, HitTest and LVM_SCROLL divide by this, so it has to stay above zero. UpdateMetrics
    // replaces the starting value.
    int rowH = 17;
    int headerH = 19;
    // Off between WM_SETREDRAW 0 and 1. Positions and items still change meanwhile, but scroll
    // bars and repainting wait until it is on again.
    bool redraw = true;
    // Non-zero while UpdateScrollBars is at work. A nested call then sets barsAgain and returns,
    // which asks the outer loop for one more round.
    int updatingBars = 0;
    bool barsAgain = false;
    // Set while this code changes the header itself, so that HeaderNotify does not pass the
    // resulting notifications to the parent as if the user had moved a divider.
    bool syncingHeader = false;

    // The pointer: a press on an item (a drag may start from it), or a marquee selection.
    Mode mode = Mode::None;
    // Remembers that the press came to this window. A release without one sends no NM_CLICK.
    bool leftDown = false;
    POINT pressPt{};
    int pressItem = -1;
    // A press on one of several selected items keeps the others selected until the release.
    int selectOnlyOnRelease = -1;
    // Set when Ctrl was down at the start: touched items then flip instead of becoming selected.
    bool marqueeToggles = false;
    POINT marqueeStart{}; // content coordinates (x + scrollX, y from the first item's top)
    POINT marqueeEnd{};
    // One entry for each item present when the marquee began, 1 for those that Ctrl or Shift
    // carried in as selected. Without these keys all entries are 0. Rows past its end count as not
    // selected before.
    std::vector<char> marqueeBase;

    // What has been typed so far for TypeAhead. It restarts after a pause of more than a second.
    std::string search;
    DWORD searchTime = 0;
};

// Null until WM_NCCREATE has created the state, so a caller has to test the result.
ListView* Get(HWND hwnd) {
    return detail::StateOf<ListView>(hwnd, kStateProp);
}

DWORD Style(const ListView& lv) {
    return static_cast<DWORD>(GetWindowLong(lv.hwnd, GWL_STYLE));
}

bool MultiSelect(const ListView& lv) {
    return !(Style(lv) & LVS_SINGLESEL);
}

bool FullRow(const ListView& lv) {
    return (lv.exStyle & LVS_EX_FULLROWSELECT) != 0;
}

bool Checkboxes(const ListView& lv) {
    return (lv.exStyle & LVS_EX_CHECKBOXES) != 0;
}

int Count(const ListView& lv) {
    return static_cast<int>(lv.items.size());
}

bool Valid(const ListView& lv, int i) {
    return i >= 0 && i < Count(lv);
}

HFONT FontOf(const ListView& lv) {
    return detail::FontOrDefault(lv.font);
}

// CLR_DEFAULT is resolved at each call and not when it is set, so a list with default colours
// follows a change of the system colours at its next paint.
COLORREF BkColor(const ListView& lv) {
    return lv.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv.bk;
}

COLORREF TextColor(const ListView& lv) {
    return lv.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : lv.text;
}

RECT Client(const ListView& lv) {
    RECT r;
    GetClientRect(lv.hwnd, &r);
    return r;
}

int TotalWidth(const ListView& lv) {
    int w = 0;
    for (const Column& c : lv.cols)
        w += c.width;
    return w;
}

// The left edge in content coordinates, before scrolling. Widths of 50, 80 and 30 put column 2 at
// 130; callers subtract scrollX to get client coordinates.
int ColumnLeft(const ListView& lv, int col) {
    int x = 0;
    for (int i = 0; i < col; ++i)
        x += lv.cols[static_cast<size_t>(i)].width;
    return x;
}

bool HeaderShown(const ListView& lv) {
    return !(Style(lv) & LVS_NOCOLUMNHEADER);
}

// Counts whole rows under the header: a height of 200 with a 19-pixel header and 17-pixel rows
// gives 181 / 17 = 10. A very low window gives 0, which MaxTop, EnsureVisible and the paging code
// raise to 1.
int PerPage(const ListView& lv) {
    const RECT c = Client(lv);
    return std::max(0, (c.bottom - lv.headerH) / lv.rowH);
}

// With 12 items and 10 rows to a page the answer is 2, so the last page is full. When no whole row
// fits, the page counts as 1 and the last item can still be scrolled to the top.
int MaxTop(const ListView& lv) {
    return std::max(0, Count(lv) - std::max(1, PerPage(lv)));
}

int MaxScrollX(const ListView& lv) {
    return std::max(0, TotalWidth(lv) - Client(lv).right);
}

// The row of item i across every column, in client coordinates.
RECT RowRect(const ListView& lv, int i) {
    // With a 19-pixel header, 17-pixel rows and top at 3, row 5 starts at 19 + 2 * 17 = 53. Rows
    // above top get a y above the header's lower edge, so callers that invalidate have to clip the
    // result.
    const int y = lv.headerH + (i - lv.top) * lv.rowH;
    return RECT{-lv.scrollX, y, TotalWidth(lv) - lv.scrollX, y + lv.rowH};
}

// The column index is used unchecked, so it has to be below cols.size().
RECT CellRect(const ListView& lv, int i, int col) {
    const RECT row = RowRect(lv, i);
    const int x = ColumnLeft(lv, col) - lv.scrollX;
    return RECT{x, row.top, x + lv.cols[static_cast<size_t>(col)].width, row.bottom};
}

int SmallWidth(const ListView& lv) {
    int w = 0, h = 0;
    return ImageList_GetIconSize(lv.small, &w, &h) ? w : 0;
}

// The parts of an item's first column: check box, icon and label.
struct Parts {
    RECT state{};
    RECT icon{};
    RECT label{};
};

// Lays check box, icon and label side by side and cuts each at the cell's right edge. With check
// boxes and 16-pixel icons, a column of 40 gives 0-16, 16-32 and 32-40; a column of 20 gives 0-16,
// 16-20 and an empty label at 20. No rectangle ends up with its right side before its left.
Parts PartsOf(const ListView& lv, int i) {
    Parts p;
    RECT cell = lv.cols.empty() ? RowRect(lv, i) : CellRect(lv, i, 0);
    // Without columns there is no cell, so all three parts shrink to zero width.
    if (lv.cols.empty())
        cell.right = cell.left;
    int x = cell.left;
    const int stateW = Checkboxes(lv) ? kStateWidth : 0;
    p.state = RECT{x, cell.top, std::min(x + stateW, cell.right), cell.bottom};
    x += stateW;
    const int iconW = SmallWidth(lv);
    p.icon = RECT{std::min(x, cell.right), cell.top, std::min(x + iconW, cell.right), cell.bottom};
    x += iconW;
    p.label = RECT{std::min(x, cell.right), cell.top, cell.right, cell.bottom};
    return p;
}

// Takes the whole client width and not just the columns' width. Rows hidden behind the header or
// below the window are left out, which makes the call cheap for items out of view.
void InvalidateRow(const ListView& lv, int i) {
    if (!Valid(lv, i))
        return;
    RECT r = RowRect(lv, i);
    const RECT c = Client(lv);
    r.left = 0;
    r.right = c.right;
    if (r.bottom <= lv.headerH || r.top >= c.bottom)
        return;
    // No erase is asked for, because Paint fills the background of the update area itself.
    InvalidateRect(lv.hwnd, &r, 0);
}

void InvalidateItems(const ListView& lv) {
    RECT r = Client(lv);
    r.top = lv.headerH;
    InvalidateRect(lv.hwnd, &r, 0);
}

// Works out row and header height from the font, the small icons and the check boxes. Call it
// after any of these or the header style changes, and before the scroll bars, whose page size
// depends on both heights.
void UpdateMetrics(ListView& lv) {
    const int line = FontOf(lv)->Metrics().tmHeight;
    int iconH = 0;
    int iconW = 0;
    ImageList_GetIconSize(lv.small, &iconW, &iconH);
    // The tallest need wins. A 13-pixel font asks for 17, 16-pixel icons also for 17 and check
    // boxes for 16, so the row is 17; 32-pixel icons would make it 33.
    lv.rowH = std::max({line + 4, iconH + 1, Checkboxes(lv) ? kCheckSize + 3 : 0});
    lv.headerH = 0;
    if (lv.header && HeaderShown(lv)) {
        RECT c = Client(lv);
        WINDOWPOS wp;
        HDLAYOUT layout{&c, &wp};
        // The header itself says how high it wants to be by filling in wp; only that height is
        // used, and LayoutHeader does the placing.
        SendMessage(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
        lv.headerH = wp.cy;
    }
}

// The header sits at the top, moved left by the horizontal scrolling, and reaches the right
// edge of the client area.
void LayoutHeader(ListView& lv) {
    if (!lv.header)
        return;
    const RECT c = Client(lv);
    const bool show = HeaderShown(lv);
    RECT now;
    GetWindowRect(lv.header, &now);
    MapWindowPoints(nullptr, lv.hwnd, reinterpret_cast<POINT*>(&now), 2);
    // The width grows by the scrolled distance so that the header still reaches the right edge:
    // scrolled by 30 in a client area 200 wide, it sits at -30 and is 230 wide.
    const RECT want{-lv.scrollX, 0, c.right, lv.headerH};
    const bool visible = (GetWindowLong(lv.header, GWL_STYLE) & WS_VISIBLE) != 0;
    // Nothing is moved when place and visibility already match, so this can be called freely after
    // each change.
    if (EqualRect(&now, &want) && visible == show)
        return;
    SetWindowPos(lv.header, nullptr, want.left, want.top, want.right - want.left,
                 want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

// The scroll bars show the range: items (vertical) and pixels (horizontal). Showing or hiding
// a bar changes the client area, which may ask for the other bar; a few rounds settle it.
void UpdateScrollBars(ListView& lv) {
    // With redrawing off the bars keep their old values; WM_SETREDRAW calls this again when it is
    // turned on.
    if (!lv.redraw || (Style(lv) & LVS_NOSCROLL))
        return;
    // SetScrollInfo may show or hide a bar, which resizes the client area and brings WM_SIZE back
    // here before the outer call is done. Noting the request instead of running it keeps the calls
    // from nesting.
    if (lv.updatingBars) {
        lv.barsAgain = true;
        return;
    }
    ++lv.updatingBars;
    for (int round = 0; round < 4; ++round) {
        lv.barsAgain = false;
        // Clamped anew in each round, since a bar that appeared or vanished changes how many rows
        // and pixels fit.
        lv.top = std::clamp(lv.top, 0, MaxTop(lv));
        lv.scrollX = std::clamp(lv.scrollX, 0, MaxScrollX(lv));
        SCROLLINFO v;
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        v.nMin = 0;
        // The range includes its last value, so 12 items run from 0 to 11. The horizontal range
        // ends at the total width less 1 for the same reason.
        v.nMax = Count(lv) - 1;
        v.nPage = static_cast<UINT>(PerPage(lv));
        v.nPos = lv.top;
        SetScrollInfo(lv.hwnd, SB_VERT, &v, 1);
        SCROLLINFO h;
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMin = 0;
        h.nMax = TotalWidth(lv) - 1;
        h.nPage = static_cast<UINT>(std::max<LONG>(0, Client(lv).right));
        h.nPos = lv.scrollX;
        SetScrollInfo(lv.hwnd, SB_HORZ, &h, 1);
        // No nested call came in, so the client area held still and the figures just set are
        // right.
        if (!lv.barsAgain)
            break;
    }
    --lv.updatingBars;
    LayoutHeader(lv);
}

// Clamps first and compares afterwards, so a request past either end does nothing once the list is
// already there.
void SetTop(ListView& lv, int top) {
    top = std::clamp(top, 0, MaxTop(lv));
    if (top == lv.top)
        return;
    lv.top = top;
    // With redrawing off only the number changes; the bar and the rows catch up in WM_SETREDRAW.
    if (lv.redraw) {
        SetScrollPos(lv.hwnd, SB_VERT, top, 1);
        InvalidateItems(lv);
    }
}

void SetScrollX(ListView& lv, int x) {
    x = std::clamp(x, 0, MaxScrollX(lv));
    if (x == lv.scrollX)
        return;
    lv.scrollX = x;
    if (lv.redraw) {
        SetScrollPos(lv.hwnd, SB_HORZ, x, 1);
        // The header is a child window of its own and has to be moved along, or its dividers would
        // no longer stand over the columns.
        LayoutHeader(lv);
        InvalidateItems(lv);
    }
}

// Scrolls no further than needed: an item above the view becomes the top row, one below becomes
// the last whole row. With 10 rows to a page, item 25 moves top to 25 - 10 + 1 = 16. False means
// that there is no such item.
bool EnsureVisible(ListView& lv, int i, bool partialOK) {
    if (!Valid(lv, i))
        return false;
    const int page = std::max(1, PerPage(lv));
    if (i < lv.top)
        SetTop(lv, i);
    else if (i >= lv.top + page) {
        const RECT c = Client(lv);
        const RECT r = RowRect(lv, i);
        // With partialOK, a row that shows at least its first pixel at the bottom edge is good
        // enough and nothing moves.
        if (!(partialOK && r.top < c.bottom))
            SetTop(lv, i - page + 1);
    }
    return true;
}

// Notifications.

LRESULT NotifyItem(ListView& lv, UINT code, int i, UINT newState = 0, UINT oldState = 0,
                   UINT changed = 0, int subItem = 0) {
    NMLISTVIEW nm;
    nm.iItem = i;
    nm.iSubItem = subItem;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    if (Valid(lv, i))
        nm.lParam = lv.items[static_cast<size_t>(i)].lParam;
    return detail::SendNotify(lv.hwnd, code, &nm.hdr);
}

// Sends the click notifications, also for clicks beside the items. The index is then -1 and lParam
// is left unset from the item list.
void NotifyActivate(ListView& lv, UINT code, int i, int subItem, POINT pt) {
    NMITEMACTIVATE nm;
    nm.iItem = i;
    nm.iSubItem = subItem;
    nm.ptAction = pt;
    if (Valid(lv, i))
        nm.lParam = lv.items[static_cast<size_t>(i)].lParam;
    if (GetKeyState(VK_SHIFT) < 0)
        nm.uKeyFlags |= 0x0004; // LVKF_SHIFT
    if (GetKeyState(VK_CONTROL) < 0)
        nm.uKeyFlags |= 0x0002; // LVKF_CONTROL
    detail::SendNotify(lv.hwnd, code, &nm.hdr);
}

// The text of a cell, asked of the parent when the item keeps none of its own.
std::string CellText(ListView& lv, int i, int sub) {
    // An unknown item or a cell that was never filled gives an empty string, so callers need no
    // check of their own.
    if (!Valid(lv, i) || sub < 0)
        return {};
    const Item& it = lv.items[static_cast<size_t>(i)];
    if (static_cast<size_t>(sub) >= it.cells.size())
        return {};
    const Cell& c = it.cells[static_cast<size_t>(sub)];
    if (!c.callback)
        return c.text;
    char buf[1024];
    // Starts as an empty string, so a parent that does not answer yields empty text.
    buf[0] = 0;
    NMLVDISPINFO di;
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    di.item.lParam = it.lParam;
    detail::SendNotify(lv.hwnd, LVN_GETDISPINFO, &di.hdr);
    // The parent may write into buf or point pszText at its own string; either way the text is
    // copied here, before buf goes out of scope.
    return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? std::string(di.item.pszText)
                                                                    : std::string();
}

// Changes state bits of an item with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
// One item holds the focus: focusing one takes it from the other.
bool SetState(ListView& lv, int i, UINT state, UINT mask) {
    if (!Valid(lv, i))
        return false;
    // These values only serve to find out whether anything changes and whether other items have to
    // give way. They are read again further down, because the nested calls notify the parent.
    UINT old = lv.items[static_cast<size_t>(i)].state;
    UINT now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    // In a single-selection list the other selected items are cleared first, through SetState
    // itself, so that the parent hears of each of them too.
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && !MultiSelect(lv)) {
        for (int j = 0; j < Count(lv); ++j)
            if (j != i && (lv.items[static_cast<size_t>(j)].state & LVIS_SELECTED))
                SetState(lv, j, 0, LVIS_SELECTED);
    }
    // The focus is taken from its holder before the new item gets it. The nested call sets
    // lv.focus to -1 when it goes through.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && Valid(lv, lv.focus) && lv.focus != i)
        SetState(lv, lv.focus, 0, LVIS_FOCUSED);
    // The handlers called above may have deleted items, so the index is tested again before it is
    // used.
    if (!Valid(lv, i))
        return false;
    // A handler may also have changed this very item; working from the old values would undo that
    // and report a wrong previous state.
    old = lv.items[static_cast<size_t>(i)].state;
    now = (old & ~mask) | (state & mask);
    if (now == old)
        return true;
    // A non-zero answer refuses the change: the item stays as it was and the caller gets false.
    if (NotifyItem(lv, LVN_ITEMCHANGING, i, now, old, LVIF_STATE))
        return false;
    if (!Valid(lv, i))
        return false;
    lv.items[static_cast<size_t>(i)].state = now;
    // Keeps lv.focus in step with the LVIS_FOCUSED bit. Setting the bit elsewhere means updating
    // lv.focus there as well, as InsertItem does.
    if (now & LVIS_FOCUSED)
        lv.focus = i;
    else if (lv.focus == i)
        lv.focus = -1;
    InvalidateRow(lv, i);
    NotifyItem(lv, LVN_ITEMCHANGED, i, now, old, LVIF_STATE);
    return true;
}

bool IsSelected(const ListView& lv, int i) {
    return Valid(lv, i) && (lv.items[static_cast<size_t>(i)].state & LVIS_SELECTED);
}

// Selects items first..last (either order) and, unless keepOthers, deselects the rest.
void SelectRange(ListView& lv, int first, int last, bool keepOthers) {
    // A Shift click above the anchor gives the ends in reverse order; 7 to 3 becomes 3 to 7.
    if (first > last)
        std::swap(first, last);
    for (int j = 0; j < Count(lv); ++j) {
        const bool in = j >= first && j <= last;
        // Only items whose selection really differs are touched, so the parent gets no
        // notification for the others.
        if (in && !IsSelected(lv, j))
            SetState(lv, j, LVIS_SELECTED, LVIS_SELECTED);
        else if (!in && !keepOthers && IsSelected(lv, j))
            SetState(lv, j, 0, LVIS_SELECTED);
    }
}

// Clears the other items first, then selects and focuses i in one change, so the parent gets one
// pair of notifications for it. If i is out of range, the selection is only cleared.
void SelectOnly(ListView& lv, int i) {
    for (int j = 0; j < Count(lv); ++j)
        if (j != i && IsSelected(lv, j))
            SetState(lv, j, 0, LVIS_SELECTED);
    if (Valid(lv, i))
        SetState(lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Any state image other than the checked one turns into the checked one. The change goes through
// SetState, so the parent can refuse it and is told of it like any other state change.
void ToggleCheck(ListView& lv, int i) {
    if (!Valid(lv, i) || !Checkboxes(lv))
        return;
    const UINT img = lv.items[static_cast<size_t>(i)].state & LVIS_STATEIMAGEMASK;
    SetState(lv, i, img == LVIS_CHECKED ? LVIS_UNCHECKED : LVIS_CHECKED, LVIS_STATEIMAGEMASK);
}

// Hit testing.

struct Hit {
    // Stays at -1 for a point that is on no item; flags then tells on which side of the list the
    // point lies.
    int item = -1;
    int sub = 0;
    UINT flags = LVHT_NOWHERE;
};

// Tests the edges first, then finds the row, the column and, in the first column, the part of the
// cell. With anyCell a point on a sub-item counts as a hit; without it that needs full-row
// selection, which lets a press beside the caption start a marquee.
Hit HitTest(const ListView& lv, POINT pt, bool anyCell) {
    Hit h;
    const RECT c = Client(lv);
    if (pt.y < lv.headerH) {
        // The band of the header itself counts as nowhere; only points above the window are
        // reported as above.
        h.flags = pt.y < 0 ? LVHT_ABOVE : LVHT_NOWHERE;
        return h;
    }
    if (pt.y >= c.bottom) {
        h.flags = LVHT_BELOW;
        return h;
    }
    if (pt.x < 0) {
        h.flags = LVHT_TOLEFT;
        return h;
    }
    if (pt.x >= c.right) {
        h.flags = LVHT_TORIGHT;
        return h;
    }
    // With top at 3, a 19-pixel header and 17-pixel rows, y = 60 gives 3 + 41 / 17 = 5.
    const int i = lv.top + (pt.y - lv.headerH) / lv.rowH;
    if (!Valid(lv, i))
        return h;
    // Columns are searched in content coordinates, so the scrolled distance is added once here
    // instead of being taken off every edge.
    const int x = pt.x + lv.scrollX;
    int col = -1;
    for (int k = 0, left = 0; k < static_cast<int>(lv.cols.size()); ++k) {
        const int right = left + lv.cols[static_cast<size_t>(k)].width;
        // The right edge belongs to the next column, and a column of zero width can't be hit.
        if (x >= left && x < right) {
            col = k;
            break;
        }
        left = right;
    }
    if (col < 0)
        return h;
    if (col > 0) {
        if (anyCell || FullRow(lv)) {
            h.item = i;
            h.sub = col;
            h.flags = LVHT_ONITEMLABEL;
        }
        return h;
    }
    // The label is the fallback: what is neither check box nor icon in the first column counts as
    // label.
    const Parts p = PartsOf(lv, i);
    h.item = i;
    if (PtInRect(&p.state, pt))
        h.flags = LVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.icon, pt))
        h.flags = LVHT_ONITEMICON;
    else
        h.flags = LVHT_ONITEMLABEL;
    return h;
}

// Item changes.

int InsertItem(ListView& lv, const LVITEM& in) {
    Item it;
    // Room for a cell per column at once: sub-items come one by one.
    it.cells.reserve(std::max<size_t>(lv.cols.size(), 1));
    it.cells.resize(1);
    if (in.mask & LVIF_TEXT) {
        // This pointer value is a marker and not a string, so it has to be compared before the
        // text is read.
        if (in.pszText == LPSTR_TEXTCALLBACK)
            it.cells[0].callback = true;
        else if (in.pszText)
            it.cells[0].text = in.pszText;
    }
    if (in.mask & LVIF_IMAGE)
        it.image = in.iImage;
    if (in.mask & LVIF_PARAM)
        it.lParam = in.lParam;
    if (in.mask & LVIF_INDENT)
        it.indent = in.iIndent;
    // Focus is left out here and dealt with after the insertion, when the indices have been moved.
    if (in.mask & LVIF_STATE)
        it.state = in.state & in.stateMask & ~LVIS_FOCUSED;
    // An item without a state image would show neither state, so it starts unchecked; a state
    // image given by the caller is kept.
    if (Checkboxes(lv) && !(it.state & LVIS_STATEIMAGEMASK))
        it.state |= LVIS_UNCHECKED;
    // An index past the end appends the item, and a negative one puts it first.
    int at = std::clamp(in.iItem, 0, Count(lv));
    const DWORD style = Style(lv);
    // A sorted style overrides the caller's index. An item whose caption comes from the parent
    // keeps the requested place.
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !it.cells[0].callback) {
        const bool desc = (style & LVS_SORTDESCENDING) != 0;
        at = 0;
        // Stops at the first caption that belongs after the new one, ignoring case: "b" among "a",
        // "c" stops at "c" and goes to index 1. An equal caption is passed over, so the new item
        // lands behind it. This relies on the rows already being in order.
        while (at < Count(lv)) {
            const int cmp = strcasecmp(CellText(lv, at, 0).c_str(), it.cells[0].text.c_str());
            if (desc ? cmp < 0 : cmp > 0)
                break;
            ++at;
        }
    }
    // Done before the insertion, so the loop can't clear the new item's own selection. The bits
    // are written directly, without notifications.
    if (!MultiSelect(lv) && (it.state & LVIS_SELECTED))
        for (Item& other : lv.items)
            other.state &= ~LVIS_SELECTED;
    lv.items.insert(lv.items.begin() + at, std::move(it));
    // Items from the insertion point on move down by one, and the stored indices with them: focus
    // 2 becomes 3 after inserting at 1. An index of -1 stays, as at is at least 0.
    if (lv.focus >= at)
        ++lv.focus;
    if (lv.mark >= at)
        ++lv.mark;
    // Runs after the shift above, so lv.focus points at the old holder in its new place when its
    // bit is cleared.
    if ((in.mask & LVIF_STATE) && (in.state & in.stateMask & LVIS_FOCUSED)) {
        if (Valid(lv, lv.focus))
            lv.items[static_cast<size_t>(lv.focus)].state &= ~LVIS_FOCUSED;
        lv.items[static_cast<size_t>(at)].state |= LVIS_FOCUSED;
        lv.focus = at;
    }
    UpdateScrollBars(lv);
    if (lv.redraw) {
        RECT r = Client(lv);
        // The rows above the new one do not move, so repainting starts at its top edge, or under
        // the header if it lies above the view.
        r.top = std::max(RowRect(lv, at).top, static_cast<LONG>(lv.headerH));
        if (r.top < r.bottom)
            InvalidateRect(lv.hwnd, &r, 0);
    }
    // Sent last, when the item is in place and the indices are right, so a handler can already use
    // the returned position.
    NotifyItem(lv, LVN_INSERTITEM, at);
    return at;
}

// With notify set, the parent hears of the deletion while the item still exists and can still read
// its lParam.
bool DeleteItem(ListView& lv, int i, bool notify) {
    if (!Valid(lv, i))
        return false;
    if (notify) {
        NotifyItem(lv, LVN_DELETEITEM, i);
        // The handler may have removed items itself, which can leave i past the end.
        if (!Valid(lv, i))
            return false;
    }
    lv.items.erase(lv.items.begin() + i);
    // An index on the deleted item becomes -1, and one behind it moves up: focus 5 becomes 4 when
    // item 3 goes. The mark and the pressed item follow the same rule.
    if (lv.focus == i)
        lv.focus = -1;
    else if (lv.focus > i)
        --lv.focus;
    if (lv.mark == i)
        lv.mark = -1;
    else if (lv.mark > i)
        --lv.mark;
    if (lv.pressItem == i)
        lv.pressItem = -1;
    else if (lv.pressItem > i)
        --lv.pressItem;
    // Dropped instead of moved, so the release after a deletion leaves the selection alone.
    lv.selectOnlyOnRelease = -1;
    UpdateScrollBars(lv);
    if (lv.redraw)
        InvalidateItems(lv);
    return true;
}

void DeleteAll(ListView& lv) {
    NMLISTVIEW nm;
    nm.iItem = -1;
    // A non-zero answer means that the parent does not want to hear of each item.
    const bool quiet = detail::SendNotify(lv.hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
    if (!quiet) {
        // The parent hears of each item while the list still holds them all.
        for (int i = 0; i < Count(lv); ++i)
            NotifyItem(lv, LVN_DELETEITEM, i);
    }
    lv.items.clear();
    lv.focus = -1;
    lv.mark = -1;
    lv.pressItem = -1;
    lv.selectOnlyOnRelease = -1;
    // Reset together with the indices before the scroll bars are set, since no old position means
    // anything in an empty list.
    lv.top = 0;
    UpdateScrollBars(lv);
    if (lv.redraw)
        InvalidateItems(lv);
}

// Stores the text without notifying the parent; SetItem does that for the caption. The sub-item
// index may run from 0 to 255, and a null text empties the cell.
bool SetItemText(ListView& lv, int i, int sub, LPCSTR text) {
    if (!Valid(lv, i) || sub < 0 || sub > 255)
        return false;
    Item& it = lv.items[static_cast<size_t>(i)];
    // Fills the gap with empty cells: setting sub-item 3 of an item with one cell gives four. Room
    // for all columns is reserved at the same time, so filling them one by one does not move the
    // cells each time.
    if (static_cast<size_t>(sub) >= it.cells.size()) {
        it.cells.reserve(std::max(lv.cols.size(), static_cast<size_t>(sub) + 1));
        it.cells.resize(static_cast<size_t>(sub) + 1);
    }
    Cell& c = it.cells[static_cast<size_t>(sub)];
    if (text == LPSTR_TEXTCALLBACK) {
        c.callback = true;
        c.text.clear();
    } else {
        c.callback = false;
        c.text = text ? text : "";
    }
    if (lv.redraw) {
        // Text may be stored for a column that does not exist yet; there is then no rectangle to
        // repaint.
        if (sub < static_cast<int>(lv.cols.size())) {
            RECT r = CellRect(lv, i, sub);
            if (sub == 0 && FullRow(lv))
                r = RowRect(lv, i);
            r.top = std::max(r.top, static_cast<LONG>(lv.headerH));
            if (r.top < r.bottom)
                InvalidateRect(lv.hwnd, &r, 0);
        }
    }
    return true;
}

// For a sub-item only the text counts. For the item itself the changes come in two steps, each
// with its own pair of notifications: text, image, lParam and indent first, then the state through
// SetState.
bool SetItem(ListView& lv, const LVITEM& in) {
    const int i = in.iItem;
    if (!Valid(lv, i))
        return false;
    if (in.iSubItem > 0)
        return (in.mask & LVIF_TEXT) ? SetItemText(lv, i, in.iSubItem, in.pszText) : true;
    UINT changed = in.mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
    if (changed) {
        // Asks before anything is written, so a refusal leaves all fields as they were; the state
        // part is then skipped as well.
        if (NotifyItem(lv, LVN_ITEMCHANGING, i, 0, 0, changed))
            return false;
        // The reference to the item is taken only after this test, because the handler may have
        // changed the list.
        if (!Valid(lv, i))
            return false;
        Item& it = lv.items[static_cast<size_t>(i)];
        if (in.mask & LVIF_IMAGE)
            it.image = in.iImage;
        if (in.mask & LVIF_PARAM)
            it.lParam = in.lParam;
        if (in.mask & LVIF_INDENT)
            it.indent = in.iIndent;
        if (in.mask & LVIF_TEXT)
            SetItemText(lv, i, 0, in.pszText);
        InvalidateRow(lv, i);
        NotifyItem(lv, LVN_ITEMCHANGED, i, 0, 0, changed);
    }
    if (in.mask & LVIF_STATE)
        return SetState(lv, i, in.state, in.stateMask);
    return true;
}

// Fills only the fields named in the mask. For a sub-item that is the text alone, since image,
// lParam, state and indent belong to the whole item.
bool GetItem(ListView& lv, LVITEM* out) {
    const int i = out->iItem;
    if (!Valid(lv, i))
        return false;
    const Item& it = lv.items[static_cast<size_t>(i)];
    if ((out->mask & LVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
        const std::string t = CellText(lv, i, out->iSubItem);
        // One place is kept for the ending zero: a buffer of 10 takes at most 9 characters. The
        // test for cchTextMax above zero keeps the subtraction from going below 0.
        const size_t n = std::min(t.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, t.data(), n);
        out->pszText[n] = 0;
    }
    if (out->iSubItem > 0)
        return true;
    if (out->mask & LVIF_IMAGE)
        out->iImage = it.image;
    if (out->mask & LVIF_PARAM)
        out->lParam = it.lParam;
    if (out->mask & LVIF_STATE)
        out->state = it.state & out->stateMask;
    if (out->mask & LVIF_INDENT)
        out->iIndent = it.indent;
    return true;
}

// Columns.

void SyncHeaderItem(ListView& lv, int col, bool insert) {
    // Copies one column to the header. lv.cols must already hold the new values, as they are read
    // from there.
    if (!lv.header)
        return;
    const Column& c = lv.cols[static_cast<size_t>(col)];
    HDITEM hdi;
    hdi.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_IMAGE;
    hdi.cxy = c.width;
    hdi.pszText = const_cast<LPSTR>(c.text.c_str());
    hdi.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING | ((c.fmt & LVCFMT_IMAGE) ? HDF_IMAGE : 0);
    hdi.iImage = c.image;
    // The header notifies this window while SendMessage is still running, so the flag has to be up
    // around exactly this call.
    lv.syncingHeader = true;
    SendMessage(lv.header, insert ? HDM_INSERTITEM : HDM_SETITEM, static_cast<WPARAM>(col),
                reinterpret_cast<LPARAM>(&hdi));
    lv.syncingHeader = false;
}

// Call after the number or width of the columns changes. LayoutHeader is called here as well
// because UpdateScrollBars returns early when redrawing is off or the list has no scroll bars.
void ColumnsChanged(ListView& lv) {
    UpdateScrollBars(lv);
    LayoutHeader(lv);
    if (lv.redraw)
        InvalidateItems(lv);
}

// Measures the widest text of the column, asking the parent for callback cells, so the cost grows
// with the number of items. Without useHeader an empty list gives 0.
int AutoWidth(ListView& lv, int col, bool useHeader) {
    HDC dc = GetDC(lv.hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(lv));
    int w = 0;
    SIZE sz{};
    if (useHeader) {
        const std::string& t = lv.cols[static_cast<size_t>(col)].text;
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        // The 12 pixels are the margins of 6 on each side that DrawCell leaves around sub-item
        // text; with less, the text would end in an ellipsis.
        w = sz.cx + 12;
    }
    for (int i = 0; i < Count(lv); ++i) {
        const std::string t = CellText(lv, i, col);
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        int need = sz.cx + 12;
        // The first column also has to hold the check box and the icon in front of the label.
        if (col == 0)
            need += (Checkboxes(lv) ? kStateWidth : 0) + SmallWidth(lv);
        w = std::max(w, need);
    }
    SelectObject(dc, old);
    ReleaseDC(lv.hwnd, dc);
    return w;
}

bool SetColumnWidth(ListView& lv, int col, int width) {
    if (col < 0 || col >= static_cast<int>(lv.cols.size()))
        return false;
    // The two LVSCW_ values are requests and not widths, so they are replaced before the width is
    // raised to at least 0.
    if (width == LVSCW_AUTOSIZE)
        width = AutoWidth(lv, col, false);
    else if (width == LVSCW_AUTOSIZE_USEHEADER)
        width = AutoWidth(lv, col, true);
    lv.cols[static_cast<size_t>(col)].width = std::max(0, width);
    // The header gets the new width before the layout is redone, so that its items and the cells
    // below agree.
    SyncHeaderItem(lv, col, false);
    ColumnsChanged(lv);
    return true;
}

// Painting.

void DrawCheckBox(HDC hdc, const RECT& area, bool checked) {
    // Centres the box: in a strip 16 wide and 17 high it starts 1 pixel in and 2 down.
    const int x = area.left + (area.right - area.left - kCheckSize) / 2;
    const int y = area.top + (area.bottom - area.top - kCheckSize) / 2;
    RECT box{x, y, x + kCheckSize, y + kCheckSize};
    detail::FillSolid(hdc, box, GetSysColor(COLOR_WINDOW));
    detail::DrawSunkenEdge(hdc, box);
    if (!checked)
        return;
    // A tick of three-pixel strokes.
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ old = SelectObject(hdc, pen);
    // Draws the same bent line three times, each one pixel lower, which thickens it without a
    // wider pen.
    for (int k = 0; k < 3; ++k) {
        MoveToEx(hdc, x + 3, y + 5 + k, nullptr);
        LineTo(hdc, x + 5, y + 7 + k);
        LineTo(hdc, x + 10, y + 2 + k);
    }
    // The old pen goes back first, because a pen should not be deleted while it is selected into a
    // DC.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

// DT_NOPREFIX keeps an ampersand in the text as it is instead of underlining the next letter. Left
// is the case with no flag added.
UINT TextFormat(int fmt) {
    UINT f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_RIGHT)
        f |= DT_RIGHT;
    else if ((fmt & LVCFMT_JUSTIFYMASK) == LVCFMT_CENTER)
        f |= DT_CENTER;
    return f;
}

struct ItemColors {
    COLORREF text;
    COLORREF back; // CLR_NONE: leave the background
};

// The default drawing of one cell (column col) of item i.
void DrawCell(ListView& lv, HDC hdc, int i, int col, const ItemColors& colors, bool highlighted) {
    // Expects the caller to have selected the font and a transparent background. Draws box and
    // icon for the first column, then the cell's background, then its text.
    const Item& it = lv.items[static_cast<size_t>(i)];
    RECT cell = CellRect(lv, i, col);
    RECT textRect = cell;
    if (col == 0) {
        const Parts p = PartsOf(lv, i);
        if (Checkboxes(lv))
            DrawCheckBox(hdc, p.state, (it.state & LVIS_STATEIMAGEMASK) == LVIS_CHECKED);
        if (lv.small && it.image >= 0 && p.icon.right > p.icon.left) {
            int w = 0, h = 0;
            ImageList_GetIconSize(lv.small, &w, &h);
            ImageList_Draw(lv.small, it.image, hdc, p.icon.left, p.icon.top + (lv.rowH - h) / 2);
        }
        textRect = p.label;
    }
    const std::string t = CellText(lv, i, col);
    // The highlight covers the first column, and with full-row selection all of them. It wins over
    // the colour the parent chose for the background.
    if (highlighted && !(col > 0 && !FullRow(lv))) {
        RECT back = textRect;
        // Without full-row selection only the words are highlighted: text width plus 4, which
        // matches the 2-pixel margins used on each side below.
        if (col == 0 && !FullRow(lv)) {
            SIZE sz{};
            GetTextExtentPoint32(hdc, t.c_str(), static_cast<int>(t.size()), &sz);
            back.right = std::min(back.right, back.left + sz.cx + 4);
        }
        detail::FillSolid(hdc, back,
                          GetSysColor(GetFocus() == lv.hwnd ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    } else if (colors.back != CLR_NONE && colors.back != CLR_DEFAULT) {
        detail::FillSolid(hdc, textRect, colors.back);
    }
    const bool inHighlight = highlighted && (col == 0 || FullRow(lv));
    SetTextColor(hdc, inHighlight
                          ? GetSysColor(GetFocus() == lv.hwnd ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)
                          : colors.text);
    RECT r = textRect;
    // A column narrower than its margins leaves no room, and the test below then skips the text.
    r.left += col == 0 ? 2 : 6;
    r.right -= col == 0 ? 2 : 6;
    if (r.right > r.left && !t.empty())
        DrawText(hdc, t.c_str(), -1, &r, TextFormat(lv.cols[static_cast<size_t>(col)].fmt));
}

LRESULT CustomDraw(ListView& lv, NMLVCUSTOMDRAW& cd) {
    return detail::SendCustomDraw(lv.hwnd, cd.nmcd);
}

// Draws one row in the order in which custom drawing expects it: item prepaint, the cells with
// their own stages, the focus rectangle, item postpaint. controlAnswer is the parent's reply to
// the prepaint of the whole control and decides whether it is asked about items at all.
void DrawItem(ListView& lv, HDC hdc, int i, LRESULT controlAnswer) {
    const bool hasFocus = GetFocus() == lv.hwnd;
    const Item& it = lv.items[static_cast<size_t>(i)];
    const bool selected = (it.state & LVIS_SELECTED) != 0;
    const RECT row = RowRect(lv, i);
    NMLVCUSTOMDRAW cd;
    cd.nmcd.hdc = hdc;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
    cd.nmcd.lItemlParam = it.lParam;
    cd.nmcd.rc = row;
    cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0u) |
                         (lv.focus == i && hasFocus ? CDIS_FOCUS : 0u) |
                         (IsWindowEnabled(lv.hwnd) ? 0u : CDIS_DISABLED);
    cd.clrText = TextColor(lv);
    cd.clrTextBk = lv.textBk;
    LRESULT answer = CDRF_DODEFAULT;
    SelectObject(hdc, FontOf(lv));
    if (controlAnswer & CDRF_NOTIFYITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        answer = CustomDraw(lv, cd);
        // The parent's handler may have deleted rows, and everything below reads the item by
        // index.
        if (!Valid(lv, i))
            return;
        // The parent may have left its own objects in the DC; a new font is kept on request.
        if (!(answer & CDRF_NEWFONT))
            SelectObject(hdc, FontOf(lv));
        SetBkMode(hdc, TRANSPARENT);
    }
    if (!(answer & CDRF_SKIPDEFAULT)) {
        // Without the keyboard focus a selected row is shown only with LVS_SHOWSELALWAYS, and then
        // in the paler face colour.
        const bool highlighted = selected && (hasFocus || (Style(lv) & LVS_SHOWSELALWAYS));
        const ItemColors colors{cd.clrText, cd.clrTextBk};
        // Filled for the whole row at once; DrawCell fills only the text part of a cell, which
        // leaves out the space behind box and icon.
        if (highlighted && FullRow(lv))
            detail::FillSolid(hdc, row, GetSysColor(hasFocus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        for (int col = 0; col < static_cast<int>(lv.cols.size()); ++col) {
            RECT cell = CellRect(lv, i, col);
            // Columns scrolled out of sight are skipped, which also spares their text request and
            // custom draw calls.
            if (cell.right <= 0 || cell.left >= Client(lv).right)
                continue;
            LRESULT subAnswer = CDRF_DODEFAULT;
            ItemColors cellColors = colors;
            if (answer & CDRF_NOTIFYSUBITEMDRAW) {
                // A fresh copy for each cell, so it starts with the item's colours and what one
                // cell changes doesn't carry over to the next.
                NMLVCUSTOMDRAW sd = cd;
                sd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                sd.nmcd.rc = cell;
                sd.iSubItem = col;
                if (!(answer & CDRF_NEWFONT))
                    SelectObject(hdc, FontOf(lv));
                subAnswer = CustomDraw(lv, sd);
                if (!Valid(lv, i))
                    return;
                if (!(subAnswer & CDRF_NEWFONT) && !(answer & CDRF_NEWFONT))
                    SelectObject(hdc, FontOf(lv));
                SetBkMode(hdc, TRANSPARENT);
                // Colours set for the item count whatever the answer was, but those set for a cell
                // are taken over only with CDRF_NEWFONT.
                if (subAnswer & CDRF_NEWFONT)
                    cellColors = ItemColors{sd.clrText, sd.clrTextBk};
                if (!(subAnswer & CDRF_SKIPDEFAULT))
                    DrawCell(lv, hdc, i, col, cellColors, highlighted);
                if (subAnswer & CDRF_NOTIFYPOSTPAINT) {
                    sd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
                    CustomDraw(lv, sd);
                    if (!Valid(lv, i))
                        return;
                }
                continue;
            }
            DrawCell(lv, hdc, i, col, cellColors, highlighted);
        }
        // Drawn after the cells, which would otherwise paint over it. It surrounds the row, or
        // just the label without full-row selection.
        if (lv.focus == i && hasFocus) {
            RECT fr = FullRow(lv) ? row : PartsOf(lv, i).label;
            DrawFocusRect(hdc, &fr);
        }
    }
    if (answer & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        CustomDraw(lv, cd);
    }
}

// Paints background, rows, grid lines and marquee in this order, each over the one before. The
// update rectangle limits the work to the rows it touches.
void Paint(ListView& lv, HDC hdc, const RECT& update) {
    const RECT client = Client(lv);
    // Custom draw handlers may leave fonts, colours or modes behind; RestoreDC at the end undoes
    // these and the clipping set below.
    const int saved = SaveDC(hdc);
    // Keeps drawing out of the header's band.
    if (lv.headerH > 0)
        ExcludeClipRect(hdc, 0, 0, client.right, lv.headerH);
    RECT area{update.left, std::max(update.top, static_cast<LONG>(lv.headerH)), update.right,
              update.bottom};
    SelectObject(hdc, FontOf(lv));
    SetBkMode(hdc, TRANSPARENT);
    if (area.bottom > area.top)
        detail::FillSolid(hdc, area, BkColor(lv));

    NMLVCUSTOMDRAW cd;
    cd.nmcd.hdc = hdc;
    cd.nmcd.rc = client;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    const LRESULT answer = CustomDraw(lv, cd);
    if (!(answer & CDRF_SKIPDEFAULT) && area.bottom > area.top && lv.rowH > 0) {
        // Only the rows that the update area touches.
        const int first = lv.top + (area.top - lv.headerH) / lv.rowH;
        // The lower edge is exclusive, hence the 1: from 19 to 53, with a 19-pixel header and
        // 17-pixel rows, (53 - 1 - 19) / 17 = 1, so rows 0 and 1 are drawn. Without it row 2 would
        // be drawn for nothing.
        const int last = std::min(Count(lv) - 1, lv.top + (area.bottom - 1 - lv.headerH) / lv.rowH);
        // Valid is asked in each round because last was worked out before the parent's handlers
        // ran.
        for (int i = std::max(first, 0); i <= last && Valid(lv, i); ++i)
            DrawItem(lv, hdc, i, answer);
        if (lv.exStyle & LVS_EX_GRIDLINES) {
            HBRUSH grid = GetSysColorBrush(COLOR_BTNFACE);
            // Each line takes the last pixel of its column, so x is moved on by the width first.
            for (int x = -lv.scrollX, k = 0; k < static_cast<int>(lv.cols.size()); ++k) {
                x += lv.cols[static_cast<size_t>(k)].width;
                RECT line{x - 1, lv.headerH, x, client.bottom};
                FillRect(hdc, &line, grid);
            }
            // The lines go on below the last item down to the window's edge, but only as far right
            // as the columns reach.
            for (int y = lv.headerH + lv.rowH - 1; y < client.bottom; y += lv.rowH) {
                RECT line{0, y, std::min(client.right, TotalWidth(lv) - lv.scrollX), y + 1};
                FillRect(hdc, &line, grid);
            }
        }
        if (lv.mode == Mode::Marquee) {
            // The inverse of ToContent: the corners are kept in content coordinates, so the
            // rectangle moves with the rows when the list scrolls during the drag.
            RECT m{std::min(lv.marqueeStart.x, lv.marqueeEnd.x) - lv.scrollX,
                   std::min(lv.marqueeStart.y, lv.marqueeEnd.y) - lv.top * lv.rowH + lv.headerH,
                   std::max(lv.marqueeStart.x, lv.marqueeEnd.x) - lv.scrollX,
                   std::max(lv.marqueeStart.y, lv.marqueeEnd.y) - lv.top * lv.rowH + lv.headerH};
            DrawFocusRect(hdc, &m);
        }
    }
    if (answer & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        CustomDraw(lv, cd);
    }
    RestoreDC(hdc, saved);
}

// The pointer.

POINT ToContent(const ListView& lv, POINT p) {
    // With top at 3, a 19-pixel header and 17-pixel rows, y = 30 becomes 30 - 19 + 51 = 62, which
    // lies in row 3 (51 to 68). The value stays the same for that spot however the list scrolls.
    return POINT{p.x + lv.scrollX, p.y - lv.headerH + lv.top * lv.rowH};
}

// Selects what the marquee touches (or toggles it against the selection it started from).
void UpdateMarquee(ListView& lv) {
    // The drag may go in any direction, so the corners are put in order first.
    const int top = std::min(lv.marqueeStart.y, lv.marqueeEnd.y);
    const int bottom = std::max(lv.marqueeStart.y, lv.marqueeEnd.y);
    const int left = std::min(lv.marqueeStart.x, lv.marqueeEnd.x);
    const int right = std::max(lv.marqueeStart.x, lv.marqueeEnd.x);
    int reachRight = TotalWidth(lv);
    int reachLeft = 0;
    // Without full-row selection only the first column can be caught, just as with a click.
    if (!FullRow(lv) && !lv.cols.empty())
        reachRight = lv.cols[0].width;
    // A marquee without height touches nothing, so a plain click beside the items selects none.
    const bool across = right > reachLeft && left < reachRight && bottom > top;
    for (int i = 0; i < Count(lv); ++i) {
        const int y0 = i * lv.rowH;
        // An overlap is enough: from y = 10 to 40 with 17-pixel rows, rows 0, 1 and 2 are inside.
        const bool inside = across && y0 < bottom && y0 + lv.rowH > top;
        bool want = inside;
        // With Ctrl an item inside gets the opposite of its starting state, and one outside
        // returns to it. In the other case items outside that were selected at the start stay so.
        // Because it works from the starting state, shrinking the marquee undoes what growing it
        // did.
        if (lv.marqueeToggles && static_cast<size_t>(i) < lv.marqueeBase.size())
            want = inside != (lv.marqueeBase[static_cast<size_t>(i)] != 0);
        else if (!inside && static_cast<size_t>(i) < lv.marqueeBase.size() &&
                 lv.marqueeBase[static_cast<size_t>(i)])
            want = true;
        if (want != IsSelected(lv, i))
            SetState(lv, i, want ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
}

// Ends a press or a marquee. It clears pressItem, so a caller that still needs it has to copy it
// first.
void EndMode(ListView& lv) {
    const bool marquee = lv.mode == Mode::Marquee;
    // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that handler sees
    // None and does not call here again.
    lv.mode = Mode::None;
    lv.pressItem = -1;
    lv.marqueeBase.clear();
    if (marquee)
        InvalidateItems(lv);
    if (GetCapture() == lv.hwnd)
        ReleaseCapture();
}

void ButtonDown(ListView& lv, POINT pt, WPARAM keys, bool dbl) {
    // Taken first, so the parent has heard of the focus change before the selection changes.
    if (GetFocus() != lv.hwnd)
        SetFocus(lv.hwnd);
    const bool ctrl = (keys & MK_CONTROL) != 0;
    const bool shift = (keys & MK_SHIFT) != 0;
    const bool multi = MultiSelect(lv);
    const Hit h = HitTest(lv, pt, false);
    lv.selectOnlyOnRelease = -1;
    // A click on the box changes only the check mark; selection, focus and capture stay as they
    // are.
    if (h.item >= 0 && h.flags == LVHT_ONITEMSTATEICON && Checkboxes(lv)) {
        ToggleCheck(lv, h.item);
        return;
    }
    if (h.item >= 0) {
        const int i = h.item;
        if (multi && ctrl && !shift) {
            // Ctrl flips this item alone and makes it the new anchor for a later Shift click.
            SetState(lv, i, IsSelected(lv, i) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
            SetState(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
            lv.mark = i;
        } else if (multi && shift) {
            // The anchor is the mark, else the focused item, else the clicked one. It is read
            // before the focus moves and stored again below, so several Shift clicks in a row all
            // extend from the same item.
            const int anchor = Valid(lv, lv.mark) ? lv.mark : (Valid(lv, lv.focus) ? lv.focus : i);
            SelectRange(lv, anchor, i, ctrl);
            SetState(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
            lv.mark = anchor;
        } else if (multi && IsSelected(lv, i) && !dbl) {
            // The item is one of the selected ones, so this may be the start of dragging them all.
            // Reducing the selection to it waits for ButtonUp, and a drag cancels that.
            SetState(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
            lv.selectOnlyOnRelease = i;
            lv.mark = i;
        } else {
            SelectOnly(lv, i);
            lv.mark = i;
        }
        // The second press of a double click starts no drag and takes no capture.
        if (!dbl) {
            lv.mode = Mode::Pressed;
            lv.pressItem = i;
            lv.pressPt = pt;
            SetCapture(lv.hwnd);
        }
        return;
    }
    // Comes before the base is recorded. Without Ctrl or Shift the marquee thus starts from an
    // empty selection.
    if (!ctrl && !shift)
        for (int j = 0; j < Count(lv); ++j)
            if (IsSelected(lv, j))
                SetState(lv, j, 0, LVIS_SELECTED);
    if (multi && !dbl && pt.y >= lv.headerH) {
        lv.mode = Mode::Marquee;
        lv.marqueeToggles = ctrl;
        lv.marqueeBase.assign(static_cast<size_t>(Count(lv)), 0);
        if (ctrl || shift)
            for (int j = 0; j < Count(lv); ++j)
                lv.marqueeBase[static_cast<size_t>(j)] = IsSelected(lv, j) ? 1 : 0;
        // Both corners start at the same point, so the marquee is empty until the pointer moves.
        lv.marqueeStart = lv.marqueeEnd = ToContent(lv, pt);
        SetCapture(lv.hwnd);
    }
}

void MouseMove(ListView& lv, POINT pt) {
    if (lv.mode == Mode::Pressed) {
        // The pointer has to leave the system's drag distance around the press, so a slightly
        // shaky click stays a click.
        if (std::abs(pt.x - lv.pressPt.x) > GetSystemMetrics(SM_CXDRAG) ||
            std::abs(pt.y - lv.pressPt.y) > GetSystemMetrics(SM_CYDRAG)) {
            // Saved before EndMode, which resets it to -1.
            const int item = lv.pressItem;
            // A drag keeps the whole selection, so the pending reduction to one item is dropped.
            lv.selectOnlyOnRelease = -1;
            EndMode(lv);
            NMLISTVIEW nm;
            nm.iItem = item;
            nm.ptAction = lv.pressPt;
            if (Valid(lv, item))
                nm.lParam = lv.items[static_cast<size_t>(item)].lParam;
            detail::SendNotify(lv.hwnd, LVN_BEGINDRAG, &nm.hdr);
        }
        return;
    }
    if (lv.mode != Mode::Marquee)
        return;
    // Past the top or bottom edge the list scrolls a line with each move.
    const RECT c = Client(lv);
    if (pt.y < lv.headerH)
        SetTop(lv, lv.top - 1);
    else if (pt.y >= c.bottom)
        SetTop(lv, lv.top + 1);
    // Brought back into the item area, so that the marquee's corner never lies beyond what is
    // visible, while the scrolling above has already used the real position.
    const POINT p{std::clamp<LONG>(pt.x, 0, std::max<LONG>(0, c.right - 1)),
                  std::clamp<LONG>(pt.y, lv.headerH, std::max<LONG>(lv.headerH, c.bottom - 1))};
    lv.marqueeEnd = ToContent(lv, p);
    UpdateMarquee(lv);
    InvalidateItems(lv);
}

void ButtonUp(ListView& lv, POINT pt) {
    if (lv.mode == Mode::None)
        return;
    const bool pressed = lv.mode == Mode::Pressed;
    // Read and cleared before EndMode, whose release of the capture can bring other messages in.
    const int only = lv.selectOnlyOnRelease;
    lv.selectOnlyOnRelease = -1;
    EndMode(lv);
    if (pressed && Valid(lv, only))
        SelectOnly(lv, only);
    (void)pt;
}

// The keyboard.

void MoveFocus(ListView& lv, int target, bool shift, bool ctrl) {
    // Selects like a click: Ctrl moves only the focus, Shift extends from the anchor, and a plain
    // move selects the target alone. In a single-selection list the modifiers make no difference.
    // The target is scrolled into view at the end.
    if (!Valid(lv, target))
        return;
    const bool multi = MultiSelect(lv);
    if (ctrl && multi && !shift) {
        SetState(lv, target, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (shift && multi) {
        // The same choice of anchor as in ButtonDown, so keyboard and mouse can extend the same
        // range in turn.
        const int anchor = Valid(lv, lv.mark) ? lv.mark : (Valid(lv, lv.focus) ? lv.focus : target);
        SelectRange(lv, anchor, target, ctrl);
        SetState(lv, target, LVIS_FOCUSED, LVIS_FOCUSED);
        lv.mark = anchor;
    } else {
        SelectOnly(lv, target);
        lv.mark = target;
    }
    EnsureVisible(lv, target, false);
}

void KeyDown(ListView& lv, WPARAM vk, LPARAM keyData) {
    NMLVKEYDOWN kd;
    kd.wVKey = static_cast<WORD>(vk);
    detail::SendNotify(lv.hwnd, LVN_KEYDOWN, &kd.hdr);
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Count, page and focus are read after LVN_KEYDOWN went out, as the handler may have changed
    // the list.
    const int n = Count(lv);
    const int page = std::max(1, PerPage(lv));
    const int f = lv.focus;
    int target = -1;
    switch (vk) {
    case VK_UP:
        // With no focused item both arrow keys go to the first one.
        target = f < 0 ? 0 : std::max(0, f - 1);
        break;
    case VK_DOWN:
        target = f < 0 ? 0 : std::min(n - 1, f + 1);
        break;
    case VK_HOME:
        target = 0;
        break;
    case VK_END:
        target = n - 1;
        break;
    case VK_PRIOR:
        // First to the top row, then a page further.
        target = f <= lv.top ? std::max(0, f - page + 1) : lv.top;
        if (f < 0)
            target = lv.top;
        break;
    case VK_NEXT: {
        // The last whole row in view. With top 20, 10 rows to a page and 100 items it is 29: from
        // 25 the key goes to 29, from 29 on to 38. Page Up mirrors this, from 25 to 20 and from 20
        // to 11.
        const int bottom = std::min(n - 1, lv.top + page - 1);
        target = f >= bottom ? std::min(n - 1, f + page - 1) : bottom;
        if (f < 0)
            target = bottom;
        break;
    }
    case VK_LEFT:
        SetScrollX(lv, lv.scrollX - kHScrollLine);
        return;
    case VK_RIGHT:
        SetScrollX(lv, lv.scrollX + kHScrollLine);
        return;
    case VK_SPACE:
        if (!Valid(lv, f))
            return;
        // Ctrl with Space flips the selection of the focused item, after moving there with Ctrl
        // and the arrows. Otherwise Space works the check box, or selects if there are none.
        if (ctrl && MultiSelect(lv))
            SetState(lv, f, IsSelected(lv, f) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        else if (Checkboxes(lv))
            ToggleCheck(lv, f);
        else if (!IsSelected(lv, f))
            SetState(lv, f, LVIS_SELECTED, LVIS_SELECTED);
        return;
    case VK_RETURN: {
        NMITEMACTIVATE nm;
        nm.iItem = f;
        detail::SendNotify(lv.hwnd, LVN_ITEMACTIVATE, &nm.hdr);
        detail::SendNotify(lv.hwnd, NM_RETURN);
        return;
    }
    default:
        (void)keyData;
        return;
    }
    // In an empty list the targets above can come out as -1 or 0 with no item behind them.
    if (n > 0)
        MoveFocus(lv, target, shift, ctrl);
}

// Typing selects the next item whose caption starts with what was typed within a second.
void TypeAhead(ListView& lv, char32_t ch) {
    if (ch < 0x20 || ch == 0x7F || Count(lv) == 0)
        return;
    const DWORD now = GetMessageTime();
    // The unsigned difference stays right when the message time wraps round to 0.
    if (now - lv.searchTime > 1000)
        lv.search.clear();
    lv.searchTime = now;
    if (ch < 0x80)
        lv.search += static_cast<char>(ch);
    else
        return;
    const int n = Count(lv);
    // A first letter starts behind the focused item, so repeating it after a pause goes from match
    // to match. Further letters start at the focused item itself, which stays chosen as long as it
    // still fits.
    const int start = lv.search.size() == 1 ? lv.focus + 1 : std::max(lv.focus, 0);
    for (int k = 0; k < n; ++k) {
        // Wraps round the end: with 5 items and the focus on 3, a first letter tries 4, 0, 1, 2
        // and 3.
        const int i = ((start + k) % n + n) % n;
        const std::string t = CellText(lv, i, 0);
        if (strncasecmp(t.c_str(), lv.search.c_str(), lv.search.size()) == 0) {
            MoveFocus(lv, i, false, false);
            return;
        }
    }
}

void Scroll(ListView& lv, int bar, WORD code) {
    if (bar == SB_VERT) {
        // Rows are the unit here and pixels below. An empty result means that there is nothing to
        // scroll.
        if (const auto to = detail::ScrollRequest(lv.hwnd, bar, code, lv.top, 1,
                                                  std::max(1, PerPage(lv)), Count(lv)))
            SetTop(lv, *to);
        return;
    }
    if (const auto to = detail::ScrollRequest(lv.hwnd, bar, code, lv.scrollX, kHScrollLine,
                                              Client(lv).right, TotalWidth(lv)))
        SetScrollX(lv, *to);
}

LRESULT HeaderNotify(ListView& lv, NMHDR* hdr, WPARAM wParam, LPARAM lParam) {
    auto* nm = reinterpret_cast<NMHEADER*>(hdr);
    // Passes the header's notification on unchanged, so the parent sees the header as the sender
    // and its answer goes back to it.
    auto forward = [&] {
        HWND parent = GetParent(lv.hwnd);
        return parent ? SendMessage(parent, WM_NOTIFY, wParam, lParam) : 0;
    };
    switch (hdr->code) {
    case HDN_ITEMCHANGING:
        // The parent is asked only about changes the user makes, not about those SyncHeaderItem
        // sends.
        return lv.syncingHeader ? 0 : forward();
    case HDN_ITEMCHANGED:
        if (nm->pitem && (nm->pitem->mask & HDI_WIDTH) && nm->iItem >= 0 &&
            nm->iItem < static_cast<int>(lv.cols.size())) {
            // The list's own width follows the header before the parent hears of the change, so a
            // handler that asks for the column width gets the new one.
            lv.cols[static_cast<size_t>(nm->iItem)].width = std::max(0, nm->pitem->cxy);
            if (!lv.syncingHeader)
                ColumnsChanged(lv);
        }
        return lv.syncingHeader ? 0 : forward();
    case HDN_ITEMCLICK: {
        if (Style(lv) & LVS_NOSORTHEADER)
            return 0;
        NMLISTVIEW col;
        // The click belongs to a column and not to an item, so iItem is -1 and the column goes in
        // iSubItem.
        col.iItem = -1;
        col.iSubItem = nm->iItem;
        detail::SendNotify(lv.hwnd, LVN_COLUMNCLICK, &col.hdr);
        return 0;
    }
    case HDN_DIVIDERDBLCLICK:
        // The parent comes first; a non-zero answer stops the automatic width.
        if (!forward() && nm->iItem >= 0)
            SetColumnWidth(lv, nm->iItem, LVSCW_AUTOSIZE_USEHEADER);
        return 0;
    default:
        return forward();
    }
}

// The comparison gets the two lParam values, not indices or texts, with the caller's own data
// last.
int CompareThunk(PFNLVCOMPARE fn, LPARAM data, const Item& a, const Item& b) {
    return fn(a.lParam, b.lParam, data);
}

} // namespace

ATOM RegisterListViewClass() {
    static ATOM atom = 0;
    // Later calls return the stored atom. A failed registration leaves 0, so the next call tries
    // again.
    if (atom)
        return atom;
    // WM_CREATE makes a header as a child window, so its class has to exist first.
    RegisterHeaderClass();
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ListViewWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_LISTVIEW;
    atom = RegisterClassEx(&wc);
    return atom;
}

LRESULT ListViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        RegisterHeaderClass();
        // Returning 0 here stops the creation of the window, so no list exists without its state.
        if (!detail::CreateState<ListView>(hwnd, kStateProp))
            return 0;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    ListView* p = Get(hwnd);
    // Some messages arrive before WM_NCCREATE has made the state; they get the default handling.
    if (!p)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    ListView& lv = *p;
    switch (msg) {
    case WM_CREATE: {
        const DWORD style = Style(lv);
        // Created with no size. Its height is known only after UpdateMetrics has asked it, and
        // LayoutHeader then places it.
        lv.header = CreateWindowEx(0, WC_HEADER, "",
                                   WS_CHILD | HDS_HORZ | HDS_FULLDRAG |
                                       ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS) |
                                       ((style & LVS_NOCOLUMNHEADER) ? 0 : WS_VISIBLE),
                                   0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        SendMessage(lv.header, WM_SETFONT, reinterpret_cast<WPARAM>(lv.font), 0);
        UpdateMetrics(lv);
        UpdateScrollBars(lv);
        LayoutHeader(lv);
        return 0;
    }
    case WM_SETFONT:
        lv.font = reinterpret_cast<HFONT>(wParam);
        if (lv.header)
            SendMessage(lv.header, WM_SETFONT, wParam, lParam);
        UpdateMetrics(lv);
        UpdateScrollBars(lv);
        LayoutHeader(lv);
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(lv.font);
    case WM_SIZE:
        UpdateMetrics(lv);
        UpdateScrollBars(lv);
        LayoutHeader(lv);
        if (lv.redraw)
            InvalidateRect(hwnd, nullptr, 0);
        return 0;
    case WM_STYLECHANGED:
        // Covers style bits that change the header's visibility. Changes of the extended window
        // style are ignored.
        if (static_cast<int>(wParam) == GWL_STYLE) {
            UpdateMetrics(lv);
            UpdateScrollBars(lv);
            LayoutHeader(lv);
            InvalidateRect(hwnd, nullptr, 1);
        }
        return 0;
    case WM_SETREDRAW:
        // Only the painting stops: the window's visibility stays as it is.
        lv.redraw = wParam != 0;
        // Catches up on what was skipped while redrawing was off: scroll ranges, header position
        // and all pixels.
        if (lv.redraw) {
            UpdateScrollBars(lv);
            LayoutHeader(lv);
            RedrawWindow(hwnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        return 0;
    case WM_ERASEBKGND:
        // Claims that the background is erased, since Paint fills it; erasing it here as well
        // would cause flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A DC in wParam means drawing into it directly, for the whole client area and without
        // BeginPaint.
        if (msg == WM_PRINTCLIENT || wParam) {
            Paint(lv, reinterpret_cast<HDC>(wParam), Client(lv));
            return 0;
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                // BeginPaint and EndPaint run even when nothing is drawn, because they mark the
                // window as painted; otherwise WM_PAINT would keep coming.
                if (lv.redraw)
                    Paint(lv, dc, ps.rcPaint);
                EndPaint(hwnd, &ps);
            }
            return 0;
        }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The colour of the highlight and the focus rectangle depend on who has the focus, so the
        // rows have to be redrawn.
        if (lv.redraw)
            InvalidateItems(lv);
        detail::SendNotify(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0x0001 | 0x0080; // DLGC_WANTARROWS | DLGC_WANTCHARS
    case WM_KEYDOWN:
        KeyDown(lv, wParam, lParam);
        return 0;
    case WM_CHAR:
        TypeAhead(lv, static_cast<char32_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        lv.leftDown = true;
        ButtonDown(lv, pt, wParam, msg == WM_LBUTTONDBLCLK);
        if (msg == WM_LBUTTONDBLCLK) {
            // Tested again with every cell counting, so the notification names the sub-item under
            // the pointer, which ButtonDown leaves out without full-row selection.
            const Hit h = HitTest(lv, pt, true);
            NotifyActivate(lv, NM_DBLCLK, h.item, h.sub, pt);
            if (h.item >= 0) {
                NMITEMACTIVATE nm;
                nm.iItem = h.item;
                nm.iSubItem = h.sub;
                nm.ptAction = pt;
                detail::SendNotify(hwnd, LVN_ITEMACTIVATE, &nm.hdr);
            }
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        MouseMove(lv, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Copied and cleared before ButtonUp, whose notifications can run other code.
        const bool clicked = lv.leftDown;
        lv.leftDown = false;
        ButtonUp(lv, pt);
        if (clicked) {
            const Hit h = HitTest(lv, pt, true);
            NotifyActivate(lv, NM_CLICK, h.item, h.sub, pt);
        }
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Hit h = HitTest(lv, pt, false);
        if (h.item >= 0) {
            // A right click on a selected item leaves the others selected, so a context menu can
            // apply to all of them. On an unselected item it selects that one, or adds it with
            // Ctrl.
            if (!IsSelected(lv, h.item)) {
                if (!(wParam & MK_CONTROL))
                    SelectOnly(lv, h.item);
                else
                    SetState(lv, h.item, LVIS_SELECTED | LVIS_FOCUSED,
                             LVIS_SELECTED | LVIS_FOCUSED);
                lv.mark = h.item;
            } else {
                SetState(lv, h.item, LVIS_FOCUSED, LVIS_FOCUSED);
            }
        } else if (!(wParam & (MK_CONTROL | MK_SHIFT))) {
            for (int j = 0; j < Count(lv); ++j)
                if (IsSelected(lv, j))
                    SetState(lv, j, 0, LVIS_SELECTED);
        }
        if (msg == WM_RBUTTONDBLCLK)
            NotifyActivate(lv, NM_RDBLCLK, h.item, h.sub, pt);
        return 0;
    }
    case WM_RBUTTONUP: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Hit h = HitTest(lv, pt, true);
        NotifyActivate(lv, NM_RCLICK, h.item, h.sub, pt);
        // Then the context menu, as the default handling asks for it.
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture in the middle of a press or marquee, so the action is
        // dropped and no selection is made on release. The message that EndMode itself causes
        // finds the mode already at None.
        if (reinterpret_cast<HWND>(lParam) != hwnd && lv.mode != Mode::None) {
            lv.selectOnlyOnRelease = -1;
            EndMode(lv);
        }
        return 0;
    case WM_CANCELMODE:
        lv.selectOnlyOnRelease = -1;
        EndMode(lv);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_MOUSEWHEEL: {
        // One notch away from the user is 120, which gives -120 * 3 / 120 = -3 and moves the list
        // up three rows.
        const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        SetTop(lv, lv.top + lines);
        return 0;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scroll(lv, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only the header's notifications are handled here; those of any other child get 0.
        if (hdr && hdr->hwndFrom == lv.header)
            return HeaderNotify(lv, hdr, wParam, lParam);
        return 0;
    }

    // The list view's own messages.
    case LVM_GETBKCOLOR:
        return static_cast<LRESULT>(BkColor(lv));
    case LVM_SETBKCOLOR:
        lv.bk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    case LVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(TextColor(lv));
    case LVM_SETTEXTCOLOR:
        lv.text = static_cast<COLORREF>(lParam);
        InvalidateItems(lv);
        return 1;
    case LVM_GETTEXTBKCOLOR:
        return static_cast<LRESULT>(lv.textBk);
    case LVM_SETTEXTBKCOLOR:
        lv.textBk = static_cast<COLORREF>(lParam);
        InvalidateItems(lv);
        return 1;
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(static_cast<int>(wParam) == LVSIL_SMALL   ? lv.small
                                         : static_cast<int>(wParam) == LVSIL_STATE ? lv.stateImages
                                                                                   : lv.normal);
    case LVM_SETIMAGELIST: {
        auto list = reinterpret_cast<HIMAGELIST>(lParam);
        HIMAGELIST old = nullptr;
        switch (static_cast<int>(wParam)) {
        case LVSIL_SMALL:
            old = lv.small;
            // The list only keeps the handle, and the previous one goes back to the caller. The
            // header shares the small icons.
            lv.small = list;
            if (lv.header)
                SendMessage(lv.header, HDM_SETIMAGELIST, 0, lParam);
            break;
        case LVSIL_STATE:
            old = lv.stateImages;
            lv.stateImages = list;
            break;
        default:
            old = lv.normal;
            lv.normal = list;
            break;
        }
        UpdateMetrics(lv);
        UpdateScrollBars(lv);
        InvalidateItems(lv);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETITEMCOUNT:
        return Count(lv);
    case LVM_SETITEMCOUNT:
        // Only reserves memory ahead of many insertions; the number of items does not change.
        lv.items.reserve(static_cast<size_t>(std::max<WPARAM>(wParam, lv.items.size())));
        return 1;
    case LVM_GETITEMA: {
        auto* out = reinterpret_cast<LVITEM*>(lParam);
        return out && GetItem(lv, out) ? 1 : 0;
    }
    case LVM_SETITEMA: {
        const auto* in = reinterpret_cast<const LVITEM*>(lParam);
        return in && SetItem(lv, *in) ? 1 : 0;
    }
    case LVM_INSERTITEMA: {
        const auto* in = reinterpret_cast<const LVITEM*>(lParam);
        // An item is always inserted with its caption. Sub-items get their text afterwards through
        // the set messages.
        if (!in || in->iSubItem != 0)
            return -1;
        return InsertItem(lv, *in);
    }
    case LVM_DELETEITEM:
        return DeleteItem(lv, static_cast<int>(wParam), true) ? 1 : 0;
    case LVM_DELETEALLITEMS:
        DeleteAll(lv);
        return 1;
    case LVM_GETITEMSTATE: {
        const int i = static_cast<int>(wParam);
        return Valid(lv, i) ? static_cast<LRESULT>(lv.items[static_cast<size_t>(i)].state &
                                                   static_cast<UINT>(lParam))
                            : 0;
    }
    case LVM_SETITEMSTATE: {
        const auto* in = reinterpret_cast<const LVITEM*>(lParam);
        if (!in)
            return 0;
        const int i = static_cast<int>(static_cast<intptr_t>(wParam));
        // An index of -1 means every item. Focus is taken out of the mask, since it belongs to one
        // item.
        if (i == -1) {
            for (int j = 0; j < Count(lv); ++j)
                SetState(lv, j, in->state, in->stateMask & ~LVIS_FOCUSED);
            return 1;
        }
        return SetState(lv, i, in->state, in->stateMask) ? 1 : 0;
    }
    case LVM_GETITEMTEXTA: {
        auto* out = reinterpret_cast<LVITEM*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!out || !Valid(lv, i) || !out->pszText || out->cchTextMax <= 0)
            return 0;
        const std::string t = CellText(lv, i, out->iSubItem);
        const size_t n = std::min(t.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, t.data(), n);
        out->pszText[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case LVM_SETITEMTEXTA: {
        const auto* in = reinterpret_cast<const LVITEM*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!in)
            return 0;
        // The caption goes through SetItem, so the parent is asked and told; other cells are
        // written directly, without notifications.
        if (in->iSubItem == 0) {
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = in->pszText;
            return SetItem(lv, item) ? 1 : 0;
        }
        return SetItemText(lv, i, in->iSubItem, in->pszText) ? 1 : 0;
    }
    case LVM_GETNEXTITEM: {
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        const UINT flags = static_cast<UINT>(lParam);
        const UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
        const bool up = (flags & LVNI_ABOVE) != 0;
        auto matches = [&](int i) {
            const UINT s = lv.items[static_cast<size_t>(i)].state;
            // Each state asked for must be set; with none asked for, every item matches.
            return ((want & LVNI_FOCUSED) == 0 || (s & LVIS_FOCUSED)) &&
                   ((want & LVNI_SELECTED) == 0 || (s & LVIS_SELECTED)) &&
                   ((want & LVNI_CUT) == 0 || (s & LVIS_CUT)) &&
                   ((want & LVNI_DROPHILITED) == 0 || (s & LVIS_DROPHILITED));
        };
        if (up) {
            // The start item itself is not tested. A negative start means from the end when
            // searching upwards and from the beginning otherwise.
            for (int i = (start < 0 ? Count(lv) : start) - 1; i >= 0; --i)
                if (matches(i))
                    return i;
            return -1;
        }
        for (int i = start < 0 ? 0 : start + 1; i < Count(lv); ++i)
            if (matches(i))
                return i;
        return -1;
    }
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const Item& it : lv.items)
            n += (it.state & LVIS_SELECTED) ? 1 : 0;
        return n;
    }
    case LVM_GETSELECTIONMARK:
        return lv.mark;
    case LVM_SETSELECTIONMARK: {
        const int old = lv.mark;
        lv.mark = static_cast<int>(lParam);
        return old;
    }
    case LVM_FINDITEMA: {
        const auto* fi = reinterpret_cast<const LVFINDINFO*>(lParam);
        if (!fi)
            return -1;
        const int n = Count(lv);
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        const int from = start < 0 ? 0 : start + 1;
        // With 5 items and start 3, wrapping tries 4, 0, 1, 2 and 3; without it only 4 is left.
        // The start item is thus the last one tried.
        const int span = (fi->flags & LVFI_WRAP) ? n : n - from;
        for (int k = 0; k < span; ++k) {
            const int i = (from + k) % std::max(n, 1);
            if (!Valid(lv, i))
                break;
            // A search by lParam goes before a text search when both are asked for.
            if (fi->flags & LVFI_PARAM) {
                if (lv.items[static_cast<size_t>(i)].lParam == fi->lParam)
                    return i;
                continue;
            }
            if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
                const std::string t = CellText(lv, i, 0);
                const bool hit = (fi->flags & LVFI_PARTIAL)
                                     ? strncasecmp(t.c_str(), fi->psz, std::strlen(fi->psz)) == 0
                                     : strcasecmp(t.c_str(), fi->psz) == 0;
                if (hit)
                    return i;
            }
        }
        return -1;
    }
    case LVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!r || !Valid(lv, i))
            return 0;
        // The caller puts the wanted part into left, so it has to be read before the rectangle is
        // overwritten.
        const int code = r->left;
        const Parts parts = PartsOf(lv, i);
        switch (code) {
        case LVIR_BOUNDS:
            *r = RowRect(lv, i);
            break;
        case LVIR_ICON:
            *r = parts.icon;
            break;
        case LVIR_LABEL:
            *r = parts.label;
            break;
        case LVIR_SELECTBOUNDS:
            if (FullRow(lv))
                *r = RowRect(lv, i);
            else
                UnionRect(r, &parts.icon, &parts.label);
            break;
        default:
            return 0;
        }
        return 1;
    }
    case LVM_GETSUBITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        const int i = static_cast<int>(wParam);
        if (!r || !Valid(lv, i))
            return 0;
        // Here top carries the sub-item and left the wanted part, and both are read before the
        // answer is written.
        const int sub = r->top;
        const int code = r->left;
        if (sub < 0 || sub >= static_cast<int>(lv.cols.size()))
            return 0;
        if (sub == 0) {
            const Parts parts = PartsOf(lv, i);
            *r = code == LVIR_ICON ? parts.icon : code == LVIR_LABEL ? parts.label : RowRect(lv, i);
            return 1;
        }
        const RECT cell = CellRect(lv, i, sub);
        if (code == LVIR_ICON) {
            *r = RECT{cell.left, cell.top, cell.left, cell.bottom};
            if (lv.exStyle & LVS_EX_SUBITEMIMAGES)
                r->right = std::min(cell.right, cell.left + SmallWidth(lv));
        } else {
            *r = cell;
        }
        return 1;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        const Hit h = HitTest(lv, ht->pt, msg == LVM_SUBITEMHITTEST);
        ht->flags = h.flags;
        ht->iItem = h.item;
        ht->iSubItem = h.sub;
        return h.item;
    }
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(lv, static_cast<int>(wParam), lParam != 0) ? 1 : 0;
    case LVM_SCROLL: {
        const int dx = static_cast<int>(static_cast<intptr_t>(wParam));
        const int dy = static_cast<int>(lParam);
        if (dx)
            SetScrollX(lv, lv.scrollX + dx);
        if (dy) {
            // Report view scrolls by whole rows: the pixels are rounded to rows.
            const int rows = dy / lv.rowH + (dy % lv.rowH != 0 ? (dy > 0 ? 1 : -1) : 0);
            // Any remainder counts as a full row, away from zero: with 17-pixel rows, 20 pixels
            // move two rows down and -5 move one up.
            SetTop(lv, lv.top + rows);
        }
        return 1;
    }
    case LVM_REDRAWITEMS: {
        const int first = std::max(0, static_cast<int>(wParam));
        const int last = std::min(Count(lv) - 1, static_cast<int>(lParam));
        // Limited to the rows in view. The <= takes in the partly visible row under the last whole
        // one.
        for (int i = std::max(first, lv.top); i <= last && i <= lv.top + PerPage(lv); ++i)
            InvalidateRow(lv, i);
        return 1;
    }
    case LVM_UPDATE:
        InvalidateRow(lv, static_cast<int>(wParam));
        UpdateWindow(hwnd);
        return 1;
    case LVM_GETTOPINDEX:
        return lv.top;
    case LVM_GETCOUNTPERPAGE:
        return PerPage(lv);
    case LVM_GETORIGIN: {
        auto* pt = reinterpret_cast<POINT*>(lParam);
        if (pt)
            *pt = POINT{lv.scrollX, lv.top * lv.rowH};
        return 1;
    }
    case LVM_GETVIEWRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        *r = RECT{-lv.scrollX, -lv.top * lv.rowH, TotalWidth(lv) - lv.scrollX,
                  (Count(lv) - lv.top) * lv.rowH};
        return 1;
    }
    case LVM_GETSTRINGWIDTHA: {
        const auto* s = reinterpret_cast<LPCSTR>(lParam);
        if (!s)
            return 0;
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, FontOf(lv));
        SIZE sz{};
        GetTextExtentPoint32(dc, s, -1, &sz);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        return sz.cx;
    }
    case LVM_GETCOLUMNA: {
        auto* out = reinterpret_cast<LVCOLUMN*>(lParam);
        const int col = static_cast<int>(wParam);
        if (!out || col < 0 || col >= static_cast<int>(lv.cols.size()))
            return 0;
        const Column& c = lv.cols[static_cast<size_t>(col)];
        if (out->mask & LVCF_FMT)
            out->fmt = c.fmt;
        if (out->mask & LVCF_WIDTH)
            out->cx = c.width;
        if ((out->mask & LVCF_TEXT) && out->pszText && out->cchTextMax > 0) {
            const size_t n = std::min(c.text.size(), static_cast<size_t>(out->cchTextMax - 1));
            std::memcpy(out->pszText, c.text.data(), n);
            out->pszText[n] = 0;
        }
        if (out->mask & LVCF_SUBITEM)
            out->iSubItem = c.subItem;
        if (out->mask & LVCF_IMAGE)
            out->iImage = c.image;
        if (out->mask & LVCF_ORDER)
            out->iOrder = col;
        return 1;
    }
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA: {
        const auto* in = reinterpret_cast<const LVCOLUMN*>(lParam);
        if (!in)
            return msg == LVM_INSERTCOLUMNA ? -1 : 0;
        const bool insert = msg == LVM_INSERTCOLUMNA;
        int col = static_cast<int>(wParam);
        // A new column may go at most behind the last one, while changing a column needs one that
        // exists.
        if (insert)
            col = std::clamp(col, 0, static_cast<int>(lv.cols.size()));
        else if (col < 0 || col >= static_cast<int>(lv.cols.size()))
            return 0;
        // Works on a copy that starts from the present column or from the defaults, so fields not
        // named in the mask keep their values.
        Column c = insert ? Column{} : lv.cols[static_cast<size_t>(col)];
        if (insert)
            c.subItem = col;
        if (in->mask & LVCF_FMT)
            c.fmt = in->fmt;
        if (in->mask & LVCF_WIDTH)
            c.width = std::max(0, in->cx);
        if ((in->mask & LVCF_TEXT) && in->pszText)
            c.text = in->pszText;
        if (in->mask & LVCF_SUBITEM)
            c.subItem = in->iSubItem;
        if (in->mask & LVCF_IMAGE)
            c.image = in->iImage;
        if (insert)
            lv.cols.insert(lv.cols.begin() + col, std::move(c));
        else
            lv.cols[static_cast<size_t>(col)] = std::move(c);
        // After the column is in lv.cols, because the header's data is read from there.
        SyncHeaderItem(lv, col, insert);
        ColumnsChanged(lv);
        return insert ? col : 1;
    }
    case LVM_DELETECOLUMN: {
        const int col = static_cast<int>(wParam);
        if (col < 0 || col >= static_cast<int>(lv.cols.size()))
            return 0;
        // Removed here first, so the header and the list have the same columns again by the time
        // ColumnsChanged lays them out.
        lv.cols.erase(lv.cols.begin() + col);
        if (lv.header)
            SendMessage(lv.header, HDM_DELETEITEM, wParam, 0);
        ColumnsChanged(lv);
        return 1;
    }
    case LVM_GETCOLUMNWIDTH: {
        const int col = static_cast<int>(wParam);
        return col >= 0 && col < static_cast<int>(lv.cols.size())
                   ? lv.cols[static_cast<size_t>(col)].width
                   : 0;
    }
    case LVM_SETCOLUMNWIDTH:
        return SetColumnWidth(lv, static_cast<int>(wParam), static_cast<int>(lParam)) ? 1 : 0;
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(lv.header);
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return static_cast<LRESULT>(lv.exStyle);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const DWORD old = lv.exStyle;
        // Only bits in the mask change, and a mask of 0 stands for all of them. With old bits
        // 0x21, mask 0x20 and value 0, the result is 0x01.
        const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
        lv.exStyle = (old & ~mask) | (static_cast<DWORD>(lParam) & mask);
        // Items that were there before check boxes were turned on have no state image yet and
        // start unchecked, like those inserted later.
        if ((lv.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
            for (Item& it : lv.items)
                if (!(it.state & LVIS_STATEIMAGEMASK))
                    it.state |= LVIS_UNCHECKED;
        UpdateMetrics(lv);
        UpdateScrollBars(lv);
        InvalidateRect(hwnd, nullptr, 1);
        return static_cast<LRESULT>(old);
    }
    case LVM_SORTITEMS: {
        auto fn = reinterpret_cast<PFNLVCOMPARE>(lParam);
        if (!fn)
            return 0;
        const LPARAM data = static_cast<LPARAM>(wParam);
        // Items that compare equal keep their order, so sorting by one column and then by another
        // leaves the first order within equal values.
        std::stable_sort(lv.items.begin(), lv.items.end(), [&](const Item& a, const Item& b) {
            return CompareThunk(fn, data, a, b) < 0;
        });
        // The items carry their state bits along, so the index of the focused one is found again
        // from its LVIS_FOCUSED bit.
        lv.focus = -1;
        for (int i = 0; i < Count(lv); ++i)
            if (lv.items[static_cast<size_t>(i)].state & LVIS_FOCUSED)
                lv.focus = i;
        if (lv.redraw)
            InvalidateItems(lv);
        return 1;
    }
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace win
