/*
 * Runs a tree view window class: TreeViewWndProc turns messages into changes to the one Tree kept
 * for each window, and reports to the parent through notifications. Nodes form the hierarchy,
 * while a flat list of the rows that show is rebuilt by Layout when marked dirty and drives
 * painting, hit testing, keyboard movement and scrolling. Structural edits end in Changed, which
 * marks that list stale and, unless redraw is off, refreshes the scroll bars and repaints. A
 * notification runs the parent's code in mid-operation, and that code may call back in and delete
 * items, so node pointers are looked up again after several of the sends.
 */
#include "platform/controls/systreeview.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_set>
#include <vector>

namespace win {

namespace {

// The state is stored and looked up under this one name, so WM_NCCREATE and Get have to use the
// same constant.
constexpr const char* kStateProp = "SysTreeView32.State";

// One item. Its address doubles as the HTREEITEM given to callers, so a node must stay where it
// was allocated for its whole life.
struct Node {
    Node* parent = nullptr;
    std::vector<Node*> kids;
    std::string text;
    bool textCallback = false;
    int image = 0;
    int selImage = 0;
    int children = 0; // cChildren: 0, 1 or I_CHILDRENCALLBACK; kids count as well
    UINT state = 0;
    LPARAM lParam = 0;
    int width = -1; // of the text, measured when first needed
};

// Everything one window remembers. It owns the nodes below root; the font and image list are only
// borrowed handles and are not freed here.
struct Tree {
    HWND hwnd = nullptr;
    // A hidden parent for the top-level items, so they have siblings and a parent like the others.
    // It is the one node whose own parent is null, which is how the upward walks know where to
    // stop.
    Node root;
    // The nodes now in the tree, without root. Handles are checked against it, and its size is the
    // item count.
    std::unordered_set<Node*> alive;
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    COLORREF bk = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    int indent = 19;
    int rowH = 17;
    // True once TVM_SETITEMHEIGHT has given a height; font and image list changes then leave rowH
    // alone.
    bool customRowH = false;
    Node* selected = nullptr;
    Node* dropHilite = nullptr;
    // Index into visible of the first row shown, whereas scrollX below counts pixels.
    int top = 0;
    int scrollX = 0;
    // The items that show, in order: each expanded item's children follow it.
    std::vector<Node*> visible;
    // While this is set, visible may hold pointers to deleted nodes, so Layout has to run before
    // its elements are used.
    bool layoutDirty = true;
    // While false, changes only mark the layout dirty; the scroll bars and the painting catch up
    // when WM_SETREDRAW turns it on again.
    bool redraw = true;
    bool leftDown = false;
    std::string search;
    DWORD searchTime = 0;

    Tree() = default;
    // Top-level nodes point at this object's own root and the nodes are owned through it, so a
    // copy would have children with the wrong parent and would delete them twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    // Walks with a list of its own instead of recursion, so a deep tree does not use up the call
    // stack. A node's children are put on the list before the node is deleted, since the pointers
    // to them go with it.
    ~Tree() {
        std::vector<Node*> stack(root.kids.begin(), root.kids.end());
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            stack.insert(stack.end(), n->kids.begin(), n->kids.end());
            delete n;
        }
    }
};

Tree* Get(HWND hwnd) {
    return detail::StateOf<Tree>(hwnd, kStateProp);
}

DWORD Style(const Tree& t) {
    return static_cast<DWORD>(GetWindowLong(t.hwnd, GWL_STYLE));
}

HFONT FontOf(const Tree& t) {
    return detail::FontOrDefault(t.font);
}

// TVI_ROOT, null and handles of deleted items all give null, so callers that accept the root must
// test for it themselves. The pointer is looked up in alive before anything reads through it.
Node* FromHandle(Tree& t, HTREEITEM h) {
    if (h == TVI_ROOT || !h)
        return nullptr;
    auto* n = reinterpret_cast<Node*>(h);
    return t.alive.count(n) ? n : nullptr;
}

HTREEITEM ToHandle(Node* n) {
    return reinterpret_cast<HTREEITEM>(n);
}

// The client area starts at 0,0, so right and bottom serve as its width and height throughout.
RECT Client(const Tree& t) {
    RECT r;
    GetClientRect(t.hwnd, &r);
    return r;
}

// Counts the real ancestors: 0 for a top-level item, 1 for its child. The hidden root is left out
// because it has no parent.
int Level(const Node* n) {
    int level = 0;
    for (const Node* p = n->parent; p && p->parent; p = p->parent)
        ++level;
    return level;
}

bool Expanded(const Node* n) {
    return (n->state & TVIS_EXPANDED) != 0;
}

// Whether an item shows an expand button: it has children, or says it will.
bool HasChildren(Tree& t, Node* n) {
    if (!n->kids.empty())
        return true;
    // The parent is asked on each call and the answer is not kept, so painting and hit testing
    // both send this notification.
    if (n->children == I_CHILDRENCALLBACK) {
        NMTVDISPINFO di;
        di.item.mask = TVIF_CHILDREN;
        di.item.hItem = ToHandle(n);
        di.item.lParam = n->lParam;
        detail::SendNotify(t.hwnd, TVN_GETDISPINFO, &di.hdr);
        return di.item.cChildren != 0;
    }
    return n->children != 0;
}

// Gives the item's text, asking the parent each time for callback items. An empty buffer goes out,
// so a parent that leaves it alone yields an empty string.
std::string TextOf(Tree& t, Node* n) {
    if (!n->textCallback)
        return n->text;
    char buf[1024];
    buf[0] = 0;
    NMTVDISPINFO di;
    di.item.mask = TVIF_TEXT;
    di.item.hItem = ToHandle(n);
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    di.item.lParam = n->lParam;
    detail::SendNotify(t.hwnd, TVN_GETDISPINFO, &di.hdr);
    // The parent may fill the buffer or point pszText at a string of its own, so the result is
    // read through pszText and copied before buf goes out of scope.
    return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACK ? std::string(di.item.pszText)
                                                                    : std::string();
}

// Rebuilds the list of showing rows, depth first, if something has marked it stale. Children of a
// collapsed item are skipped along with all that lies below them.
void Layout(Tree& t) {
    if (!t.layoutDirty)
        return;
    t.layoutDirty = false;
    t.visible.clear();
    // Children are pushed last to first so that the first one is popped next. With A expanded over
    // A1 and A2, and B after it, the stack goes from B, A to B, A2, A1 and the rows come out as A,
    // A1, A2, B.
    std::vector<Node*> stack(t.root.kids.rbegin(), t.root.kids.rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        t.visible.push_back(n);
        if (Expanded(n))
            stack.insert(stack.end(), n->kids.rbegin(), n->kids.rend());
    }
}

// Returns -1 for an item hidden in a collapsed branch, and for null. The search is linear in the
// number of showing rows.
int VisibleIndex(Tree& t, Node* n) {
    Layout(t);
    auto it = std::find(t.visible.begin(), t.visible.end(), n);
    return it == t.visible.end() ? -1 : static_cast<int>(it - t.visible.begin());
}

// Counts whole rows only: a client height of 100 with 17-pixel rows gives 5. It can be 0 in a very
// low window, so callers that need a step or a divisor raise it to 1.
int PerPage(const Tree& t) {
    return std::max(0, static_cast<int>(Client(t).bottom) / t.rowH);
}

// Columns of indent before an item's icon: its level, and one more for the buttons at the root.
int IndentColumns(const Tree& t, const Node* n) {
    return Level(n) + ((Style(t) & TVS_LINESATROOT) ? 1 : 0);
}

// The icon's width plus a gap of 3 pixels before the label, or 0 when no icon size is available.
int ImageWidth(const Tree& t) {
    int w = 0, h = 0;
    return ImageList_GetIconSize(t.images, &w, &h) ? w + 3 : 0;
}

int TextWidth(Tree& t, Node* n) {
    // The stored width is used only for text the tree holds itself. Callback text may differ from
    // one call to the next, so it is measured every time.
    if (n->width >= 0 && !n->textCallback)
        return n->width;
    HDC dc = GetDC(t.hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    const std::string s = TextOf(t, n);
    SIZE sz{};
    GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    // The old font goes back before the DC is released, so the DC is not returned with the tree's
    // font still selected.
    SelectObject(dc, old);
    ReleaseDC(t.hwnd, dc);
    n->width = sz.cx;
    return n->width;
}

// Where the parts of one row lie, in client coordinates with both scroll positions already taken
// off. Paint and HitTest share it, which keeps clicks in step with what is drawn.
struct Geometry {
    RECT row{};
    int buttonX = -1; // the centre of the button column, or -1 for none
    RECT icon{};
    RECT label{};
};

Geometry GeometryOf(Tree& t, Node* n, int index) {
    Geometry g;
    const RECT c = Client(t);
    // Rows are placed relative to the top one: index 5 with top 3 and 17-pixel rows gives y 34.
    // Rows above the window get a negative y.
    const int y = (index - t.top) * t.rowH;
    g.row = RECT{0, y, c.right, y + t.rowH};
    const int cols = IndentColumns(t, n);
    // With an indent of 19, two columns and no sideways scroll, the icon starts at 2 * 19 + 2 = 40
    // and the button is centred at 19 + 9 + 2 = 30, the middle of the last column.
    const int x0 = cols * t.indent - t.scrollX + 2;
    if (cols > 0)
        g.buttonX = (cols - 1) * t.indent + t.indent / 2 - t.scrollX + 2;
    g.icon = RECT{x0, y, x0 + ImageWidth(t), y + t.rowH};
    g.label = RECT{g.icon.right, y, g.icon.right + TextWidth(t, n) + 4, y + t.rowH};
    return g;
}

// The right edge of the widest showing row, as if scrolled fully left. The sum has to match the
// one in GeometryOf, or the horizontal range would cut labels off or leave a gap.
int ContentWidth(Tree& t) {
    Layout(t);
    int w = 0;
    for (Node* n : t.visible)
        w = std::max(w, IndentColumns(t, n) * t.indent + 2 + ImageWidth(t) + TextWidth(t, n) + 4);
    return w;
}

// Fits both scroll positions and ranges to the present rows and window size. It does nothing while
// redraw is off.
void UpdateScrollBars(Tree& t) {
    if (!t.redraw)
        return;
    Layout(t);
    // Showing or hiding one bar changes the client area, which can make the other bar needed or
    // not. The sums are repeated until the size holds still, with three rounds as the limit so
    // that two bars cannot keep switching each other.
    for (int round = 0; round < 3; ++round) {
        const int n = static_cast<int>(t.visible.size());
        const int page = PerPage(t);
        // The last page stays full: 20 rows at 5 to a page allow a top of at most 15. Taking the
        // page as at least 1 keeps top a valid index when not even one row fits.
        t.top = std::clamp(t.top, 0, std::max(0, n - std::max(page, 1)));
        SCROLLINFO v;
        v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range is inclusive, so n rows end at n - 1; when the page covers the whole range the
        // system hides the bar.
        v.nMax = n - 1;
        v.nPage = static_cast<UINT>(page);
        v.nPos = t.top;
        SetScrollInfo(t.hwnd, SB_VERT, &v, 1);
        const int width = ContentWidth(t);
        const RECT c = Client(t);
        t.scrollX = std::clamp(t.scrollX, 0, std::max<int>(0, width - c.right));
        SCROLLINFO h;
        h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        h.nMax = width - 1;
        h.nPage = static_cast<UINT>(std::max<LONG>(0, c.right));
        h.nPos = t.scrollX;
        SetScrollInfo(t.hwnd, SB_HORZ, &h, 1);
        const RECT after = Client(t);
        if (after.right == c.right && after.bottom == c.bottom && PerPage(t) == page)
            break;
    }
}

// To be called after a change to the items, their order, the row height or the window size. With
// redraw off it only leaves the dirty mark for later.
void Changed(Tree& t) {
    t.layoutDirty = true;
    if (t.redraw) {
        UpdateScrollBars(t);
        InvalidateRect(t.hwnd, nullptr, 1);
    }
}

// Scrolls to a row after clamping, so callers may pass positions beyond either end. Only the thumb
// moves here; the range is the business of UpdateScrollBars.
void SetTop(Tree& t, int top) {
    Layout(t);
    top = std::clamp(top, 0,
                     std::max(0, static_cast<int>(t.visible.size()) - std::max(PerPage(t), 1)));
    if (top == t.top)
        return;
    t.top = top;
    SetScrollPos(t.hwnd, SB_VERT, top, 1);
    InvalidateRect(t.hwnd, nullptr, 1);
}

// The sideways counterpart of SetTop, in pixels. Finding the limit measures the showing rows, with
// a request to the parent for each callback text.
void SetScrollX(Tree& t, int x) {
    x = std::clamp(x, 0, std::max<int>(0, ContentWidth(t) - Client(t).right));
    if (x == t.scrollX)
        return;
    t.scrollX = x;
    SetScrollPos(t.hwnd, SB_HORZ, x, 1);
    InvalidateRect(t.hwnd, nullptr, 1);
}

// Takes a snapshot for a notification. The state is copied at the time of the call, so a later
// change of flags needs a new snapshot.
TVITEM ItemOf(Node* n) {
    TVITEM it;
    if (!n)
        return it;
    it.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    it.hItem = ToHandle(n);
    it.state = n->state;
    it.lParam = n->lParam;
    return it;
}

bool Expand(Tree& t, Node* n, UINT code, bool byUser);

// Scrolls an item into view, expanding its parents.
void EnsureVisible(Tree& t, Node* n) {
    if (!n)
        return;
    // Works from the nearest parent outwards, as code and not as the user, so a branch that has
    // been open before opens without asking. A parent that refuses leaves the item hidden, and the
    // index test below then ends the call.
    for (Node* p = n->parent; p && p->parent; p = p->parent)
        if (!Expanded(p))
            Expand(t, p, TVE_EXPAND, false);
    const int i = VisibleIndex(t, n);
    if (i < 0)
        return;
    // The scroll is the shortest that shows the item: with top 0 and 5 rows to a page, item 7
    // gives a top of 7 - 5 + 1 = 3 and becomes the last whole row.
    const int page = std::max(1, PerPage(t));
    if (i < t.top)
        SetTop(t, i);
    else if (i >= t.top + page)
        SetTop(t, i - page + 1);
}

// Moves the selection to n, or clears it when n is null. False means that the parent refused or
// that n was deleted while being asked about.
bool Select(Tree& t, Node* n, UINT cause) {
    // Choosing the selected item again scrolls it into view but sends no notifications.
    if (n == t.selected) {
        EnsureVisible(t, n);
        return true;
    }
    NMTREEVIEW nm;
    nm.action = cause;
    nm.itemOld = ItemOf(t.selected);
    nm.itemNew = ItemOf(n);
    if (detail::SendNotify(t.hwnd, TVN_SELCHANGING, &nm.hdr))
        return false;
    // The parent's handler may have deleted the item it was asked about, so n is looked up before
    // it is touched.
    if (n && !t.alive.count(n))
        return false;
    // Read again after the send, because the handler may also have changed or deleted the old
    // selection.
    Node* old = t.selected && t.alive.count(t.selected) ? t.selected : nullptr;
    if (old)
        old->state &= ~TVIS_SELECTED;
    t.selected = n;
    if (n)
        n->state |= TVIS_SELECTED;
    InvalidateRect(t.hwnd, nullptr, 1);
    EnsureVisible(t, n);
    // Both items are described again, so that TVN_SELCHANGED carries the flags as they are after
    // the move.
    nm.itemOld = ItemOf(old);
    nm.itemNew = ItemOf(n);
    detail::SendNotify(t.hwnd, TVN_SELCHANGED, &nm.hdr);
    return true;
}

// An item is not its own ancestor, so callers that mean the whole branch compare for equality as
// well. A null n gives false.
bool IsAncestor(const Node* a, const Node* n) {
    for (const Node* p = n ? n->parent : nullptr; p; p = p->parent)
        if (p == a)
            return true;
    return false;
}

void DeleteSubtree(Tree& t, Node* n);

// Opens or closes an item, or does whichever applies for TVE_TOGGLE. True also covers an item
// already in the state asked for; false means null, a refusal, or an item deleted by the parent's
// handler.
bool Expand(Tree& t, Node* n, UINT code, bool byUser) {
    if (!n)
        return false;
    // The reset flag is read before the mask strips it, as only the low two bits hold the action
    // itself.
    const bool reset = (code & TVE_COLLAPSERESET) != 0;
    code &= 0x3;
    if (code == TVE_TOGGLE)
        code = Expanded(n) ? TVE_COLLAPSE : TVE_EXPAND;
    const bool expand = code == TVE_EXPAND;
    // A reset goes on even if the item is already collapsed, because its children still have to be
    // removed.
    if (expand == Expanded(n) && !reset)
        return true;
    // Asked of the parent each time the user does it, and the first time code does.
    const bool ask = byUser || !(n->state & TVIS_EXPANDEDONCE) || !expand;
    if (ask) {
        NMTREEVIEW nm;
        nm.action = code;
        nm.itemNew = ItemOf(n);
        if (detail::SendNotify(t.hwnd, TVN_ITEMEXPANDING, &nm.hdr))
            return false;
        // Filling or emptying the branch is common in this notification, so the item itself may be
        // gone afterwards.
        if (!t.alive.count(n))
            return false;
    }
    if (expand) {
        // The second flag outlasts a plain collapse, which is what lets code reopen the branch
        // later without the parent being asked.
        n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        n->state &= ~TVIS_EXPANDED;
        // A selection inside the closing branch would be out of sight, so it moves up to the item
        // itself. The result is ignored: the branch closes even if the parent refuses the move.
        if (t.selected && IsAncestor(n, t.selected))
            Select(t, n, TVC_UNKNOWN);
        // With the children gone, clearing the once flag makes the next expansion ask the parent
        // again, which gives it the chance to fill the branch anew.
        if (reset) {
            while (!n->kids.empty())
                DeleteSubtree(t, n->kids.back());
            n->state &= ~TVIS_EXPANDEDONCE;
        }
    }
    Changed(t);
    if (ask) {
        NMTREEVIEW nm;
        nm.action = code;
        nm.itemNew = ItemOf(n);
        detail::SendNotify(t.hwnd, TVN_ITEMEXPANDED, &nm.hdr);
    }
    return true;
}

// Removes an item and its children, children first, each with TVN_DELETEITEM.
void DeleteSubtree(Tree& t, Node* n) {
    if (!n || !t.alive.count(n))
        return;
    // Each call takes the last child out of this same vector, so the loop tests for empty instead
    // of iterating, and no other elements have to shift.
    while (!n->kids.empty())
        DeleteSubtree(t, n->kids.back());
    NMTREEVIEW nm;
    nm.itemOld = ItemOf(n);
    detail::SendNotify(t.hwnd, TVN_DELETEITEM, &nm.hdr);
    // The handler may have deleted this item through a call of its own; going on would erase and
    // free it a second time.
    if (!t.alive.count(n))
        return;
    auto& sibs = n->parent->kids;
    sibs.erase(std::find(sibs.begin(), sibs.end(), n));
    if (t.dropHilite == n)
        t.dropHilite = nullptr;
    if (t.selected == n)
        t.selected = nullptr;
    t.alive.erase(n);
    delete n;
    // The list of rows still holds the freed pointer. Callers follow up with Changed, so that a
    // large branch causes one refresh and not one for each item.
    t.layoutDirty = true;
}

// When the selection goes with the item, the item's next sibling (else the one before, else its
// parent) is selected instead, once the whole branch is gone.
void DeleteNode(Tree& t, Node* n) {
    if (!n || !t.alive.count(n))
        return;
    // Picked before the deletion, while the item still has its place among its siblings.
    Node* next = nullptr;
    if (t.selected && (t.selected == n || IsAncestor(n, t.selected))) {
        const auto& sibs = n->parent->kids;
        const auto at = std::find(sibs.begin(), sibs.end(), n);
        if (at + 1 != sibs.end())
            next = *(at + 1);
        else if (at != sibs.begin())
            next = *(at - 1);
        else if (n->parent != &t.root)
            next = n->parent;
    }
    DeleteSubtree(t, n);
    // Notifications sent during the deletion may have removed the chosen item or made another
    // selection, and in either case nothing is selected here.
    if (next && t.alive.count(next) && !t.selected)
        Select(t, next, TVC_UNKNOWN);
}

// Adds an item and returns its handle, or null if the parent handle is unknown. A null parent
// means the top level, and an unknown or null position means the end.
HTREEITEM Insert(Tree& t, const TVINSERTSTRUCT& in) {
    Node* parent = in.hParent == TVI_ROOT || !in.hParent ? &t.root : FromHandle(t, in.hParent);
    if (!parent)
        return nullptr;
    auto* n = new Node;
    n->parent = parent;
    const TVITEM& it = in.item;
    if (it.mask & TVIF_TEXT) {
        if (it.pszText == LPSTR_TEXTCALLBACK)
            n->textCallback = true;
        else if (it.pszText)
            n->text = it.pszText;
    }
    if (it.mask & TVIF_IMAGE)
        n->image = it.iImage;
    if (it.mask & TVIF_SELECTEDIMAGE)
        n->selImage = it.iSelectedImage;
    if (it.mask & TVIF_CHILDREN)
        n->children = it.cChildren;
    if (it.mask & TVIF_PARAM)
        n->lParam = it.lParam;
    // Selected and expanded are dropped because those two flags change only in Select and Expand,
    // which also keep t.selected and the rows in step with them.
    if (it.mask & TVIF_STATE)
        n->state = it.state & it.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
    auto& sibs = parent->kids;
    size_t at = sibs.size();
    if (in.hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in.hInsertAfter == TVI_SORT) {
        const std::string key = TextOf(t, n);
        // Stops at the first sibling that sorts after the new text, so equal texts keep the order
        // of arrival: adding "B" to a, b, c compares with all three and lands at index 2. The
        // result is only in order if the siblings already were.
        at = 0;
        while (at < sibs.size() && strcasecmp(TextOf(t, sibs[at]).c_str(), key.c_str()) <= 0)
            ++at;
    } else if (in.hInsertAfter != TVI_LAST && in.hInsertAfter) {
        // A handle from another branch, or an unknown one, is not found among the siblings and
        // leaves the position at the end.
        Node* after = FromHandle(t, in.hInsertAfter);
        const auto f = std::find(sibs.begin(), sibs.end(), after);
        if (f != sibs.end())
            at = static_cast<size_t>(f - sibs.begin()) + 1;
    }
    sibs.insert(sibs.begin() + static_cast<long>(at), n);
    t.alive.insert(n);
    // Under a collapsed parent the rows do not change, so the cost of a new layout and new scroll
    // bars is avoided.
    if (parent == &t.root || Expanded(parent)) {
        Changed(t);
    } else if (t.redraw) {
        // A collapsed parent's button may have to show.
        InvalidateRect(t.hwnd, nullptr, 1);
    }
    return ToHandle(n);
}

// Painting.

void DottedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color) {
    // Equal x means a vertical line, otherwise it is horizontal; the far end is not drawn.
    if (x0 == x1) {
        // Dots go only where x + y is even, so pieces drawn row by row join up. At x 11, a piece
        // from y 17 begins at 17 and ends at 33, and the next one, from 34, begins at 35.
        for (int y = y0 + ((x0 + y0) & 1); y < y1; y += 2)
            SetPixel(hdc, x0, y, color);
    } else {
        for (int x = x0 + ((x0 + y0) & 1); x < x1; x += 2)
            SetPixel(hdc, x, y0, color);
    }
}

void DrawButton(HDC hdc, int cx, int cy, bool expanded) {
    // The right and bottom edges are exclusive, so this is a 9 by 9 box with cx, cy as its middle
    // pixel. The two strokes below are 5 pixels long around the same point.
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    detail::FillSolid(hdc, box, GetSysColor(COLOR_WINDOW));
    FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
    HBRUSH ink = GetSysColorBrush(COLOR_WINDOWTEXT);
    RECT minus{cx - 2, cy, cx + 3, cy + 1};
    FillRect(hdc, &minus, ink);
    if (!expanded) {
        RECT plus{cx, cy - 2, cx + 1, cy + 3};
        FillRect(hdc, &plus, ink);
    }
}

// Draws the rows that touch the update rectangle. It fills the background itself, because
// WM_ERASEBKGND leaves that undone.
void Paint(Tree& t, HDC hdc, const RECT& update) {
    Layout(t);
    const DWORD style = Style(t);
    const bool focused = GetFocus() == t.hwnd;
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(t));
    SetBkMode(hdc, TRANSPARENT);
    detail::FillSolid(hdc, update, t.bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : t.bk);
    const COLORREF lineColor = GetSysColor(COLOR_GRAYTEXT);
    // With top 3 and 17-pixel rows, an update starting at y 40 begins with row 3 + 2 = 5.
    const int first = std::max(0, t.top + static_cast<int>(update.top) / t.rowH);
    // The bottom edge is exclusive, hence the 1 taken off: an update ending at 51 stops at the
    // third row of the window and does not draw a fourth.
    const int last = std::min(static_cast<int>(t.visible.size()) - 1,
                              t.top + (static_cast<int>(update.bottom) - 1) / t.rowH);
    int imgW = 0, imgH = 0;
    ImageList_GetIconSize(t.images, &imgW, &imgH);
    for (int i = first; i <= last; ++i) {
        Node* n = t.visible[static_cast<size_t>(i)];
        const Geometry g = GeometryOf(t, n, i);
        const int cy = (g.row.top + g.row.bottom) / 2;
        if (style & TVS_HASLINES) {
            // The lines of the item's own column and of each ancestor that has more below.
            const int cols = IndentColumns(t, n);
            if (g.buttonX >= 0) {
                const auto& sibs = n->parent->kids;
                const bool lastChild = sibs.back() == n;
                const bool firstAtRoot = n->parent == &t.root && sibs.front() == n;
                // The line starts at the middle for the very first item and stops at the middle
                // for a last child, so no stub points at a sibling that is not there.
                DottedLine(hdc, g.buttonX, firstAtRoot ? cy : g.row.top, g.buttonX,
                           lastChild ? cy + 1 : g.row.bottom, lineColor);
                DottedLine(hdc, g.buttonX, cy, g.icon.left - 1, cy, lineColor);
            }
            // The item's own column is cols - 1, so its parent's is cols - 2, and each step up
            // moves one column left. Without TVS_LINESATROOT the count falls below 0 before the
            // top-level items, which have no column.
            int col = cols - 2;
            for (Node* a = n->parent; a && a->parent && col >= 0; a = a->parent, --col) {
                const auto& sibs = a->parent->kids;
                if (sibs.back() != a) {
                    const int x = col * t.indent + t.indent / 2 - t.scrollX + 2;
                    DottedLine(hdc, x, g.row.top, x, g.row.bottom, lineColor);
                }
            }
        }
        if ((style & TVS_HASBUTTONS) && g.buttonX >= 0 && HasChildren(t, n))
            DrawButton(hdc, g.buttonX, cy, Expanded(n));
        if (t.images) {
            const bool sel = n == t.selected;
            ImageList_Draw(t.images, sel ? n->selImage : n->image, hdc, g.icon.left,
                           g.icon.top + (t.rowH - imgH) / 2);
        }
        // A selection in an unfocused window shows only with TVS_SHOWSELALWAYS, and then in the
        // button colour; a drop target is highlighted whatever the focus.
        const bool highlighted =
            (n == t.selected && (focused || (style & TVS_SHOWSELALWAYS))) || n == t.dropHilite;
        RECT label = g.label;
        if (highlighted) {
            detail::FillSolid(
                hdc, label,
                GetSysColor(focused || n == t.dropHilite ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(hdc, GetSysColor(focused || n == t.dropHilite ? COLOR_HIGHLIGHTTEXT
                                                                       : COLOR_BTNTEXT));
        } else {
            SetTextColor(hdc, t.text == CLR_DEFAULT ? GetSysColor(COLOR_WINDOWTEXT) : t.text);
        }
        RECT tr{label.left + 2, label.top, label.right, label.bottom};
        const std::string s = TextOf(t, n);
        DrawText(hdc, s.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (n == t.selected && focused)
            DrawFocusRect(hdc, &label);
    }
    // The caller's DC must not keep the tree's font after painting.
    SelectObject(hdc, oldFont);
}

// The result of a hit test. A null node goes with a point outside the client area or below the
// last row.
struct Hit {
    Node* node = nullptr;
    UINT flags = TVHT_NOWHERE;
};

// Finds the row and the part of it under a point in client coordinates. The outside tests come
// first, above and below before left and right, so a point beyond a corner reports the vertical
// side.
Hit HitTest(Tree& t, POINT pt) {
    Hit h;
    const RECT c = Client(t);
    if (pt.y < 0) {
        h.flags = TVHT_ABOVE;
        return h;
    }
    if (pt.y >= c.bottom) {
        h.flags = TVHT_BELOW;
        return h;
    }
    if (pt.x < 0) {
        h.flags = TVHT_TOLEFT;
        return h;
    }
    if (pt.x >= c.right) {
        h.flags = TVHT_TORIGHT;
        return h;
    }
    Layout(t);
    // The inverse of the row placement in GeometryOf: y 40 with top 3 and 17-pixel rows is row 5.
    const int i = t.top + pt.y / t.rowH;
    if (i < 0 || i >= static_cast<int>(t.visible.size()))
        return h;
    Node* n = t.visible[static_cast<size_t>(i)];
    const Geometry g = GeometryOf(t, n, i);
    h.node = n;
    // The button answers over most of its column and not just its box: centred at 11 with an
    // indent of 19, it takes x from 2 to 19. An item without children counts as indent there.
    if (g.buttonX >= 0 && pt.x >= g.buttonX - t.indent / 2 && pt.x < g.buttonX + t.indent / 2 &&
        (Style(t) & TVS_HASBUTTONS) && HasChildren(t, n))
        h.flags = TVHT_ONITEMBUTTON;
    else if (pt.x < g.icon.left)
        h.flags = TVHT_ONITEMINDENT;
    else if (pt.x < g.icon.right)
        h.flags = TVHT_ONITEMICON;
    else if (pt.x < g.label.right)
        h.flags = TVHT_ONITEMLABEL;
    else
        h.flags = TVHT_ONITEMRIGHT;
    return h;
}

void KeyDown(Tree& t, WPARAM vk) {
    NMTVKEYDOWN kd;
    kd.wVKey = static_cast<WORD>(vk);
    // The parent hears of the key before the tree acts on it. The rows and the selection are read
    // only afterwards, since the handler may change both.
    detail::SendNotify(t.hwnd, TVN_KEYDOWN, &kd.hdr);
    Layout(t);
    const int n = static_cast<int>(t.visible.size());
    if (n == 0)
        return;
    // With no selection this is -1: up and down then go to the first row, and page down lands one
    // row short of a full step.
    const int cur = t.selected ? VisibleIndex(t, t.selected) : -1;
    // One row less than a page, so that a row from the old page stays in sight: with 10 rows
    // showing, page down from row 4 goes to 13.
    const int page = std::max(1, PerPage(t) - 1);
    int to = -1;
    switch (vk) {
    case VK_UP:
        to = cur < 0 ? 0 : std::max(0, cur - 1);
        break;
    case VK_DOWN:
        to = cur < 0 ? 0 : std::min(n - 1, cur + 1);
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = n - 1;
        break;
    case VK_PRIOR:
        to = std::max(0, cur - page);
        break;
    case VK_NEXT:
        to = std::min(n - 1, cur + page);
        break;
    case VK_LEFT:
        if (!t.selected)
            return;
        // Left first closes an open item and only on the next press moves to its parent; at the
        // top level it stops.
        if (Expanded(t.selected))
            Expand(t, t.selected, TVE_COLLAPSE, true);
        else if (t.selected->parent != &t.root)
            Select(t, t.selected->parent, TVC_BYKEYBOARD);
        return;
    case VK_RIGHT:
        if (!t.selected)
            return;
        // Right opens a closed item, and on an open one goes to the first child. HasChildren lets
        // an item that only claims children ask the parent to supply them.
        if (!Expanded(t.selected)) {
            if (HasChildren(t, t.selected))
                Expand(t, t.selected, TVE_EXPAND, true);
        } else if (!t.selected->kids.empty()) {
            Select(t, t.selected->kids.front(), TVC_BYKEYBOARD);
        }
        return;
    case VK_ADD:
        if (t.selected)
            Expand(t, t.selected, TVE_EXPAND, true);
        return;
    case VK_SUBTRACT:
        if (t.selected)
            Expand(t, t.selected, TVE_COLLAPSE, true);
        return;
    case VK_RETURN: {
        detail::SendNotify(t.hwnd, NM_RETURN);
        return;
    }
    default:
        return;
    }
    Layout(t);
    if (to >= 0 && to < static_cast<int>(t.visible.size()))
        Select(t, t.visible[static_cast<size_t>(to)], TVC_BYKEYBOARD);
}

// Selects the next row whose text begins with the characters typed so far, ignoring case. Only
// printable ASCII takes part, so control characters such as Enter do not disturb the search.
void TypeAhead(Tree& t, char32_t ch) {
    if (ch < 0x20 || ch >= 0x7F)
        return;
    const DWORD now = GetMessageTime();
    // A pause of more than a second starts a new search. Unsigned subtraction keeps this right
    // when the message time wraps round to 0.
    if (now - t.searchTime > 1000)
        t.search.clear();
    t.searchTime = now;
    t.search += static_cast<char>(ch);
    Layout(t);
    const int n = static_cast<int>(t.visible.size());
    if (n == 0)
        return;
    const int cur = t.selected ? VisibleIndex(t, t.selected) : -1;
    // A first character looks beyond the selected row, so typing it again after a pause steps on
    // to the next match. Further characters start at the selected row, which may still match the
    // longer text. The modulo below wraps the search past the end.
    const int start = t.search.size() == 1 ? cur + 1 : std::max(cur, 0);
    for (int k = 0; k < n; ++k) {
        Node* node = t.visible[static_cast<size_t>((start + k) % n)];
        if (strncasecmp(TextOf(t, node).c_str(), t.search.c_str(), t.search.size()) == 0) {
            Select(t, node, TVC_BYKEYBOARD);
            return;
        }
    }
}

void Scroll(Tree& t, int bar, WORD code) {
    if (bar == SB_VERT) {
        const int rows = static_cast<int>(t.visible.size());
        // An empty result means there is nowhere to scroll to. SetTop and SetScrollX clamp
        // whatever does come back.
        if (const auto to =
                detail::ScrollRequest(t.hwnd, bar, code, t.top, 1, std::max(1, PerPage(t)), rows))
            SetTop(t, *to);
        return;
    }
    // Sideways the tree has no ends to go to.
    if (const auto to = detail::ScrollRequest(t.hwnd, bar, code, t.scrollX, t.indent,
                                              Client(t).right, std::nullopt))
        SetScrollX(t, *to);
}

// Orders one item's children, and with recurse those of each level below. Equal items keep their
// order. The showing rows are not updated here, so the caller follows with Changed.
void SortChildren(Tree& t, Node* parent, bool recurse, PFNTVCOMPARE fn, LPARAM data) {
    auto& kids = parent->kids;
    // A callback compares the lParam values alone and never sees the texts.
    if (fn)
        std::stable_sort(kids.begin(), kids.end(),
                         [&](Node* a, Node* b) { return fn(a->lParam, b->lParam, data) < 0; });
    else
        std::stable_sort(kids.begin(), kids.end(), [&](Node* a, Node* b) {
            // Callback texts are fetched from the parent for every comparison, so the parent's
            // answers have to stay the same during the sort.
            return strcasecmp(TextOf(t, a).c_str(), TextOf(t, b).c_str()) < 0;
        });
    if (recurse)
        for (Node* k : kids)
            SortChildren(t, k, true, fn, data);
}

} // namespace

// Registers the class on the first call and returns the stored atom after that. A failed attempt
// leaves 0, so the next call tries again.
ATOM RegisterTreeViewClass() {
    static ATOM atom = 0;
    if (atom)
        return atom;
    WNDCLASSEX wc;
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = TreeViewWndProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_TREEVIEW;
    atom = RegisterClassEx(&wc);
    return atom;
}

LRESULT TreeViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // Returning 0 here makes the creation of the window fail, so none exists without its
        // state.
        if (!detail::CreateState<Tree>(hwnd, kStateProp))
            return 0;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Tree* p = Get(hwnd);
    // Messages can arrive before WM_NCCREATE; with no state yet, they get the default handling.
    if (!p)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Tree& t = *p;
    switch (msg) {
    case WM_CREATE:
        t.rowH = FontOf(t)->Metrics().tmHeight + 3;
        UpdateScrollBars(t);
        return 0;
    case WM_SETFONT:
        t.font = reinterpret_cast<HFONT>(wParam);
        // A row has to hold the taller of text and icon: a 13-pixel font needs 16, a 16-pixel icon
        // needs 17, so the row becomes 17.
        if (!t.customRowH) {
            int w = 0, h = 0;
            ImageList_GetIconSize(t.images, &w, &h);
            t.rowH = std::max(FontOf(t)->Metrics().tmHeight + 3, h + 1);
        }
        // The stored widths were measured in the old font. They are cleared before Changed, which
        // needs them for the horizontal range.
        for (Node* n : t.alive)
            n->width = -1;
        Changed(t);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t.font);
    case WM_SIZE:
    case WM_STYLECHANGED:
        // Both messages can affect the layout: the size sets how many rows fit, and
        // TVS_LINESATROOT shifts the rows by a column.
        Changed(t);
        return 0;
    case WM_SETREDRAW:
        // Only the painting stops: the window's visibility stays as it is.
        t.redraw = wParam != 0;
        if (t.redraw) {
            t.layoutDirty = true;
            UpdateScrollBars(t);
            // RDW_FRAME includes the scroll bars, which lie outside the client area.
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        }
        return 0;
    case WM_ERASEBKGND:
        // Claims the erasing as done, which avoids the flicker of filling the background twice.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        // A DC passed in wParam is painted in full, without BeginPaint.
        if (msg == WM_PRINTCLIENT || wParam) {
            Paint(t, reinterpret_cast<HDC>(wParam), Client(t));
        } else {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                // BeginPaint and EndPaint run even with redraw off, because they validate the
                // window; otherwise WM_PAINT would keep coming.
                if (t.redraw)
                    Paint(t, dc, ps.rcPaint);
                EndPaint(hwnd, &ps);
            }
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // The focus rectangle and the highlight colour both depend on the focus.
        InvalidateRect(hwnd, nullptr, 1);
        detail::SendNotify(hwnd, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0x0001 | 0x0080; // DLGC_WANTARROWS | DLGC_WANTCHARS
    case WM_KEYDOWN:
        KeyDown(t, wParam);
        return 0;
    case WM_CHAR:
        TypeAhead(t, static_cast<char32_t>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        t.leftDown = true;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Hit h = HitTest(t, pt);
        if (!h.node)
            return 0;
        // The button only opens or closes; the selection stays where it is. As this comes before
        // the double-click test, two quick clicks toggle twice.
        if (h.flags == TVHT_ONITEMBUTTON) {
            Expand(t, h.node, TVE_TOGGLE, true);
            return 0;
        }
        if (msg == WM_LBUTTONDBLCLK) {
            // A nonzero answer from the parent cancels the toggle. The item is looked up again
            // because the handler may have deleted it.
            if (!detail::SendNotify(hwnd, NM_DBLCLK) && t.alive.count(h.node) &&
                (h.flags & TVHT_ONITEM))
                Expand(t, h.node, TVE_TOGGLE, true);
            return 0;
        }
        // TVHT_ONITEM covers the icon and the label; with TVS_FULLROWSELECT the indent and the
        // space to the right select as well.
        if (h.flags & TVHT_ONITEM || (Style(t) & TVS_FULLROWSELECT))
            Select(t, h.node, TVC_BYMOUSE);
        return 0;
    }
    case WM_LBUTTONUP:
        // NM_CLICK is sent only for a press that began in this window, on an item or not.
        if (t.leftDown) {
            t.leftDown = false;
            detail::SendNotify(hwnd, NM_CLICK);
        }
        return 0;
    case WM_RBUTTONDOWN:
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        return 0;
    case WM_RBUTTONUP: {
        if (detail::SendNotify(hwnd, NM_RCLICK))
            return 0;
        // The default handling of the right button's release produces WM_CONTEXTMENU, so a nonzero
        // answer to NM_RCLICK suppresses the menu.
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_MOUSEWHEEL:
        // One wheel notch is 120, so turning it away from the user scrolls up three rows and a
        // delta of -240 scrolls down six.
        SetTop(t, t.top - GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        Scroll(t, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam));
        return 0;

    case TVM_INSERTITEMA: {
        const auto* in = reinterpret_cast<const TVINSERTSTRUCT*>(lParam);
        return in ? reinterpret_cast<LRESULT>(Insert(t, *in)) : 0;
    }
    case TVM_DELETEITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        // Emptying the tree uses DeleteSubtree directly, so no replacement is selected along the
        // way as DeleteNode would do.
        if (h == TVI_ROOT || !h) {
            while (!t.root.kids.empty())
                DeleteSubtree(t, t.root.kids.back());
            t.top = 0;
            Changed(t);
            return 1;
        }
        Node* n = FromHandle(t, h);
        if (!n)
            return 0;
        DeleteNode(t, n);
        Changed(t);
        return 1;
    }
    case TVM_EXPAND:
        return Expand(t, FromHandle(t, reinterpret_cast<HTREEITEM>(lParam)),
                      static_cast<UINT>(wParam), false)
                   ? 1
                   : 0;
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        HTREEITEM asked = nullptr;
        // On input the start of the rectangle holds the item's handle, which is copied out before
        // the result overwrites it.
        std::memcpy(&asked, static_cast<const void*>(r), sizeof asked);
        Node* n = FromHandle(t, asked);
        const int i = n ? VisibleIndex(t, n) : -1;
        // An item in a collapsed branch has no rectangle. One that is merely scrolled away does,
        // outside the client area.
        if (i < 0)
            return 0;
        const Geometry g = GeometryOf(t, n, i);
        *r = wParam ? g.label : g.row;
        return 1;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(t.alive.size());
    case TVM_GETINDENT:
        return t.indent;
    case TVM_SETINDENT:
        // Smaller or negative values become 8, which keeps the indent usable as a column width and
        // scroll step.
        t.indent = std::max(static_cast<int>(wParam), 8);
        Changed(t);
        return 1;
    case TVM_GETIMAGELIST:
        return static_cast<int>(wParam) == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(t.images) : 0;
    case TVM_SETIMAGELIST: {
        if (static_cast<int>(wParam) != TVSIL_NORMAL)
            return 0;
        // The old list goes back to the caller and is not destroyed here.
        HIMAGELIST old = t.images;
        t.images = reinterpret_cast<HIMAGELIST>(lParam);
        if (!t.customRowH) {
            int w = 0, h = 0;
            ImageList_GetIconSize(t.images, &w, &h);
            t.rowH = std::max(FontOf(t)->Metrics().tmHeight + 3, h + 1);
        }
        Changed(t);
        return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: {
        Node* n = FromHandle(t, reinterpret_cast<HTREEITEM>(lParam));
        Node* out = nullptr;
        switch (static_cast<UINT>(wParam)) {
        case TVGN_ROOT:
            out = t.root.kids.empty() ? nullptr : t.root.kids.front();
            break;
        case TVGN_NEXT:
        case TVGN_PREVIOUS:
            if (n) {
                const auto& sibs = n->parent->kids;
                const auto at = std::find(sibs.begin(), sibs.end(), n);
                if (wParam == TVGN_NEXT && at + 1 != sibs.end())
                    out = *(at + 1);
                else if (wParam == TVGN_PREVIOUS && at != sibs.begin())
                    out = *(at - 1);
            }
            break;
        case TVGN_PARENT:
            out = n && n->parent != &t.root ? n->parent : nullptr;
            break;
        case TVGN_CHILD: {
            // A null handle has no child, but TVI_ROOT gives the first top-level item.
            Node* from =
                n ? n : (reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT ? &t.root : nullptr);
            out = from && !from->kids.empty() ? from->kids.front() : nullptr;
            break;
        }
        case TVGN_FIRSTVISIBLE:
            // This is the row at the top of the window. The other visible codes go by expansion
            // alone, so they also return rows that are scrolled out of view.
            Layout(t);
            out = t.top < static_cast<int>(t.visible.size()) ? t.visible[static_cast<size_t>(t.top)]
                                                             : nullptr;
            break;
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
            const int i = n ? VisibleIndex(t, n) : -1;
            const int j = wParam == TVGN_NEXTVISIBLE ? i + 1 : i - 1;
            // Testing i matters, since a hidden or unknown item gives -1 and its next row would
            // otherwise come out as row 0.
            if (i >= 0 && j >= 0 && j < static_cast<int>(t.visible.size()))
                out = t.visible[static_cast<size_t>(j)];
            break;
        }
        case TVGN_LASTVISIBLE:
            Layout(t);
            out = t.visible.empty() ? nullptr : t.visible.back();
            break;
        case TVGN_CARET:
            out = t.selected;
            break;
        case TVGN_DROPHILITE:
            out = t.dropHilite;
            break;
        default:
            break;
        }
        return reinterpret_cast<LRESULT>(ToHandle(out));
    }
    case TVM_SELECTITEM: {
        auto h = reinterpret_cast<HTREEITEM>(lParam);
        Node* n = FromHandle(t, h);
        // An unknown handle fails here, so that it is not taken for null or TVI_ROOT, both of
        // which clear the selection or the drop target.
        if (h && h != TVI_ROOT && !n)
            return 0;
        switch (static_cast<UINT>(wParam)) {
        case TVGN_CARET:
            return Select(t, n, TVC_UNKNOWN) ? 1 : 0;
        case TVGN_DROPHILITE:
            t.dropHilite = n;
            InvalidateRect(hwnd, nullptr, 1);
            return 1;
        case TVGN_FIRSTVISIBLE:
            if (n) {
                // The parents are opened first, because the item has no row index until then.
                // SetTop still clamps, so an item near the end may not reach the top.
                EnsureVisible(t, n);
                SetTop(t, VisibleIndex(t, n));
            }
            return 1;
        default:
            return 0;
        }
    }
    case TVM_GETITEMA: {
        auto* out = reinterpret_cast<TVITEM*>(lParam);
        Node* n = out ? FromHandle(t, out->hItem) : nullptr;
        if (!n)
            return 0;
        if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0) {
            const std::string s = TextOf(t, n);
            // One byte is kept for the terminator: a cchTextMax of 10 copies at most 9 bytes of a
            // longer text.
            const size_t k = std::min(s.size(), static_cast<size_t>(out->cchTextMax - 1));
            std::memcpy(out->pszText, s.data(), k);
            out->pszText[k] = 0;
        }
        if (out->mask & TVIF_IMAGE)
            out->iImage = n->image;
        if (out->mask & TVIF_SELECTEDIMAGE)
            out->iSelectedImage = n->selImage;
        // Real children override the stored value, which may be I_CHILDRENCALLBACK and is then
        // returned as it is.
        if (out->mask & TVIF_CHILDREN)
            out->cChildren = n->kids.empty() ? n->children : 1;
        if (out->mask & TVIF_PARAM)
            out->lParam = n->lParam;
        if (out->mask & TVIF_STATE)
            out->state = n->state & out->stateMask;
        return 1;
    }
    case TVM_SETITEMA: {
        const auto* in = reinterpret_cast<const TVITEM*>(lParam);
        Node* n = in ? FromHandle(t, in->hItem) : nullptr;
        if (!n)
            return 0;
        if (in->mask & TVIF_TEXT) {
            // A text and a callback exclude each other, so setting one clears the other, and the
            // stored width goes with the old text.
            n->textCallback = in->pszText == LPSTR_TEXTCALLBACK;
            n->text = n->textCallback || !in->pszText ? std::string() : std::string(in->pszText);
            n->width = -1;
        }
        if (in->mask & TVIF_IMAGE)
            n->image = in->iImage;
        if (in->mask & TVIF_SELECTEDIMAGE)
            n->selImage = in->iSelectedImage;
        if (in->mask & TVIF_CHILDREN)
            n->children = in->cChildren;
        if (in->mask & TVIF_PARAM)
            n->lParam = in->lParam;
        if (in->mask & TVIF_STATE) {
            // Only the masked bits change: state 0x1010 with mask 0x10 and a new state of 0
            // becomes 0x1000. Selected and expanded are held back for Expand and Select below.
            const UINT mask = in->stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
            n->state = (n->state & ~mask) | (in->state & mask);
            if (in->stateMask & TVIS_EXPANDED)
                Expand(t, n, (in->state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE, false);
            // Setting the flag selects the item; a request to clear it has no effect here.
            if ((in->stateMask & TVIS_SELECTED) && (in->state & TVIS_SELECTED))
                Select(t, n, TVC_UNKNOWN);
        }
        Changed(t);
        return 1;
    }
    case TVM_GETITEMSTATE: {
        Node* n = FromHandle(t, reinterpret_cast<HTREEITEM>(wParam));
        return n ? static_cast<LRESULT>(n->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETVISIBLECOUNT:
        // The number of whole rows the window can hold, not the number of items.
        return PerPage(t);
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (!ht)
            return 0;
        const Hit h = HitTest(t, ht->pt);
        ht->flags = h.flags;
        ht->hItem = ToHandle(h.node);
        return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_ENSUREVISIBLE:
        EnsureVisible(t, FromHandle(t, reinterpret_cast<HTREEITEM>(lParam)));
        return 1;
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
        Node* parent = nullptr;
        PFNTVCOMPARE fn = nullptr;
        LPARAM data = 0;
        if (msg == TVM_SORTCHILDREN) {
            auto h = reinterpret_cast<HTREEITEM>(lParam);
            parent = h == TVI_ROOT || !h ? &t.root : FromHandle(t, h);
        } else if (const auto* cb = reinterpret_cast<const TVSORTCB*>(lParam)) {
            parent = cb->hParent == TVI_ROOT || !cb->hParent ? &t.root : FromHandle(t, cb->hParent);
            fn = cb->lpfnCompare;
            data = cb->lParam;
        }
        // An unknown parent or a missing TVSORTCB leaves this null, and nothing is sorted.
        if (!parent)
            return 0;
        SortChildren(t, parent, wParam != 0, fn, data);
        Changed(t);
        return 1;
    }
    case TVM_SETITEMHEIGHT: {
        const int old = t.rowH;
        const int h = static_cast<int>(static_cast<intptr_t>(wParam));
        // Zero or less returns to a height taken from the font and lets later font and image list
        // changes size the rows again.
        t.customRowH = h > 0;
        t.rowH = h > 0 ? h : FontOf(t)->Metrics().tmHeight + 3;
        Changed(t);
        return old;
    }
    case TVM_GETITEMHEIGHT:
        return t.rowH;
    case TVM_SETBKCOLOR: {
        const COLORREF old = t.bk;
        // CLR_DEFAULT is stored as it is and turned into the system colour only when painting, so
        // it follows later changes of the system colours.
        t.bk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return static_cast<LRESULT>(old);
    }
    case TVM_GETBKCOLOR:
        return static_cast<LRESULT>(t.bk);
    case TVM_SETTEXTCOLOR: {
        const COLORREF old = t.text;
        t.text = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR:
        return static_cast<LRESULT>(t.text);
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace win
