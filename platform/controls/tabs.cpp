/*
 * Runs a strip of tabs as a window procedure with its own state per window, and wraps it in
 * controls that hold a list of tabs or a set of pages. In the window half, Layout derives the tab
 * rectangles from the state, and painting, hit testing and measuring call it first. The control
 * half sends its string list to the window in UpdateTabs, and a user's choice comes back through
 * CN_NOTIFY as a question and then a report. The page control rebuilds that list from its pages,
 * each page attached as the object of its tab, and turns the chosen tab into the visible page. A
 * selection set by message or by SetTabIndex reports nothing, so code that wants the handlers to
 * run calls CanChange and Change itself.
 */
#include "platform/controls/tabs.h"

#include "platform/vcl/forms.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

using namespace vcl::bars;

constexpr const char* kProp = "TabControlState";
// The scroll arrows of a single row of tabs that does not fit.
constexpr int kArrow = 16;
// Tabs start this far from the left edge; the selected one stands out by this much.
constexpr int kMargin = 2;
constexpr int kRaise = 2;

// The rect is only as fresh as the last Layout; the other fields change through SetItem and
// TCM_HIGHLIGHTITEM.
struct TabItem {
    std::string text;
    int image = -1;
    LPARAM param = 0;
    DWORD state = 0;
    RECT rect{}; // client coordinates; empty when scrolled out of sight
};

// One of these belongs to each tab window. The font and the image list are kept as the handles the
// messages brought, and the window procedure does not free them when they are replaced.
struct Tabs {
    std::vector<TabItem> items;
    int cur = -1;
    HIMAGELIST images = nullptr;
    HFONT font = nullptr;
    // Zero in itemW or itemH means the size is measured from text, image and padding. A positive
    // itemW counts only together with TCS_FIXEDWIDTH.
    int itemW = 0;
    int itemH = 0;
    int padX = 6;
    int padY = 3;
    // A negative value selects the default minimum of 2 * padX + 4, which is 16 with the starting
    // padding.
    int minTab = -1;
    int first = 0; // a single row scrolled: the first tab shown
    int hot = -1;
    bool focused = false;
    // From the last layout.
    int rows = 1;
    int tabH = 0;
    bool arrows = false;
};

Tabs* Get(HWND hwnd) {
    return detail::StateOf<Tabs>(hwnd, kProp);
}

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

bool Buttons(DWORD style) {
    return (style & TCS_BUTTONS) != 0;
}

// An index outside the list counts as no image, both when measuring and when drawing. This matters
// because a tab's image index is by default its own position: with 2 images and 5 tabs, the last
// three simply show text.
bool HasImage(const Tabs& s, const TabItem& it) {
    return s.images && it.image >= 0 && it.image < s.images->Count();
}

// The band the tab rows take across the top (or bottom) of the client area.
int RowsExtent(const Tabs& s) {
    return kMargin + s.rows * s.tabH;
}

// The display area with its frame, on the side the tab rows leave free. The max and min keep the
// rectangle from turning inside out in a tiny window: with a height of 10 and rows taking 22, the
// top stops at 10 and the area is empty.
RECT FrameRect(HWND hwnd, const Tabs& s) {
    RECT c = ClientRectOf(hwnd);
    if (Style(hwnd) & TCS_BOTTOM)
        c.bottom = std::max(c.top, c.bottom - RowsExtent(s));
    else
        c.top = std::min(c.bottom, c.top + RowsExtent(s));
    return c;
}

// Computes rows, tabH, arrows and the rectangle of each tab from the current style, size, font and
// items, and corrects first. Messages that change the state only invalidate, so a reader of these
// results has to call this first.
void Layout(HWND hwnd, Tabs& s) {
    const DWORD style = Style(hwnd);
    const RECT c = ClientRectOf(hwnd);
    MeasureDC m(s.font);
    int imgW = 0, imgH = 0;
    if (s.images) {
        imgW = s.images->Width();
        imgH = s.images->Height();
    }
    // With no height set, a font 13 high, no images and padY 3 give 13 + 6 + 1 = 20. RowsExtent is
    // then 22 for one row.
    s.tabH = s.itemH > 0 ? s.itemH : std::max(m.Height(), imgH) + 2 * s.padY + 1;
    const int gap = Buttons(style) ? 3 : 0;
    const int minW = s.minTab >= 0 ? s.minTab : 2 * s.padX + 4;
    std::vector<int> widths;
    for (const TabItem& it : s.items) {
        int w = s.itemW;
        // The set width holds only when it is positive and the style asks for it; otherwise the
        // content is measured. Text 30 wide with padX 6 gives 42, and an image 16 wide adds 16 +
        // 3, for 61.
        if (w <= 0 || !(style & TCS_FIXEDWIDTH)) {
            w = m.Width(it.text) + 2 * s.padX;
            if (HasImage(s, it))
                w += imgW + s.padX / 2;
            if (s.itemW > 0 && (style & TCS_FIXEDWIDTH))
                w = s.itemW;
        }
        // The minimum applies to fixed widths as well as measured ones.
        widths.push_back(std::max(w, minW));
    }
    const int n = static_cast<int>(s.items.size());
    const int right = c.right - kMargin;
    // Which row each tab goes in: one row, or wrapped rows with the selected one nearest the
    // display area.
    std::vector<int> row(static_cast<size_t>(n), 0);
    s.rows = 1;
    s.arrows = false;
    if (style & TCS_MULTILINE) {
        int x = kMargin;
        int r = 0;
        for (int i = 0; i < n; ++i) {
            // A tab wider than the window still stays on its row when it is the first there, so no
            // row is left empty. With right at 100 and three tabs of 40, the third would start at
            // 82 and end at 122, so it begins row 1.
            if (x > kMargin && x + widths[static_cast<size_t>(i)] > right) {
                ++r;
                x = kMargin;
            }
            row[static_cast<size_t>(i)] = r;
            x += widths[static_cast<size_t>(i)] + gap;
        }
        s.rows = r + 1;
        s.first = 0;
    } else {
        int total = kMargin;
        for (int w : widths)
            total += w + gap;
        // A lone tab gets no arrows even if it does not fit, since there is nothing to scroll to.
        // The sum covers the tabs scrolled away too, so the answer does not depend on first.
        s.arrows = total > right && n > 1;
        if (!s.arrows)
            s.first = 0;
        // Deleting tabs can leave first past the end: with 3 tabs left, a first of 5 becomes 2,
        // and with none it becomes 0.
        s.first = std::clamp(s.first, 0, std::max(0, n - 1));
    }
    // Without a selection the last row takes the place next to the display area.
    const int selRow = (s.cur >= 0 && s.cur < n) ? row[static_cast<size_t>(s.cur)] : s.rows - 1;
    const bool bottom = (style & TCS_BOTTOM) != 0;
    // Each row has its own running left edge, indexed by the row a tab was wrapped into and not by
    // where that row is drawn.
    std::vector<int> x(static_cast<size_t>(s.rows), kMargin);
    for (int i = 0; i < n; ++i) {
        TabItem& it = s.items[static_cast<size_t>(i)];
        if (!(style & TCS_MULTILINE) && i < s.first) {
            // The empty rectangle is the sign of a hidden tab: PtInRect fails on it and Paint
            // skips it. The running edge is left alone, so the first tab shown starts at the
            // margin.
            it.rect = RECT{0, 0, 0, 0};
            continue;
        }
        const int r = row[static_cast<size_t>(i)];
        // The selected row lies next to the display area; the others keep their order further
        // out.
        int slot = 0;
        // Slot 0 is nearest the display area. With three rows and the selection in row 1, row 1
        // gets slot 0, row 0 gets slot 1 and row 2 keeps slot 2, so no two rows share a place.
        if (r != selRow)
            slot = r < selRow ? r + 1 : r;
        int top;
        if (bottom)
            top = c.bottom - RowsExtent(s) + slot * s.tabH;
        else
            top = kMargin + (s.rows - 1 - slot) * s.tabH;
        int& xr = x[static_cast<size_t>(r)];
        it.rect = RECT{xr, top, xr + widths[static_cast<size_t>(i)], top + s.tabH};
        xr += widths[static_cast<size_t>(i)] + gap;
    }
}

// The two arrows sit side by side at the right edge. In a window 200 wide the left one spans 168
// to 184 and the right one 184 to 200, and TabsRight then gives 167.
RECT ArrowRect(HWND hwnd, const Tabs& s, bool right) {
    const RECT c = ClientRectOf(hwnd);
    const int top = (Style(hwnd) & TCS_BOTTOM) ? c.bottom - kArrow : 0;
    const int x = c.right - (right ? kArrow : 2 * kArrow);
    (void)s;
    return RECT{x, top, x + kArrow, top + kArrow};
}

// The right edge tabs may use: short of the arrows when they show.
int TabsRight(HWND hwnd, const Tabs& s) {
    const RECT c = ClientRectOf(hwnd);
    return s.arrows ? c.right - 2 * kArrow - 1 : c.right;
}

// Lays out first, so the answer fits the current state. The flags may be null; they start as
// TCHT_NOWHERE and change only when a tab is hit.
int HitTest(HWND hwnd, Tabs& s, POINT p, UINT* flags) {
    Layout(hwnd, s);
    if (flags)
        *flags = TCHT_NOWHERE;
    // Tabs may run on beneath the arrows, so this strip is ruled out before the tabs are searched;
    // otherwise a point on an arrow could select the tab hidden under it.
    if (s.arrows) {
        const RECT l = ArrowRect(hwnd, s, false), r = ArrowRect(hwnd, s, true);
        if (PtInRect(&l, p) || PtInRect(&r, p))
            return -1;
        if (p.x >= TabsRight(hwnd, s))
            return -1;
    }
    for (size_t i = 0; i < s.items.size(); ++i) {
        const TabItem& it = s.items[i];
        if (PtInRect(&it.rect, p)) {
            if (flags)
                *flags = TCHT_ONITEMLABEL;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The parent may refuse a change the user asks for.
bool Select(HWND hwnd, Tabs& s, int index) {
    if (index == s.cur || index < 0 || index >= static_cast<int>(s.items.size()))
        return false;
    if (detail::SendNotify(hwnd, TCN_SELCHANGING))
        return false;
    // Set before TCN_SELCHANGE goes out, so a parent that asks for TCM_GETCURSEL while handling it
    // gets the new tab.
    s.cur = index;
    InvalidateRect(hwnd, nullptr, 1);
    detail::SendNotify(hwnd, TCN_SELCHANGE);
    return true;
}

// A single row scrolls until the selected tab shows whole.
void ScrollIntoView(HWND hwnd, Tabs& s) {
    Layout(hwnd, s);
    if (!s.arrows || s.cur < 0)
        return;
    if (s.cur < s.first) {
        s.first = s.cur;
        return;
    }
    const int limit = TabsRight(hwnd, s);
    // Each step shifts the rectangles, so the layout is redone every time. With tabs of 50 in a
    // window 150 wide the limit is 117; tab 3 ends at 202, then 152, then 102, so first stops at
    // 2. A tab too wide to fit ends the loop with first equal to cur, showing its left part.
    while (s.first < s.cur) {
        Layout(hwnd, s);
        if (s.items[static_cast<size_t>(s.cur)].rect.right <= limit)
            break;
        ++s.first;
    }
}

void DrawArrow(HDC dc, const RECT& r, bool right, bool enabled) {
    detail::FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
    detail::DrawRaisedEdge(dc, r, detail::RaisedLook::Frame);
    const COLORREF c = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNSHADOW);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // Draws the triangle as four upright lines whose ends close in by one pixel a step, from cy -
    // 3 and cy + 4 to cy and cy + 1. The right arrow steps rightwards and the left arrow
    // leftwards, so the point comes last.
    for (int i = 0; i < 4; ++i) {
        const int x = right ? cx - 2 + i : cx + 1 - i;
        detail::Line(dc, x, cy - 3 + i, x, cy + 4 - i, c);
    }
}

// Draws the light and dark edges on three sides and leaves the side towards the display area open.
// It fills nothing, so the caller paints the background.
void DrawTabShape(HDC dc, const RECT& r, bool bottom) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    if (!bottom) {
        detail::Line(dc, r.left, r.bottom, r.left, r.top + 2, light);
        detail::Line(dc, r.left + 1, r.top + 1, r.left + 2, r.top + 1, light);
        detail::Line(dc, r.left + 2, r.top, r.right - 2, r.top, light);
        detail::Line(dc, r.right - 2, r.top + 1, r.right - 1, r.top + 1, dark);
        detail::Line(dc, r.right - 1, r.top + 2, r.right - 1, r.bottom, dark);
        detail::Line(dc, r.right - 2, r.top + 2, r.right - 2, r.bottom, shadow);
    } else {
        detail::Line(dc, r.left, r.top, r.left, r.bottom - 2, light);
        detail::Line(dc, r.left + 1, r.bottom - 2, r.left + 2, r.bottom - 2, light);
        detail::Line(dc, r.left + 2, r.bottom - 1, r.right - 2, r.bottom - 1, dark);
        detail::Line(dc, r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2, shadow);
        detail::Line(dc, r.right - 2, r.bottom - 2, r.right - 1, r.bottom - 2, dark);
        detail::Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 2, dark);
        detail::Line(dc, r.right - 2, r.top, r.right - 2, r.bottom - 2, shadow);
    }
}

// The rectangle is taken by value because the image part narrows it for the text.
void DrawContent(HWND hwnd, HDC dc, Tabs& s, int i, RECT r) {
    TabItem& it = s.items[static_cast<size_t>(i)];
    const bool enabled = IsWindowEnabled(hwnd) != 0;
    if (HasImage(s, it)) {
        const int w = s.images->Width(), h = s.images->Height();
        const int textW = TextSize(dc, it.text).cx;
        const int total = w + (it.text.empty() ? 0 : s.padX / 2 + textW);
        // Centers image and text as one block, but never closer to the left edge than half the
        // padding. In a tab 100 wide, an image of 16 and text of 30 with padX 6 make 49, so the
        // image starts at 25 and the text at 44.
        const int x = r.left + std::max(s.padX / 2, (r.right - r.left - total) / 2);
        vcl::TCanvas canvas;
        // The canvas only borrows the DC being painted, and gives it up right after the image is
        // drawn.
        canvas.SetHandle(dc);
        s.images->Draw(&canvas, x, r.top + (r.bottom - r.top - h) / 2, it.image, enabled);
        canvas.SetHandle(nullptr);
        r.left = x + w + s.padX / 2;
        // The text is drawn centered, so its rectangle is cut to the measured width to keep it
        // beside the image and not in the middle of what is left of the tab.
        r.right = r.left + textW + 1;
    }
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    if (!enabled)
        GrayText(dc, it.text, r, fmt);
    else
        Text(dc, it.text, r, fmt,
             (i == s.hot && (Style(hwnd) & TCS_HOTTRACK)) ? GetSysColor(COLOR_HOTLIGHT)
                                                          : GetSysColor(COLOR_BTNTEXT));
}

void Paint(HWND hwnd, WPARAM wParam, Tabs& s) {
    // The wParam may carry a DC to draw into, which is how PaintWindow uses this procedure.
    PaintDC pdc(hwnd, wParam);
    HDC dc = pdc.dc();
    if (!dc)
        return;
    Layout(hwnd, s);
    const DWORD style = Style(hwnd);
    const bool bottom = (style & TCS_BOTTOM) != 0;
    HGDIOBJ oldFont = SelectObject(dc, detail::FontOrDefault(s.font));
    // Saved after the font is selected, so restoring drops the clipping meant for the tabs but
    // keeps the font. The frame and the arrows are drawn later and must not be clipped by it.
    const int saved = SaveDC(dc);
    if (s.arrows)
        IntersectClipRect(dc, 0, 0, TabsRight(hwnd, s), ClientRectOf(hwnd).bottom);
    const int n = static_cast<int>(s.items.size());
    if (Buttons(style)) {
        const bool flat = (style & TCS_FLATBUTTONS) != 0;
        for (int i = 0; i < n; ++i) {
            // Buttons do not overlap, so one pass in order is enough, selected one included. Flat
            // ones get an edge only when selected.
            const RECT r = s.items[static_cast<size_t>(i)].rect;
            if (r.right <= r.left)
                continue;
            if (i == s.cur) {
                detail::FillSolid(dc, RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2},
                                  GetSysColor(COLOR_3DLIGHT));
                if (flat)
                    detail::DrawThinSunken(dc, r);
                else
                    detail::DrawSunkenEdge(dc, r);
            } else if (!flat) {
                detail::DrawRaisedEdge(dc, r, detail::RaisedLook::Frame);
            }
            RECT t = r;
            // The content moves by one pixel with the sunken edge, so the button looks pressed.
            if (i == s.cur)
                OffsetRect(&t, 1, 1);
            DrawContent(hwnd, dc, s, i, t);
            if (i == s.cur && s.focused) {
                RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
                DrawFocusRect(dc, &f);
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const RECT r = s.items[static_cast<size_t>(i)].rect;
            // The selected tab is left for later: it is drawn larger than its rectangle and must
            // cover its neighbors and come after the frame.
            if (i == s.cur || r.right <= r.left)
                continue;
            DrawTabShape(dc, r, bottom);
            DrawContent(hwnd, dc, s, i, r);
        }
    }
    RestoreDC(dc, saved);
    if (!Buttons(style)) {
        const RECT frame = FrameRect(hwnd, s);
        detail::DrawRaisedEdge(dc, frame, detail::RaisedLook::Frame);
        if (s.cur >= 0 && s.cur < n) {
            RECT r = s.items[static_cast<size_t>(s.cur)].rect;
            if (r.right > r.left) {
                // The selected tab stands out and joins the display area over the frame's edge.
                if (bottom)
                    r = RECT{r.left - kRaise, r.top - 1, r.right + kRaise, r.bottom + kRaise};
                else
                    r = RECT{r.left - kRaise, r.top - kRaise, r.right + kRaise, r.bottom + 1};
                // The first clipping is gone by now, and the enlarged tab could reach the arrows,
                // so the same limit is set again around it.
                const int save2 = SaveDC(dc);
                if (s.arrows)
                    IntersectClipRect(dc, 0, 0, TabsRight(hwnd, s), ClientRectOf(hwnd).bottom);
                detail::FillSolid(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                                  GetSysColor(COLOR_BTNFACE));
                DrawTabShape(dc, r, bottom);
                RECT t = r;
                if (bottom)
                    t.top += 1;
                else
                    t.bottom -= 1;
                DrawContent(hwnd, dc, s, s.cur, t);
                if (s.focused) {
                    RECT f{t.left + 3, t.top + 3, t.right - 3, t.bottom - 2};
                    DrawFocusRect(dc, &f);
                }
                RestoreDC(dc, save2);
            }
        }
    }
    // Drawn last and without clipping. An arrow looks enabled only while a click on it would still
    // scroll: the left one when tabs are hidden before first, the right one while the last tab
    // ends past the limit.
    if (s.arrows) {
        DrawArrow(dc, ArrowRect(hwnd, s, false), false, s.first > 0);
        const bool more = !s.items.empty() && s.items.back().rect.right > TabsRight(hwnd, s);
        DrawArrow(dc, ArrowRect(hwnd, s, true), true, more);
    }
    SelectObject(dc, oldFont);
}

// Turns a window rectangle into its display area, or with larger set goes back the other way. For
// one row of top tabs 20 high the near side is 22 + 4 = 26, so 0, 0, 200, 100 becomes 4, 26, 196,
// 96, and larger restores it. Layout comes first because the result depends on the number of rows.
void AdjustRect(HWND hwnd, Tabs& s, bool larger, RECT* r) {
    Layout(hwnd, s);
    const DWORD style = Style(hwnd);
    const bool bottom = (style & TCS_BOTTOM) != 0;
    const int rows = RowsExtent(s);
    // Tabs: a 2-pixel frame and 2 pixels inside it; buttons: no frame.
    const int edge = Buttons(style) ? 0 : 4;
    const int near = rows + (Buttons(style) ? 3 : 4);
    const int sign = larger ? -1 : 1;
    r->left += sign * edge;
    r->right -= sign * edge;
    if (bottom) {
        r->top += sign * edge;
        r->bottom -= sign * near;
    } else {
        r->top += sign * near;
        r->bottom -= sign * edge;
    }
}

// Only the fields named in the mask are copied, so a caller can change one and keep the rest. Text
// asked for with a null pointer becomes empty.
void SetItem(TabItem& it, const TCITEM* ti) {
    if (!ti)
        return;
    if (ti->mask & TCIF_TEXT)
        it.text = ti->pszText ? ti->pszText : "";
    if (ti->mask & TCIF_IMAGE)
        it.image = ti->iImage;
    if (ti->mask & TCIF_PARAM)
        it.param = ti->lParam;
    // Bits outside dwStateMask keep their value: state 1 with mask 2 and new value 3 gives (1 &
    // ~2) | (3 & 2) = 3.
    if (ti->mask & TCIF_STATE)
        it.state = (it.state & ~ti->dwStateMask) | (ti->dwState & ti->dwStateMask);
}

} // namespace

// Messages that come before WM_NCCREATE find no state and get the default handling. The control
// also calls this directly from DefaultHandler, so it serves both windows of the class and the
// wrapped control.
LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        detail::CreateState<Tabs>(hwnd, kProp);
    Tabs* s = Get(hwnd);
    if (!s)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Taken before the message changes anything; insertion relies on it being the old number of
    // tabs.
    const int count = static_cast<int>(s->items.size());
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, wParam, *s);
        return 0;
    case WM_SETFONT:
        // Only the handle is kept, so the font must live as long as the window uses it. CreateWnd
        // passes 0 for the repaint flag and a later font change passes 1.
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE:
        return vcl::DLGC_WANTARROWS | vcl::DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        s->focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_SIZE:
    case WM_ENABLE:
    case WM_STYLECHANGED:
        InvalidateRect(hwnd, nullptr, 1);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN: {
        int to = -1;
        if (wParam == VK_LEFT || wParam == VK_UP)
            to = s->cur - 1;
        else if (wParam == VK_RIGHT || wParam == VK_DOWN)
            to = s->cur + 1;
        else
            return 0;
        // Stepping left from the first tab gives -1 and right from the last gives the count;
        // Select refuses both, so the keys do not wrap round.
        if (Select(hwnd, *s, to))
            ScrollIntoView(hwnd, *s);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p = MsgPoint(lParam);
        Layout(hwnd, *s);
        // The arrows are tried before the tabs. A click there scrolls by one tab without touching
        // the selection or the focus, and does nothing more once either end is reached.
        if (s->arrows) {
            const RECT l = ArrowRect(hwnd, *s, false), r = ArrowRect(hwnd, *s, true);
            if (PtInRect(&l, p) || PtInRect(&r, p)) {
                const bool more =
                    !s->items.empty() && s->items.back().rect.right > TabsRight(hwnd, *s);
                if (PtInRect(&l, p) && s->first > 0)
                    --s->first;
                else if (PtInRect(&r, p) && more)
                    ++s->first;
                InvalidateRect(hwnd, nullptr, 1);
                return 0;
            }
        }
        const int i = HitTest(hwnd, *s, p, nullptr);
        if (i < 0)
            return 0;
        // The focus moves before the parent is asked, so it stays here even if the change is then
        // refused.
        if (!(Style(hwnd) & TCS_FOCUSNEVER) && GetFocus() != hwnd)
            SetFocus(hwnd);
        if (Select(hwnd, *s, i))
            ScrollIntoView(hwnd, *s);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (Style(hwnd) & TCS_HOTTRACK) {
            const int i = HitTest(hwnd, *s, MsgPoint(lParam), nullptr);
            if (i != s->hot) {
                s->hot = i;
                InvalidateRect(hwnd, nullptr, 1);
                TRACKMOUSEEVENT tme;
                // Windows sends WM_MOUSELEAVE once for each request, so the request is renewed
                // whenever the tab under the pointer changes. Without it the last tab would stay
                // highlighted after the pointer has left.
                tme.dwFlags = TME_LEAVE;
                tme.hwndTrack = hwnd;
                TrackMouseEvent(&tme);
            }
        }
        return 0;
    case WM_MOUSELEAVE:
        if (s->hot >= 0) {
            s->hot = -1;
            InvalidateRect(hwnd, nullptr, 1);
        }
        return 0;

    case TCM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(s->images);
    case TCM_SETIMAGELIST: {
        HIMAGELIST old = s->images;
        s->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETITEMCOUNT:
        return count;
    case TCM_INSERTITEMA: {
        const auto* ti = reinterpret_cast<const TCITEM*>(lParam);
        if (!ti || static_cast<int>(wParam) < 0)
            return -1;
        // A position past the end appends: 10 in a list of 3 becomes 3, and that real position is
        // returned.
        const int at = std::min(static_cast<int>(wParam), count);
        TabItem it;
        SetItem(it, ti);
        s->items.insert(s->items.begin() + at, it);
        // The first tab is selected; one inserted before the selection moves it on.
        if (s->cur < 0 && count == 0)
            s->cur = 0;
        else if (s->cur >= at)
            ++s->cur;
        InvalidateRect(hwnd, nullptr, 1);
        return at;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
        const int i = static_cast<int>(wParam);
        auto* ti = reinterpret_cast<TCITEM*>(lParam);
        if (!ti || i < 0 || i >= count)
            return 0;
        TabItem& it = s->items[static_cast<size_t>(i)];
        if (msg == TCM_SETITEMA) {
            SetItem(it, ti);
            InvalidateRect(hwnd, nullptr, 1);
            return 1;
        }
        if ((ti->mask & TCIF_TEXT) && ti->pszText && ti->cchTextMax > 0) {
            // One place is kept for the closing zero, so a buffer of 5 receives "Gene" from
            // "General".
            const size_t n = std::min(it.text.size(), static_cast<size_t>(ti->cchTextMax - 1));
            std::memcpy(ti->pszText, it.text.data(), n);
            ti->pszText[n] = 0;
        }
        if (ti->mask & TCIF_IMAGE)
            ti->iImage = it.image;
        if (ti->mask & TCIF_PARAM)
            ti->lParam = it.param;
        if (ti->mask & TCIF_STATE)
            ti->dwState = it.state & ti->dwStateMask;
        return 1;
    }
    case TCM_DELETEITEM: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return 0;
        s->items.erase(s->items.begin() + i);
        // Deleting the selected tab leaves none selected and notifies nobody; the owner has to
        // pick the next one. A selection further on moves down with its tab.
        if (s->cur == i)
            s->cur = -1;
        else if (s->cur > i)
            --s->cur;
        if (s->hot >= static_cast<int>(s->items.size()))
            s->hot = -1;
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TCM_DELETEALLITEMS:
        s->items.clear();
        s->cur = s->hot = -1;
        s->first = 0;
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    case TCM_GETITEMRECT: {
        const int i = static_cast<int>(wParam);
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || i < 0 || i >= count)
            return 0;
        // A tab scrolled out of sight still returns 1, but with an empty rectangle.
        Layout(hwnd, *s);
        *r = s->items[static_cast<size_t>(i)].rect;
        return 1;
    }
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS:
        return s->cur;
    case TCM_SETCURSEL:
    case TCM_SETCURFOCUS: {
        // Returns the earlier index, or -1 for an index out of range; -1 is also a valid request
        // and clears the selection. No notification is sent, which lets the control select tabs
        // without setting off its own handlers.
        const int old = s->cur;
        const int i = static_cast<int>(wParam);
        if (i < -1 || i >= count)
            return -1;
        s->cur = i;
        ScrollIntoView(hwnd, *s);
        InvalidateRect(hwnd, nullptr, 1);
        return old;
    }
    case TCM_HITTEST: {
        auto* ht = reinterpret_cast<TCHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        return HitTest(hwnd, *s, ht->pt, &ht->flags);
    }
    case TCM_ADJUSTRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            AdjustRect(hwnd, *s, wParam != 0, r);
        return 0;
    case TCM_SETITEMSIZE: {
        // Laid out first so that the height returned is the one really in use, even when it was
        // measured and not set.
        Layout(hwnd, *s);
        const LRESULT old = MAKELRESULT(s->itemW, s->tabH);
        s->itemW = GET_X_LPARAM(lParam);
        s->itemH = GET_Y_LPARAM(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return old;
    }
    case TCM_SETPADDING:
        s->padX = GET_X_LPARAM(lParam);
        s->padY = GET_Y_LPARAM(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TCM_GETROWCOUNT:
        Layout(hwnd, *s);
        return s->rows;
    case TCM_SETMINTABWIDTH: {
        const int old = s->minTab;
        s->minTab = static_cast<int>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return old;
    }
    case TCM_HIGHLIGHTITEM: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return 0;
        DWORD& st = s->items[static_cast<size_t>(i)].state;
        st = LOWORD(static_cast<uintptr_t>(lParam)) ? (st | TCIS_HIGHLIGHTED)
                                                    : (st & ~TCIS_HIGHLIGHTED);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TCM_DESELECTALL:
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win

namespace vcl {

using namespace win;

// ---------------------------------------------------------------------------------------------
// TCustomTabControl

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TWinControl(AOwner), FTabs(std::make_unique<TStringList>()) {
    // The class has to be registered before the window handle is first created.
    bars::RegisterBarClass(WC_TABCONTROL, TabControlWndProc);
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    SetBounds(Left(), Top(), 289, 193);
    SetTabStop(true);
    // Any change to the list, from whatever side, rebuilds the tabs in the window.
    FTabs->OnChange = [this](TObject*) { UpdateTabs(); };
}

TCustomTabControl::~TCustomTabControl() {
    if (Parent())
        RemoveFocus(true);
    // The window goes while the list and the other fields still exist. The handler is then
    // cleared, so a change raised while the list is freed cannot call UpdateTabs on a control half
    // destroyed.
    DestroyHandle();
    FTabs->OnChange = nullptr;
}

void TCustomTabControl::DefaultHandler(TMessage& Message) {
    // Window messages go straight to the tab procedure in place of the inherited handling. Those
    // from CM_BASE up belong to the component library and stay with the base class.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result =
            TabControlWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// The single place where properties become window styles, used both at creation and by
// UpdateStyle. Flat buttons need TCS_BUTTONS as well, because layout and painting test that bit
// first.
win::DWORD TCustomTabControl::StyleBits() const {
    DWORD s = 0;
    if (FMultiLine)
        s |= TCS_MULTILINE;
    if (FTabPosition == tpBottom)
        s |= TCS_BOTTOM;
    if (FStyle == tsButtons)
        s |= TCS_BUTTONS;
    else if (FStyle == tsFlatButtons)
        s |= TCS_BUTTONS | TCS_FLATBUTTONS;
    if (FHotTrack)
        s |= TCS_HOTTRACK;
    if (FRaggedRight)
        s |= TCS_RAGGEDRIGHT;
    if (FTabWidth > 0)
        s |= TCS_FIXEDWIDTH;
    return s;
}

void TCustomTabControl::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // The pages and controls inside draw themselves.
    Params.Style |= StyleBits() | WS_CLIPCHILDREN;
}

void TCustomTabControl::CreateWnd() {
    // The handle exists only after this call. Font, size and images go in before UpdateTabs, which
    // ends by realigning the children to a display area that depends on all three.
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    if (FTabWidth > 0 || FTabHeight > 0)
        SendMessage(h, TCM_SETITEMSIZE, 0, MAKELPARAM(FTabWidth, FTabHeight));
    SendMessage(h, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages));
    UpdateTabs();
}

void TCustomTabControl::PaintWindow(win::HDC DC) {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(m);
}

void TCustomTabControl::UpdateStyle() {
    if (!HandleAllocated())
        return;
    // Only these bits are replaced, so the other styles of the window survive. A bit added to
    // StyleBits has to be added here too, or it could be set but never cleared again.
    const DWORD mask = TCS_MULTILINE | TCS_BOTTOM | TCS_BUTTONS | TCS_FLATBUTTONS | TCS_HOTTRACK |
                       TCS_RAGGEDRIGHT | TCS_FIXEDWIDTH;
    const DWORD style = static_cast<DWORD>(GetWindowLong(WindowHandle(), GWL_STYLE));
    SetWindowLong(WindowHandle(), GWL_STYLE, static_cast<LONG>((style & ~mask) | StyleBits()));
    Invalidate();
    // Rows, tab side and button style decide the display area, so the children inside must be
    // placed again.
    Realign();
}

// Empties the window's tabs and fills them again from the list. Without a handle it does nothing,
// and CreateWnd calls it later; the flag stops a change made during the refill from starting
// another.
void TCustomTabControl::UpdateTabs() {
    if (!HandleAllocated() || FUpdatingTabs)
        return;
    HWND h = WindowHandle();
    int keep = TabIndex();
    // The first tabs come with the first of them selected, as the window does.
    if (keep < 0 && SendMessage(h, TCM_GETITEMCOUNT, 0, 0) == 0)
        keep = 0;
    FUpdatingTabs = true;
    SendMessage(h, TCM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < FTabs->Count(); ++i) {
        // A local copy gives pszText a writable buffer that lives until the message returns; the
        // window keeps its own copy.
        std::string text = FTabs->Strings(i);
        TCITEM ti;
        ti.mask = TCIF_TEXT | TCIF_IMAGE;
        ti.pszText = text.data();
        ti.iImage = GetImageIndex(i);
        SendMessage(h, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&ti));
    }
    // The old position is kept as far as the new list allows: 4 with three tabs becomes 2, and an
    // empty list gives -1. Sending it also overrides the tab the window selected by itself on the
    // first insertion.
    FTabIndex = std::min(keep, FTabs->Count() - 1);
    SendMessage(h, TCM_SETCURSEL, static_cast<WPARAM>(FTabIndex), 0);
    FUpdatingTabs = false;
    Realign();
}

int TCustomTabControl::TabIndex() {
    // The window holds the true selection, except during a refill, when its value is passing and
    // the stored one is used.
    if (HandleAllocated() && !FUpdatingTabs)
        FTabIndex = static_cast<int>(SendMessage(WindowHandle(), TCM_GETCURSEL, 0, 0));
    return FTabIndex;
}

// An index out of range is ignored, and no handler runs. Before the handle exists the value is
// only stored, and UpdateTabs applies it once the window is there.
void TCustomTabControl::SetTabIndex(int Value) {
    if (Value < -1 || Value >= FTabs->Count())
        return;
    FTabIndex = Value;
    if (HandleAllocated())
        SendMessage(WindowHandle(), TCM_SETCURSEL, static_cast<WPARAM>(Value), 0);
}

void TCustomTabControl::SetMultiLine(bool Value) {
    if (Value == FMultiLine)
        return;
    FMultiLine = Value;
    UpdateStyle();
}

void TCustomTabControl::SetTabPosition(TTabPosition Value) {
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    UpdateStyle();
}

void TCustomTabControl::SetStyle(TTabStyle Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    UpdateStyle();
}

void TCustomTabControl::SetHotTrack(bool Value) {
    if (Value == FHotTrack)
        return;
    FHotTrack = Value;
    UpdateStyle();
}

void TCustomTabControl::SetRaggedRight(bool Value) {
    if (Value == FRaggedRight)
        return;
    FRaggedRight = Value;
    UpdateStyle();
}

void TCustomTabControl::SetTabHeight(int Value) {
    // Zero or less brings back the measured height, and the display area moves with it.
    FTabHeight = std::max(0, Value);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TCM_SETITEMSIZE, 0, MAKELPARAM(FTabWidth, FTabHeight));
        Realign();
    }
}

void TCustomTabControl::SetTabWidth(int Value) {
    FTabWidth = std::max(0, Value);
    if (HandleAllocated())
        SendMessage(WindowHandle(), TCM_SETITEMSIZE, 0, MAKELPARAM(FTabWidth, FTabHeight));
    // Needed besides the message because a positive width also turns on TCS_FIXEDWIDTH, without
    // which the window ignores it.
    UpdateStyle();
}

void TCustomTabControl::SetImages(TImageList* Value) {
    // The old list is released from notification before the new one is asked for it, so this
    // control hears only about the list it uses.
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Value));
        UpdateTabs();
    }
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        // The pointer is dropped both here and in the window, since a later paint would otherwise
        // use a list that is gone.
        FImages = nullptr;
        if (HandleAllocated())
            SendMessage(WindowHandle(), TCM_SETIMAGELIST, 0, 0);
    }
}

// Without a handle there are no tabs to subtract, and the whole client area is returned.
TRect TCustomTabControl::DisplayRect() {
    const TRect c = ClientRect();
    RECT r{c.Left, c.Top, c.Right, c.Bottom};
    if (HandleAllocated())
        SendMessage(WindowHandle(), TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&r));
    return ToTRect(r);
}

void TCustomTabControl::AdjustClientRect(TRect& Rect) {
    if (HandleAllocated())
        Rect = DisplayRect();
}

int TCustomTabControl::IndexOfTabAt(int X, int Y) {
    if (!HandleAllocated())
        return -1;
    TCHITTESTINFO ht;
    ht.pt = POINT{X, Y};
    return static_cast<int>(
        SendMessage(WindowHandle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
}

// An index out of range leaves the rectangle at zero, because the window then does not write to
// it.
TRect TCustomTabControl::TabRect(int Index) {
    RECT r{};
    if (HandleAllocated())
        SendMessage(WindowHandle(), TCM_GETITEMRECT, static_cast<WPARAM>(Index),
                    reinterpret_cast<LPARAM>(&r));
    return ToTRect(r);
}

int TCustomTabControl::RowCount() {
    return HandleAllocated() ? static_cast<int>(SendMessage(WindowHandle(), TCM_GETROWCOUNT, 0, 0))
                             : 1;
}

// The change is allowed unless the handler sets the variable it is given to false.
bool TCustomTabControl::CanChange() {
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change() {
    if (OnChange)
        OnChange(this);
}

int TCustomTabControl::GetImageIndex(int TabIndex) {
    // Each tab uses the image at its own position unless the handler writes another index.
    int index = TabIndex;
    if (OnGetImageIndex)
        OnGetImageIndex(this, TabIndex, index);
    return index;
}

void TCustomTabControl::SelectNextTab(bool GoForward) {
    const int n = FTabs->Count();
    if (n == 0)
        return;
    const int cur = TabIndex();
    // The sum wraps round at both ends: with 4 tabs, going back from 0 gives (0 + 3) % 4 = 3.
    // Without a selection either direction starts at the first tab, and a single selected tab
    // gives itself, so the handlers are not troubled.
    const int next = cur < 0 ? 0 : (GoForward ? (cur + 1) % n : (cur + n - 1) % n);
    if (next == cur || !CanChange())
        return;
    SetTabIndex(next);
    Change();
}

void TCustomTabControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
        if (hdr->code == TCN_SELCHANGING) {
            // A result of 1 makes Select in the window give up the change.
            Message.Result = CanChange() ? 0 : 1;
            return;
        }
        if (hdr->code == TCN_SELCHANGE) {
            // The window has already moved, so the stored index is refreshed before the handlers
            // see the change.
            FTabIndex = TabIndex();
            Change();
            Message.Result = 0;
            return;
        }
        break;
    }
    case CM_DIALOGKEY:
        // Ctrl+Tab and Ctrl+Shift+Tab while the focus is on the control or inside it.
        if (Message.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0 &&
            HandleAllocated() && (Focused() || IsChild(WindowHandle(), GetFocus()))) {
            // Shift reverses the direction, and a result of 1 marks the key as handled. With Alt
            // held the key is left to others.
            SelectNextTab(GetKeyState(VK_SHIFT) >= 0);
            Message.Result = 1;
            return;
        }
        break;
    case CM_FONTCHANGED:
        if (HandleAllocated()) {
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
            Realign();
        }
        break;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TTabControl

TTabControl::TTabControl(TComponent* AOwner) : TCustomTabControl(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
}

// ---------------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    // A sheet starts hidden and aligned to the client area, so it fills the display rectangle of
    // its page control and shows only once ChangeActivePage picks it.
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls} -
                    TControlStyle{csSetCaption});
    SetAlign(alClient);
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    if (FPageControl)
        FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* Value) {
    SetParent(Value);
}

// The parent decides which page control a sheet belongs to. The old one lets go before the parent
// changes, while the new one takes the sheet afterwards, because InsertPage may show it at once. A
// parent of another type, or none, leaves the sheet without a page control.
void TTabSheet::SetParent(TWinControl* AParent) {
    if (AParent == Parent())
        return;
    if (FPageControl)
        FPageControl->RemovePage(this);
    TWinControl::SetParent(AParent);
    if (auto* pc = dynamic_cast<TPageControl*>(AParent))
        pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!FPageControl)
        return -1;
    const auto& pages = FPageControl->FPages;
    const auto it = std::find(pages.begin(), pages.end(), this);
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

void TTabSheet::SetPageIndex(int Value) {
    if (FPageControl)
        FPageControl->MovePage(this, Value);
}

// Counts the visible tabs before this page, in the same order RebuildTabs adds them. With pages A,
// B and C and the tab of B hidden, C has tab index 1 but page index 2.
int TTabSheet::TabIndex() const {
    if (!FPageControl || !FTabVisible)
        return -1;
    int index = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this)
            return index;
        if (p->FTabVisible)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool Value) {
    if (Value == FTabVisible)
        return;
    // Read before the flag changes, since TabIndex gives -1 for a page whose tab is hidden.
    const int oldTab = TabIndex();
    FTabVisible = Value;
    if (!FPageControl)
        return;
    FPageControl->RebuildTabs();
    // A hidden active page gives way to the page whose tab took its place.
    if (!Value && FPageControl->FActivePage == this) {
        const int n = FPageControl->TabList()->Count();
        FPageControl->ChangeActivePage(
            n == 0 ? nullptr
                   : static_cast<TTabSheet*>(
                         FPageControl->TabList()->Objects(std::min(oldTab, n - 1))));
    }
}

void TTabSheet::SetImageIndex(int Value) {
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    // Image indexes are fetched only while the tabs are refilled, so the refill is what makes the
    // new one show.
    if (FPageControl)
        FPageControl->RebuildTabs();
}

void TTabSheet::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_TEXTCHANGED:
        if (FPageControl)
            FPageControl->RebuildTabs();
        break;
    case CM_SHOWINGCHANGED:
        // The inherited handling runs first, and Showing is read afterwards to choose between the
        // two events.
        TWinControl::Dispatch(Message);
        if (Showing()) {
            if (OnShow)
                OnShow(this);
        } else if (OnHide) {
            OnHide(this);
        }
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

TPageControl::~TPageControl() {
    // The sheets outlive this part of the control: they must not call back into it.
    for (TTabSheet* p : FPages)
        p->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

TTabSheet* TPageControl::Pages(int Index) const {
    if (Index < 0 || Index >= PageCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FPages[static_cast<size_t>(Index)];
}

int TPageControl::ActivePageIndex() const {
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value) {
    // An index out of range means no page, not an error, unlike in Pages.
    SetActivePage(Value >= 0 && Value < PageCount() ? FPages[static_cast<size_t>(Value)] : nullptr);
}

// A page of another control is ignored. A page without a visible tab can still be active, and then
// no tab is selected. OnChange does not fire.
void TPageControl::SetActivePage(TTabSheet* Page) {
    if (Page && Page->FPageControl != this)
        return;
    ChangeActivePage(Page);
    SetTabIndex(Page ? Page->TabIndex() : -1);
}

void TPageControl::InsertPage(TTabSheet* Page) {
    // Set before the rebuild, because TabIndex and SetActivePage look at this link. Duplicates are
    // not checked for here; SetParent removes the page from its old control first.
    Page->FPageControl = this;
    FPages.push_back(Page);
    RebuildTabs();
    // A page control with pages shows one of them.
    if (!FActivePage)
        SetActivePage(Page);
}

void TPageControl::RemovePage(TTabSheet* Page) {
    const auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    TTabSheet* next = nullptr;
    if (Page == FActivePage) {
        // Chosen while the page is still in the list, since the search starts from its position.
        // With A, B and C, removing C wraps round to A. Getting the page itself back means no
        // other visible tab exists.
        next = FindNextPage(Page, true, true);
        if (next == Page)
            next = nullptr;
    }
    FPages.erase(std::find(FPages.begin(), FPages.end(), Page));
    Page->FPageControl = nullptr;
    if (Page == FActivePage) {
        // Cleared before the next page is activated, so ChangeActivePage finds no old page to
        // hide. The sheet leaving may already be in its destructor and must not be touched.
        FActivePage = nullptr;
        RebuildTabs();
        SetActivePage(next);
    } else {
        RebuildTabs();
    }
}

void TPageControl::MovePage(TTabSheet* Page, int NewIndex) {
    const int cur = Page->PageIndex();
    if (cur < 0 || NewIndex < 0 || NewIndex >= PageCount() || NewIndex == cur)
        return;
    FPages.erase(FPages.begin() + cur);
    // NewIndex is the place after the removal: moving A to 2 in A, B, C, D gives B, C, A, D.
    FPages.insert(FPages.begin() + NewIndex, Page);
    RebuildTabs();
}

// Carries the pages with visible tabs over into the string list, each page attached to its caption
// so that a tab leads back to it. The update brackets keep the window from being refilled for
// every line.
void TPageControl::RebuildTabs() {
    TStrings* tabs = TabList();
    tabs->BeginUpdate();
    tabs->Clear();
    for (TTabSheet* p : FPages)
        if (p->FTabVisible)
            tabs->AddObject(p->Caption(), p);
    tabs->EndUpdate();
    // UpdateTabs keeps the selection by number, which may now belong to another page, so it is set
    // again from the active page.
    SetTabIndex(FActivePage ? FActivePage->TabIndex() : -1);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) {
    const int n = PageCount();
    if (n == 0)
        return nullptr;
    int start = CurPage ? CurPage->PageIndex() : -1;
    // Without a current page the start lies one step behind the wanted one: going forward from n -
    // 1 reaches 0, and going back from 0 reaches n - 1.
    if (start < 0)
        start = GoForward ? n - 1 : 0;
    int i = start;
    // The start itself is tried last, so a search can return CurPage when nothing else fits. Null
    // means that no page qualifies.
    do {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TTabSheet* p = FPages[static_cast<size_t>(i)];
        if (!CheckTabVisible || p->FTabVisible)
            return p;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible) {
    TTabSheet* page = FindNextPage(FActivePage, GoForward, CheckTabVisible);
    if (page && page != FActivePage && CanChange()) {
        SetActivePage(page);
        Change();
    }
}

void TPageControl::SelectNextTab(bool GoForward) {
    SelectNextPage(GoForward, true);
}

// Swaps the visible page and takes care of the focus. It neither selects a tab nor runs OnChange;
// the callers see to those.
void TPageControl::ChangeActivePage(TTabSheet* Page) {
    if (Page == FActivePage)
        return;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    // The focus inside the page that goes stays with the page control.
    const bool focusInside =
        FActivePage && focused && (focused == FActivePage || FActivePage->ContainsControl(focused));
    if (focusInside && CanFocus())
        SetFocus();
    TTabSheet* old = FActivePage;
    FActivePage = Page;
    if (Page) {
        // The new page is raised and shown before the old one is hidden, so the display area is
        // not left bare in between.
        Page->BringToFront();
        Page->SetVisible(true);
    }
    if (old)
        old->SetVisible(false);
    // Moves the focus on from the page control to the first control the search finds on the new
    // page, but only if the old page had it.
    if (focusInside && Page && Page->CanFocus())
        if (TWinControl* first = Page->FindNextControl(nullptr, true, true, false))
            first->SetFocus();
}

void TPageControl::UpdateActivePage() {
    const int i = TabIndex();
    ChangeActivePage(i >= 0 && i < TabList()->Count()
                         ? static_cast<TTabSheet*>(TabList()->Objects(i))
                         : nullptr);
}

// Reached from a click or key through CN_NOTIFY and from SelectNextPage. The page is switched
// before the handlers run; after SelectNextPage it is active already and the switch returns at
// once. With no tab selected the active page is left as it is.
void TPageControl::Change() {
    if (TabIndex() >= 0)
        UpdateActivePage();
    TCustomTabControl::Change();
}

// The index counts visible tabs, so the page is found through the list's objects and not through
// FPages. A result of -1 shows no image.
int TPageControl::GetImageIndex(int TabIndex) {
    TStrings* tabs = TabList();
    if (TabIndex >= 0 && TabIndex < tabs->Count())
        if (auto* p = static_cast<TTabSheet*>(tabs->Objects(TabIndex)))
            return p->FImageIndex;
    return -1;
}

} // namespace vcl
