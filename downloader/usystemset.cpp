/*
 * Edits the program's settings and previews the drop window's opacity while doing so. FormShow
 * fills the controls from the settings file and FMain's settings, and remembers the opacity to go
 * back to. The handlers then change only the preview and the controls, apart from the autostart
 * box, which acts on the registry directly. OK copies the controls to the file, to FMain and to
 * the remembered opacity; Cancel copies nothing. Both end in Close, where FormCloseQuery applies
 * the remembered opacity, so OK must update it before closing.
 */
#include "downloader/usystemset.h"

#include "downloader/downloadfrm.h"
#include "downloader/newurllink.h"
#include "downloader/openpath.h"
#include "downloader/settings.h"
#include "downloader/skinning.h"
#include "downloader/unit1.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/core/sysutils.h"
#include "platform/win/input.h"
#include "platform/win/metrics.h"

#include <algorithm>

namespace tarnwick {

using namespace vcl;
using namespace skin;

TSystemSetFrm* SystemSetFrm = nullptr;

// The division rounds down: 130 gives 13000 / 255 = 50, shown as 50%, and only 255 itself reaches
// 100%.
std::string AlphaPercent(int Position) {
    return sys::IntToStr(Position * 100 / 255) + "%";
}

TSystemSetFrm::~TSystemSetFrm() {
    if (SystemSetFrm == this)
        SystemSetFrm = nullptr;
}

// Only builds and wires the controls; their values come from FormShow at each showing, so a
// setting added here needs a line there and one in the OK handler. The numbers given to
// PlaceBelowTitle repeat the client size above and have to change with it.
TSystemSetFrm::TSystemSetFrm(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("Options");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(420, 385);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("Options");

    PageControl1 = new TkvoPageControl(this);
    PageControl1->SetParent(kvoForm1);
    PageControl1->SetBounds(8, 8, 404, 330);
    TabSheet1 = new TkvoTabSheet(this);
    TabSheet1->SetCaption("General");
    TabSheet1->SetPageControl(PageControl1);
    PageControl1->SetActivePage(TabSheet1);

    auto check = [this](const char* Caption, int Y) {
        auto* c = new TkvoCheckBox(this);
        c->SetParent(TabSheet1);
        c->SetLeft(12);
        c->SetTop(Y);
        c->SetCaption(Caption);
        return c;
    };
    auto label = [this](const char* Caption, int X, int Y, int W) {
        auto* l = new TLabel(this);
        l->SetParent(TabSheet1);
        l->SetBounds(X, Y, W, 16);
        l->SetTransparent(true);
        l->SetCaption(Caption);
        return l;
    };
    cbox3 = check("Running in background while start", 12);
    CheckBox2 = check("Display the Drag Zone on screen", 36);
    CheckBox2->OnClick = [this](TObject* S) { kvotempCheckBox2Click(S); };
    Label2 = label("Alpha blend value:", 30, 64, 100);
    TrackBar1 = new TkvoTrackBar(this);
    TrackBar1->SetParent(TabSheet1);
    TrackBar1->SetBounds(132, 58, 200, 28);
    TrackBar1->SetMin(0);
    TrackBar1->SetMax(255);
    TrackBar1->SetPageSize(2);
    TrackBar1->SetLineSize(1);
    TrackBar1->SetFrequency(0);
    TrackBar1->OnChange = [this](TObject* S) { kvotempTrackBar1Change(S); };
    Label3 = label("100%", 340, 64, 50);
    CheckBox3 = check("Monitor URL from the system clipboard", 94);
    CheckBox4 = check("Silent mode (download automatically)", 118);
    Label4 = label("Default path to save:", 12, 148, 120);
    Edit1 = new TkvoEdit(this);
    Edit1->SetParent(TabSheet1);
    Edit1->SetBounds(12, 166, 290, 21);
    Button1 = new TkvoButton(this);
    Button1->SetParent(TabSheet1);
    Button1->SetBounds(308, 165, 75, 23);
    Button1->SetCaption("Change");
    Button1->OnClick = [this](TObject* S) { kvotempButton1Click(S); };
    Label5 = label("Video type save as:", 12, 200, 120);
    ComboBox2 = new TkvoComboBox(this);
    ComboBox2->SetParent(TabSheet1);
    ComboBox2->SetBounds(132, 196, 251, 21);
    ComboBox2->SetStyle(csDropDownList);
    // The position in this list is what gets stored as SType, so the order of the texts carries
    // meaning: moving one changes what a saved setting selects.
    for (const std::string& text : OutputTypeFilterTexts())
        ComboBox2->Items()->Add(text);
    Label6 = label("Maximum download threads count", 12, 234, 200);
    kvoSpinEdit1 = new TkvoSpinEdit(this);
    kvoSpinEdit1->SetParent(TabSheet1);
    kvoSpinEdit1->SetBounds(220, 230, 50, 21);
    // These limits do more than steer the arrows: Clamped reads them back when OK is pressed, so
    // they also bound what is saved.
    kvoSpinEdit1->SetMinValue(1);
    kvoSpinEdit1->SetMaxValue(4);
    kvoSpinEdit1->SetMaxLength(1);
    Label7 = label("Maximum auto resume times", 12, 264, 200);
    kvoSpinEdit2 = new TkvoSpinEdit(this);
    kvoSpinEdit2->SetParent(TabSheet1);
    kvoSpinEdit2->SetBounds(220, 260, 50, 21);
    kvoSpinEdit2->SetMinValue(0);
    kvoSpinEdit2->SetMaxValue(10);
    kvoSpinEdit2->SetMaxLength(2);
    CheckBox1 = check("Launch with Windows startup", 290);
    CheckBox1->SetVisible(false);
    CheckBox1->OnClick = [this](TObject* S) { kvotempCheckBox1Click(S); };

    B_SaveConfig = new TkvoButton(this);
    B_SaveConfig->SetParent(kvoForm1);
    B_SaveConfig->SetBounds(232, 348, 86, 28);
    B_SaveConfig->SetCaption("OK");
    B_SaveConfig->SetDefault(true);
    B_SaveConfig->OnClick = [this](TObject* S) { kvotempB_SaveConfigClick(S); };
    B_Cancel = new TkvoButton(this);
    B_Cancel->SetParent(kvoForm1);
    B_Cancel->SetBounds(326, 348, 86, 28);
    B_Cancel->SetCaption("Cancel");
    B_Cancel->SetCancel(true);
    B_Cancel->OnClick = [this](TObject* S) { kvotempB_CancelClick(S); };

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 420, 385);
    OnShow = [this](TObject* S) { FormShow(S); };
    OnCloseQuery = [this](TObject* S, bool& CanClose) { FormCloseQuery(S, CanClose); };
}

// Runs at every showing, so edits left over from a cancelled one are overwritten. The drop
// window's two values are read from the file, with visible and 130 as defaults; the rest comes
// from FMain. FLoaded stays false until the end, so that setting CheckBox2 here cannot change the
// drop window's opacity through its click handler.
void TSystemSetFrm::FormShow(TObject*) {
    FLoaded = false;
    {
        TIniFile ini(FMain->WorkFolder + SettingsFileName);
        CheckBox2->SetChecked(ini.ReadBool(SettingsSection, "SIcon", true));
        TrackBar1->SetPosition(ini.ReadInteger(SettingsSection, "SIint", 130));
    }
    const TSettings& s = FMain->Settings;
    CheckBox3->SetChecked(s.Rip);
    ComboBox2->SetItemIndex(s.SType);
    kvoSpinEdit1->SetValue(s.Threads);
    kvoSpinEdit2->SetValue(s.Resumes);
    Edit1->SetText(FMain->SaveFolder);
    CheckBox4->SetChecked(s.Silent);
    cbox3->SetChecked(s.Mini);
    // Taken after the controls are filled: this is the state a cancelled dialog goes back to.
    FSavedAlpha = TrackBar1->Position();
    FSavedVisible = CheckBox2->Checked();
    TrackBar1->SetEnabled(CheckBox2->Checked());
    // Set directly, because the slider's change handler ignores a position set by code while no
    // mouse button is down.
    Label3->SetCaption(AlphaPercent(TrackBar1->Position()));
    // The box follows the entry without its click handler: showing the dialog must neither
    // write nor delete an entry.
    const auto onClick = std::move(CheckBox1->OnClick);
    // A moved-from function is left in an unspecified state, so it is emptied explicitly before
    // the box is changed.
    CheckBox1->OnClick = nullptr;
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Opened without creating the key; if that fails, nothing is read and the box is clear.
        // The entry must equal this program's full path, so one that points to another copy also
        // shows as clear.
        const bool open = reg.OpenKey(RunKey, false);
        CheckBox1->SetChecked(open &&
                              reg.ReadString(AutostartValueName) == sys::GetProgramFileName());
    }
    CheckBox1->OnClick = onClick;
    FLoaded = true;
}

void TSystemSetFrm::SetDropAlpha(int Alpha) {
    if (Form1)
        Form1->SetAlpha(Alpha);
}

void TSystemSetFrm::kvotempTrackBar1Change(TObject*) {
    // Only a drag with the primary button previews; keys and code change nothing here.
    const int primary =
        win::GetSystemMetrics(win::SM_SWAPBUTTON) ? win::VK_RBUTTON : win::VK_LBUTTON;
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is
    // the right. The 0x8000 bit means that the button is down at this moment.
    if (!(win::GetAsyncKeyState(primary) & 0x8000))
        return;
    SetDropAlpha(TrackBar1->Position());
    Label3->SetCaption(AlphaPercent(TrackBar1->Position()));
}

void TSystemSetFrm::kvotempCheckBox2Click(TObject*) {
    // Ignores the change that FormShow makes while filling the box; only later clicks preview.
    if (!FLoaded)
        return;
    if (CheckBox2->Checked()) {
        SetDropAlpha(TrackBar1->Position());
        TrackBar1->SetEnabled(true);
    } else {
        // Hiding is done by opacity 0, not by closing the drop window; the slider keeps its
        // position, so ticking the box again brings the same opacity back.
        SetDropAlpha(0);
        TrackBar1->SetEnabled(false);
    }
}

void TSystemSetFrm::kvotempButton1Click(TObject*) {
    // The result of ShowModal is not looked at, so ChosenPath is taken however the chooser was
    // closed. Only the edit changes here; FMain's save folder follows on OK.
    TOpenPathFrm* chooser = FMain->FolderChooser();
    chooser->ShowModal();
    Edit1->SetText(chooser->ChosenPath());
}

// Takes effect on the click itself, without waiting for OK. Unlike the check in FormShow, this
// creates the Run key if it is not there.
void TSystemSetFrm::kvotempCheckBox1Click(TObject*) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    reg.OpenKey(RunKey, true);
    if (CheckBox1->Checked())
        reg.WriteString(AutostartValueName, sys::GetProgramFileName());
    else
        reg.DeleteValue(AutostartValueName);
}

// Typed text can lie outside the limits even when its length is allowed: 9 threads becomes 4, 0
// threads becomes 1, and 99 resumes becomes 10.
int TSystemSetFrm::Clamped(TkvoSpinEdit* Edit) {
    return std::clamp(Edit->Value(), Edit->MinValue(), Edit->MaxValue());
}

void TSystemSetFrm::kvotempB_SaveConfigClick(TObject*) {
    // These two replace the state remembered by FormShow, so that the Close below keeps the new
    // opacity and does not restore the old one.
    FSavedVisible = CheckBox2->Checked();
    FSavedAlpha = TrackBar1->Position();
    TSettings& s = FMain->Settings;
    const int threads = Clamped(kvoSpinEdit1);
    const int resumes = Clamped(kvoSpinEdit2);
    {
        TIniFile ini(FMain->WorkFolder + SettingsFileName);
        ini.WriteString(SettingsSection, "Path", Edit1->Text());
        // The folder is held in three places, the file, SaveFolder and the settings' Path, and
        // they have to stay equal: FormShow reads SaveFolder only.
        FMain->SaveFolder = Edit1->Text();
        s.Path = Edit1->Text();
        // An index of -1, when nothing is selected, is stored as 0. The upper limit of 10 allows
        // eleven types and has to follow the list if that grows.
        s.SType = std::clamp(ComboBox2->ItemIndex(), 0, 10);
        s.Threads = threads;
        s.Resumes = resumes;
        ini.WriteInteger(SettingsSection, "Resumes", resumes);
        ini.WriteInteger(SettingsSection, "Threads", threads);
        ini.WriteInteger(SettingsSection, "SType", s.SType);
        ini.WriteBool(SettingsSection, "Mini", cbox3->Checked());
        ini.WriteBool(SettingsSection, "SIcon", CheckBox2->Checked());
        ini.WriteInteger(SettingsSection, "SIint", TrackBar1->Position());
        ini.WriteBool(SettingsSection, "Rip", CheckBox3->Checked());
        ini.WriteBool(SettingsSection, "Silent", CheckBox4->Checked());
    }
    s.Silent = CheckBox4->Checked();
    s.Rip = CheckBox3->Checked();
    s.Mini = cbox3->Checked();
    FMain->Timer5->SetEnabled(true);
    Close();
}

void TSystemSetFrm::kvotempB_CancelClick(TObject*) {
    Close();
}

// Never refuses to close. It runs for OK, Cancel and the close box alike, and the remembered pair
// alone decides the result: hidden gives 0, visible gives the remembered opacity.
void TSystemSetFrm::FormCloseQuery(TObject*, bool& CanClose) {
    CanClose = true;
    SetDropAlpha(FSavedVisible ? FSavedAlpha : 0);
}

} // namespace tarnwick
