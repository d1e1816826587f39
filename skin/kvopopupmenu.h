#pragma once
// The skinned pop-up menu, and the look of skinned menu items that it shares with the skinned
// main menu: a coloured bar down the left side carrying check marks and images, a flat item
// background, a framed selection (bitmap strips in MacOS), thin separators, the caption on the
// left and the shortcut on the right, and optionally a flat frame round the menu's window.
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "skin/kvomgr.h"
#include "skin/kvothemes.h"

#include <string>

namespace skin {

// What a skinned menu's items look like, and their measure and draw handlers. The menu that
// has this look keeps it in step with its style and skin file.
class TkvoMenuLook : public IkvoUIStyleProperty, public IkvoFileThemeProperty {
public:
    TkvoUIStyle UIStyle() const override { return FUIStyle; }
    // Applies the style's heights and colours (the skin file's colours with FromThemeFile and
    // a ready skin).
    void SetUIStyle(TkvoUIStyle Value) override;
    TkvoFileTheme* FileTheme() const override { return FFileTheme; }
    void SetFileTheme(TkvoFileTheme* Value) override;

    int MenuItemHeight() const { return FMenuItemHeight; }
    // Ignored in MacOS.
    virtual void SetMenuItemHeight(int Value);
    int SeparatorHeight() const { return FSeparatorHeight; }
    // Ignored in MacOS.
    void SetSeparatorHeight(int Value);
    int BarWidth() const { return FBarWidth; }
    void SetBarWidth(int Value) { FBarWidth = Value; }
    // The left bar, a gradient from left to right when the two differ.
    vcl::TColor BarColor() const { return FBarColor; }
    void SetBarColor(vcl::TColor Value) { FBarColor = Value; }
    vcl::TColor BarToColor() const { return FBarToColor; }
    void SetBarToColor(vcl::TColor Value) { FBarToColor = Value; }
    vcl::TColor Color() const { return FColor; }
    void SetColor(vcl::TColor Value) { FColor = Value; }
    vcl::TColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(vcl::TColor Value) { FSeparatorColor = Value; }
    vcl::TColor SelectedBorderColor() const { return FSelectedBorderColor; }
    void SetSelectedBorderColor(vcl::TColor Value) { FSelectedBorderColor = Value; }
    vcl::TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(vcl::TColor Value) { FSelectedColor = Value; }
    vcl::TColor SelectedFontColor() const { return FSelectedFontColor; }
    void SetSelectedFontColor(vcl::TColor Value) { FSelectedFontColor = Value; }
    vcl::TColor FontColor() const { return FFontColor; }
    void SetFontColor(vcl::TColor Value) { FFontColor = Value; }
    // Kept, not drawn.
    vcl::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(vcl::TColor Value) { FBorderColor = Value; }
    // A flat two-colour frame round the menu's window.
    bool FlatMenu() const { return FFlatMenu; }
    void SetFlatMenu(bool Value) { FFlatMenu = Value; }
    // The font of the items when UseSystemFont is off.
    const std::string& FontName() const { return FFontName; }
    void SetFontName(const std::string& Value) { FFontName = Value; }
    int FontSize() const { return FFontSize; }
    void SetFontSize(int Value) { FFontSize = Value; }
    vcl::TFontCharset FontCharset() const { return FFontCharset; }
    void SetFontCharset(vcl::TFontCharset Value) { FFontCharset = Value; }
    bool UseSystemFont() const { return FUseSystemFont; }
    virtual void SetUseSystemFont(bool Value) { FUseSystemFont = Value; }
    // The menu is always owner-drawn; writing it does nothing.
    bool OwnerDraw() const { return true; }
    void SetOwnerDraw(bool) {}

    // The items' handlers: the size of an item, and an item drawn in Rect.
    void MeasureMenuItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, int& Width, int& Height);
    void DrawMenuItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, const vcl::TRect& ARect,
                      bool Selected);
    // Both handlers on every item of the menu.
    void HookMenuItems();

protected:
    explicit TkvoMenuLook(vcl::TMenu* Menu);
    ~TkvoMenuLook() = default;

    // The list whose image 0 is the check glyph.
    virtual vcl::TImageList* CheckImages() const = 0;
    // The list the items' images come from (the menu's Images as callers read it).
    virtual vcl::TImageList* ItemImages() const { return FLookMenu->Images(); }
    // A removed skin component: the look goes back to DeepBlue. True when it was this one.
    bool LookFileThemeRemoved(vcl::TComponent* AComponent, vcl::TOperation Operation);
    // The font the items are drawn in (the system menu font, or FontName, FontSize and
    // FontCharset).
    void AssignItemFont(vcl::TFont* Font) const;

    vcl::TMenu* FLookMenu;
    TkvoUIStyle FUIStyle = DeepBlue;
    int FMenuItemHeight = 21;
    int FSeparatorHeight = 21;
    vcl::TColor FBarColor = vcl::clBtnFace;
    vcl::TColor FBarToColor = vcl::clBtnFace;
    int FBarWidth = 0;
    vcl::TColor FColor = 0xFFFFFF;
    vcl::TColor FSeparatorColor = 0x808080;
    vcl::TColor FSelectedBorderColor = vcl::clHighlight;
    vcl::TColor FSelectedColor = vcl::clHighlight;
    vcl::TColor FSelectedFontColor = 0xFFFFFF;
    vcl::TColor FFontColor = 0xFFFFFF;
    vcl::TColor FBorderColor = 0;
    bool FFlatMenu = false;
    std::string FFontName = "MS Sans Serif";
    int FFontSize = 8;
    vcl::TFontCharset FFontCharset = 1;
    bool FUseSystemFont = true;
    TkvoFileTheme* FFileTheme = nullptr;
};

// The check glyph ("MENU_CHECKED", white see-through) as image 0 of a list; the pop-up menus
// share one list, made on first use.
void AddCheckGlyph(vcl::TImageList* List);
vcl::TImageList* PopupMenuCheckImages();

class TkvoPopupMenu : public vcl::TPopupMenu, public TkvoMenuLook {
public:
    // Owner-drawn, in the style of the owner form's frame.
    explicit TkvoPopupMenu(vcl::TComponent* AOwner);

    using TkvoMenuLook::OwnerDraw;
    using TkvoMenuLook::SetOwnerDraw;

protected:
    vcl::TImageList* CheckImages() const override { return PopupMenuCheckImages(); }
    void Loaded() override;
    void Notification(vcl::TComponent* AComponent, vcl::TOperation Operation) override;
    // Items added to the menu get the handlers.
    void MenuChanged(vcl::TObject* Sender, vcl::TMenuItem* Source, bool Rebuild) override;
};

} // namespace skin
