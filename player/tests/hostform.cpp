/*
 * Builds a form with a black panel and gives the panel's native window to the player when a file
 * is opened. The player's open event answers with the panel's client size, which becomes the
 * picture's size.
 */
#include "player/tests/hostform.h"

namespace playertest {

THostForm::THostForm(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    SetCaption("Player host");
    SetPosition(vcl::poDesigned);
    SetBounds(40, 40, 400, 320);
    // Leaves an even margin of 20 round the panel: 20 + 320 + 20 = 360 and 20 + 240 + 20 = 280.
    SetClientSize(360, 280);
    // Unlike any colour of the test pictures.
    SetColor(vcl::TColor(0x784C2C));

    PanelMenu = new vcl::TPopupMenu(this);
    SnapshotItem = new vcl::TMenuItem(this);
    SnapshotItem->SetCaption("Snapshot");
    PanelMenu->Items()->Add(SnapshotItem);

    VideoPanel = new vcl::TPanel(this);
    VideoPanel->SetParent(this);
    VideoPanel->SetBevelOuter(vcl::bvNone);
    VideoPanel->SetColor(vcl::clBlack);
    VideoPanel->SetBounds(20, 20, 320, 240);
    VideoPanel->SetPopupMenu(PanelMenu);

    Player = new corvella::TFFPlayer(this);
    Player->OnFileOpen = [this](vcl::TObject*, int64_t, int, int, int& AScreenWidth,
                                int& AScreenHeight) {
        AScreenWidth = VideoPanel->ClientWidth();
        AScreenHeight = VideoPanel->ClientHeight();
    };
}

bool THostForm::Play(const std::string& AFileName) {
    return Player->Open(AFileName, VideoPanel->Handle());
}

} // namespace playertest
