#pragma once
// A window of the class library that hosts the player, for the tests and for looking at the
// engine: a panel whose native window SDL draws into, with a pop-up menu of its own.
#include "platform/controls/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "player/ffplay.h"

namespace playertest {

class THostForm : public vcl::TForm {
public:
    explicit THostForm(vcl::TComponent* AOwner);

    vcl::TPanel* VideoPanel;
    vcl::TPopupMenu* PanelMenu;
    vcl::TMenuItem* SnapshotItem;
    corvella::TFFPlayer* Player;
    // Opens the file into the panel; the picture takes the panel's size.
    bool Play(const std::string& AFileName);
};

} // namespace playertest
