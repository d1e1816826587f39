#pragma once
// The folder chooser: the folder tree, a line with the folder under the cursor, and New Folder.
// It is made once at start and shown modally; after it closes the caller reads ChosenPath, which
// Cancel leaves at the save folder.
#include "platform/controls/shellctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/vcl/forms.h"
#include "skin/kvobutton.h"
#include "skin/kvoform.h"

#include <string>

namespace tarnwick {

class TDownLoadFrm;

// The folder itself when it exists, else the nearest existing folder above it ("/" at last).
std::string NearestExistingFolder(const std::string& Folder);

class TOpenPathFrm : public vcl::TForm {
public:
    TOpenPathFrm(vcl::TComponent* AOwner, TDownLoadFrm* Main);
    ~TOpenPathFrm() override;

    skin::TkvoForm* kvoForm1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* L_CurerntFIlePath = nullptr;
    vcl::TShellTreeView* OpenPath = nullptr;
    skin::TkvoButton* Button1 = nullptr; // New Folder
    skin::TkvoButton* B_SelectPath = nullptr;
    skin::TkvoButton* B_Cancel = nullptr;

    void FormShow(vcl::TObject* Sender);
    void OpenPathClick(vcl::TObject* Sender);
    void kvotempB_SelectPathClick(vcl::TObject* Sender);
    void kvotempB_CancelClick(vcl::TObject* Sender);
    void kvotempButton1Click(vcl::TObject* Sender);

    const std::string& ChosenPath() const { return FChosenPath; }

private:
    TDownLoadFrm* FMain;
    std::string FChosenPath;
};

// The folder chooser made at start, or null.
extern TOpenPathFrm* OpenPathFrm;

} // namespace tarnwick
