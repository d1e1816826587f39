#pragma once
// The skinned multi-line edit: a memo with a one-pixel border in the style's colour, which can be
// given two skinned scroll bars that it lays over its own edges and keeps in step with its own
// scrolling in both directions. Corvella's log is one.
#include "platform/controls/stdctrls.h"
#include "skin/kvomgr.h"
#include "skin/kvoscrollbar.h"
#include "skin/kvothemes.h"

namespace skin {

class TkvoMemo : public vcl::TCustomMemo, public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    explicit TkvoMemo(vcl::TComponent* AOwner);
    ~TkvoMemo() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    // The bars get the skin file too.
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    // Referenced, not owned; the memo's own bars follow which are attached.
    TkvoScrollBar* VScrollBar() const { return FVScrollBar; }
    void SetVScrollBar(TkvoScrollBar* Value);
    TkvoScrollBar* HScrollBar() const { return FHScrollBar; }
    void SetHScrollBar(TkvoScrollBar* Value);

    // Lays the bars over the memo's edges, then copies the scroll state into them.
    void LayoutBars();
    // Copies the memo's scroll state into the bars; never scrolls the memo.
    void UpdateBars();

    void WndProc(vcl::TMessage& Message) override;
    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    void AttachBar(TkvoScrollBar*& Field, TkvoScrollBar* Value, bool Vertical);
    // ScrollBars as the attached bars say.
    void UpdateNativeScrollBars();
    void BarChange(bool Vertical);
    bool ScrollStateChanged();

    vcl::TColor FBorderColor = vcl::clBlack;
    bool FMouseDown = false;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    TkvoScrollBar* FVScrollBar = nullptr;
    TkvoScrollBar* FHScrollBar = nullptr;
    bool FUpdating = false;
    bool FScrolling = false;
    // The state last copied into the bars (vertical, horizontal).
    TkvoScrollState FCopied[2];
};

} // namespace skin
