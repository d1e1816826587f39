/*
 * Maps an integer range onto the travel of a slider panel and back. SliderRect turns the position
 * into a place and PositionFromPoint turns a point into a position, both over the bar's length
 * less the slider's. Keys, paging and the setters end in ApplyPosition, which moves the slider and
 * reports a change, while a drag does its own placing in MouseMove. Rebuild runs when the look,
 * orientation or size changes: it loads the pictures, fits the control to them, prepares the strip
 * and places the slider, in that order. Min never exceeds Max, and the clamping relies on that.
 */
#include "skin/kvotrackbar.h"

#include "platform/gdi/gdi.h"
#include "platform/win/input.h"
#include "platform/win/win.h"
#include "platform/win/windowpos.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

using namespace vcl;

namespace skin {

namespace {

// Limits the value while it still has 64 bits, so the cast cannot wrap. Low must not be above
// High, as std::clamp requires.
int ClampToInt(int64_t Value, int Low, int High) {
    return static_cast<int>(std::clamp<int64_t>(Value, Low, High));
}

} // namespace

TkvoTrackBar::TkvoTrackBar(TComponent* AOwner)
    : TCustomPanel(AOwner), FBarImage(std::make_unique<TBitmap>()),
      FBarBitmap(std::make_unique<TBitmap>()) {
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csSetCaption});
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    SetText("");
    // The slider has to exist before SetUIStyle below, because the rebuild measures and moves it.
    // The bar is its owner, so the raw pointer is not deleted here.
    FSlider = new TkvoImagePanel(this);
    FSlider->SetParent(this);
    FSlider->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
        SliderMouseDown(Button, Shift, X, Y);
    };
    FSlider->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
        SliderMouseUp(Button, Shift, X, Y);
    };
    SetParentColor(true);
    SetTabStop(true);
    FUIStyle = GetFormUIStyle(AOwner);
    // Virtual calls made from here reach this class's versions even while a TkvoScrollTrackBar is
    // being built, so that one also starts with the style's pictures.
    SetUIStyle(FUIStyle);
    ApplyPosition();
}

TkvoTrackBar::~TkvoTrackBar() {
    // The timer goes first so that no tick reaches a half-destroyed bar. The window goes next,
    // while the members its message handlers use still exist.
    FRepeatTimer.reset();
    DestroyControlsAndHandle();
}

int TkvoTrackBar::Length() const {
    return FOrientation == kvoHorizontal ? Width() : Height();
}

int TkvoTrackBar::SliderLength() const {
    return FOrientation == kvoHorizontal ? FSlider->Width() : FSlider->Height();
}

// Scales the distance from Min to the free travel and centres the slider across the bar. With a
// range of 0 to 10, a length of 110 and a slider of 10, position 5 gives 5 * 100 / 10 = 50. An
// empty range puts the slider at the start and avoids a division by zero.
TRect TkvoTrackBar::SliderRect() const {
    const int sw = FSlider->Width(), sh = FSlider->Height();
    // 64-bit: a long range times a long bar does not fit 32 bits.
    const int64_t along = FMin == FMax ? 0
                                       : (int64_t(FPosition) - FMin) * (Length() - SliderLength()) /
                                             (int64_t(FMax) - FMin);
    if (FOrientation == kvoHorizontal)
        return Bounds(static_cast<int>(along), std::max(0, Height() - sh) / 2, sw, sh);
    return Bounds(std::max(0, Width() - sw) / 2, static_cast<int>(along), sw, sh);
}

int64_t TkvoTrackBar::PositionFromPoint(int X, int Y) const {
    const int room = Length() - SliderLength();
    if (room == 0)
        return 0;
    // Taking off the grab offset turns the pointer into the slider's leading edge, which is what
    // SliderRect computes.
    const int64_t at = (FOrientation == kvoHorizontal ? X : Y) - int64_t(FDragOffset);
    // With a travel of 100 for the range 0 to 10, 47 gives 4.7 and so 5, while 25 gives 2.5 and so
    // 2. A point outside the bar gives a position outside the range, so the callers clamp.
    const double units = double(at * (int64_t(FMax) - FMin)) / room;
    // Halves go to the even neighbour.
    return FMin + static_cast<int64_t>(std::nearbyint(units));
}

// Also called when only the slider's size or the range has changed; the comparison with
// FLastPosition keeps such calls from raising OnChange.
void TkvoTrackBar::ApplyPosition() {
    const TRect r = SliderRect();
    FSlider->SetBounds(r.Left, r.Top, FSlider->Width(), FSlider->Height());
    Invalidate();
    if (FPosition != FLastPosition) {
        FLastChange = static_cast<int>(int64_t(FPosition) - FLastPosition);
        // Stored before the event, so a handler that sets another position compares against the
        // one just reported.
        FLastPosition = FPosition;
        if (OnChange)
            OnChange(this);
    }
}

void TkvoTrackBar::SetPosition(int Value) {
    FPosition = std::clamp(Value, FMin, std::max(FMin, FMax));
    ApplyPosition();
}

void TkvoTrackBar::SetMin(int Value) {
    if (Value == FMin)
        return;
    // A minimum above Max stops at Max: with Max 10, asking for 20 gives 10 and lifts the position
    // to 10 as well. To move the range upward, set Max first.
    FMin = std::min(Value, FMax);
    if (FPosition < FMin)
        FPosition = FMin;
    ApplyPosition();
}

void TkvoTrackBar::SetMax(int Value) {
    if (Value == FMax)
        return;
    // The mirror of SetMin: a maximum below Min stops at Min, so a range moving downward needs Min
    // set first.
    FMax = std::max(Value, FMin);
    if (FPosition > FMax)
        FPosition = FMax;
    ApplyPosition();
}

void TkvoTrackBar::SetPageSize(int Value) {
    // Other values are ignored without notice. The test uses Max as it is now, so set Max before a
    // large page; a later SetMax does not adjust the page.
    if (Value >= 0 && Value <= FMax)
        FPageSize = Value;
}

void TkvoTrackBar::SetLineSize(int Value) {
    if (Value >= 0 && Value <= FMax)
        FLineSize = Value;
}

void TkvoTrackBar::SetOrientation(TkvoProgressBarOrientation Value) {
    if (Value == FOrientation)
        return;
    FOrientation = Value;
    // The slider has a separate picture for each direction, and the strip must be turned, so a
    // repaint alone would not do.
    Rebuild();
}

void TkvoTrackBar::SetBarImage(TBitmap* Value) {
    FBarImage->Assign(Value);
    Rebuild();
}

void TkvoTrackBar::SetSliderImage(TPicture* Value) {
    FSlider->SetPicture(Value);
    Invalidate();
}

void TkvoTrackBar::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    Rebuild();
    // Other styles leave the flag as it is.
    if (Value == MacOS)
        SetTransparent(true);
}

void TkvoTrackBar::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoTrackBar::SetTransparent(bool Value) {
    FTransparent = Value;
    Invalidate();
}

void TkvoTrackBar::SetShowTick(bool Value) {
    FShowTick = Value;
    Invalidate();
}

void TkvoTrackBar::SetFrequency(int Value) {
    FFrequency = Value;
    Invalidate();
}

void TkvoTrackBar::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomPanel::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoTrackBar::Resize() {
    TCustomPanel::Resize();
    Rebuild();
}

void TkvoTrackBar::Rebuild() {
    // Fitting the control resizes it, which asks for a rebuild again.
    if (FRebuilding)
        return;
    FRebuilding = true;
    // Pictures come first, since their sizes decide the control's thickness. The strip and the
    // slider's place follow, since both depend on the final size.
    UpdateSliderImage();
    // The strip is stored lying down for both directions, so its height is the thickness of a
    // vertical bar too.
    const int across = FBarImage->Empty() ? 0 : FBarImage->Height();
    if (FOrientation == kvoHorizontal)
        SetHeight(std::max(across, FSlider->Height()));
    else
        SetWidth(std::max(across, FSlider->Width()));
    PrepareBar();
    ApplyPosition();
    FRebuilding = false;
    Invalidate();
}

void TkvoTrackBar::UpdateSliderImage() {
    if (CustomSliderImage()) {
        // Only the strip is fitted to the length; the slider keeps the picture it was given.
        PrepareBar();
        return;
    }
    TkvoUIStyle effective = FUIStyle;
    TPicture slider;
    // The bar strip is drawn from its top and the slider from its top-left corner: no more of
    // either is taken than a screen shows.
    const TSize room = SkinPictureRoom();
    const int across = FOrientation == kvoHorizontal ? room.cy : room.cx;
    try {
        if (CanUseFileTheme(FFileTheme, FUIStyle, effective)) {
            FFileTheme->GetBitmapCell(23, FBarImage.get(), 1, 1, INT_MAX, across); // "..TRACKBAR"
            // "SKIN2_TRACKBARSLIDER" or "SKIN2_TRACKBARVSLIDER", its key colour on the form's.
            FFileTheme->GetBitmapCell(FOrientation == kvoHorizontal ? 24 : 25, slider.Bitmap(), 1,
                                      1, room.cx, room.cy);
            ReplaceBitmapColor(slider.Bitmap(), FFileTheme->GetColor(0), FFileTheme->GetColor(2));
        } else {
            GetBuiltInThemeBitmap(effective, 28, FBarImage.get());
            GetBuiltInThemeBitmap(effective, FOrientation == kvoHorizontal ? 29 : 30,
                                  slider.Bitmap());
        }
    } catch (const std::exception&) {
        // A picture the program lacks draws nothing.
    }
    // After a failed load this hands over whatever was read so far, possibly an empty picture, in
    // place of the old one.
    FSlider->SetPicture(&slider);
    FSlider->SetTransparent(SliderTransparent());
    FSlider->SetAutoSize(true);
}

// Builds the strip lying down at the bar's full length and turns it at the end for a vertical bar:
// a length of 200 with a strip 20 high is drawn as 200 by 20 and becomes 20 by 200. Without a
// strip or a length the bitmap has no area, and Paint skips it.
void TkvoTrackBar::PrepareBar() {
    const int length = std::max(Length(), 0);
    const int h = FBarImage->Empty() ? 0 : FBarImage->Height();
    FBarBitmap->SetPixelFormat(pf24bit);
    FBarBitmap->SetSize(length, h);
    if (length <= 0 || h <= 0)
        return;
    TCanvas* c = FBarBitmap->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(vcl::Rect(0, 0, length, h));
    DrawThreePartGraphic(FBarImage.get(), c, vcl::Rect(0, 0, length, h), false, Color(), true);
    if (FOrientation == kvoVertical)
        RotateBitmap90(FBarBitmap.get());
}

void TkvoTrackBar::Paint() {
    // At least one pixel each way, so a collapsed control still gets a valid buffer.
    const int W = std::max(Width(), 1), H = std::max(Height(), 1);
    TBitmap buffer(W, H);
    buffer.SetPixelFormat(pf24bit);
    TCanvas* c = buffer.Canvas();
    if (FTransparent) {
        DrawParentBackground(c, this);
    } else {
        c->Brush()->SetColor(Color());
        c->FillRect(vcl::Rect(0, 0, W, H));
    }
    const int across = FBarImage->Empty() ? 0 : FBarImage->Height();
    if (!FBarBitmap->Empty()) {
        DrawSkinPart([&] {
            if (FOrientation == kvoHorizontal)
                c->Draw(0, (Height() - across) / 2, FBarBitmap.get());
            else
                c->Draw((Width() - across) / 2, 0, FBarBitmap.get());
        });
    }
    // The focus rectangle and the ticks follow the strip, which would otherwise cover them. The
    // slider is a child control and paints itself.
    if (Focused() && TabStop()) {
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(clWhite);
        c->Font()->SetColor(clBlack);
        c->DrawFocusRect(vcl::Rect(0, 0, W, H));
    }
    if (FShowTick)
        DrawTicks(c);
    Canvas()->Draw(0, 0, &buffer);
}

void TkvoTrackBar::DrawTicks(TCanvas* Canvas) {
    if (FMin == FMax)
        return;
    const int64_t range = int64_t(FMax) - FMin;
    const int room = Length() - SliderLength();
    const int half = SliderLength() / 2;
    // Half a slider is added so that a tick lies under the slider's middle at that position. With
    // a travel of 100, a slider of 10 and the range 0 to 10, position 5 gives 50 + 5 = 55.
    auto coordinate = [&](int64_t i) { return static_cast<int>((i - FMin) * room / range + half); };
    Canvas->Pen()->SetColor(clBlack);
    Canvas->Pen()->SetStyle(psSolid);
    auto tick = [&](int at) {
        if (FOrientation == kvoHorizontal) {
            Canvas->MoveTo(at, Height() - 3);
            Canvas->LineTo(at, Height());
        } else {
            Canvas->MoveTo(0, at);
            Canvas->LineTo(3, at);
            Canvas->MoveTo(Width() - 3, at);
            Canvas->LineTo(Width(), at);
        }
    };
    // The walk steps by Frequency in 64 bits, so it never runs past Max. Ticks closer than a
    // pixel cover every pixel between the first and the last one: those are drawn instead.
    if (FFrequency > 0) {
        // The last step short of Max, which gets its own tick below. For 0 to 10 by 3 it is 9; for
        // 0 to 9 by 3 it is 6.
        const int64_t last = FMin + (range - 1) / FFrequency * FFrequency;
        // Less than one pixel per step: a range of 1000 over 100 pixels by 1 gives 100 < 1000, so
        // about a hundred lines are drawn and not a thousand. The loop then depends on the bar's
        // size and not on the range.
        if (room > 0 && int64_t(FFrequency) * room < range) {
            for (int at = coordinate(FMin); at <= coordinate(last); ++at)
                tick(at);
        } else {
            for (int64_t i = FMin; i < FMax; i += FFrequency)
                tick(coordinate(i));
        }
    } else {
        tick(coordinate(FMin));
    }
    tick(coordinate(FMax));
}

void TkvoTrackBar::TakeFocus() {
    if (!FocusOnMouseDown() || !CanFocus() || !Enabled())
        return;
    try {
        SetFocus();
    } catch (const std::exception&) {
        // The focus stays where it was.
    }
}

void TkvoTrackBar::SliderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Where the slider was grabbed, along the bar. Grabbed at 4 and dragged to 54 on the bar, its
    // edge goes to 50, so it does not jump under the pointer.
    FDragOffset = FOrientation == kvoHorizontal ? X : Y;
    FDragging = true;
    TakeFocus();
    // With the capture on the bar, further moves and the release arrive at its MouseMove and
    // MouseUp, even when the pointer is outside.
    SetCaptureControl(this);
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X + FSlider->Left(), Y + FSlider->Top());
}

void TkvoTrackBar::SliderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Only passes the event on, in the bar's coordinates. The drag itself ends in StopTracking.
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X + FSlider->Left(), Y + FSlider->Top());
}

// The pointer's position caps the step, so paging stops there and does not swing around it: from 2
// by 2 toward 7 it goes 4, 6, 7 and stays. The side is judged by the slider's leading edge, and a
// pointer exactly on that edge moves nothing.
void TkvoTrackBar::PageToward(int X, int Y, int64_t Step) {
    const int64_t target = PositionFromPoint(X, Y);
    const int at = FOrientation == kvoHorizontal ? X : Y;
    const int edge = FOrientation == kvoHorizontal ? FSlider->Left() : FSlider->Top();
    if (at > edge)
        SetPosition(ClampToInt(std::min(FPosition + Step, target), FMin, FMax));
    else if (at < edge)
        SetPosition(ClampToInt(std::max(FPosition - Step, target), FMin, FMax));
}

void TkvoTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    // An offset left from an earlier drag would shift the paging target.
    FDragOffset = 0;
    // The first page is immediate; the timer repeats it every 100 ms while it exists.
    PageToward(X, Y, FPageSize);
    if (!FRepeatTimer) {
        FRepeatTimer = std::make_unique<TTimer>(nullptr);
        FRepeatTimer->SetInterval(100);
        FRepeatTimer->OnTimer = [this](TObject*) { RepeatTick(); };
    }
    TakeFocus();
}

void TkvoTrackBar::RepeatTick() {
    if (!HandleAllocated())
        return;
    // A timer event carries no pointer position, so the cursor is asked for and converted from
    // screen to client coordinates.
    win::POINT p{};
    win::GetCursorPos(&p);
    win::ScreenToClient(Handle(), &p);
    // A horizontal bar pages three times as fast as a vertical one.
    const int64_t step = int64_t(FPageSize) * (FOrientation == kvoHorizontal ? 3 : 1);
    PageToward(p.x, p.y, step);
}

void TkvoTrackBar::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseMove(Shift, X, Y);
    if (FDragging) {
        // A drag beyond either end stays at Min or Max, since the captured mouse can report points
        // far outside the bar.
        FPosition = ClampToInt(PositionFromPoint(X, Y), FMin, std::max(FMin, FMax));
        const TRect r = SliderRect();
        FSlider->SetBounds(r.Left, r.Top, FSlider->Width(), FSlider->Height());
        if (FPosition != FLastPosition) {
            FLastChange = static_cast<int>(int64_t(FPosition) - FLastPosition);
            if (OnChange)
                OnChange(this);
            FLastPosition = FPosition;
        }
        return;
    }
    // Leaving the control ends paging for good: coming back with the button still down does not
    // start the timer again. A drag has returned above and goes on outside.
    if (X < 0 || X > Width() || Y < 0 || Y > Height())
        FRepeatTimer.reset();
}

void TkvoTrackBar::StopTracking() {
    FRepeatTimer.reset();
    FDragging = false;
}

void TkvoTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomPanel::MouseUp(Button, Shift, X, Y);
    // Releasing the capture next can bring StopTracking in again through WM_CAPTURECHANGED, which
    // does no harm, since it only clears state.
    StopTracking();
    SetMouseCapture(false);
}

void TkvoTrackBar::KeyDown(win::WORD& Key, TShiftState Shift) {
    TCustomPanel::KeyDown(Key, Shift);
    // Steps are computed in 64 bits, so one near the limits of int cannot wrap before the clamp.
    // At 9 with a page of 2 and Max 10, Page Down gives 11 and then 10.
    const int64_t p = FPosition;
    int64_t to;
    switch (Key) {
    case win::VK_PRIOR:
        to = p - FPageSize;
        break;
    case win::VK_NEXT:
        to = p + FPageSize;
        break;
    case win::VK_END:
        to = FMax;
        break;
    case win::VK_HOME:
        to = FMin;
        break;
    case win::VK_LEFT:
    case win::VK_UP:
        to = p - FLineSize;
        break;
    case win::VK_RIGHT:
    case win::VK_DOWN:
        to = p + FLineSize;
        break;
    default:
        return;
    }
    SetPosition(ClampToInt(to, FMin, std::max(FMin, FMax)));
}

void TkvoTrackBar::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_ERASEBKGND:
        // All painting is off-screen.
        Message.Result = 1;
        return;
    case win::WM_GETDLGCODE:
        TCustomPanel::Dispatch(Message);
        // Added after the base class has set its own flags. Without it a dialog would use the
        // arrow keys to move the focus, and KeyDown would not see them.
        Message.Result |= DLGC_WANTARROWS;
        return;
    case win::WM_CAPTURECHANGED:
        // Whoever takes the mouse away ends paging and dragging, as a release would.
        TCustomPanel::Dispatch(Message);
        // LParam is the window that gains the capture. The bar taking it again itself must not end
        // its own drag.
        if (reinterpret_cast<win::HWND>(Message.LParam) != WindowHandle())
            StopTracking();
        return;
    case CM_FOCUSCHANGED:
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
        // The focus rectangle.
        Invalidate();
        break;
    default:
        break;
    }
    TCustomPanel::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoScrollTrackBar

TkvoScrollTrackBar::TkvoScrollTrackBar(TComponent* AOwner) : TkvoTrackBar(AOwner) {
    SetTabStop(false);
    Slider()->SetTabStop(false);
    Slider()->SetControlStyle(ControlStyle());
    // The base constructor used its own SliderTransparent, which is true for a horizontal bar, so
    // the opaque setting of this class is applied here.
    Slider()->SetTransparent(SliderTransparent());
}

void TkvoScrollTrackBar::SliderAutoSize() {
    // The size must be taken before the slider is placed. On a track of 110 at position 5 of 0 to
    // 10, a thumb of 10 stands at 50 and a thumb of 30 at 40.
    Slider()->SetAutoSize(true);
    // A thumb of another length stands elsewhere for the same position.
    ApplyPosition();
}

bool TkvoScrollTrackBar::GetSliderVisible() const {
    return Slider()->Visible();
}

void TkvoScrollTrackBar::SetSliderVisible(bool Value) {
    if (Slider()->Visible() != Value)
        Slider()->SetVisible(Value);
}

} // namespace skin
