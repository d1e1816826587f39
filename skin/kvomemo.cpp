/*
 * Keeps a multi-line edit and up to two separate scroll bar controls at the same position. State
 * flows from the memo to the bars through UpdateBars, which Dispatch calls after messages that may
 * scroll and WndProc calls for other changes of the range. It flows back through BarChange, which
 * sends the memo a scroll message. FUpdating is set during the first direction and FScrolling
 * during the second, so that neither sets off the other. FCopied holds the state last read and
 * tells WndProc whether there is anything new to copy.
 */
#include "skin/kvomemo.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/message.h"
#include "platform/win/scroll.h"
#include "skin/kvopublic.h"

using namespace vcl;

namespace skin {

TkvoMemo::TkvoMemo(TComponent* AOwner) : TCustomMemo(AOwner) {
    SetBorderStyle(bsNone);
    SetBorderWidth(2);
    FUIStyle = GetFormUIStyle(AOwner);
    SetUIStyle(FUIStyle);
}

// Both bars are let go and the fields cleared before the window is destroyed, so messages that
// arrive during the teardown find no bar to update.
TkvoMemo::~TkvoMemo() {
    // The bars outlive the memo: they must not call it once it is gone.
    DetachScrollBar(this, FVScrollBar);
    DetachScrollBar(this, FHScrollBar);
    FVScrollBar = FHScrollBar = nullptr;
    DestroyControlsAndHandle();
}

// FUIStyle keeps the style asked for, while the colour and the bars follow the effective one.
// FromThemeFile without a ready skin is thus drawn as DeepBlue, yet is still remembered for when a
// skin arrives.
void TkvoMemo::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective))
        FBorderColor = FFileTheme->GetColor(22); // "SKIN2_CONTROLBORDERCOLOR"
    else
        FBorderColor = GetBuiltInThemeColor(effective, 25);
    for (TkvoScrollBar* bar : {FVScrollBar, FHScrollBar})
        if (bar)
            bar->SetUIStyle(effective);
    Invalidate();
}

// The bars take the skin first, because SetUIStyle then hands them a style that may depend on it.
// Passing FUIStyle again decides anew between the skin and the built-in colours.
void TkvoMemo::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    for (TkvoScrollBar* bar : {FVScrollBar, FHScrollBar})
        if (bar)
            bar->SetFileTheme(Value);
    SetUIStyle(FUIStyle);
}

// The colour lasts until the next SetUIStyle, which works it out afresh.
void TkvoMemo::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TkvoMemo::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMemo::Notification(AComponent, Operation);
    if (Operation == opRemove && (AComponent == FVScrollBar || AComponent == FHScrollBar)) {
        (AComponent == FVScrollBar ? FVScrollBar : FHScrollBar) = nullptr;
        if (!ComponentState().Contains(csDestroying))
            UpdateNativeScrollBars();
    }
    // The reference is already null when SetUIStyle runs, so the departing skin is not asked for a
    // colour. The stored style becomes DeepBlue, whatever it was.
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoMemo::Loaded() {
    TCustomMemo::Loaded();
    LayoutBars();
}

// ---------------------------------------------------------------------------------------------
// The attached bars

void TkvoMemo::AttachBar(TkvoScrollBar*& Field, TkvoScrollBar* Value, bool Vertical) {
    if (!ReplaceScrollBar(this, Field, Value, Vertical,
                          [this, Vertical](TObject*) { BarChange(Vertical); }))
        return;
    // A fresh state drops what was copied for the previous bar; slot 0 is the vertical bar, slot 1
    // the horizontal, as in UpdateBars.
    FCopied[Vertical ? 0 : 1] = TkvoScrollState{};
    UpdateNativeScrollBars();
    if (Value)
        LayoutBars();
}

void TkvoMemo::SetVScrollBar(TkvoScrollBar* Value) {
    AttachBar(FVScrollBar, Value, true);
}

void TkvoMemo::SetHScrollBar(TkvoScrollBar* Value) {
    AttachBar(FHScrollBar, Value, false);
}

void TkvoMemo::UpdateNativeScrollBars() {
    // The memo keeps its own bars; the skinned ones lie over them.
    SetScrollBars(FVScrollBar && FHScrollBar ? ssBoth
                  : FVScrollBar              ? ssVertical
                  : FHScrollBar              ? ssHorizontal
                                             : ssNone);
}

// The bars are placed in the same coordinates as the memo's own Left and Top. With a memo at 10,
// 20 of 200 x 100 and two bars 16 thick, the vertical bar goes to x 10 + 200 - 16 - 2 = 192, y 21,
// with height 100 - 18 = 82. Right to left, it goes to x 12 instead. A bar thicker than the memo
// is hidden.
void TkvoMemo::LayoutBars() {
    const bool rtl = (BiDiMode() == bdRightToLeft || BiDiMode() == bdRightToLeftNoAlign) &&
                     SysLocaleMiddleEast();
    if (TkvoScrollBar* h = FHScrollBar) {
        h->SetVisible(Height() >= h->Height());
        const int top = Top() + Height() - h->Height() - 2;
        if (!rtl)
            h->SetBounds(Left() + 1, top, Width() - (FVScrollBar ? FVScrollBar->Width() + 1 : 1),
                         h->Height());
        else if (FVScrollBar)
            h->SetBounds(Left() + FVScrollBar->Width() + 1, top, Width() - FVScrollBar->Width() - 2,
                         h->Height());
        else
            h->SetBounds(Left() + 1, top, Width() - 2, h->Height());
    }
    if (TkvoScrollBar* v = FVScrollBar) {
        v->SetVisible(Width() >= v->Width());
        v->SetBounds(rtl ? Left() + 2 : Left() + Width() - v->Width() - 2, Top() + 1, v->Width(),
                     Height() - (FHScrollBar ? FHScrollBar->Height() + 2 : 2));
    }
    UpdateBars();
}

void TkvoMemo::UpdateBars() {
    if (FScrolling || !HandleAllocated() || ComponentState().Contains(csLoading))
        return;
    // The setters below may raise the bar's change event; BarChange ignores it while this is set,
    // so copying does not scroll the memo.
    FUpdating = true;
    const struct {
        TkvoScrollBar* Bar;
        int Kind;
    } bars[] = {{FVScrollBar, win::SB_VERT}, {FHScrollBar, win::SB_HORZ}};
    for (int i = 0; i < 2; ++i) {
        TkvoScrollBar* bar = bars[i].Bar;
        if (!bar)
            continue;
        const TkvoScrollState state = GetScrollState(Handle(), bars[i].Kind);
        // Recorded even when the state turns out unknown; otherwise WndProc would find a
        // difference after every message and update again.
        FCopied[i] = state;
        if (!state.Known) {
            bar->SetVisible(false);
            continue;
        }
        if (state.Usable() && Enabled()) {
            bar->SetLineButton(state.ThumbLength);
            if (bars[i].Kind == win::SB_HORZ)
                bar->SetSmallChange(static_cast<int16_t>(bar->PageSize() * 3));
            bar->SetEnabled(true);
            bar->SetSliderVisible(true);
        } else {
            bar->SetLineButton(0);
            bar->SetEnabled(false);
            bar->SetSliderVisible(false);
        }
        CopyScrollRange(bar, state);
    }
    FUpdating = false;
}

bool TkvoMemo::ScrollStateChanged() {
    return (FVScrollBar && GetScrollState(Handle(), win::SB_VERT) != FCopied[0]) ||
           (FHScrollBar && GetScrollState(Handle(), win::SB_HORZ) != FCopied[1]);
}

void TkvoMemo::BarChange(bool Vertical) {
    TkvoScrollBar* bar = Vertical ? FVScrollBar : FHScrollBar;
    if (FUpdating || !bar || !HandleAllocated())
        return;
    // SendMessage returns only after the memo has handled the scroll, so the flag covers all of it
    // and the bar being dragged is not written back to. A position of 70000 arrives whole, where a
    // 16-bit word would leave 4464.
    FScrolling = true;
    // The position goes whole in the high half of wParam: the 16-bit word of the message's
    // usual layout would wrap positions above 65535.
    const win::WPARAM wParam =
        win::SB_THUMBPOSITION |
        (static_cast<win::WPARAM>(static_cast<uint32_t>(bar->Position())) << 16);
    win::SendMessage(Handle(), Vertical ? win::WM_VSCROLL : win::WM_HSCROLL, wParam, 0);
    Invalidate();
    FScrolling = false;
}

// ---------------------------------------------------------------------------------------------
// Messages

void TkvoMemo::WndProc(TMessage& Message) {
    TCustomMemo::WndProc(Message);
    // Text appended, lines deleted, the font changed...: whatever changed the memo's scroll
    // range reaches the bars.
    if ((FVScrollBar || FHScrollBar) && !FUpdating && !FScrolling && HandleAllocated() &&
        !ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying) &&
        ScrollStateChanged())
        UpdateBars();
}

void TkvoMemo::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
        TCustomMemo::Dispatch(Message);
        // Drawn after the inherited handler, which would otherwise paint over the border.
        DrawControlBorder(this, FBorderColor, Color(), true);
        return;
    case win::WM_SIZE:
    case win::WM_MOVE:
        TCustomMemo::Dispatch(Message);
        // The bars are not moved along with the memo, so a move needs a new layout as much as a
        // change of size does.
        LayoutBars();
        return;
    case CM_VISIBLECHANGED:
        TCustomMemo::Dispatch(Message);
        if (Visible()) {
            LayoutBars();
        } else {
            // Hiding the memo does not hide the bars, so they are hidden here; LayoutBars decides
            // on their return by size.
            for (TkvoScrollBar* bar : {FVScrollBar, FHScrollBar})
                if (bar)
                    bar->SetVisible(false);
        }
        return;
    case CM_ENABLEDCHANGED:
    case win::WM_KEYDOWN:
    case win::WM_MOUSEWHEEL:
    case win::WM_SETTEXT:
    case win::WM_CUT:
    case win::WM_PASTE:
    case win::WM_CLEAR:
    case win::WM_UNDO:
        TCustomMemo::Dispatch(Message);
        // Read after the inherited handler, once the key, wheel or edit has taken effect. A change
        // of Enabled belongs here because UpdateBars disables the bars of a disabled memo.
        UpdateBars();
        return;
    case win::WM_LBUTTONDOWN:
        TCustomMemo::Dispatch(Message);
        FMouseDown = true;
        UpdateBars();
        return;
    case win::WM_LBUTTONUP:
        TCustomMemo::Dispatch(Message);
        FMouseDown = false;
        return;
    case win::WM_MOUSEMOVE:
        TCustomMemo::Dispatch(Message);
        // Dragging a selection past the edge scrolls the text, so moves count only while the left
        // button is down.
        if (FMouseDown)
            UpdateBars();
        return;
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
        TCustomMemo::Dispatch(Message);
        if (!FScrolling)
            UpdateBars();
        return;
    default:
        break;
    }
    TCustomMemo::Dispatch(Message);
}

} // namespace skin
