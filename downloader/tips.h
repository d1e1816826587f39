#pragma once
// The tips window ("Getting Started"): the program's highlights, fading in over 20 ticks; its box
// decides whether it opens at every start.
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "skin/kvobutton.h"
#include "skin/kvoform.h"

#include <array>

namespace tarnwick {

class TDownLoadFrm;

class TTipsForm : public vcl::TForm {
public:
    TTipsForm(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TTipsForm() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    std::array<vcl::TImage*, 5> Images{}; // Image1 to Image5
    vcl::TLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr;
    vcl::TLabel *Label14 = nullptr, *Label13 = nullptr, *Label7 = nullptr, *Label5 = nullptr;
    skin::TkvoCheckBox* shbox = nullptr;
    skin::TkvoButton* kvoButton1 = nullptr;
    vcl::TTimer* Timer1 = nullptr;

    void FormCreate(vcl::TObject* Sender);
    void kvoButton1Click(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);

private:
    TDownLoadFrm* FMain;
};

extern TTipsForm* TipsForm;

} // namespace tarnwick
