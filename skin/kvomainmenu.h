#pragma once
// The skinned main menu: a main menu whose items are drawn by the skinned menu look, with a
// check glyph list of its own, shown by a skinned form frame as its menu bar. It tells its frame
// when its items change.
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "skin/kvopopupmenu.h"

namespace skin {

class TkvoForm;

class TkvoMainMenu : public vcl::TMainMenu, public TkvoMenuLook {
public:
    // In the style of the owner form's frame; the owner form's own Menu is cleared.
    explicit TkvoMainMenu(vcl::TComponent* AOwner);
    ~TkvoMainMenu() override;

    using TkvoMenuLook::OwnerDraw;
    using TkvoMenuLook::SetOwnerDraw;

    // The list the items' images come from: null while the menu's own check list stands in
    // for it. Setting null puts the check list back.
    vcl::TImageList* Images() const;
    void SetImages(vcl::TImageList* Value);
    // Stored in every style.
    void SetMenuItemHeight(int Value) override { FMenuItemHeight = Value; }
    // The frame's menu bar takes the font too.
    void SetUseSystemFont(bool Value) override;

    // The frame that shows this menu (set by the frame), or null.
    TkvoForm* Frame() const { return FFrame; }

protected:
    vcl::TImageList* CheckImages() const override { return FCheckImages; }
    vcl::TImageList* ItemImages() const override { return Images(); }
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    void MenuChanged(vcl::TObject* Sender, vcl::TMenuItem* Source, bool Rebuild) override;

private:
    friend class TkvoForm;
    vcl::TImageList* FCheckImages = nullptr;
    TkvoForm* FFrame = nullptr;
};

} // namespace skin
