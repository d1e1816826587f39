/*
 * Implements a tabbed container as two cooperating controls: TkvoTab owns the page area, colours
 * and events, and its child strip draws the tabs, scrolls them and holds the selection. Style,
 * skin file and tab position go down from the container to the strip; a changed selection comes
 * back up through TabActive. The strip's paint is also its measuring pass: it records the tab
 * widths, the overflow and the hovered scroll button, and the mouse code reads these, so a click
 * repaints before it is resolved. The container must have run InitTab before its style, margin or
 * position is set.
 */
#include "skin/kvotabcontrol.h"

#include "platform/gdi/gdi.h"
#include "platform/win/input.h"
#include "platform/win/windowpos.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <climits>
#include <exception>

using namespace vcl;

namespace skin {

// ---------------------------------------------------------------------------------------------
// TkvoTab

TkvoTab::TkvoTab(TComponent* AOwner) : TCustomPanel(AOwner) {}

// Kept out of the constructor because CreateTabPanel is pure virtual there. The strip is made
// first: SetUIStyle below uses it without a null check.
void TkvoTab::InitTab() {
    FTabPanel = CreateTabPanel();
    FTabPanel->SetParent(this);
    // The handler looks up OnClick at the time of the click, so an event assigned after
    // construction, or replaced later, still works.
    FTabPanel->OnClick = [this](TObject*) {
        if (OnClick)
            OnClick(this);
    };
    FTabPanel->OnDblClick = [this](TObject*) {
        if (OnDblClick)
            OnDblClick(this);
    };
    SetText(" ");
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    SetBorderWidth(0);
    SetHeight(80);
    SetUIStyle(GetFormUIStyle(Owner()));
    PlaceTabPanel();
}

TkvoTab::~TkvoTab() {
    DestroyControlsAndHandle();
}

int TkvoTab::LeftMargin() const {
    return FTabPanel->LeftMargin();
}

void TkvoTab::SetLeftMargin(int Value) {
    FTabPanel->SetLeftMargin(Value);
}

// The strip gets the skin file before the style, because its SetFileTheme just stores the
// reference and its SetUIStyle is what loads the pictures. FUIStyle keeps the style asked for,
// while the built-in colours are looked up by the effective one.
void TkvoTab::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    FTabPanel->SetFileTheme(FFileTheme);
    FTabPanel->SetUIStyle(Value);
    FTabPanel->Invalidate();
    UpdateUIStyle(Value, FFileTheme);
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FTabPanel->SetColor(FFileTheme->GetColor(2)); // "SKIN2_FORMCOLOR"
        FBorderColor = FFileTheme->GetColor(22);      // "SKIN2_CONTROLBORDERCOLOR"
        SetColor(FFileTheme->GetColor(2));
    } else {
        FTabPanel->SetColor(GetBuiltInThemeColor(effective, 26));
        FBorderColor = GetBuiltInThemeColor(effective, 25);
        // Under WinXP the page is white while the strip keeps the built-in colour, so the two can
        // differ.
        SetColor(Value == WinXP ? clWhite : GetBuiltInThemeColor(effective, 26));
    }
    Invalidate();
}

// The style is applied again with its old value, since pictures and colours depend on the skin
// file too.
void TkvoTab::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoTab::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    BorderColorChanged();
    Invalidate();
    FTabPanel->Invalidate();
}

void TkvoTab::SetImages(TImageList* Value) {
    if (FImages == Value)
        return;
    // The list belongs to someone else. The free notification is what lets Notification clear the
    // pointer when the list is destroyed, and it has to move along with the reference.
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (Value)
        Value->FreeNotification(this);
    FTabPanel->Invalidate();
}

void TkvoTab::SetPageDrawFocused(bool Value) {
    FPageDrawFocused = Value;
    FTabPanel->Invalidate();
}

// The strip turns its pictures first, then moves to the other edge. Realign is needed because
// AdjustClientRect now reserves the strip's height on the opposite side, and aligned children
// would otherwise stay under the strip.
void TkvoTab::SetTabPosition(TkvoTabPosition Value) {
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    FTabPanel->SetTabPosition(Value);
    PlaceTabPanel();
    Realign();
    Invalidate();
}

void TkvoTab::SetTabIndex(int Index) {
    FTabPanel->SetTabIndex(Index);
}

void TkvoTab::TabActive(int TabIndex) {
    // While the form is being loaded, a selection raises no events.
    if (ComponentState().Contains(csLoading))
        return;
    if (OnTabActive)
        OnTabActive(this, TabIndex);
    if (OnChange)
        OnChange(this);
}

void TkvoTab::UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme) {
    ContainerApplyUIStyle(this, Style, Theme);
}

void TkvoTab::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        // The strip is tested because a notification can arrive before InitTab has made it.
        if (FTabPanel)
            FTabPanel->Invalidate();
    }
}

void TkvoTab::PlaceTabPanel() {
    if (!FTabPanel)
        return;
    // The strip is never higher than the control it belongs to.
    const int h = std::min(FTabPanel->StripHeight(), std::max(Height(), 0));
    // In a control 200 high with a strip of 30, a top strip takes y 0 to 30 and a bottom one y 170
    // to 200.
    if (FTabPosition == kvoTop)
        FTabPanel->SetBounds(0, 0, Width(), h);
    else
        FTabPanel->SetBounds(0, Height() - h, Width(), h);
}

void TkvoTab::Resize() {
    TCustomPanel::Resize();
    PlaceTabPanel();
}

// Keeps aligned children off the strip and the frame. From a rectangle of 300 by 200 with a top
// strip of 30, they get left 3, top 33, right 297 and bottom 197.
void TkvoTab::AdjustClientRect(TRect& Rect) {
    TCustomPanel::AdjustClientRect(Rect);
    const int strip = FTabPanel ? FTabPanel->Height() : 0;
    Rect.Left += 3;
    Rect.Right -= 3;
    if (FTabPosition == kvoTop) {
        Rect.Top += strip + 3;
        Rect.Bottom -= 3;
    } else {
        Rect.Top += 3;
        Rect.Bottom -= strip + 3;
    }
}

void TkvoTab::Paint() {
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    const int strip = FTabPanel ? FTabPanel->Height() : 0;
    TRect page = client;
    if (FTabPosition == kvoTop)
        page.Top += strip;
    else
        page.Bottom -= strip;
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(page);
    c->Pen()->SetColor(FBorderColor);
    c->Pen()->SetStyle(psSolid);
    // Three sides: the strip's side stays open.
    if (FTabPosition == kvoTop) {
        // LineTo leaves out its end pixel, so each corner is drawn by the segment that starts
        // there. The last segment aims one row past the page so that the page's first row is still
        // covered.
        c->MoveTo(0, page.Top - 1);
        c->LineTo(0, page.Bottom - 1);
        c->LineTo(page.Right - 1, page.Bottom - 1);
        c->LineTo(page.Right - 1, page.Top - 1);
    } else {
        c->MoveTo(page.Right - 1, page.Bottom - 1);
        c->LineTo(page.Right - 1, page.Top);
        c->LineTo(0, page.Top);
        c->LineTo(0, page.Bottom);
    }
}

void TkvoTab::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // Reported as done: Paint fills the page itself and the strip covers the rest, so erasing
        // first would just flicker.
        Message.Result = 1;
        return;
    case CM_CURSORCHANGED:
        // The strip is a control of its own and has to be given the cursor.
        if (FTabPanel)
            FTabPanel->SetCursor(Cursor());
        break;
    case CM_FONTCHANGED:
        // The strip draws its captions in this control's font, so their widths must be measured
        // again.
        if (FTabPanel)
            FTabPanel->Invalidate();
        break;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoTabControlTopPanel

TkvoTabControlTopPanel::TkvoTabControlTopPanel(TComponent* AOwner, TkvoTab* TabControl)
    : TCustomPanel(AOwner), FTabs(std::make_unique<TStringList>()),
      FActiveTab(std::make_unique<TBitmap>()), FInactiveTab(std::make_unique<TBitmap>()),
      FTabLine(std::make_unique<TBitmap>()), FScrollButtons(std::make_unique<TBitmap>()),
      FTabControl(TabControl) {
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
    SetText("");
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    // No tab has been measured yet. MouseDown stops at a width of -1, so nothing can be hit before
    // the first paint.
    FTabWidths.fill(-1);
    FTabShown.fill(true);
    FTabs->Add("Tab1");
    FTabs->OnChange = [this](TObject*) { Invalidate(); };
}

TkvoTabControlTopPanel::~TkvoTabControlTopPanel() {
    // The handler refers to this panel, so it is unhooked before the teardown begins.
    FTabs->OnChange = nullptr;
    DestroyControlsAndHandle();
}

// The list may hold more captions than the fixed arrays have entries. Captions past the limit stay
// in the list but are neither drawn nor selectable, which keeps each index below this count valid
// for FTabWidths and FTabShown.
int TkvoTabControlTopPanel::TabCount() const {
    return std::min(FTabs->Count(), kvoMaxTabs);
}

bool TkvoTabControlTopPanel::TabShown(int Index) const {
    return Index >= 0 && Index < kvoMaxTabs ? FTabShown[static_cast<size_t>(Index)] : false;
}

void TkvoTabControlTopPanel::SetTabShown(int Index, bool Value) {
    if (Index < 0 || Index >= kvoMaxTabs)
        return;
    FTabShown[static_cast<size_t>(Index)] = Value;
    Invalidate();
}

int TkvoTabControlTopPanel::TabWidth(int Index) const {
    return Index >= 0 && Index < kvoMaxTabs ? FTabWidths[static_cast<size_t>(Index)] : -1;
}

void TkvoTabControlTopPanel::SetTabs(TStrings* Value) {
    FTabs->Assign(Value);
}

void TkvoTabControlTopPanel::SetLeftMargin(int Value) {
    FLeftMargin = Value;
    Invalidate();
}

void TkvoTabControlTopPanel::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
}

void TkvoTabControlTopPanel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    // The tab control falls back to DeepBlue and passes it here.
    FileThemeRemoved(AComponent, Operation, FFileTheme);
}

// Loads the pictures and font colours, then derives the strip's measures from them. The order
// matters: the measures are read after the pictures are loaded and turned, and an empty picture
// counts as 0.
void TkvoTabControlTopPanel::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    // The tabs, the line and the scroll buttons are drawn from their pictures' tops: no more of
    // them is taken than a screen shows.
    const int room = SkinPictureRoom().cy;
    try {
        if (CanUseFileTheme(FFileTheme, Value, effective)) {
            // One picture holds both tab states: cell 1 of 2 is the active tab, cell 2 the
            // inactive one.
            FFileTheme->GetBitmapCell(29, FActiveTab.get(), 1, 2, INT_MAX, room); // "..TABCONTROL"
            FFileTheme->GetBitmapCell(29, FInactiveTab.get(), 2, 2, INT_MAX, room);
            FFileTheme->GetBitmapCell(30, FTabLine.get(), 1, 1, INT_MAX, room); // "...LINE"
            if (FFileTheme->GetBitmap(33))                                      // "..SCROLLBUTTON"
                FFileTheme->GetBitmapCell(33, FScrollButtons.get(), 1, 1, INT_MAX, room);
            else
                GetBuiltInThemeBitmap(DeepBlue, 38, FScrollButtons.get());
            FActiveFontColor = FFileTheme->GetColor(28);   // "...ACTIVEFONTCOLOR"
            FInactiveFontColor = FFileTheme->GetColor(29); // "...INACTIVEFONTCOLOR"
        } else {
            GetBuiltInThemeBitmapCell(effective, 39, FActiveTab.get(), 1, 2);
            GetBuiltInThemeBitmapCell(effective, 39, FInactiveTab.get(), 2, 2);
            GetBuiltInThemeBitmap(effective, 40, FTabLine.get());
            GetBuiltInThemeBitmap(effective, 38, FScrollButtons.get());
            FActiveFontColor = clBlack;
            FInactiveFontColor = clBlack;
        }
    } catch (const std::exception&) {
        // A picture the program lacks draws nothing.
    }
    // The pictures are made for tabs at the top. Freshly loaded ones are upright, so a bottom
    // strip turns them here; the scroll buttons look the same in both positions and are left
    // alone.
    if (FTabPosition == kvoBottom)
        for (TBitmap* b : {FActiveTab.get(), FInactiveTab.get(), FTabLine.get()})
            RotateBitmap180(b);
    FActiveTabHeight = FActiveTab->Empty() ? 0 : FActiveTab->Height();
    const int line = FTabLine->Empty() ? 0 : FTabLine->Height();
    // The button picture has four cells side by side, so a picture 64 wide gives buttons of 16.
    FButtonWidth = FScrollButtons->Empty() ? 0 : FScrollButtons->Width() / 4;
    FButtonHeight = FScrollButtons->Empty() ? 0 : FScrollButtons->Height();
    // Added in 64 bits so that two large heights cannot overflow before the sum is held.
    FStripHeight = HeldSkinMeasure(int64_t{FActiveTabHeight} + line, room);
    SetHeight(FTabControl ? std::min(FStripHeight, std::max(FTabControl->Height(), 0))
                          : FStripHeight);
    Invalidate();
}

void TkvoTabControlTopPanel::SetTabPosition(TkvoTabPosition Value) {
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    // A half turn undoes itself, so the same call serves both directions without reloading the
    // pictures.
    for (TBitmap* b : {FActiveTab.get(), FInactiveTab.get(), FTabLine.get()})
        RotateBitmap180(b);
    Invalidate();
}

// Puts the strip back on its edge at the container's full width. SetBounds can lead back here
// through Resize; the comparison ends that recursion once the bounds are right.
void TkvoTabControlTopPanel::KeepInPlace() {
    if (!FTabControl || !Parent())
        return;
    const int top = FTabPosition == kvoTop ? 0 : FTabControl->Height() - Height();
    if (Left() != 0 || Top() != top || Width() != FTabControl->Width())
        SetBounds(0, top, FTabControl->Width(), Height());
}

void TkvoTabControlTopPanel::Resize() {
    TCustomPanel::Resize();
    KeepInPlace();
}

// Selecting -1 clears the selection, and an index out of range just repaints. The new index is
// stored and painted before TabActive is called, so event handlers already see it.
void TkvoTabControlTopPanel::SetTabIndex(int Value) {
    if (Value == FTabIndex)
        return;
    if (TabCount() == 0) {
        FTabIndex = -1;
        Invalidate();
        return;
    }
    if (Value < -1 || Value >= TabCount()) {
        Invalidate();
        return;
    }
    // FClicking is set by MouseDown alone, so selections made by code or by the keyboard are not
    // put to OnChanging.
    if (FClicking && FTabControl && FTabControl->OnChanging) {
        bool allow = true;
        FTabControl->OnChanging(FTabControl, allow);
        if (!allow)
            return;
    }
    FTabIndex = Value;
    // Lets Paint scroll the strip until the new tab shows whole. It holds for this one immediate
    // repaint, so that later paints leave the user's scrolling alone.
    FKeepVisible = true;
    Repaint();
    FKeepVisible = false;
    if (FTabControl)
        FTabControl->TabActive(FTabIndex);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TkvoTabControlTopPanel::DrawBackground(TCanvas* Canvas) {
    if (!FTabControl || !FTabControl->Parent()) {
        Canvas->Brush()->SetColor(Color());
        Canvas->FillRect(vcl::Rect(0, 0, Width(), Height()));
        return;
    }
    // What lies behind the tab control, at the strip's place in it.
    win::HDC dc = Canvas->Handle();
    win::POINT origin{};
    win::GetViewportOrgEx(dc, &origin);
    // The background is drawn in the container's coordinates. For a strip at y 170 the origin
    // moves up by 170, so that the container's row 170 lands on row 0 of the buffer. The old
    // origin is put back afterwards for the tabs.
    win::SetViewportOrgEx(dc, origin.x - Left(), origin.y - Top(), nullptr);
    DrawParentBackground(Canvas, FTabControl);
    win::SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

// Draws the tabs from left to right and records each width for the hit test as it goes. Returns
// the index of the last tab that fitted whole, which Paint compares with the selection.
int TkvoTabControlTopPanel::DrawTabs(TCanvas* Canvas) {
    const int W = Width(), H = Height();
    const int Ha = FActiveTabHeight;
    const int Hi = FInactiveTab->Empty() ? 0 : FInactiveTab->Height();
    const int Hl = FTabLine->Empty() ? 0 : FTabLine->Height();
    const int Bw = FButtonWidth;
    const bool top = FTabPosition == kvoTop;
    const TColor edge = FTabControl ? FTabControl->BorderColor() : clBlack;

    // The line the tabs stand on, closed at both ends.
    Canvas->Pen()->SetColor(edge);
    Canvas->Pen()->SetStyle(psSolid);
    const int lineTop = top ? Hi : 0;
    StretchDrawBitmap(FTabLine.get(), Canvas, TRect{1, lineTop, W - 1, lineTop + Hl});
    for (int x : {0, W - 1}) {
        Canvas->MoveTo(x, lineTop);
        Canvas->LineTo(x, lineTop + Hl);
    }
    // Inactive tabs on their row, the selected one a pixel nearer the line.
    const int rowTop = top ? 0 : H - Hi, rowBottom = top ? Hi : H;
    const int selTop = top ? 1 : H - Hi - 1, selBottom = top ? Hi + 1 : H - 1;
    (void)Ha;

    if (FTabControl)
        Canvas->SetFont(FTabControl->Font());
    TImageList* images = FTabControl ? FTabControl->Images() : nullptr;
    const int count = TabCount();
    int x = FLeftMargin;
    int result = count - 1;
    bool stop = false;
    int limit = W;
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        const size_t si = static_cast<size_t>(i);
        // The last tab may run almost to the edge when nothing is scrolled out, as no buttons are
        // needed then; otherwise room is kept for both. With W = 300 and buttons of 16 the limit
        // is 290 or 266.
        limit = i == count - 1 && FFirstShown == 0 ? W - 10 : W - 2 * Bw - 2;
        if (!FTabShown[si]) {
            // A width of 0 lets the hit test step over a hidden tab without moving its x.
            FTabWidths[si] = 0;
            continue;
        }
        if (stop)
            break;
        const std::string caption = FTabs->Strings(i);
        // A caption 45 pixels wide gives a tab of 65, and an image 16 wide makes that 85.
        int width = caption.empty() ? 80 : Canvas->TextWidth(caption) + 20;
        const int image = FTabControl ? FTabControl->GetTabImageIndex(i) : -1;
        const bool hasImage = images && image >= 0 && image < images->Count();
        if (hasImage)
            width += images->Width() + 4;
        width = std::max(width, 15);
        if (i < kvoMaxTabs - 1)
            FTabWidths[si] = width;
        // Tabs scrolled out are measured but not drawn, and x does not advance. With FFirstShown =
        // 2 the third shown tab starts at the left margin.
        if (++shown <= FFirstShown)
            continue;
        const bool selected = i == FTabIndex;
        TRect r{x, selected ? selTop : rowTop, x + width, selected ? selBottom : rowBottom};
        bool cut = false;
        // A tab that crosses the limit is cut where the scroll buttons begin and ends the drawing.
        // With W = 300, buttons of 16 and the limit at 266, a tab from 230 to 290 is cut to 36
        // wide.
        if (r.Right > limit) {
            r.Right = W - 2 * Bw - 2;
            stop = true;
            result = i - 1;
            cut = true;
            if (!selected && i < kvoMaxTabs - 1)
                FTabWidths[si] = std::max(0, r.Width());
        }
        DrawThreePartGraphic(selected ? FActiveTab.get() : FInactiveTab.get(), Canvas, r, false,
                             Color(), true);
        Canvas->Font()->SetColor(selected ? FActiveFontColor : FInactiveFontColor);
        x += width;
        TRect text = r;
        if (hasImage) {
            images->Draw(Canvas, r.Left + 8,
                         std::max(r.Top + 1, (r.Height() - images->Height()) / 2), image);
            text.Left += images->Width() + 4;
        }
        Canvas->Brush()->SetStyle(bsClear);
        // A cut tab shows its caption from the start, aligned left; centring would lose both ends.
        win::RECT tr = cut ? win::RECT{text.Left + 10, text.Top, text.Right - 4, text.Bottom}
                           : win::RECT{text.Left, text.Top, text.Right, text.Bottom};
        win::DrawText(Canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &tr,
                      win::DT_SINGLELINE | win::DT_VCENTER | (cut ? win::DT_LEFT : win::DT_CENTER));
        if (selected && Focused() && FTabControl && FTabControl->PageDrawFocused()) {
            Canvas->Brush()->SetStyle(bsSolid);
            Canvas->Brush()->SetColor(clWhite);
            Canvas->Font()->SetColor(clBlack);
            Canvas->DrawFocusRect(
                TRect{text.Left + 8, text.Top + 1, text.Right - 8, text.Bottom - 1});
        }
    }
    FOverflow = (x > limit || stop) && count > 0;
    return result;
}

TRect TkvoTabControlTopPanel::RightButtonRect() const {
    const int W = Width(), H = Height(), Bh = FButtonHeight;
    int y;
    // Centred, then moved 2 pixels away from the tab line. With H = 28 and a button 16 high, y is
    // 4 at the top and 8 at the bottom; a button too high for that is set against the outer edge.
    if (FTabPosition == kvoTop)
        y = Bh + 4 < H ? (H - Bh) / 2 - 2 : 0;
    else
        y = Bh + 4 < H ? (H - Bh) / 2 + 2 : H - Bh;
    return Bounds(W - FButtonWidth - 2, y, FButtonWidth, Bh);
}

TRect TkvoTabControlTopPanel::LeftButtonRect() const {
    const TRect r = RightButtonRect();
    return Bounds(r.Left - FButtonWidth, r.Top, FButtonWidth, r.Height());
}

void TkvoTabControlTopPanel::DrawScrollButtons(TCanvas* Canvas) {
    if (!FOverflow && FFirstShown <= 0)
        return;
    if (FScrollButtons->Empty() || !HandleAllocated())
        return;
    win::POINT p{};
    win::GetCursorPos(&p);
    win::ScreenToClient(WindowHandle(), &p);
    const TPoint pointer{p.x, p.y};
    auto button = [&](const TRect& r, int normal, int hot, int hovered) {
        // Drawing also decides what is hovered: FHovered becomes 1 over the right button and -1
        // over the left, which MouseDown adds to FFirstShown as the scroll step.
        const bool over = PtInRectInclusive(pointer, r);
        if (over)
            FHovered = hovered;
        // Keyed by its bottom-left pixel; drawn straight from the strip, so no more of the cell
        // is read than the strip shows.
        TBitmap* strip = FScrollButtons.get();
        const TRect cell = BitmapCellRect(strip, over ? hot : normal, 4);
        if (cell.Width() <= 0)
            return;
        DrawBitmapPart(Canvas, r.Left, r.Top, strip, cell, true,
                       strip->Canvas()->Pixels(cell.Left, cell.Bottom - 1));
    };
    button(RightButtonRect(), 1, 2, 1);
    button(LeftButtonRect(), 3, 4, -1);
}

// Everything is composed in an off-screen bitmap and copied once, so the repeated passes below do
// not flicker.
void TkvoTabControlTopPanel::Paint() {
    const int W = std::max(Width(), 1), H = std::max(Height(), 1);
    TBitmap buffer(W, H);
    buffer.SetPixelFormat(pf24bit);
    TCanvas* c = buffer.Canvas();
    FHovered = 0;
    // Tabs may have been removed since the last paint, so the scroll offset is brought back into
    // range first.
    FFirstShown = std::clamp(FFirstShown, 0, std::max(TabCount() - 1, 0));
    DrawBackground(c);
    int last = TabCount() - 1;
    DrawSkinPart([&] { last = DrawTabs(c); });
    // A selection that lies beyond the right edge scrolls the strip until it shows whole.
    while (FKeepVisible && last < FTabIndex && FFirstShown < TabCount() - 1) {
        ++FFirstShown;
        DrawBackground(c);
        DrawSkinPart([&] { last = DrawTabs(c); });
    }
    DrawSkinPart([&] { DrawScrollButtons(c); });
    Canvas()->Draw(0, 0, &buffer);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

int TkvoTabControlTopPanel::HiddenTabsBefore() const {
    int hidden = 0, shown = 0;
    for (int i = 0; i < TabCount() && shown < FFirstShown; ++i) {
        if (FTabShown[static_cast<size_t>(i)])
            ++shown;
        else
            ++hidden;
    }
    return hidden;
}

void TkvoTabControlTopPanel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // An immediate repaint brings FHovered and the tab widths up to date with the pointer before
    // they are read.
    Repaint();
    if (FHovered == -1 || (FHovered == 1 && FOverflow)) {
        // Paint narrows the offset further, to the last tab.
        FFirstShown = std::clamp(FFirstShown + FHovered, 0, TabCount());
        Repaint();
        return;
    }
    if (FHovered != 0)
        return;
    // Walks the tabs as DrawTabs laid them out, from the same margin and with the widths it
    // stored; the two must change together.
    int x = FLeftMargin;
    // Bottom tabs are hit where they are drawn: the band of the active tab's height at the
    // strip's bottom edge.
    const bool inBand = FTabPosition == kvoTop ? Y > 0 && Y < FActiveTabHeight
                                               : Y > Height() - FActiveTabHeight && Y < Height();
    for (int k = FFirstShown + HiddenTabsBefore(); k < TabCount(); ++k) {
        const int width = FTabWidths[static_cast<size_t>(k)];
        if (width == -1)
            break;
        // Both edges are left out: a tab at x 10 with width 65 is hit from 11 to 74.
        if (inBand && x < X && X < x + width) {
            FClicking = true;
            SetTabIndex(k);
            // Repeated here because SetTabIndex returns at once for the tab already selected;
            // clicking such a tab while it is cut off still scrolls it into view.
            FKeepVisible = true;
            Repaint();
            FKeepVisible = false;
            FClicking = false;
            return;
        }
        x += width;
    }
}

void TkvoTabControlTopPanel::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    // The hovered scroll button follows the pointer.
    if (FOverflow)
        Invalidate();
}

void TkvoTabControlTopPanel::KeyDown(win::WORD& Key, TShiftState Shift) {
    TCustomPanel::KeyDown(Key, Shift);
    // Moves to the next tab and wraps from the last to the first; with nothing selected, -1 + 1
    // gives tab 0.
    if (Key == win::VK_TAB && TabCount() > 0)
        SetTabIndex(FTabIndex >= TabCount() - 1 ? 0 : FTabIndex + 1);
}

void TkvoTabControlTopPanel::DblClick() {
    TCustomPanel::DblClick();
    // Focus is what brings key presses to KeyDown and shows the focus rectangle on the selected
    // tab.
    if (CanFocus()) {
        try {
            SetFocus();
        } catch (const std::exception&) {
            // The focus stays where it was.
        }
    }
}

void TkvoTabControlTopPanel::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
        TCustomPanel::Dispatch(Message);
        // The focus rectangle depends on Focused(), so the repaint is asked for after the
        // inherited handling.
        Invalidate();
        return;
    case win::WM_ERASEBKGND:
        // Paint copies a buffer over the whole strip, so there is nothing to erase.
        Message.Result = 1;
        return;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

} // namespace skin
