#pragma once
// A window that shows every skinned control of the first layer in one look (a built-in style or
// our own skin file), in each of its states: the demo of the skinned controls, and the pictures
// the tests render and compare between the headless and the real screen.
#include "platform/vcl/forms.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <string>

namespace skingallery {

class TSkinGalleryForm : public vcl::TForm {
public:
    // Make it with NewForm. FromThemeFile shows our own skin file (the "SkinData" resource).
    TSkinGalleryForm(vcl::TComponent* AOwner, skin::TkvoUIStyle Style);
};

// "MacOS", "WinXP", "DeepBlue", "Protein", "BlueGlass", and "Skin file" for FromThemeFile.
std::string LookName(skin::TkvoUIStyle Style);
// A gallery window's start: its caption, font, bounds, our skin file (on a component of the
// form, for FromThemeFile; else none, returned null) and the look's face colour.
skin::TkvoFileTheme* SetUpLook(vcl::TForm* Form, skin::TkvoUIStyle Style,
                               const std::string& Caption, const vcl::TRect& Bounds);

} // namespace skingallery
