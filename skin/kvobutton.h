#pragma once
// Skinned push buttons and the check box. The buttons are windowed controls drawn entirely here,
// with pictures for the normal, hover, pressed and disabled states, keyboard use, default and
// cancel behaviour, a modal result, and an auto-repeat event while the mouse button is held:
// TkvoButton (a caption and an optional glyph over the style's button picture), TkvoImageButton
// (pictures of the user's own) and TkvoArrowButton (an up or down arrow over the style's button
// picture). TkvoCheckBox is a two-state box with its caption beside it.
#include "platform/controls/buttons.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/timers.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <memory>
#include <string>

namespace skin {

// The library's question to the focused window: a skinned push button answers 1, so that its
// accelerators work without Alt while it has the focus.
inline constexpr vcl::UINT KVOM_ISKVOBUTTON = 35768;

class TkvoCustomButton : public vcl::TCustomControl {
public:
    explicit TkvoCustomButton(vcl::TComponent* AOwner);
    ~TkvoCustomButton() override;

    // Size from the style's button picture (a third of the strip wide, the strip's height).
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    // The caption is the control's text.
    void SetCaption(const std::string& Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    // Enter clicks the default button while the focus is on a control that is no TkvoButton.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    // The parent's background shows where the picture leaves out its key colour.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    vcl::TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(vcl::TModalResult Value) { FModalResult = Value; }
    // Milliseconds between OnMouseContinuouslyDown events while the left button is held.
    int MouseContinuouslyDownInterval() const { return FInterval; }
    void SetMouseContinuouslyDownInterval(int Value) { FInterval = Value; }
    int FocusedRectMargin() const { return FFocusedRectMargin; }
    void SetFocusedRectMargin(int Value);
    void SetEnabled(bool Value) override;

    // The styles of the library's controls: the control's own, and the skin it refers to.
    TkvoUIStyle UIStyle() const { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value);
    TkvoFileTheme* FileTheme() const { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value);

    // Ends the pressed state, writes ModalResult into the parent form's, then OnClick.
    void Click() override;

    bool Pressed() const { return FPressed; }
    bool MouseOver() const { return FHover; }

    vcl::TNotifyEvent OnMouseEnter;
    vcl::TNotifyEvent OnMouseExit;
    vcl::TNotifyEvent OnMouseContinuouslyDown;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual void AutoSizeChanged();
    virtual void CaptionChanged() {}
    virtual void TransparentChanged();
    virtual void EnabledChanged() {}
    virtual void UIStyleChanged() {}
    // The state picture at (0, 0), keyed by its top-left pixel when masked, greyed when disabled.
    virtual void PaintPic(vcl::TCanvas* Canvas, vcl::TPicture* Picture);
    // The caption, word-wrapped and centred.
    virtual void PaintText(vcl::TCanvas* Canvas, const std::string& Text);
    // A focus rectangle FocusedRectMargin inside the edge.
    virtual void PaintFocus(vcl::TCanvas* Canvas);
    // Cells 1 (normal and disabled), 2 (mouse over) and 3 (pressed) of the style's button strip.
    virtual void AssignPicNormal(vcl::TPicture* Picture);
    virtual void AssignPicMouseOn(vcl::TPicture* Picture);
    virtual void AssignPicMouseDown(vcl::TPicture* Picture);
    virtual void AssignPicDisabled(vcl::TPicture* Picture);

    void Paint() override;
    void CreateWnd() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void KeyDown(win::WORD& Key, vcl::TShiftState Shift) override;
    void KeyUp(win::WORD& Key, vcl::TShiftState Shift) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    // Derived classes run the first style through their setter once they are whole.
    void ApplyFirstStyle() { SetUIStyle(FUIStyle); }
    // Cell of the style's button strip. With a ready skin the picture stays empty: the cell of
    // its "SKIN2_BUTTON", which may be far larger than the button, is drawn straight from the
    // skin's strip (SkinStripCell), never copied.
    void AssignStripCell(vcl::TPicture* Picture, int Cell);
    // With a ready skin, its button strip and, in Part, the cell of the button's state; else null.
    vcl::TBitmap* SkinStripCell(vcl::TRect& Part);
    // The state's picture in nine parts over the client rectangle: the skin's cell, else Picture.
    void PaintNineParts(vcl::TCanvas* Canvas, vcl::TPicture* Picture);
    // "SKIN2_BUTTONTRANS" with a ready skin, else built-in flag 2 of the effective style.
    bool StyleTransparent();
    bool Masked() const { return FMasked; }
    // Bold caption for the next paint only.
    bool FBoldCaption = false;

private:
    void StopRepeat();
    void EndPress();

    bool FAutoSize = false;
    bool FCancel = false;
    bool FDefault = false;
    bool FTransparent = false;
    vcl::TModalResult FModalResult = vcl::mrNone;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    bool FMasked = false;
    std::unique_ptr<vcl::TTimer> FRepeatTimer;
    int FInterval = 100;
    int FFocusedRectMargin = 2;
    bool FActive = false;
    bool FHover = false;
    bool FPressed = false;
};

// A caption and an optional glyph over the style's button picture, drawn in nine parts.
class TkvoButton : public TkvoCustomButton,
                   public IkvoUIStyleProperty,
                   public IkvoFileThemeProperty {
public:
    explicit TkvoButton(vcl::TComponent* AOwner);

    TkvoUIStyle UIStyle() const override { return TkvoCustomButton::UIStyle(); }
    void SetUIStyle(TkvoUIStyle Value) override { TkvoCustomButton::SetUIStyle(Value); }
    TkvoFileTheme* FileTheme() const override { return TkvoCustomButton::FileTheme(); }
    void SetFileTheme(TkvoFileTheme* Value) override { TkvoCustomButton::SetFileTheme(Value); }

    // A glyph twice as wide as high holds two images: normal and disabled.
    vcl::TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(vcl::TBitmap* Value);
    vcl::TButtonLayout Layout() const { return FLayout; }
    void SetLayout(vcl::TButtonLayout Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    // Always 0; writing it does nothing.
    int ResHandle() const { return 0; }
    void SetResHandle(int) {}

protected:
    void UIStyleChanged() override;
    void PaintPic(vcl::TCanvas* Canvas, vcl::TPicture* Picture) override;
    void PaintText(vcl::TCanvas* Canvas, const std::string& Text) override;
    void PaintFocus(vcl::TCanvas* Canvas) override;

private:
    std::unique_ptr<vcl::TBitmap> FGlyph;
    vcl::TButtonLayout FLayout = vcl::blGlyphLeft;
    int FSpacing = 4;
    // Where the last glyph paint put the caption.
    int FCaptionX = 0;
    int FCaptionY = 0;
};

// Four pictures of the user's own; a missing one shows PicNormal. Its UIStyle reads
// FromThemeFile and changes nothing.
class TkvoImageButton : public TkvoCustomButton, public IkvoUIStyleProperty {
public:
    explicit TkvoImageButton(vcl::TComponent* AOwner);
    ~TkvoImageButton() override;

    TkvoUIStyle UIStyle() const override { return FromThemeFile; }
    void SetUIStyle(TkvoUIStyle) override {}

    vcl::TPicture* PicNormal() const { return FPicNormal.get(); }
    vcl::TPicture* PicMouseOn() const { return FPicMouseOn.get(); }
    vcl::TPicture* PicMouseDown() const { return FPicMouseDown.get(); }
    vcl::TPicture* PicDisabled() const { return FPicDisabled.get(); }
    void SetPicNormal(vcl::TPicture* Value);
    void SetPicMouseOn(vcl::TPicture* Value);
    void SetPicMouseDown(vcl::TPicture* Value);
    void SetPicDisabled(vcl::TPicture* Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool DrawFocused() const { return FDrawFocused; }
    void SetDrawFocused(bool Value);

protected:
    void AutoSizeChanged() override;
    void PaintPic(vcl::TCanvas* Canvas, vcl::TPicture* Picture) override;
    void PaintFocus(vcl::TCanvas* Canvas) override;
    void AssignPicNormal(vcl::TPicture* Picture) override;
    void AssignPicMouseOn(vcl::TPicture* Picture) override;
    void AssignPicMouseDown(vcl::TPicture* Picture) override;
    void AssignPicDisabled(vcl::TPicture* Picture) override;

private:
    void AssignOwn(vcl::TPicture* Picture, vcl::TPicture* Own);
    // Copies Value into one of the four pictures.
    void SetPicture(vcl::TPicture* Own, vcl::TPicture* Value);
    std::unique_ptr<vcl::TPicture> FPicNormal;
    std::unique_ptr<vcl::TPicture> FPicMouseOn;
    std::unique_ptr<vcl::TPicture> FPicMouseDown;
    std::unique_ptr<vcl::TPicture> FPicDisabled;
    bool FStretch = false;
    bool FDrawFocused = false;
};

enum TkvoArrowButtonType { kvoUp, kvoDown };

// An up or down arrow over the style's button picture.
class TkvoArrowButton : public TkvoCustomButton,
                        public IkvoUIStyleProperty,
                        public IkvoFileThemeProperty {
public:
    explicit TkvoArrowButton(vcl::TComponent* AOwner);

    TkvoUIStyle UIStyle() const override { return TkvoCustomButton::UIStyle(); }
    void SetUIStyle(TkvoUIStyle Value) override { TkvoCustomButton::SetUIStyle(Value); }
    TkvoFileTheme* FileTheme() const override { return TkvoCustomButton::FileTheme(); }
    void SetFileTheme(TkvoFileTheme* Value) override { TkvoCustomButton::SetFileTheme(Value); }

    TkvoArrowButtonType Arrow() const { return FArrow; }
    void SetArrow(TkvoArrowButtonType Value);

protected:
    void UIStyleChanged() override;
    void PaintPic(vcl::TCanvas* Canvas, vcl::TPicture* Picture) override;
    void PaintText(vcl::TCanvas*, const std::string&) override {}

private:
    TkvoArrowButtonType FArrow = kvoUp;
};

// A two-state check box: the state picture of the style's check-box strip (or the skin's) and the
// caption beside it. OnClick follows every change of Checked, by the user or by code, except
// while the form is being loaded.
class TkvoCheckBox : public vcl::TCustomControl,
                     public IkvoUIStyleProperty,
                     public IkvoFileThemeProperty {
public:
    explicit TkvoCheckBox(vcl::TComponent* AOwner);
    ~TkvoCheckBox() override;

    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    // cbChecked while checked; cbGrayed unchecks.
    vcl::TCheckBoxState State() const { return FChecked ? vcl::cbChecked : vcl::cbUnchecked; }
    void SetState(vcl::TCheckBoxState Value) { SetChecked(Value == vcl::cbChecked); }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // The box takes the size of its picture and caption whenever either changes.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) override;
    void SetEnabled(bool Value) override;

    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    // Toggles, then the inherited click (OnClick comes from the change of Checked).
    void Click() override;

    // The check box's own event, raised by DoClick only.
    vcl::TNotifyEvent OnClick;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual bool NeedDrawFocus();
    virtual bool GetPicTransparent() { return false; }
    virtual int GetBuiltInPicEntry() { return 3; }
    virtual int GetSkinPicIndex() { return 16; }
    virtual void DoClick();
    virtual void BeforeToggle() {}
    virtual void Toggle();
    virtual bool WantKeyClick() { return true; }

    void Paint() override;
    void Loaded() override;
    void CreateWnd() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void KeyUp(win::WORD& Key, vcl::TShiftState Shift) override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    // The picture of the current state: Part of the bitmap returned, which is the skin's strip
    // itself (never copied, however large its cell), or Made holding the style's cell; null
    // when there is none.
    vcl::TBitmap* StatePicture(vcl::TBitmap* Made, vcl::TRect& Part);
    // The size the picture and caption need, when AutoSize is on.
    void AdjustToContent();

    bool FChecked = false;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    bool FTransparent = false;
    bool FAutoSize = true;
};

} // namespace skin
