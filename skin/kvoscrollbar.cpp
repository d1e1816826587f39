/*
 * Builds a scroll bar from a track and two end buttons, and links such bars to a control that
 * scrolls. Position and page size live in the track, which the buttons move. A new style or
 * orientation runs UpdateButtons, then UpdateLayout, which ends in UpdateSlider: the pictures give
 * the buttons their size, the buttons leave the track its length, and the track length gives the
 * thumb its own. The functions at the end attach a bar to its holder, release it, and carry a
 * window's own scroll range over to it.
 */
#include "skin/kvoscrollbar.h"

#include "platform/gdi/gdi.h"
#include "platform/win/scroll.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>

using namespace vcl;

namespace skin {

TkvoScrollBar::TkvoScrollBar(TComponent* AOwner)
    : TCustomPanel(AOwner), FThumbStart(std::make_unique<TBitmap>()),
      FThumbMiddle(std::make_unique<TBitmap>()), FThumbEnd(std::make_unique<TBitmap>()) {
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
    SetText("");
    // The track and both buttons must exist before the size is set below, since resizing leads to
    // UpdateLayout, which uses all three.
    FTrack = new TkvoScrollTrackBar(this);
    FTrack->SetParent(this);
    FTrack->SetShowTick(false);
    FTrack->SetTabStop(false);
    FTrack->SetTransparent(false);
    FTrack->SetMax(100);
    FEndButton = MakeButton(1);
    FStartButton = MakeButton(-1);
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    SetHeight(185);
    FUIStyle = GetFormUIStyle(AOwner);
    // SetUIStyle does not compare with the present style, so this call builds the first pictures
    // and layout although FUIStyle already holds the value.
    SetUIStyle(FUIStyle);
}

TkvoScrollBar::~TkvoScrollBar() {
    // Done in the destructor body, while the thumb bitmaps and this class's overrides still exist
    // for whatever the teardown calls.
    DestroyControlsAndHandle();
}

// Direction is -1 for the start button and 1 for the end button. The handler reads FTrack and
// FSmallChange when it runs, so a later change of the step applies without making the button
// again.
TkvoImageButton* TkvoScrollBar::MakeButton(int Direction) {
    auto* b = new TkvoImageButton(this);
    b->SetParent(this);
    b->SetTabStop(false);
    b->SetMouseContinuouslyDownInterval(100);
    b->OnMouseContinuouslyDown = [this, Direction](TObject*) {
        // Summed in 64 bits, then clamped: a step of 1 from 2147483647 stays there instead of
        // wrapping to a negative position.
        const int64_t to = int64_t(FTrack->Position()) + int64_t(Direction) * FSmallChange;
        FTrack->SetPosition(static_cast<int>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)));
    };
    return b;
}

void TkvoScrollBar::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    // The style is applied again even though it is the same, because the pictures have to be taken
    // from the new skin file.
    SetUIStyle(FUIStyle);
}

void TkvoScrollBar::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    // Passes on the present colour. If UpdateButtons then picks another, that one reaches the
    // track through CM_COLORCHANGED.
    FTrack->SetColor(Color());
    UpdateButtons();
    UpdateLayout();
}

void TkvoScrollBar::SetOrientation(TkvoProgressBarOrientation Value) {
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    // The pictures are loaded afresh, not turned from their present state, because which of them
    // need turning depends on the orientation.
    UpdateButtons();
    UpdateLayout();
}

void TkvoScrollBar::SetPosition(int Value) {
    if (Value != FTrack->Position())
        FTrack->SetPosition(Value);
}

void TkvoScrollBar::SetPageSize(int Value) {
    FTrack->SetPageSize(Value);
    // Without a fixed thumb length the page size is the thumb's share of the track, so the thumb
    // picture has to be made again.
    UpdateSlider();
}

void TkvoScrollBar::SetSliderVisible(bool Value) {
    if (Value != FTrack->GetSliderVisible())
        FTrack->SetSliderVisible(Value);
}

// The length left between the buttons, which is negative when the bar is shorter than the two
// together.
int TkvoScrollBar::Room() const {
    if (FOrientation == kvoHorizontal)
        return Width() - FStartButton->Width() - FEndButton->Width();
    return Height() - FStartButton->Height() - FEndButton->Height();
}

// Sets a fixed thumb length in pixels; a length beyond Room is ignored and the old one stays. With
// 0 the length follows the page size again, and UpdateSlider raises 1 to 15 to 16.
void TkvoScrollBar::SetLineButton(int Value) {
    if (Value == FLineButton || Value > Room())
        return;
    FLineButton = Value;
    UpdateSlider();
}

void TkvoScrollBar::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

namespace {

// Part Index of the three a standing thumb picture holds, top to bottom (the last flush with its
// bottom), turned to lie along the bar: as the whole picture turned and cut in three cells, no
// longer and no thicker than Most.
void ThumbPart(TBitmap* Source, TBitmap* Target, int Index, int Most) {
    // A picture under three rows high has no whole row for each part, so the part is left empty.
    if (!Source || Source->Empty() || Source->Height() / 3 == 0) {
        Target->Assign(nullptr);
        return;
    }
    const int ch = Source->Height() / 3;
    // With a height of 20 each part is 6 rows, starting at rows 0, 6 and 14; the two spare rows 12
    // and 13 belong to none.
    const int y = Index == 3 ? Source->Height() - ch : ch * (Index - 1);
    const int w = std::min(Source->Width(), Most), h = std::min(ch, Most);
    Target->SetPixelFormat(Source->PixelFormat() == pf32bit ? pf32bit : pf24bit);
    Target->SetSize(w, h);
    win::BitBlt(Target->Canvas()->Handle(), 0, 0, w, h, Source->Canvas()->Handle(), 0, y,
                win::SRCCOPY);
    // The anticlockwise turn brings the top to the left, so part 1 becomes the left end and a w x
    // h piece becomes h x w.
    RotateBitmap90(Target);
}

} // namespace

void TkvoScrollBar::UpdateButtons() {
    TBitmap none;
    FTrack->SetBarImage(&none);
    TPicture start[3], end[3];
    TkvoUIStyle effective = FUIStyle;
    // FSkinParts is kept because UpdateSlider joins the parts of a skin thumb differently from
    // built-in ones.
    FSkinParts = CanUseFileTheme(FFileTheme, FUIStyle, effective);
    // The buttons show their pictures from the top-left corner, and the thumb's parts are as
    // thick as the bar: a picture from a skin gives no more of either than a screen shows, the
    // bar lying either way.
    const TSize room = SkinPictureRoom();
    // The smaller side bounds both directions, so the limit still holds after a quarter turn.
    const int most = std::min(room.cx, room.cy);
    try {
        if (FSkinParts) {
            SetColor(FFileTheme->GetColor(25)); // "SKIN2_SCROLLBARCOLOR"
            // "SKIN2_SCROLLBAR" stands up: turned, its cells run start to end.
            TBitmap* thumb = FFileTheme->GetBitmap(27);
            ThumbPart(thumb, FThumbStart.get(), 1, most);
            ThumbPart(thumb, FThumbMiddle.get(), 2, most);
            ThumbPart(thumb, FThumbEnd.get(), 3, most);
            for (int i = 0; i < 3; ++i) {
                FFileTheme->GetBitmapCell(26, start[i].Bitmap(), i + 1, 3, most, most); // "..UP.."
                FFileTheme->GetBitmapCell(28, end[i].Bitmap(), i + 1, 3, most, most); // "..DOWN.."
            }
        } else {
            SetColor(GetBuiltInThemeColor(effective, 31));
            GetBuiltInThemeBitmapCell(effective, 33, FThumbStart.get(), 1, 3);
            GetBuiltInThemeBitmapCell(effective, 33, FThumbMiddle.get(), 2, 3);
            GetBuiltInThemeBitmapCell(effective, 33, FThumbEnd.get(), 3, 3);
            for (int i = 0; i < 3; ++i) {
                // One strip serves both buttons: cells 1 to 3 are the start button's normal,
                // hovered and pressed pictures, cells 4 to 6 the end button's.
                GetBuiltInThemeBitmapCell(effective, 32, start[i].Bitmap(), i + 1, 6);
                GetBuiltInThemeBitmapCell(effective, 32, end[i].Bitmap(), i + 4, 6);
            }
        }
    } catch (const std::exception&) {
        // A picture the program lacks draws nothing.
    }
    // The pictures show up and down arrows, and a thumb lying along a horizontal bar.
    if (FOrientation == kvoHorizontal) {
        // An anticlockwise turn makes the up arrow point left and the down arrow right.
        for (TPicture* p : {&start[0], &start[1], &start[2], &end[0], &end[1], &end[2]})
            RotateBitmap90(p->Bitmap());
    } else {
        // The clockwise turn brings the left end to the top, which also stands a skin's thumb up
        // again after ThumbPart laid it down.
        for (TBitmap* b : {FThumbStart.get(), FThumbMiddle.get(), FThumbEnd.get()})
            RotateBitmap270(b);
    }
    FStartButton->SetPicNormal(&start[0]);
    FStartButton->SetPicMouseOn(&start[1]);
    FStartButton->SetPicMouseDown(&start[2]);
    FEndButton->SetPicNormal(&end[0]);
    FEndButton->SetPicMouseOn(&end[1]);
    FEndButton->SetPicMouseDown(&end[2]);
    // The buttons take their pictures' size here, and UpdateLayout measures them, so this has to
    // come before the layout.
    FStartButton->SetAutoSize(true);
    FEndButton->SetAutoSize(true);
    Invalidate();
}

// The start button sets the bar's thickness and the track fills what the buttons leave: a vertical
// bar 185 high with buttons 17 high gets a track of 151 from row 17. Setting the bar's own width
// or height comes back through Resize, and FLayingOut stops that second pass.
void TkvoScrollBar::UpdateLayout() {
    if (FLayingOut)
        return;
    FLayingOut = true;
    FTrack->SetOrientation(FOrientation);
    // A bar without area hides itself. A later layout with a real size does not show it again;
    // that is left to the caller.
    if (Width() == 0 || Height() == 0) {
        SetVisible(false);
        FLayingOut = false;
        return;
    }
    const int sw = FStartButton->Width(), sh = FStartButton->Height();
    const int ew = FEndButton->Width(), eh = FEndButton->Height();
    if (FOrientation == kvoVertical) {
        FStartButton->SetBounds(0, 0, sw, sh);
        FTrack->SetBounds(0, sh, sw, Height() - eh - sh);
        FEndButton->SetBounds(0, Height() - eh, ew, eh);
        SetWidth(sw);
    } else {
        FStartButton->SetBounds(0, 0, sw, sh);
        FTrack->SetBounds(sw, 0, Width() - ew - sw, sh);
        FEndButton->SetBounds(Width() - ew, 0, ew, eh);
        SetHeight(sh);
    }
    UpdateSlider();
    FLayingOut = false;
}

void TkvoScrollBar::UpdateSlider() {
    const bool vertical = FOrientation == kvoVertical;
    auto along = [vertical](const TBitmap* b) { return vertical ? b->Height() : b->Width(); };
    const int thick = vertical ? FThumbStart->Width() : FThumbStart->Height();
    const int trackLength = vertical ? FTrack->Height() : FTrack->Width();
    int length = 0;
    if (FLineButton > 0) {
        FLineButton = std::max(FLineButton, 16);
        length = FLineButton;
    } else {
        // A page size outside 10 to 100 counts as 10 percent. On a track of 151, page size 25
        // gives a thumb of 37 and page size 5 one of 15.
        int p = FTrack->PageSize();
        if (p < 10 || p > 100)
            p = 10;
        length = trackLength > 0 ? static_cast<int>(int64_t(trackLength) * p / 100) : 0;
    }
    TPicture picture;
    TBitmap* thumb = picture.Bitmap();
    thumb->SetPixelFormat(pf24bit);
    thumb->SetSize(vertical ? thick : length, vertical ? length : thick);
    TCanvas* c = thumb->Canvas();
    // Rows a0..a1 along the thumb (columns on a horizontal bar).
    auto band = [&](int a0, int a1, int across) {
        return vertical ? TRect{0, a0, across, a1} : TRect{a0, 0, a1, across};
    };
    // Rows s0..s1 of Part stretched over rows d0..d1 of the thumb.
    auto stretch = [&](TBitmap* Part, int s0, int s1, int d0, int d1) {
        const TRect s = band(s0, s1, vertical ? Part->Width() : Part->Height());
        const TRect d = band(d0, d1, thick);
        // StretchBlt mirrors the picture when a length is negative, as between rows 3 and 1 of a
        // thumb 4 long, so such bands are skipped.
        if (s.Width() <= 0 || s.Height() <= 0 || d.Width() <= 0 || d.Height() <= 0)
            return;
        // COLORONCOLOR does not blend pixels, so the key colour stays exact in the stretched
        // parts.
        const int mode = win::SetStretchBltMode(c->Handle(), win::COLORONCOLOR);
        win::StretchBlt(c->Handle(), d.Left, d.Top, d.Width(), d.Height(), Part->Canvas()->Handle(),
                        s.Left, s.Top, s.Width(), s.Height(), win::SRCCOPY);
        win::SetStretchBltMode(c->Handle(), mode);
    };
    auto place = [&](TBitmap* Part, int at) {
        if (!Part->Empty())
            c->Draw(vertical ? 0 : at, vertical ? at : 0, Part);
    };
    if (length > 0 && thick > 0) {
        // The start part goes first at full size; what is drawn next covers it where a short thumb
        // makes them overlap.
        place(FThumbStart.get(), 0);
        const int startLength = along(FThumbStart.get());
        const int endLength = along(FThumbEnd.get());
        const int middleLength = along(FThumbMiddle.get());
        if (FSkinParts) {
            // Caps of 3 pixels at both ends; the middle part centred at its own size when the
            // thumb is long enough, with the start and end parts stretched out to meet it.
            stretch(FThumbEnd.get(), endLength - 3, endLength, length - 3, length);
            // Too short for the whole middle part: at length 15 a middle of 12 is squeezed into
            // the 9 pixels between the caps.
            if (length - 6 < middleLength) {
                stretch(FThumbMiddle.get(), 0, middleLength, 3, length - 3);
            } else {
                // With length 40 and a middle of 10, y is 15: the middle takes 15 to 25, the start
                // part is stretched over 3 to 15 and the end part over 25 to 37, up to the cap.
                const int y = (length - 6 - middleLength) / 2 + 3;
                place(FThumbMiddle.get(), y);
                stretch(FThumbStart.get(), 3, startLength, 3, y);
                stretch(FThumbEnd.get(), 0, endLength - 3, y + middleLength, length - 3);
            }
        } else {
            place(FThumbEnd.get(), length - endLength);
            // With length 40 and ends of 8 the middle fills 8 to 32. When the ends meet or
            // overlap, stretch draws nothing.
            stretch(FThumbMiddle.get(), 0, middleLength, startLength, length - endLength);
        }
    }
    FTrack->SetSliderImage(&picture);
    FTrack->SliderAutoSize();
}

void TkvoScrollBar::Resize() {
    TCustomPanel::Resize();
    UpdateLayout();
}

void TkvoScrollBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // Tells the window system the background is already erased, which avoids flicker before
        // the paint.
        Message.Result = 1;
        return;
    case CM_COLORCHANGED:
        FTrack->SetColor(Color());
        return;
    case CM_VISIBLECHANGED:
        // The panel handles the change first, then the three parts follow the bar's visibility.
        TCustomPanel::Dispatch(Message);
        FTrack->SetVisible(Visible());
        FStartButton->SetVisible(Visible());
        FEndButton->SetVisible(Visible());
        return;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// Bars attached to a list view or memo

void DetachScrollBar(TComponent* Holder, TkvoScrollBar* Bar) {
    if (!Bar)
        return;
    Bar->SetOnChange(nullptr);
    Bar->RemoveFreeNotification(Holder);
}

// Returns whether Field changed, and a null Value just lets the old bar go. The old bar is
// detached before its settings are put back, so that does not call the holder; it is not
// destroyed.
bool ReplaceScrollBar(TComponent* Holder, TkvoScrollBar*& Field, TkvoScrollBar* Value,
                      bool Vertical, TNotifyEvent OnChange) {
    if (Value == Field)
        return false;
    if (TkvoScrollBar* old = Field) {
        DetachScrollBar(Holder, old);
        old->SetLineButton(0);
        old->SetMax(100);
        old->SetEnabled(true);
    }
    Field = Value;
    if (!Value)
        return true;
    Value->FreeNotification(Holder);
    Value->SetOrientation(Vertical ? kvoVertical : kvoHorizontal);
    // Attached after the orientation is set, so the rebuilding that causes cannot call the new
    // holder.
    Value->SetOnChange(std::move(OnChange));
    Value->BringToFront();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The state of a window's own bar

TkvoScrollState GetScrollState(win::HWND Window, int Bar) {
    TkvoScrollState state;
    win::SCROLLBARINFO info;
    state.Known =
        SafeGetScrollBarInfo(Window, Bar == win::SB_VERT ? win::OBJID_VSCROLL : win::OBJID_HSCROLL,
                             &info) != 0;
    if (state.Known) {
        // Element 0 is the state of the bar as a whole; the others describe its arrows, page areas
        // and thumb.
        state.State = info.rgstate[0];
        state.ThumbLength = std::abs(info.xyThumbBottom - info.xyThumbTop);
    }
    win::SCROLLINFO si;
    si.fMask = win::SIF_ALL;
    win::GetScrollInfo(Window, Bar, &si);
    state.Min = si.nMin;
    state.Max = si.nMax;
    state.Page = static_cast<int>(si.nPage);
    state.Pos = si.nPos;
    return state;
}

void CopyScrollRange(TkvoScrollBar* Target, const TkvoScrollState& State) {
    // A window's last reachable position is a page short of its maximum: with Max 99 and Page 10
    // it is 90. The sum is made in 64 bits so that extreme ranges do not overflow.
    const int64_t max = int64_t(State.Max) - State.Page + 1;
    Target->SetMax(static_cast<int>(std::clamp<int64_t>(max, INT32_MIN, INT32_MAX)));
    Target->SetMin(State.Min);
    // Set last, so that the position meets the new range and not the one the bar had before.
    Target->SetPosition(State.Pos);
}

} // namespace skin
