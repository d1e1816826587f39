/*
 * Provides a flat-bordered edit box, a pair of up and down buttons, and a number edit that holds
 * such a pair inside itself. A click on an arrow button passes through BtnClick and the pair's
 * callbacks to Step, which reads the number from the text, adds the increment, limits the sum and
 * writes it back. The text is the only store of the number, so a typed value is held to the limits
 * when focus leaves, not at each key. Style and theme travel the other way, from the edit through
 * UIStyleChanged to both arrow buttons.
 */
#include "skin/kvoedit.h"

#include "platform/controls/editwnd.h"
#include "platform/core/sysutils.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "skin/kvopublic.h"

#include <algorithm>
#include <climits>

using namespace vcl;

namespace skin {

// ---------------------------------------------------------------------------------------------
// TkvoEdit

TkvoEdit::TkvoEdit(TComponent* AOwner) : TCustomEdit(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    SetBorderStyle(bsNone);
    SetBorderWidth(2);
    FUIStyle = GetFormUIStyle(AOwner);
    SetUIStyle(FUIStyle);
}

void TkvoEdit::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    Invalidate();
}

void TkvoEdit::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    if (CanUseFileTheme(FFileTheme, Value, effective))
        FBorderColor = FFileTheme->GetColor(22); // "SKIN2_CONTROLBORDERCOLOR"
    else
        FBorderColor = GetBuiltInThemeColor(effective, 25);
    // Called once the style and border colour are in place, so that an override reading UIStyle()
    // gets the new value.
    UIStyleChanged();
    Invalidate();
}

void TkvoEdit::SetFileTheme(TkvoFileTheme* Value) {
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomEdit::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

void TkvoEdit::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_PAINT:
    case win::WM_ERASEBKGND:
        TCustomEdit::Dispatch(Message);
        // The border goes over what the base class has just painted, so it must come second.
        DrawControlBorder(this, FBorderColor, Color(), true);
        return;
    default:
        break;
    }
    TCustomEdit::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoSpinButtons

TkvoSpinButtons::TkvoSpinButtons(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle(ControlStyle() - TControlStyle{csAcceptsControls, csSetCaption} +
                    TControlStyle{csFramed, csOpaque});
    // Both buttons have to exist before SetBounds below, because AdjustSize lays out nothing
    // without them.
    FUpButton = MakeButton();
    FUpButton->SetArrow(kvoUp);
    FDownButton = MakeButton();
    FDownButton->SetArrow(kvoDown);
    SetBounds(0, 0, 20, 25);
}

TkvoSpinButtons::~TkvoSpinButtons() {
    DestroyControlsAndHandle();
}

TkvoArrowButton* TkvoSpinButtons::MakeButton() {
    auto* b = new TkvoArrowButton(this);
    b->SetTabStop(false);
    b->OnClick = [this](TObject* Sender) { BtnClick(Sender); };
    // Holding the button down runs the same handler as a click, so the value keeps stepping.
    b->OnMouseContinuouslyDown = [this](TObject* Sender) { BtnClick(Sender); };
    b->SetMouseContinuouslyDownInterval(400);
    b->SetVisible(true);
    b->SetEnabled(true);
    b->SetParent(this);
    return b;
}

// Any sender other than the up button counts as down. The callbacks receive the pair as their
// sender, not the arrow button.
void TkvoSpinButtons::BtnClick(TObject* Sender) {
    if (Sender == FUpButton) {
        if (OnUpClick)
            OnUpClick(this);
    } else if (OnDownClick) {
        OnDownClick(this);
    }
}

TkvoFileTheme* TkvoSpinButtons::FileTheme() const {
    // The pair stores no theme or style itself; the up button answers for both. The null test
    // covers a call made before the buttons exist.
    return FUpButton ? FUpButton->FileTheme() : nullptr;
}

void TkvoSpinButtons::SetFileTheme(TkvoFileTheme* Value) {
    FUpButton->SetFileTheme(Value);
    FDownButton->SetFileTheme(Value);
    SetUIStyle(FUpButton->UIStyle());
}

TkvoUIStyle TkvoSpinButtons::UIStyle() const {
    return FUpButton ? FUpButton->UIStyle() : DeepBlue;
}

void TkvoSpinButtons::SetUIStyle(TkvoUIStyle Value) {
    FUpButton->SetUIStyle(Value);
    FDownButton->SetUIStyle(Value);
}

// Lays out the two buttons and returns whether it did; W and H are in-out, and W is raised to at
// least 15. With H at 25, upHeight is 13 and the down button starts at 12 with height 13, so the
// two share row 12 and end exactly at 25.
bool TkvoSpinButtons::AdjustSize(int& W, int& H) {
    if (ComponentState().Contains(csLoading) || !FUpButton || !FDownButton)
        return false;
    W = std::max(W, 15);
    const int upHeight = H / 2 + 1;
    FUpButton->SetBounds(0, 0, W, upHeight);
    // The buttons overlap by a pixel.
    FDownButton->SetBounds(0, upHeight - 1, W, H - upHeight + 1);
    return true;
}

void TkvoSpinButtons::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The result is ignored on purpose of layout only: when AdjustSize declines, as during
    // loading, the size passes through unchanged.
    AdjustSize(AWidth, AHeight);
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TkvoSpinButtons::Loaded() {
    TWinControl::Loaded();
    // AdjustSize declines while csLoading is set, so the layout put off during loading is done
    // now, after the base class has cleared that state.
    int w = Width(), h = Height();
    if (AdjustSize(w, h) && (w != Width() || h != Height()))
        SetBounds(Left(), Top(), w, h);
}

void TkvoSpinButtons::KeyDown(win::WORD& Key, TShiftState) {
    if (Key == win::VK_UP)
        FUpButton->Click();
    else if (Key == win::VK_DOWN)
        FDownButton->Click();
}

void TkvoSpinButtons::Dispatch(TMessage& Message) {
    if (Message.Msg == win::WM_SIZE) {
        TWinControl::Dispatch(Message);
        int w = Width(), h = Height();
        // SetBounds can bring another WM_SIZE. Calling it only when the size really changes ends
        // the cycle, since a width already raised to 15 is left alone the second time.
        if (AdjustSize(w, h) && (w != Width() || h != Height()))
            SetBounds(Left(), Top(), w, h);
        Message.Result = 0;
        return;
    }
    TWinControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------------------------
// TkvoSpinEdit

TkvoSpinEdit::TkvoSpinEdit(TComponent* AOwner) : TkvoEdit(AOwner) {
    FButton = new TkvoSpinButtons(this);
    FButton->SetBounds(0, 0, 15, 20);
    FButton->SetVisible(true);
    FButton->SetParent(this);
    FButton->OnUpClick = [this](TObject* Sender) { UpClick(Sender); };
    FButton->OnDownClick = [this](TObject* Sender) { DownClick(Sender); };
    // The base constructor's SetUIStyle ran before this object was a TkvoSpinEdit and before the
    // buttons existed, so the style is handed to them here.
    UIStyleChanged();
    SetText("0");
}

TkvoSpinEdit::~TkvoSpinEdit() {
    DestroyControlsAndHandle();
}

void TkvoSpinEdit::UIStyleChanged() {
    if (!FButton)
        return;
    // The style goes first because the pair's SetFileTheme finishes by applying the up button's
    // current style again, now with the new theme.
    FButton->SetUIStyle(UIStyle());
    FButton->SetFileTheme(FileTheme());
}

void TkvoSpinEdit::CreateParams(TCreateParams& Params) {
    TkvoEdit::CreateParams(Params);
    // A multi-line edit can narrow its text to leave the buttons room.
    Params.Style |= win::ES_MULTILINE | win::WS_CLIPCHILDREN;
}

void TkvoSpinEdit::CreateWnd() {
    TkvoEdit::CreateWnd();
    // The text rectangle belongs to the window, so it has to be set again whenever the handle is
    // created anew.
    SetEditRect();
}

void TkvoSpinEdit::SetEditRect() {
    if (!HandleAllocated() || !FButton)
        return;
    // The text stops 2 pixels short of the buttons: a client width of 100 and buttons 15 wide put
    // the right edge at 83. Only a multi-line edit obeys EM_SETRECTNP, which is why CreateParams
    // sets that style.
    win::RECT r{0, 0, ClientWidth() - FButton->Width() - 2, ClientHeight() + 1};
    win::SendMessage(Handle(), win::EM_SETRECTNP, 0, reinterpret_cast<win::LPARAM>(&r));
}

// Equal limits mean no limits beyond the range of int. The argument has 64 bits so that a sum past
// that range arrives unwrapped: 2147483647 plus 1 comes back as 2147483647.
int TkvoSpinEdit::CheckValue(int64_t NewValue) {
    if (FMinValue == FMaxValue)
        return static_cast<int>(std::clamp<int64_t>(NewValue, INT_MIN, INT_MAX));
    if (NewValue < FMinValue)
        return FMinValue;
    if (NewValue > FMaxValue)
        return FMaxValue;
    return static_cast<int>(NewValue);
}

// Text that is not a number, such as a lone minus sign, reads as FMinValue.
int TkvoSpinEdit::Value() {
    int32_t v = 0;
    return sys::TryStrToInt(Text(), v) ? v : FMinValue;
}

void TkvoSpinEdit::SetValue(int NewValue) {
    SetText(sys::IntToStr(CheckValue(NewValue)));
}

// With limits 0 and 10, a text of 9 and a Delta of 4, the sum 13 is cut to 10. A read-only box
// beeps and keeps its text.
void TkvoSpinEdit::Step(int Delta) {
    if (ReadOnly()) {
        win::MessageBeep(0);
        return;
    }
    // Saturated: a step past the integer range stops at its end.
    SetText(sys::IntToStr(CheckValue(int64_t(Value()) + Delta)));
}

void TkvoSpinEdit::UpClick(TObject*) {
    Step(FIncrement);
}

void TkvoSpinEdit::DownClick(TObject*) {
    Step(-FIncrement);
}

// Digits, the minus sign and control characters pass, except Enter (13), which a multi-line edit
// would take as a line break. With FEditorEnabled off, printable characters and Backspace (8) are
// refused too, while other control characters such as Ctrl+C (3) still pass.
bool TkvoSpinEdit::IsValidChar(char32_t Key) {
    bool valid = Key == U'-' || (Key >= U'0' && Key <= U'9') || (Key < 32 && Key != 13);
    if (!FEditorEnabled && valid && (Key >= 32 || Key == 8))
        valid = false;
    return valid;
}

void TkvoSpinEdit::KeyDown(win::WORD& Key, TShiftState Shift) {
    if (Key == win::VK_UP)
        UpClick(this);
    else if (Key == win::VK_DOWN)
        DownClick(this);
    // Key is left unchanged after a step, so the base class sees the arrow keys as well.
    TkvoEdit::KeyDown(Key, Shift);
}

void TkvoSpinEdit::KeyPress(char32_t& Key) {
    if (!IsValidChar(Key)) {
        // Zero marks the character as swallowed, and the base class is then not called.
        Key = 0;
        win::MessageBeep(0);
    }
    if (Key != 0)
        TkvoEdit::KeyPress(Key);
}

void TkvoSpinEdit::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case win::WM_SIZE:
        TkvoEdit::Dispatch(Message);
        if (Height() < 0) {
            SetHeight(0);
        } else if (FButton) {
            // The 4 matches twice the border width of 2 set in the TkvoEdit constructor: at width
            // 120 and height 25, buttons 15 wide go to left 101 with height 21. The text rectangle
            // follows, as it depends on their width.
            FButton->SetBounds(Width() - FButton->Width() - 4, 0, FButton->Width(), Height() - 4);
            SetEditRect();
        }
        return;
    case win::WM_CUT:
    case win::WM_PASTE:
        // Cut and paste messages can arrive without passing through KeyPress, so the ban on
        // editing is repeated here.
        if (!FEditorEnabled || ReadOnly())
            return;
        break;
    case CM_ENTER:
        // The high bit means the left button is down. Focus gained by a click then leaves the
        // caret where the click puts it instead of selecting everything.
        if (AutoSelect() && !(win::GetKeyState(win::VK_LBUTTON) & 0x8000))
            SelectAll();
        break;
    case CM_EXIT: {
        TkvoEdit::Dispatch(Message);
        const int v = Value();
        // The text is rewritten only if its number breaks the limits; SetValue does the limiting
        // itself. With limits 0 and 10, a typed 25 becomes 10.
        if (CheckValue(v) != v)
            SetValue(v);
        return;
    }
    default:
        break;
    }
    TkvoEdit::Dispatch(Message);
}

} // namespace skin
