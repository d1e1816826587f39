#pragma once
// Track bars drawn from pictures: a bar strip across the control and a slider picture that moves
// along it over an integer range. The bar steps by line and page from the keyboard, pages toward
// the pointer while the mouse is held on it, follows the pointer while the slider is dragged and
// can draw tick marks. TkvoScrollTrackBar is the same control as the track of the skinned
// scroll bar: it never takes the focus and keeps the thumb picture its scroll bar builds.
#include "platform/controls/extctrls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timers.h"
#include "skin/kvoimagepanel.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <cstdint>
#include <memory>

namespace skin {

enum TkvoProgressBarOrientation { kvoHorizontal, kvoVertical };

class TkvoTrackBar : public vcl::TCustomPanel,
                     public IkvoUIStyleProperty,
                     public IkvoFileThemeProperty {
public:
    explicit TkvoTrackBar(vcl::TComponent* AOwner);
    ~TkvoTrackBar() override;

    TkvoProgressBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TkvoProgressBarOrientation Value);
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // MacOS also turns Transparent on.
    void SetUIStyle(TkvoUIStyle Value) override;
    // The bar strip: three equal cells (start, middle, end).
    vcl::TBitmap* BarImage() const { return FBarImage.get(); }
    void SetBarImage(vcl::TBitmap* Value);
    vcl::TPicture* SliderImage() const { return FSlider->Picture(); }
    virtual void SetSliderImage(vcl::TPicture* Value);

    int Max() const { return FMax; }
    void SetMax(int Value);
    int Min() const { return FMin; }
    void SetMin(int Value);
    int Position() const { return FPosition; }
    // Clamped into Min..Max; the current position again repaints without an event.
    void SetPosition(int Value);
    // Taken only within 0..Max.
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int LineSize() const { return FLineSize; }
    void SetLineSize(int Value);
    bool ShowTick() const { return FShowTick; }
    void SetShowTick(bool Value);
    // The parent's background behind the bar instead of Color.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // Tick spacing in position units; 0 or less: ticks at Min and Max only.
    int Frequency() const { return FFrequency; }
    void SetFrequency(int Value);

    // The signed difference between the positions the last two OnChange events reported.
    int LastChange() const { return FLastChange; }
    // The slider panel (a child of the bar).
    TkvoImagePanel* Slider() const { return FSlider; }
    // Where the slider stands for the current position.
    vcl::TRect SliderRect() const;
    // The position a client point stands for (not clamped).
    int64_t PositionFromPoint(int X, int Y) const;
    // Whether the bar pages or follows a dragged slider now.
    bool Paging() const { return FRepeatTimer != nullptr; }
    bool Dragging() const { return FDragging; }

    vcl::TNotifyEvent OnChange;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // Loads bar and slider pictures from the style, unless CustomSliderImage.
    virtual void UpdateSliderImage();
    virtual bool CustomSliderImage() { return FCustomSlider; }
    virtual bool FocusOnMouseDown() { return true; }
    virtual bool SliderTransparent() { return FOrientation == kvoHorizontal; }

    void Paint() override;
    void Resize() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void KeyDown(win::WORD& Key, vcl::TShiftState Shift) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    // Prepares the bar strip at the control's length (turned for a vertical bar).
    void PrepareBar();
    // Picture reload, fitting, slider placement and repaint.
    void Rebuild();
    void ApplyPosition();

private:
    void SliderMouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void SliderMouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
    void TakeFocus();
    // One paging step toward the point, by Step.
    void PageToward(int X, int Y, int64_t Step);
    void RepeatTick();
    // Paging and dragging end (a release, or the capture went elsewhere).
    void StopTracking();
    void DrawTicks(vcl::TCanvas* Canvas);
    int Length() const;
    int SliderLength() const;

    TkvoProgressBarOrientation FOrientation = kvoHorizontal;
    TkvoFileTheme* FFileTheme = nullptr;
    TkvoUIStyle FUIStyle = DeepBlue;
    std::unique_ptr<vcl::TBitmap> FBarImage;
    int FMax = 10;
    int FMin = 0;
    int FPosition = 0;
    int FPageSize = 2;
    int FLineSize = 1;
    bool FShowTick = true;
    bool FTransparent = false;
    int FFrequency = 1;

    std::unique_ptr<vcl::TTimer> FRepeatTimer;
    TkvoImagePanel* FSlider = nullptr;
    int FLastPosition = 0;
    bool FCustomSlider = false;
    int FLastChange = 0;
    bool FDragging = false;
    int FDragOffset = 0;
    std::unique_ptr<vcl::TBitmap> FBarBitmap;
    bool FRebuilding = false;
};

// The track of the skinned scroll bar: no focus or tab stop, its slider drawn opaque, and its
// thumb picture left to the scroll bar.
class TkvoScrollTrackBar : public TkvoTrackBar {
public:
    explicit TkvoScrollTrackBar(vcl::TComponent* AOwner);

    // The slider takes its picture's size again after the scroll bar assigned a new thumb.
    void SliderAutoSize();
    bool GetSliderVisible() const;
    void SetSliderVisible(bool Value);

protected:
    bool CustomSliderImage() override { return true; }
    bool FocusOnMouseDown() override { return false; }
    bool SliderTransparent() override { return false; }
};

} // namespace skin
