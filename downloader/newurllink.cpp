/*
 * Turns one address into work for the main window. Typing, pasting or dropping fills the address
 * field, whose change handler reports the verdict of AddressKind in the label; the Download click
 * judges the text again and branches. A list page opens the parser window modally, while a single
 * video goes to the main window at once in silent mode, or else through the save dialog and the
 * checks for an equal task or file. Edit1 links these steps: FormShow puts the save folder in it,
 * and DownloadSingleVideo replaces that with the target just before HandOver reads it.
 */
#include "downloader/newurllink.h"

#include "downloader/moledragdrop.h"

#include "downloader/bdownlist.h"

#include "downloader/downloadfrm.h"
#include "downloader/settings.h"
#include "downloader/skinning.h"
#include "downloader/tasks.h"
#include "platform/core/inifiles.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/win/clipboard.h"
#include "platform/win/windowpos.h"
#include "skin/kvopublic.h"

#include <array>
#include <string_view>

namespace tarnwick {

using namespace vcl;

TNewDownLoadFrm* NewDownLoadFrm = nullptr;

namespace {

// Names with one of these extensions are taken as chosen, even when the chosen type has another.
constexpr std::array<std::string_view, 8> KnownExtensions = {".flv", ".mp3", ".wmv", ".mov",
                                                             ".mp4", ".3gp", ".avi", ".swf"};

// Compares in lower case with the dot included, so ".MP4" matches and "mp4" or an empty extension
// does not. The entries of the table must therefore stay lower-case and dotted.
bool IsKnownExtension(const std::string& Ext) {
    const std::string lower = sys::LowerCase(Ext);
    for (std::string_view e : KnownExtensions)
        if (lower == e)
            return true;
    return false;
}

// The folder of a chosen file without its trailing separator (the root keeps it).
std::string FolderOf(const std::string& FileName) {
    std::string folder = sys::ExtractFilePath(FileName);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::vector<std::string> OutputTypeFilterTexts() {
    std::vector<std::string> texts;
    std::string_view rest = OutputTypeFilter;
    for (bool text = true; !rest.empty(); text = !text) {
        const size_t bar = rest.find('|');
        if (text)
            texts.emplace_back(rest.substr(0, bar));
        // The last pattern has no bar after it; emptying the rest there ends the loop, and it also
        // keeps npos + 1 from wrapping to 0 and starting over.
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    return texts;
}

TAddressKind AddressKind(const std::string& Address) {
    const std::string text = sys::UpperCase(sys::Trim(Address));
    const int p = sys::Pos(SiteDomain, text);
    if (p < 1 || p > SiteDomainLastPos)
        return akInvalid;
    return sys::Pos("V=", text) > 0 ? akSingleVideo : akListPage;
}

TNewDownLoadFrm::TNewDownLoadFrm(TDownLoadFrm* AOwner) : TForm(AOwner), FMain(AOwner) {
    SetCaption("Get new video from Youtube");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(505, 142);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new skin::TkvoForm(this);
    kvoForm1->SetCaption("Get new video from Youtube");

    Label2 = new TLabel(this);
    Label2->SetParent(kvoForm1);
    Label2->SetAutoSize(false);
    Label2->SetAlignment(taCenter);
    Label2->SetTransparent(true);
    Label2->SetBounds(8, 14, 489, 16);
    Label2->Font()->SetStyle({fsBold});
    // The doubled ampersand shows as one, since a single one would mark an accelerator key. This
    // hint stays until the change handler first replaces it with a verdict on the address.
    Label2->SetCaption("Copy && Paste Youtube video URL below");

    E_FileUrlLink = new skin::TkvoEdit(this);
    E_FileUrlLink->SetParent(kvoForm1);
    E_FileUrlLink->SetBounds(8, 40, 455, 21);
    E_FileUrlLink->SetTabOrder(0);
    E_FileUrlLink->OnChange = [this](TObject* Sender) { kvotempE_FileUrlLinkChange(Sender); };

    kvoButton1 = new skin::TkvoButton(this);
    kvoButton1->SetParent(kvoForm1);
    kvoButton1->SetBounds(469, 39, 28, 23);
    kvoButton1->SetHint("Paste");
    kvoButton1->SetShowHint(true);
    kvoButton1->OnClick = [this](TObject* Sender) { kvoButton1Click(Sender); };

    SpeedButton1 = new skin::TkvoButton(this);
    SpeedButton1->SetParent(kvoForm1);
    SpeedButton1->SetBounds(296, 100, 97, 30);
    SpeedButton1->SetCaption("Download");
    SpeedButton1->SetDefault(true);
    SpeedButton1->OnClick = [this](TObject* Sender) { SpeedButton1Click(Sender); };

    SpeedButton2 = new skin::TkvoButton(this);
    SpeedButton2->SetParent(kvoForm1);
    SpeedButton2->SetBounds(400, 100, 97, 30);
    SpeedButton2->SetCaption(" Cancel");
    SpeedButton2->OnClick = [this](TObject* Sender) { SpeedButton2Click(Sender); };

    Edit1 = new skin::TkvoEdit(this);
    Edit1->SetParent(kvoForm1);
    Edit1->SetBounds(8, 104, 121, 21);
    Edit1->SetVisible(false);

    CreateGlyphs();
    ApplyLook(this, skin::FromThemeFile, MainSkin(FMain));
    // The Paste button keeps a look of its own.
    kvoButton1->SetUIStyle(skin::WinXP);
    // The size repeats the client size set at the top of the constructor; change both together.
    PlaceBelowTitle(kvoForm1, 505, 142);

    SaveDialog1 = new TSaveDialog(this);

    MOleDragDrop1 = new TMOleDragDrop(this);
    MOleDragDrop1->OnURLDrop = [this](TObject* Sender, const std::string& aText) {
        MOleDragDrop1URLDrop(Sender, aText);
    };

    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
}

// Needs the three buttons to exist already, so the constructor calls it after creating them.
void TNewDownLoadFrm::CreateGlyphs() {
    // Two images side by side, normal and disabled: a clipboard, a down arrow, a cross.
    auto glyph = [](int Kind) {
        auto* g = new TBitmap(32, 16);
        g->SetPixelFormat(pf24bit);
        TCanvas* c = g->Canvas();
        c->Brush()->SetColor(clFuchsia);
        c->FillRect(Rect(0, 0, 32, 16));
        for (int half = 0; half < 2; ++half) {
            // The first half covers x 0 to 15 and the second 16 to 31. Shapes are drawn relative
            // to x, so both halves get the same picture and differ in ink alone.
            const int x = half * 16;
            const TColor ink = half        ? clGray
                               : Kind == 0 ? skin::MakeColor(90, 70, 40)
                               : Kind == 1 ? skin::MakeColor(30, 140, 60)
                                           : skin::MakeColor(200, 50, 40);
            c->Pen()->SetColor(ink);
            c->Brush()->SetColor(ink);
            if (Kind == 0) {
                c->FillRect(Rect(x + 3, 3, x + 13, 15));
                c->Brush()->SetColor(clWhite);
                c->FillRect(Rect(x + 5, 5, x + 11, 13));
                // Back to the ink after the white sheet, or the clip on top of the board would
                // come out white.
                c->Brush()->SetColor(ink);
                c->FillRect(Rect(x + 6, 1, x + 10, 4));
            } else if (Kind == 1) {
                c->FillRect(Rect(x + 6, 1, x + 10, 8));
                const TPoint arrow[] = {{x + 2, 7}, {x + 13, 7}, {x + 8, 13}, {x + 7, 13}};
                c->Polygon(arrow);
                c->FillRect(Rect(x + 2, 13, x + 14, 15));
            } else {
                c->Pen()->SetWidth(3);
                c->MoveTo(x + 3, 3);
                c->LineTo(x + 12, 12);
                c->MoveTo(x + 12, 3);
                c->LineTo(x + 3, 12);
            }
        }
        return std::unique_ptr<TBitmap>(g);
    };
    // Each bitmap is owned by a temporary that ends with its statement; code that needs the
    // picture longer has to keep the unique_ptr.
    kvoButton1->SetGlyph(glyph(0).get());
    SpeedButton1->SetGlyph(glyph(1).get());
    SpeedButton2->SetGlyph(glyph(2).get());
}

TNewDownLoadFrm::~TNewDownLoadFrm() {
    // Freed without a close (with its owner): the reference must not outlive it.
    if (NewDownLoadFrm == this)
        NewDownLoadFrm = nullptr;
}

// Runs before the user can press Download, so the save dialog finds its starting folder in Edit1.
void TNewDownLoadFrm::FormShow(TObject*) {
    Edit1->SetText(FMain->SaveFolder);
    // Addresses dropped anywhere on the dialog land in the address field.
    MOleDragDrop1->SetDropControl(kvoForm1);
}

void TNewDownLoadFrm::FormClose(TObject*, TCloseAction& Action) {
    Action = caFree;
    // Cleared at the close rather than left to the destructor, so that a new dialog can be opened
    // even if this one has not been destroyed yet. The comparison in both places keeps an old
    // dialog from clearing a reference to a newer one.
    if (NewDownLoadFrm == this)
        NewDownLoadFrm = nullptr;
}

// Only informs: the Download button stays enabled for an invalid address, and its click handler
// makes the decision. List pages and single videos get the same message.
void TNewDownLoadFrm::kvotempE_FileUrlLinkChange(TObject*) {
    if (AddressKind(E_FileUrlLink->Text()) != akInvalid) {
        Label2->Font()->SetColor(clWindowText);
        Label2->SetCaption("Video URL is available");
    } else {
        Label2->Font()->SetColor(clRed);
        Label2->SetCaption("Invalid video URL");
    }
}

void TNewDownLoadFrm::kvoButton1Click(TObject*) {
    // Starts out empty, so a clipboard read that writes nothing clears the address field.
    std::string text;
    win::GetClipboardText(&text);
    E_FileUrlLink->SetText(text);
}

void TNewDownLoadFrm::MOleDragDrop1URLDrop(TObject*, const std::string& aText) {
    E_FileUrlLink->SetText(aText);
}

void TNewDownLoadFrm::SpeedButton2Click(TObject*) {
    Close();
}

void TNewDownLoadFrm::SpeedButton1Click(TObject*) {
    // An invalid address leaves the dialog open with its text, ready to be corrected.
    switch (AddressKind(E_FileUrlLink->Text())) {
    case akInvalid:
        vcl::MessageBox(Handle(), "Invalid Youtube video URL!", "Warning",
                        win::MB_OK | win::MB_ICONINFORMATION);
        break;
    case akListPage:
        DownloadListPage();
        break;
    case akSingleVideo:
        DownloadSingleVideo();
        break;
    }
}

void TNewDownLoadFrm::DownloadListPage() {
    FMain->ClipboardPaused = true;
    // Fully transparent instead of hidden or closed: this dialog is passed to the parser window as
    // its first argument and has to live until ShowModal returns.
    SetAlphaBlend(true);
    SetAlphaBlendValue(0);
    BDownListForm = NewForm<TBDownListForm>(this, FMain);
    BDownListForm->ShowModal();
    Close();
}

void TNewDownLoadFrm::DownloadSingleVideo() {
    // The target field holds the save folder here, never a target: a folder whose name ends in a
    // media extension still goes through the save dialog (or the silent add) like any other.
    if (FMain->Settings.Silent) {
        // The address has to be in place before the main window's handler is called, as that call
        // carries no address itself.
        FMain->PendingSilentURL = E_FileUrlLink->Text();
        FMain->kvotempButton2Click(this);
        Close();
        return;
    }

    SaveDialog1->SetFilter(OutputTypeFilter);
    // The type index counts from 0 and the filter index from 1: type 4, the MP3 filter, is filter
    // 5. The way back below subtracts 1 again.
    SaveDialog1->SetFilterIndex(FMain->Settings.Type + 1);
    SaveDialog1->SetInitialDir(Edit1->Text());
    SaveDialog1->SetFileName(AutomaticName);
    // The save dialog must not open behind the dialog.
    win::SetWindowPos(Handle(), win::HWND_NOTOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
    if (!SaveDialog1->Execute())
        return;

    const int k = SaveDialog1->FilterIndex();
    const TOutputType* type = OutputTypeByIndex(k - 1);
    if (!type)
        return;
    const std::string chosen = SaveDialog1->FileName();
    const std::string ext(type->Ext);
    FMain->CurrentTypeName = std::string(type->Name);
    {
        // The choice is stored before the checks below, so type and folder are remembered even
        // when the user then declines to overwrite a file.
        TIniFile ini(FMain->WorkFolder + SettingsFileName);
        ini.WriteInteger(SettingsSection, "Type", k - 1);
        ini.WriteString(SettingsSection, "Path2", FolderOf(chosen));
    }
    FMain->Settings.Type = k - 1;

    // Holds only for the offered name left exactly as it was; an edited name is taken as a real
    // file name.
    if (sys::ExtractFileName(chosen) == AutomaticName) {
        // The name comes from the video's title, in this folder.
        Edit1->SetText("{" + FolderOf(chosen) + ext);
        HandOver();
        return;
    }

    // With the MP3 type chosen and ".mp3" as its extension, "clip.avi" stays as it is, while
    // "clip.v2" becomes "clip.v2.mp3" because ".v2" is not in the table.
    const std::string target =
        IsKnownExtension(sys::ExtractFileExt(chosen)) ? chosen : chosen + ext;
    TListItems* tasks = FMain->L_OnDownFileList->Items();
    for (int i = 0; i < tasks->Count(); ++i) {
        // An exact, case-sensitive comparison with the target of each task in the list. A match
        // returns with the dialog still open, so another name can be chosen.
        if (TDownLoadFrm::Field(tasks->Item(i), tfTarget) == target) {
            ShowMessage("The file " + target + " exists in the download list!");
            return;
        }
    }
    if (sys::FileExists(target)) {
        const std::string question = "The file " + target + " exists! Do you want to rewrite it?";
        if (vcl::MessageBox(Handle(), question.c_str(), "Tarnwick", MB_YESNO) != IDYES)
            return;
    }
    // Written after the last check that can return early; until then Edit1 still holds the save
    // folder, which a further attempt uses as its starting folder.
    Edit1->SetText(target);
    HandOver();
}

// Edit1 must hold the target by now, either a full path or the brace form.
void TNewDownLoadFrm::HandOver() {
    FMain->AddFromDialog(E_FileUrlLink->Text(), Edit1->Text());
    Close();
}

void OpenNewDownLoadFrm(TDownLoadFrm* Main, bool Modal, const std::string& Address) {
    // With a dialog already open, both Modal and Address are ignored and the text in its field is
    // kept. DownloadSingleVideo takes the window out of the topmost band again before it shows the
    // save dialog.
    if (NewDownLoadFrm) {
        win::SetWindowPos(NewDownLoadFrm->Handle(), win::HWND_TOPMOST, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE);
        return;
    }
    NewDownLoadFrm = NewForm<TNewDownLoadFrm>(Main);
    if (Modal) {
        // FormClose has cleared the global by the time this returns, so it must not be used
        // afterwards.
        NewDownLoadFrm->ShowModal();
    } else {
        NewDownLoadFrm->E_FileUrlLink->SetText(Address);
        NewDownLoadFrm->Show();
    }
}

} // namespace tarnwick
