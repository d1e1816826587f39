#pragma once
// The skinned tool bar: a background gradient (or, on a MacOS or Protein frame, the frame's
// background), and hot, pressed or checked buttons as bordered rectangles with their picture and
// caption, drop-down buttons with a small arrow. Buttons in their normal state keep the tool
// bar's own flat drawing.
#include "platform/controls/toolbar.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <string>

namespace skin {

class TkvoToolBar : public vcl::TToolBar, public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    // Flat, in the style of the owner form's frame.
    explicit TkvoToolBar(vcl::TComponent* AOwner);

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // The colours of the style or the skin; transparent on a MacOS or Protein frame.
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    // The fill of a hot button, the border of a drawn one, the fill of a pressed one.
    vcl::TColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(vcl::TColor Value);
    vcl::TColor ButtonBorderColor() const { return FButtonBorderColor; }
    void SetButtonBorderColor(vcl::TColor Value);
    vcl::TColor ButtonDownColor() const { return FButtonDownColor; }
    void SetButtonDownColor(vcl::TColor Value);

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    void DrawBackground(vcl::TToolBar* Sender, const vcl::TRect& ARect, bool& DefaultDraw);
    void DrawButton(vcl::TToolBar* Sender, vcl::TToolButton* Button, vcl::TCustomDrawState State,
                    bool& DefaultDraw);
    void DrawButtonFace(vcl::TColor Fill, const vcl::TRect& R, bool DropDown,
                        const std::string& Caption, int ImageIndex, vcl::TImageList* Images,
                        bool DownFace);
    void DrawDropDownArrow(const vcl::TRect& R);

    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    vcl::TColor FButtonColor = 0;
    vcl::TColor FButtonBorderColor = 0;
    vcl::TColor FButtonDownColor = 0;
    vcl::TColor FBackStartColor = 0;
    vcl::TColor FBackEndColor = 0;
};

} // namespace skin
