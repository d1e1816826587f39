/*
 * Builds a fixed-size dialog that lists five features beside pictures, with a check box and an OK
 * button. The constructor creates the controls and starts Timer1, whose ticks raise the opacity
 * until the window is nearly solid. The check box is filled from FMain->Settings in FormCreate and
 * written back in FormCloseQuery, so FMain has to outlive the form.
 */
#include "downloader/tips.h"

#include "downloader/downloadfrm.h"
#include "downloader/settings.h"
#include "downloader/skinning.h"
#include "platform/core/inifiles.h"
#include "platform/core/sysutils.h"

namespace tarnwick {

using namespace vcl;
using namespace skin;

TTipsForm* TipsForm = nullptr;

TTipsForm::TTipsForm(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("Getting Started");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(450, 340);
    SetAlphaBlend(true);
    SetAlphaBlendValue(50);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("Getting Started");

    // The form owns the labels and frees them, but their parent is kvoForm1, so X and Y count from
    // its corner.
    auto label = [this](const char* Caption, int X, int Y) {
        auto* l = new TLabel(this);
        l->SetParent(kvoForm1);
        l->SetLeft(X);
        l->SetTop(Y);
        l->SetTransparent(true);
        l->SetCaption(Caption);
        return l;
    };
    Label1 = label("Tips: Do you know the highlights of Tarnwick?", 16, 12);
    Label1->Font()->SetStyle({fsBold});
    const char* pictures[] = {"TIPS1", "TIPS2", "TIPS3", "TIPS4", "TIPS5"};
    for (int i = 0; i < 5; ++i) {
        auto* image = new TImage(this);
        image->SetParent(kvoForm1);
        // Rows are 48 pixels apart, giving tops of 40, 88, 136, 184 and 232. The label tops below
        // are fixed numbers and have to be moved along with them.
        image->SetBounds(16, 40 + i * 48, 32, 32);
        image->SetTransparent(true);
        image->Picture()->Bitmap()->LoadFromResourceName(pictures[i]);
        Images[static_cast<size_t>(i)] = image;
    }
    Label2 = label("Supports the multi-threading to speed up your downloads.", 58, 49);
    Label3 = label("Supports resume the broken downloads to save your transfer time.", 58, 97);
    // "&&" shows as one ampersand; a single one would mark an accelerator key. Label6 continues
    // this sentence 16 pixels lower, as Label13 does for Label14 and Label5 for Label7.
    Label4 =
        label("Download the original HQ(HD)-video (High Quality && High Definition)  if", 58, 138);
    Label6 = label("the source is available. ", 58, 154);
    Label14 = label("Enjoy YouTube video on iPod, Zune, PSP or other MP4 devices with ", 58, 186);
    Label13 = label("converted to MP3, MOV, WMV, MP4 or more other format.", 58, 202);
    Label7 =
        label("Download all the videos from one YouTube page which contains a lot of ", 58, 234);
    Label5 = label("videos, such as a search result, a playlist or a channel.", 58, 250);

    shbox = new TkvoCheckBox(this);
    shbox->SetParent(kvoForm1);
    shbox->SetLeft(16);
    shbox->SetTop(300);
    shbox->SetCaption("Show always while start (Mainmenu -> Tools -> Tips)");
    kvoButton1 = new TkvoButton(this);
    kvoButton1->SetParent(kvoForm1);
    kvoButton1->SetBounds(356, 296, 80, 28);
    kvoButton1->SetCaption("OK");
    kvoButton1->SetDefault(true);
    kvoButton1->OnClick = [this](TObject* S) { kvoButton1Click(S); };

    Timer1 = new TTimer(this);
    Timer1->SetInterval(20);
    Timer1->SetEnabled(true);
    Timer1->OnTimer = [this](TObject* S) { Timer1Timer(S); };

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 450, 340);
    OnCreate = [this](TObject* S) { FormCreate(S); };
    OnCloseQuery = [this](TObject* S, bool& CanClose) { FormCloseQuery(S, CanClose); };
}

TTipsForm::~TTipsForm() {
    if (TipsForm == this)
        TipsForm = nullptr;
}

void TTipsForm::FormCreate(TObject*) {
    shbox->SetChecked(FMain->Settings.Tips);
}

void TTipsForm::kvoButton1Click(TObject*) {
    Close();
}

void TTipsForm::Timer1Timer(TObject*) {
    // From 50, twenty ticks add 10 each and reach 250, the first value above 240, which stops the
    // timer. The min keeps a changed start or step from wrapping in the cast.
    SetAlphaBlendValue(static_cast<uint8_t>(std::min(255, AlphaBlendValue() + 10)));
    if (AlphaBlendValue() > 240)
        Timer1->SetEnabled(false);
}

void TTipsForm::FormCloseQuery(TObject*, bool& CanClose) {
    CanClose = true;
    TIniFile ini(FMain->WorkFolder + SettingsFileName);
    ini.WriteBool(SettingsSection, "Tips", shbox->Checked());
    // The copy in memory changes with the file, so a form created later in the same run shows the
    // new choice.
    FMain->Settings.Tips = shbox->Checked();
    FMain->Settings.TipsMissing = false;
}

} // namespace tarnwick
