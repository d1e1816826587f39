#pragma once
// The look of Tarnwick's windows: every skinned control of a window takes the main window's
// embedded skin and the style FromThemeFile; tests and the pictures of the windows give them the
// built-in styles too.
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

namespace skin {
class TkvoForm;
}

namespace vcl {
class TComponent;
}

namespace tarnwick {

class TDownLoadFrm;

// Every component Form owns that has both a skin and a style takes Theme, then Style.
void ApplyLook(vcl::TComponent* Form, skin::TkvoUIStyle Style, skin::TkvoFileTheme* Theme);
// The frame's title bar stands over the top of the client area: the frame's other controls move
// down by its height, and the form's client area becomes the designed one plus that height.
void PlaceBelowTitle(skin::TkvoForm* Frame, int ClientWidth, int ClientHeight);
// The main window's embedded skin (null without a main window).
skin::TkvoFileTheme* MainSkin(TDownLoadFrm* Main);

} // namespace tarnwick
