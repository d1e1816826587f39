#pragma once
// The skinned message box: a non-visual component that shows a caption, a word-wrapped text, an
// optional icon and one to three buttons in a modal form with a skinned frame, and returns the
// modal result. TkvoDialog is the base: caption, position, fonts and style.
#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <memory>
#include <string>

namespace skin {

class TfrmMsg;

class TkvoDialog : public vcl::TComponent,
                   public IkvoUIStyleProperty,
                   public IkvoFileThemeProperty {
public:
    explicit TkvoDialog(vcl::TComponent* AOwner);
    ~TkvoDialog() override;

    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;
    vcl::TPosition Position() const { return FPosition; }
    void SetPosition(vcl::TPosition Value) { FPosition = Value; }
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value) { FCaption = Value; }
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // The fonts' colours from the style or the skin file.
    void SetUIStyle(TkvoUIStyle Value) override;
    // Copied in.
    vcl::TFont* Font() const { return FFont.get(); }
    void SetFont(vcl::TFont* Value) { FFont->Assign(Value); }
    vcl::TFont* CaptionFont() const { return FCaptionFont.get(); }
    void SetCaptionFont(vcl::TFont* Value) { FCaptionFont->Assign(Value); }

    // Shows the dialog; its modal result.
    virtual int ShowModal() = 0;

protected:
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;

    vcl::TPosition FPosition = vcl::poScreenCenter;
    std::string FCaption = "kvoDialog";
    vcl::TCursor FButtonCursor = vcl::crHandPoint;

private:
    TkvoUIStyle FUIStyle = DeepBlue;
    TkvoFileTheme* FFileTheme = nullptr;
    std::unique_ptr<vcl::TFont> FFont;
    std::unique_ptr<vcl::TFont> FCaptionFont;
};

// 1 to 3.
using TkvoDialogButtonsCount = int;
// Scoped: the title bar's button types have a kvoHelp of their own.
enum class TkvoIconType { kvoNone, kvoWarning, kvoStop, kvoInformation, kvoHelp };

class TkvoMessageDialog : public TkvoDialog {
public:
    explicit TkvoMessageDialog(vcl::TComponent* AOwner);

    vcl::TCursor ButtonCursor() const { return FButtonCursor; }
    void SetButtonCursor(vcl::TCursor Value) { FButtonCursor = Value; }
    TkvoDialogButtonsCount ButtonCount() const { return FButtonCount; }
    void SetButtonCount(TkvoDialogButtonsCount Value) { FButtonCount = Value; }
    // Captions and modal results of buttons 1 to 3 (Index 1..3).
    const std::string& ButtonCaption(int Index) const;
    void SetButtonCaption(int Index, const std::string& Value);
    vcl::TModalResult ButtonModalResult(int Index) const;
    void SetButtonModalResult(int Index, vcl::TModalResult Value);
    TkvoIconType IconType() const { return FIconType; }
    void SetIconType(TkvoIconType Value) { FIconType = Value; }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& Value) { FText = Value; }

    // Builds the message form with its buttons, frame and layout, not shown yet; the caller
    // frees it. ShowModal shows it modally and frees it.
    TfrmMsg* CreateMessageForm();
    int ShowModal() override;

private:
    TkvoDialogButtonsCount FButtonCount = 1;
    std::string FCaptions[3] = {"OK", "Cancel", "Cancel"};
    vcl::TModalResult FResults[3] = {vcl::mrOk, vcl::mrCancel, vcl::mrCancel};
    TkvoIconType FIconType = TkvoIconType::kvoNone;
    std::string FText = "Hello world!";
};

} // namespace skin
