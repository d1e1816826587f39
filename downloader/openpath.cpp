/*
 * Lets the user pick a folder in a shell tree and leaves the result in FChosenPath. Showing the
 * form starts the tree at the nearest existing part of the save folder, selections update the path
 * label, and OK copies the tree's path into FChosenPath before closing. New Folder creates a
 * folder below the current path and refreshes the tree.
 */
#include "downloader/openpath.h"

#include "downloader/downloadfrm.h"
#include "downloader/skinning.h"
#include "platform/core/paths.h"
#include "platform/core/sysutils.h"
#include "platform/vcl/dialogs.h"

#include <unistd.h>

namespace tarnwick {

using namespace vcl;
using namespace skin;

TOpenPathFrm* OpenPathFrm = nullptr;

// Drops trailing separators, then one path part at a time until a folder exists: with only
// "/home/a" present, "/home/a/x/y/" is tried as "/home/a/x/y", "/home/a/x" and "/home/a". An empty
// path, or a relative one with no existing part, gives "/".
std::string NearestExistingFolder(const std::string& Folder) {
    std::string folder = Folder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    while (!folder.empty() && !sys::DirectoryExists(folder)) {
        // A slash at position 0 means just the root is left; cutting there would give an empty
        // string, so the root is returned directly.
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return "/";
        folder.resize(slash);
    }
    return folder.empty() ? "/" : folder;
}

TOpenPathFrm::~TOpenPathFrm() {
    if (OpenPathFrm == this)
        OpenPathFrm = nullptr;
}

TOpenPathFrm::TOpenPathFrm(TComponent* AOwner, TDownLoadFrm* Main) : TForm(AOwner), FMain(Main) {
    SetCaption("Select path");
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientSize(355, 388);
    Font()->SetName("Tahoma");
    Font()->SetSize(8);

    kvoForm1 = new TkvoForm(this);
    kvoForm1->SetCaption("Select path");

    Label1 = new TLabel(this);
    Label1->SetParent(kvoForm1);
    Label1->SetBounds(12, 10, 80, 16);
    Label1->SetTransparent(true);
    Label1->SetCaption("Curernt Path:");
    L_CurerntFIlePath = new TLabel(this);
    L_CurerntFIlePath->SetParent(kvoForm1);
    L_CurerntFIlePath->SetAutoSize(false);
    L_CurerntFIlePath->SetBounds(92, 10, 250, 16);
    L_CurerntFIlePath->SetTransparent(true);
    L_CurerntFIlePath->SetCaption("......");

    OpenPath = new TShellTreeView(this);
    OpenPath->SetParent(kvoForm1);
    OpenPath->SetBounds(12, 32, 331, 300);
    OpenPath->SetObjectTypes({otFolders});
    OpenPath->SetRoot("rfDesktop");
    OpenPath->SetUseShellImages(true);
    OpenPath->SetAutoRefresh(true);
    OpenPath->SetRightClickSelect(true);
    OpenPath->SetShowRoot(false);
    OpenPath->OnClick = [this](TObject* S) { OpenPathClick(S); };
    // Shares the click handler, so that moving the selection by keyboard updates the label too.
    OpenPath->OnChange = [this](TObject* S, TTreeNode*) { OpenPathClick(S); };

    auto button = [this](const char* Caption, int X, TNotifyEvent OnClick) {
        auto* b = new TkvoButton(this);
        b->SetParent(kvoForm1);
        b->SetBounds(X, 344, 85, 28);
        b->SetCaption(Caption);
        b->OnClick = std::move(OnClick);
        return b;
    };
    Button1 = button("New Folder", 12, [this](TObject* S) { kvotempButton1Click(S); });
    B_SelectPath = button("OK", 167, [this](TObject* S) { kvotempB_SelectPathClick(S); });
    B_SelectPath->SetDefault(true);
    B_Cancel = button("Cancel", 258, [this](TObject* S) { kvotempB_CancelClick(S); });
    // Esc presses this button, as Enter presses OK.
    B_Cancel->SetCancel(true);

    ApplyLook(this, FromThemeFile, MainSkin(FMain));
    PlaceBelowTitle(kvoForm1, 355, 388);
    OnShow = [this](TObject* S) { FormShow(S); };
}

void TOpenPathFrm::FormShow(TObject*) {
    // A save folder that is gone opens the tree where the path still exists.
    OpenPath->SetPath(NearestExistingFolder(FMain->SaveFolder));
    L_CurerntFIlePath->SetCaption(OpenPath->Path());
    // Preset to the save folder itself, even if the tree had to open at a parent, so closing
    // without OK leaves the old setting as the result.
    FChosenPath = FMain->SaveFolder;
}

void TOpenPathFrm::OpenPathClick(TObject*) {
    // With no folder selected the label keeps the last path shown.
    if (OpenPath->SelectedFolder())
        L_CurerntFIlePath->SetCaption(OpenPath->Path());
}

void TOpenPathFrm::kvotempB_SelectPathClick(TObject*) {
    FChosenPath = OpenPath->Path();
    Close();
}

void TOpenPathFrm::kvotempB_CancelClick(TObject*) {
    // FChosenPath is left as FormShow set it.
    Close();
}

void TOpenPathFrm::kvotempButton1Click(TObject*) {
    // The separator is added only where it is lacking, so the root stays "/" and "/home/a" becomes
    // "/home/a/" before the name is appended.
    std::string base = OpenPath->Path();
    if (base.empty() || base.back() != '/')
        base += "/";
    // Happens before the question, so the process's current folder is the base even if the user
    // cancels the input.
    if (::chdir(base.c_str()) != 0) {
        // Nothing to create a folder in.
    }
    std::string name;
    if (!InputQuery("Create New Folder", "Please enter the folder name you want to create:", name))
        return;
    const std::string folder = base + name;
    // Creates missing parents as well, so a name like "a/b" makes both levels. The current folder
    // moves into the new one only if the creation succeeded.
    if (sys::ForceDirectories(folder) && ::chdir(folder.c_str()) != 0) {
        // The folder is there; the current folder stays where it was.
    }
    OpenPath->Refresh(OpenPath->Selected());
}

} // namespace tarnwick
