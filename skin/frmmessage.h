#pragma once
// The form of the skinned message box: a dialog-style form framed by a skinned form frame, with a
// word-wrapping label for the text and a picture for the icon. The message dialog component adds
// the buttons and fills it in; Ctrl+C puts the whole message on the clipboard.
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "skin/kvoform.h"

#include <string>

namespace skin {

class TfrmMsg : public vcl::TForm {
public:
    explicit TfrmMsg(vcl::TComponent* AOwner);

    TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* lbl = nullptr;
    vcl::TImage* Image1 = nullptr;

    // The text Ctrl+C puts on the clipboard: caption, message and the buttons' captions between
    // dashed lines.
    std::string ClipboardText();

    void FormShow(vcl::TObject* Sender);
    void FormKeyDown(vcl::TObject* Sender, win::WORD& Key, vcl::TShiftState Shift);
};

} // namespace skin
