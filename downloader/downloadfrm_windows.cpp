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
#include "platform/win/metrics.h"
#include "skin/kvomgr.h"

#include <algorithm>
#include <cstdint>

namespace tarnwick {

using namespace vcl;

void TDownLoadFrm::CreateSkin() {
    kvoBuiltInFileTheme1 = new skin::TkvoBuiltInFileTheme(this);
    TResourceStream data("SkinData", rkData);
    kvoBuiltInFileTheme1->ReadSkinData(&data);
}

namespace {

// A place saved on a screen that is gone now (or written by hand) would leave the window where
// no one can reach it: off every screen, it comes back onto the nearest work area.
TPoint OnAScreen(int Left, int Top, int Width, int Height) {
    auto end = [](int From, int Size) {
        return static_cast<int>(std::min<int64_t>(int64_t{From} + Size, INT32_MAX));
    };
    const win::RECT place{Left, Top, end(Left, Width), end(Top, Height)};
    if (win::MonitorFromRect(&place, win::MONITOR_DEFAULTTONULL))
        return TPoint{Left, Top};
    win::MONITORINFO info;
    if (!win::GetMonitorInfo(win::MonitorFromRect(&place, win::MONITOR_DEFAULTTONEAREST), &info))
        return TPoint{Left, Top};
    const win::RECT& work = info.rcWork;
    return TPoint{std::clamp(Left, work.left, std::max(work.left, work.right - Width)),
                  std::clamp(Top, work.top, std::max(work.top, work.bottom - Height))};
}

} // namespace

void TDownLoadFrm::CreateDropWindow() {
    Form1 = NewForm<TForm1>(nullptr, this);
    const TPoint at = OnAScreen(Settings.Left, Settings.Top, Form1->Width(), Form1->Height());
    Form1->SetLeft(at.X);
    Form1->SetTop(at.Y);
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
