/*
 * Lays out a message dialog in code: a skinned form inside a plain one, holding an image with a
 * wrapped label to its right. The constructor makes the controls and hooks the show and key
 * events. Ctrl+C then copies the caption, text and button captions, read from the controls at that
 * moment.
 */
#include "skin/frmmessage.h"

#include "platform/win/clipboard.h"
#include "skin/kvobutton.h"

using namespace vcl;

namespace skin {

TfrmMsg::TfrmMsg(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetClientWidth(336);
    SetClientHeight(140);
    Constraints()->SetMinWidth(130);
    Constraints()->SetMinHeight(54);
    // The form sees keys before the focused control, so Ctrl+C works while a button has the focus.
    SetKeyPreview(true);
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnKeyDown = [this](TObject* Sender, win::WORD& Key, TShiftState Shift) {
        FormKeyDown(Sender, Key, Shift);
    };

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetBorderWidth(1);
    kvoForm1->SetRoundCorner(0);
    kvoForm1->SetColor(static_cast<TColor>(0xE8E8E8));
    // A close button alone, and no program icon.
    if (TkvoTitleBarButtons* buttons = kvoForm1->TitleBarButtons()) {
        buttons->Clear();
        buttons->Add()->SetButtonType(kvoClose);
    }
    kvoForm1->SetTitleBarDrawAppIcon(false);

    lbl = new TLabel(this);
    lbl->SetParent(kvoForm1);
    lbl->SetTransparent(true);
    lbl->SetWordWrap(true);
    // Equal limits pin the width, so longer text can only add height.
    lbl->Constraints()->SetMinWidth(225);
    lbl->Constraints()->SetMaxWidth(225);
    // 88 leaves 24 pixels after the 40-pixel image at 24.
    lbl->SetBounds(88, 64, 225, 13);

    Image1 = new TImage(this);
    Image1->SetParent(kvoForm1);
    Image1->SetBounds(24, 64, 40, 40);
    Image1->SetAutoSize(true);
    // The icons' key colour lets the dialog's background show round them.
    Image1->SetTransparent(true);
}

// Finds buttons through the form's component list, so only those owned by this form appear; their
// parent doesn't matter.
std::string TfrmMsg::ClipboardText() {
    const std::string dashes(27, '-');
    std::string buttons;
    // The buttons in the order they were made: the rightmost first.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TkvoButton*>(Components(i)))
            buttons += (buttons.empty() ? "" : "   ") + b->Caption();
    return dashes + "\r\n" + kvoForm1->Caption() + "\r\n" + dashes + "\r\n" + lbl->Caption() +
           "\r\n" + dashes + "\r\n" + buttons + "\r\n" + dashes;
}

void TfrmMsg::FormShow(TObject*) {
    // A border of 8 widens the dialog by 16; up to 6 changes nothing.
    const auto border = static_cast<int>(Perform(KVOM_GETBORDERWIDTH, 0, 0));
    if (border > 6)
        SetWidth(Width() + 2 * border);
}

void TfrmMsg::FormKeyDown(TObject*, win::WORD& Key, TShiftState Shift) {
    if (Shift.Contains(ssCtrl) && (Key == 'C' || Key == 'c'))
        win::SetClipboardText(ClipboardText());
}

} // namespace skin
