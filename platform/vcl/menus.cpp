/*
 * Holds the tree of menu items and runs the modal loop that shows it as pop-up windows. Item
 * setters report through MenuChanged, which tells the running Tracker first and the owning menu
 * second, so open windows are marked for a new layout, or the loop is ended, before an OnChange
 * handler runs. TrackMenuItems publishes one Tracker in gTracker, where the window procedure and
 * the item code reach it. The Tracker keeps one Level per open window, root first, and pulls
 * messages itself until a result is set. The chosen item is only returned; Popup clicks it once
 * the windows are gone.
 */
#include "platform/vcl/menus.h"

#include "platform/core/sysutils.h"
#include "platform/core/threadqueue.h"
#include "platform/gdi/gdi.h"
#include "platform/vcl/controls.h"
#include "platform/win/defwindowproc.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "platform/win/windowpos.h"

#include <algorithm>
#include <set>

namespace vcl {

// ---------------------------------------------------------------------------------------------
// Shortcuts and accelerators.

namespace {

// Names of the keys a shortcut can be made of, other than letters, digits and function keys.
struct KeyName {
    uint16_t Key;
    const char* Name;
};
// These spellings serve both directions: TextToShortCut finds a key by comparing with KeyText, so
// a changed name also changes which texts are accepted.
constexpr KeyName kKeyNames[] = {
    {win::VK_BACK, "BkSp"},      {win::VK_TAB, "Tab"},        {win::VK_ESCAPE, "Esc"},
    {win::VK_RETURN, "Enter"},   {win::VK_SPACE, "Space"},    {win::VK_PRIOR, "PgUp"},
    {win::VK_NEXT, "PgDn"},      {win::VK_END, "End"},        {win::VK_HOME, "Home"},
    {win::VK_LEFT, "Left"},      {win::VK_UP, "Up"},          {win::VK_RIGHT, "Right"},
    {win::VK_DOWN, "Down"},      {win::VK_INSERT, "Ins"},     {win::VK_DELETE, "Del"},
    {win::VK_PAUSE, "Pause"},    {win::VK_MULTIPLY, "Num *"}, {win::VK_ADD, "Num +"},
    {win::VK_SUBTRACT, "Num -"}, {win::VK_DECIMAL, "Num ."},  {win::VK_DIVIDE, "Num /"},
    {win::VK_OEM_1, ";"},        {win::VK_OEM_PLUS, "="},     {win::VK_OEM_COMMA, ","},
    {win::VK_OEM_MINUS, "-"},    {win::VK_OEM_PERIOD, "."},   {win::VK_OEM_2, "/"},
    {win::VK_OEM_3, "`"},        {win::VK_OEM_4, "["},        {win::VK_OEM_5, "\\"},
    {win::VK_OEM_6, "]"},        {win::VK_OEM_7, "'"},
};

// Letter and digit key codes equal their ASCII characters, and the other ranges count from their
// first key: VK_F1 + 4 gives "F5". An empty result means the key has no name, which callers treat
// as no shortcut.
std::string KeyText(uint16_t Key) {
    if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
        return std::string(1, static_cast<char>(Key));
    if (Key >= win::VK_F1 && Key < win::VK_F1 + 24)
        return "F" + std::to_string(Key - win::VK_F1 + 1);
    if (Key >= win::VK_NUMPAD0 && Key <= win::VK_NUMPAD0 + 9)
        return "Num " + std::to_string(Key - win::VK_NUMPAD0);
    for (const KeyName& k : kKeyNames)
        if (k.Key == Key)
            return k.Name;
    return {};
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && sys::SameText(s.substr(0, prefix.size()), prefix);
}

// One UTF-8 character at s[i]; i moves past it. A malformed byte counts as itself.
char32_t NextChar(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes that the lead byte announces; -1 marks a byte that cannot
    // start a character.
    const int n = c < 0x80             ? 0
                  : (c & 0xE0) == 0xC0 ? 1
                  : (c & 0xF0) == 0xE0 ? 2
                  : (c & 0xF8) == 0xF0 ? 3
                                       : -1;
    // ASCII, stray bytes and sequences cut off by the end of the text take one byte. The last
    // continuation byte would be at i + n, which must lie inside s.
    if (n <= 0 || i + static_cast<size_t>(n) >= s.size()) {
        ++i;
        return c;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for n of 1, 2 or 3. For C3 A9, n
    // is 1: 0xC3 & 0x1F is 3, then (3 << 6) | 0x29 gives 0xE9.
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        // Only the lead byte is consumed here, so the byte that broke the sequence is read afresh
        // as a character of its own.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += static_cast<size_t>(n) + 1;
    return cp;
}

// Other letters keep their case, so an accelerator outside ASCII matches only the character
// exactly as the caption has it.
char32_t UpperAscii(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

} // namespace

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
    // The key must fit the low byte, where ShortCutToKey and ShortCutToText look for it; a larger
    // code gives 0, meaning no shortcut.
    if (Key & 0xFF00)
        return 0;
    TShortCut result = Key;
    if (Shift.Contains(ssShift))
        result |= scShift;
    if (Shift.Contains(ssCtrl))
        result |= scCtrl;
    if (Shift.Contains(ssAlt))
        result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut ShortCut, uint16_t& Key, TShiftState& Shift) {
    Key = ShortCut & 0xFF;
    Shift = {};
    if (ShortCut & scShift)
        Shift.Include(ssShift);
    if (ShortCut & scCtrl)
        Shift.Include(ssCtrl);
    if (ShortCut & scAlt)
        Shift.Include(ssAlt);
}

std::string ShortCutToText(TShortCut ShortCut) {
    // A shortcut of 0, or one whose key has no name, gives an empty text even if modifier bits are
    // set. Layout and DrawPlain rely on this to leave the shortcut column blank.
    const std::string name = KeyText(ShortCut & 0xFF);
    if (name.empty())
        return {};
    std::string s;
    if (ShortCut & scShift)
        s += "Shift+";
    if (ShortCut & scCtrl)
        s += "Ctrl+";
    if (ShortCut & scAlt)
        s += "Alt+";
    return s + name;
}

TShortCut TextToShortCut(std::string_view Text) {
    TShortCut mods = 0;
    // Prefixes are taken off in whatever order they come, and a repeated one does no harm.
    // "Shift+Ctrl+F5" loses 6 and then 5 characters, which leaves "F5" for the key search.
    for (;;) {
        if (StartsWithText(Text, "Shift+"))
            mods |= scShift, Text.remove_prefix(6);
        else if (StartsWithText(Text, "Ctrl+"))
            mods |= scCtrl, Text.remove_prefix(5);
        else if (StartsWithText(Text, "Alt+"))
            mods |= scAlt, Text.remove_prefix(4);
        else
            break;
    }
    if (Text.empty())
        return 0;
    // The inverse of KeyText, found by trying the codes in rising order; the first code whose name
    // matches wins.
    for (uint16_t key = 1; key <= 0xFF; ++key) {
        const std::string name = KeyText(key);
        if (!name.empty() && sys::SameText(name, Text))
            return static_cast<TShortCut>(key | mods);
    }
    return 0;
}

std::string StripHotkey(std::string_view Text) {
    std::string s;
    s.reserve(Text.size());
    // "Save && E&xit" becomes "Save & Exit". A lone "&" at the end is dropped.
    for (size_t i = 0; i < Text.size(); ++i) {
        // "&x" shows x, so "&&" shows "&".
        if (Text[i] == '&' && ++i >= Text.size())
            break;
        s += Text[i];
    }
    return s;
}

char32_t GetHotkey(std::string_view Text) {
    // Stops one short of the end, so a final "&" marks nothing. In "A && &b" the pair is stepped
    // over as a whole and the result is 'B'.
    for (size_t i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != '&')
            continue;
        if (Text[i + 1] == '&') {
            ++i;
            continue;
        }
        size_t at = i + 1;
        return UpperAscii(NextChar(Text, at));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The menu loop's state, declared here so that items can tell it about their changes.

namespace {

class Tracker;
// Set while TrackMenuItems runs and null otherwise, so there is at most one menu loop at a time.
// Code that runs during the loop finds the open menu through it.
Tracker* gTracker = nullptr;

void TrackerItemChanged(TMenuItem* Item, bool Rebuild);
void TrackerItemDestroyed(TMenuItem* Item);

// The effective accelerator rule of Parent's sub-items.
bool AutomaticHotkeys(const TMenuItem* Parent) {
    // The nearest item upwards with a setting of its own decides. When they all defer to their
    // parent, the menu at the root decides; a tree that belongs to no menu is not automatic.
    for (const TMenuItem* p = Parent; p; p = p->Parent()) {
        if (p->AutoHotkeys() != maParent)
            return p->AutoHotkeys() == maAutomatic;
        if (!p->Parent()) {
            const TMenu* menu = p->GetParentMenu();
            return menu && menu->AutoHotkeys() == maAutomatic;
        }
    }
    return false;
}

// ASCII only, which lets RethinkList walk a UTF-8 caption byte by byte: the bytes of longer
// characters are 0x80 or above and do not match here.
bool IsHotkeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Gives the shown sub-items of Parent without an accelerator one of their own.
void RethinkList(TMenuItem* Parent) {
    if (!AutomaticHotkeys(Parent))
        return;
    // Accelerators already present are collected from the whole list first, so a generated one
    // cannot take a letter that a later item has chosen.
    std::set<char32_t> used;
    for (int i = 0; i < Parent->Count(); ++i) {
        TMenuItem* item = Parent->Items(i);
        if (item->Visible() && !item->IsLine())
            if (char32_t h = GetHotkey(item->Caption()))
                used.insert(h);
    }
    for (int i = 0; i < Parent->Count(); ++i) {
        TMenuItem* item = Parent->Items(i);
        if (!item->Visible() || item->IsLine() || GetHotkey(item->Caption()))
            continue;
        const std::string& caption = item->Caption();
        for (size_t k = 0; k < caption.size(); ++k) {
            // A lone "&" at the end marks nothing; skip it rather than doubling it.
            if (caption[k] == '&')
                break;
            // With "&File" in the list, "Find" cannot have F, so the scan moves on to its second
            // letter and the caption becomes "F&ind". If no letter is free, the caption stays
            // unchanged.
            if (!IsHotkeyChar(caption[k]) || used.count(UpperAscii(char32_t(caption[k]))))
                continue;
            used.insert(UpperAscii(char32_t(caption[k])));
            // Goes through MenuChanged, so OnChange handlers can run in the middle of this loop.
            // The scan must end here, because caption may refer to the text just replaced.
            item->SetCaption(caption.substr(0, k) + "&" + caption.substr(k));
            break;
        }
    }
}

void RethinkTree(TMenuItem* Parent) {
    RethinkList(Parent);
    for (int i = 0; i < Parent->Count(); ++i)
        RethinkTree(Parent->Items(i));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMenuItem.

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // The order matters: references and the menu loop let go while the item is still intact, then
    // the parent drops it, and the children go last.
    ReleaseReferences();
    TrackerItemDestroyed(this);
    if (FParent)
        FParent->Remove(this);
    // Each child's destructor calls Remove on this item and so takes itself out of FItems; that is
    // what makes the loop end.
    while (!FItems.empty())
        delete FItems.back();
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EMenuError("Menu index out of range");
    return FItems[static_cast<size_t>(Index)];
}

void TMenuItem::Add(TMenuItem* Item) {
    Insert(Count(), Item);
}

void TMenuItem::Insert(int Index, TMenuItem* Item) {
    // All checks come before the first change, so a refused insertion leaves both items as they
    // were.
    if (!Item)
        throw EMenuError("Menu item is nil");
    // FMenu is set for a menu's root item, which therefore cannot become a sub-item of another
    // menu.
    if (Item->FParent || Item->FMenu)
        throw EMenuError("Menu inserted twice");
    // Starts at this item itself, so neither the item nor one of its ancestors can end up below
    // itself; a cycle would make the walks to the root endless.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == Item)
            throw EMenuError("Menu inserted into itself");
    if (Index < 0 || Index > Count())
        throw EMenuError("Menu index out of range");
    FItems.insert(FItems.begin() + Index, Item);
    // Linked before reporting, so that MenuChanged can find the menu. From now on the item is
    // deleted along with this one, unless it is removed first.
    Item->FParent = this;
    MenuChanged(true);
}

void TMenuItem::Delete(int Index) {
    if (Index < 0 || Index >= Count())
        throw EMenuError("Menu index out of range");
    TMenuItem* item = FItems[static_cast<size_t>(Index)];
    // Only detaches the item, which lives on without a parent; Clear is the one that frees. The
    // change is reported for this item, since the detached one no longer leads to the menu.
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
    MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* Item) {
    const int index = IndexOf(Item);
    if (index < 0)
        throw EMenuError("Menu index out of range");
    Delete(index);
}

void TMenuItem::Clear() {
    while (!FItems.empty())
        delete FItems.back();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TMenuItem* TMenuItem::Find(std::string_view ACaption) const {
    // Both sides are compared without their markers, so "Open" finds "&Open". Only direct
    // sub-items are searched, and the first match is returned.
    const std::string wanted = StripHotkey(ACaption);
    for (TMenuItem* item : FItems)
        if (sys::SameText(StripHotkey(item->FCaption), wanted))
            return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    // Only the root item carries FMenu, so the answer is null for a tree that was not built under
    // a menu.
    const TMenuItem* p = this;
    while (p->FParent)
        p = p->FParent;
    return p->FMenu;
}

void TMenuItem::SetCaption(const std::string& Value) {
    if (FCaption == Value)
        return;
    FCaption = Value;
    MenuChanged(false);
}

void TMenuItem::SetChecked(bool Value) {
    if (FChecked == Value)
        return;
    FChecked = Value;
    MenuChanged(false);
}

void TMenuItem::SetDefault(bool Value) {
    if (FDefault == Value)
        return;
    // One default item per list: the others are cleared directly through the field, and each
    // reports its own change, before this one is set.
    if (Value && FParent)
        for (TMenuItem* sibling : FParent->FItems)
            if (sibling != this && sibling->FDefault) {
                sibling->FDefault = false;
                sibling->MenuChanged(false);
            }
    FDefault = Value;
    MenuChanged(false);
}

void TMenuItem::SetEnabled(bool Value) {
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    MenuChanged(false);
}

void TMenuItem::SetVisible(bool Value) {
    if (FVisible == Value)
        return;
    FVisible = Value;
    // Reported as a rebuild, because visibility decides which items become rows. A caption or
    // check mark changes only how an existing row is laid out.
    MenuChanged(true);
}

void TMenuItem::SetImageIndex(int Value) {
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    MenuChanged(false);
}

void TMenuItem::SetShortCut(TShortCut Value) {
    if (FShortCut == Value)
        return;
    FShortCut = Value;
    MenuChanged(false);
}

void TMenuItem::SetAutoHotkeys(TMenuItemAutoFlag Value) {
    // Nothing is reported here: the rule is read when a list opens or RethinkHotkeys is called,
    // and accelerators already written into captions stay.
    FAutoHotkeys = Value;
}

void TMenuItem::Click() {
    if (FEnabled && OnClick)
        OnClick(this);
}

void TMenuItem::MenuChanged(bool Rebuild) {
    // The loop comes first, so that it no longer counts on old rows by the time a change handler
    // runs.
    TrackerItemChanged(this, Rebuild);
    if (TMenu* menu = GetParentMenu())
        menu->MenuChanged(menu, this, Rebuild);
}

// ---------------------------------------------------------------------------------------------
// TMenu.

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item is not shown itself; its sub-items are the menu's top level. The FMenu link
    // set on it is what GetParentMenu looks for.
    FItems = new TMenuItem(this);
    FItems->FMenu = this;
}

TMenu::~TMenu() {
    ReleaseReferences();
    // The items go without telling a menu that is going too.
    FItems->FMenu = nullptr;
    // FItems is cleared before the delete, so methods of the menu reached meanwhile see that there
    // are no items; Notification, RethinkHotkeys and IsShortCut test for that.
    TMenuItem* items = FItems;
    FItems = nullptr;
    delete items;
}

void TMenu::SetImages(TImageList* Value) {
    if (FImages == Value)
        return;
    // Each list is asked for its free notification while it is in use, which lets Notification
    // drop the pointer before it dangles.
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages)
        FImages->FreeNotification(this);
    // Marks the window that lists the root's sub-items, if it is open: the size of the images
    // enters into its row height and columns.
    TrackerItemChanged(FItems, false);
    MenuChanged(this, nullptr, false);
}

void TMenu::SetOwnerDraw(bool Value) {
    if (FOwnerDraw == Value)
        return;
    FOwnerDraw = Value;
    TrackerItemChanged(FItems, false);
    MenuChanged(this, nullptr, false);
}

void TMenu::SetAutoHotkeys(TMenuAutoFlag Value) {
    // maParent means nothing for a menu.
    FAutoHotkeys = Value == maManual ? maManual : maAutomatic;
}

void TMenu::RethinkHotkeys() {
    if (FItems)
        RethinkTree(FItems);
}

void TMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
    if (ComponentState().Contains(csDestroying))
        return;
    if (OnChange)
        OnChange(Sender, Source, Rebuild);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The pointer is dropped before anyone is told, so that handlers and the next layout find no
    // list instead of a dying one.
    if (Operation == opRemove && AComponent && AComponent == FImages) {
        FImages = nullptr;
        if (FItems)
            TrackerItemChanged(FItems, false);
        MenuChanged(this, nullptr, false);
    }
}

bool TMenu::IsShortCut(win::WPARAM CharCode, win::LPARAM KeyData) {
    const uint16_t key = static_cast<uint16_t>(CharCode & 0xFF);
    if (!key || !FItems)
        return false;
    // Built the way ShortCut builds it, so the two compare directly: S with Ctrl held gives 'S' |
    // scCtrl.
    TShortCut sc = key;
    if (win::GetKeyState(win::VK_SHIFT) < 0)
        sc |= scShift;
    if (win::GetKeyState(win::VK_CONTROL) < 0)
        sc |= scCtrl;
    // Bit 29 of the key message's lParam is set while Alt is held.
    if (KeyData & 0x20000000)
        sc |= scAlt;
    // Depth first, in menu order; a disabled item (or parent) is passed over for the next one.
    TMenuItem* found = nullptr;
    std::function<void(TMenuItem*)> search = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count() && !found; ++i) {
            TMenuItem* item = parent->Items(i);
            // Leaves out the whole branch below a disabled item. Visible is not consulted, so the
            // shortcut of a hidden item still works.
            if (!item->Enabled())
                continue;
            if (item->ShortCut() == sc)
                found = item;
            else
                search(item);
        }
    };
    search(FItems);
    if (!found)
        return false;
    // Clicked after the search has ended, as the handler may change or free items. True tells the
    // caller that the key was used.
    found->Click();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMainMenu.

void TMainMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild) {
    TMenu::MenuChanged(Sender, Source, Rebuild);
    // The form's menu bar shows the change.
    if (!ComponentState().Contains(csDestroying) && WindowHandle() && win::IsWindow(WindowHandle()))
        win::SendMessage(WindowHandle(), CM_MENUCHANGED, Rebuild ? 1 : 0,
                         reinterpret_cast<win::LPARAM>(Source));
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu.

void TPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup)
        OnPopup(Sender);
}

void TPopupMenu::Popup(int X, int Y) {
    // Tested before DoPopup, so that OnPopup does not fire for a menu that would not open.
    if (MenuLoopRunning())
        return;
    // Runs before a Tracker exists, so the handler can add, remove or hide items without ending
    // the loop.
    DoPopup(this);
    // The menu may be freed while its loop runs; nothing of it is used after the loop.
    const TMenuTrackResult result = TrackMenuItems(Items(), X, Y);
    // The loop is over and gTracker is null again, so the handler may open another menu. Item is
    // null if the chosen item was destroyed before the loop returned.
    if (result.End == mtChosen && result.Item)
        result.Item->Click();
}

// ---------------------------------------------------------------------------------------------
// Pop-up windows and the menu loop.

namespace {

using namespace win;

constexpr char kMenuWindowClass[] = "TPopupMenuWindow";
// The frame around the items: a raised edge of two pixels and one of the menu colour.
constexpr int kBorder = 3;
constexpr int kSeparatorHeight = 9;
constexpr int kMinItemHeight = 19;
// The room for the sub-menu arrow at the right of an item.
constexpr int kArrowWidth = 20;
constexpr int kShortCutGap = 24;

// A canvas that can make its font and brush current before drawing text with the drawing
// layer's DrawText.
class TMenuCanvas : public TCanvas {
public:
    void Prepare() { RequiredState({csHandleValid, csFontValid, csPenValid, csBrushValid}); }
};

int TextWidth(TMenuCanvas& C, const std::string& Text) {
    C.Prepare();
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures. Without DT_NOPREFIX the "&" marker takes no width, which matches
    // how captions are drawn.
    DrawText(C.Handle(), Text.c_str(), -1, &r, DT_SINGLELINE | DT_CALCRECT);
    return r.right - r.left;
}

void DrawTextIn(TMenuCanvas& C, const std::string& Text, const TRect& R, UINT Format) {
    // Lets the row's background show through the text. The brush stays clear afterwards, so code
    // that fills next has to set bsSolid again.
    C.Brush()->SetStyle(bsClear);
    C.Prepare();
    RECT r = R;
    DrawText(C.Handle(), Text.c_str(), -1, &r, Format | DT_SINGLELINE | DT_VCENTER);
}

void Line(TCanvas& C, int X1, int Y1, int X2, int Y2, TColor Color) {
    C.Pen()->SetColor(Color);
    C.Pen()->SetStyle(psSolid);
    C.Pen()->SetWidth(1);
    // LineTo leaves out the end point, so callers pass an end one pixel beyond the last one they
    // want painted.
    C.MoveTo(X1, Y1);
    C.LineTo(X2, Y2);
}

// An item whose sub-items are all hidden counts as a plain command: it shows no arrow and can be
// chosen.
bool HasVisibleItems(const TMenuItem* Item) {
    for (int i = 0; i < Item->Count(); ++i)
        if (Item->Items(i)->Visible())
            return true;
    return false;
}

// One shown item. Top is measured in its window's client area, frame included. Item is borrowed
// and may be gone once the loop is done.
struct Row {
    TMenuItem* Item = nullptr;
    int Top = 0;
    int Height = 0;
    bool Line = false;
};

// One open menu window. Selected is a row index, or -1 for none. Dirty means that the rows await a
// new Layout and must not be painted before it.
struct Level {
    TMenuItem* Parent = nullptr;
    HWND Wnd = nullptr;
    std::vector<Row> Rows;
    int Selected = -1;
    int Width = 0;
    int Height = 0;
    // Columns of the plain style, in client coordinates of a row.
    int GlyphWidth = 0;
    int CaptionX = 0;
    int ShortCutX = 0;
    bool Dirty = false;
};

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void RegisterMenuWindowClass() {
    static bool done = false;
    if (done)
        return;
    done = true;
    WNDCLASSEX wc;
    wc.style = CS_SAVEBITS | CS_DROPSHADOW;
    wc.lpfnWndProc = MenuWindowProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_MENU + 1));
    wc.lpszClassName = kMenuWindowClass;
    RegisterClassEx(&wc);
}

UINT PhysicalButton(UINT logicalVk) {
    // Button messages speak of logical buttons and GetAsyncKeyState of physical ones. With the
    // buttons swapped, left and right change places; the middle one stays.
    if (!win::detail::SwappedButtons())
        return logicalVk;
    return logicalVk == VK_LBUTTON ? VK_RBUTTON : logicalVk == VK_RBUTTON ? VK_LBUTTON : logicalVk;
}

// One run of the menu loop. Measure, draw and change handlers may end the loop or free items, so
// after each call that can reach one FDone is tested before a row's item is used again.
class Tracker {
public:
    Tracker(TMenuItem* Root, const TMenuTrackOptions& Options)
        : FRoot(Root), FOptions(Options), FMenu(Root->GetParentMenu()) {}

    // Also closes the windows when an exception leaves Run; after a normal end there is nothing
    // left for Close to do.
    ~Tracker() { Close(); }

    TMenuTrackResult Run(int X, int Y);

    bool Done() const { return FDone; }

    void Cancel() {
        // The first ending counts. Releasing the capture in Close sends WM_CAPTURECHANGED, which
        // calls Cancel, and this test keeps that from wiping out the chosen item.
        if (FDone)
            return;
        FDone = true;
        FResult = TMenuTrackResult{};
    }

    void ItemChanged(TMenuItem* Item, bool Rebuild) {
        if (FDone)
            return;
        for (auto& lv : FLevels) {
            // A level is affected if it lists the item's sub-items or shows the item as a row.
            // Changes elsewhere in the tree leave the windows alone.
            bool shown = lv->Parent == Item;
            for (const Row& r : lv->Rows)
                shown = shown || r.Item == Item;
            if (!shown)
                continue;
            // A list that changed under the pointer would leave the loop with stale rows; close.
            if (Rebuild) {
                Cancel();
                return;
            }
            // Only marked here; RelayoutDirty does the work from the loop, so several changes in a
            // row cost one layout.
            lv->Dirty = true;
        }
    }

    void ItemDestroyed(TMenuItem* Item) {
        // Done even after the loop has its result: the chosen item may be freed while the loop
        // winds down, for instance by a handler of WM_EXITMENULOOP.
        if (FResult.Item == Item)
            FResult.Item = nullptr;
        ItemChanged(Item, true);
        if (FRoot == Item)
            FRoot = nullptr;
    }

    void Paint(HWND hwnd, HDC dc);

    TRect ItemRect(const TMenuItem* Item) const {
        for (const auto& lv : FLevels)
            for (const Row& r : lv->Rows)
                if (r.Item == Item) {
                    RECT w;
                    GetWindowRect(lv->Wnd, &w);
                    // The window has no frame of its own, so its screen corner is also the origin
                    // of the rows.
                    return Rect(w.left + kBorder, w.top + r.Top, w.right - kBorder,
                                w.top + r.Top + r.Height);
                }
        return TRect{};
    }

private:
    // Null once the loop is done, because the menu may have been freed by then. Images and
    // OwnerDrawn go through here for that reason.
    TMenu* Menu() const { return FDone ? nullptr : FMenu; }
    TImageList* Images() const { return Menu() ? Menu()->Images() : nullptr; }
    bool OwnerDrawn() const { return Menu() && Menu()->IsOwnerDraw(); }

    void Layout(Level& Lv);
    bool Open(TMenuItem* Parent, const TRect& Anchor, bool Sub);
    void CloseFrom(size_t Index);
    void Close();
    void Select(size_t L, int R);
    int HitLevel(POINT Pt) const;
    int HitRow(const Level& Lv, POINT Pt) const;
    bool Opens(const Row& R) const {
        return !R.Line && R.Item->Enabled() && HasVisibleItems(R.Item);
    }
    bool Selectable(const Row& R) const { return !R.Line && R.Item->Enabled(); }
    void OpenSub(size_t L, bool SelectFirst);
    void Choose(TMenuItem* Item) {
        FDone = true;
        FResult = TMenuTrackResult{mtChosen, Item, {}};
    }
    void End(TMenuTrackEnd How, POINT Pt = {}) {
        FDone = true;
        FResult = TMenuTrackResult{How, nullptr, Point(Pt.x, Pt.y)};
    }
    int NextSelectable(const Level& Lv, int From, int Step) const;
    size_t KeyLevel() const {
        // A sub-menu opened by the mouse has no selection yet, so keys still act on the level it
        // came from. With levels 0 and 1 open and nothing selected in 1, the result is 0.
        const size_t last = FLevels.size() - 1;
        return FLevels[last]->Selected >= 0 || last == 0 ? last : last - 1;
    }

    void Mouse(const MSG& Msg);
    void KeyDown(UINT Vk);
    void Char(char32_t C);
    void DrawRow(TMenuCanvas& C, Level& Lv, size_t Index, int Width);
    void DrawPlain(TMenuCanvas& C, const Level& Lv, const Row& R, const TRect& Rect,
                   TOwnerDrawState State);
    void RelayoutDirty();

    TMenuItem* FRoot;
    TMenuTrackOptions FOptions;
    TMenu* FMenu;
    // Each level after the first was opened from a row of the one before it. Held by pointer, so
    // references to a level survive the opening of further ones.
    std::vector<std::unique_ptr<Level>> FLevels;
    HWND FOwner = nullptr;
    // The root level's window, which holds the mouse capture for the whole loop.
    HWND FCapture = nullptr;
    bool FDone = false;
    TMenuTrackResult FResult;
    // After a press outside: the button whose release is eaten too.
    UINT FSwallowVk = 0;
};

void Tracker::Layout(Level& Lv) {
    Lv.Rows.clear();
    for (int i = 0; i < Lv.Parent->Count(); ++i) {
        TMenuItem* item = Lv.Parent->Items(i);
        if (item->Visible())
            Lv.Rows.push_back(Row{item, 0, 0, item->IsLine()});
    }
    // Measured on a memory device context, freed after the canvas lets go of it.
    struct MemoryDC {
        HDC Handle = CreateCompatibleDC(nullptr);
        ~MemoryDC() { DeleteDC(Handle); }
    } dc;
    TMenuCanvas canvas;
    canvas.SetHandle(dc.Handle);
    TImageList* images = Images();
    const bool ownerDraw = OwnerDrawn();
    AssignMenuFont(canvas.Font(), false);
    const int textHeight = canvas.TextHeight("Wg");
    // The larger of text and image decides: text 13 high gives 13 + 6 = 19, and with images 24
    // high the row grows to 28.
    int itemHeight = std::max(textHeight + 6, kMinItemHeight);
    if (images)
        itemHeight = std::max(itemHeight, images->Height() + 4);
    Lv.GlyphWidth = std::max(16, images ? images->Width() : 0) + 6;
    int captionWidth = 0, shortCutWidth = 0;
    for (const Row& r : Lv.Rows) {
        if (r.Line)
            continue;
        // Measured in the font it is drawn in, as the bold of a default item is wider.
        AssignMenuFont(canvas.Font(), r.Item->Default());
        captionWidth = std::max(captionWidth, TextWidth(canvas, r.Item->Caption()));
        const std::string sc = ShortCutToText(r.Item->ShortCut());
        if (!sc.empty())
            shortCutWidth = std::max(shortCutWidth, TextWidth(canvas, sc));
    }
    Lv.CaptionX = Lv.GlyphWidth + 4;
    Lv.ShortCutX = Lv.CaptionX + captionWidth + kShortCutGap;
    // With 16-pixel images, captions up to 60 wide and shortcuts up to 40, GlyphWidth is 22,
    // CaptionX 26 and ShortCutX 26 + 60 + 24 = 110; the row is 110 + 40 + 20 = 170 wide. Without
    // shortcuts it is 106.
    const int plainWidth = Lv.CaptionX + captionWidth +
                           (shortCutWidth ? kShortCutGap + shortCutWidth : 0) + kArrowWidth;
    int y = kBorder, width = 0;
    for (Row& r : Lv.Rows) {
        int w = plainWidth, h = r.Line ? kSeparatorHeight : itemHeight;
        // The handler starts from the plain size and may change both values; separators are
        // offered to it as well. The widest row then sets the width of the window.
        if (ownerDraw && r.Item->OnMeasureItem) {
            AssignMenuFont(canvas.Font(), r.Item->Default());
            canvas.Brush()->SetStyle(bsSolid);
            canvas.Brush()->SetColor(clMenu);
            r.Item->OnMeasureItem(r.Item, &canvas, w, h);
            // The handler may have freed items, so the rows are left alone; the canvas must still
            // let go of the context below.
            if (FDone)
                break;
        }
        r.Top = y;
        r.Height = std::max(h, 0);
        y += r.Height;
        width = std::max(width, w);
    }
    canvas.SetHandle(nullptr);
    Lv.Width = width + 2 * kBorder;
    Lv.Height = y + kBorder;
    Lv.Dirty = false;
}

bool Tracker::Open(TMenuItem* Parent, const TRect& Anchor, bool Sub) {
    // Comes before the test, because new accelerators change captions and so run OnChange
    // handlers, which may end the loop or hide items.
    RethinkList(Parent);
    if (FDone || !HasVisibleItems(Parent))
        return false;
    auto lv = std::make_unique<Level>();
    lv->Parent = Parent;
    Layout(*lv);
    if (FDone)
        return false;
    // The whole screen serves as the work area if the system call does not fill one in.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    int x, y;
    if (Sub) {
        // To the right of the parent window, the first item level with the parent item; to the
        // left of it, or upwards from the item's bottom, where there is no room.
        x = Anchor.Right - kBorder;
        // A parent at 300 to 476 gives x = 473. For a sub-menu 150 wide and a work area ending at
        // 600, 623 is too far, so it opens on the left at 300 - 150 + 3 = 153.
        if (x + lv->Width > work.right)
            x = Anchor.Left - lv->Width + kBorder;
        y = Anchor.Top - kBorder;
        if (y + lv->Height > work.bottom)
            y = Anchor.Bottom + kBorder - lv->Height;
    } else {
        x = Anchor.Left;
        if (x + lv->Width > work.right)
            x -= lv->Width;
        y = Anchor.Top;
        // Opens upwards instead, from the top of the excluded area when there is one, so that the
        // area stays uncovered.
        if (y + lv->Height > work.bottom)
            y = (FOptions.Exclude.IsEmpty() ? y : FOptions.Exclude.Top) - lv->Height;
    }
    // The left and top limits are applied last, so a window larger than the work area shows its
    // beginning.
    x = std::max<int>(std::min<int>(x, work.right - lv->Width), work.left);
    y = std::max<int>(std::min<int>(y, work.bottom - lv->Height), work.top);
    RegisterMenuWindowClass();
    lv->Wnd =
        CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuWindowClass, "",
                       WS_POPUP, x, y, lv->Width, lv->Height, FOwner, nullptr, nullptr, nullptr);
    if (!lv->Wnd)
        return false;
    // Stored before the window is shown, since Paint finds a level by looking up the window in
    // FLevels.
    FLevels.push_back(std::move(lv));
    ShowWindow(FLevels.back()->Wnd, SW_SHOWNA);
    return true;
}

void Tracker::CloseFrom(size_t Index) {
    while (FLevels.size() > Index) {
        HWND wnd = FLevels.back()->Wnd;
        // The level goes before its window does, so messages sent during the destruction find no
        // level for it.
        FLevels.pop_back();
        if (wnd && IsWindow(wnd))
            DestroyWindow(wnd);
    }
}

void Tracker::Close() {
    // Released only while it is still ours; another window may have taken the capture since.
    if (FCapture && GetCapture() == FCapture)
        ReleaseCapture();
    FCapture = nullptr;
    CloseFrom(0);
}

void Tracker::Select(size_t L, int R) {
    Level& lv = *FLevels[L];
    // Keeps mouse moves within one row from repainting the window each time.
    if (lv.Selected == R)
        return;
    lv.Selected = R;
    InvalidateRect(lv.Wnd, nullptr, 0);
}

int Tracker::HitLevel(POINT Pt) const {
    // Searched from the innermost window outwards, since a sub-menu overlaps the frame of its
    // parent and lies on top.
    for (size_t i = FLevels.size(); i-- > 0;) {
        RECT r;
        GetWindowRect(FLevels[i]->Wnd, &r);
        if (PtInRect(&r, Pt))
            return static_cast<int>(i);
    }
    return -1;
}

int Tracker::HitRow(const Level& Lv, POINT Pt) const {
    ScreenToClient(Lv.Wnd, &Pt);
    // The frame at either side belongs to no row.
    if (Pt.x < kBorder || Pt.x >= Lv.Width - kBorder)
        return -1;
    for (size_t i = 0; i < Lv.Rows.size(); ++i)
        if (Pt.y >= Lv.Rows[i].Top && Pt.y < Lv.Rows[i].Top + Lv.Rows[i].Height)
            return static_cast<int>(i);
    return -1;
}

void Tracker::OpenSub(size_t L, bool SelectFirst) {
    Level& lv = *FLevels[L];
    // Requires a selected row; callers select one or test for it first.
    const Row& row = lv.Rows[static_cast<size_t>(lv.Selected)];
    RECT w;
    GetWindowRect(lv.Wnd, &w);
    const TRect anchor = Rect(w.left, w.top + row.Top, w.right, w.top + row.Top + row.Height);
    if (!Open(row.Item, anchor, true) || !SelectFirst)
        return;
    // Open returned true, so the new level is the last one. It gets a selection only when opened
    // by key; under the mouse it starts with none.
    Level& sub = *FLevels.back();
    Select(FLevels.size() - 1, NextSelectable(sub, -1, 1));
}

int Tracker::NextSelectable(const Level& Lv, int From, int Step) const {
    const int n = static_cast<int>(Lv.Rows.size());
    int i = From;
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends: with 4 rows, down from 3 gives (3 + 1 + 4) % 4 = 0 and up from 0
        // gives 3. From -1 the search starts at the first or last row, by direction.
        i = i < 0 ? (Step > 0 ? 0 : n - 1) : (i + Step + n) % n;
        if (Selectable(Lv.Rows[static_cast<size_t>(i)]))
            return i;
    }
    // No row can be selected, so the selection stays as it is, -1 included.
    return From;
}

void Tracker::Mouse(const MSG& Msg) {
    POINT pt{GET_X_LPARAM(Msg.lParam), GET_Y_LPARAM(Msg.lParam)};
    // Positions arrive relative to the capture window; screen coordinates let them be tested
    // against the windows of all levels.
    ClientToScreen(FCapture, &pt);
    const UINT m = Msg.message;
    const bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                      m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
    const bool up = m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_MBUTTONUP;
    if (!down && !up && m != WM_MOUSEMOVE)
        return;
    const int l = HitLevel(pt);
    if (l < 0) {
        if (down) {
            // Relies on the order of the message numbers, where the left button's come first, then
            // the right's, then the middle's.
            FSwallowVk = m <= WM_LBUTTONDBLCLK   ? VK_LBUTTON
                         : m <= WM_RBUTTONDBLCLK ? VK_RBUTTON
                                                 : VK_MBUTTON;
            // Sets the result, but Run goes on until the matching release has been eaten, so no
            // other window receives a release without its press.
            End(mtClickOutside, pt);
        } else if (m == WM_MOUSEMOVE) {
            // Lets the opener hand over to another menu when the pointer reaches it; otherwise
            // leaving the windows only clears the innermost selection.
            if (FOptions.OtherMenuAt && FOptions.OtherMenuAt(Point(pt.x, pt.y)))
                End(mtOtherMenu, pt);
            else
                Select(FLevels.size() - 1, -1);
        }
        return;
    }
    const size_t L = static_cast<size_t>(l);
    Level& lv = *FLevels[L];
    const int r = HitRow(lv, pt);
    // On a frame or separator only the innermost level loses its selection; an outer one keeps the
    // row whose sub-menu is showing.
    if (r < 0 || lv.Rows[static_cast<size_t>(r)].Line) {
        if (L == FLevels.size() - 1)
            Select(L, -1);
        return;
    }
    const Row& row = lv.Rows[static_cast<size_t>(r)];
    // The release chooses, with no press needed before it, so press, drag and release works as
    // well as clicking. Releasing over an item with a shown sub-menu does nothing.
    if (up) {
        if (Selectable(row) && !HasVisibleItems(row.Item))
            Choose(row.Item);
        return;
    }
    // A disabled row is selected too, although DrawPlain does not highlight it; this also moves
    // the selection off the row left behind.
    Select(L, r);
    if (L + 1 < FLevels.size() && FLevels[L + 1]->Parent == row.Item) {
        // Back on the item whose sub-menu shows: keep it, close what opened from it.
        CloseFrom(L + 2);
        Select(L + 1, -1);
        return;
    }
    // Only deeper levels go, so row stays valid for the sub-menu opened next.
    CloseFrom(L + 1);
    if (Opens(row))
        OpenSub(L, false);
}

void Tracker::KeyDown(UINT Vk) {
    const size_t k = KeyLevel();
    Level& lv = *FLevels[k];
    switch (Vk) {
    case VK_DOWN:
    case VK_UP: {
        const int next = NextSelectable(lv, lv.Selected, Vk == VK_DOWN ? 1 : -1);
        // Moving to another row closes the sub-menu that belonged to the old one.
        CloseFrom(k + 1);
        Select(k, next);
        break;
    }
    case VK_RIGHT:
        if (lv.Selected >= 0 && Opens(lv.Rows[static_cast<size_t>(lv.Selected)])) {
            // The sub-menu may already be open without a selection, having been opened by the
            // mouse; then the key just steps into it.
            if (k + 1 < FLevels.size())
                Select(k + 1, NextSelectable(*FLevels[k + 1], -1, 1));
            else
                OpenSub(k, true);
        } else if (FOptions.BarNavigation) {
            End(mtNextMenu);
        }
        break;
    case VK_LEFT:
    case VK_ESCAPE:
        // Both keys go back one level. On the root level Escape ends the loop, while Left matters
        // only when a menu bar can move to its previous menu.
        if (FLevels.size() > 1)
            CloseFrom(FLevels.size() - 1);
        else if (Vk == VK_ESCAPE)
            Cancel();
        else if (FOptions.BarNavigation)
            End(mtPrevMenu);
        break;
    case VK_RETURN:
        if (lv.Selected >= 0) {
            const Row& row = lv.Rows[static_cast<size_t>(lv.Selected)];
            // An item with a sub-menu opens it instead of being chosen. A disabled item does
            // neither, and the menu stays open.
            if (Opens(row)) {
                if (k + 1 < FLevels.size())
                    Select(k + 1, NextSelectable(*FLevels[k + 1], -1, 1));
                else
                    OpenSub(k, true);
            } else if (Selectable(row)) {
                Choose(row.Item);
            }
        }
        break;
    default:
        break;
    }
}

void Tracker::Char(char32_t C) {
    // Control characters come from keys such as Enter and Escape, which KeyDown has already
    // handled.
    if (C < 0x20 || C == 0x7F)
        return;
    C = UpperAscii(C);
    // Accelerators are looked up in the innermost window, whether or not it has a selection,
    // unlike the keys in KeyDown.
    const size_t k = FLevels.size() - 1;
    Level& lv = *FLevels[k];
    std::vector<int> matches;
    for (size_t i = 0; i < lv.Rows.size(); ++i)
        if (Selectable(lv.Rows[i]) && GetHotkey(lv.Rows[i].Item->Caption()) == C)
            matches.push_back(static_cast<int>(i));
    if (matches.empty())
        return;
    // With matches at rows 1 and 4, a selection of 1 moves to 4, and 4 wraps round to 1. Nothing
    // is chosen until Enter or a click.
    if (matches.size() > 1) {
        // Several items share the key: each press selects the next of them.
        auto next = std::upper_bound(matches.begin(), matches.end(), lv.Selected);
        Select(k, next == matches.end() ? matches.front() : *next);
        return;
    }
    Select(k, matches.front());
    const Row& row = lv.Rows[static_cast<size_t>(matches.front())];
    if (Opens(row))
        OpenSub(k, true);
    else
        Choose(row.Item);
}

void Tracker::RelayoutDirty() {
    for (size_t i = 0; i < FLevels.size() && !FDone; ++i) {
        Level& lv = *FLevels[i];
        if (!lv.Dirty)
            continue;
        Layout(lv);
        if (FDone)
            return;
        // The selection is kept by index, so it is dropped if fewer rows are left.
        if (lv.Selected >= static_cast<int>(lv.Rows.size()))
            lv.Selected = -1;
        // Only the size changes; the window stays where it opened.
        SetWindowPos(lv.Wnd, nullptr, 0, 0, lv.Width, lv.Height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(lv.Wnd, nullptr, 0);
    }
}

TMenuTrackResult Tracker::Run(int X, int Y) {
    if (FMenu && FMenu->WindowHandle() && IsWindow(FMenu->WindowHandle()))
        FOwner = FMenu->WindowHandle();
    const bool popup = dynamic_cast<TPopupMenu*>(FMenu) != nullptr;
    if (FOwner)
        SendMessage(FOwner, WM_ENTERMENULOOP, popup ? 1 : 0, 0);
    // The WM_ENTERMENULOOP handler may have freed the root item, which ItemDestroyed records by
    // clearing FRoot.
    if (!FDone && FRoot && Open(FRoot, Bounds(X, Y, 0, 0), false)) {
        if (FOptions.SelectFirst)
            Select(0, NextSelectable(*FLevels[0], -1, 1));
        // With the capture on one window, mouse messages for every level, and for presses outside,
        // arrive in one place.
        FCapture = FLevels[0]->Wnd;
        SetCapture(FCapture);
        // Keys go to the active window; with none they would be lost, so the menu takes it.
        if (!GetActiveWindow())
            SetActiveWindow(FCapture);
        // The menu belongs to the window active as it opened. Once the activation has moved on
        // (another window, another program) the user looks elsewhere, and the loop would hold
        // the input for a menu that nobody sees: it closes, as desktop menus do.
        const HWND active = GetActiveWindow();
        auto activationMoved = [&] {
            const HWND now = GetActiveWindow();
            if (now == active)
                return false;
            for (const auto& lv : FLevels)
                if (lv->Wnd == now)
                    return false;
            return true;
        };
        for (;;) {
            // After a press outside, the loop stays alive with its result set until the button is
            // released.
            if (FDone && !FSwallowVk)
                break;
            // Checked on each turn, since a dispatched message may have destroyed the window or
            // moved the capture. If a result is already set, Cancel keeps it.
            if (!IsWindow(FCapture) || GetCapture() != FCapture || activationMoved()) {
                Cancel();
                break;
            }
            // Done before the next message is taken, because Paint skips a dirty level.
            RelayoutDirty();
            MSG msg;
            if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // The release may never arrive as a message, for instance if it happened over
                // another program. With no input waiting and the button up, there is nothing left
                // to eat.
                if (FSwallowVk && !InputPending() &&
                    GetAsyncKeyState(PhysicalButton(FSwallowVk)) >= 0)
                    break;
                sys::ThreadQueue::Current().WaitForWork();
                continue;
            }
            const UINT m = msg.message;
            if (m == WM_QUIT) {
                // Posted again, so that the message loop outside this one also sees the request to
                // quit.
                PostQuitMessage(static_cast<int>(msg.wParam));
                Cancel();
                break;
            }
            // Mouse messages end here whatever window they were meant for, so nothing else reacts
            // while the menu is open.
            if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)) {
                if (FSwallowVk) {
                    if ((FSwallowVk == VK_LBUTTON && m == WM_LBUTTONUP) ||
                        (FSwallowVk == VK_RBUTTON && m == WM_RBUTTONUP) ||
                        (FSwallowVk == VK_MBUTTON && m == WM_MBUTTONUP))
                        FSwallowVk = 0;
                } else if (msg.hwnd == FCapture && !FDone) {
                    Mouse(msg);
                }
                continue;
            }
            if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
                if (!FDone) {
                    // Queues the character message that Char receives on a later turn.
                    TranslateMessage(&msg);
                    KeyDown(static_cast<UINT>(msg.wParam));
                }
                continue;
            }
            if (m == WM_CHAR || m == WM_SYSCHAR) {
                if (!FDone)
                    Char(static_cast<char32_t>(msg.wParam));
                continue;
            }
            // Key releases and the like are dropped, so the active window does not see half of a
            // keystroke.
            if (m >= WM_KEYFIRST && m <= WM_KEYLAST)
                continue;
            // The rest is dispatched as usual, so windows keep painting and timers keep running
            // during the loop. Handlers called from here may change the menu.
            DispatchMessage(&msg);
        }
    }
    Close();
    // The owner may have been destroyed during the loop, so the handle is tested again. It is told
    // after the windows have closed.
    if (FOwner && IsWindow(FOwner))
        SendMessage(FOwner, WM_EXITMENULOOP, popup ? 1 : 0, 0);
    return FResult;
}

void Tracker::DrawPlain(TMenuCanvas& C, const Level& Lv, const Row& R, const TRect& Rect,
                        TOwnerDrawState State) {
    const bool enabled = !State.Contains(odDisabled);
    // A disabled row under the mouse carries odSelected, but is drawn without the highlight.
    const bool selected = State.Contains(odSelected) && enabled;
    C.Brush()->SetStyle(bsSolid);
    C.Brush()->SetColor(selected ? clHighlight : clMenu);
    C.FillRect(Rect);
    if (R.Line) {
        // In a separator 9 high the dark line falls on its row 3 and the light one on row 4, which
        // looks engraved.
        const int y = Rect.Top + Rect.Height() / 2 - 1;
        Line(C, Rect.Left + 1, y, Rect.Right - 1, y, clBtnShadow);
        Line(C, Rect.Left + 1, y + 1, Rect.Right - 1, y + 1, clBtnHighlight);
        return;
    }
    const TColor text = !enabled ? clGrayText : selected ? clHighlightText : clMenuText;
    TImageList* images = Images();
    const int index = R.Item->ImageIndex();
    // An index outside the list counts as no image, so a checked item then falls back to the drawn
    // tick.
    const bool hasImage = images && index >= 0 && index < images->Count();
    const int glyphLeft = Rect.Left + 2;
    const int glyphWidth = Lv.GlyphWidth - 4;
    if (hasImage) {
        // Centred in the glyph column: GlyphWidth 22 leaves 18, so an image 16 wide starts one
        // pixel in from glyphLeft.
        const int x = glyphLeft + (glyphWidth - images->Width()) / 2;
        const int y = Rect.Top + (Rect.Height() - images->Height()) / 2;
        if (R.Item->Checked()) {
            // A checked item with an image shows the image pressed in.
            const TRect box = Bounds(x - 2, y - 2, images->Width() + 4, images->Height() + 4);
            C.Brush()->SetColor(selected ? clHighlight : clBtnHighlight);
            C.FillRect(box);
            Line(C, box.Left, box.Bottom - 1, box.Left, box.Top, clBtnShadow);
            Line(C, box.Left, box.Top, box.Right, box.Top, clBtnShadow);
        }
        images->Draw(&C, x, y, index, enabled);
    } else if (R.Item->Checked()) {
        const int cx = glyphLeft + glyphWidth / 2, cy = Rect.Top + Rect.Height() / 2;
        // The same tick three times, each a pixel lower, makes it three pixels thick.
        for (int d = 0; d < 3; ++d) {
            const TPoint tick[] = {{cx - 3, cy - 2 + d}, {cx - 1, cy + d}, {cx + 4, cy - 5 + d}};
            C.Pen()->SetColor(text);
            C.Polyline(tick);
        }
    }
    AssignMenuFont(C.Font(), R.Item->Default());
    C.Font()->SetColor(text);
    // Leaving out DT_NOPREFIX lets DrawText underline the accelerator instead of showing its "&".
    // The shortcut text is drawn literally.
    DrawTextIn(C, R.Item->Caption(),
               TRect{Rect.Left + Lv.CaptionX, Rect.Top, Rect.Right, Rect.Bottom}, DT_LEFT);
    const std::string sc = ShortCutToText(R.Item->ShortCut());
    if (!sc.empty())
        DrawTextIn(C, sc, TRect{Rect.Left + Lv.ShortCutX, Rect.Top, Rect.Right, Rect.Bottom},
                   DT_LEFT | DT_NOPREFIX);
}

void Tracker::DrawRow(TMenuCanvas& C, Level& Lv, size_t Index, int Width) {
    const Row& r = Lv.Rows[Index];
    TMenuItem* item = r.Item;
    const TRect rect = Rect(kBorder, r.Top, Width - kBorder, r.Top + r.Height);
    TOwnerDrawState state;
    if (static_cast<int>(Index) == Lv.Selected)
        state.Include(odSelected);
    if (!item->Enabled())
        state += TOwnerDrawState{odDisabled, odGrayed};
    if (item->Checked())
        state.Include(odChecked);
    if (item->Default())
        state.Include(odDefault);
    const bool selected = state.Contains(odSelected);
    // What a handler finds on the canvas: the menu font and the colours of the item's state.
    AssignMenuFont(C.Font(), item->Default());
    C.Font()->SetColor(selected ? clHighlightText : clMenuText);
    C.Brush()->SetStyle(bsSolid);
    C.Brush()->SetColor(selected ? clHighlight : clMenu);
    C.Pen()->SetColor(clBlack);
    C.Pen()->SetStyle(psSolid);
    C.Pen()->SetWidth(1);
    bool drawn = false;
    if (OwnerDrawn()) {
        // The advanced handler takes precedence, and only one of the two is called. Either one
        // replaces the plain drawing entirely, except for the sub-menu arrow.
        if (item->OnAdvancedDrawItem) {
            item->OnAdvancedDrawItem(item, &C, rect, state);
            drawn = true;
        } else if (item->OnDrawItem) {
            item->OnDrawItem(item, &C, rect, selected);
            drawn = true;
        }
    }
    // A draw handler may have ended the loop or freed the item, so neither r nor item is used
    // after that.
    if (FDone)
        return;
    if (!drawn)
        DrawPlain(C, Lv, r, rect, state);
    if (!r.Line && HasVisibleItems(item)) {
        // The arrow of a sub-menu, in the colour the item's text was drawn in.
        const int x = rect.Right - 12, cy = rect.Top + rect.Height() / 2;
        const TColor color = drawn              ? C.Font()->Color()
                             : !item->Enabled() ? clGrayText
                             : selected         ? clHighlightText
                                                : clMenuText;
        C.Pen()->SetColor(color);
        C.Pen()->SetStyle(psSolid);
        C.Brush()->SetStyle(bsSolid);
        C.Brush()->SetColor(color);
        const TPoint arrow[] = {{x, cy - 4}, {x + 4, cy}, {x, cy + 4}};
        C.Polygon(arrow);
    }
}

void Tracker::Paint(HWND hwnd, HDC dc) {
    if (FDone)
        return;
    Level* lv = nullptr;
    for (auto& l : FLevels)
        if (l->Wnd == hwnd)
            lv = l.get();
    // A dirty level may hold outdated rows. RelayoutDirty invalidates the window after the new
    // layout, so the skipped painting is made up for.
    if (!lv || lv->Dirty)
        return;
    TMenuCanvas c;
    c.SetHandle(dc);
    RECT client;
    GetClientRect(hwnd, &client);
    const int w = client.right, h = client.bottom;
    // The raised frame: light and white at the top left, black and grey at the bottom right.
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(clMenu);
    c.FillRect(Rect(0, 0, w, h));
    // The dark lines come after the light ones and take over the corners that both cover, such as
    // the bottom left.
    Line(c, 0, h - 1, 0, 0, cl3DLight);
    Line(c, 0, 0, w - 1, 0, cl3DLight);
    Line(c, 1, h - 2, 1, 1, clBtnHighlight);
    Line(c, 1, 1, w - 2, 1, clBtnHighlight);
    Line(c, w - 1, 0, w - 1, h, cl3DDkShadow);
    Line(c, 0, h - 1, w - 1, h - 1, cl3DDkShadow);
    Line(c, w - 2, 1, w - 2, h - 1, clBtnShadow);
    Line(c, 1, h - 2, w - 2, h - 2, clBtnShadow);
    for (size_t i = 0; i < lv->Rows.size() && !FDone; ++i)
        DrawRow(c, *lv, i, w);
    // The context belongs to BeginPaint, so the canvas gives it up before the window procedure
    // ends the painting.
    c.SetHandle(nullptr);
}

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_MOUSEACTIVATE:
        // A click leaves the form active; an activation change would also look to the loop like
        // the user moving elsewhere.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        // Reports the background as erased. Paint fills the whole client area itself, so erasing
        // first would only flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        try {
            if (gTracker)
                gTracker->Paint(hwnd, dc);
        } catch (...) {
            // A draw handler raised: the paint still ends, and the loop closes as it unwinds.
            EndPaint(hwnd, &ps);
            throw;
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CANCELMODE:
        if (gTracker)
            gTracker->Cancel();
        return 0;
    case WM_CAPTURECHANGED:
        // lParam names the window that gets the capture; the menu ends when that is a window other
        // than this one.
        if (gTracker && reinterpret_cast<HWND>(lParam) != hwnd)
            gTracker->Cancel();
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

void TrackerItemChanged(TMenuItem* Item, bool Rebuild) {
    if (gTracker)
        gTracker->ItemChanged(Item, Rebuild);
}

void TrackerItemDestroyed(TMenuItem* Item) {
    if (gTracker)
        gTracker->ItemDestroyed(Item);
}

} // namespace

void AssignMenuFont(TFont* Font, bool Bold) {
    // The window system's menu font, so that skinned menus that ask it for the font match.
    NONCLIENTMETRICS metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    Font->SetName(metrics.lfMenuFont.lfFaceName);
    Font->SetHeight(metrics.lfMenuFont.lfHeight);
    Font->SetCharset(metrics.lfMenuFont.lfCharSet);
    // Colour and style are set every time, which also undoes what a handler or the previous row
    // left on the font.
    Font->SetColor(clMenuText);
    Font->SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
}

TMenuTrackResult TrackMenuItems(TMenuItem* Parent, int X, int Y, const TMenuTrackOptions& Options) {
    // A second call while a loop runs returns an empty result at once, without touching the
    // running menu.
    if (gTracker || !Parent)
        return {};
    Tracker tracker(Parent, Options);
    gTracker = &tracker;
    // Declared after the tracker and so destroyed before it, also when an exception passes
    // through: gTracker is null before the Tracker goes away.
    struct Reset {
        ~Reset() { gTracker = nullptr; }
    } reset;
    return tracker.Run(X, Y);
}

bool MenuLoopRunning() {
    return gTracker != nullptr;
}

TRect MenuItemScreenRect(const TMenuItem* Item) {
    // Empty when no menu is open, when the loop already has its result, or when the item is not a
    // row of an open window.
    return gTracker && !gTracker->Done() ? gTracker->ItemRect(Item) : TRect{};
}

} // namespace vcl
