/*
 * Gives a native list view a flat frame, a header painted through a window subclass, and separate
 * scroll bars that mirror its own. WndProc and Dispatch notice a changed scroll state and
 * UpdateScrollBars copies it into the bars; in the other direction a bar's change event scrolls
 * the list. FSyncing, FBarScrolling and FScrolling keep the two directions from feeding each
 * other. The header is taken after loading and again for a new window, and must be released before
 * the list goes.
 */
#include "skin/kvolistview.h"

#include "platform/controls/syslistview.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/scroll.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <cstdlib>

using namespace vcl;

namespace skin {

TkvoListView::TkvoListView(TComponent* AOwner) : TCustomListView(AOwner) {
    SetBorderStyle(bsNone);
    SetBorderWidth(2);
    SetUIStyle(GetFormUIStyle(AOwner));
}

TkvoListView::~TkvoListView() {
    // The bars outlive the list: they must not call it once it is gone.
    DetachScrollBar(this, FVScrollBar);
    DetachScrollBar(this, FHScrollBar);
    FVScrollBar = FHScrollBar = nullptr;
    // The base destructor takes the window down, when this class's DestroyWnd no longer runs, so
    // the subclass that points at this object is removed here.
    ReleaseHeader();
    // The list's own destructor takes the window down: it collects its items from it first.
}

// ---------------------------------------------------------------------------------------------
// Style

void TkvoListView::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FBorderColor = FFileTheme->GetColor(22);     // "SKIN2_CONTROLBORDERCOLOR"
        FHeaderFontColor = FFileTheme->GetColor(23); // "SKIN2_CONTROLFONTCOLOR"
        FHeaderColor = FFileTheme->GetColor(2);      // "SKIN2_FORMCOLOR"
    } else {
        FBorderColor = GetBuiltInThemeColor(effective, 25);
        FHeaderFontColor = GetBuiltInThemeColor(effective, 27);
        FHeaderColor = GetBuiltInThemeColor(effective, 15);
    }
    // The bars get the effective style that came out of the skin file check, not the requested
    // Value.
    for (TkvoScrollBar* bar : {FVScrollBar, FHScrollBar})
        if (bar)
            bar->SetUIStyle(effective);
    Invalidate();
    // The header is a window of its own and is asked to repaint separately.
    if (FHeaderHandle)
        win::InvalidateRect(FHeaderHandle, nullptr, 1);
}

void TkvoListView::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoListView::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TkvoListView::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomListView::Notification(AComponent, Operation);
    if (Operation == opRemove) {
        // Both pointers are read by later messages, so a bar that is being removed must be
        // forgotten at once.
        if (AComponent == FVScrollBar)
            FVScrollBar = nullptr;
        if (AComponent == FHScrollBar)
            FHScrollBar = nullptr;
    }
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

// ---------------------------------------------------------------------------------------------
// The header

void TkvoListView::Loaded() {
    TCustomListView::Loaded();
    // This is the one place that sets the flag: a list that is never loaded keeps the header the
    // system draws, and a window created before this point leaves its header alone until now.
    FHeaderWanted = true;
    TakeHeader();
    UpdateScrollBarBounds();
}

void TkvoListView::CreateWnd() {
    TCustomListView::CreateWnd();
    // A new window has a new header.
    if (FHeaderWanted)
        TakeHeader();
}

void TkvoListView::DestroyWnd() {
    // The header is a child of the list's window and is destroyed with it, so it is let go first.
    ReleaseHeader();
    TCustomListView::DestroyWnd();
}

void TkvoListView::TakeHeader() {
    ReleaseHeader();
    FHeaderHandle =
        reinterpret_cast<win::HWND>(win::SendMessage(Handle(), win::LVM_GETHEADER, 0, 0));
    // The procedure and the id together name a subclass, so taking the same header twice updates
    // the entry instead of stacking a second one. That can happen when Handle() has to create the
    // window and CreateWnd takes the header in between.
    if (FHeaderHandle)
        win::SetWindowSubclass(FHeaderHandle, HeaderWndProc, reinterpret_cast<win::UINT_PTR>(this),
                               reinterpret_cast<win::DWORD_PTR>(this));
}

void TkvoListView::ReleaseHeader() {
    // The header may already have been destroyed. The id must be the same this pointer that
    // TakeHeader passed.
    if (FHeaderHandle && win::IsWindow(FHeaderHandle))
        win::RemoveWindowSubclass(FHeaderHandle, HeaderWndProc,
                                  reinterpret_cast<win::UINT_PTR>(this));
    FHeaderHandle = nullptr;
}

// Paints the header in place of the system and leaves the rest to DefSubclassProc. It is static
// because Windows calls it; ref carries the list.
win::LRESULT TkvoListView::HeaderWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                         win::LPARAM lParam, win::UINT_PTR, win::DWORD_PTR ref) {
    auto* self = reinterpret_cast<TkvoListView*>(ref);
    if (msg == win::WM_PAINT) {
        win::PAINTSTRUCT ps;
        // PaintHeader draws through a device context of its own. This pair is what marks the area
        // as painted; without it Windows would keep sending WM_PAINT.
        win::BeginPaint(hwnd, &ps);
        self->PaintHeader();
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    // The window is on its last message, so the handle is dropped before anything can use it
    // again.
    if (msg == win::WM_NCDESTROY)
        self->FHeaderHandle = nullptr;
    const win::LRESULT result = win::DefSubclassProc(hwnd, msg, wParam, lParam);
    // Painted after the default handling, when the control already holds the new item.
    if (msg == win::HDM_SETITEMA)
        self->PaintHeader();
    else if (msg == win::WM_WINDOWPOSCHANGING && !self->FScrolling)
        // The list moves its header when it scrolls sideways: the keyboard's and code's
        // sideways scrolls reach the horizontal bar this way.
        self->UpdateScrollBars();
    return result;
}

std::string TkvoListView::ShortenCaption(TCanvas* Canvas, const std::string& Text, int MaxWidth) {
    return ShortenTextToWidth(Canvas, Text, MaxWidth);
}

// Draws straight onto the header's window: for each column the background, image, shortened
// caption and separator, then the space right of the last column and the bottom line. It runs
// outside WM_PAINT too, so it fetches its own device context.
void TkvoListView::PaintHeader() {
    win::HWND header = FHeaderHandle;
    if (!header || !win::IsWindow(header))
        return;
    win::HDC dc = win::GetWindowDC(header);
    if (!dc)
        return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->SetColor(FHeaderFontColor);
    canvas.Pen()->SetColor(FBorderColor);
    // The header's rectangle in the list's client coordinates.
    win::RECT wr{};
    win::GetWindowRect(header, &wr);
    // The null source stands for screen coordinates, and the rectangle is passed as its two corner
    // points.
    win::MapWindowPoints(nullptr, Handle(), reinterpret_cast<win::POINT*>(&wr), 2);
    const int X0 = wr.left, X1 = wr.right, Y1 = wr.bottom;
    TImageList* images = SmallImages();
    const int columns = static_cast<int>(win::SendMessage(header, win::HDM_GETITEMCOUNT, 0, 0));
    int lastLine = 0;
    int right = 0;
    TRect R{};
    for (int i = 0; i < columns; ++i) {
        win::RECT ir{};
        win::SendMessage(header, win::HDM_GETITEMRECT, static_cast<win::WPARAM>(i),
                         reinterpret_cast<win::LPARAM>(&ir));
        R = TRect{ir.left, ir.top, ir.right, ir.bottom};
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(FHeaderColor);
        canvas.FillRect(R);
        canvas.Brush()->SetStyle(bsClear);

        // A header item with no matching entry in Columns() is drawn empty and left-aligned
        // instead of being read out of range.
        TListColumn* column = i < Columns()->Count() ? Column(i) : nullptr;
        const std::string caption = column ? column->Caption() : std::string();
        const int imageOffset = images ? (R.Height() - images->Height()) / 2 : 0;
        const bool hasImage = images && column && column->ImageIndex() >= 0;
        const int W = R.Width() - 6;
        const int T = canvas.TextWidth(caption);
        const int iw = hasImage ? images->Width() : 0;
        const TAlignment alignment = column ? column->Alignment() : taLeftJustify;
        int X;
        if (alignment == taLeftJustify) {
            X = R.Left + 4;
        } else {
            // The free space before image and caption. In a column 100 wide W is 94; a caption of
            // 40 with an image of 16 leaves 36, so right alignment starts at 36 and centring at
            // 18.
            int before = hasImage ? W - T - iw - 2 : W - T - 2;
            if (alignment == taCenter)
                before /= 2;
            // When the content is wider than the column, before goes negative; the text then
            // starts 4 pixels in and is cut on the right.
            X = std::max(4, before) + R.Left;
        }
        if (hasImage) {
            images->Draw(&canvas, X, imageOffset, column->ImageIndex());
            X += iw + 2;
        }
        // X already lies past the image, so the caption is cut to what is left: 94 pixels for X =
        // 4 in a first column 100 wide.
        const std::string shown = ShortenCaption(&canvas, caption, R.Right - X - 2);
        win::RECT tr{X, R.Top, R.Right - 2, R.Bottom};
        win::DrawText(canvas.Handle(), shown.c_str(), static_cast<int>(shown.size()), &tr,
                      win::DT_SINGLELINE | win::DT_VCENTER);

        // A column of no width shows as a second line beside its neighbour's.
        if (R.Right == lastLine + 1) {
            // If the previous column ended at 100, lastLine is 99, and a column that also ends at
            // 100 passes the test; its extra line goes to 98, next to the one at 99.
            canvas.MoveTo(R.Right - 2, R.Top);
            canvas.LineTo(R.Right - 2, R.Bottom);
        }
        canvas.MoveTo(R.Right - 1, R.Top);
        canvas.LineTo(R.Right - 1, R.Bottom);
        lastLine = R.Right - 1;
        right = R.Right;
    }
    canvas.Brush()->SetStyle(bsSolid);
    canvas.Brush()->SetColor(FHeaderColor);
    // Without columns R was never filled, so the height comes from the header's client rectangle.
    if (columns == 0) {
        win::RECT cr{};
        win::GetClientRect(header, &cr);
        canvas.FillRect(TRect{0, 0, X1, cr.bottom});
        right = X1;
    } else if (right < X1) {
        canvas.FillRect(TRect{right, R.Top, X1, R.Bottom});
        right = X1;
    }
    canvas.MoveTo(X0, Y1 - 1);
    canvas.LineTo(right, Y1 - 1);
    // The canvas only borrows the device context and must let go of it before it is released.
    canvas.SetHandle(nullptr);
    win::ReleaseDC(header, dc);
}

// ---------------------------------------------------------------------------------------------
// The attached bars

void TkvoListView::AttachBar(TkvoScrollBar*& Field, TkvoScrollBar* Value, bool Vertical) {
    // The bar keeps this handler after the call returns, so Vertical is captured by value.
    TNotifyEvent change = [this, Vertical](TObject*) {
        if (Vertical)
            VScrollBarChange();
        else
            HScrollBarChange();
    };
    if (!ReplaceScrollBar(this, Field, Value, Vertical, std::move(change)))
        return;
    // Forgets what the former bar was given; UpdateScrollBarBounds below leads to a fresh copy for
    // the new one.
    FCopied[Vertical ? 0 : 1] = TkvoScrollState{};
    if (!Value)
        return;
    Value->SetSmallChange(5);
    UpdateScrollBarBounds();
}

void TkvoListView::SetVScrollBar(TkvoScrollBar* Value) {
    AttachBar(FVScrollBar, Value, true);
}

void TkvoListView::SetHScrollBar(TkvoScrollBar* Value) {
    AttachBar(FHScrollBar, Value, false);
}

bool TkvoListView::RightToLeftBars() {
    // bdRightToLeftReadingOnly changes the reading order of text, not the side of the scroll bar,
    // so it counts as left to right here.
    return BiDiMode() != bdLeftToRight && BiDiMode() != bdRightToLeftReadingOnly &&
           SysLocaleMiddleEast();
}

void TkvoListView::UpdateScrollBarBounds() {
    if (ComponentState().Contains(csLoading))
        return;
    // The bars are siblings of the list, so their bounds are in the parent's coordinates and start
    // from Left() and Top().
    const bool rtl = RightToLeftBars();
    const bool vShown = FVScrollBar && FVScrollBar->Visible();
    const bool hShown = FHScrollBar && FHScrollBar->Visible();
    if (TkvoScrollBar* h = FHScrollBar) {
        if (Height() < h->Height()) {
            // A list lower than the bar has no room to lay it out, so the bar only follows the top
            // edge.
            h->SetTop(Top());
        } else {
            // A shown vertical bar takes its width off the horizontal one: in a list 200 wide with
            // a bar of 16, 182 remain instead of 198.
            const int top = Top() + Height() - h->Height() - 2;
            if (rtl && vShown)
                h->SetBounds(Left() + FVScrollBar->Width() + 1, top,
                             Width() - FVScrollBar->Width() - 2, h->Height());
            else
                h->SetBounds(Left() + 1, top,
                             vShown ? Width() - FVScrollBar->Width() - 2 : Width() - 2,
                             h->Height());
        }
    }
    if (TkvoScrollBar* v = FVScrollBar) {
        if (Width() < v->Width()) {
            v->SetLeft(Left());
        } else {
            // In a list 200 wide at Left 0, a bar of 16 stands at 182, or at 2 in a right-to-left
            // layout. That leaves 2 pixels at the outer edge for the frame.
            v->SetBounds(rtl ? Left() + 2 : Left() + Width() - v->Width() - 2, Top() + 1,
                         v->Width(), hShown ? Height() - FHScrollBar->Height() - 2 : Height() - 2);
        }
    }
    UpdateScrollBars();
}

void TkvoListView::UpdateScrollBars() {
    // Nothing is copied before loading ends or without a window, and a call that arrives during a
    // copy returns at once.
    if (ComponentState().Contains(csLoading) || !HandleAllocated() || FSyncing)
        return;
    // While this is set, VScrollBarChange and HScrollBarChange return early, so a change event
    // raised by writing to a bar cannot scroll the list.
    FSyncing = true;
    const struct {
        TkvoScrollBar* Bar;
        int Kind;
    } bars[] = {{FVScrollBar, win::SB_VERT}, {FHScrollBar, win::SB_HORZ}};
    for (int i = 0; i < 2; ++i) {
        TkvoScrollBar* bar = bars[i].Bar;
        if (!bar)
            continue;
        const TkvoScrollState state = GetScrollState(Handle(), bars[i].Kind);
        // With nothing to scroll, the bar disappears altogether.
        if (!state.Usable()) {
            bar->SetLineButton(0);
            bar->SetEnabled(false);
            bar->SetVisible(false);
        } else if (Enabled()) {
            bar->SetLineButton(state.ThumbLength);
            bar->SetEnabled(true);
            bar->SetVisible(true);
        } else {
            // A disabled list only disables its bar; whether the bar shows stays as it was.
            bar->SetEnabled(false);
        }
        CopyScrollRange(bar, state);
        // ScrollStateChanged compares against this copy, so it must be the very state the bar was
        // given.
        FCopied[i] = state;
    }
    FSyncing = false;
}

bool TkvoListView::ScrollStateChanged() {
    // A direction without a bar is skipped: its entry in FCopied is not kept up and could differ
    // for good.
    return (FVScrollBar && GetScrollState(Handle(), win::SB_VERT) != FCopied[0]) ||
           (FHScrollBar && GetScrollState(Handle(), win::SB_HORZ) != FCopied[1]);
}

void TkvoListView::VScrollBarChange() {
    if (FSyncing || !FVScrollBar)
        return;
    const int change = FVScrollBar->GetLastChange();
    if (ViewStyle() == vsReport) {
        // Line by line, as the list scrolls itself; the bar is copied back once at the end.
        // The list draws itself once, after the last line.
        FBarScrolling = true;
        // Widened to 64 bits first, because the absolute value of the lowest int does not fit in
        // an int.
        const bool many = std::abs(int64_t(change)) > 1;
        if (many)
            win::SendMessage(Handle(), win::WM_SETREDRAW, 0, 0);
        const win::WORD code = change > 0 ? win::SB_LINEDOWN : win::SB_LINEUP;
        // A change of 3 sends three SB_LINEDOWN, -2 sends two SB_LINEUP, and 0 sends none.
        for (int64_t i = 0, n = std::abs(int64_t(change)); i < n; ++i)
            win::SendMessage(Handle(), win::WM_VSCROLL, code, 0);
        if (many)
            win::SendMessage(Handle(), win::WM_SETREDRAW, 1, 0);
        FBarScrolling = false;
        // Nothing was drawn while redrawing was off, so the list is asked to paint itself now.
        Invalidate();
        // The steps above copied nothing back, so the bar is matched here to where the list really
        // stopped; it needs FBarScrolling cleared only for later messages.
        UpdateScrollBars();
    } else {
        Scroll(0, change);
    }
}

void TkvoListView::HScrollBarChange() {
    if (FSyncing || !FHScrollBar)
        return;
    // The header moves along with the list; the flag keeps HeaderWndProc from copying the state
    // back in the middle of this scroll.
    FScrolling = true;
    Scroll(FHScrollBar->GetLastChange(), 0);
    FScrolling = false;
}

// ---------------------------------------------------------------------------------------------
// Messages

void TkvoListView::WndProc(TMessage& Message) {
    // The message is handled first so that the comparison below sees its effect. HandleAllocated
    // is tested before ScrollStateChanged, because Handle() would create a new window if this
    // message had just destroyed the old one.
    TCustomListView::WndProc(Message);
    // Items added or removed, columns resized, the font changed...: whatever changed the
    // list's scroll range or position reaches the bars.
    if ((FVScrollBar || FHScrollBar) && !FSyncing && !FBarScrolling && HandleAllocated() &&
        !ComponentState().Contains(csLoading) && !ComponentState().Contains(csDestroying) &&
        ScrollStateChanged())
        UpdateScrollBars();
}

void TkvoListView::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
        TCustomListView::Dispatch(Message);
        UpdateScrollBars();
        return;
    case CM_VISIBLECHANGED:
        TCustomListView::Dispatch(Message);
        if (Visible()) {
            UpdateScrollBarBounds();
        } else {
            // The bars are siblings, not children, so they do not vanish with the list and have to
            // be hidden one by one.
            for (TkvoScrollBar* bar : {FVScrollBar, FHScrollBar})
                if (bar)
                    bar->SetVisible(false);
        }
        return;
    case win::WM_SIZE:
        UpdateScrollBarBounds();
        TCustomListView::Dispatch(Message);
        // Repeated because handling the new size can change the list's scroll range, and with it
        // which bars show.
        UpdateScrollBarBounds();
        return;
    case win::WM_MOVE:
        TCustomListView::Dispatch(Message);
        UpdateScrollBarBounds();
        return;
    case win::WM_HSCROLL:
    case win::WM_VSCROLL:
        TCustomListView::Dispatch(Message);
        // While a bar drives the list line by line, VScrollBarChange copies the state once at the
        // end.
        if (!FBarScrolling)
            UpdateScrollBars();
        return;
    case win::WM_KEYDOWN:
    case win::WM_MOUSEWHEEL:
    case win::WM_DELETEITEM:
        TCustomListView::Dispatch(Message);
        UpdateScrollBars();
        return;
    case win::WM_LBUTTONDOWN:
        TCustomListView::Dispatch(Message);
        // Lets WM_MOUSEMOVE copy the scroll state during a drag and skip it for ordinary mouse
        // movement.
        FLeftButton = true;
        UpdateScrollBars();
        return;
    case win::WM_LBUTTONUP:
        TCustomListView::Dispatch(Message);
        FLeftButton = false;
        return;
    case win::WM_MOUSEMOVE:
        TCustomListView::Dispatch(Message);
        // Dragging a selection scrolls the list.
        if (FLeftButton)
            UpdateScrollBars();
        return;
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
        TCustomListView::Dispatch(Message);
        // Drawn after the list's own handling, which could otherwise paint over the frame.
        DrawControlBorder(this, FBorderColor, Color(), true);
        return;
    default:
        break;
    }
    TCustomListView::Dispatch(Message);
}

} // namespace skin
