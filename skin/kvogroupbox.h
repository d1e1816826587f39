#pragma once
// The group box: a framed box with a caption in its top line that passes its style and skin file
// on to its children.
#include "skin/kvoimagepanel.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <string>

namespace skin {

class TkvoCustomGroupBox : public TkvoCustomPanel,
                           public IkvoUIStyleProperty,
                           public IkvoFileThemeProperty {
public:
    explicit TkvoCustomGroupBox(vcl::TComponent* AOwner);

    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    // The box's own caption (its window text stays a single space).
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // The children take Style and Theme; the frame and caption take the style's colours.
    virtual void UpdateUIStyle(TkvoUIStyle Style, TkvoFileTheme* Theme);

    void Paint() override;
    // The children stand inside the frame, under the caption.
    void AdjustClientRect(vcl::TRect& Rect) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    vcl::TColor FBorderColor = vcl::clBlack;
    std::string FCaption;
    TkvoFileTheme* FFileTheme = nullptr;
    TkvoUIStyle FUIStyle = DeepBlue;
};

class TkvoGroupBox : public TkvoCustomGroupBox {
public:
    using TkvoCustomGroupBox::TkvoCustomGroupBox;
};

} // namespace skin
