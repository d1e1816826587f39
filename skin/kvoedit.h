#pragma once
// The one-line edit with a flat skinned frame, and the integer entry built on it: TkvoSpinEdit,
// with a pair of small arrow buttons (TkvoSpinButtons) inside its right edge.
#include "platform/controls/stdctrls.h"
#include "skin/kvobutton.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

namespace skin {

class TkvoEdit : public vcl::TCustomEdit, public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    explicit TkvoEdit(vcl::TComponent* AOwner);

    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value);
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    // After every style change.
    virtual void UIStyleChanged() {}
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

private:
    vcl::TColor FBorderColor = vcl::clBlack;
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
};

// Two small arrow buttons, up over down, overlapping by a pixel.
class TkvoSpinButtons : public vcl::TWinControl,
                        public IkvoUIStyleProperty,
                        public IkvoFileThemeProperty {
public:
    explicit TkvoSpinButtons(vcl::TComponent* AOwner);
    ~TkvoSpinButtons() override;

    // The up button's (nil and DeepBlue without one); written to both.
    TkvoFileTheme* FileTheme() const override;
    void SetFileTheme(TkvoFileTheme* Value) override;
    TkvoUIStyle UIStyle() const override;
    void SetUIStyle(TkvoUIStyle Value) override;

    // At least 15 wide; the buttons share the height.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TkvoArrowButton* UpButton() const { return FUpButton; }
    TkvoArrowButton* DownButton() const { return FDownButton; }

    // Sender: the pair.
    vcl::TNotifyEvent OnUpClick;
    vcl::TNotifyEvent OnDownClick;

    void Dispatch(vcl::TMessage& Message) override;

protected:
    void Loaded() override;
    void KeyDown(win::WORD& Key, vcl::TShiftState Shift) override;

private:
    TkvoArrowButton* MakeButton();
    void BtnClick(TObject* Sender);
    // The bounds the pair takes for the ones asked for; false while it cannot size itself.
    bool AdjustSize(int& W, int& H);

    TkvoArrowButton* FUpButton = nullptr;
    TkvoArrowButton* FDownButton = nullptr;
};

// An integer in an edit, stepped by the arrows and the arrow keys within MinValue..MaxValue
// (no limits when they are equal).
class TkvoSpinEdit : public TkvoEdit {
public:
    explicit TkvoSpinEdit(vcl::TComponent* AOwner);
    ~TkvoSpinEdit() override;

    int MinValue() const { return FMinValue; }
    void SetMinValue(int Value) { FMinValue = Value; }
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value) { FMaxValue = Value; }
    int Increment() const { return FIncrement; }
    void SetIncrement(int Value) { FIncrement = Value; }
    // Off: the text cannot be typed, pasted or cut, only stepped.
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool Value) { FEditorEnabled = Value; }
    // The text as a number; MinValue for a text that is none (or lies outside the integers).
    int Value();
    void SetValue(int Value);
    TkvoSpinButtons* Button() const { return FButton; }

    void Dispatch(vcl::TMessage& Message) override;

protected:
    virtual bool IsValidChar(char32_t Key);
    virtual void UpClick(TObject* Sender);
    virtual void DownClick(TObject* Sender);
    void UIStyleChanged() override;

    void CreateParams(vcl::TCreateParams& Params) override;
    void CreateWnd() override;
    void KeyDown(win::WORD& Key, vcl::TShiftState Shift) override;
    void KeyPress(char32_t& Key) override;

private:
    int CheckValue(int64_t NewValue);
    // One step of Delta, saturated at the integer range and clamped.
    void Step(int Delta);
    void SetEditRect();

    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    TkvoSpinButtons* FButton = nullptr;
    bool FEditorEnabled = true;
};

} // namespace skin
