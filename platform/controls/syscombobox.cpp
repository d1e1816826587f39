/*
 * Runs the combo box and its list as two window procedures sharing one Combo, which is attached to
 * the combo window and reached from the list through a second property. ComboBoxWndProc serves the
 * field, the keys and the CB_ messages; ComboLBoxWndProc serves the pointer and scrolling in the
 * list. Choices made by code go through Choose and stay silent, while those made by the user pass
 * through UserChoose or CloseUp and notify the parent. In the drop-down styles the list is a popup
 * that holds the mouse capture while open, so losing the capture closes it; in the simple style it
 * is a child that stays visible.
 */
#include "platform/controls/syscombobox.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace win {

namespace {

// The state hangs on the combo window only. The list window carries just the combo's handle, so
// ComboOfList takes two steps and yields null once either property is gone.
constexpr const char* kStateProp = "ComboBox.State";
constexpr const char* kOwnerProp = "ComboLBox.Combo";

struct Entry {
    std::string text;
    // Belongs to the caller: stored and returned by CB_SETITEMDATA and CB_GETITEMDATA, and never
    // interpreted here.
    LPARAM data = 0;
};

// The state of one combo box. cur is the committed item and listSel the row highlighted in the
// open list. Pointer moves, and typing in an editable field, change listSel alone; it becomes cur
// when CloseUp is told that the row was chosen.
struct Combo {
    HWND hwnd = nullptr;
    HWND list = nullptr;
    std::vector<Entry> items;
    // Either -1 or a valid index, so insertions and deletions have to shift it. Typing in the
    // field resets it to -1 even if the text equals an item.
    int cur = -1;
    // The field of the editable styles: its text, the caret and the selected part.
    std::string text;
    // Byte offsets into text. selStart is the fixed end and selEnd the caret, so selStart may be
    // the larger one; code that needs a range takes the minimum and maximum first.
    int selStart = 0;
    int selEnd = 0;
    // Counted in bytes, with 0 for no limit. Text set by code is cut to it, while an edit that
    // would exceed it is refused whole.
    size_t limit = 0;
    HFONT font = nullptr;
    // Must stay above zero, because ListRows and ListHit divide by it. UpdateMetrics derives it
    // from the font, and CB_SETITEMHEIGHT accepts only 1 to 255.
    int itemHeight = 15;
    // In effect the largest number of rows an open list shows before it needs a scroll bar; a
    // shorter list takes only the rows it has.
    int minVisible = 8;
    // A lower bound for the open list's width: it takes effect only when wider than the combo box,
    // so 0 means the same width.
    int droppedWidth = 0;
    bool extendedUI = false;

    // The open list: the item under the pointer or the keys, and the first row shown.
    bool dropped = false;
    int listSel = -1;
    int listTop = 0;
    bool buttonDown = false;
    // The press that opened the list goes on: releasing it over an item chooses that item.
    bool pressFromCombo = false;
    // Set once the pointer has been over an item since the list opened. Without it, the release
    // that ends the opening click could choose an item the user never pointed at.
    bool pointerInList = false;
    bool pressInList = false;
    // Set while the scroll bar tracks a press, so that the capture change this causes does not
    // close the list.
    bool trackingBar = false;

    // The characters typed lately into a drop-down list, as UTF-8, with the message time of the
    // last one in searchTime.
    std::string search;
    DWORD searchTime = 0;
    bool redraw = true;

    Combo() = default;
    // A copy would hold the same list window, and both destructors would try to destroy it.
    Combo(const Combo&) = delete;
    Combo& operator=(const Combo&) = delete;
    // The list window goes with the combo box.
    ~Combo() {
        // The list may already have been destroyed along with its parent or owner window, hence
        // the IsWindow test.
        if (list && IsWindow(list))
            DestroyWindow(list);
    }
};

Combo* Get(HWND hwnd) {
    return detail::StateOf<Combo>(hwnd, kStateProp);
}

Combo* ComboOfList(HWND list) {
    HWND combo = static_cast<HWND>(GetProp(list, kOwnerProp));
    return combo ? Get(combo) : nullptr;
}

DWORD Kind(const Combo& c) {
    // The low two style bits hold a number, not separate flags: 1 is CBS_SIMPLE, 2 CBS_DROPDOWN
    // and 3 CBS_DROPDOWNLIST. They must be compared as a whole, since 3 contains both other
    // values.
    return static_cast<DWORD>(GetWindowLong(c.hwnd, GWL_STYLE)) & 0x3;
}

bool Editable(const Combo& c) {
    return Kind(c) != CBS_DROPDOWNLIST;
}

bool Simple(const Combo& c) {
    return Kind(c) == CBS_SIMPLE;
}

int Count(const Combo& c) {
    return static_cast<int>(c.items.size());
}

bool Valid(const Combo& c, int i) {
    return i >= 0 && i < Count(c);
}

HFONT FontOf(const Combo& c) {
    return detail::FontOrDefault(c.font);
}

// The height of the field (and of the whole control in the drop-down styles).
int FieldHeight(const Combo& c) {
    // Three pixels above and three below a row, matching the inset of 3 in ItemRect.
    return c.itemHeight + 6;
}

RECT Client(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    return r;
}

// Empty in the simple style, which has no button. Otherwise the button stands two pixels inside
// the frame: a client area 100 by 21 with a scroll bar 16 wide gives left 82, top 2, right 98,
// bottom 19. The lower bounds of 2 keep a very small window from producing an inverted rectangle.
RECT ButtonRect(const Combo& c) {
    if (Simple(c))
        return RECT{};
    const RECT r = Client(c.hwnd);
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    return RECT{std::max<LONG>(2, r.right - 2 - w), 2, std::max<LONG>(2, r.right - 2),
                std::max<LONG>(2, r.bottom - 2)};
}

// The part that shows the text. Beside a button starting at 82 it ends at 81, one pixel short of
// it. In the simple style it is bounded by the field height, because the rest of the client area
// belongs to the list.
RECT ItemRect(const Combo& c) {
    const RECT r = Client(c.hwnd);
    if (Simple(c))
        return RECT{3, 3, std::max<LONG>(3, r.right - 3), FieldHeight(c) - 3};
    const RECT b = ButtonRect(c);
    return RECT{3, 3, std::max<LONG>(3, b.left - 1), std::max<LONG>(3, r.bottom - 3)};
}

// The text that is painted and that WM_GETTEXT returns. An editable field has its own text, which
// need not match any item; a drop-down list has only its current item, and shows nothing without
// one.
std::string Shown(const Combo& c) {
    if (Editable(c))
        return c.text;
    return Valid(c, c.cur) ? c.items[static_cast<size_t>(c.cur)].text : std::string();
}

// In the simple style, the whole rows that fit the list window. In the drop-down styles, the item
// count held between 1 and minVisible: with minVisible at 8, 20 items give 8 rows, 3 give 3, and
// an empty list still gives one blank row.
int ListRows(const Combo& c) {
    if (Simple(c)) {
        const RECT r = Client(c.list);
        return std::max(1, static_cast<int>(r.bottom) / c.itemHeight);
    }
    return std::clamp(Count(c), 1, std::max(1, c.minVisible));
}

// The parent's handler can destroy the combo box before this returns, and the state goes with it.
// Code that touches c afterwards has to test IsWindow first, as DropDown and CloseUp do.
void Notify(Combo& c, WORD code) {
    detail::SendCommand(c.hwnd, code);
}

void UpdateListScroll(Combo& c) {
    if (!c.list)
        return;
    const int rows = ListRows(c);
    // Callers may set listTop out of range and leave the correction to this line. With 20 items
    // and 8 rows the last allowed top is 12, which is also the furthest position the scroll bar
    // reaches with nMax 19 and a page of 8.
    c.listTop = std::clamp(c.listTop, 0, std::max(0, Count(c) - rows));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = Count(c) - 1;
    si.nPage = static_cast<UINT>(rows);
    si.nPos = c.listTop;
    SetScrollInfo(c.list, SB_VERT, &si, 1);
    InvalidateRect(c.list, nullptr, 1);
}

// Scrolls by the least that brings item i into view. With 8 rows from top 0, item 10 makes the top
// 3, so it lands on the last row. An invalid index changes nothing, not even the scroll bar.
void ShowInList(Combo& c, int i) {
    if (!Valid(c, i))
        return;
    const int rows = ListRows(c);
    if (i < c.listTop)
        c.listTop = i;
    else if (i >= c.listTop + rows)
        c.listTop = i - rows + 1;
    UpdateListScroll(c);
}

void SetFieldText(Combo& c, const std::string& text) {
    c.text = text;
    if (c.limit && c.text.size() > c.limit)
        c.text.resize(c.limit);
    // The whole new text is selected with the caret at its end, so that typing replaces it. No
    // notification is sent.
    c.selStart = 0;
    c.selEnd = static_cast<int>(c.text.size());
}

// Makes item i the current one, without telling anyone.
void Choose(Combo& c, int i) {
    c.cur = Valid(c, i) ? i : -1;
    // Without a valid item an editable field keeps its text; callers that want it empty clear it
    // themselves.
    if (Editable(c) && c.cur >= 0)
        SetFieldText(c, c.items[static_cast<size_t>(c.cur)].text);
    // While the list is closed listSel is left stale, because DropDown copies cur into it on
    // opening.
    if (Simple(c) || c.dropped) {
        c.listSel = c.cur;
        ShowInList(c, c.cur);
    }
    InvalidateRect(c.hwnd, nullptr, 1);
}

// The user changed the current item: the parent hears CBN_SELCHANGE.
void UserChoose(Combo& c, int i) {
    // Choosing the item that is already current sends nothing, so pressing an arrow key at the end
    // of the list does not repeat the notification.
    if (!Valid(c, i) || i == c.cur)
        return;
    Choose(c, i);
    Notify(c, CBN_SELCHANGE);
}

// Searches from the item after start, wraps around and tests start itself last: with 5 items and
// start 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at the first item. Case is ignored, and
// without exact an empty string matches the first item tested. An empty list skips the loop, so
// there is no division by zero.
int FindPrefix(const Combo& c, int start, const std::string& s, bool exact) {
    const int n = Count(c);
    for (int k = 0; k < n; ++k) {
        const int i = (start + 1 + k) % n;
        const std::string& t = c.items[static_cast<size_t>(i)].text;
        if (exact ? strcasecmp(t.c_str(), s.c_str()) == 0
                  : strncasecmp(t.c_str(), s.c_str(), s.size()) == 0)
            return i;
    }
    return -1;
}

int InsertString(Combo& c, int at, const char* s) {
    Entry e;
    e.text = s ? s : "";
    if (at < 0 || at > Count(c))
        at = Count(c);
    // Sorting applies only when the item would go to the end. The scan passes equal texts, so
    // duplicates keep the order in which they were added: "banana" goes to index 1 between "apple"
    // and "Pear".
    if (at == Count(c) && (GetWindowLong(c.hwnd, GWL_STYLE) & CBS_SORT)) {
        at = 0;
        while (at < Count(c) &&
               strcasecmp(c.items[static_cast<size_t>(at)].text.c_str(), e.text.c_str()) <= 0)
            ++at;
    }
    c.items.insert(c.items.begin() + at, std::move(e));
    // Items from the insertion point on have moved down by one, and the indices follow so that
    // they name the same items. A value of -1 stays, since at is never negative.
    if (c.cur >= at)
        ++c.cur;
    if (c.listSel >= at)
        ++c.listSel;
    UpdateListScroll(c);
    return at;
}

// The list window's place on the screen: under the field, or above it when the screen ends.
RECT DropRect(const Combo& c) {
    RECT wr;
    GetWindowRect(c.hwnd, &wr);
    const int width = std::max<LONG>(wr.right - wr.left, c.droppedWidth);
    // The two extra pixels are for the window's border: 8 rows of 15 need 122.
    const int height = ListRows(c) * c.itemHeight + 2;
    RECT r{wr.left, wr.bottom, wr.left + width, wr.bottom + height};
    MONITORINFO mi;
    GetMonitorInfo(MonitorFromWindow(c.hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    // The list moves above the field only if it is cut off below and fits entirely above. With a
    // field from 740 to 761, a height of 122 and a work area from 0 to 768, it would end at 883,
    // so it goes to 618 through 740. If neither side has room it stays below.
    if (r.bottom > mi.rcWork.bottom && wr.top - height >= mi.rcWork.top)
        r = RECT{wr.left, wr.top - height, wr.left + width, wr.top};
    return r;
}

void DropDown(Combo& c) {
    if (c.dropped || Simple(c) || !c.list)
        return;
    // Sent before anything is measured, so a parent that fills the list in its handler gets a list
    // sized for the new items.
    Notify(c, CBN_DROPDOWN);
    // The handler may have destroyed the combo box, or opened the list itself.
    if (!IsWindow(c.hwnd) || c.dropped)
        return;
    const RECT r = DropRect(c);
    c.dropped = true;
    c.listSel = c.cur;
    c.listTop = 0;
    c.pointerInList = false;
    c.pressInList = false;
    const DWORD style = static_cast<DWORD>(GetWindowLong(c.list, GWL_STYLE));
    const bool bar = Count(c) > ListRows(c);
    // The scroll bar exists only when there are more items than rows. SWP_FRAMECHANGED in the next
    // call makes the window recompute its frame for the changed style.
    SetWindowLong(c.list, GWL_STYLE,
                  static_cast<LONG>(bar ? style | WS_VSCROLL : style & ~WS_VSCROLL));
    SetWindowPos(c.list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ShowInList(c, c.cur);
    // Needed as well as ShowInList, which does nothing when there is no current item and would
    // leave the old scroll range in place.
    UpdateListScroll(c);
    // From here on presses outside the list reach the list's window procedure too, which is how it
    // learns that it should close.
    SetCapture(c.list);
    InvalidateRect(c.hwnd, nullptr, 1);
}

// Closes the open list; chosen: the item under the pointer or the keys becomes the current one.
void CloseUp(Combo& c, bool chosen) {
    if (!c.dropped)
        return;
    // Cleared before the capture is released: that sends WM_CAPTURECHANGED to the list, whose
    // handler would otherwise enter CloseUp again and report a cancelled choice.
    c.dropped = false;
    c.buttonDown = false;
    c.pressFromCombo = false;
    c.pressInList = false;
    ShowWindow(c.list, SW_HIDE);
    if (GetCapture() == c.list)
        ReleaseCapture();
    InvalidateRect(c.hwnd, nullptr, 1);
    // Taken before the notifications, because their handlers may change listSel.
    const int pick = c.listSel;
    Notify(c, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(c.hwnd))
        return;
    Notify(c, CBN_CLOSEUP);
    if (!IsWindow(c.hwnd))
        return;
    // The handlers may also have removed items, so the index is tested again. The change is
    // committed last: the parent hears CBN_SELENDOK, CBN_CLOSEUP and then CBN_SELCHANGE, the last
    // only if the item differs.
    if (chosen && Valid(c, pick) && pick != c.cur) {
        Choose(c, pick);
        Notify(c, CBN_SELCHANGE);
    }
}

// Painting.

void DrawArrow(HDC hdc, const RECT& r, bool enabled) {
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    auto tri = [&](int dx, int dy, COLORREF color) {
        HBRUSH b = CreateSolidBrush(color);
        // Four rows of 7, 5, 3 and 1 pixels centred on cx form a triangle pointing down.
        for (int row = 0; row < 4; ++row) {
            RECT line{cx - 3 + row + dx, cy - 1 + row + dy, cx + 4 - row + dx, cy + row + dy};
            FillRect(hdc, &line, b);
        }
        DeleteObject(b);
    };
    if (enabled) {
        tri(0, 0, GetSysColor(COLOR_BTNTEXT));
    } else {
        // The light copy, one pixel down and right, must be drawn first so that the grey one
        // covers it and leaves an embossed edge.
        tri(1, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        tri(0, 0, GetSysColor(COLOR_GRAYTEXT));
    }
}

void PaintField(Combo& c, HDC hdc) {
    const RECT client = Client(c.hwnd);
    const bool enabled = IsWindowEnabled(c.hwnd) != 0;
    const bool focused = GetFocus() == c.hwnd;
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(c));
    SetBkMode(hdc, TRANSPARENT);
    RECT field = client;
    if (Simple(c))
        field.bottom = FieldHeight(c);
    detail::FillSolid(hdc, field, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    detail::DrawSunkenEdge(hdc, field);
    if (!Simple(c)) {
        const RECT b = ButtonRect(c);
        detail::FillSolid(hdc, b, GetSysColor(COLOR_BTNFACE));
        if (c.buttonDown)
            detail::DrawPressedEdge(hdc, b);
        else
            detail::DrawRaisedEdge(hdc, b);
        RECT a = b;
        if (c.buttonDown)
            OffsetRect(&a, 1, 1);
        DrawArrow(hdc, a, enabled);
    }
    const RECT item = ItemRect(c);
    const std::string text = Shown(c);
    RECT tr{item.left + 2, item.top, item.right - 1, item.bottom};
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (!Editable(c)) {
        // While the list is open the highlight is shown there, and the field goes back to plain
        // colours.
        if (focused && !c.dropped) {
            detail::FillSolid(hdc, item, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        DrawText(hdc, text.c_str(), -1, &tr, fmt | DT_END_ELLIPSIS);
        if (focused && !c.dropped)
            DrawFocusRect(hdc, &item);
    } else {
        SetTextColor(hdc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        // The clip keeps long text from running over the button. RestoreDC removes it again
        // together with the text colour set here.
        const int saved = SaveDC(hdc);
        IntersectClipRect(hdc, item.left, item.top, item.right, item.bottom);
        DrawText(hdc, text.c_str(), -1, &tr, fmt);
        auto widthOf = [&](int n) {
            SIZE sz{};
            GetTextExtentPoint32(hdc, text.c_str(), n, &sz);
            return static_cast<int>(sz.cx);
        };
        const int a = std::min(c.selStart, c.selEnd);
        const int b = std::max(c.selStart, c.selEnd);
        if (focused && a != b) {
            // The selected part is painted over the full text: first its background, then the same
            // characters in the highlight colour. The text rectangle uses the item's full height,
            // not the inset one of the fill, so that both passes centre on the same line.
            RECT sel{tr.left + widthOf(a), item.top + 1, tr.left + widthOf(b), item.bottom - 1};
            detail::FillSolid(hdc, sel, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            RECT st{sel.left, item.top, sel.right, item.bottom};
            const std::string part =
                text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
            DrawText(hdc, part.c_str(), -1, &st, fmt);
        } else if (focused) {
            const int x = tr.left + widthOf(c.selEnd);
            RECT caret{x, item.top + 1, x + 1, item.bottom - 1};
            detail::FillSolid(hdc, caret, GetSysColor(COLOR_WINDOWTEXT));
        }
        RestoreDC(hdc, saved);
    }
    SelectObject(hdc, oldFont);
}

void PaintList(Combo& c, HDC hdc) {
    const RECT client = Client(c.list);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(c));
    SetBkMode(hdc, TRANSPARENT);
    detail::FillSolid(hdc, client, GetSysColor(COLOR_WINDOW));
    const int hot = Simple(c) ? c.cur : c.listSel;
    // Goes on until a row starts below the client area, so a row that fits only partly is still
    // drawn.
    for (int i = c.listTop, y = 0; i < Count(c) && y < client.bottom; ++i, y += c.itemHeight) {
        RECT r{0, y, client.right, y + c.itemHeight};
        if (i == hot) {
            detail::FillSolid(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        }
        RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
        DrawText(hdc, c.items[static_cast<size_t>(i)].text.c_str(), -1, &t,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(hdc, oldFont);
}

// Gives the list all of the control below the field, and no height at all when the control is
// shorter than the field. The row count depends on that size, so the scroll bar is updated
// afterwards.
void LayoutSimpleList(Combo& c) {
    if (!Simple(c) || !c.list)
        return;
    const RECT r = Client(c.hwnd);
    SetWindowPos(c.list, nullptr, 0, FieldHeight(c), r.right,
                 std::max<LONG>(0, r.bottom - FieldHeight(c)), SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateListScroll(c);
}

void UpdateMetrics(Combo& c) {
    // A font 13 high gives rows of 15 and a field of 21. This replaces a height set by
    // CB_SETITEMHEIGHT, so that one has to be sent after WM_SETFONT.
    c.itemHeight = FontOf(c)->Metrics().tmHeight + 2;
}

// The field's editing.

void EditChanged(Combo& c) {
    // Sent before the field is repainted, and CBN_EDITCHANGE after the repaint has been requested.
    // Both arrive with the new text already in place.
    Notify(c, CBN_EDITUPDATE);
    // The list follows what was typed: the first item it starts, while the list is open.
    if (c.dropped) {
        c.listSel = c.text.empty() ? -1 : FindPrefix(c, -1, c.text, false);
        ShowInList(c, c.listSel);
    }
    c.cur = -1;
    InvalidateRect(c.hwnd, nullptr, 1);
    Notify(c, CBN_EDITCHANGE);
}

void ReplaceSelection(Combo& c, const std::string& with) {
    const int a = std::min(c.selStart, c.selEnd);
    const int b = std::max(c.selStart, c.selEnd);
    std::string t =
        c.text.substr(0, static_cast<size_t>(a)) + with + c.text.substr(static_cast<size_t>(b));
    if (c.limit && t.size() > c.limit)
        return;
    c.text = std::move(t);
    // The caret goes behind the inserted text. Replacing bytes 1 to 3 of "hello" with "X" gives
    // "hXlo" and the caret at 2.
    c.selStart = c.selEnd = a + static_cast<int>(with.size());
    EditChanged(c);
}

// The start of the UTF-8 character before (or after) byte position p.
int PrevChar(const std::string& s, int p) {
    if (p <= 0)
        return 0;
    --p;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are skipped. In "aé", stored
    // as 61 C3 A9, the step back from 3 leads to 1, and NextChar leads from 1 to 3.
    while (p > 0 && (static_cast<unsigned char>(s[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        --p;
    return p;
}

int NextChar(const std::string& s, int p) {
    const int n = static_cast<int>(s.size());
    if (p >= n)
        return n;
    ++p;
    while (p < n && (static_cast<unsigned char>(s[static_cast<size_t>(p)]) & 0xC0) == 0x80)
        ++p;
    return p;
}

// Tells whether the key belonged to the field; the caller passes the others on to the list.
bool EditKey(Combo& c, WPARAM vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const int n = static_cast<int>(c.text.size());
    auto move = [&](int to) {
        c.selEnd = std::clamp(to, 0, n);
        // With Shift the fixed end stays where it is and the selection grows or shrinks at the
        // caret; without it both ends meet at the new position.
        if (!shift)
            c.selStart = c.selEnd;
        InvalidateRect(c.hwnd, nullptr, 1);
    };
    switch (vk) {
    case VK_LEFT:
        // Without Shift an existing selection only collapses to its edge: from a selection of 2 to
        // 5, Left goes to 2 and Right to 5.
        move(c.selStart != c.selEnd && !shift ? std::min(c.selStart, c.selEnd)
                                              : PrevChar(c.text, c.selEnd));
        return true;
    case VK_RIGHT:
        move(c.selStart != c.selEnd && !shift ? std::max(c.selStart, c.selEnd)
                                              : NextChar(c.text, c.selEnd));
        return true;
    case VK_HOME:
        move(0);
        return true;
    case VK_END:
        move(n);
        return true;
    case VK_DELETE:
        if (c.selStart == c.selEnd)
            c.selEnd = NextChar(c.text, c.selEnd);
        ReplaceSelection(c, "");
        return true;
    default:
        return false;
    }
}

void TypeChar(Combo& c, char32_t ch) {
    // Backspace arrives as a character, not through EditKey. Without a selection it first selects
    // the character before the caret, so both cases end in the same replacement.
    if (ch == 8) {
        if (Editable(c)) {
            if (c.selStart == c.selEnd)
                c.selStart = PrevChar(c.text, c.selEnd);
            ReplaceSelection(c, "");
        }
        return;
    }
    if (ch < 0x20 || ch == 0x7F)
        return;
    std::string utf8;
    // Encodes the code point as one to four UTF-8 bytes. For é, E9, the first byte is C0 | 3 = C3
    // and the second 80 | 29 = A9.
    if (ch < 0x80) {
        utf8 += static_cast<char>(ch);
    } else if (ch < 0x800) {
        utf8 += static_cast<char>(0xC0 | (ch >> 6));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (ch >> 12));
        utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (ch >> 18));
        utf8 += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
    if (Editable(c)) {
        ReplaceSelection(c, utf8);
        return;
    }
    // A drop-down list selects the next item that starts with what was typed lately.
    const DWORD now = GetMessageTime();
    // The unsigned difference stays right when the message clock wraps around. A pause of more
    // than a second starts a new search.
    if (now - c.searchTime > 1000)
        c.search.clear();
    c.searchTime = now;
    c.search += utf8;
    const int from = c.dropped ? c.listSel : c.cur;
    int i = FindPrefix(c, c.search.size() == utf8.size() ? from : from - 1, c.search, false);
    // If nothing starts with the longer text, the last character alone begins a new search. Typing
    // "b" twice thus moves on to the next item with "b" when none starts with "bb".
    if (i < 0 && c.search.size() > utf8.size()) {
        c.search = utf8;
        i = FindPrefix(c, from, c.search, false);
    }
    if (i >= 0)
        UserChoose(c, i);
}

bool ListKey(Combo& c, WPARAM vk) {
    const int n = Count(c);
    if (n == 0)
        return false;
    // A page is one row less than is visible, so one row remains as a landmark, but it is at least
    // one so that the keys still move.
    const int page = std::max(1, ListRows(c) - 1);
    // In an open list the keys continue from the highlighted row, which the pointer may have moved
    // away from the current item.
    const int from = (c.dropped && !Simple(c)) ? c.listSel : c.cur;
    int to;
    switch (vk) {
    case VK_UP:
        to = from < 0 ? 0 : from - 1;
        break;
    case VK_DOWN:
        to = from < 0 ? 0 : from + 1;
        break;
    case VK_PRIOR:
        to = from - page;
        break;
    case VK_NEXT:
        to = from + page;
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = n - 1;
        break;
    default:
        return false;
    }
    // Steps past either end stop there: in a list of 20, a page of 7 down from 15 gives 22 and
    // ends at 19.
    to = std::clamp(to, 0, n - 1);
    UserChoose(c, to);
    return true;
}

void KeyDown(Combo& c, WPARAM vk, bool alt) {
    // F4 and Alt with an up or down arrow toggle the list, and closing it this way accepts the
    // highlighted row, as Enter does.
    const bool dropKey = vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP));
    if (dropKey && !Simple(c)) {
        if (c.dropped)
            CloseUp(c, true);
        else
            DropDown(c);
        return;
    }
    if (alt)
        return;
    if (c.dropped) {
        if (vk == VK_RETURN) {
            CloseUp(c, true);
            return;
        }
        if (vk == VK_ESCAPE) {
            CloseUp(c, false);
            return;
        }
    }
    if (c.extendedUI && !c.dropped && vk == VK_DOWN && !Simple(c)) {
        DropDown(c);
        return;
    }
    // The field gets first refusal on these keys. Home and End go to the list instead while it is
    // open; up, down and the page keys always do.
    if (Editable(c) && (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_DELETE ||
                        ((vk == VK_HOME || vk == VK_END) && !c.dropped)))
        if (EditKey(c, vk))
            return;
    ListKey(c, vk);
}

// With the capture held, points outside the list arrive here as well and give -1, as does the
// empty space below the last item. With top 3 and rows of 15, y = 40 hits item 3 + 2 = 5.
int ListHit(const Combo& c, POINT pt) {
    const RECT r = Client(c.list);
    if (!PtInRect(&r, pt))
        return -1;
    const int i = c.listTop + pt.y / c.itemHeight;
    return Valid(c, i) ? i : -1;
}

} // namespace

// Registers both classes once; later calls return the stored atom. The list class comes first
// because each combo box creates a list window during its own creation.
ATOM RegisterComboBoxClass() {
    static ATOM atom = 0;
    if (atom)
        return atom;
    WNDCLASSEX list;
    list.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    list.lpfnWndProc = ComboLBoxWndProc;
    list.hCursor = LoadCursor(nullptr, IDC_ARROW);
    list.lpszClassName = WC_COMBOLBOX;
    RegisterClassEx(&list);
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.lpfnWndProc = ComboBoxWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_COMBOBOX;
    atom = RegisterClassEx(&wc);
    return atom;
}

LRESULT ComboBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        RegisterComboBoxClass();
        auto* c = detail::CreateState<Combo>(hwnd, kStateProp);
        // Returning 0 from WM_NCCREATE makes the window's creation fail, so no combo box goes on
        // without its state.
        if (!c)
            return 0;
        UpdateMetrics(*c);
        if (const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam); cs && cs->lpszName)
            c->text = cs->lpszName;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // Messages can arrive while no state is attached, for instance before WM_NCCREATE; these get
    // the default handling.
    Combo* p = Get(hwnd);
    if (!p)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Combo& c = *p;
    switch (msg) {
    case WM_CREATE: {
        if (Simple(c)) {
            c.list =
                CreateWindowEx(0, WC_COMBOLBOX, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL,
                               0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
        } else {
            // A popup rather than a child, so it can reach beyond the combo box and its parent.
            // WS_EX_NOACTIVATE keeps the activation, and with it the focus, where it was.
            c.list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                    WC_COMBOLBOX, "", WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS, 0, 0,
                                    0, 0, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, nullptr);
        }
        if (c.list)
            SetProp(c.list, kOwnerProp, hwnd);
        // The drop-down styles are as high as their field.
        if (!Simple(c)) {
            RECT r;
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, FieldHeight(c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayoutSimpleList(c);
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        // Whatever height is asked for, a drop-down style keeps that of its field. Changes of the
        // item height therefore have to resize the window explicitly.
        if (wp && !(wp->flags & SWP_NOSIZE) && !Simple(c))
            wp->cy = FieldHeight(c);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_SIZE:
        LayoutSimpleList(c);
        return 0;
    case WM_SETFONT: {
        // Only the handle is kept, so the font must stay valid for as long as the control uses it.
        c.font = reinterpret_cast<HFONT>(wParam);
        UpdateMetrics(c);
        if (!Simple(c)) {
            RECT r;
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, FieldHeight(c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayoutSimpleList(c);
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c.font);
    case WM_SETTEXT: {
        const char* s = reinterpret_cast<const char*>(lParam);
        // A drop-down list has no text of its own: setting it selects the item with exactly that
        // text, ignoring case, or fails and leaves the choice as it was.
        if (!Editable(c)) {
            const int i = s ? FindPrefix(c, -1, s, true) : -1;
            if (i < 0)
                return CB_ERR;
            Choose(c, i);
            return 1;
        }
        SetFieldText(c, s ? s : "");
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!buf || wParam == 0)
            return 0;
        const std::string t = Shown(c);
        // wParam counts the terminating zero: "hello" into a buffer of 4 copies "hel" and returns
        // 3.
        const size_t n = std::min(t.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buf, t.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Shown(c).size());
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A caller that passes its own device context always gets the picture, even while
        // WM_SETREDRAW has stopped the normal painting.
        if (msg == WM_PRINTCLIENT || wParam) {
            PaintField(c, reinterpret_cast<HDC>(wParam));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                // BeginPaint and EndPaint run even when nothing is drawn; otherwise the region
                // would stay invalid and WM_PAINT would keep coming.
                if (c.redraw)
                    PaintField(c, dc);
                EndPaint(hwnd, &ps);
            }
        }
        return 0;
    case WM_SETREDRAW:
        // Only the painting stops: the window's visibility stays as it is.
        c.redraw = wParam != 0;
        if (c.redraw) {
            InvalidateRect(hwnd, nullptr, 1);
            if (c.list)
                InvalidateRect(c.list, nullptr, 1);
        }
        return 0;
    case WM_ENABLE:
        if (!wParam)
            CloseUp(c, false);
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_SETFOCUS:
        if (Editable(c)) {
            c.selStart = 0;
            c.selEnd = static_cast<int>(c.text.size());
        }
        InvalidateRect(hwnd, nullptr, 1);
        Notify(c, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        CloseUp(c, false);
        InvalidateRect(hwnd, nullptr, 1);
        Notify(c, CBN_KILLFOCUS);
        return 0;
    case WM_GETDLGCODE:
        // The open list takes Enter and Escape for itself.
        return 0x0001 | 0x0080 | (Editable(c) ? 0x0008 : 0) | (c.dropped ? 0x0004 : 0);
    case WM_KEYDOWN:
        KeyDown(c, wParam, false);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            KeyDown(c, wParam, true);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        TypeChar(c, static_cast<char32_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The focus must come first: WM_SETFOCUS selects the whole text, and the press below then
        // replaces that selection with a caret.
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT item = ItemRect(c);
        if (Simple(c) || (Editable(c) && PtInRect(&item, pt))) {
            // A press in the field puts the caret there.
            HDC dc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(dc, FontOf(c));
            int at = 0;
            const int x = pt.x - (item.left + 2);
            while (at < static_cast<int>(c.text.size())) {
                const int next = NextChar(c.text, at);
                SIZE a{}, b{};
                GetTextExtentPoint32(dc, c.text.c_str(), at, &a);
                GetTextExtentPoint32(dc, c.text.c_str(), next, &b);
                // The caret goes to the nearer side of a character: for one that spans 10 to 18, x
                // = 13 puts it before and x = 15 after.
                if (x < (a.cx + b.cx) / 2)
                    break;
                at = next;
            }
            SelectObject(dc, old);
            ReleaseDC(hwnd, dc);
            c.selStart = c.selEnd = at;
            InvalidateRect(hwnd, nullptr, 1);
            return 0;
        }
        if (c.dropped) {
            CloseUp(c, false);
            return 0;
        }
        c.buttonDown = true;
        c.pressFromCombo = true;
        DropDown(c);
        // The list may not have opened, and then no release will arrive there to raise the button
        // again.
        if (!c.dropped)
            c.buttonDown = false;
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (c.dropped && c.list)
            return SendMessage(c.list, msg, wParam, lParam);
        // Over a closed list each wheel message moves the choice by one item, and the parent is
        // notified as for an arrow key.
        if (!Simple(c))
            ListKey(c, GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
        return 0;
    case WM_CANCELMODE:
        CloseUp(c, false);
        return DefWindowProc(hwnd, msg, wParam, lParam);

    case CB_ADDSTRING:
        return InsertString(c, -1, reinterpret_cast<const char*>(lParam));
    case CB_INSERTSTRING: {
        const int at = static_cast<int>(static_cast<intptr_t>(wParam));
        if (at > Count(c))
            return CB_ERR;
        Entry e;
        e.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // Unlike CB_ADDSTRING this ignores CBS_SORT: -1 appends, and other positions are used as
        // given.
        const int where = at < 0 ? Count(c) : at;
        c.items.insert(c.items.begin() + where, std::move(e));
        if (c.cur >= where)
            ++c.cur;
        if (c.listSel >= where)
            ++c.listSel;
        UpdateListScroll(c);
        return where;
    }
    case CB_DELETESTRING: {
        const int i = static_cast<int>(wParam);
        if (!Valid(c, i))
            return CB_ERR;
        c.items.erase(c.items.begin() + i);
        // Deleting the current item leaves none selected, but an editable field keeps its text.
        // Deleting an earlier one shifts the index so that it still names the same item.
        if (c.cur == i) {
            c.cur = -1;
            if (!Editable(c))
                InvalidateRect(hwnd, nullptr, 1);
        } else if (c.cur > i) {
            --c.cur;
        }
        if (c.listSel == i)
            c.listSel = -1;
        else if (c.listSel > i)
            --c.listSel;
        UpdateListScroll(c);
        return Count(c);
    }
    case CB_RESETCONTENT:
        c.items.clear();
        c.cur = -1;
        c.listSel = -1;
        c.listTop = 0;
        if (Editable(c))
            SetFieldText(c, "");
        UpdateListScroll(c);
        InvalidateRect(hwnd, nullptr, 1);
        return CB_OKAY;
    case CB_GETCOUNT:
        return Count(c);
    case CB_GETCURSEL:
        return c.cur;
    case CB_SETCURSEL: {
        const int i = static_cast<int>(static_cast<intptr_t>(wParam));
        // Clearing the selection answers CB_ERR even though it succeeds, so the result does not
        // tell it apart from a bad index.
        if (i == -1) {
            c.cur = -1;
            c.listSel = -1;
            if (Editable(c))
                SetFieldText(c, "");
            InvalidateRect(hwnd, nullptr, 1);
            if (c.list)
                InvalidateRect(c.list, nullptr, 1);
            return CB_ERR;
        }
        if (!Valid(c, i))
            return CB_ERR;
        Choose(c, i);
        return i;
    }
    case CB_GETLBTEXT: {
        const int i = static_cast<int>(wParam);
        auto* buf = reinterpret_cast<char*>(lParam);
        if (!Valid(c, i) || !buf)
            return CB_ERR;
        const std::string& t = c.items[static_cast<size_t>(i)].text;
        // Copies the terminating zero too and is given no buffer size: the caller must provide
        // CB_GETLBTEXTLEN plus one bytes.
        std::memcpy(buf, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case CB_GETLBTEXTLEN: {
        const int i = static_cast<int>(wParam);
        return Valid(c, i) ? static_cast<LRESULT>(c.items[static_cast<size_t>(i)].text.size())
                           : CB_ERR;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        const char* s = reinterpret_cast<const char*>(lParam);
        if (!s || Count(c) == 0)
            return CB_ERR;
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        const int i = FindPrefix(c, start < 0 ? -1 : start, s, msg == CB_FINDSTRINGEXACT);
        if (i < 0)
            return CB_ERR;
        if (msg == CB_SELECTSTRING)
            Choose(c, i);
        return i;
    }
    case CB_GETITEMDATA: {
        const int i = static_cast<int>(wParam);
        return Valid(c, i) ? c.items[static_cast<size_t>(i)].data : CB_ERR;
    }
    case CB_SETITEMDATA: {
        const int i = static_cast<int>(wParam);
        if (!Valid(c, i))
            return CB_ERR;
        c.items[static_cast<size_t>(i)].data = lParam;
        return 1;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            DropDown(c);
        else
            CloseUp(c, false);
        return 1;
    case CB_GETDROPPEDSTATE:
        return c.dropped ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        // In the drop-down styles this is computed rather than read from the window, so it also
        // answers for a closed list.
        if (Simple(c) && c.list)
            GetWindowRect(c.list, r);
        else
            *r = DropRect(c);
        return 1;
    }
    case CB_SETITEMHEIGHT:
        if (static_cast<int>(lParam) <= 0 || static_cast<int>(lParam) > 255)
            return CB_ERR;
        // One height serves the rows and the field: 20 gives rows of 20 and a field of 26.
        c.itemHeight = static_cast<int>(lParam);
        if (!Simple(c)) {
            RECT r;
            GetWindowRect(hwnd, &r);
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, FieldHeight(c),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayoutSimpleList(c);
        InvalidateRect(hwnd, nullptr, 1);
        return CB_OKAY;
    case CB_GETITEMHEIGHT:
        return static_cast<int>(static_cast<intptr_t>(wParam)) == -1 ? FieldHeight(c)
                                                                     : c.itemHeight;
    case CB_SETEXTENDEDUI:
        c.extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return c.extendedUI ? 1 : 0;
    case CB_GETTOPINDEX:
        return c.listTop;
    case CB_SETTOPINDEX:
        if (!Valid(c, static_cast<int>(wParam)))
            return CB_ERR;
        c.listTop = static_cast<int>(wParam);
        UpdateListScroll(c);
        return CB_OKAY;
    case CB_GETDROPPEDWIDTH: {
        RECT r;
        GetWindowRect(hwnd, &r);
        return std::max<LONG>(c.droppedWidth, r.right - r.left);
    }
    case CB_SETDROPPEDWIDTH:
        c.droppedWidth = static_cast<int>(wParam);
        return c.droppedWidth;
    case CB_SETMINVISIBLE:
        if (static_cast<int>(wParam) <= 0)
            return 0;
        c.minVisible = static_cast<int>(wParam);
        return 1;
    case CB_GETMINVISIBLE:
        return c.minVisible;
    case CB_LIMITTEXT:
        c.limit = static_cast<size_t>(wParam);
        return 1;
    case CB_GETEDITSEL: {
        const DWORD a = static_cast<DWORD>(std::min(c.selStart, c.selEnd));
        const DWORD b = static_cast<DWORD>(std::max(c.selStart, c.selEnd));
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = a;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = b;
        // The packed result holds only 16 bits for each offset; the two pointers receive the full
        // values.
        return MAKELRESULT(static_cast<int>(a), static_cast<int>(b));
    }
    case CB_SETEDITSEL: {
        if (!Editable(c))
            return CB_ERR;
        const int n = static_cast<int>(c.text.size());
        // Read as signed 16-bit values, so FFFF becomes -1 and stands for the end of the text: 0
        // and -1 select everything.
        const int a = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
        const int b = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        c.selStart = a < 0 ? n : std::min(a, n);
        c.selEnd = b < 0 ? n : std::min(b, n);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case CB_GETCOMBOBOXINFO: {
        auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
        // The caller has to fill in cbSize beforehand; any other size is refused before the
        // structure is written.
        if (!info || info->cbSize != sizeof(COMBOBOXINFO))
            return 0;
        info->rcItem = ItemRect(c);
        info->rcButton = ButtonRect(c);
        info->stateButton =
            Simple(c) ? STATE_SYSTEM_INVISIBLE : (c.buttonDown ? STATE_SYSTEM_PRESSED : 0);
        info->hwndCombo = hwnd;
        info->hwndItem = hwnd;
        info->hwndList = c.list;
        return 1;
    }
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ComboLBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Combo* p = ComboOfList(hwnd);
    // Until the combo box has set the property and stored this handle, during the list's creation,
    // messages get the default handling.
    if (!p || p->list != hwnd)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Combo& c = *p;
    const bool simple = Simple(c);
    switch (msg) {
    case WM_MOUSEACTIVATE:
        // A press must not take the activation from the combo box's window: losing the focus would
        // close the list before the release could choose an item.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(hwnd, &ps)) {
            if (c.redraw)
                PaintList(c, dc);
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    case WM_VSCROLL: {
        const int rows = ListRows(c);
        int top = c.listTop;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= rows;
            break;
        case SB_PAGEDOWN:
            top += rows;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            // The position comes from the scroll bar because the message itself carries only 16
            // bits of it.
            GetScrollInfo(hwnd, SB_VERT, &si);
            top = si.nTrackPos;
            break;
        }
        default:
            return 0;
        }
        c.listTop = top;
        UpdateListScroll(c);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Three rows per full notch, upwards for a positive delta. Multiplying before dividing
        // lets smaller steps count: a delta of 40 still moves one row.
        c.listTop -= GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        UpdateListScroll(c);
        return 0;
    case WM_MOUSEMOVE: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (simple)
            return 0;
        const int i = ListHit(c, pt);
        // When the pointer leaves the items the last highlight stays, so the keys can continue
        // from it.
        if (i >= 0) {
            c.pointerInList = true;
            if (i != c.listSel) {
                c.listSel = i;
                InvalidateRect(hwnd, nullptr, 1);
            }
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (simple) {
            // The focus belongs to the combo window, which handles the keys for both. Here the
            // press itself chooses, without waiting for the release.
            SetFocus(c.hwnd);
            const int i = ListHit(c, pt);
            if (i >= 0) {
                UserChoose(c, i);
                if (msg == WM_LBUTTONDBLCLK)
                    Notify(c, CBN_DBLCLK);
            }
            return 0;
        }
        const RECT client = Client(hwnd);
        if (PtInRect(&client, pt)) {
            c.pressInList = true;
            const int i = ListHit(c, pt);
            // Only highlights; the choice is made on release, so the user can still drag to
            // another row.
            if (i >= 0)
                c.listSel = i;
            InvalidateRect(hwnd, nullptr, 1);
            return 0;
        }
        POINT screen = pt;
        ClientToScreen(hwnd, &screen);
        RECT wr;
        GetWindowRect(hwnd, &wr);
        if (PtInRect(&wr, screen)) {
            // On the list's own scroll bar: it tracks the press, then the list has the
            // pointer again.
            c.trackingBar = true;
            DefWindowProc(hwnd, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(screen.x, screen.y));
            c.trackingBar = false;
            // Tracking the bar takes the capture away. It is claimed again only if the list is
            // still open, since a hidden list must not hold the mouse.
            if (c.dropped)
                SetCapture(hwnd);
            return 0;
        }
        // Anywhere else the list closes, and the press goes no further.
        CloseUp(c, false);
        return 0;
    }
    case WM_LBUTTONUP: {
        if (simple)
            return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int i = ListHit(c, pt);
        const bool fromCombo = c.pressFromCombo;
        c.pressFromCombo = false;
        if (c.buttonDown) {
            c.buttonDown = false;
            InvalidateRect(c.hwnd, nullptr, 1);
        }
        // A release over an item counts if the press began in the list, or if the press that
        // opened it was dragged onto an item. A plain click on the button therefore leaves the
        // list open.
        if ((c.pressInList || (fromCombo && c.pointerInList)) && i >= 0) {
            c.listSel = i;
            CloseUp(c, true);
            return 0;
        }
        c.pressInList = false;
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Without the capture the list would no longer notice presses elsewhere, so losing it to
        // another window cancels the choice.
        if (!simple && c.dropped && !c.trackingBar && reinterpret_cast<HWND>(lParam) != hwnd)
            CloseUp(c, false);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace win
