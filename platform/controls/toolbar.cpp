/*
 * Provides a tool bar in two layers: a window procedure that keeps its own button list, lays it
 * out, paints it and handles the pointer, and the VCL controls TToolBar and TToolButton, which
 * drive that window by messages. The control side holds the settings and sends them down when the
 * window is created or a property changes; rectangles come back up and become the bounds of the
 * button controls. Clicks travel up as WM_COMMAND or TBN_DROPDOWN and end in TToolBar::Dispatch.
 * FButtons and the window's list must keep the same order, because indices pass between them,
 * while FCommand ids name buttons in notifications.
 */
#include "platform/controls/toolbar.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

#include <algorithm>
#include <cstring>

namespace win {

namespace {

using namespace vcl::bars;

// The window property under which a bar's state is attached; creation and lookup must use the same
// key.
constexpr const char* kProp = "ToolBarState";
// Width of a separator that was given none of its own, that is, whose image field is zero or
// negative.
constexpr int kSeparator = 6;
// Space between image and text in list style. It is counted in ContentSize and again in
// DrawButton, so both must use the same value or the text is cut off.
constexpr int kListGap = 4;

// One button as the window knows it. For a separator, image is its width and not a picture index.
// A cx above zero is a fixed width that overrides both the common and the autosize width. hasText
// tells a button with an empty text (length 0) from one with no text at all (-1) in
// TB_GETBUTTONTEXTA. rect is valid only as of the last Layout.
struct Btn {
    int image = -1;
    int id = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = BTNS_BUTTON;
    DWORD_PTR data = 0;
    std::string text;
    bool hasText = false;
    int cx = 0;
    RECT rect{};
};

// State of one tool bar window. hot, pressed and dropping are indices into buttons with -1 for
// none, so code that inserts, deletes or moves buttons has to keep them in step. The image lists
// and the font are borrowed: replacing one just swaps the pointer or handle. When notify is null,
// notifications go to the parent window.
struct Bar {
    std::vector<Btn> buttons;
    std::vector<std::string> strings;
    SIZE buttonSize{23, 22};
    SIZE bitmapSize{16, 15};
    SIZE padding{7, 6};
    HIMAGELIST images = nullptr;
    HIMAGELIST hotImages = nullptr;
    HIMAGELIST disabledImages = nullptr;
    HFONT font = nullptr;
    int indent = 0;
    DWORD exStyle = 0;
    int hot = -1;
    int pressed = -1;
    bool pressedInside = false;
    int dropping = -1;
    int maxTextRows = 1;
    HWND notify = nullptr;
    // From the last layout.
    SIZE common{};
    // At least 1, even for a bar without buttons, since Layout starts counting there.
    int rows = 1;
};

Bar* Get(HWND hwnd) {
    return detail::StateOf<Bar>(hwnd, kProp);
}

DWORD Style(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

HWND NotifyWindow(HWND hwnd, const Bar& b) {
    return b.notify ? b.notify : GetParent(hwnd);
}

// hdr has to be the first member of its notification struct: the receiver gets a pointer to it and
// casts that back to the whole struct, as TToolBar::Dispatch does. The result is the receiver's
// answer, which steers the drawing and the drop-down handling.
LRESULT Notify(HWND hwnd, const Bar& b, NMHDR& hdr, UINT code) {
    return detail::SendNotify(hwnd, code, &hdr, b.notify);
}

bool IsSep(const Btn& b) {
    return (b.style & BTNS_SEP) != 0;
}

bool Visible(const Btn& b) {
    return !(b.state & TBSTATE_HIDDEN);
}

// Whether room for an arrow is added to the button. A whole-drop-down button has one regardless of
// the extended style; a plain drop-down button needs TBSTYLE_EX_DRAWDDARROWS.
bool HasArrow(const Bar& bar, const Btn& b) {
    return (b.style & BTNS_DROPDOWN) &&
           ((bar.exStyle & TBSTYLE_EX_DRAWDDARROWS) || (b.style & BTNS_WHOLEDROPDOWN));
}

// The arrow is a part of its own, pressed apart from the button.
bool SplitArrow(const Bar& bar, const Btn& b) {
    return (b.style & BTNS_DROPDOWN) && (bar.exStyle & TBSTYLE_EX_DRAWDDARROWS) &&
           !(b.style & BTNS_WHOLEDROPDOWN);
}

// The size that layout reserves for an image. The hot list stands in when there is no normal list,
// and the disabled list never counts, so changing that one cannot move a button.
SIZE ImageSize(const Bar& bar) {
    if (bar.images)
        return SIZE{bar.images->Width(), bar.images->Height()};
    if (bar.hotImages)
        return SIZE{bar.hotImages->Width(), bar.hotImages->Height()};
    return SIZE{0, 0};
}

bool ShowsText(const Bar& bar, const Btn& b) {
    return b.hasText && !b.text.empty() && bar.maxTextRows > 0;
}

// Size of image, text and padding without the drop-down arrow, which Layout adds later. With a
// 16x16 image, padding 7 by 6 and no text the result is 23 by 22. In list style a text 40 wide
// gives 16 + 4 + 40 + 7 = 67; otherwise the text goes below the image, 2 apart, and the width is
// the larger of the two plus padding. The gap is dropped when either part is missing.
SIZE ContentSize(HWND hwnd, const Bar& bar, const Btn& b, MeasureDC& m) {
    const SIZE img = ImageSize(bar);
    const SIZE text = ShowsText(bar, b) ? m.Size(b.text) : SIZE{0, 0};
    SIZE s;
    if (Style(hwnd) & TBSTYLE_LIST) {
        s.cx = img.cx + (text.cx ? (img.cx ? kListGap : 0) + text.cx : 0) + bar.padding.cx;
        s.cy = std::max(img.cy, text.cy) + bar.padding.cy;
    } else {
        s.cx = std::max(img.cx, text.cx) + bar.padding.cx;
        s.cy = img.cy + (text.cy ? text.cy + (img.cy ? 2 : 0) : 0) + bar.padding.cy;
    }
    return s;
}

// Computes each button's rectangle, the common size and the number of rows from the current state.
// Nothing marks the result as stale, so code that needs rectangles calls this first rather than
// trusting the last run. The first pass finds the common size, the second places the buttons from
// left to right and wraps them.
void Layout(HWND hwnd, Bar& bar) {
    MeasureDC m(bar.font);
    // Every button is as large as the set size or the largest content, whichever is more.
    bar.common = bar.buttonSize;
    // Separators and hidden buttons keep the zero size they start with here, so they have no
    // influence on the common size.
    std::vector<SIZE> content(bar.buttons.size());
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const Btn& b = bar.buttons[i];
        if (IsSep(b) || !Visible(b))
            continue;
        content[i] = ContentSize(hwnd, bar, b, m);
        // All measured buttons share one height, but those with BTNS_AUTOSIZE or a width of their
        // own do not widen the others. A text button 67 wide with autosize leaves its neighbours
        // at 23, while without it they all become 67.
        bar.common.cy = std::max(bar.common.cy, content[i].cy);
        if (!(b.style & BTNS_AUTOSIZE) && b.cx == 0)
            bar.common.cx = std::max(bar.common.cx, content[i].cx);
    }
    const DWORD style = Style(hwnd);
    const RECT c = ClientRectOf(hwnd);
    int x = bar.indent, y = 0;
    bar.rows = 1;
    bool rowUsed = false;
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        Btn& b = bar.buttons[i];
        if (!Visible(b)) {
            // An empty rectangle keeps a hidden button from being hit, and it takes up no width in
            // the row.
            b.rect = RECT{0, 0, 0, 0};
            continue;
        }
        int w;
        if (IsSep(b))
            w = b.image > 0 ? b.image : kSeparator;
        else if (b.cx > 0)
            w = b.cx;
        else if (b.style & BTNS_AUTOSIZE)
            w = content[i].cx;
        else
            w = bar.common.cx;
        // The arrow comes on top of whichever width was chosen, so a drop-down button is wider
        // than its neighbours by TB_DROPDOWN_ARROW, even with a fixed cx.
        if (!IsSep(b) && HasArrow(bar, b))
            w += TB_DROPDOWN_ARROW;
        // rowUsed keeps a button that is wider than the bar from wrapping when it is first in its
        // row; otherwise it would leave an empty row above it. In a client area 60 wide, buttons
        // of 23 end at 23 and 46, and the third, which would end at 69, starts row two.
        if ((style & TBSTYLE_WRAPABLE) && rowUsed && x + w > c.right) {
            x = bar.indent;
            y += bar.common.cy;
            ++bar.rows;
        }
        b.rect = RECT{x, y, x + w, y + bar.common.cy};
        x += w;
        rowUsed = true;
        // A forced break after the last button is ignored, as it would add an empty row to the
        // height.
        if ((b.state & TBSTATE_WRAP) && i + 1 < bar.buttons.size()) {
            x = bar.indent;
            y += bar.common.cy;
            ++bar.rows;
            // The new row is still empty, so the next button must not wrap a second time.
            rowUsed = false;
        }
    }
}

// Looks a button up by command id. The first match wins if ids repeat, and -1 means there is none.
int IndexOf(const Bar& bar, int id) {
    for (size_t i = 0; i < bar.buttons.size(); ++i)
        if (bar.buttons[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The button at a point, or -1 (separators, hidden and disabled buttons included when asked).
int HitIndex(HWND hwnd, Bar& bar, POINT p, bool anyButton) {
    // Rectangles may be out of date after any change of state, so they are computed afresh for
    // each test.
    Layout(hwnd, bar);
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const Btn& b = bar.buttons[i];
        // PtInRect leaves out the right and bottom edges, so a point on the border of two
        // neighbours belongs to the second one only.
        if (!Visible(b) || !PtInRect(&b.rect, p))
            continue;
        if (anyButton)
            return static_cast<int>(i);
        // A separator or disabled button still covers the point, which therefore counts as a miss
        // for hot tracking and presses.
        if (IsSep(b) || !(b.state & TBSTATE_ENABLED))
            return -1;
        return static_cast<int>(i);
    }
    return -1;
}

// The buttons of a check group around one: the neighbours that are check-group buttons too.
void UncheckGroup(Bar& bar, int index) {
    const int n = static_cast<int>(bar.buttons.size());
    // BTNS_CHECKGROUP is made of more than one bit, so the whole mask is compared; testing for any
    // bit would take a plain check button for a member of the group.
    auto inGroup = [&](int i) {
        return (bar.buttons[static_cast<size_t>(i)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
    };
    // Walks outward on each side until the first button that is not in the group. With members at
    // 1, 2 and 3, a separator at 4 and another member at 5, checking 2 clears 1 and 3 and leaves 5
    // alone. The button at index is not touched; SetChecked sets it afterwards.
    for (int i = index - 1; i >= 0 && inGroup(i); --i)
        bar.buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
    for (int i = index + 1; i < n && inGroup(i); ++i)
        bar.buttons[static_cast<size_t>(i)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
}

// Sets or clears the checked flag and keeps at most one button of a group on when it is turned on.
// Turning one off leaves the rest as they are, so a group can end up with none checked.
void SetChecked(Bar& bar, int index, bool on) {
    Btn& b = bar.buttons[static_cast<size_t>(index)];
    if (on) {
        if ((b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)
            UncheckGroup(bar, index);
        b.state |= TBSTATE_CHECKED;
    } else {
        b.state &= static_cast<BYTE>(~TBSTATE_CHECKED);
    }
}

// The average of two colours, channel by channel; used for the lighter face of a checked button.
COLORREF Mix(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

// Three stacked lines form a triangle pointing down: they run from cx to cx + 5, from cx + 1 to cx
// + 4 and from cx + 2 to cx + 3. The offset moves the arrow along with a pressed button.
void DrawDropArrow(HDC dc, const RECT& r, bool enabled, int offset) {
    const COLORREF c = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_BTNSHADOW);
    const int cx = (r.left + r.right) / 2 + offset - 2;
    const int cy = (r.top + r.bottom) / 2 + offset - 1;
    for (int i = 0; i < 3; ++i)
        detail::Line(dc, cx + i, cy + i, cx + 5 - i, cy + i, c);
}

// Combines the stored flags with the pointer state of the bar into the CDIS bits that both
// DrawButton and the custom-draw notification use. A button counts as selected when its flag says
// so, while it is held with the pointer inside, or while its menu is down. A disabled button is
// not reported as hot even if hot names it.
UINT ItemState(const Bar& bar, int i) {
    const Btn& b = bar.buttons[static_cast<size_t>(i)];
    UINT s = 0;
    if ((b.state & TBSTATE_PRESSED) || (i == bar.pressed && bar.pressedInside) || i == bar.dropping)
        s |= CDIS_SELECTED;
    if (b.state & TBSTATE_CHECKED)
        s |= CDIS_CHECKED;
    if (!(b.state & TBSTATE_ENABLED))
        s |= CDIS_DISABLED;
    if (i == bar.hot && (b.state & TBSTATE_ENABLED))
        s |= CDIS_HOT;
    if (b.state & TBSTATE_INDETERMINATE)
        s |= CDIS_INDETERMINATE;
    if (b.state & TBSTATE_MARKED)
        s |= CDIS_MARKED;
    return s;
}

// Draws one button at the rectangle of the last Layout, in the order background, edges, image,
// text, arrow. flags is the answer of the item's custom-draw notification and can switch off the
// edges, the checked background or the shift, or ask for a highlighted hot button.
void DrawButton(HWND hwnd, HDC dc, Bar& bar, int i, LRESULT flags) {
    const Btn& b = bar.buttons[static_cast<size_t>(i)];
    const DWORD style = Style(hwnd);
    const bool flat = (style & TBSTYLE_FLAT) != 0;
    RECT r = b.rect;
    if (IsSep(b)) {
        if (flat) {
            // A separator shows only on a flat bar, as a dark line with a light one beside it,
            // which looks like a groove. On other bars it is just a gap.
            const int x = (r.left + r.right) / 2 - 1;
            detail::Line(dc, x, r.top + 2, x, r.bottom - 2, GetSysColor(COLOR_BTNSHADOW));
            detail::Line(dc, x + 1, r.top + 2, x + 1, r.bottom - 2,
                         GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        return;
    }
    const UINT st = ItemState(bar, i);
    const bool enabled = !(st & CDIS_DISABLED);
    const bool hot = (st & CDIS_HOT) != 0;
    const bool checked = (st & CDIS_CHECKED) != 0;
    const bool arrowDown = i == bar.dropping;
    // While the menu of a split arrow is down, only the arrow looks pressed. ItemState reports the
    // button as selected in that case too, so it is taken back here for the main part.
    const bool pressed = (st & CDIS_SELECTED) && !(arrowDown && SplitArrow(bar, b));
    const bool edges = !(flags & TBCDRF_NOEDGES);
    // main is the part that holds image and text. It gives up the arrow's width only when the
    // arrow is pressed separately; a whole-drop-down button keeps one frame around both.
    RECT main = r, arrow{};
    if (HasArrow(bar, b)) {
        arrow = RECT{r.right - TB_DROPDOWN_ARROW, r.top, r.right, r.bottom};
        if (SplitArrow(bar, b))
            main.right = arrow.left;
    }
    const RECT inner{main.left + 1, main.top + 1, main.right - 1, main.bottom - 1};
    if ((flags & TBCDRF_HILITEHOTTRACK) && hot)
        detail::FillSolid(dc, inner, GetSysColor(COLOR_HIGHLIGHT));
    else if (checked && !pressed && !(flags & TBCDRF_NOBACKGROUND))
        detail::FillSolid(dc, inner,
                          Mix(GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNFACE)));
    if (edges) {
        if (flat) {
            if (pressed || checked)
                detail::DrawThinSunken(dc, main);
            else if (hot)
                detail::DrawThinRaised(dc, main);
            if (SplitArrow(bar, b)) {
                if (arrowDown)
                    detail::DrawThinSunken(dc, arrow);
                else if (hot || pressed)
                    detail::DrawThinRaised(dc, arrow);
            }
        } else {
            if (pressed || checked)
                detail::DrawSunkenEdge(dc, main);
            else
                detail::DrawRaisedEdge(dc, main, detail::RaisedLook::Frame);
            if (SplitArrow(bar, b)) {
                if (arrowDown)
                    detail::DrawSunkenEdge(dc, arrow);
                else
                    detail::DrawRaisedEdge(dc, arrow, detail::RaisedLook::Frame);
            }
        }
    }
    // Pressed and checked buttons shift their content one pixel right and down to look pushed in.
    const int off = ((pressed || checked) && !(flags & TBCDRF_NOOFFSET)) ? 1 : 0;
    const SIZE img = ImageSize(bar);
    const bool text = ShowsText(bar, b);
    // The list is chosen by state, but the room for it always comes from ImageSize, so images of
    // another size in the hot or disabled list do not change the layout.
    HIMAGELIST list = bar.images;
    if (!enabled && bar.disabledImages)
        list = bar.disabledImages;
    else if (hot && bar.hotImages)
        list = bar.hotImages;
    int imgX, imgY;
    RECT textRect;
    UINT fmt = DT_SINGLELINE | ((b.style & BTNS_NOPREFIX) ? DT_NOPREFIX : 0);
    if (style & TBSTYLE_LIST) {
        imgX = main.left + bar.padding.cx / 2;
        imgY = main.top + (main.bottom - main.top - img.cy) / 2;
        // Without an image the text starts where the image would have, so no gap is left on its
        // left side.
        const int tx = img.cx ? imgX + img.cx + kListGap : main.left + bar.padding.cx / 2;
        textRect = RECT{tx, main.top, main.right - 1, main.bottom};
        fmt |= DT_LEFT | DT_VCENTER;
    } else {
        imgX = main.left + (main.right - main.left - img.cx) / 2;
        // With text below it the image sits at the top of the button under half the padding;
        // without text it is centred vertically.
        imgY =
            text ? main.top + bar.padding.cy / 2 : main.top + (main.bottom - main.top - img.cy) / 2;
        textRect = RECT{main.left, imgY + img.cy + (img.cy ? 2 : 0), main.right, main.bottom};
        fmt |= DT_CENTER | DT_TOP;
    }
    // The index is checked against the chosen list, which may hold fewer images than the normal
    // one; a button beyond its end is drawn without a picture.
    if (list && b.image >= 0 && b.image < list->Count()) {
        vcl::TCanvas canvas;
        canvas.SetHandle(dc);
        // The last argument is false only for a disabled button that has to use a normal list.
        // Pictures from the disabled list are drawn as they are, since they already show that
        // state.
        list->Draw(&canvas, imgX + off, imgY + off, b.image, enabled || list == bar.disabledImages);
        // The canvas only borrowed the device context, so it is detached before the canvas goes
        // out of scope.
        canvas.SetHandle(nullptr);
    }
    if (text) {
        OffsetRect(&textRect, off, off);
        HGDIOBJ old = SelectObject(dc, detail::FontOrDefault(bar.font));
        if (!enabled)
            GrayText(dc, b.text, textRect, fmt);
        else
            Text(dc, b.text, textRect, fmt,
                 ((flags & TBCDRF_HILITEHOTTRACK) && hot) ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                          : GetSysColor(COLOR_BTNTEXT));
        SelectObject(dc, old);
    }
    // A split arrow shifts only while its own menu is down. On a whole-drop-down button the arrow
    // also shifts with the rest of the button when that is pressed or checked.
    if (HasArrow(bar, b))
        DrawDropArrow(dc, arrow, enabled, arrowDown || (!SplitArrow(bar, b) && off) ? 1 : 0);
}

// Paints the bar with the custom-draw protocol: one notification for the whole bar, then, if the
// receiver asked for them, one before and one after each button, and a last one for the bar.
// wParam may carry a device context to paint into, which is how TToolBar::PaintWindow uses it.
void Paint(HWND hwnd, WPARAM wParam, Bar& bar) {
    PaintDC pdc(hwnd, wParam);
    HDC dc = pdc.dc();
    if (!dc)
        return;
    Layout(hwnd, bar);
    NMTBCUSTOMDRAW cd;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = ClientRectOf(hwnd);
    const LRESULT pre = Notify(hwnd, bar, cd.nmcd.hdr, NM_CUSTOMDRAW);
    // The receiver drew the whole bar itself, so no button is drawn and no further notification is
    // sent.
    if (pre & CDRF_SKIPDEFAULT)
        return;
    for (size_t i = 0; i < bar.buttons.size(); ++i) {
        const Btn& b = bar.buttons[i];
        if (!Visible(b))
            continue;
        LRESULT item = CDRF_DODEFAULT;
        // Separators are never announced to the receiver; they are drawn with the default flags.
        const bool notify = (pre & CDRF_NOTIFYITEMDRAW) && !IsSep(b);
        NMTBCUSTOMDRAW icd;
        if (notify) {
            icd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            icd.nmcd.hdc = dc;
            icd.nmcd.rc = b.rect;
            icd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(b.id);
            // Uses the same function as DrawButton, so that the handler and the default drawing
            // agree on the state.
            icd.nmcd.uItemState = ItemState(bar, static_cast<int>(i));
            icd.nmcd.lItemlParam = static_cast<LPARAM>(b.data);
            icd.clrText = GetSysColor(COLOR_BTNTEXT);
            icd.clrBtnFace = GetSysColor(COLOR_BTNFACE);
            icd.clrBtnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
            icd.clrHighlightHotTrack = GetSysColor(COLOR_HIGHLIGHT);
            icd.iListGap = kListGap;
            item = Notify(hwnd, bar, icd.nmcd.hdr, NM_CUSTOMDRAW);
        }
        // The handler may have changed the buttons (or the window may be going).
        if (!IsWindow(hwnd) || i >= bar.buttons.size())
            return;
        if (!(item & CDRF_SKIPDEFAULT)) {
            // Saving and restoring the device context keeps changes made while drawing one button
            // from reaching the next.
            const int saved = SaveDC(dc);
            DrawButton(hwnd, dc, bar, static_cast<int>(i), item);
            RestoreDC(dc, saved);
        }
        if (notify && (item & CDRF_NOTIFYPOSTPAINT)) {
            icd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
            Notify(hwnd, bar, icd.nmcd.hdr, NM_CUSTOMDRAW);
        }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
        cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
        Notify(hwnd, bar, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
}

// Moves the hot mark to another button, or takes it away with -1. An unchanged index returns
// early, so plain mouse movement over one button causes no repaint.
void SetHot(HWND hwnd, Bar& bar, int index) {
    if (index == bar.hot)
        return;
    bar.hot = index;
    InvalidateRect(hwnd, nullptr, 1);
    if (index >= 0) {
        TRACKMOUSEEVENT tme;
        // Leave tracking ends once WM_MOUSELEAVE has been sent, so it is requested again whenever
        // a button becomes hot. Without it the button would stay hot after the pointer has left
        // the window.
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        TrackMouseEvent(&tme);
    }
}

// The text is handed out as a pointer into the button's own string and not as a copy. It stays
// valid only while that button remains in place with the same text.
void FillButton(TBBUTTON* out, const Btn& b) {
    out->iBitmap = b.image;
    out->idCommand = b.id;
    out->fsState = b.state;
    out->fsStyle = b.style;
    out->dwData = b.data;
    out->iString = b.hasText ? reinterpret_cast<INT_PTR>(b.text.c_str()) : -1;
}

// Turns a caller's TBBUTTON into a stored button and copies the text, so the caller's buffer may
// go right after the message.
Btn MakeButton(const Bar& bar, const TBBUTTON& tb) {
    Btn b;
    b.image = tb.iBitmap;
    b.id = tb.idCommand;
    b.state = tb.fsState;
    b.style = tb.fsStyle;
    b.data = tb.dwData;
    // iString is either an index or a pointer: values from 0 to 0xFFFF index the strings added
    // with TB_ADDSTRINGA, larger ones are addresses. With three strings stored, 2 takes the last
    // one and 5 leaves the button without text. A value of -1 means no text.
    if (tb.iString >= 0 && tb.iString < 0x10000) {
        if (static_cast<size_t>(tb.iString) < bar.strings.size()) {
            b.text = bar.strings[static_cast<size_t>(tb.iString)];
            b.hasText = true;
        }
    } else if (tb.iString != -1 && tb.iString != 0) {
        b.text = reinterpret_cast<const char*>(tb.iString);
        b.hasText = true;
    }
    return b;
}

// A button's index from a TB_SETBUTTONINFO/TB_GETBUTTONINFO request.
int InfoIndex(const Bar& bar, WPARAM wParam, const TBBUTTONINFO* info) {
    if (!info)
        return -1;
    const int key = static_cast<int>(wParam);
    if (info->dwMask & TBIF_BYINDEX)
        return key >= 0 && key < static_cast<int>(bar.buttons.size()) ? key : -1;
    return IndexOf(bar, key);
}

// The state messages that set or test one flag of a button named by its id.
LRESULT StateFlag(HWND hwnd, Bar& bar, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int i = IndexOf(bar, static_cast<int>(wParam));
    if (i < 0)
        return msg >= TB_ISBUTTONENABLED ? -1 : 0;
    Btn& b = bar.buttons[static_cast<size_t>(i)];
    // Only the low word of lParam is the new value; the testing messages do not use it.
    const bool on = LOWORD(static_cast<uintptr_t>(lParam)) != 0;
    BYTE flag = 0;
    switch (msg) {
    case TB_ENABLEBUTTON:
    case TB_ISBUTTONENABLED:
        flag = TBSTATE_ENABLED;
        break;
    case TB_CHECKBUTTON:
    case TB_ISBUTTONCHECKED:
        flag = TBSTATE_CHECKED;
        break;
    case TB_PRESSBUTTON:
    case TB_ISBUTTONPRESSED:
        flag = TBSTATE_PRESSED;
        break;
    case TB_HIDEBUTTON:
    case TB_ISBUTTONHIDDEN:
        flag = TBSTATE_HIDDEN;
        break;
    case TB_INDETERMINATE:
    case TB_ISBUTTONINDETERMINATE:
        flag = TBSTATE_INDETERMINATE;
        break;
    case TB_MARKBUTTON:
    case TB_ISBUTTONHIGHLIGHTED:
        flag = TBSTATE_MARKED;
        break;
    default:
        return 0;
    }
    if (msg >= TB_ISBUTTONENABLED)
        return (b.state & flag) ? 1 : 0;
    // Checking goes through SetChecked, so that the other buttons of a group come up. The
    // remaining flags are independent of each other.
    if (flag == TBSTATE_CHECKED)
        SetChecked(bar, i, on);
    else if (on)
        b.state |= flag;
    else
        b.state &= static_cast<BYTE>(~flag);
    // A button that has just been disabled cannot stay hot.
    if (flag == TBSTATE_ENABLED && !on && bar.hot == i)
        bar.hot = -1;
    InvalidateRect(hwnd, nullptr, 1);
    return 1;
}

// Fits the window's height to its rows and leaves the width alone. Two rows of 22 with a frame of
// 4 give 48. TToolBar creates its window with CCS_NORESIZE, so for it this does nothing and the
// height comes from CanAutoSize.
void AutoSizeWindow(HWND hwnd, Bar& bar) {
    if (Style(hwnd) & CCS_NORESIZE)
        return;
    Layout(hwnd, bar);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    const RECT c = ClientRectOf(hwnd);
    // The client rectangle starts at zero, so its bottom is the client height and the difference
    // is what the border takes.
    const int frame = (wr.bottom - wr.top) - c.bottom;
    SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, bar.rows * bar.common.cy + frame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// The window procedure of the bar. State exists from WM_NCCREATE on; messages that arrive without
// it go to the default procedure. TToolBar::DefaultHandler also calls this directly, so it must
// not assume that the system delivered the message.
LRESULT ToolBarWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE)
        detail::CreateState<Bar>(hwnd, kProp);
    Bar* bar = Get(hwnd);
    if (!bar)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Counted once before the message is handled. A case that calls out to other code before using
    // an index has to look at the live size, as WM_LBUTTONUP does.
    const int count = static_cast<int>(bar->buttons.size());
    switch (msg) {
    case WM_PAINT:
        Paint(hwnd, wParam, *bar);
        return 0;
    case WM_ERASEBKGND: {
        const DWORD style = Style(hwnd);
        // The owner may erase the background itself; only if it answers CDRF_SKIPDEFAULT is the
        // erasing taken as done.
        if (style & TBSTYLE_CUSTOMERASE) {
            NMTBCUSTOMDRAW cd;
            cd.nmcd.dwDrawStage = CDDS_PREERASE;
            cd.nmcd.hdc = reinterpret_cast<HDC>(wParam);
            cd.nmcd.rc = ClientRectOf(hwnd);
            if (Notify(hwnd, *bar, cd.nmcd.hdr, NM_CUSTOMDRAW) & CDRF_SKIPDEFAULT)
                return 1;
        }
        // Reporting the background as erased leaves what is already there visible behind the
        // buttons.
        if (style & TBSTYLE_TRANSPARENT)
            return 1;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_SETFONT:
        bar->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, 1);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(bar->font);
    case WM_SIZE:
    case WM_STYLECHANGED:
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, 1);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_MOUSEMOVE: {
        const POINT p = MsgPoint(lParam);
        // While a button is held the hot mark stays put; the held button just goes up and down as
        // the pointer leaves it and comes back.
        if (bar->pressed >= 0) {
            const bool inside = HitIndex(hwnd, *bar, p, false) == bar->pressed;
            if (inside != bar->pressedInside) {
                bar->pressedInside = inside;
                InvalidateRect(hwnd, nullptr, 1);
            }
            return 0;
        }
        SetHot(hwnd, *bar, HitIndex(hwnd, *bar, p, false));
        return 0;
    }
    case WM_MOUSELEAVE:
        SetHot(hwnd, *bar, -1);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        const POINT p = MsgPoint(lParam);
        const int i = HitIndex(hwnd, *bar, p, false);
        if (i < 0)
            return 0;
        const Btn& b = bar->buttons[static_cast<size_t>(i)];
        if (b.style & BTNS_DROPDOWN) {
            const RECT arrow{b.rect.right - TB_DROPDOWN_ARROW, b.rect.top, b.rect.right,
                             b.rect.bottom};
            // A press drops the menu if it hits the separate arrow, or anywhere on the button if
            // the arrow is not separate. A press on the main part of a split button goes on below
            // as an ordinary click.
            if (!SplitArrow(*bar, b) || PtInRect(&arrow, p)) {
                // The parent drops its menu down while the button shows pressed.
                bar->dropping = i;
                InvalidateRect(hwnd, nullptr, 1);
                // Paints the pressed look at once, because the notification may not return until
                // the menu has closed.
                UpdateWindow(hwnd);
                NMTOOLBAR nt;
                nt.iItem = b.id;
                FillButton(&nt.tbButton, b);
                nt.rcButton = b.rect;
                const LRESULT r = Notify(hwnd, *bar, nt.hdr, TBN_DROPDOWN);
                // The handler ran a menu and may have destroyed the window, and the state with it,
                // so this comes before any further use of bar.
                if (!IsWindow(hwnd))
                    return 0;
                bar->dropping = -1;
                InvalidateRect(hwnd, nullptr, 1);
                // Unless the receiver asks for the press to be treated as a normal one, the button
                // does not go into the held state and no WM_COMMAND follows.
                if (r != TBDDRET_TREATPRESSED)
                    return 0;
            }
        }
        bar->pressed = i;
        bar->pressedInside = true;
        // The capture makes the release arrive here even if the pointer has left the window by
        // then.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, 1);
        return 0;
    }
    // Ends a press. The button counts as clicked only when the pointer is released over the button
    // on which it went down; anywhere else the press is dropped without a command.
    case WM_LBUTTONUP: {
        const int i = bar->pressed;
        if (i < 0)
            return 0;
        const bool inside = HitIndex(hwnd, *bar, MsgPoint(lParam), false) == i;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED from within the call; that
        // handler then finds no press left to cancel.
        bar->pressed = -1;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        InvalidateRect(hwnd, nullptr, 1);
        if (!inside || i >= static_cast<int>(bar->buttons.size()))
            return 0;
        Btn& b = bar->buttons[static_cast<size_t>(i)];
        if (b.style & BTNS_CHECK) {
            // A check-group button that is on stays on.
            const bool group = (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
            // The check state changes before WM_COMMAND goes out, so a receiver that asks with
            // TB_GETSTATE sees the new state. TToolBar::Dispatch depends on this.
            SetChecked(*bar, i, group || !(b.state & TBSTATE_CHECKED));
        }
        const int id = b.id;
        // The last act of the click: the receiver may delete buttons or the window itself, so
        // nothing of the bar is used after it.
        if (HWND to = NotifyWindow(hwnd, *bar))
            SendMessage(to, WM_COMMAND, MAKEWPARAM(id, 0), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Something else took the pointer, so the press ends without a click. When the new owner
        // is this same window the press goes on.
        if (bar->pressed >= 0 && reinterpret_cast<HWND>(lParam) != hwnd) {
            bar->pressed = -1;
            InvalidateRect(hwnd, nullptr, 1);
        }
        return 0;
    case WM_CANCELMODE:
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;

    case TB_BUTTONSTRUCTSIZE:
        return 0;
    case TB_ADDBUTTONSA:
    // Adds wParam buttons at the end, or inserts a single one at position wParam. A position
    // outside the list appends instead of failing.
    case TB_INSERTBUTTONA: {
        const auto* tb = reinterpret_cast<const TBBUTTON*>(lParam);
        if (!tb)
            return 0;
        const int n = msg == TB_ADDBUTTONSA ? static_cast<int>(wParam) : 1;
        int at = msg == TB_ADDBUTTONSA ? count : static_cast<int>(wParam);
        if (at < 0 || at > count)
            at = count;
        for (int k = 0; k < n; ++k) {
            bar->buttons.insert(bar->buttons.begin() + at + k, MakeButton(*bar, tb[k]));
            // The hot mark stays with its button: inserting at 1 while 2 is hot makes 3 the hot
            // index.
            if (bar->hot >= at + k)
                ++bar->hot;
        }
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TB_DELETEBUTTON: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return 0;
        bar->buttons.erase(bar->buttons.begin() + i);
        // Indices behind the removed button move down by one and an index on it is cleared. After
        // deleting 1, a hot index of 3 becomes 2 and a pressed index of 1 becomes -1.
        for (int* index : {&bar->hot, &bar->pressed, &bar->dropping}) {
            if (*index == i)
                *index = -1;
            else if (*index > i)
                --*index;
        }
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TB_MOVEBUTTON: {
        // The target is the position after the button has been taken out. Moving 0 to 2 in A B C D
        // gives B C A D. TToolBar::MoveButton edits FButtons in the same way, which keeps both
        // lists alike.
        const int from = static_cast<int>(wParam), to = static_cast<int>(lParam);
        if (from < 0 || from >= count || to < 0 || to >= count)
            return 0;
        const Btn b = bar->buttons[static_cast<size_t>(from)];
        bar->buttons.erase(bar->buttons.begin() + from);
        bar->buttons.insert(bar->buttons.begin() + to, b);
        bar->hot = bar->pressed = -1;
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TB_GETBUTTON: {
        const int i = static_cast<int>(wParam);
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        if (!out || i < 0 || i >= count)
            return 0;
        FillButton(out, bar->buttons[static_cast<size_t>(i)]);
        return 1;
    }
    case TB_BUTTONCOUNT:
        return count;
    case TB_COMMANDTOINDEX:
        return IndexOf(*bar, static_cast<int>(wParam));
    case TB_SETCMDID: {
        const int i = static_cast<int>(wParam);
        if (i < 0 || i >= count)
            return 0;
        bar->buttons[static_cast<size_t>(i)].id = static_cast<int>(lParam);
        return 1;
    }
    case TB_ADDSTRINGA: {
        const char* p = reinterpret_cast<const char*>(lParam);
        if (!p)
            return -1;
        const int first = static_cast<int>(bar->strings.size());
        // The strings lie one after another, each with its terminator, and an empty one ends the
        // list. Adding two strings to a pool of two returns 2, the index of the first new one, and
        // leaves four.
        while (*p) {
            bar->strings.emplace_back(p);
            p += std::strlen(p) + 1;
        }
        return first;
    }
    case TB_GETBUTTONTEXTA: {
        const int i = IndexOf(*bar, static_cast<int>(wParam));
        if (i < 0 || !bar->buttons[static_cast<size_t>(i)].hasText)
            return -1;
        const std::string& t = bar->buttons[static_cast<size_t>(i)].text;
        // With a null buffer only the length is returned, so a caller can ask for it first. The
        // buffer must hold that length plus the terminator.
        if (char* buf = reinterpret_cast<char*>(lParam))
            std::memcpy(buf, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case TB_GETITEMRECT:
    case TB_GETRECT: {
        // The two messages differ only in the key: TB_GETITEMRECT takes a position and TB_GETRECT
        // a command id. A hidden button succeeds with an empty rectangle.
        const int i = msg == TB_GETITEMRECT ? static_cast<int>(wParam)
                                            : IndexOf(*bar, static_cast<int>(wParam));
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r || i < 0 || i >= count)
            return 0;
        Layout(hwnd, *bar);
        *r = bar->buttons[static_cast<size_t>(i)].rect;
        return 1;
    }
    case TB_SETBUTTONSIZE:
        // The size is a minimum and is kept at 1 or more in both directions; Layout enlarges it to
        // fit the content.
        bar->buttonSize =
            SIZE{std::max(1, GET_X_LPARAM(lParam)), std::max(1, GET_Y_LPARAM(lParam))};
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    case TB_GETBUTTONSIZE:
        Layout(hwnd, *bar);
        // Returns the size in use after layout, which can be larger than the one set with
        // TB_SETBUTTONSIZE.
        return MAKELRESULT(bar->common.cx, bar->common.cy);
    case TB_SETBITMAPSIZE:
        bar->bitmapSize = SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 1;
    case TB_AUTOSIZE:
        AutoSizeWindow(hwnd, *bar);
        return 0;
    case TB_SETPARENT: {
        // Returns the window that received notifications until now, which is the parent if none
        // had been set. Passing null goes back to the parent.
        HWND old = NotifyWindow(hwnd, *bar);
        bar->notify = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETROWS:
        Layout(hwnd, *bar);
        return bar->rows;
    case TB_SETROWS:
        return 0;
    case TB_CHANGEBITMAP: {
        const int i = IndexOf(*bar, static_cast<int>(wParam));
        if (i < 0)
            return 0;
        bar->buttons[static_cast<size_t>(i)].image = static_cast<int>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TB_GETBITMAP: {
        const int i = IndexOf(*bar, static_cast<int>(wParam));
        return i < 0 ? 0 : bar->buttons[static_cast<size_t>(i)].image;
    }
    case TB_SETINDENT:
        bar->indent = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
        HIMAGELIST& slot = msg == TB_SETIMAGELIST      ? bar->images
                           : msg == TB_SETHOTIMAGELIST ? bar->hotImages
                                                       : bar->disabledImages;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(bar->images);
    case TB_GETHOTIMAGELIST:
        return reinterpret_cast<LRESULT>(bar->hotImages);
    case TB_GETDISABLEDIMAGELIST:
        return reinterpret_cast<LRESULT>(bar->disabledImages);
    case TB_SETSTYLE:
        SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(lParam));
        return 0;
    case TB_GETSTYLE:
        return Style(hwnd);
    case TB_SETEXTENDEDSTYLE: {
        const DWORD old = bar->exStyle;
        bar->exStyle = static_cast<DWORD>(lParam);
        InvalidateRect(hwnd, nullptr, 1);
        return old;
    }
    case TB_GETEXTENDEDSTYLE:
        return bar->exStyle;
    case TB_SETPADDING: {
        const LRESULT old = MAKELRESULT(bar->padding.cx, bar->padding.cy);
        bar->padding = SIZE{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        InvalidateRect(hwnd, nullptr, 1);
        return old;
    }
    case TB_GETPADDING:
        return MAKELRESULT(bar->padding.cx, bar->padding.cy);
    case TB_SETMAXTEXTROWS:
        bar->maxTextRows = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    case TB_GETTEXTROWS:
        return bar->maxTextRows;
    case TB_GETMAXSIZE: {
        auto* s = reinterpret_cast<SIZE*>(lParam);
        if (!s)
            return 0;
        Layout(hwnd, *bar);
        *s = SIZE{0, 0};
        // The extent is measured from the origin to the farthest visible edges, so the indent and
        // all rows are included. Three buttons of 23 by 22 in one row without indent give 69 by
        // 22.
        for (const Btn& b : bar->buttons)
            if (Visible(b)) {
                s->cx = std::max(s->cx, static_cast<LONG>(b.rect.right));
                s->cy = std::max(s->cy, static_cast<LONG>(b.rect.bottom));
            }
        return 1;
    }
    case TB_HITTEST: {
        const auto* p = reinterpret_cast<const POINT*>(lParam);
        if (!p)
            return -1;
        const int i = HitIndex(hwnd, *bar, *p, true);
        if (i < 0)
            return -1;
        // Separators are reported as negative numbers, so the one at index 2 gives -3. A caller
        // that looks only for buttons can treat each negative result as none.
        return IsSep(bar->buttons[static_cast<size_t>(i)]) ? -1 - i : i;
    }
    case TB_GETHOTITEM:
        return bar->hot;
    case TB_SETHOTITEM: {
        const int old = bar->hot;
        const int i = static_cast<int>(wParam);
        // An index outside the list clears the hot mark, which is how TToolBar passes -1.
        SetHot(hwnd, *bar, i >= 0 && i < count ? i : -1);
        return old;
    }
    case TB_SETSTATE:
    case TB_GETSTATE: {
        const int i = IndexOf(*bar, static_cast<int>(wParam));
        if (i < 0)
            return msg == TB_GETSTATE ? -1 : 0;
        Btn& b = bar->buttons[static_cast<size_t>(i)];
        if (msg == TB_GETSTATE)
            return b.state;
        // Replaces all flags at once and does not raise the other buttons of a check group;
        // TB_CHECKBUTTON does that.
        b.state = static_cast<BYTE>(LOWORD(static_cast<uintptr_t>(lParam)));
        InvalidateRect(hwnd, nullptr, 1);
        return 1;
    }
    case TB_ENABLEBUTTON:
    case TB_CHECKBUTTON:
    case TB_PRESSBUTTON:
    case TB_HIDEBUTTON:
    case TB_INDETERMINATE:
    case TB_MARKBUTTON:
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE:
    case TB_ISBUTTONHIGHLIGHTED:
        return StateFlag(hwnd, *bar, msg, wParam, lParam);
    case TB_SETBUTTONINFOA:
    case TB_GETBUTTONINFOA: {
        auto* info = reinterpret_cast<TBBUTTONINFO*>(lParam);
        const int i = InfoIndex(*bar, wParam, info);
        if (i < 0)
            return -1;
        // info is known not to be null here, because InfoIndex gives -1 for a null pointer.
        Btn& b = bar->buttons[static_cast<size_t>(i)];
        const DWORD m = info->dwMask;
        if (msg == TB_SETBUTTONINFOA) {
            if (m & TBIF_IMAGE)
                b.image = info->iImage;
            if (m & TBIF_COMMAND)
                b.id = info->idCommand;
            if (m & TBIF_STATE)
                b.state = info->fsState;
            if (m & TBIF_STYLE)
                b.style = info->fsStyle;
            if (m & TBIF_LPARAM)
                b.data = info->lParam;
            if (m & TBIF_SIZE)
                b.cx = info->cx;
            if (m & TBIF_TEXT) {
                // A null text takes the text away, while an empty string keeps the button marked
                // as having one.
                b.hasText = info->pszText != nullptr;
                b.text = info->pszText ? info->pszText : "";
            }
            InvalidateRect(hwnd, nullptr, 1);
            return 1;
        }
        if (m & TBIF_IMAGE)
            info->iImage = b.image;
        if (m & TBIF_COMMAND)
            info->idCommand = b.id;
        if (m & TBIF_STATE)
            info->fsState = b.state;
        if (m & TBIF_STYLE)
            info->fsStyle = b.style;
        if (m & TBIF_LPARAM)
            info->lParam = b.data;
        if (m & TBIF_SIZE) {
            // The reported size is the width on screen, including the arrow, and not the stored
            // cx.
            Layout(hwnd, *bar);
            info->cx = static_cast<WORD>(b.rect.right - b.rect.left);
        }
        if ((m & TBIF_TEXT) && info->pszText && info->cchText > 0) {
            // Copies as much as fits and always terminates it: with room for 4 characters, "Save"
            // comes out as "Sav".
            const size_t n = std::min(b.text.size(), static_cast<size_t>(info->cchText - 1));
            std::memcpy(info->pszText, b.text.data(), n);
            info->pszText[n] = 0;
        }
        return i;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win

namespace vcl {

using namespace win;

// ---------------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    // The control captures the mouse and clicks by its style, but inside a tool bar the window
    // handles presses and the bar calls Click.
    SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csClickEvents});
    SetBounds(Left(), Top(), 23, 22);
}

TToolButton::~TToolButton() {
    // Takes the button out of the bar's list so that no pointer to it stays there. If the button
    // has already been taken out, RemoveButton finds nothing and returns.
    if (TToolBar* bar = ToolBar())
        bar->RemoveButton(this);
}

TToolBar* TToolButton::ToolBar() const {
    return dynamic_cast<TToolBar*>(Parent());
}

// The position in the bar, found by searching its list; -1 without a bar or while the button is
// not in the list yet.
int TToolButton::Index() const {
    TToolBar* bar = ToolBar();
    if (!bar)
        return -1;
    const auto it = std::find(bar->FButtons.begin(), bar->FButtons.end(), this);
    return it == bar->FButtons.end() ? -1 : static_cast<int>(it - bar->FButtons.begin());
}

void TToolButton::SetIndex(int Value) {
    if (TToolBar* bar = ToolBar())
        bar->MoveButton(this, Value);
}

// Sends the button's current properties to the window and refreshes the layout. The setters store
// their value first and then call this, since ButtonInfo reads the fields.
void TToolButton::Changed() {
    if (TToolBar* bar = ToolBar())
        bar->UpdateButton(this);
}

void TToolButton::SetStyle(TToolButtonStyle Value) {
    if (Value == FStyle)
        return;
    FStyle = Value;
    Changed();
}

void TToolButton::SetImageIndex(int Value) {
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    Changed();
}

// Presses or releases the button from code. A grouped check button that goes down raises its
// group; the neighbours' FDown is written directly, as going through SetDown would update the
// window once for each of them.
void TToolButton::SetDown(bool Value) {
    if (Value == FDown)
        return;
    FDown = Value;
    TToolBar* bar = ToolBar();
    if (Value && FGrouped && FStyle == tbsCheck && bar) {
        // The others of its group come up.
        const int i = Index();
        // The group reaches in both directions to the first button that is not grouped, like the
        // run of BTNS_CHECKGROUP buttons in the window.
        for (int k = i - 1; k >= 0 && bar->FButtons[static_cast<size_t>(k)]->FGrouped; --k)
            bar->FButtons[static_cast<size_t>(k)]->FDown = false;
        for (int k = i + 1;
             k < bar->ButtonCount() && bar->FButtons[static_cast<size_t>(k)]->FGrouped; ++k)
            bar->FButtons[static_cast<size_t>(k)]->FDown = false;
        // Several buttons may have changed, so the window's whole list is rebuilt from the fields.
        bar->RecreateButtons();
        return;
    }
    Changed();
}

void TToolButton::SetGrouped(bool Value) {
    if (Value == FGrouped)
        return;
    FGrouped = Value;
    Changed();
}

void TToolButton::SetIndeterminate(bool Value) {
    if (Value == FIndeterminate)
        return;
    FIndeterminate = Value;
    Changed();
}

void TToolButton::SetMarked(bool Value) {
    if (Value == FMarked)
        return;
    FMarked = Value;
    Changed();
}

void TToolButton::SetWrap(bool Value) {
    if (Value == FWrap)
        return;
    FWrap = Value;
    Changed();
}

void TToolButton::SetAutoSize(bool Value) {
    if (Value == AutoSize())
        return;
    TGraphicControl::SetAutoSize(Value);
    Changed();
}

// Asks the menu to report its destruction, so that Notification can drop the pointer. The window
// is not told, because nothing ButtonInfo sends depends on this menu.
void TToolButton::SetDropdownMenu(TPopupMenu* Value) {
    if (FDropdownMenu)
        FDropdownMenu->RemoveFreeNotification(this);
    FDropdownMenu = Value;
    if (Value)
        Value->FreeNotification(this);
}

// Ties the button to a menu item and takes over its caption and enabled state as they are now. The
// enabled state is set through the base class, as one Changed at the end covers all of it.
void TToolButton::SetMenuItem(TMenuItem* Value) {
    if (FMenuItem)
        FMenuItem->RemoveFreeNotification(this);
    FMenuItem = Value;
    if (Value) {
        Value->FreeNotification(this);
        SetCaption(Value->Caption());
        TGraphicControl::SetEnabled(Value->Enabled());
    }
    Changed();
}

void TToolButton::SetVisible(bool Value) {
    if (Value == Visible())
        return;
    TGraphicControl::SetVisible(Value);
    Changed();
}

void TToolButton::SetEnabled(bool Value) {
    if (Value == Enabled())
        return;
    TGraphicControl::SetEnabled(Value);
    Changed();
}

void TToolButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TToolBar* bar = ToolBar();
    // FUpdating is set while the bar places its buttons. Without that test each placement would
    // start a new round of RepositionButtons, or be taken for a width the user had chosen.
    if (bar && !bar->FUpdating && (FStyle == tbsSeparator || FStyle == tbsDivider) &&
        AWidth != Width()) {
        // A separator keeps the width it is given; the tool bar places it.
        FSeparatorWidth = AWidth;
        TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
        Changed();
        return;
    }
    // The window decides where an ordinary button goes, so after a move from outside a visible one
    // is put back to its place in the layout.
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (bar && !bar->FUpdating)
        bar->RepositionButtons();
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FDropdownMenu)
        FDropdownMenu = nullptr;
    // The menu item is going away, so the button's text comes from its own caption again and the
    // window has to be told.
    if (AComponent == FMenuItem) {
        FMenuItem = nullptr;
        Changed();
    }
}

void TToolButton::Dispatch(TMessage& Message) {
    TGraphicControl::Dispatch(Message);
    // Runs after the base class has handled the message, so the new caption reaches the window.
    if (Message.Msg == CM_TEXTCHANGED)
        Changed();
}

void TToolButton::Paint() {
    // The tool bar's window draws the button.
}

// Shows the button's menu if there is one to show: a popup menu, or a menu item that has
// sub-items. It returns true only after DropDown has come back, and false tells the caller to
// treat the press as an ordinary click.
bool TToolButton::CheckMenuDropdown() {
    TToolBar* bar = ToolBar();
    if (!bar || (!FDropdownMenu && !(FMenuItem && FMenuItem->Count() > 0)))
        return false;
    bar->DropDown(this);
    return true;
}

void TToolButton::Click() {
    TGraphicControl::Click();
}

// ---------------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {
    bars::RegisterBarClass(TOOLBARCLASSNAME, ToolBarWndProc);
    // The window captures the pointer itself while a button is pressed (not while a menu drops
    // down from one).
    SetControlStyle(TControlStyle{csAcceptsControls, csDoubleClicks, csMenuEvents});
    SetColor(clBtnFace);
    SetParentColor(false);
    SetBounds(Left(), Top(), 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() {
    if (Parent())
        RemoveFocus(true);
    // Destroyed here, while the object is still a TToolBar, so that messages sent during
    // destruction still reach this class's overrides and fields.
    DestroyHandle();
    // The buttons go with the children; they must not call back into the bar.
    FButtons.clear();
}

// Window messages go straight to the window procedure above. Messages from CM_BASE on belong to
// the class library and are left to the base class.
void TToolBar::DefaultHandler(TMessage& Message) {
    if (WindowHandle() && Message.Msg < CM_BASE) {
        Message.Result =
            ToolBarWndProc(WindowHandle(), Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

// Mouse messages other than the wheel go to TControl's handling, past that of TWinControl, and so
// on to the window procedure. Wheel and all other messages take the usual way.
void TToolBar::WndProc(TMessage& Message) {
    if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MOUSELAST &&
        Message.Msg != WM_MOUSEWHEEL && Message.Msg != WM_MOUSEHWHEEL) {
        // A press on a button with a menu item drops its menu; the window handles the rest of
        // the pointer itself (the buttons are drawn and pressed by it, not by the controls).
        if (Message.Msg == WM_LBUTTONDOWN && HandleAllocated()) {
            POINT p{Message.XPos(), Message.YPos()};
            const int i = static_cast<int>(
                SendMessage(WindowHandle(), TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
            // Separators come back negative from the hit test and are passed over with the misses.
            if (i >= 0 && i < ButtonCount()) {
                TToolButton* b = FButtons[static_cast<size_t>(i)];
                // CheckMenuDropdown comes last because it opens the menu and returns only when
                // that has closed; if it did, the press is used up.
                if (b->FMenuItem && b->Enabled() && b->CheckMenuDropdown())
                    return;
            }
        }
        TControl::WndProc(Message);
        return;
    }
    TWinControl::WndProc(Message);
}

TToolButton* TToolBar::Buttons(int Index) const {
    if (Index < 0 || Index >= ButtonCount())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FButtons[static_cast<size_t>(Index)];
}

int TToolBar::RowCount() {
    // Without a window there is no layout to ask, so one row is assumed.
    return HandleAllocated() ? static_cast<int>(SendMessage(WindowHandle(), TB_GETROWS, 0, 0)) : 1;
}

// Sets the styles for a new window. UpdateStyle maps the same four properties for an existing
// window, so a change in one belongs in the other too.
void TToolBar::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // The class library places the bar and sizes it.
    Params.Style |= CCS_NOPARENTALIGN | CCS_NOMOVEY | CCS_NORESIZE | CCS_NODIVIDER;
    if (FFlat)
        Params.Style |= TBSTYLE_FLAT;
    if (FTransparent)
        Params.Style |= TBSTYLE_TRANSPARENT;
    if (FList)
        Params.Style |= TBSTYLE_LIST;
    if (FWrapable)
        Params.Style |= TBSTYLE_WRAPABLE;
}

// A new window starts with default state, so all settings kept in the fields are sent to it here,
// also after it has been recreated. The image lists travel as plain TImageList pointers. The
// buttons come last, so that they are laid out with the font, images and sizes already in place.
void TToolBar::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    SendMessage(h, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    UpdateExtendedStyle();
    SendMessage(h, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(FImages));
    SendMessage(h, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(FHotImages));
    SendMessage(h, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(FDisabledImages));
    SendMessage(h, TB_SETINDENT, static_cast<WPARAM>(FIndent), 0);
    SendMessage(h, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
    SendMessage(h, TB_SETMAXTEXTROWS, FShowCaptions ? 1 : 0, 0);
    RecreateButtons();
}

// Passes the given device context in wParam, so the window procedure paints into it.
void TToolBar::PaintWindow(win::HDC DC) {
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
    DefaultHandler(m);
}

void TToolBar::UpdateExtendedStyle() {
    // With this style a tbsDropDown button gets an arrow of its own: a press there sends
    // TBN_DROPDOWN, a press beside it clicks the button.
    if (HandleAllocated())
        SendMessage(WindowHandle(), TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
}

void TToolBar::UpdateStyle() {
    if (!HandleAllocated())
        return;
    // Only these four bits are replaced; the rest of the window style is kept as it is.
    const DWORD mask = TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_LIST | TBSTYLE_WRAPABLE;
    DWORD bits = 0;
    if (FFlat)
        bits |= TBSTYLE_FLAT;
    if (FTransparent)
        bits |= TBSTYLE_TRANSPARENT;
    if (FList)
        bits |= TBSTYLE_LIST;
    if (FWrapable)
        bits |= TBSTYLE_WRAPABLE;
    const DWORD style = static_cast<DWORD>(GetWindowLong(WindowHandle(), GWL_STYLE));
    SetWindowLong(WindowHandle(), GWL_STYLE, static_cast<LONG>((style & ~mask) | bits));
    RepositionButtons();
    Invalidate();
}

// Translates a button control into the TBBUTTON the window expects. tb.iString points into Text,
// so the caller's string must live, unchanged, until the message has been sent.
win::TBBUTTON TToolBar::ButtonInfo(TToolButton* Button, std::string& Text) const {
    TBBUTTON tb;
    const bool separator = Button->FStyle == tbsSeparator || Button->FStyle == tbsDivider;
    tb.idCommand = Button->FCommand;
    // A separator has no picture and sends its width in this field, where Layout looks for it.
    tb.iBitmap = separator ? Button->FSeparatorWidth : Button->FImageIndex;
    BYTE state = 0;
    if (Button->Enabled())
        state |= TBSTATE_ENABLED;
    if (!Button->Visible())
        state |= TBSTATE_HIDDEN;
    // A check button that is down counts as checked and so belongs to the group logic; any other
    // button is merely shown pressed.
    if (Button->FDown)
        state |= Button->FStyle == tbsCheck ? TBSTATE_CHECKED : TBSTATE_PRESSED;
    if (Button->FIndeterminate)
        state |= TBSTATE_INDETERMINATE;
    if (Button->FMarked)
        state |= TBSTATE_MARKED;
    if (Button->FWrap)
        state |= TBSTATE_WRAP;
    tb.fsState = state;
    BYTE style = BTNS_BUTTON;
    switch (Button->FStyle) {
    case tbsSeparator:
    case tbsDivider:
        style = BTNS_SEP;
        break;
    case tbsCheck:
        // Only grouped check buttons take part in the window's mutual exclusion; a single one
        // toggles by itself.
        style = Button->FGrouped ? BTNS_CHECKGROUP : BTNS_CHECK;
        break;
    case tbsDropDown:
        style = BTNS_DROPDOWN;
        break;
    case tbsButton:
        break;
    }
    if (Button->AutoSize())
        style |= BTNS_AUTOSIZE;
    tb.fsStyle = style;
    tb.dwData = reinterpret_cast<DWORD_PTR>(Button);
    Text = Button->FMenuItem ? Button->FMenuItem->Caption() : Button->Caption();
    tb.iString = (FShowCaptions || Button->FMenuItem) && !separator
                     ? reinterpret_cast<INT_PTR>(Text.c_str())
                     : -1;
    return tb;
}

// Replaces the window's list with one built from FButtons. Deleting position 0 until the count is
// zero also clears the hot, pressed and dropping indices, so a press in progress does not survive
// it.
void TToolBar::RecreateButtons() {
    if (!HandleAllocated())
        return;
    HWND h = WindowHandle();
    while (SendMessage(h, TB_BUTTONCOUNT, 0, 0) > 0)
        SendMessage(h, TB_DELETEBUTTON, 0, 0);
    for (TToolButton* b : FButtons) {
        std::string text;
        TBBUTTON tb = ButtonInfo(b, text);
        // Inserting at the current count appends, which gives both lists the same order. The
        // window copies the text during the call, so the local string may go afterwards.
        SendMessage(h, TB_INSERTBUTTONA, SendMessage(h, TB_BUTTONCOUNT, 0, 0),
                    reinterpret_cast<LPARAM>(&tb));
    }
    RepositionButtons();
}

// Refreshes one button in place by its index. No TBIF_SIZE is sent: the window works out the
// width, and a separator's width goes with the image field.
void TToolBar::UpdateButton(TToolButton* Button) {
    const int i = Button->Index();
    if (!HandleAllocated() || i < 0)
        return;
    std::string text;
    const TBBUTTON tb = ButtonInfo(Button, text);
    TBBUTTONINFO info;
    info.dwMask = TBIF_BYINDEX | TBIF_IMAGE | TBIF_TEXT | TBIF_STATE | TBIF_STYLE | TBIF_COMMAND |
                  TBIF_LPARAM;
    info.idCommand = tb.idCommand;
    info.iImage = tb.iBitmap;
    info.fsState = tb.fsState;
    info.fsStyle = tb.fsStyle;
    info.lParam = tb.dwData;
    info.pszText = tb.iString == -1 ? nullptr : text.data();
    SendMessage(WindowHandle(), TB_SETBUTTONINFOA, static_cast<WPARAM>(i),
                reinterpret_cast<LPARAM>(&info));
    RepositionButtons();
}

// Copies the window's layout into the bounds of the button controls. Anything that can move
// buttons ends here, and a call made while it is already running returns at once.
void TToolBar::RepositionButtons() {
    if (!HandleAllocated() || FUpdating)
        return;
    FUpdating = true;
    try {
        for (int i = 0; i < ButtonCount(); ++i) {
            RECT r{};
            SendMessage(WindowHandle(), TB_GETITEMRECT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(&r));
            TToolButton* b = FButtons[static_cast<size_t>(i)];
            // A hidden button has an empty rectangle in the window; it keeps its last bounds
            // instead of shrinking to nothing.
            if (b->Visible())
                b->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    } catch (...) {
        // The flag has to be cleared on failure too, or the bar would never place its buttons
        // again.
        FUpdating = false;
        throw;
    }
    // Cleared before AdjustSize, so that a change of size caused by it can place the buttons
    // again.
    FUpdating = false;
    if (AutoSize())
        AdjustSize();
    Invalidate();
}

void TToolBar::InsertButton(TToolButton* Button) {
    if (std::find(FButtons.begin(), FButtons.end(), Button) != FButtons.end())
        return;
    // Each insertion takes a fresh id, which links window notifications to the control. WM_COMMAND
    // carries only the low 16 bits of it, so ids have to stay within that range.
    Button->FCommand = FNextCommand++;
    FButtons.push_back(Button);
    if (!HandleAllocated())
        return;
    std::string text;
    TBBUTTON tb = ButtonInfo(Button, text);
    SendMessage(WindowHandle(), TB_INSERTBUTTONA, FButtons.size() - 1,
                reinterpret_cast<LPARAM>(&tb));
    RepositionButtons();
}

// Removes the button from both lists under the same index. It is called from the button's
// destructor as well as for CM_CONTROLCHANGE, so a button that is no longer in the list is simply
// ignored.
void TToolBar::RemoveButton(TToolButton* Button) {
    const auto it = std::find(FButtons.begin(), FButtons.end(), Button);
    if (it == FButtons.end())
        return;
    const int i = static_cast<int>(it - FButtons.begin());
    FButtons.erase(it);
    if (!HandleAllocated())
        return;
    SendMessage(WindowHandle(), TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
    RepositionButtons();
}

// NewIndex is the final position, and one outside the list changes nothing. The erase and insert
// here must match those of TB_MOVEBUTTON, or later indices would name different buttons.
void TToolBar::MoveButton(TToolButton* Button, int NewIndex) {
    const int i = Button->Index();
    if (i < 0 || NewIndex < 0 || NewIndex >= ButtonCount() || NewIndex == i)
        return;
    FButtons.erase(FButtons.begin() + i);
    FButtons.insert(FButtons.begin() + NewIndex, Button);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_MOVEBUTTON, static_cast<WPARAM>(i), NewIndex);
        RepositionButtons();
    }
}

TToolButton* TToolBar::FindButton(int Command) const {
    for (TToolButton* b : FButtons)
        if (b->FCommand == Command)
            return b;
    return nullptr;
}

void TToolBar::SetButtonWidth(int Value) {
    // The value is a lower limit: wider content still widens all buttons of the common size.
    FButtonWidth = Value;
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
        RepositionButtons();
    }
}

void TToolBar::SetButtonHeight(int Value) {
    FButtonHeight = Value;
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
        RepositionButtons();
    }
}

void TToolBar::SetFlat(bool Value) {
    if (Value == FFlat)
        return;
    FFlat = Value;
    UpdateStyle();
}

void TToolBar::SetTransparent(bool Value) {
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    UpdateStyle();
}

void TToolBar::SetList(bool Value) {
    if (Value == FList)
        return;
    FList = Value;
    UpdateStyle();
}

void TToolBar::SetShowCaptions(bool Value) {
    if (Value == FShowCaptions)
        return;
    FShowCaptions = Value;
    if (HandleAllocated())
        SendMessage(WindowHandle(), TB_SETMAXTEXTROWS, Value ? 1 : 0, 0);
    // The texts sent to the window depend on this setting, so the buttons have to be built again
    // and not just laid out again.
    RecreateButtons();
}

void TToolBar::SetWrapable(bool Value) {
    if (Value == FWrapable)
        return;
    FWrapable = Value;
    UpdateStyle();
}

void TToolBar::SetIndent(int Value) {
    FIndent = Value;
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETINDENT, static_cast<WPARAM>(Value), 0);
        RepositionButtons();
    }
}

void TToolBar::SetImages(TImageList* Value) {
    // The notification is given up only if neither of the other two properties still uses the same
    // list.
    if (FImages && FImages != FHotImages && FImages != FDisabledImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(Value));
        RepositionButtons();
    }
}

void TToolBar::SetHotImages(TImageList* Value) {
    FHotImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(Value));
        // Positions can change here, because the hot list sets the image size when there is no
        // normal list.
        RepositionButtons();
    }
}

void TToolBar::SetDisabledImages(TImageList* Value) {
    FDisabledImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated()) {
        SendMessage(WindowHandle(), TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(Value));
        // A repaint is enough, as the disabled list has no part in the layout.
        Invalidate();
    }
}

// Forgets an image list that is being destroyed. Going through the setters also takes the pointer
// out of the window, which would otherwise go on drawing from it.
void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FImages)
        SetImages(nullptr);
    if (AComponent == FHotImages)
        SetHotImages(nullptr);
    if (AComponent == FDisabledImages)
        SetDisabledImages(nullptr);
}

// Pixels taken by one edge: 0 if that side has no border, otherwise one for each of the inner and
// outer lines that has a style, so 2 at most.
int TToolBar::EdgeWidth(TEdgeBorder Edge) const {
    if (!FEdgeBorders.Contains(Edge))
        return 0;
    return (FEdgeInner != esNone ? 1 : 0) + (FEdgeOuter != esNone ? 1 : 0);
}

void TToolBar::SetEdgeBorders(TEdgeBorders Value) {
    if (Value == FEdgeBorders)
        return;
    FEdgeBorders = Value;
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again even though the size stays the
    // same; the client area then follows the new edges, and the buttons are placed in it.
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RepositionButtons();
}

void TToolBar::SetEdgeInner(TEdgeStyle Value) {
    if (Value == FEdgeInner)
        return;
    FEdgeInner = Value;
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RepositionButtons();
}

void TToolBar::SetEdgeOuter(TEdgeStyle Value) {
    if (Value == FEdgeOuter)
        return;
    FEdgeOuter = Value;
    if (HandleAllocated())
        SetWindowPos(WindowHandle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RepositionButtons();
}

// Adjusts only the height and leaves the width to the caller. Rows that end at 44 inside edges of
// 1 at top and bottom give 46. Without a window nothing can be measured, so it declines.
bool TToolBar::CanAutoSize(int& NewWidth, int& NewHeight) {
    if (!HandleAllocated())
        return false;
    (void)NewWidth;
    SIZE s{};
    SendMessage(WindowHandle(), TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&s));
    const int frame = Height() - ClientHeight();
    NewHeight = std::max(static_cast<int>(s.cy), 0) + frame;
    return true;
}

void TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
    TWinControl::AlignControls(AControl, Rect);
    // The general alignment may have moved the children, so the buttons are put back where the
    // window has them.
    RepositionButtons();
}

// Tells whether a handler wants this stage, and so which notifications HandleCustomDraw asks for.
// The advanced events cover the stages before and after painting, the simple ones only the stage
// before.
bool TToolBar::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) const {
    if (Target == dtControl)
        return static_cast<bool>(OnAdvancedCustomDraw) ||
               (Stage == cdPrePaint && static_cast<bool>(OnCustomDraw));
    return static_cast<bool>(OnAdvancedCustomDrawButton) ||
           (Stage == cdPrePaint && static_cast<bool>(OnCustomDrawButton));
}

// Runs the simple event first and then the advanced one on the same variable, which starts as
// true; without handlers the default drawing goes ahead.
bool TToolBar::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
    bool defaultDraw = true;
    if (Stage == cdPrePaint && OnCustomDraw)
        OnCustomDraw(this, ARect, defaultDraw);
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, ARect, Stage, defaultDraw);
    return defaultDraw;
}

bool TToolBar::CustomDrawButton(TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                                TTBCustomDrawFlags& Flags) {
    bool defaultDraw = true;
    if (Stage == cdPrePaint && OnCustomDrawButton)
        OnCustomDrawButton(this, Button, State, defaultDraw);
    if (OnAdvancedCustomDrawButton)
        OnAdvancedCustomDrawButton(this, Button, State, Stage, Flags, defaultDraw);
    return defaultDraw;
}

// Connects the window's painting with the events. The answer for the whole bar decides whether
// Paint sends notifications for the buttons at all; the answer for a button carries the drawing
// flags on to DrawButton.
win::LRESULT TToolBar::HandleCustomDraw(NMTBCUSTOMDRAW* cd) {
    NMCUSTOMDRAW& n = cd->nmcd;
    // The handlers draw on the canvas over the window's device context.
    struct CanvasOn {
        TToolBar* bar;
        // Attaches the shared canvas to the device context for as long as a handler runs. The
        // destructor detaches and unlocks it, also on the early return below and when a handler
        // throws.
        CanvasOn(TToolBar* b, HDC dc) : bar(b) {
            bar->FCanvas->Lock();
            bar->FCanvas->SetHandle(dc);
            bar->FCanvas->SetFont(bar->Font());
            bar->FCanvas->Brush()->SetColor(bar->Color());
            bar->FCanvas->Brush()->SetStyle(bsSolid);
        }
        ~CanvasOn() {
            bar->FCanvas->SetHandle(nullptr);
            bar->FCanvas->Unlock();
        }
    };
    const TRect rc = ToTRect(n.rc);
    switch (n.dwDrawStage) {
    case CDDS_PREPAINT: {
        LRESULT result = CDRF_DODEFAULT;
        if (IsCustomDrawn(dtControl, cdPrePaint)) {
            CanvasOn on(this, n.hdc);
            if (!CustomDraw(rc, cdPrePaint))
                return CDRF_SKIPDEFAULT;
        }
        // The window sends the stage after a button only to a receiver that was first asked about
        // that button, so interest in either stage requests the notifications.
        if (IsCustomDrawn(dtItem, cdPrePaint) || IsCustomDrawn(dtItem, cdPostPaint))
            result |= CDRF_NOTIFYITEMDRAW;
        if (IsCustomDrawn(dtControl, cdPostPaint))
            result |= CDRF_NOTIFYPOSTPAINT;
        return result;
    }
    case CDDS_POSTPAINT: {
        CanvasOn on(this, n.hdc);
        CustomDraw(rc, cdPostPaint);
        return CDRF_DODEFAULT;
    }
    case CDDS_ITEMPREPAINT:
    case CDDS_ITEMPOSTPAINT: {
        TToolButton* b = FindButton(static_cast<int>(n.dwItemSpec));
        if (!b)
            return CDRF_DODEFAULT;
        // The CDIS bits become set members one for one, so TCustomDrawState has to list its
        // members in the order of those bits.
        const TCustomDrawState state = TCustomDrawState::FromBits(n.uItemState & 0x1FF);
        TTBCustomDrawFlags flags;
        const TCustomDrawStage stage =
            n.dwDrawStage == CDDS_ITEMPREPAINT ? cdPrePaint : cdPostPaint;
        if (!IsCustomDrawn(dtItem, stage))
            return CDRF_DODEFAULT;
        // The canvas lets go of the device context at the end of the block below, before the
        // answer goes back and the window draws the button itself.
        bool defaultDraw;
        {
            CanvasOn on(this, n.hdc);
            defaultDraw = CustomDrawButton(b, state, stage, flags);
        }
        if (stage == cdPostPaint)
            return CDRF_DODEFAULT;
        LRESULT result = CDRF_DODEFAULT;
        if (!defaultDraw)
            result |= CDRF_SKIPDEFAULT;
        if (flags.Contains(tbNoEdges))
            result |= TBCDRF_NOEDGES;
        if (flags.Contains(tbHiliteHotTrack))
            result |= TBCDRF_HILITEHOTTRACK;
        if (flags.Contains(tbNoOffset))
            result |= TBCDRF_NOOFFSET;
        if (flags.Contains(tbNoMark))
            result |= TBCDRF_NOMARK;
        if (flags.Contains(tbNoEtchedEffect))
            result |= TBCDRF_NOETCHEDEFFECT;
        if (IsCustomDrawn(dtItem, cdPostPaint))
            result |= CDRF_NOTIFYPOSTPAINT;
        return result;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

// Shows the menu of a button and stays until the user is done with it. Each pass of the loop
// serves one button; while the user moves between neighbouring menus, next names the following
// one. A popup menu takes precedence over a menu item and ends the loop.
void TToolBar::DropDown(TToolButton* Button, bool FromKeys) {
    if (!HandleAllocated())
        return;
    TToolButton* b = Button;
    // Opened by Left or Right from a neighbour, a menu starts with its first item selected.
    bool fromKeys = FromKeys;
    while (b) {
        RECT r{};
        SendMessage(WindowHandle(), TB_GETRECT, static_cast<WPARAM>(b->FCommand),
                    reinterpret_cast<LPARAM>(&r));
        // The button's lower left corner on the screen, where the menu opens.
        const TPoint below = ClientToScreen(TPoint{r.left, r.bottom});
        if (b->FDropdownMenu) {
            b->FDropdownMenu->SetPopupComponent(b);
            b->FDropdownMenu->Popup(below.X, below.Y);
            return;
        }
        if (!b->FMenuItem)
            return;
        // A menu item's sub-items drop down under the button, which alone shows pressed
        // meanwhile (the menu has the pointer, so no other button is hot); Left and Right, a
        // press on another item's button, or the pointer moving onto one, go on to that item.
        SendMessage(WindowHandle(), TB_SETHOTITEM, static_cast<WPARAM>(-1), 0);
        SendMessage(WindowHandle(), TB_PRESSBUTTON, static_cast<WPARAM>(b->FCommand), 1);
        UpdateWindow(WindowHandle());
        TMenuTrackOptions options;
        const TPoint topLeft = ClientToScreen(TPoint{r.left, r.top});
        options.Exclude = Bounds(topLeft.X, topLeft.Y, r.right - r.left, r.bottom - r.top);
        // These options let the menu report Left, Right and a move onto another menu button as
        // reasons for closing. The button itself does not count as another, or the menu would
        // close over its own button.
        options.BarNavigation = true;
        options.SelectFirst = fromKeys;
        options.OtherMenuAt = [this, b](TPoint At) {
            TToolButton* o = MenuButtonAt(At);
            return o && o != b;
        };
        const TMenuTrackResult res = TrackMenuItems(b->FMenuItem, below.X, below.Y, options);
        // The window may have been destroyed while the menu was open, so this comes before any
        // further message to it.
        if (!HandleAllocated())
            return;
        SendMessage(WindowHandle(), TB_PRESSBUTTON, static_cast<WPARAM>(b->FCommand), 0);
        TToolButton* next = nullptr;
        if (res.End == mtPrevMenu || res.End == mtNextMenu) {
            const int n = ButtonCount();
            int i = b->Index();
            // Looks for the next usable menu button in the given direction and wraps round at the
            // ends: with four buttons, going back from 0 leads to 3. After n steps it is back at
            // the start, so a bar with a single menu button opens the same menu again.
            for (int k = 0; k < n && !next; ++k) {
                i = res.End == mtNextMenu ? (i + 1) % n : (i + n - 1) % n;
                TToolButton* c = FButtons[static_cast<size_t>(i)];
                if (c->FMenuItem && c->Visible() && c->Enabled())
                    next = c;
            }
            fromKeys = true;
        } else if (res.End == mtClickOutside || res.End == mtOtherMenu) {
            TToolButton* at = MenuButtonAt(res.Point);
            // A press on the button whose menu was open just closes it, as next stays null.
            if (at != b)
                next = at;
            fromKeys = false;
        } else if (res.End == mtChosen && res.Item) {
            // The bar is brought up to date before the item's handler runs, because that handler
            // may do anything, including destroying the bar. Nothing is used after it.
            HotAtPointer();
            res.Item->Click();
            return;
        }
        b = next;
    }
    HotAtPointer();
}

// The index of the button at a screen position, or -1. Disabled buttons count; separators do not,
// as their hit-test result is negative.
int TToolBar::ButtonIndexAt(TPoint ScreenPoint) {
    if (!HandleAllocated())
        return -1;
    const TPoint p = ScreenToClient(ScreenPoint);
    POINT pt{p.X, p.Y};
    const int i =
        static_cast<int>(SendMessage(WindowHandle(), TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)));
    return i >= 0 && i < ButtonCount() ? i : -1;
}

// Narrows the hit to buttons that can take over an open menu: visible, enabled and tied to a menu
// item.
TToolButton* TToolBar::MenuButtonAt(TPoint ScreenPoint) {
    const int i = ButtonIndexAt(ScreenPoint);
    if (i < 0)
        return nullptr;
    TToolButton* b = FButtons[static_cast<size_t>(i)];
    return b->FMenuItem && b->Visible() && b->Enabled() ? b : nullptr;
}

// Brings the hot mark in line with the pointer after a menu has closed, since the menu had the
// mouse messages until then. A disabled button may be marked here, but ItemState does not show it
// as hot.
void TToolBar::HotAtPointer() {
    if (!HandleAllocated())
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    SendMessage(WindowHandle(), TB_SETHOTITEM,
                static_cast<WPARAM>(ButtonIndexAt(TPoint{cursor.x, cursor.y})), 0);
}

void TToolBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CN_COMMAND:
        // The window has already changed its check state when this arrives, so FDown still holds
        // the state before the click. The fields are now brought in line with the window, and
        // Click runs last, so its handler sees the new state.
        if (TToolButton* b = FindButton(LOWORD(Message.WParam))) {
            if (b->FStyle == tbsCheck && HandleAllocated()) {
                const bool wasDown = b->FDown;
                const LRESULT state =
                    SendMessage(WindowHandle(), TB_GETSTATE, static_cast<WPARAM>(b->FCommand), 0);
                // An unknown id gives -1, which has all bits set and would otherwise be read as
                // checked.
                bool down = state >= 0 && (state & TBSTATE_CHECKED);
                // The window keeps a grouped button down when it is clicked again. If all buttons
                // may be up, a button that was down before and is still down is released here and
                // in the window.
                if (b->FGrouped && b->FAllowAllUp && wasDown && down) {
                    down = false;
                    SendMessage(WindowHandle(), TB_CHECKBUTTON, static_cast<WPARAM>(b->FCommand),
                                0);
                }
                // The window brought the group's other buttons up.
                for (TToolButton* o : FButtons)
                    if (o->FStyle == tbsCheck && o != b) {
                        const LRESULT s = SendMessage(WindowHandle(), TB_GETSTATE,
                                                      static_cast<WPARAM>(o->FCommand), 0);
                        // Written to the field directly, because the value comes from the window
                        // and SetDown would send it back.
                        o->FDown = s >= 0 && (s & TBSTATE_CHECKED);
                    }
                b->FDown = down;
            }
            b->Click();
        }
        Message.Result = 1;
        return;
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
        if (hdr->code == NM_CUSTOMDRAW) {
            Message.Result = HandleCustomDraw(reinterpret_cast<NMTBCUSTOMDRAW*>(Message.LParam));
            return;
        }
        if (hdr->code == TBN_DROPDOWN) {
            const auto* nt = reinterpret_cast<NMTOOLBAR*>(Message.LParam);
            if (TToolButton* b = FindButton(nt->iItem))
                b->CheckMenuDropdown();
            // The default answer makes the window end the press, so a drop-down does not also
            // cause a click.
            Message.Result = TBDDRET_DEFAULT;
            return;
        }
        break;
    }
    case CM_CONTROLCHANGE:
        // Sent when a child comes or goes; a non-zero LParam means it was added. Children that are
        // not tool buttons get no entry in the window's list.
        if (auto* b = dynamic_cast<TToolButton*>(reinterpret_cast<TControl*>(Message.WParam))) {
            if (Message.LParam)
                InsertButton(b);
            else
                RemoveButton(b);
        }
        break;
    case CM_FONTCHANGED:
        if (HandleAllocated()) {
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
            RepositionButtons();
        }
        break;
    case CM_DIALOGCHAR:
        // The accelerator of a button's caption drops its menu, or clicks it.
        if (Enabled() && Showing() && FShowCaptions) {
            for (TToolButton* b : FButtons) {
                if (!b->Visible() || !b->Enabled() ||
                    !IsAccel(static_cast<unsigned>(Message.WParam), b->Caption()))
                    continue;
                if (b->FDropdownMenu || (b->FMenuItem && b->FMenuItem->Count() > 0))
                    DropDown(b, true);
                else
                    b->Click();
                Message.Result = 1;
                return;
            }
        }
        break;
    case WM_SIZE:
        // The base class handles the new size first; after that the buttons are placed, since
        // wrapping depends on the width of the client area.
        TWinControl::Dispatch(Message);
        RepositionButtons();
        return;
    case WM_ERASEBKGND:
        if (FTransparent && Parent() && HandleAllocated()) {
            // The parent's background and painting show through the bar.
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            const int saved = SaveDC(dc);
            // Moves the origin so that the parent can draw in its own coordinates: for a bar at
            // 10, 30 the parent's point 10, 30 lands on the bar's 0, 0. The device context is
            // restored afterwards for the bar's own painting.
            OffsetViewportOrgEx(dc, -Left(), -Top(), nullptr);
            Parent()->Perform(WM_ERASEBKGND, Message.WParam, 0);
            Parent()->Perform(WM_PAINT, Message.WParam, 0);
            RestoreDC(dc, saved);
            Message.Result = 1;
            return;
        }
        break;
    case WM_NCCALCSIZE: {
        TWinControl::Dispatch(Message);
        // lParam points to a parameter block when wParam is set and to a bare rectangle otherwise;
        // in both cases the rectangle becomes the client area.
        RECT* r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                                 : reinterpret_cast<RECT*>(Message.LParam);
        if (r) {
            r->left += EdgeWidth(ebLeft);
            r->top += EdgeWidth(ebTop);
            // Keeps the rectangle from turning inside out when the bar is narrower than its edges.
            r->right = std::max(r->left, static_cast<int>(r->right) - EdgeWidth(ebRight));
            r->bottom = std::max(r->top, static_cast<int>(r->bottom) - EdgeWidth(ebBottom));
        }
        return;
    }
    case WM_NCPAINT: {
        TWinControl::Dispatch(Message);
        if (!HandleAllocated())
            return;
        RECT wr{};
        GetWindowRect(WindowHandle(), &wr);
        const int w = wr.right - wr.left, h = wr.bottom - wr.top;
        // This device context covers the whole window with its origin at the outer corner, so the
        // edges can be drawn outside the client area.
        HDC dc = GetWindowDC(WindowHandle());
        // Each edge: the outer line, then the inner one; raised lines are light on the top and
        // left, lowered ones dark there.
        auto line = [&](TEdgeBorder e, int k, TEdgeStyle s) {
            if (s == esNone || !FEdgeBorders.Contains(e))
                return;
            // Raised lines are light at the top and left, and lowered ones at the bottom and
            // right. For a lowered bottom edge both comparisons are false and therefore equal,
            // which gives the light colour.
            const bool lightSide = (e == ebTop || e == ebLeft) == (s == esRaised);
            const COLORREF c =
                lightSide ? GetSysColor(COLOR_BTNHIGHLIGHT) : GetSysColor(COLOR_BTNSHADOW);
            switch (e) {
            case ebTop:
                win::detail::FillSolid(dc, RECT{0, k, w, k + 1}, c);
                break;
            case ebBottom:
                win::detail::FillSolid(dc, RECT{0, h - 1 - k, w, h - k}, c);
                break;
            case ebLeft:
                win::detail::FillSolid(dc, RECT{k, 0, k + 1, h}, c);
                break;
            case ebRight:
                win::detail::FillSolid(dc, RECT{w - 1 - k, 0, w - k, h}, c);
                break;
            }
        };
        for (TEdgeBorder e : {ebTop, ebBottom, ebLeft, ebRight}) {
            // The inner line moves in by one only if there is an outer line, so the lines fill
            // exactly the width that EdgeWidth reserved in WM_NCCALCSIZE.
            const int outer = FEdgeOuter != esNone ? 1 : 0;
            line(e, 0, FEdgeOuter);
            line(e, outer, FEdgeInner);
        }
        ReleaseDC(WindowHandle(), dc);
        return;
    }
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

} // namespace vcl
