#pragma once
// The skinned scroll bar: an arrow button at each end and a scroll track between them, whose
// slider is the thumb. It draws nothing itself: it loads its parts' pictures from the style,
// lays them out and builds the thumb picture at the length it is told. Its range, position and
// change event are the track's. A list view or a memo attaches it, copies its own scroll state
// into it and scrolls when it moves.
#include "platform/controls/extctrls.h"
#include "platform/win/userdefs.h"
#include "skin/kvobutton.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"
#include "skin/kvotrackbar.h"

#include <cstdint>
#include <memory>

namespace skin {

class TkvoScrollBar : public vcl::TCustomPanel,
                      public IkvoUIStyleProperty,
                      public IkvoFileThemeProperty {
public:
    explicit TkvoScrollBar(vcl::TComponent* AOwner);
    ~TkvoScrollBar() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    // The thumb's length in pixels; 0 or less: derived from PageSize. Below 16 counts as 16; a
    // length the room between the buttons cannot hold is ignored.
    int LineButton() const { return FLineButton; }
    void SetLineButton(int Value);
    TkvoProgressBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TkvoProgressBarOrientation Value);
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    int Max() const { return FTrack->Max(); }
    void SetMax(int Value) { FTrack->SetMax(Value); }
    int Min() const { return FTrack->Min(); }
    void SetMin(int Value) { FTrack->SetMin(Value); }
    int Position() const { return FTrack->Position(); }
    // Passed on only when it differs from the current position.
    void SetPosition(int Value);
    // The arrow buttons' step.
    int16_t SmallChange() const { return FSmallChange; }
    void SetSmallChange(int16_t Value) { FSmallChange = Value; }
    // The track's PageSize, without rebuilding the thumb.
    int16_t LargeChange() const { return static_cast<int16_t>(FTrack->PageSize()); }
    void SetLargeChange(int16_t Value) { FTrack->SetPageSize(Value); }
    // The track's PageSize; the thumb is rebuilt.
    int PageSize() const { return FTrack->PageSize(); }
    void SetPageSize(int Value);
    // Kept on the track: raised by it, with the track as sender.
    const vcl::TNotifyEvent& OnChange() const { return FTrack->OnChange; }
    void SetOnChange(vcl::TNotifyEvent Value) { FTrack->OnChange = std::move(Value); }

    // The signed difference between the positions the track's last two changes reported.
    int GetLastChange() const { return FTrack->LastChange(); }
    void SetSliderVisible(bool Value);

    TkvoScrollTrackBar* Track() const { return FTrack; }
    // The up or left arrow, and the down or right one.
    TkvoImageButton* StartButton() const { return FStartButton; }
    TkvoImageButton* EndButton() const { return FEndButton; }

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The parts' pictures from the style or skin file.
    void UpdateButtons();
    void UpdateLayout();
    // Builds the thumb picture at its length.
    void UpdateSlider();
    void Resize() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TkvoImageButton* MakeButton(int Direction);
    // Room between the buttons along the bar.
    int Room() const;

    TkvoFileTheme* FFileTheme = nullptr;
    int FLineButton = 0;
    TkvoProgressBarOrientation FOrientation = kvoHorizontal;
    TkvoUIStyle FUIStyle = DeepBlue;
    int16_t FSmallChange = 1;

    TkvoScrollTrackBar* FTrack = nullptr;
    TkvoImageButton* FEndButton = nullptr;
    TkvoImageButton* FStartButton = nullptr;
    std::unique_ptr<vcl::TBitmap> FThumbStart;
    std::unique_ptr<vcl::TBitmap> FThumbMiddle;
    std::unique_ptr<vcl::TBitmap> FThumbEnd;
    bool FLayingOut = false;
    bool FSkinParts = false;
};

// A list view or memo (Holder) lets its attached bar go: the bar calls it no more, and it hears
// no more of the bar's going.
void DetachScrollBar(vcl::TComponent* Holder, TkvoScrollBar* Bar);
// The bar in Field goes with what attaching changed undone (no thumb length, a range to 100,
// enabled), and Value takes its place: Holder hears of its going, and it lies along Holder's
// side in front of its siblings, its changes going to OnChange. False when Value was there.
bool ReplaceScrollBar(vcl::TComponent* Holder, TkvoScrollBar*& Field, TkvoScrollBar* Value,
                      bool Vertical, vcl::TNotifyEvent OnChange);

// What a window's own scroll bar shows, as the skinned bar laid over it copies it: its state
// and thumb (GetScrollBarInfo, when the system has it) and its range, page and position.
struct TkvoScrollState {
    bool Known = false;
    win::DWORD State = 0;
    int ThumbLength = 0;
    int Min = 0, Max = 0, Page = 0, Pos = 0;

    // Neither exactly invisible nor exactly unavailable (a hidden thumb alone does not count).
    bool Usable() const {
        return Known && State != win::STATE_SYSTEM_INVISIBLE &&
               State != win::STATE_SYSTEM_UNAVAILABLE;
    }
    bool operator==(const TkvoScrollState&) const = default;
};
// Bar is SB_VERT or SB_HORZ.
TkvoScrollState GetScrollState(win::HWND Window, int Bar);
// The skinned bar takes the range less a page, the start and the position.
void CopyScrollRange(TkvoScrollBar* Target, const TkvoScrollState& State);

} // namespace skin
