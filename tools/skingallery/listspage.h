#pragma once
// The skin gallery's second window: the skinned bars, the list view, the edits and the combo
// box, tab and page controls and the memo in one look, in their states (normal, disabled,
// focused, a combo box open, tabs that overflow).
#include "platform/vcl/forms.h"
#include "skin/kvothemes.h"

namespace skin {
class TkvoFileTheme;
class TkvoEdit;
class TkvoComboBox;
class TkvoPageControl;
} // namespace skin

namespace skingallery {

class TSkinListsForm : public vcl::TForm {
public:
    // Make it with NewForm. FromThemeFile shows our own skin file.
    TSkinListsForm(vcl::TComponent* AOwner, skin::TkvoUIStyle Style);

    // Opens the combo box that the picture shows open (once the window is up).
    void ShowStates();
    // Our skin file in the skin file's look, else null.
    skin::TkvoFileTheme* Theme() const { return FTheme; }

private:
    skin::TkvoFileTheme* FTheme = nullptr;
    skin::TkvoEdit* FSelectedEdit = nullptr;
    skin::TkvoPageControl* FFocusedTabs = nullptr;
    skin::TkvoComboBox* FOpenCombo = nullptr;
};

} // namespace skingallery
