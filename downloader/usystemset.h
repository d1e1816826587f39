#pragma once
// The options dialog: start minimised, the drop window's visibility and opacity (previewed while
// the slider is dragged), clipboard monitoring, silent mode, the save folder and type, the
// downloads at once and the retries, and the autostart entry. Nothing is written before OK;
// closing gives the drop window back the opacity it had unless OK kept the new one.
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "skin/kvobutton.h"
#include "skin/kvocombobox.h"
#include "skin/kvoedit.h"
#include "skin/kvoform.h"
#include "skin/kvopagecontrol.h"
#include "skin/kvotrackbar.h"

#include <string>

namespace tarnwick {

class TDownLoadFrm;

// The autostart value's name under the current user's Run key.
inline constexpr const char* AutostartValueName = "Brenloft";
inline constexpr const char* RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The percent label of an alpha: position * 100 div 255.
std::string AlphaPercent(int Position);

class TSystemSetFrm : public vcl::TForm {
public:
    TSystemSetFrm(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TSystemSetFrm() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    skin::TkvoPageControl* PageControl1 = nullptr;
    skin::TkvoTabSheet* TabSheet1 = nullptr;
    skin::TkvoCheckBox* cbox3 = nullptr;
    skin::TkvoCheckBox* CheckBox2 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    skin::TkvoTrackBar* TrackBar1 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    skin::TkvoCheckBox* CheckBox3 = nullptr;
    skin::TkvoCheckBox* CheckBox4 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    skin::TkvoEdit* Edit1 = nullptr;
    skin::TkvoButton* Button1 = nullptr; // Change
    vcl::TLabel* Label5 = nullptr;
    skin::TkvoComboBox* ComboBox2 = nullptr;
    vcl::TLabel* Label6 = nullptr;
    skin::TkvoSpinEdit* kvoSpinEdit1 = nullptr;
    vcl::TLabel* Label7 = nullptr;
    skin::TkvoSpinEdit* kvoSpinEdit2 = nullptr;
    skin::TkvoCheckBox* CheckBox1 = nullptr; // autostart, hidden
    skin::TkvoButton* B_SaveConfig = nullptr;
    skin::TkvoButton* B_Cancel = nullptr;

    void FormShow(vcl::TObject* Sender);
    void kvotempB_SaveConfigClick(vcl::TObject* Sender);
    void kvotempB_CancelClick(vcl::TObject* Sender);
    void kvotempButton1Click(vcl::TObject* Sender);
    void kvotempCheckBox1Click(vcl::TObject* Sender);
    void kvotempCheckBox2Click(vcl::TObject* Sender);
    void kvotempTrackBar1Change(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);

private:
    // The drop window's alpha, when there is a drop window.
    void SetDropAlpha(int Alpha);
    // A spin edit's number held to its range, whatever text it holds.
    static int Clamped(skin::TkvoSpinEdit* Edit);

    TDownLoadFrm* FMain;
    bool FLoaded = false;
    bool FSavedVisible = true;
    int FSavedAlpha = 130;
};

// The options dialog made at start, or null.
extern TSystemSetFrm* SystemSetFrm;

} // namespace tarnwick
