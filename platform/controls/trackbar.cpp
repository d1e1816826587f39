/*
 * Runs a slider whose window procedure keeps position, range, ticks and selection in a Track
 * record attached to the window, while TTrackBar holds its own copy of the same settings. Layout
 * works the pixel geometry out afresh from the client area and style bits, and painting, hit
 * testing and position queries all go through it, so nothing cached can go stale. Mouse, key and
 * timer input changes the position first and then sends the parent WM_HSCROLL or WM_VSCROLL.
 * Dispatch handles the CN_ forms of these by reading the position back from the window and raising
 * OnChange. Settings made before a window exists stay in the fields until CreateWnd sends them,
 * range before ticks and position.
 */
#include "platform/controls/trackbar.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace win {

namespace {

using namespace vcl::bars;

constexpr const char* kProp = "TrackBarState";
constexpr UINT_PTR kPageTimer = 1;
// The first repeat of a held press waits longer than the ones after it.
constexpr UINT kFirstRepeat = 300;
constexpr UINT kRepeat = 100;

// The state of one window. Outside SetRange the position is kept within min and max by Clamp. The
// selection is stored as given and limited only when drawn.
struct Track {
    int min = 0;
    int max = 100;
    int pos = 0;
    int page = 20;
    // Set once a page size is given explicitly; until then SetRange derives the page from the
    // range.
    bool pageSet = false;
    int line = 1;
    int selStart = 0;
    int selEnd = 0;
    int freq = 1;
    int thumbLength = 20;
    // Manual ticks in the order they were added, without duplicates. The two ends are drawn
    // without being listed here.
    std::vector<int> tics;
    // Drag follows the pointer with the thumb, Page repeats page steps on a timer. Both hold the
    // mouse capture, and EndMode is the way back to Idle.
    enum Mode { Idle, Drag, Page } mode = Idle;
    // Distance along the channel from the thumb's middle to the point where it was grabbed.
    int dragOffset = 0;
    // A key has moved the thumb and the closing TB_ENDTRACK is still owed at key up.
    bool keyTrack = false;
    bool focused = false;
    HFONT font = nullptr;
};

Track* Get(HWND hwnd) {
    return detail::StateOf<Track>(hwnd, kProp);
}

// Read from the window at each use, so a style changed with SetWindowLong takes effect without a
// copy to update.
DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

// The layout along the channel ("along") and across it, the same for both orientations.
struct Geometry {
    bool vertical = false;
    bool ticksBefore = false; // above (left of) the thumb
    bool ticksAfter = false;  // below (right of) the thumb
    int length = 0;           // the client's extent along the channel
    int thumbAlong = 0;       // the thumb's size along the channel
    int thumbAcross = 0;      // and across it
    int thumbTop = 0;         // where the thumb starts across the channel
    int chanStart = 0;
    int chanEnd = 0;
    int chanTop = 0;
    int chanBottom = 0;

    // Takes (along, across) pairs for the two corners and swaps them for a vertical bar, so
    // callers need not branch on orientation.
    RECT Make(int a0, int c0, int a1, int c1) const {
        return vertical ? RECT{c0, a0, c1, a1} : RECT{a0, c0, a1, c1};
    }
};

// Example: a horizontal 150 x 45 bar with ticks below, a fixed thumb length of 20 and a selection
// range gives thumbTop 4, room 33, thumbAcross 20, thumbAlong 11, a channel from 8 to 142 along
// and from 10 to 18 across. The examples further down use these numbers.
Geometry Layout(HWND hwnd, const Track& t) {
    Geometry g;
    const DWORD style = Style(hwnd);
    const RECT c = ClientRectOf(hwnd);
    g.vertical = (style & TBS_VERT) != 0;
    const int across = g.vertical ? c.right : c.bottom;
    g.length = g.vertical ? c.bottom : c.right;
    if (!(style & TBS_NOTICKS)) {
        g.ticksBefore = (style & TBS_BOTH) || (style & TBS_TOP);
        g.ticksAfter = (style & TBS_BOTH) || !(style & TBS_TOP);
    }
    // Eight pixels leave space for a gap of 2 and a tick of up to 4; a side without ticks gets a
    // margin of 4.
    g.thumbTop = g.ticksBefore ? 8 : 4;
    const int room = across - g.thumbTop - (g.ticksAfter ? 8 : 4);
    // The thumb shrinks to fit a thin bar but never below 4, even when room is negative.
    g.thumbAcross = std::max(4, std::min((style & TBS_FIXEDLENGTH) ? t.thumbLength : 20, room));
    g.thumbAlong = g.thumbAcross / 2 + 1;
    // Half a thumb plus 3 pixels at both ends keeps the thumb inside the client area: at the
    // minimum it starts at 8 - 5 = 3, and at the maximum it ends at 147 of 150.
    g.chanStart = g.thumbAlong / 2 + 3;
    // A bar too short for its insets still gets a channel one pixel long. The span is then 0,
    // which PosFromAlong checks before dividing.
    g.chanEnd = std::max(g.chanStart + 1, g.length - g.chanStart);
    const int thick = (style & TBS_ENABLESELRANGE) ? 8 : 4;
    const int mid = g.thumbTop + g.thumbAcross / 2;
    g.chanTop = mid - thick / 2;
    g.chanBottom = g.chanTop + thick;
    return g;
}

// The middle of the thumb, along the channel, for a position.
int Center(const Geometry& g, const Track& t, int pos) {
    const int range = t.max - t.min;
    // An empty or inverted range puts the thumb at the start. Returning here also avoids a
    // division by zero and a std::clamp call with its bounds reversed.
    if (range <= 0)
        return g.chanStart;
    const int span = g.chanEnd - g.chanStart - 1;
    // The product is taken in 64 bits because a large range times the span can exceed an int.
    // Position 50 of 0 to 100 gives 8 + 133 * 50 / 100 = 74, rounded down.
    return g.chanStart + static_cast<int>(static_cast<int64_t>(span) *
                                          (std::clamp(pos, t.min, t.max) - t.min) / range);
}

// The inverse of Center, rounding to the nearest position: pixel 74 gives 66 * 100 / 133 = 49.6,
// so 50. Pixels beyond the channel give the nearer end of the range.
int PosFromAlong(const Geometry& g, const Track& t, int along) {
    const int span = g.chanEnd - g.chanStart - 1;
    const int range = t.max - t.min;
    if (span <= 0 || range <= 0)
        return t.min;
    const double v = static_cast<double>(along - g.chanStart) * range / span;
    return std::clamp(t.min + static_cast<int>(std::lround(v)), t.min, t.max);
}

RECT ThumbRect(const Geometry& g, const Track& t) {
    const int a = Center(g, t, t.pos) - g.thumbAlong / 2;
    return g.Make(a, g.thumbTop, a + g.thumbAlong, g.thumbTop + g.thumbAcross);
}

RECT ChannelRect(const Geometry& g) {
    return g.Make(g.chanStart, g.chanTop, g.chanEnd, g.chanBottom);
}

int Along(const Geometry& g, POINT p) {
    return g.vertical ? p.y : p.x;
}

// The upper bound is raised to min if max lies below it, since std::clamp needs ordered bounds.
// This happens while the ends are set one at a time: with min 200 and max still 100 the result is
// 200.
int Clamp(const Track& t, int v) {
    return std::clamp(v, t.min, std::max(t.min, t.max));
}

// Automatic ticks between the ends, every Frequency positions.
int64_t InnerAutoTicks(const Track& t) {
    // A frequency of zero or less gives no inner ticks, and a range under 2 has no position
    // between its ends.
    if (t.freq <= 0 || t.max - t.min < 2)
        return 0;
    // The 1 taken off keeps a tick from landing on the maximum: 0 to 100 every 10 gives 99 / 10 =
    // 9 ticks, 10 to 90.
    return (static_cast<int64_t>(t.max) - t.min - 1) / t.freq;
}

// The ticks to draw: both ends, then every Frequency positions (TBS_AUTOTICKS) or the manual
// ones. Automatic ticks closer than two pixels are thinned out, so a long range with a small
// frequency draws in bounded time.
std::vector<int> Ticks(HWND hwnd, const Track& t, int span) {
    std::vector<int> v;
    const DWORD style = Style(hwnd);
    if (style & TBS_NOTICKS)
        return v;
    v.push_back(t.min);
    if (t.max != t.min)
        v.push_back(t.max);
    if (style & TBS_AUTOTICKS) {
        const int64_t inner = InnerAutoTicks(t);
        const int64_t room = std::max(1, span / 2);
        // Rounds up so that at most room ticks remain. With 0 to 1000 every 1 and a span of 134,
        // inner is 999 and room 67, so the stride is 15 and the ticks fall at 15, 30 and so on to
        // 990.
        const int64_t stride = std::max<int64_t>(1, (inner + room - 1) / room);
        for (int64_t k = stride; k <= inner; k += stride)
            v.push_back(static_cast<int>(t.min + k * t.freq));
    } else {
        // Ticks at the ends are already in the list. Ones left outside by a later range change
        // stay stored but are not drawn.
        for (int tic : t.tics)
            if (tic > t.min && tic < t.max)
                v.push_back(tic);
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Counts automatic ticks before thinning, without building the list: 0 to 1000 every 1 gives 2 +
// 999 = 1001 although fewer are drawn. The span of 0 passed for manual ticks has no effect, as
// only the automatic ones use it.
int64_t TickCount(HWND hwnd, const Track& t) {
    const DWORD style = Style(hwnd);
    if (style & TBS_NOTICKS)
        return 0;
    if (style & TBS_AUTOTICKS)
        return (t.max != t.min ? 2 : 1) + InnerAutoTicks(t);
    return static_cast<int64_t>(Ticks(hwnd, t, 0).size());
}

void Notify(HWND hwnd, WORD code, int pos = 0) {
    HWND parent = GetParent(hwnd);
    if (!parent)
        return;
    const UINT msg = (Style(hwnd) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // The message has just 16 bits for the position, so 70000 arrives as 4464. A parent with a
    // larger range has to ask with TBM_GETPOS, as TTrackBar does.
    const WORD hi =
        (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
    SendMessage(parent, msg, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(hwnd));
}

// Tells the parent nothing; callers that act for the user follow it with Notify.
void SetPos(HWND hwnd, Track& t, int pos, bool redraw) {
    pos = Clamp(t, pos);
    if (pos == t.pos)
        return;
    t.pos = pos;
    if (redraw)
        InvalidateRect(hwnd, nullptr, 1);
}

// Moves by a key or a page step and tells the parent; nothing at the end of the range.
bool Step(HWND hwnd, Track& t, int pos, WORD code) {
    pos = Clamp(t, pos);
    if (pos == t.pos)
        return false;
    // The position is stored before the parent hears of it, so TBM_GETPOS inside its handler
    // already gives the new value.
    SetPos(hwnd, t, pos, true);
    Notify(hwnd, code);
    return true;
}

// One page toward the pointer, stopping where the pointer is.
void PageToward(HWND hwnd, Track& t, POINT p) {
    const Geometry g = Layout(hwnd, t);
    const RECT th = ThumbRect(g, t);
    const int a = Along(g, p);
    const int start = g.vertical ? th.top : th.left;
    const int end = g.vertical ? th.bottom : th.right;
    // The target limits the step: from 0 with a page of 20 and the pointer at 10, the thumb goes
    // to 10, not 20. Once the thumb lies under the pointer neither branch below applies, and later
    // timer ticks do nothing until the pointer leaves it.
    const int target = PosFromAlong(g, t, a);
    if (a < start)
        Step(hwnd, t, std::max(t.pos - t.page, target), TB_PAGEUP);
    else if (a >= end)
        Step(hwnd, t, std::min(t.pos + t.page, target), TB_PAGEDOWN);
}

// Ends a drag or a paging press. With notify set, a drag reports its final position first, and
// both kinds then send TB_ENDTRACK. A second call finds Idle and does nothing.
void EndMode(HWND hwnd, Track& t, bool notify) {
    const Track::Mode mode = t.mode;
    if (mode == Track::Idle)
        return;
    // Cleared before anything is sent, so a capture change caused by the parent's handler or by
    // ReleaseCapture cannot report the end twice.
    t.mode = Track::Idle;
    if (mode == Track::Page)
        KillTimer(hwnd, kPageTimer);
    InvalidateRect(hwnd, nullptr, 1);
    if (notify) {
        if (mode == Track::Drag)
            Notify(hwnd, TB_THUMBPOSITION, t.pos);
        Notify(hwnd, TB_ENDTRACK);
    }
}

void PaintTicks(HDC dc, HWND hwnd, const Geometry& g, const Track& t) {
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    // The channel's length in pixels sets how far automatic ticks are thinned.
    const std::vector<int> ticks = Ticks(hwnd, t, g.chanEnd - g.chanStart);
    for (int v : ticks) {
        const int a = Center(g, t, v);
        // The two ends stand out a little.
        const int len = (v == t.min || v == t.max) ? 4 : 3;
        if (g.ticksAfter) {
            const int c0 = g.thumbTop + g.thumbAcross + 2;
            const RECT r = g.Make(a, c0, a + 1, c0 + len);
            detail::FillSolid(dc, r, c);
        }
        if (g.ticksBefore) {
            const int c1 = g.thumbTop - 2;
            const RECT r = g.Make(a, c1 - len, a + 1, c1);
            detail::FillSolid(dc, r, c);
        }
    }
}

void PaintChannel(HDC dc, HWND hwnd, const Geometry& g, const Track& t) {
    const RECT ch = ChannelRect(g);
    detail::DrawSunkenEdge(dc, ch);
    RECT inner{ch.left + 2, ch.top + 2, ch.right - 2, ch.bottom - 2};
    detail::FillSolid(dc, inner, GetSysColor(COLOR_WINDOW));
    if ((Style(hwnd) & TBS_ENABLESELRANGE) && t.selEnd > t.selStart) {
        const int a0 = Center(g, t, t.selStart);
        // One more pixel includes the end position itself. A selection of 20 to 40 covers pixels
        // 34 to 61.
        const int a1 = Center(g, t, t.selEnd) + 1;
        RECT sel = g.vertical ? RECT{inner.left, a0, inner.right, a1}
                              : RECT{a0, inner.top, a1, inner.bottom};
        // Center can return pixels under the sunken edge, such as 8 where the inner part starts at
        // 10, so the bar is cut to the inside.
        IntersectRect(&sel, &sel, &inner);
        detail::FillSolid(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
    }
}

void PaintThumb(HDC dc, const Geometry& g, const Track& t, const RECT& th) {
    const COLORREF face =
        t.mode == Track::Drag ? GetSysColor(COLOR_3DLIGHT) : GetSysColor(COLOR_BTNFACE);
    // A thumb with ticks on one side only points to them.
    const int point = g.ticksBefore == g.ticksAfter ? 0 : g.thumbAlong / 2;
    if (point == 0) {
        detail::FillSolid(dc, th, face);
        detail::DrawRaisedEdge(dc, th, detail::RaisedLook::Frame);
        return;
    }
    const bool after = g.ticksAfter;
    const int a0 = g.vertical ? th.top : th.left;
    // Rectangles exclude their right and bottom edges while the outline runs through pixels, hence
    // the 1 taken off here and for c1.
    const int a1 = (g.vertical ? th.bottom : th.right) - 1;
    const int am = (a0 + a1) / 2;
    const int c0 = g.vertical ? th.left : th.top;
    const int c1 = (g.vertical ? th.right : th.bottom) - 1;
    // Corners in (along, across) order, going round the outline.
    std::vector<POINT> pts;
    auto add = [&](int a, int c) { pts.push_back(g.vertical ? POINT{c, a} : POINT{a, c}); };
    if (after) {
        add(a0, c0);
        add(a1, c0);
        add(a1, c1 - point);
        add(am, c1);
        add(a0, c1 - point);
    } else {
        add(a0, c0 + point);
        add(am, c0);
        add(a1, c0 + point);
        add(a1, c1);
        add(a0, c1);
    }
    HBRUSH brush = CreateSolidBrush(face);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // The null pen leaves the border to the lines drawn below.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    POINT fill[5];
    for (int i = 0; i < 5; ++i)
        fill[i] = pts[static_cast<size_t>(i)];
    Polygon(dc, fill, 5);
    // The old objects go back into the DC before the brush is deleted, because GDI objects must
    // not be deleted while selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
    // Light on the edges that face up or left, dark with a shadow inside on the others. The
    // outward side of an edge follows from the outline's winding.
    long area = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const POINT p = pts[i];
        const POINT q = pts[(i + 1) % pts.size()];
        area += static_cast<long>(p.x) * q.y - static_cast<long>(q.x) * p.y;
    }
    const int wind = area >= 0 ? 1 : -1;
    for (size_t i = 0; i < pts.size(); ++i) {
        const POINT p = pts[i];
        const POINT q = pts[(i + 1) % pts.size()];
        // The edge turned by a quarter, pointing out of the shape. For a top edge from (0,0) to
        // (10,0) with wind 1 it is (0,-10), which points up, so the edge is lit.
        const int nx = wind * (q.y - p.y);
        const int ny = wind * (p.x - q.x);
        const bool lit = nx < 0 || (nx == 0 && ny < 0);
        if (lit) {
            detail::Line(dc, p.x, p.y, q.x, q.y, GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        detail::Line(dc, p.x, p.y, q.x, q.y, GetSysColor(COLOR_3DDKSHADOW));
        // One pixel inward, against the outward direction, for the shadow line.
        const int ox = nx > 0 ? -1 : nx < 0 ? 1 : 0;
        const int oy = ny > 0 ? -1 : ny < 0 ? 1 : 0;
        detail::Line(dc, p.x + ox, p.y + oy, q.x + ox, q.y + oy, GetSysColor(COLOR_BTNSHADOW));
    }
}

void Paint(HWND hwnd, WPARAM wParam, Track& t) {
    PaintDC pdc(hwnd, wParam);
    HDC dc = pdc.dc();
    if (!dc)
        return;
    const Geometry g = Layout(hwnd, t);
    const DWORD style = Style(hwnd);
    NMCUSTOMDRAW cd;
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.hdc = dc;
    cd.rc = ClientRectOf(hwnd);
    // The parent's answer decides the rest: it may take over the whole drawing, ask to be told of
    // each part, or ask for a call after painting. Taking over also ends the method before the
    // post-paint call.
    const LRESULT pre = detail::SendCustomDraw(hwnd, cd);
    if (pre & CDRF_SKIPDEFAULT)
        return;
    const bool items = (pre & CDRF_NOTIFYITEMDRAW) != 0;
    const RECT thumb = ThumbRect(g, t);
    // Draws one part between its two custom-draw calls. When parts were not asked for, r stays at
    // the default and the part is simply drawn. A parent that skips the default drawing can still
    // ask for the post-paint call.
    auto part = [&](DWORD_PTR spec, const RECT& rc, auto draw) {
        LRESULT r = CDRF_DODEFAULT;
        if (items) {
            NMCUSTOMDRAW icd;
            icd.dwDrawStage = CDDS_ITEMPREPAINT;
            icd.hdc = dc;
            icd.rc = rc;
            icd.dwItemSpec = spec;
            icd.uItemState = (spec == TBCD_THUMB && t.mode == Track::Drag) ? CDIS_SELECTED : 0;
            if (t.focused)
                icd.uItemState |= CDIS_FOCUS;
            r = detail::SendCustomDraw(hwnd, icd);
        }
        if (!(r & CDRF_SKIPDEFAULT))
            draw();
        if (items && (r & CDRF_NOTIFYPOSTPAINT)) {
            NMCUSTOMDRAW icd;
            icd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            icd.hdc = dc;
            icd.rc = rc;
            icd.dwItemSpec = spec;
            detail::SendCustomDraw(hwnd, icd);
        }
    };
    // The order is back to front: the thumb comes after the channel because it lies over it.
    part(TBCD_TICS, cd.rc, [&] { PaintTicks(dc, hwnd, g, t); });
    part(TBCD_CHANNEL, ChannelRect(g), [&] { PaintChannel(dc, hwnd, g, t); });
    if (!(style & TBS_NOTHUMB))
        part(TBCD_THUMB, thumb, [&] { PaintThumb(dc, g, t, thumb); });
    if (t.focused) {
        RECT f = cd.rc;
        DrawFocusRect(dc, &f);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.dwDrawStage = CDDS_POSTPAINT;
        detail::SendCustomDraw(hwnd, cd);
    }
}

// Returns true only if the thumb moved; the caller relies on this to decide whether an end of
// track is due. Left and up both lower the position, whatever the orientation.
bool KeyDown(HWND hwnd, Track& t, WPARAM key) {
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        return Step(hwnd, t, t.pos - t.line, TB_LINEUP);
    case VK_RIGHT:
    case VK_DOWN:
        return Step(hwnd, t, t.pos + t.line, TB_LINEDOWN);
    case VK_PRIOR:
        return Step(hwnd, t, t.pos - t.page, TB_PAGEUP);
    case VK_NEXT:
        return Step(hwnd, t, t.pos + t.page, TB_PAGEDOWN);
    case VK_HOME:
        return Step(hwnd, t, t.min, TB_TOP);
    case VK_END:
        return Step(hwnd, t, t.max, TB_BOTTOM);
    default:
        return false;
    }
}

void SetRange(HWND hwnd, Track& t, int min, int max, bool redraw) {
    t.min = min;
    t.max = max;
    // A fifth of the range, at least 1: 0 to 100 gives 20, and 0 to 3 gives 1 so that paging still
    // moves.
    if (!t.pageSet)
        t.page = std::max(1, (t.max - t.min) / 5);
    // The position may change here without a notification; TTrackBar::SetRange works out the same
    // change itself to raise OnChange.
    t.pos = Clamp(t, t.pos);
    if (redraw)
        InvalidateRect(hwnd, nullptr, 1);
}

} // namespace

LRESULT TrackBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        detail::CreateState<Track>(hwnd, kProp);
    Track* t = Get(hwnd);
    // Messages can arrive before WM_NCCREATE has made the state, and these get the default
    // handling.
    if (!t)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Has this meaning just for the TBM_ messages that carry a redraw flag in wParam.
    const bool redraw = wParam != 0;
    switch (msg) {
    case WM_NCDESTROY:
        KillTimer(hwnd, kPageTimer);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(hwnd, wParam, *t);
        return 0;
    case WM_SETFONT:
        // Stored for WM_GETFONT; no painting here uses text.
        t->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t->font);
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move the focus between controls.
        return vcl::DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t->focused = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_ENABLE:
    case WM_SIZE:
    case WM_STYLECHANGED:
        InvalidateRect(hwnd, nullptr, 1);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
        // A held key takes many steps, but they share a single TB_ENDTRACK, sent at key up.
        if (KeyDown(hwnd, *t, wParam))
            t->keyTrack = true;
        return 0;
    case WM_KEYUP:
        if (t->keyTrack) {
            t->keyTrack = false;
            Notify(hwnd, TB_ENDTRACK);
        }
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click acts as an ordinary press, so quick clicking pages each
    // time.
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // Drops a mode left over from an earlier press, silently, before the new one starts.
        EndMode(hwnd, *t, false);
        const POINT p = MsgPoint(lParam);
        const Geometry g = Layout(hwnd, *t);
        const RECT th = ThumbRect(g, *t);
        SetCapture(hwnd);
        if (!(Style(hwnd) & TBS_NOTHUMB) && PtInRect(&th, p)) {
            t->mode = Track::Drag;
            // Keeps the grabbed point under the pointer. Grabbed at 78 with the middle at 74 the
            // offset is 4; moving to 85 then counts as 81, which is position 55, and pressing
            // alone does not make the thumb jump.
            t->dragOffset = Along(g, p) - Center(g, *t, t->pos);
            InvalidateRect(hwnd, nullptr, 1);
        } else {
            t->mode = Track::Page;
            PageToward(hwnd, *t, p);
            // The parent's handler ran inside PageToward and may have taken the capture away,
            // which ends the mode; a timer started then would have no press to serve.
            if (t->mode == Track::Page)
                SetTimer(hwnd, kPageTimer, kFirstRepeat, nullptr);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t->mode == Track::Drag) {
            const Geometry g = Layout(hwnd, *t);
            const int pos = PosFromAlong(g, *t, Along(g, MsgPoint(lParam)) - t->dragOffset);
            if (pos != t->pos) {
                SetPos(hwnd, *t, pos, true);
                Notify(hwnd, TB_THUMBTRACK, t->pos);
            }
        }
        return 0;
    case WM_TIMER:
        if (wParam == kPageTimer) {
            if (t->mode != Track::Page) {
                KillTimer(hwnd, kPageTimer);
                return 0;
            }
            // Setting a timer with the same id replaces it, which changes the long first delay to
            // the short repeat.
            SetTimer(hwnd, kPageTimer, kRepeat, nullptr);
            // The pointer is read anew because it may have moved since the press.
            PageToward(hwnd, *t, CursorInClient(hwnd));
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONUP:
        if (t->mode != Track::Idle) {
            // Comes before ReleaseCapture, whose WM_CAPTURECHANGED then finds the mode already
            // Idle.
            EndMode(hwnd, *t, true);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            detail::SendNotify(hwnd, NM_RELEASEDCAPTURE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the capture. Losing it to another window ends the track
        // with the same notifications as letting the button go.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            EndMode(hwnd, *t, true);
        return 0;
    case WM_CANCELMODE:
        // The mode is not ended here directly: releasing the capture brings WM_CAPTURECHANGED,
        // which does it.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;

    case TBM_GETPOS:
        return t->pos;
    case TBM_SETPOS:
        SetPos(hwnd, *t, static_cast<int>(lParam), redraw);
        return 0;
    case TBM_SETPOSNOTIFY:
        SetPos(hwnd, *t, static_cast<int>(lParam), true);
        // Sent even when the position did not change.
        Notify(hwnd, TB_THUMBPOSITION, t->pos);
        return 0;
    case TBM_GETRANGEMIN:
        return t->min;
    case TBM_GETRANGEMAX:
        return t->max;
    case TBM_SETRANGE:
        // Each end is a signed 16-bit word, so this message reaches from -32768 to 32767. Wider
        // ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
        SetRange(hwnd, *t, static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam))), redraw);
        return 0;
    case TBM_SETRANGEMIN:
        SetRange(hwnd, *t, static_cast<int>(lParam), t->max, redraw);
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(hwnd, *t, t->min, static_cast<int>(lParam), redraw);
        return 0;
    case TBM_SETTIC: {
        const int v = static_cast<int>(lParam);
        if (v < t->min || v > t->max)
            return 0;
        // A repeated tick still counts as success but is stored once, which keeps the indexes of
        // TBM_GETTIC free of duplicates.
        if (std::find(t->tics.begin(), t->tics.end(), v) == t->tics.end())
            t->tics.push_back(v);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TBM_CLEARTICS:
        t->tics.clear();
        if (redraw)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_GETTIC:
        return wParam < t->tics.size() ? t->tics[wParam] : -1;
    case TBM_GETPTICS:
        // Points into the window's own list and holds only until the list changes: adding a tick
        // may move the storage.
        return t->tics.empty() ? 0 : reinterpret_cast<LRESULT>(t->tics.data());
    case TBM_GETTICPOS: {
        if (wParam >= t->tics.size())
            return -1;
        return Center(Layout(hwnd, *t), *t, t->tics[wParam]);
    }
    case TBM_GETNUMTICS:
        return static_cast<LRESULT>(TickCount(hwnd, *t));
    case TBM_SETTICFREQ:
        t->freq = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_SETSEL:
        t->selStart = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
        t->selEnd = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)));
        if (redraw)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_SETSELSTART:
        t->selStart = static_cast<int>(lParam);
        if (redraw)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_SETSELEND:
        t->selEnd = static_cast<int>(lParam);
        if (redraw)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_GETSELSTART:
        return t->selStart;
    case TBM_GETSELEND:
        return t->selEnd;
    case TBM_CLEARSEL:
        t->selStart = t->selEnd = 0;
        if (redraw)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_SETPAGESIZE: {
        const int old = t->page;
        t->page = static_cast<int>(lParam);
        // From now on a new range leaves the page size alone.
        t->pageSet = true;
        return old;
    }
    case TBM_GETPAGESIZE:
        return t->page;
    case TBM_SETLINESIZE: {
        const int old = t->line;
        t->line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return t->line;
    case TBM_GETTHUMBRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = ThumbRect(Layout(hwnd, *t), *t);
        return 0;
    case TBM_GETCHANNELRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = ChannelRect(Layout(hwnd, *t));
        return 0;
    case TBM_SETTHUMBLENGTH:
        t->thumbLength = std::max(1, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case TBM_GETTHUMBLENGTH:
        // Gives the size as laid out, not as requested: a length of 40 in the 45 pixel high
        // example bar comes back as 33.
        return Layout(hwnd, *t).thumbAcross;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win

namespace vcl {

using namespace win;

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
    bars::RegisterBarClass(TRACKBAR_CLASS, TrackBarWndProc);
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption, csDoubleClicks});
    SetBounds(Left(), Top(), 150, 45);
    SetTabStop(true);
}

TTrackBar::~TTrackBar() {
    // The window goes while the control is whole, so its procedure frees what it holds.
    if (Parent())
        RemoveFocus(true);
    DestroyHandle();
}

void TTrackBar::DefaultHandler(TMessage& Message) {
    // Calls the window procedure directly for ordinary messages. Those from CM_BASE up belong to
    // the class library and go to the base class.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result =
            TrackBarWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// Each bit set here must also be in the mask of UpdateStyle, or it would stay on after its
// property is turned off. Bottom or right tick marks and manual ticks need no bit; they are what
// Layout and Ticks do without one.
win::DWORD TTrackBar::StyleBits() const {
    DWORD s = TBS_FIXEDLENGTH | TBS_ENABLESELRANGE;
    if (FOrientation == trVertical)
        s |= TBS_VERT;
    switch (FTickStyle) {
    case tsNone:
        s |= TBS_NOTICKS;
        break;
    case tsAuto:
        s |= TBS_AUTOTICKS;
        break;
    case tsManual:
        break;
    }
    if (FTickMarks == tmTopLeft)
        s |= TBS_TOP;
    else if (FTickMarks == tmBoth)
        s |= TBS_BOTH;
    if (!FSliderVisible)
        s |= TBS_NOTHUMB;
    return s;
}

void TTrackBar::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= StyleBits();
}

void TTrackBar::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    SendMessage(h, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(FThumbLength), 0);
    // The range goes before the ticks and the position, since the window refuses ticks outside it
    // and clamps the position to it. A page size sent after it replaces the derived one.
    SendMessage(h, TBM_SETRANGEMIN, 0, FMin);
    SendMessage(h, TBM_SETRANGEMAX, 0, FMax);
    SendMessage(h, TBM_SETTICFREQ, static_cast<WPARAM>(FFrequency), 0);
    SendMessage(h, TBM_SETPAGESIZE, 0, FPageSize);
    SendMessage(h, TBM_SETLINESIZE, 0, FLineSize);
    SendMessage(h, TBM_SETSELSTART, 0, FSelStart);
    SendMessage(h, TBM_SETSELEND, 0, FSelEnd);
    for (int tick : FTicks)
        SendMessage(h, TBM_SETTIC, 0, tick);
    // Setting the position this way sends no scroll message, so creating the window does not raise
    // OnChange.
    SendMessage(h, TBM_SETPOS, 1, FPosition);
}

void TTrackBar::PaintWindow(win::HDC DC) {
    // The DC travels in wParam, so painting into a given DC runs the same code as a normal
    // WM_PAINT.
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(m);
}

void TTrackBar::Send(UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (HandleAllocated())
        SendMessage(WindowHandle(), Msg, WParam, LParam);
}

void TTrackBar::UpdateStyle() {
    if (!HandleAllocated())
        return;
    const DWORD mask = TBS_VERT | TBS_NOTICKS | TBS_AUTOTICKS | TBS_TOP | TBS_BOTH | TBS_NOTHUMB |
                       TBS_FIXEDLENGTH | TBS_ENABLESELRANGE;
    const DWORD style = static_cast<DWORD>(GetWindowLong(WindowHandle(), GWL_STYLE));
    // Replaces just the track bar's own bits and keeps the window's general ones, such as
    // visibility.
    SetWindowLong(WindowHandle(), GWL_STYLE, static_cast<LONG>((style & ~mask) | StyleBits()));
    Invalidate();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    // Swaps the sides, so 150 x 45 becomes 45 x 150. While loading, the stored bounds are left as
    // they are.
    if (!ComponentState().Contains(csLoading))
        SetBounds(Left(), Top(), Height(), Width());
    UpdateStyle();
}

// Throws on an inverted range before changing anything. An example: position 80 in 0 to 100,
// narrowed to 0 to 50, becomes 50 and raises OnChange once.
void TTrackBar::SetRange(int AMin, int AMax) {
    if (AMax < AMin)
        throw EInvalidOperation(ClassNameOf(this) + " property out of range");
    // Taken before the messages go out, because the window clamps its own position as the ends
    // change. Position also refreshes FPosition, which the comparison below needs as the old
    // value.
    const int pos = std::clamp(Position(), AMin, AMax);
    if (AMin != FMin) {
        FMin = AMin;
        Send(TBM_SETRANGEMIN, 1, AMin);
    }
    if (AMax != FMax) {
        FMax = AMax;
        Send(TBM_SETRANGEMAX, 1, AMax);
    }
    if (pos != FPosition) {
        FPosition = pos;
        Send(TBM_SETPOS, 1, pos);
        Changed();
    }
}

// A minimum above the maximum is ignored here, while SetRange throws. To move both ends past the
// old range, as from 0 to 100 to 200 to 300, call SetRange.
void TTrackBar::SetMin(int Value) {
    if (Value <= FMax)
        SetRange(Value, FMax);
}

void TTrackBar::SetMax(int Value) {
    if (Value >= FMin)
        SetRange(FMin, Value);
}

// The window has the true value once it exists, as the user moves the thumb there. Reading it
// refreshes FPosition, the value CreateWnd sends to a new window.
int TTrackBar::Position() {
    if (HandleAllocated())
        FPosition = static_cast<int>(SendMessage(WindowHandle(), TBM_GETPOS, 0, 0));
    return FPosition;
}

// Clamps instead of throwing. Unlike TBM_SETPOS on the window, a real change made here raises
// OnChange.
void TTrackBar::SetPosition(int Value) {
    Value = std::clamp(Value, FMin, FMax);
    if (Value == Position())
        return;
    FPosition = Value;
    Send(TBM_SETPOS, 1, Value);
    Changed();
}

void TTrackBar::SetFrequency(int Value) {
    if (Value == FFrequency)
        return;
    FFrequency = Value;
    Send(TBM_SETTICFREQ, static_cast<WPARAM>(Value), 0);
}

void TTrackBar::SetPageSize(int Value) {
    FPageSize = Value;
    Send(TBM_SETPAGESIZE, 0, Value);
}

void TTrackBar::SetLineSize(int Value) {
    FLineSize = Value;
    Send(TBM_SETLINESIZE, 0, Value);
}

void TTrackBar::SetSelStart(int Value) {
    FSelStart = Value;
    Send(TBM_SETSELSTART, 1, Value);
}

void TTrackBar::SetSelEnd(int Value) {
    FSelEnd = Value;
    Send(TBM_SETSELEND, 1, Value);
}

void TTrackBar::SetSliderVisible(bool Value) {
    if (Value == FSliderVisible)
        return;
    FSliderVisible = Value;
    UpdateStyle();
}

void TTrackBar::SetThumbLength(int Value) {
    FThumbLength = Value;
    Send(TBM_SETTHUMBLENGTH, static_cast<WPARAM>(Value), 0);
}

void TTrackBar::SetTickStyle(TTickStyle Value) {
    if (Value == FTickStyle)
        return;
    FTickStyle = Value;
    UpdateStyle();
}

void TTrackBar::SetTickMarks(TTickMark Value) {
    if (Value == FTickMarks)
        return;
    FTickMarks = Value;
    UpdateStyle();
}

// A tick outside the current range is refused by the window but stays in FTicks, and CreateWnd
// offers it again to the next window.
void TTrackBar::SetTick(int Value) {
    if (std::find(FTicks.begin(), FTicks.end(), Value) == FTicks.end())
        FTicks.push_back(Value);
    Send(TBM_SETTIC, 0, Value);
}

void TTrackBar::Changed() {
    if (OnChange)
        OnChange(this);
}

void TTrackBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_HSCROLL:
    case CN_VSCROLL:
        // Read from the window because the message has no position for line and page steps and
        // only 16 bits of it for the others.
        FPosition = Position();
        // A thumb position only repeats the last track position before the end of the track.
        if (LOWORD(Message.WParam) != TB_THUMBPOSITION)
            Changed();
        Message.Result = 0;
        return;
    default:
        TWinControl::Dispatch(Message);
        return;
    }
}

} // namespace vcl
