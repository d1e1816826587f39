#pragma once
// The standard controls: label, group box, edit and memo, push button and check box.
//
// TLabel and TGroupBox are drawn by the class library. The edit, the memo, the button and the
// check box wrap the window system's own controls (editwnd.h, buttonwnd.h): each is a windowed
// control whose window hands what the wrapper does not handle to the native window procedure,
// reports back through WM_COMMAND (reflected to the control as CN_COMMAND) and asks for its
// colours with WM_CTLCOLOR* (answered with the control's Font colour and Color).
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stringlist.h"

#include <memory>
#include <string>

namespace vcl {

enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// ---------------------------------------------------------------------------------------------
// A caption drawn on its parent. "&" marks the accelerator ("&&" shows one "&"): pressing it
// (with Alt, or alone while the focused control takes no characters) focuses FocusControl.
class TCustomLabel : public TGraphicControl {
public:
    explicit TCustomLabel(TComponent* AOwner);

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // True at creation: the label takes the caption's size (a right-aligned one keeps its right
    // edge where it was; with WordWrap it keeps its width and takes the height).
    void SetAutoSize(bool Value) override;
    // Referenced, not owned; forgotten when it is freed.
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value);
    // Without it the label fills its rectangle with Color first.
    bool Transparent() const { return !ControlStyle().Contains(csOpaque); }
    void SetTransparent(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    void Dispatch(TMessage& Message) override;

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    virtual void AdjustBounds();
    virtual std::string GetLabelText() { return Caption(); }
    // Draws the caption in Rect of the canvas, or with DT_CALCRECT in Flags measures it.
    virtual void DoDrawText(TRect& Rect, win::UINT Flags);

private:
    TAlignment FAlignment = taLeftJustify;
    TWinControl* FFocusControl = nullptr;
    TTextLayout FLayout = tlTop;
    bool FShowAccelChar = true;
    bool FWordWrap = false;
};

class TLabel : public TCustomLabel {
public:
    using TCustomLabel::TCustomLabel;
};

// ---------------------------------------------------------------------------------------------
// A frame with a caption on its top line, holding other controls. Its accelerator focuses the
// first control inside.
class TCustomGroupBox : public TCustomControl {
public:
    explicit TCustomGroupBox(TComponent* AOwner);
    void Dispatch(TMessage& Message) override;

protected:
    void AdjustClientRect(TRect& Rect) override;
    void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
public:
    using TCustomGroupBox::TCustomGroupBox;
};

// ---------------------------------------------------------------------------------------------
// The one-line edit. OnChange follows every change of the text, by the user or by code
// (Text, SelText, Clear, ...). Positions (SelStart, SelLength) are byte offsets into the UTF-8
// text, always at a character's start; MaxLength counts characters (0: no limit).
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* AOwner);
    ~TCustomEdit() override;

    // ES_LEFT, ES_CENTER or ES_RIGHT: changing it makes a new window.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // The whole text is selected when the focus comes by the keyboard (single-line only).
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool Value) { FAutoSelect = Value; }
    // bsSingle: a sunken frame (a flat one without Ctl3D); bsNone: none. A new window.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool Value);
    // Whether the selection shows while the edit has no focus (false). A new window.
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    // Whether the user changed the text since it was set.
    bool Modified();
    void SetModified(bool Value);
    // Shown in place of each character (0: the text itself); copying is then refused.
    char32_t PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char32_t Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    std::string SelText();
    // Replaces the selection; this cannot be undone.
    void SetSelText(const std::string& Value);
    void SelectAll();

    bool CanUndo();
    void Undo();
    void ClearUndo();
    void Clear();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    TNotifyEvent OnChange;

    void Dispatch(TMessage& Message) override;
    // What the edit does not handle goes to the native edit window.
    void DefaultHandler(TMessage& Message) override;

protected:
    virtual void Change();
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Loaded() override;
    // With AutoSize and a bsSingle frame: as high as the font's line and the frame.
    bool CanAutoSize(int& NewWidth, int& NewHeight) override;

private:
    TAlignment FAlignment = taLeftJustify;
    bool FAutoSelect = true;
    TBorderStyle FBorderStyle = bsSingle;
    bool FCtl3D = true;
    bool FHideSelection = true;
    int FMaxLength = 0;
    bool FModified = false;
    char32_t FPasswordChar = 0;
    bool FReadOnly = false;
    bool FCreating = false;
};

class TEdit : public TCustomEdit {
public:
    using TCustomEdit::TCustomEdit;
};

// ---------------------------------------------------------------------------------------------
// The multi-line edit. Its Lines are the rows it shows, as the platform's memo reports them:
// with WordWrap a long line counts as the rows it wraps into. ScrollBars, WordWrap and
// Alignment changes make a new window (the text is kept).
class TCustomMemo : public TCustomEdit {
public:
    explicit TCustomMemo(TComponent* AOwner);
    ~TCustomMemo() override;

    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Enter breaks the line (true), or is left to the dialog (the default button).
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    // Tab is typed (true), or moves the focus on (false).
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value) { FWantTabs = Value; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void KeyPress(char32_t& Key) override;

private:
    std::unique_ptr<TStrings> FLines;
    TScrollStyle FScrollBars = ssNone;
    bool FWantReturns = true;
    bool FWantTabs = false;
    bool FWordWrap = true;
};

class TMemo : public TCustomMemo {
public:
    using TCustomMemo::TCustomMemo;
};

// ---------------------------------------------------------------------------------------------
// The base of the controls over a button window.
class TButtonControl : public TWinControl {
public:
    explicit TButtonControl(TComponent* AOwner);
    ~TButtonControl() override;
    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    // While set, a change of the check state raises no OnClick.
    bool ClicksDisabled() const { return FClicksDisabled; }
    void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }

private:
    bool FClicksDisabled = false;
};

// A push button. A click (mouse, Space, its accelerator, Enter for the default button, Escape
// for the cancel button) writes ModalResult into its form's ModalResult, then raises OnClick.
class TButton : public TButtonControl {
public:
    explicit TButton(TComponent* AOwner);

    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    // Enter clicks it while the focus is on a control that is no button.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    void Click() override;
    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    // Shows the heavier frame of the button Enter clicks.
    virtual void SetButtonStyle(bool ADefault);

private:
    bool FCancel = false;
    bool FDefault = false;
    bool FActive = false;
    TModalResult FModalResult = mrNone;
};

// A check box. OnClick follows every change of State (Checked), by the user or by code, except
// while its form is being built.
class TCustomCheckBox : public TButtonControl {
public:
    explicit TCustomCheckBox(TComponent* AOwner);

    // taRightJustify (the caption right of the box) or taLeftJustify. A new window.
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // Whether a click goes through cbGrayed.
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState Value);

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    // The next state of a click: unchecked, (grayed,) checked.
    virtual void Toggle();

private:
    TAlignment FAlignment = taRightJustify;
    bool FAllowGrayed = false;
    TCheckBoxState FState = cbUnchecked;
};

class TCheckBox : public TCustomCheckBox {
public:
    using TCustomCheckBox::TCustomCheckBox;
};

} // namespace vcl
