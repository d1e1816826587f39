#pragma once
// A window with a skinned frame in one look (a built-in style or our own skin file): its title
// bar, its main menu in the menu bar, a skinned tool bar and a skinned pop-up menu to open over
// it. The demo of the frame and the menus, and the pictures the tests render and compare between
// the headless and the real screen.
#include "platform/vcl/forms.h"
#include "skin/kvoform.h"
#include "skin/kvomainmenu.h"
#include "skin/kvopopupmenu.h"
#include "skin/kvothemes.h"
#include "skin/kvotoolbar.h"

namespace skingallery {

class TSkinFrameGalleryForm : public vcl::TForm {
public:
    // Make it with NewForm. FromThemeFile shows our own skin file (the "SkinData" resource).
    TSkinFrameGalleryForm(vcl::TComponent* AOwner, skin::TkvoUIStyle Style);

    skin::TkvoForm* Frame() const { return FFrame; }
    skin::TkvoMainMenu* MainMenu() const { return FMainMenu; }
    skin::TkvoToolBar* ToolBar() const { return FToolBar; }
    // The pop-up menu the window opens on a right click over its client area.
    skin::TkvoPopupMenu* ContextMenu() const { return FContextMenu; }

private:
    skin::TkvoForm* FFrame = nullptr;
    skin::TkvoMainMenu* FMainMenu = nullptr;
    skin::TkvoToolBar* FToolBar = nullptr;
    skin::TkvoPopupMenu* FContextMenu = nullptr;
};

} // namespace skingallery
