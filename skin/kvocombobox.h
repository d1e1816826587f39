#pragma once
// The combo box repainted flat: after the platform has drawn it, a two-line frame over its edge,
// a drop-down button and arrow of its own, and a frame round the open list (drawn on the list's
// own window, which shows it only while it is open).
#include "platform/controls/combobox.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

namespace skin {

class TkvoCustomComboBox : public vcl::TCustomComboBox,
                           public IkvoUIStyleProperty,
                           public IkvoFileThemeProperty {
public:
    explicit TkvoCustomComboBox(vcl::TComponent* AOwner);
    ~TkvoCustomComboBox() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    // Also resets ArrowColor to black and the colours to the style's.
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    vcl::TColor ArrowColor() const { return FArrowColor; }
    void SetArrowColor(vcl::TColor Value);
    vcl::TColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(vcl::TColor Value);
    void SetEnabled(bool Value) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void DropDown() override;
    void CloseUp() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    // The frame, button and arrow over what the platform drew.
    void PaintSkin();

private:
    static win::LRESULT ListWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam, win::UINT_PTR id, win::DWORD_PTR ref);
    void FrameList(win::HWND List);
    void ReleaseList();

    vcl::TColor FBorderColor = vcl::clBlack;
    vcl::TColor FButtonColor = vcl::clBtnFace;
    vcl::TColor FArrowColor = vcl::clBlack;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    // The open list, framed after each of its paints.
    win::HWND FList = nullptr;
};

class TkvoComboBox : public TkvoCustomComboBox {
public:
    using TkvoCustomComboBox::TkvoCustomComboBox;
};

} // namespace skin
