#include "skin/kvomainmenu.h"

#include "platform/vcl/forms.h"
#include "skin/kvoform.h"

using namespace vcl;

namespace skin {

TkvoMainMenu::TkvoMainMenu(TComponent* AOwner) : TMainMenu(AOwner), TkvoMenuLook(this) {
    FCheckImages = new TImageList(this);
    AddCheckGlyph(FCheckImages);
    // With an image list the menu's items are drawn by their handlers.
    TMainMenu::SetImages(FCheckImages);
    SetUIStyle(GetFormUIStyle(AOwner));
    if (auto* form = dynamic_cast<TCustomForm*>(AOwner))
        form->SetMenu(nullptr);
}

TkvoMainMenu::~TkvoMainMenu() {
    // The frame hears of the removal while the menu is whole.
    ReleaseReferences();
}

TImageList* TkvoMainMenu::Images() const {
    TImageList* list = TMainMenu::Images();
    return list == FCheckImages ? nullptr : list;
}

void TkvoMainMenu::SetImages(TImageList* Value) {
    TMainMenu::SetImages(Value ? Value : FCheckImages);
}

void TkvoMainMenu::SetUseSystemFont(bool Value) {
    FUseSystemFont = Value;
    if (FFrame)
        FFrame->UpdateMenuBarFont();
}

void TkvoMainMenu::Loaded() {
    TMainMenu::Loaded();
    HookMenuItems();
    if (FFrame)
        FFrame->UpdateMenu();
}

void TkvoMainMenu::Notification(TComponent* AComponent, TOperation Operation) {
    // A list given by the user that goes lets the check list back in.
    const bool lostImages =
        Operation == opRemove && AComponent == TMainMenu::Images() && AComponent != FCheckImages;
    TMainMenu::Notification(AComponent, Operation);
    LookFileThemeRemoved(AComponent, Operation);
    if (lostImages && !ComponentState().Contains(csDestroying))
        TMainMenu::SetImages(FCheckImages);
}

void TkvoMainMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
    if (ComponentState().Contains(csDestroying))
        return;
    // Items added to the menu get the handlers (a run-time addition shows on the bar only
    // once the menu is assigned again).
    if (Rebuild)
        HookMenuItems();
    TMainMenu::MenuChanged(Sender, Source, Rebuild);
    if (dynamic_cast<TCustomForm*>(Owner()) && FFrame)
        FFrame->UpdateMenuItemStates();
}

} // namespace skin
