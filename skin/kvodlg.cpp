/*
 * Builds a message box from stored settings, shows it modally and returns the modal result. The
 * base class keeps the caption, fonts and style, and recolours the fonts whenever the style or the
 * skin file is set. CreateMessageForm carries the settings over into a new form and works out its
 * layout from the height of the text. ShowModal hands the same texts and buttons to a dialog
 * script if one is current; otherwise it builds the form, runs it and frees it.
 */
#include "skin/kvodlg.h"

#include "skin/frmmessage.h"
#include "skin/kvobutton.h"
#include "skin/kvoform.h"
#include "skin/kvopublic.h"

#include "platform/vcl/dialogs.h"

#include <algorithm>
#include <exception>

using namespace vcl;

namespace skin {

// ---------------------------------------------------------------------------------------------
// TkvoDialog

TkvoDialog::TkvoDialog(TComponent* AOwner)
    : TComponent(AOwner), FFont(std::make_unique<TFont>()),
      FCaptionFont(std::make_unique<TFont>()) {
    FCaptionFont->SetColor(clWhite);
    FCaptionFont->SetName("Tahoma");
    FCaptionFont->SetStyle(TFontStyles{fsBold});
    // SetUIStyle writes into both fonts, so they must exist by now; it can also replace the white
    // set above.
    SetUIStyle(GetFormUIStyle(AOwner));
}

TkvoDialog::~TkvoDialog() {
    ReleaseReferences();
}

void TkvoDialog::SetUIStyle(TkvoUIStyle Value) {
    FUIStyle = Value;
    TkvoUIStyle effective = Value;
    // Both branches overwrite the colours of both fonts, so a caller who wants other colours has
    // to set them after the style and the theme.
    if (CanUseFileTheme(FFileTheme, Value, effective)) {
        FCaptionFont->SetColor(FFileTheme->GetColor(1)); // "SKIN2_TITLEFONTCOLOR"
        FFont->SetColor(FFileTheme->GetColor(23));       // "SKIN2_CONTROLFONTCOLOR"
    } else {
        FFont->SetColor(clBlack);
        FCaptionFont->SetColor(effective == MacOS ? clBlack : clWhite);
    }
}

void TkvoDialog::SetFileTheme(TkvoFileTheme* Value) {
    // The reference is switched first because SetUIStyle reads FFileTheme to choose the colours.
    SetFileThemeReference(this, FFileTheme, Value);
    SetUIStyle(FUIStyle);
}

void TkvoDialog::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (FileThemeRemoved(AComponent, Operation, FFileTheme))
        SetUIStyle(DeepBlue);
}

// ---------------------------------------------------------------------------------------------
// TkvoMessageDialog

TkvoMessageDialog::TkvoMessageDialog(TComponent* AOwner) : TkvoDialog(AOwner) {}

// Index counts from 1, and a value out of range is moved to the nearest button instead of being
// refused: 0 gives the first caption and 7 the third.
const std::string& TkvoMessageDialog::ButtonCaption(int Index) const {
    return FCaptions[std::clamp(Index, 1, 3) - 1];
}

void TkvoMessageDialog::SetButtonCaption(int Index, const std::string& Value) {
    FCaptions[std::clamp(Index, 1, 3) - 1] = Value;
}

TModalResult TkvoMessageDialog::ButtonModalResult(int Index) const {
    return FResults[std::clamp(Index, 1, 3) - 1];
}

// The clamping applies to writing too, so Index 5 overwrites the third button's result.
void TkvoMessageDialog::SetButtonModalResult(int Index, TModalResult Value) {
    FResults[std::clamp(Index, 1, 3) - 1] = Value;
}

TfrmMsg* TkvoMessageDialog::CreateMessageForm() {
    auto* form = NewForm<TfrmMsg>(Application);
    form->Font()->Assign(Font());
    form->lbl->SetCaption(FText);
    // The lower edge of the text or of the icon's place, whichever is further down; the button row
    // and the form's height are measured from it. It is read after the font and text are set,
    // since both can change the label's height.
    const int bottom = std::max(form->lbl->Top() + form->lbl->Height(),
                                form->Image1->Top() + form->Image1->Height());
    if (FIconType != TkvoIconType::kvoNone) {
        form->lbl->SetLeft(88);
        TBitmap icons, icon;
        try {
            icons.LoadFromResourceName("MSGDLG");
        } catch (const std::exception&) {
            // A picture the program lacks shows no icon.
        }
        // The enumerator's value is the cell index, from kvoWarning as 1 to kvoHelp as 4, so the
        // order of the enum has to match the picture.
        GetBitmapCell(&icons, &icon, static_cast<int>(FIconType), 4);
        form->Image1->Picture()->Assign(&icon);
    } else {
        form->lbl->SetLeft(24);
        form->Image1->SetVisible(false);
        // The 64 pixels are what the text gained by starting at 24 instead of 88. Three buttons
        // keep the full width, as their row reaches 283 pixels in from the right edge.
        if (FButtonCount < 3)
            form->SetWidth(form->Width() - 64);
    }

    // The rightmost button first; each new one goes in front of the others in the tab order.
    const int W = form->Width();
    // W already includes the narrowing above, so the buttons line up with the final right edge.
    // The count is clamped here because SetButtonCount stores any number.
    const int count = std::clamp(FButtonCount, 1, 3);
    for (int k = count, made = 0; k >= 1; --k, ++made) {
        auto* button = new TkvoButton(form);
        button->SetParent(form->kvoForm1);
        // Buttons are 73 wide and 93 apart, which leaves gaps of 20. With W at 400 and three
        // buttons, the third lands at 303, the second at 210 and the first at 117.
        button->SetBounds(W - 97 - made * 93, bottom + 20, 73, 25);
        button->SetCursor(FButtonCursor);
        button->SetTabStop(true);
        button->SetTabOrder(1);
        button->SetCaption(FCaptions[k - 1]);
        button->SetModalResult(FResults[k - 1]);
        // The first button is made last and so ends up as the active control.
        form->SetActiveControl(button);
        // Cancel and default follow from the modal result, not the position, so a button given
        // mrOk becomes the default wherever it stands.
        button->SetCancel(FResults[k - 1] == mrCancel);
        button->SetDefault(FResults[k - 1] == mrOk);
    }
    form->SetHeight(bottom + 75);
    form->SetPosition(FPosition);

    TkvoForm* frame = form->kvoForm1;
    frame->RemoveCaptionStyle();
    frame->SetCaption(FCaption);
    frame->SetUIStyle(UIStyle());
    frame->SetFileTheme(FileTheme());
    frame->SetFont(CaptionFont());
    return form;
}

int TkvoMessageDialog::ShowModal() {
    // Under a dialog script (tests) the message is answered as the plain message boxes are:
    // nothing shows, the script's answer is the result.
    if (TDialogScript* script = TDialogScript::Current()) {
        TDialogRequest ask;
        ask.Kind = dkMessage;
        ask.Caption = FCaption;
        ask.Text = FText;
        switch (FIconType) {
        case TkvoIconType::kvoWarning:
            ask.DlgType = mtWarning;
            break;
        case TkvoIconType::kvoStop:
            ask.DlgType = mtError;
            break;
        case TkvoIconType::kvoInformation:
            ask.DlgType = mtInformation;
            break;
        case TkvoIconType::kvoHelp:
            ask.DlgType = mtConfirmation;
            break;
        case TkvoIconType::kvoNone:
            ask.DlgType = mtCustom;
            break;
        }
        // Left to right as the form lays them out; Enter and Escape as its default and cancel
        // buttons give them.
        for (int k = 1; k <= std::clamp(FButtonCount, 1, 3); ++k) {
            ask.Buttons.emplace_back(FCaptions[k - 1], FResults[k - 1]);
            // Only the result value is recorded, so two buttons with mrCancel, as the initial
            // settings have, do no more than one. Without a match the request keeps its initial
            // value.
            if (FResults[k - 1] == mrOk)
                ask.DefaultResult = mrOk;
            if (FResults[k - 1] == mrCancel)
                ask.CancelResult = mrCancel;
        }
        return script->Answer(ask).Result;
    }
    TfrmMsg* form = CreateMessageForm();
    int result = mrNone;
    try {
        // An exception from the modal run must not leak the form, so it is freed before the
        // exception goes on to the caller.
        result = form->ShowModal();
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
    return result;
}

} // namespace skin
