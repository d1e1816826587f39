/*
 * Keeps two copies of a bar's contents in step: the panel objects are the master copy, and the
 * Status record attached to each window is what gets painted. A change to a panel goes through
 * Changed and the collection's Update to the control's UpdatePanel or UpdatePanels, which send SB_
 * messages; the window procedure stores the values and invalidates the window. Painting then reads
 * the Status record alone, except that an owner-drawn part goes back through the parent to
 * DrawPanel. Until a window exists the setters only store their values, and CreateWnd sends them
 * all.
 */
#include "platform/controls/statusbar.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

using namespace vcl::bars;

constexpr const char* kProp = "StatusBarState";
// Borders: none at the sides, 2 pixels above the parts, 2 between them.
constexpr int kBorderTop = 2;
constexpr int kBetween = 2;

// One part as the window knows it. The flags are the SBT_ bits of the last SB_SETTEXT; data is
// used only by owner-drawn parts and text only by the others. A right edge below 0 means as far as
// the bar allows.
struct Part {
    std::string text;
    WPARAM flags = 0;
    LPARAM data = 0;
    int right = -1;
    std::string tip;
};

// The state of one window. There is at least one part from the start, and SB_SETPARTS refuses
// fewer. The simple part is held apart from the others, so switching modes loses the text of
// neither.
struct Status {
    std::vector<Part> parts{Part{}};
    bool simple = false;
    Part simplePart;
    HFONT font = nullptr;
    int minHeight = 0;
    COLORREF bk = CLR_DEFAULT;
};

Status* Get(HWND hwnd) {
    return detail::StateOf<Status>(hwnd, kProp);
}

int GripSize() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

// The grip shows while the window it sizes can be sized: sizeable and not maximised.
bool GripShown(HWND hwnd) {
    if (!(GetWindowLong(hwnd, GWL_STYLE) & SBARS_SIZEGRIP))
        return false;
    HWND root = GetAncestor(hwnd, GA_ROOT);
    // A bar that is itself the top-level window has nothing above it to size.
    if (!root || root == hwnd)
        return false;
    return (GetWindowLong(root, GWL_STYLE) & WS_THICKFRAME) && !IsZoomed(root);
}

// The grip is a square in the bottom-right corner, reduced when the bar is narrower or lower than
// a scroll bar is wide.
RECT GripRect(HWND hwnd) {
    const RECT c = ClientRectOf(hwnd);
    const int g = std::min({GripSize(), c.right, c.bottom});
    return RECT{c.right - g, c.bottom - g, c.right, c.bottom};
}

// Computes a part's rectangle, or returns false and leaves r alone when there is no such part.
// With a bar 300 wide, a grip of 17 and edges 50, 120 and -1, the limit is 283 and the parts span
// 0 to 50, 52 to 120 and 122 to 283.
bool PartRect(HWND hwnd, const Status& s, int index, RECT* r) {
    const RECT c = ClientRectOf(hwnd);
    const int limit = GripShown(hwnd) ? std::max(0, c.right - GripSize()) : c.right;
    if (s.simple) {
        if (index != 0 && index != static_cast<int>(SB_SIMPLEID))
            return false;
        *r = RECT{0, kBorderTop, limit, c.bottom};
        return true;
    }
    if (index < 0 || index >= static_cast<int>(s.parts.size()))
        return false;
    auto rightOf = [&](int i) {
        const int right = s.parts[static_cast<size_t>(i)].right;
        return right < 0 ? limit : std::min(right, limit);
    };
    // The gap comes out of the part on its right, so a stored edge is exactly where its part ends.
    // The limit and the max below keep a part that no longer fits at zero width instead of a
    // negative one.
    const int left = index == 0 ? 0 : std::min(rightOf(index - 1) + kBetween, limit);
    *r = RECT{left, kBorderTop, std::max(left, rightOf(index)), c.bottom};
    return true;
}

// Draws the border, then either asks the parent for the content or draws the text. Parts squeezed
// to zero width are skipped, so the parent gets no WM_DRAWITEM for them.
void PaintPart(HWND hwnd, HDC dc, const Status& s, const Part& p, int index, const RECT& r) {
    if (r.right <= r.left)
        return;
    if (!(p.flags & SBT_NOBORDERS)) {
        if (p.flags & SBT_POPOUT)
            detail::DrawThinRaised(dc, r);
        else
            detail::DrawThinSunken(dc, r);
    }
    // One pixel on each side stays free for the border, also when the part has none, so the text
    // does not shift with the bevel.
    const RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (p.flags & SBT_OWNERDRAW) {
        DRAWITEMSTRUCT dis;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = inner;
        // The value given to SB_SETTEXT goes back to the parent unchanged; TStatusBar uses it to
        // find the panel.
        dis.itemData = static_cast<ULONG_PTR>(p.data);
        // The clip keeps the parent's drawing inside the part, and restoring the DC also undoes
        // any font, colour or clip the parent selected.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        if (HWND parent = GetParent(hwnd))
            SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
        return;
    }
    // Up to three pieces: left-aligned, centred, right-aligned.
    std::string pieces[3];
    if (p.flags & SBT_NOTABPARSING) {
        pieces[0] = p.text;
    } else {
        size_t k = 0, start = 0;
        // The loop runs one step past the last character so that the end of the text closes the
        // final piece. "\tReady" gives an empty left piece and "Ready" in the centre. Only two
        // tabs split: in "a\tb\tc\td" the third piece is "c\td".
        for (size_t i = 0; i <= p.text.size() && k < 3; ++i)
            if (i == p.text.size() || (p.text[i] == '\t' && k < 2)) {
                pieces[k++] = p.text.substr(start, i - start);
                start = i + 1;
            }
    }
    HGDIOBJ old = SelectObject(dc, detail::FontOrDefault(s.font));
    const RECT text{inner.left + 2, inner.top, inner.right - 2, inner.bottom};
    const UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    Text(dc, pieces[0], text, base | DT_LEFT, c);
    Text(dc, pieces[1], text, base | DT_CENTER, c);
    Text(dc, pieces[2], text, base | DT_RIGHT, c);
    RestoreDC(dc, saved);
    // The font was selected before SaveDC, so RestoreDC leaves it in place and the earlier one has
    // to be put back here.
    SelectObject(dc, old);
}

void PaintGrip(HDC dc, const RECT& g) {
    // Three grooves across the corner: a light line, then two dark ones nearer the corner.
    const int w = g.right, h = g.bottom;
    const int size = g.right - g.left;
    // Each groove takes three diagonals and leaves one free, hence the step of 4. For a grip of 17
    // the base runs 3, 7, 11; 15 is left out because its outermost line would reach the grip's
    // edge.
    for (int base = 3; base + 2 < size; base += 4) {
        for (int k = 0; k < 3; ++k) {
            const int d = base + 2 - k;
            const COLORREF c =
                k == 0 ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW);
            detail::Line(dc, w - 1 - d, h - 1, w, h - 2 - d, c);
        }
    }
}

// Paints the simple part or all the others, never both. The grip comes last, in the space PartRect
// kept free for it.
void Paint(HWND hwnd, WPARAM wParam, Status& s) {
    PaintDC pdc(hwnd, wParam);
    HDC dc = pdc.dc();
    if (!dc)
        return;
    if (s.simple) {
        RECT r;
        PartRect(hwnd, s, SB_SIMPLEID, &r);
        PaintPart(hwnd, dc, s, s.simplePart, static_cast<int>(SB_SIMPLEID), r);
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i) {
            RECT r;
            PartRect(hwnd, s, static_cast<int>(i), &r);
            PaintPart(hwnd, dc, s, s.parts[i], static_cast<int>(i), r);
        }
    }
    if (GripShown(hwnd))
        PaintGrip(dc, GripRect(hwnd));
}

// Finds the part from the low byte of a message's wParam, so the SBT_ flags above it may stay in.
// SB_SIMPLEID reaches the simple part in either mode, which lets its text be set before it is
// shown. Returns null for an index past the last part.
Part* PartAt(Status& s, WPARAM index) {
    if ((index & 0xFF) == SB_SIMPLEID)
        return &s.simplePart;
    if ((index & 0xFF) >= s.parts.size())
        return nullptr;
    return &s.parts[index & 0xFF];
}

} // namespace

LRESULT StatusBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The record has to exist before the lookup below. Messages that arrive ahead of WM_NCCREATE
    // find none and get the default handling.
    if (msg == WM_NCCREATE)
        detail::CreateState<Status>(hwnd, kProp);
    Status* s = Get(hwnd);
    if (!s)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, wParam, *s);
        return 0;
    case WM_ERASEBKGND:
        if (s->bk != CLR_DEFAULT) {
            detail::FillSolid(reinterpret_cast<HDC>(wParam), ClientRectOf(hwnd), s->bk);
            return 1;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_SIZE:
        // The whole bar is redrawn because the limit for the parts and the place of the grip both
        // depend on the client width.
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_NCHITTEST: {
        // The signed macros matter: screen coordinates are negative on a monitor left of or above
        // the primary one.
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(hwnd, &p);
        const RECT g = GripRect(hwnd);
        // Reporting the grip as a window corner is what makes the WM_SETCURSOR and
        // WM_NCLBUTTONDOWN cases below see HTBOTTOMRIGHT.
        if (GripShown(hwnd) && PtInRect(&g, p))
            return HTBOTTOMRIGHT;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_SETCURSOR:
        // Hit-test codes can be negative, so the low word is read as a signed value.
        if (static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))) == HTBOTTOMRIGHT) {
            SetCursor(LoadCursor(nullptr, IDC_SIZENWSE));
            return 1;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        // The grip sizes the top-level window, from its bottom-right corner.
        if (static_cast<LRESULT>(wParam) == HTBOTTOMRIGHT && GripShown(hwnd)) {
            SendMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT,
                        lParam);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);

    case SB_SETTEXTA: {
        Part* p = PartAt(*s, wParam);
        if (!p)
            return 0;
        // The low byte has done its work as the index; the rest are the flags. A wParam of 0x0202
        // sets part 2 with SBT_POPOUT. Flags are replaced, not merged, so each call must pass all
        // that should hold.
        p->flags = wParam & 0xFF00;
        if (p->flags & SBT_OWNERDRAW) {
            p->data = lParam;
            p->text.clear();
        } else {
            p->data = 0;
            // The text is copied, so the sender's buffer need only last for the call. Null counts
            // as an empty text.
            p->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        }
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        Part* p = PartAt(*s, wParam);
        if (!p)
            return 0;
        if (p->flags & SBT_OWNERDRAW)
            return msg == SB_GETTEXTA ? p->data : 0;
        // The buffer must hold the text and its terminating null, one more than the length
        // SB_GETTEXTLENGTHA reports.
        if (msg == SB_GETTEXTA && lParam)
            std::memcpy(reinterpret_cast<char*>(lParam), p->text.c_str(), p->text.size() + 1);
        // Length in the low word, flags in the high word: five characters without borders give
        // 0x01000005.
        return MAKELRESULT(static_cast<int>(p->text.size()), static_cast<int>(p->flags));
    }
    case SB_SETPARTS: {
        const int n = static_cast<int>(wParam);
        if (n < 1 || n > 256 || !lParam)
            return 0;
        const int* edges = reinterpret_cast<const int*>(lParam);
        // Parts that remain keep their text, flags and tip; added ones start empty.
        s->parts.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            s->parts[static_cast<size_t>(i)].right = edges[i];
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case SB_GETPARTS: {
        if (int* edges = reinterpret_cast<int*>(lParam))
            for (size_t i = 0; i < std::min(static_cast<size_t>(wParam), s->parts.size()); ++i)
                edges[i] = s->parts[i].right;
        // The full number is returned even when fewer edges were asked for, so a call with a null
        // lParam can be used to count.
        return static_cast<LRESULT>(s->parts.size());
    }
    case SB_GETBORDERS:
        if (int* b = reinterpret_cast<int*>(lParam)) {
            b[0] = 0;
            b[1] = kBorderTop;
            b[2] = kBetween;
            return 1;
        }
        return 0;
    case SB_SETMINHEIGHT:
        s->minHeight = static_cast<int>(wParam);
        return 0;
    case SB_SIMPLE:
        // Any nonzero wParam counts as true, and the parent is notified only when the mode really
        // changes.
        if (s->simple != (wParam != 0)) {
            s->simple = wParam != 0;
            InvalidateRect(hwnd, nullptr, 1);
            detail::SendNotify(hwnd, SBN_SIMPLEMODECHANGE);
        }
        return 0;
    case SB_ISSIMPLE:
        return s->simple ? 1 : 0;
    case SB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return 0;
        return PartRect(hwnd, *s, static_cast<int>(wParam), r) ? 1 : 0;
    }
    case SB_SETTIPTEXTA:
        if (Part* p = PartAt(*s, wParam))
            p->tip = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return 0;
    case SB_GETTIPTEXTA: {
        // The low word of wParam is the part and the high word the buffer size. At most size - 1
        // characters are copied and a null follows: with size 5, "Saved" arrives as "Save".
        Part* p = PartAt(*s, LOWORD(wParam));
        const size_t size = HIWORD(wParam);
        if (p && lParam && size > 0) {
            const size_t n = std::min(p->tip.size(), size - 1);
            std::memcpy(reinterpret_cast<char*>(lParam), p->tip.data(), n);
            reinterpret_cast<char*>(lParam)[n] = 0;
        }
        return 0;
    }
    case SB_SETBKCOLOR: {
        // The previous colour is the result, so a caller can put it back; CLR_DEFAULT returns the
        // bar to the default background.
        const COLORREF old = s->bk;
        s->bk = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return static_cast<LRESULT>(old);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win

namespace vcl {

using namespace win;

// ---------------------------------------------------------------------------------------------
// TStatusPanel

TStatusPanel::TStatusPanel(TStatusPanels* Collection) : FCollection(Collection) {}

// Copies what the panel shows but not its collection, so the panel stays where it is. All parts
// are refreshed because a new width moves those after it.
void TStatusPanel::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TStatusPanel*>(Source)) {
        FText = p->FText;
        FWidth = p->FWidth;
        FAlignment = p->FAlignment;
        FBevel = p->FBevel;
        FStyle = p->FStyle;
        Changed(true);
        return;
    }
    TPersistent::Assign(Source);
}

// Searches the collection by address, so the index is right after any insertion or move without
// being stored. Gives -1 for a panel that is in no collection.
int TStatusPanel::Index() const {
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Items(i) == this)
            return i;
    return -1;
}

void TStatusPanel::SetIndex(int Value) {
    const int cur = Index();
    if (cur < 0 || Value == cur || Value < 0 || Value >= FCollection->Count())
        return;
    auto& items = FCollection->FItems;
    // Value is the index after the move: taking A from A, B, C, D to index 2 leaves B, C, D and
    // then gives B, C, A, D. The panel object itself does not move in memory, so pointers to it
    // hold.
    auto item = std::move(items[static_cast<size_t>(cur)]);
    items.erase(items.begin() + cur);
    items.insert(items.begin() + Value, std::move(item));
    Changed(true);
}

// AllItems is for changes that affect the edges of other parts, such as a width; the rest resend
// only this panel.
void TStatusPanel::Changed(bool AllItems) {
    if (FCollection)
        FCollection->Update(AllItems ? nullptr : this);
}

void TStatusPanel::SetText(const std::string& Value) {
    // An equal text stops here, since SB_SETTEXT repaints the whole bar even when nothing differs.
    if (Value == FText)
        return;
    FText = Value;
    Changed(false);
}

void TStatusPanel::SetWidth(int Value) {
    if (Value == FWidth)
        return;
    FWidth = Value;
    Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value) {
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Changed(false);
}

void TStatusPanel::SetBevel(TStatusPanelBevel Value) {
    if (Value == FBevel)
        return;
    FBevel = Value;
    Changed(false);
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed(false);
}

// ---------------------------------------------------------------------------------------------
// TStatusPanels

TStatusPanels::TStatusPanels(TStatusBar* StatusBar) : FStatusBar(StatusBar) {}

TStatusPanels::~TStatusPanels() = default;

void TStatusPanels::Assign(TPersistent* Source) {
    if (auto* other = dynamic_cast<TStatusPanels*>(Source)) {
        // Add and the panel's Assign each ask for an update. Copying three panels makes six such
        // requests, which the bracket turns into one refresh.
        BeginUpdate();
        FItems.clear();
        for (int i = 0; i < other->Count(); ++i)
            Add()->Assign(other->Items(i));
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

TStatusPanel* TStatusPanels::Add() {
    return Insert(Count());
}

// An index out of range is moved to the nearest end, unlike in Delete and Items, which raise
// EListError. The collection owns the panel; the pointer returned is valid until the panel is
// deleted or the collection cleared.
TStatusPanel* TStatusPanels::Insert(int Index) {
    Index = std::clamp(Index, 0, Count());
    auto item = std::make_unique<TStatusPanel>(this);
    TStatusPanel* p = item.get();
    FItems.insert(FItems.begin() + Index, std::move(item));
    Update(nullptr);
    return p;
}

void TStatusPanels::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TStatusPanels::Clear() {
    FItems.clear();
    Update(nullptr);
}

TStatusPanel* TStatusPanels::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)].get();
}

void TStatusPanels::BeginUpdate() {
    ++FUpdateCount;
}

void TStatusPanels::EndUpdate() {
    // Brackets can be nested and only the outermost end refreshes, and only if something was held
    // back. A surplus EndUpdate does nothing, because the count never drops below 0.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FPending) {
        FPending = false;
        FStatusBar->UpdatePanels();
    }
}

// Null stands for all panels. Within a bracket only the fact of a change is kept, not which panel
// it was, so the end refreshes everything.
void TStatusPanels::Update(TStatusPanel* Item) {
    if (FUpdateCount > 0) {
        FPending = true;
        return;
    }
    if (Item)
        FStatusBar->UpdatePanel(Item->Index());
    else
        FStatusBar->UpdatePanels();
}

// ---------------------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)),
      FCanvas(std::make_unique<TCanvas>()) {
    bars::RegisterBarClass(STATUSCLASSNAME, StatusBarWndProc);
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(Left(), Top(), 150, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
    if (Parent())
        RemoveFocus(true);
    // The window is destroyed here, while the panels and the canvas still exist, because messages
    // arriving meanwhile are handled by code that uses them.
    DestroyHandle();
}

void TStatusBar::DefaultHandler(TMessage& Message) {
    // Window messages, SB_ ones included, go straight to the bar's own procedure. The class
    // library's internal messages, from CM_BASE up, mean nothing to it and go to the base class.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result =
            StatusBarWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

void TStatusBar::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // The class library places the bar itself.
    Params.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
    if (FSizeGrip)
        Params.Style |= SBARS_SIZEGRIP;
}

// A new window starts with an empty Status record, so font, panels, simple text and mode are all
// sent again from the fields. The mode goes last, when both kinds of text are in place.
void TStatusBar::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    UpdatePanels();
    UpdateSimpleText();
    SendMessage(WindowHandle(), SB_SIMPLE, FSimplePanel ? 1 : 0, 0);
}

void TStatusBar::PaintWindow(win::HDC DC) {
    // The DC travels in WParam, where Paint passes it on to PaintDC.
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(m);
}

// Rebuilds every part. Widths become running right edges and the last edge stays -1: widths 50, 70
// and 30 give 50, 120 and -1. The parts must be set before their texts, as the window ignores a
// text for a part it does not have.
void TStatusBar::UpdatePanels() {
    if (!HandleAllocated())
        return;
    const int n = FPanels->Count();
    std::vector<int> edges(static_cast<size_t>(std::max(n, 1)), -1);
    int edge = 0;
    for (int i = 0; i + 1 < n; ++i) {
        edge += FPanels->Items(i)->Width();
        edges[static_cast<size_t>(i)] = edge;
    }
    SendMessage(WindowHandle(), SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    // SB_SETPARTS refuses a count of 0, so without panels one part remains and is blanked, which
    // also clears what an earlier panel left in it.
    if (n == 0)
        SendMessage(WindowHandle(), SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(""));
    for (int i = 0; i < n; ++i)
        UpdatePanel(i);
}

void TStatusBar::UpdatePanel(int Index) {
    if (!HandleAllocated() || Index < 0 || Index >= FPanels->Count())
        return;
    TStatusPanel* p = FPanels->Items(Index);
    // The index fills the low byte and the SBT_ flags are added above it. A lowered bevel needs no
    // flag, since that is the border PaintPart draws by default.
    WPARAM flags = static_cast<WPARAM>(Index);
    if (p->Bevel() == pbNone)
        flags |= SBT_NOBORDERS;
    else if (p->Bevel() == pbRaised)
        flags |= SBT_POPOUT;
    if (p->Style() == psOwnerDraw) {
        // The index is sent as the part's value and comes back as itemData in CN_DRAWITEM.
        SendMessage(WindowHandle(), SB_SETTEXTA, flags | SBT_OWNERDRAW, Index);
        return;
    }
    // Tabs place the text: one centres it, two put it at the right.
    std::string text = p->Text();
    if (p->Alignment() == taCenter)
        text = "\t" + text;
    else if (p->Alignment() == taRightJustify)
        text = "\t\t" + text;
    // The local string may go out of scope afterwards, because the window copies it. Tabs in the
    // panel's own text split as well: left-aligned "A\tB" shows B in the centre.
    SendMessage(WindowHandle(), SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

void TStatusBar::UpdateSimpleText() {
    if (HandleAllocated())
        SendMessage(WindowHandle(), SB_SETTEXTA, SB_SIMPLEID,
                    reinterpret_cast<LPARAM>(FSimpleText.c_str()));
}

void TStatusBar::SetSimplePanel(bool Value) {
    if (Value == FSimplePanel)
        return;
    FSimplePanel = Value;
    if (HandleAllocated())
        SendMessage(WindowHandle(), SB_SIMPLE, Value ? 1 : 0, 0);
}

void TStatusBar::SetSimpleText(const std::string& Value) {
    if (Value == FSimpleText)
        return;
    FSimpleText = Value;
    UpdateSimpleText();
}

void TStatusBar::SetSizeGrip(bool Value) {
    if (Value == FSizeGrip)
        return;
    FSizeGrip = Value;
    if (!HandleAllocated())
        return;
    // The style can change on the live window because GripShown reads it afresh each time. The
    // redraw is needed for the parts too, as the last one gains or loses the grip's width.
    const LONG style = GetWindowLong(WindowHandle(), GWL_STYLE);
    SetWindowLong(WindowHandle(), GWL_STYLE,
                  Value ? (style | static_cast<LONG>(SBARS_SIZEGRIP))
                        : (style & ~static_cast<LONG>(SBARS_SIZEGRIP)));
    Invalidate();
}

// Without a handler the part is filled with the bar's colour, which Dispatch has put in the brush.
void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect) {
    if (OnDrawPanel)
        OnDrawPanel(this, Panel, Rect);
    else
        FCanvas->FillRect(Rect);
}

bool TStatusBar::DoHint() {
    if (!OnHint)
        return false;
    OnHint(this);
    return true;
}

void TStatusBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_DRAWITEM: {
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
        const int index = static_cast<int>(dis->itemData);
        // Inside a BeginUpdate bracket the window can still have parts for panels already deleted;
        // those are left undrawn.
        if (index >= 0 && index < FPanels->Count()) {
            FCanvas->Lock();
            FCanvas->SetHandle(dis->hDC);
            FCanvas->SetFont(Font());
            FCanvas->Brush()->SetColor(Color());
            FCanvas->Brush()->SetStyle(bsSolid);
            try {
                DrawPanel(FPanels->Items(index), ToTRect(dis->rcItem));
            } catch (...) {
                // The DC is only lent for this message, so the canvas must let go of it and be
                // unlocked even when the handler raises.
                FCanvas->SetHandle(nullptr);
                FCanvas->Unlock();
                throw;
            }
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
        }
        Message.Result = 1;
        return;
    }
    case CM_APPLICATIONHINT:
        if (!FAutoHint)
            break;
        // With AutoHint on, hints take over SimplePanel and SimpleText unless OnHint is assigned.
        // A hint switches the bar to the simple part, and an empty one brings the panels back.
        if (!DoHint()) {
            const auto* hint = reinterpret_cast<const std::string*>(Message.LParam);
            if (!hint->empty()) {
                SetSimplePanel(true);
                SetSimpleText(*hint);
            } else {
                SetSimplePanel(false);
            }
        }
        Message.Result = 1;
        return;
    case CM_FONTCHANGED:
        if (HandleAllocated())
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
        break;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

} // namespace vcl
