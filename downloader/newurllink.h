#pragma once
// The add dialog: the user gives the address of one watch page. The address decides between a
// single video, which gets a target from the save dialog (or none in silent mode) and becomes a
// task of the main window, and a list page (search, playlist, channel).
//
// At most one add dialog exists: NewDownLoadFrm refers to the open one and is cleared when it
// closes (every close frees it).
#include "platform/controls/stdctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "skin/kvobutton.h"
#include "skin/kvoedit.h"
#include "skin/kvoform.h"

#include <string>
#include <vector>

namespace tarnwick {

class TDownLoadFrm;
class TMOleDragDrop;

// The site's domain name as the address test looks for it in the upper-cased address.
inline constexpr const char* SiteDomain = "YOUTUBE.COM";
// The domain may begin at this character of the trimmed address at the latest: after
// "http://www." but not after "https://www.".
constexpr int SiteDomainLastPos = 12;

// The save dialog's filters, one per output type, in the order of the type index.
inline constexpr const char* OutputTypeFilter =
    "*.flv - Original Type|*.flv|*.mp4 - Original Type|*.mp4|"
    "*.flv(HQ) - Original Type(High-Quality)|*.flv|*.mp4(HQ) - Original Type(High-Quality)|*.mp4|"
    "*.mp3 - MP3 Music File [Audio Only]|*.mp3|*.wmv - WMV/Zune/PocketPC|*.wmv|"
    "*.mov - QuickTime/iPod/iPhone|*.mov|*.mp4 - PSP/MP4 Player|*.mp4|*.3gp - Cell Phone|*.3gp|"
    "*.avi - Windows Media Player AVI|*.avi|*.swf - Flash Movie|*.swf";

// The filters' texts, in type order (what the type lists of the other windows offer).
std::vector<std::string> OutputTypeFilterTexts();

// The save dialog's offered name that asks for a name from the video's title.
inline constexpr const char* AutomaticName = "Renaming automatically";

// What an address names.
enum TAddressKind { akInvalid, akListPage, akSingleVideo };
// Trimmed and upper-cased: the domain from character 1 to 12 is an address of the site; with
// "V=" anywhere it names one video, without it a list page.
TAddressKind AddressKind(const std::string& Address);

class TNewDownLoadFrm : public vcl::TForm {
public:
    // The main window owns the dialog; its tasks, settings and folders are the ones used.
    explicit TNewDownLoadFrm(TDownLoadFrm* AOwner);
    ~TNewDownLoadFrm() override;

    // Components.
    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    skin::TkvoEdit* E_FileUrlLink = nullptr;
    skin::TkvoButton* kvoButton1 = nullptr;   // Paste
    skin::TkvoButton* SpeedButton1 = nullptr; // Download (the default button)
    skin::TkvoButton* SpeedButton2 = nullptr; // Cancel
    // Hidden: the save folder while the dialog is open, the task's target at the hand-over.
    skin::TkvoEdit* Edit1 = nullptr;
    vcl::TSaveDialog* SaveDialog1 = nullptr;
    TMOleDragDrop* MOleDragDrop1 = nullptr;

    // Handlers.
    void FormShow(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void kvotempE_FileUrlLinkChange(vcl::TObject* Sender);
    void kvoButton1Click(vcl::TObject* Sender);
    void MOleDragDrop1URLDrop(vcl::TObject* Sender, const std::string& aText);
    void SpeedButton1Click(vcl::TObject* Sender);
    void SpeedButton2Click(vcl::TObject* Sender);

private:
    // The buttons' pictures, drawn here.
    void CreateGlyphs();
    // A list page goes to the parser window, shown modally; the dialog closes after it.
    void DownloadListPage();
    void DownloadSingleVideo();
    // The main window makes the task from the address and the target field, then the dialog
    // closes.
    void HandOver();

    TDownLoadFrm* FMain;
};

// The open add dialog, or null.
extern TNewDownLoadFrm* NewDownLoadFrm;

// Opens the add dialog, or, when one is open already, puts that one into the topmost band. A
// modal opening returns when the dialog has closed; a modeless one fills in the address first.
void OpenNewDownLoadFrm(TDownLoadFrm* Main, bool Modal, const std::string& Address = "");

} // namespace tarnwick
