#pragma once
// Menus: items with their captions, states, shortcuts and sub-items; main and pop-up menus; the
// pop-up windows that show a menu and the modal loop that tracks them; shortcut keys and their
// names.
//
// Items are components: their owner (usually the form) frees them. Besides, an item frees its
// sub-items when it is freed, and a menu frees its root item (Items). Delete and Remove only take
// an item out of its parent's list, as the class library does; Clear frees the sub-items.
//
// A caption "-" makes a separator; "&" marks the next character as the item's accelerator
// ("&&" shows one "&").
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/userdefs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

class EMenuError : public Exception {
public:
    using Exception::Exception;
};

// A shortcut: a virtual key in the low byte, the modifiers in the high bits.
using TShortCut = uint16_t;
inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// 0 for a key above 255. Only ssShift, ssCtrl and ssAlt of Shift count.
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift);
// "Ctrl+A", "Shift+Del", "F5", "Ctrl+Alt+Num 1"; empty for a key without a name (or 0).
std::string ShortCutToText(TShortCut ShortCut);
// The reverse of ShortCutToText, without regard to case; 0 for text that names no shortcut.
TShortCut TextToShortCut(std::string_view Text);

inline constexpr const char* cHotkeyPrefix = "&";
inline constexpr const char* cLineCaption = "-";
// The caption as it shows: the accelerator marks taken out ("&&" becomes "&").
std::string StripHotkey(std::string_view Text);
// The accelerator character of a caption (ASCII letters upper-cased), 0 when it has none.
char32_t GetHotkey(std::string_view Text);

// maParent: the item's sub-items follow its parent (in the end the menu).
enum TMenuAutoFlag { maAutomatic, maManual, maParent };
using TMenuItemAutoFlag = TMenuAutoFlag;

enum TOwnerDrawStateItem {
    odSelected,
    odGrayed,
    odDisabled,
    odChecked,
    odFocused,
    odDefault,
    odHotLight,
    odInactive,
    odNoAccel,
    odNoFocusRect,
    odReserved1,
    odReserved2,
    odComboBoxEdit
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;

class TMenu;
class TMenuItem;

// Sender is the item. Width and Height come in with the size the item would have undrawn.
using TMenuMeasureItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent =
    std::function<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent = std::function<void(TObject* Sender, TCanvas* ACanvas,
                                                      const TRect& ARect, TOwnerDrawState State)>;
// Sender is the menu; Source the item that changed, or the item whose sub-items changed (the
// root Items for the top-level ones), or null for a change of the menu itself (its Images or
// OwnerDraw). Rebuild: the items shown changed (added, removed, shown or hidden), not only how
// one of them looks.
using TMenuChangeEvent = std::function<void(TObject* Sender, TMenuItem* Source, bool Rebuild)>;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    // One item of a list at most is the default one (drawn bold); setting it clears the others.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    // Into the menu's Images; -1: none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    // Whether the sub-items get accelerators of their own (see TMenu::RethinkHotkeys).
    TMenuItemAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuItemAutoFlag Value);
    // A separator.
    bool IsLine() const { return FCaption == cLineCaption; }

    // Sub-items. An index outside the list raises EMenuError.
    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int Index) const;
    void Add(TMenuItem* Item);
    // Raises EMenuError for an item that already has a parent or is a menu's root, for this item
    // or one of its parents, and for an index outside 0..Count.
    void Insert(int Index, TMenuItem* Item);
    // Takes the sub-item out of the list without freeing it.
    void Delete(int Index);
    // As Delete; EMenuError when Item is not a sub-item.
    void Remove(TMenuItem* Item);
    // Frees all sub-items.
    void Clear();
    int IndexOf(const TMenuItem* Item) const;
    // The first sub-item whose caption matches, accelerators and case aside; null when none.
    TMenuItem* Find(std::string_view ACaption) const;
    TMenuItem* Parent() const { return FParent; }
    // The menu the item belongs to (through its parents), null when none.
    TMenu* GetParentMenu() const;
    int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

    // Runs OnClick when the item is enabled.
    virtual void Click();

    TNotifyEvent OnClick;
    // Used when the menu is owner-drawn (TMenu::IsOwnerDraw). OnAdvancedDrawItem goes before
    // OnDrawItem; without either the item is drawn in the plain style.
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

protected:
    // Tells an open pop-up that shows the item and the menu (TMenu::MenuChanged).
    virtual void MenuChanged(bool Rebuild);

private:
    friend class TMenu;

    std::string FCaption;
    bool FChecked = false;
    bool FDefault = false;
    bool FEnabled = true;
    bool FVisible = true;
    int FImageIndex = -1;
    TShortCut FShortCut = 0;
    TMenuItemAutoFlag FAutoHotkeys = maParent;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    // Set on a menu's root item only.
    TMenu* FMenu = nullptr;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    // The root item: its sub-items are the menu's items.
    TMenuItem* Items() const { return FItems; }

    // Not owned; the menu lets go of it when it is freed.
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    // Whether the items' measure and draw handlers are used: OwnerDraw, or an image list.
    bool IsOwnerDraw() const { return FOwnerDraw || FImages != nullptr; }
    TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag Value);

    // The window that owns the menu's pop-up windows and hears WM_ENTERMENULOOP and
    // WM_EXITMENULOOP around the menu loop (wParam TRUE for a pop-up menu); null: none.
    win::HWND WindowHandle() const { return FWindowHandle; }
    void SetWindowHandle(win::HWND Value) { FWindowHandle = Value; }

    // Where the accelerators are automatic (AutoHotkeys), gives each shown item that has none
    // the first letter or digit of its caption that no other item of its list uses, by putting
    // "&" into the caption. Pop-ups do it for each list they show.
    void RethinkHotkeys();

    // A key-down message (WM_KEYDOWN or WM_SYSKEYDOWN: the virtual key and the key data): runs
    // the first enabled item, hidden ones included, whose shortcut is that key with the Shift
    // and Ctrl keys held now and Alt as the key data says; an item under a disabled parent counts
    // as disabled. True when an item ran.
    bool IsShortCut(win::WPARAM CharCode, win::LPARAM KeyData);
    bool IsShortCut(const win::MSG& Message) { return IsShortCut(Message.wParam, Message.lParam); }

    TMenuChangeEvent OnChange;

protected:
    // Raises OnChange (not while the menu is being freed).
    virtual void MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild);
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TMenuItem;

    TMenuItem* FItems = nullptr;
    TImageList* FImages = nullptr;
    bool FOwnerDraw = false;
    TMenuAutoFlag FAutoHotkeys = maAutomatic;
    win::HWND FWindowHandle = nullptr;
};

// A form's menu, shown in the form's menu bar: its window (WindowHandle) hears CM_MENUCHANGED
// (wParam: Rebuild, lParam: Source) whenever the menu changes.
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

protected:
    void MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) override;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

    // Raises OnPopup, shows the visible items in a pop-up window whose top-left corner is at the
    // screen point (X, Y) (moved left or up, to the other side of the point, where it would
    // leave the work area) and tracks it until it closes. The chosen item's Click runs after all
    // its windows are gone.
    virtual void Popup(int X, int Y);

    // Whether a control pops the menu up itself on a right click (the control decides).
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    // The control that popped the menu up, set by that control.
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }

    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup(TObject* Sender);

private:
    bool FAutoPopup = true;
    TComponent* FPopupComponent = nullptr;
};

// The menu loop, for callers that show a list of items themselves (a menu bar dropping the
// sub-items of one of its items).
enum TMenuTrackEnd {
    mtCancelled,    // Escape, WM_CANCELMODE, the capture taken away, or the items changed
    mtChosen,       // Item was chosen
    mtClickOutside, // a press outside every menu window, at Point; it is not passed on
    mtPrevMenu,     // Left on the first level (BarNavigation)
    mtNextMenu,     // Right on the first level where no sub-menu opens (BarNavigation)
    mtOtherMenu     // the pointer moved, at Point, where OtherMenuAt says another menu opens
};

struct TMenuTrackResult {
    TMenuTrackEnd End = mtCancelled;
    TMenuItem* Item = nullptr;
    TPoint Point;
};

struct TMenuTrackOptions {
    // When the window must go up to stay on the work area, its bottom goes to Exclude.Top (the
    // bar button it drops from) rather than to the point. Ignored when empty.
    TRect Exclude;
    // Left and Right on the first level end the loop (mtPrevMenu, mtNextMenu).
    bool BarNavigation = false;
    // The first enabled item starts selected, as for a menu opened from the keyboard.
    bool SelectFirst = false;
    // Whether the pointer outside the menu's windows, at a screen point, is over another menu's
    // title (of the bar the menu dropped from): the loop then ends with mtOtherMenu.
    std::function<bool(TPoint)> OtherMenuAt;
};

// Shows the visible sub-items of Parent at the screen point (X, Y) and runs the modal loop
// until the menu closes; the look (owner drawing, images, accelerators) follows Parent's menu.
// The chosen item is not clicked: the caller runs its Click. Only one menu loop runs at a time:
// a call while one runs returns mtCancelled at once, as does a list with no visible item.
TMenuTrackResult TrackMenuItems(TMenuItem* Parent, int X, int Y,
                                const TMenuTrackOptions& Options = {});
// The font menus show their items in, pop-ups and the menu bar alike (bold for a default item).
void AssignMenuFont(TFont* Font, bool Bold = false);
// Whether a menu loop runs now.
bool MenuLoopRunning();
// While a menu loop shows the item, its rectangle on the screen; an empty one otherwise.
TRect MenuItemScreenRect(const TMenuItem* Item);

} // namespace vcl
