/*
 * Declares a form whose controls are made and wired by its constructor, and the global pointer
 * that its destructor clears.
 */
#pragma once
// The about box: the version line and the maker's web address.
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "skin/kvobutton.h"
#include "skin/kvoform.h"

namespace tarnwick {

class TDownLoadFrm;

// Serves as both the link's caption and the address opened, so the two cannot differ.
inline constexpr const char* MakerAddress = "http://www.tarnwick.example/";

class Taboutform : public vcl::TForm {
public:
    Taboutform(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~Taboutform() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    skin::TkvoButton* Button1 = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void kvotempButton1Click(vcl::TObject* Sender);
    void Label4Click(vcl::TObject* Sender);

private:
    // Not owned; it must still exist when the link is clicked.
    TDownLoadFrm* FMain;
};

extern Taboutform* aboutform;

} // namespace tarnwick
