// The main window's other windows: the embedded skin they all take, the drop window, and the
// options, tips, about and sign-in windows that its commands open.
#include "downloader/about.h"
#include "downloader/downloadfrm.h"
#include "downloader/openpath.h"
#include "downloader/settings.h"
#include "downloader/tips.h"
#include "downloader/unit1.h"
#include "downloader/unit2.h"
#include "downloader/usystemset.h"
#include "platform/core/inifiles.h"
#include "platform/vcl/resources.h"
#include "skin/kvomgr.h"

namespace tarnwick {

using namespace vcl;

void TDownLoadFrm::CreateSkin() {
    kvoBuiltInFileTheme1 = new skin::TkvoBuiltInFileTheme(this);
    TResourceStream data("SkinData", rkData);
    kvoBuiltInFileTheme1->ReadSkinData(&data);
}

void TDownLoadFrm::CreateDropWindow() {
    Form1 = NewForm<TForm1>(nullptr, this);
    Form1->SetLeft(Settings.Left);
    Form1->SetTop(Settings.Top);
    Form1->Show();
}

void TDownLoadFrm::FreeDropWindow() {
    if (Form1)
        Form1->Free();
    Form1 = nullptr;
}

void TDownLoadFrm::DropWindowActivity(bool On) {
    if (!Form1)
        return;
    if (On) {
        Form1->Timer1->SetEnabled(true);
        return;
    }
    Form1->Timer1->SetEnabled(false);
    Form1->ResetActivity();
}

void TDownLoadFrm::SaveDropWindowPlace() {
    if (!Form1)
        return;
    TIniFile ini(WorkFolder + SettingsFileName);
    ini.WriteInteger(SettingsSection, "Top", Form1->Top());
    ini.WriteInteger(SettingsSection, "Left", Form1->Left());
}

TSystemSetFrm* TDownLoadFrm::OptionsWindow() {
    if (!SystemSetFrm)
        SystemSetFrm = NewForm<TSystemSetFrm>(this, this);
    return SystemSetFrm;
}

TOpenPathFrm* TDownLoadFrm::FolderChooser() {
    if (!OpenPathFrm)
        OpenPathFrm = NewForm<TOpenPathFrm>(this, this);
    return OpenPathFrm;
}

void TDownLoadFrm::ToolButton10Click(TObject*) {
    OptionsWindow()->ShowModal();
}

void TDownLoadFrm::About2Click(TObject*) {
    aboutform = NewForm<Taboutform>(this, this);
    aboutform->ShowModal();
}

void TDownLoadFrm::ips1Click(TObject*) {
    TipsForm = NewForm<TTipsForm>(this, this);
    TipsForm->ShowModal();
}

void TDownLoadFrm::ShowSignInWindow() {
    Form2 = NewForm<TForm2>(this, this);
    Form2->ShowModal();
}

} // namespace tarnwick
