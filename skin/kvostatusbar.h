#pragma once
// The status bar with a panel colour from the style or skin, and, on a sizeable form, a size grip
// of its own that hides while the form is maximised (the bar then takes no mouse input).
#include "platform/controls/statusbar.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

namespace skin {

class TkvoStatusBar : public vcl::TStatusBar,
                      public IkvoUIStyleProperty,
                      public IkvoFileThemeProperty {
public:
    explicit TkvoStatusBar(vcl::TComponent* AOwner);

    vcl::TColor PanelColor() const { return Color(); }
    void SetPanelColor(vcl::TColor Value) { SetColor(Value); }

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void PaintWindow(win::HDC DC) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
};

} // namespace skin
