/*
 * Wraps a native list view window in column, item and control classes. The window holds the rows,
 * and the lParam of each row points to its TListItem, so counts, order and positions are asked
 * from the window. Texts stay in the objects and the window fetches them through LVN_GETDISPINFO,
 * while property setters push changes to it as messages. DoNotify turns the window's notifications
 * into events and frees an item when its row is deleted. When the window is made again, DestroyWnd
 * and CreateWnd carry the items and their states across in FSavedItems.
 */
#include "platform/controls/listview.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace vcl {

using namespace win;

namespace {

// Captions in the order the platform compares them for its default sort: letters without
// regard to case first, lower case before upper case when that is all that differs.
int CompareCaptions(const std::string& A, const std::string& B) {
    if (const int c = strcasecmp(A.c_str(), B.c_str()); c != 0)
        return c;
    // Reached when the captions differ at most in case. The first differing character decides:
    // "abc" and "ABC" differ at position 0, where 'a' is lower case, so -1 puts "abc" first.
    for (size_t i = 0; i < std::min(A.size(), B.size()); ++i)
        if (A[i] != B[i])
            return std::islower(static_cast<unsigned char>(A[i])) ? -1 : 1;
    return 0;
}

// Every other alignment value, not just the left one, ends up as LVCFMT_LEFT.
int AlignmentFormat(TAlignment A) {
    switch (A) {
    case taRightJustify:
        return LVCFMT_RIGHT;
    case taCenter:
        return LVCFMT_CENTER;
    default:
        return LVCFMT_LEFT;
    }
}

// Passed by address through LVM_SORTITEMS to SortThunk. It lives on the stack of CustomSort, which
// is long enough because SendMessage returns after the sort is done.
struct SortContext {
    TCustomListView* ListView;
    // Null when CustomSort was given an empty function; the thunk then uses Default.
    const TLVCompare* Proc;
    intptr_t Data;
    std::function<int(TListItem*, TListItem*, intptr_t)> Default;
};

// The window hands over the lParams of two rows, which are item pointers and not indices. Context
// is the SortContext that CustomSort sent along.
int SortThunk(LPARAM A, LPARAM B, LPARAM Context) {
    auto* ctx = reinterpret_cast<SortContext*>(Context);
    auto* a = reinterpret_cast<TListItem*>(A);
    auto* b = reinterpret_cast<TListItem*>(B);
    return ctx->Proc && *ctx->Proc ? (*ctx->Proc)(a, b, ctx->Data) : ctx->Default(a, b, ctx->Data);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Columns.

TListColumn::TListColumn(TListColumns* AOwner) : FOwner(AOwner) {}

// Searched for on each call, so the answer stays right when columns before this one are deleted.
// It is -1 for a column that its owner no longer holds.
int TListColumn::Index() const {
    return FOwner->IndexOf(this);
}

void TListColumn::SetCaption(const std::string& Value) {
    if (FCaption == Value)
        return;
    FCaption = Value;
    Changed();
}

// While there is a window its own width counts, since the user can drag a column without FWidth
// hearing of it. FWidth answers when there is no window, and DestroyWnd refreshes it from the
// window.
int TListColumn::Width() const {
    TCustomListView* lv = FOwner->Owner();
    const int i = Index();
    if (lv->HandleAllocated() && i >= 0)
        return static_cast<int>(SendMessage(lv->WindowHandle(), LVM_GETCOLUMNWIDTH, i, 0));
    return FWidth;
}

// An equal Value is not skipped, because FWidth may lag behind the window. If FWidth is 50 and the
// user dragged the column to 120, SetWidth(50) must still send the message.
void TListColumn::SetWidth(int Value) {
    FWidth = Value;
    TCustomListView* lv = FOwner->Owner();
    const int i = Index();
    if (lv->HandleAllocated() && i >= 0)
        SendMessage(lv->WindowHandle(), LVM_SETCOLUMNWIDTH, i, Value);
}

void TListColumn::SetAlignment(TAlignment Value) {
    if (FAlignment == Value)
        return;
    FAlignment = Value;
    Changed();
}

void TListColumn::SetImageIndex(int Value) {
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    Changed();
}

// The fields are copied directly so that a single Changed() sends them together. The width goes
// separately, because ColumnChanged leaves it out.
void TListColumn::Assign(TPersistent* Source) {
    if (auto* c = dynamic_cast<TListColumn*>(Source)) {
        FCaption = c->Caption();
        FAlignment = c->Alignment();
        FImageIndex = c->ImageIndex();
        FTag = c->Tag();
        Changed();
        SetWidth(c->Width());
        return;
    }
    TPersistent::Assign(Source);
}

void TListColumn::Changed() {
    FOwner->Owner()->ColumnChanged(this);
}

TListColumns::~TListColumns() = default;

TListColumn* TListColumns::Add() {
    // Stored before the window is told: ColumnAdded reads the column back through Items().
    FItems.push_back(std::make_unique<TListColumn>(this));
    FOwner->ColumnAdded(Count() - 1);
    return FItems.back().get();
}

TListColumn* TListColumns::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)].get();
}

void TListColumns::Delete(int Index) {
    // Called for its range check: a bad index throws here, before anything is erased.
    Items(Index);
    FItems.erase(FItems.begin() + Index);
    // The column object is already gone, so just its index is handed on. The window still has the
    // column at that place.
    FOwner->ColumnDeleted(Index);
}

void TListColumns::Clear() {
    // Deleting from the back keeps the indices of the remaining columns unchanged.
    while (Count() > 0)
        Delete(Count() - 1);
}

int TListColumns::IndexOf(const TListColumn* Column) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == Column)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Items.

// The sub-items tell their item of every change, which has the row repainted.
class TListItem::TSubItems : public TStringList {
public:
    explicit TSubItems(TListItem* AItem) : FItem(AItem) {}

protected:
    void Changed() override {
        TStringList::Changed();
        // Changes made inside an update block are held back from the window, so filling in many
        // strings does not redraw the row for each one.
        if (UpdateCount() == 0)
            FItem->SubItemsChanged();
    }

private:
    TListItem* FItem;
};

TListItem::TListItem(TListItems* AOwner)
    : FOwner(AOwner), FSubItems(std::make_unique<TSubItems>(this)) {}

// An item can go in two ways. When its row was deleted, DoNotify has set FDeleting and nothing is
// left to do. When code deletes the object directly, the flag is set first and then the row is
// removed, so the LVN_DELETEITEM that follows fires the deletion event but does not delete the
// object a second time.
TListItem::~TListItem() {
    if (FDeleting)
        return;
    // Freed by code while still in the list: it leaves the list first.
    FDeleting = true;
    TCustomListView* lv = ListView();
    // While the control is being destroyed its destructor frees the items itself, and no row has
    // to be removed for them.
    if (!lv->FDestroying && lv->HandleAllocated()) {
        const int i = Index();
        if (i >= 0)
            SendMessage(lv->WindowHandle(), LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
    }
}

TCustomListView* TListItem::ListView() const {
    return FOwner->Owner();
}

TStrings* TListItem::SubItems() const {
    return FSubItems.get();
}

void TListItem::SetSubItems(TStrings* Value) {
    FSubItems->Assign(Value);
}

void TListItem::SetCaption(const std::string& Value) {
    if (FCaption == Value)
        return;
    FCaption = Value;
    TCustomListView* lv = ListView();
    if (lv->HandleAllocated()) {
        const int i = Index();
        if (i >= 0) {
            LVITEM it;
            it.iSubItem = 0;
            // The window keeps this marker and not the text. Setting it again tells the window of
            // a change it could not see, and it asks for the new caption through LVN_GETDISPINFO.
            it.pszText = LPSTR_TEXTCALLBACK;
            SendMessage(lv->WindowHandle(), LVM_SETITEMTEXT, static_cast<WPARAM>(i),
                        reinterpret_cast<LPARAM>(&it));
        }
    }
    // Comes after FCaption is stored, because placing the item compares the new text. With stNone
    // or stData a caption does not move the item.
    if (lv->SortType() == stText || lv->SortType() == stBoth)
        lv->SortChanged(this);
}

// An equal value is not skipped: setting the data again, even to what it already is, still places
// a newly added item in the sorted order.
void TListItem::SetData(void* Value) {
    FData = Value;
    TCustomListView* lv = ListView();
    if (lv->SortType() == stData || lv->SortType() == stBoth)
        lv->SortChanged(this);
}

// Unlike the caption, the image index is stored in the row itself, so both the field and the row
// are updated. The field is what AddItem and CreateWnd read when they insert a row for the item.
void TListItem::SetImageIndex(int Value) {
    if (FImageIndex == Value)
        return;
    FImageIndex = Value;
    TCustomListView* lv = ListView();
    if (!lv->HandleAllocated())
        return;
    const int i = Index();
    if (i < 0)
        return;
    LVITEM it;
    it.mask = LVIF_IMAGE;
    it.iItem = i;
    it.iImage = Value;
    SendMessage(lv->WindowHandle(), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it));
}

// True when at least one bit of Mask is set. That suits flags of one bit; Checked() needs an exact
// comparison instead. An item without a row has no state and answers false.
bool TListItem::GetState(UINT Mask) const {
    const int i = Index();
    if (i < 0)
        return false;
    return (SendMessage(ListView()->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(i), Mask) &
            Mask) != 0;
}

// Bits outside Mask keep their value, so selection, focus and check mark can be changed
// independently. Without a row the call does nothing.
void TListItem::SetState(UINT State, UINT Mask) {
    const int i = Index();
    if (i < 0)
        return;
    LVITEM it;
    it.state = State;
    it.stateMask = Mask;
    SendMessage(ListView()->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                reinterpret_cast<LPARAM>(&it));
}

// The check mark is a state image number and not a flag: image 1 is unchecked (0x1000) and image 2
// is checked (0x2000). Both are non-zero, so the whole field is compared with LVIS_CHECKED.
bool TListItem::Checked() const {
    const int i = Index();
    if (i < 0)
        return false;
    return static_cast<UINT>(SendMessage(ListView()->Handle(), LVM_GETITEMSTATE,
                                         static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK)) ==
           LVIS_CHECKED;
}

void TListItem::SetChecked(bool Value) {
    SetState(Value ? LVIS_CHECKED : LVIS_UNCHECKED, LVIS_STATEIMAGEMASK);
}

bool TListItem::Selected() const {
    return GetState(LVIS_SELECTED);
}

void TListItem::SetSelected(bool Value) {
    SetState(Value ? LVIS_SELECTED : 0, LVIS_SELECTED);
}

bool TListItem::Focused() const {
    return GetState(LVIS_FOCUSED);
}

void TListItem::SetFocused(bool Value) {
    SetState(Value ? LVIS_FOCUSED : 0, LVIS_FOCUSED);
}

// FIndexCache is a hint and is verified before use: the row at that index must still carry this
// item in its lParam. Inserting, deleting or sorting can therefore leave stale caches behind
// without harm. Returns -1 when the item has no row or the control is being destroyed.
int TListItem::Index() const {
    TCustomListView* lv = ListView();
    if (lv->FDestroying)
        return -1;
    HWND h = lv->Handle();
    if (FIndexCache >= 0) {
        LVITEM it;
        it.mask = LVIF_PARAM;
        it.iItem = FIndexCache;
        if (SendMessage(h, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)) &&
            it.lParam == reinterpret_cast<LPARAM>(this))
            return FIndexCache;
    }
    // The hint failed, so the window searches its rows for the one whose lParam is this item,
    // starting before the first row. A miss stores -1, which makes the next call search again.
    LVFINDINFO fi;
    fi.flags = LVFI_PARAM;
    fi.lParam = reinterpret_cast<LPARAM>(this);
    FIndexCache = static_cast<int>(
        SendMessage(h, LVM_FINDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&fi)));
    return FIndexCache;
}

TRect TListItem::DisplayRect(TDisplayCode Code) const {
    // LVM_GETITEMRECT reads the wanted part from the left field and then overwrites the whole
    // rectangle with its answer. An item without a row, or a failed message, gives an empty TRect.
    RECT r{};
    r.left = Code == drBounds  ? LVIR_BOUNDS
             : Code == drIcon  ? LVIR_ICON
             : Code == drLabel ? LVIR_LABEL
                               : LVIR_SELECTBOUNDS;
    const int i = Index();
    if (i < 0 || !SendMessage(ListView()->Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(&r)))
        return TRect{};
    return ToTRect(r);
}

void TListItem::MakeVisible(bool PartialOK) {
    const int i = Index();
    if (i >= 0)
        SendMessage(ListView()->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(i),
                    PartialOK ? 1 : 0);
}

void TListItem::Update() {
    const int i = Index();
    if (i >= 0)
        SendMessage(ListView()->Handle(), LVM_UPDATE, static_cast<WPARAM>(i), 0);
}

// With a row, deleting the row is enough: LVN_DELETEITEM comes back to DoNotify, which deletes
// this object. Without a row no notification would come, so the object deletes itself. In both
// cases the caller's pointer is dead afterwards, and the guard stops a second call made from
// within the deletion.
void TListItem::Delete() {
    if (FDeleting)
        return;
    const int i = Index();
    if (i >= 0)
        SendMessage(ListView()->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(i), 0);
    else
        delete this;
}

// Uses the setters, so on a sorted list the item may change its row after the caption or the data
// is copied.
void TListItem::Assign(TPersistent* Source) {
    if (auto* item = dynamic_cast<TListItem*>(Source)) {
        SetCaption(item->Caption());
        SetData(item->Data());
        SetImageIndex(item->ImageIndex());
        FSubItems->Assign(item->SubItems());
        return;
    }
    TPersistent::Assign(Source);
}

// FAskedSubItems counts the sub-items whose cells already hold the callback marker. If it is 1 and
// there are now 3 strings, sub-items 2 and 3 get the marker and the count becomes 3. When strings
// are removed the count stays, and DoNotify answers the missing ones with an empty text. The final
// redraw covers strings that changed in cells already marked.
void TListItem::SubItemsChanged() {
    TCustomListView* lv = ListView();
    if (lv->FDestroying || !lv->HandleAllocated())
        return;
    const int i = Index();
    if (i < 0)
        return;
    HWND h = lv->WindowHandle();
    // The window asks for each sub-item's text when it paints it.
    for (const int n = FSubItems->Count(); FAskedSubItems < n; ++FAskedSubItems) {
        LVITEM it;
        // Sub-item 0 is the caption, so string k of FSubItems belongs to sub-item k + 1.
        it.iSubItem = FAskedSubItems + 1;
        it.pszText = LPSTR_TEXTCALLBACK;
        SendMessage(h, LVM_SETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
    }
    SendMessage(h, LVM_REDRAWITEMS, static_cast<WPARAM>(i), i);
}

TListItem* TListItems::Add() {
    return AddItem(nullptr, -1);
}

TListItem* TListItems::Insert(int Index) {
    return AddItem(nullptr, Index);
}

// Creates the item unless one is given, and appends when Index is negative. From the insert on,
// the row's lParam ties the object to the window. A given item is also deleted if the insert
// fails, so the caller must not use it after the exception.
TListItem* TListItems::AddItem(TListItem* Item, int Index) {
    HWND h = FOwner->Handle();
    if (!Item)
        Item = new TListItem(this);
    if (Index < 0)
        Index = Count();
    LVITEM it;
    it.mask = LVIF_PARAM | LVIF_TEXT | LVIF_IMAGE;
    it.iItem = Index;
    it.pszText = LPSTR_TEXTCALLBACK;
    it.iImage = Item->FImageIndex;
    it.lParam = reinterpret_cast<LPARAM>(Item);
    // A new row has no callback markers for sub-items yet, whatever the item had in an earlier
    // row.
    Item->FAskedSubItems = 0;
    // Until its caption or data places it, a new item is out of the sorted order.
    if (FOwner->FSortType != stNone)
        FOwner->FUnplaced.push_back(Item);
    // The window reports the insert before this call returns, and an OnInsert handler may set the
    // caption there. SortChanged then takes the item out of FUnplaced, so it had to be listed
    // before the insert; adding it afterwards would list an item that is already placed.
    const int at =
        static_cast<int>(SendMessage(h, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
    if (at < 0) {
        std::erase(FOwner->FUnplaced, Item);
        // There is no row to remove, so the flag keeps the destructor from looking for one.
        Item->FDeleting = true;
        delete Item;
        throw EOutOfResources("The list view could not take the item");
    }
    // If a handler moved the item during the insert, this index is already outdated;
    // TListItem::Index() checks it before relying on it.
    Item->FIndexCache = at;
    if (Item->FSubItems->Count() > 0)
        Item->SubItemsChanged();
    return Item;
}

// Removes the row; the object is freed by DoNotify when LVN_DELETEITEM arrives.
void TListItems::Delete(int Index) {
    SendMessage(FOwner->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(Index), 0);
}

void TListItems::Clear() {
    BeginUpdate();
    // The item objects are freed one by one as the window reports each deleted row to DoNotify.
    SendMessage(FOwner->Handle(), LVM_DELETEALLITEMS, 0, 0);
    EndUpdate();
}

int TListItems::Count() const {
    if (FOwner->FDestroying)
        return 0;
    return static_cast<int>(SendMessage(FOwner->Handle(), LVM_GETITEMCOUNT, 0, 0));
}

// Gives null for an index without a row, since LVM_GETITEM then fails. A hit also refreshes the
// item's cached index, which makes a following Index() call cheap.
TListItem* TListItems::Item(int Index) const {
    if (FOwner->FDestroying)
        return nullptr;
    LVITEM it;
    it.mask = LVIF_PARAM;
    it.iItem = Index;
    if (!SendMessage(FOwner->Handle(), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
        return nullptr;
    auto* item = reinterpret_cast<TListItem*>(it.lParam);
    if (item)
        item->FIndexCache = Index;
    return item;
}

int TListItems::IndexOf(const TListItem* Value) const {
    // The owner is compared first because an item of another list would answer with its position
    // in that other window.
    if (!Value || Value->Owner() != this)
        return -1;
    return Value->Index();
}

// Calls may be nested. With two BeginUpdate calls the count goes 0, 1, 2 and drawing is switched
// off once; it comes back when the matching EndUpdate calls bring the count down to 0.
void TListItems::BeginUpdate() {
    if (FUpdateCount++ == 0 && FOwner->HandleAllocated())
        SendMessage(FOwner->WindowHandle(), WM_SETREDRAW, 0, 0);
}

void TListItems::EndUpdate() {
    // An EndUpdate without a BeginUpdate is ignored, so the count cannot go below zero.
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0 && FOwner->HandleAllocated())
        SendMessage(FOwner->WindowHandle(), WM_SETREDRAW, 1, 0);
}

// Replaces the present items with new objects that copy caption, data, image and sub-items. Each
// item is added first and filled afterwards, so a sorted list places it as its values arrive.
void TListItems::Assign(TPersistent* Source) {
    if (auto* items = dynamic_cast<TListItems*>(Source)) {
        BeginUpdate();
        Clear();
        for (int i = 0; i < items->Count(); ++i)
            Add()->Assign(items->Item(i));
        EndUpdate();
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------
// The list view.

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), FListItems(std::make_unique<TListItems>(this)),
      FListColumns(std::make_unique<TListColumns>(this)),
      FCanvas(std::make_unique<TControlCanvas>()) {
    RegisterListViewClass();
    FCanvas->SetControl(this);
    SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse, csSetCaption} +
                    TControlStyle{csDisplayDragImage, csReflector});
    SetBounds(Left(), Top(), 250, 150);
    SetTabStop(true);
    SetColor(clWindow);
}

// The destructor owns the final cleanup of items. FDestroying is set first, which makes DoNotify
// ignore the window's notifications, so items are not freed there as well. The pointers are
// gathered while the window can still give them, then the window is destroyed, then the objects
// are deleted.
TCustomListView::~TCustomListView() {
    FDestroying = true;
    std::vector<TListItem*> items;
    if (HWND h = WindowHandle()) {
        const int n = static_cast<int>(SendMessage(h, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            LVITEM it;
            it.mask = LVIF_PARAM;
            it.iItem = i;
            if (SendMessage(h, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
                items.push_back(reinterpret_cast<TListItem*>(it.lParam));
        }
    }
    // Items without a window at this moment are kept here. CreateWnd empties this list when it
    // puts them into rows, so an item is not gathered twice.
    for (const TSavedItem& s : FSavedItems)
        items.push_back(s.Item);
    DestroyControlsAndHandle();
    for (TListItem* item : items) {
        // Makes the item's destructor return at once, without asking a window that no longer
        // exists.
        item->FDeleting = true;
        delete item;
    }
    if (FSmallImages)
        FSmallImages->RemoveFreeNotification(this);
    if (FLargeImages)
        FLargeImages->RemoveFreeNotification(this);
}

win::DWORD TCustomListView::ListStyle() const {
    // The image lists belong to TImageList objects, so the window must not destroy them along with
    // itself.
    DWORD s = LVS_SHAREIMAGELISTS;
    switch (FViewStyle) {
    case vsIcon:
        s |= LVS_ICON;
        break;
    case vsSmallIcon:
        s |= LVS_SMALLICON;
        break;
    case vsList:
        s |= LVS_LIST;
        break;
    case vsReport:
        s |= LVS_REPORT;
        break;
    }
    // Several properties map to styles with the opposite sense: the style bit is set when the
    // property is false, as here, where no multiple selection means LVS_SINGLESEL.
    if (!FMultiSelect)
        s |= LVS_SINGLESEL;
    if (!FHideSelection)
        s |= LVS_SHOWSELALWAYS;
    if (!FShowColumnHeaders)
        s |= LVS_NOCOLUMNHEADER;
    if (!FColumnClick)
        s |= LVS_NOSORTHEADER;
    if (!FReadOnly)
        s |= LVS_EDITLABELS;
    return s;
}

// These are extended style bits: callers put them into ExStyle or GWL_EXSTYLE and not into the
// normal style.
win::DWORD TCustomListView::WindowStyle() const {
    return FBorderStyle == bsSingle ? WS_EX_CLIENTEDGE : 0;
}

void TCustomListView::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.Style |= ListStyle();
    Params.ExStyle |= WindowStyle();
}

// Brings a new window up to date with everything kept in fields: colours, font, styles, image
// lists, columns and finally the saved items. Setters called without a window rely on this, since
// they just store their value.
void TCustomListView::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = WindowHandle();
    SendMessage(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    SendMessage(h, LVM_SETBKCOLOR, 0, ColorToRGB(Color()));
    SendMessage(h, LVM_SETTEXTCOLOR, 0, ColorToRGB(Font()->Color()));
    ApplyExtendedStyle();
    SendMessage(h, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(FSmallImages));
    SendMessage(h, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(FLargeImages));
    for (int i = 0; i < FListColumns->Count(); ++i)
        ColumnAdded(i);
    // Items kept while the window was made again go back with their states.
    FRestoring = true;
    std::vector<TSavedItem> saved;
    // Empties FSavedItems before the rows exist again. If the items stayed listed there too, the
    // destructor would find each of them twice and delete it twice.
    saved.swap(FSavedItems);
    for (size_t i = 0; i < saved.size(); ++i) {
        LVITEM it;
        it.mask = LVIF_PARAM | LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
        it.iItem = static_cast<int>(i);
        it.pszText = LPSTR_TEXTCALLBACK;
        it.iImage = saved[i].Item->FImageIndex;
        it.lParam = reinterpret_cast<LPARAM>(saved[i].Item);
        it.state = saved[i].State;
        // Covers all state bits of a row, including selection, focus and the check mark image.
        it.stateMask = 0xFFFF;
        SendMessage(h, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it));
        saved[i].Item->FIndexCache = static_cast<int>(i);
        // The rows are new, so the sub-item markers must be set again. SubItemsChanged does that
        // below for the items that have sub-items.
        saved[i].Item->FAskedSubItems = 0;
    }
    FRestoring = false;
    for (const TSavedItem& s : saved)
        if (s.Item->FSubItems->Count() > 0)
            s.Item->SubItemsChanged();
}

// Saves what the window alone knows, namely the column widths and the order and states of the
// items, before the base class destroys it. When the whole control is going, nothing is saved
// because its destructor has already gathered the items.
void TCustomListView::DestroyWnd() {
    if (HWND h = WindowHandle(); h && !FDestroying) {
        for (int i = 0; i < FListColumns->Count(); ++i)
            FListColumns->Items(i)->FWidth =
                static_cast<int>(SendMessage(h, LVM_GETCOLUMNWIDTH, i, 0));
        const int n = static_cast<int>(SendMessage(h, LVM_GETITEMCOUNT, 0, 0));
        FSavedItems.clear();
        for (int i = 0; i < n; ++i) {
            LVITEM it;
            it.mask = LVIF_PARAM | LVIF_STATE;
            it.iItem = i;
            it.stateMask = 0xFFFF;
            if (SendMessage(h, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
                FSavedItems.push_back(
                    TSavedItem{reinterpret_cast<TListItem*>(it.lParam), it.state});
        }
    }
    TWinControl::DestroyWnd();
}

// An image list that is being freed is dropped here, so neither the field nor the window keeps a
// dead pointer. Both fields are checked because one list may serve as both.
void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FSmallImages)
        SetSmallImages(nullptr);
    if (AComponent == FLargeImages)
        SetLargeImages(nullptr);
}

void TCustomListView::ApplyStyle() {
    if (!HandleAllocated())
        return;
    HWND h = WindowHandle();
    // The bits this control manages are cleared before the new ones are added. Adding alone would
    // not do for the view: LVS_LIST is 3 and LVS_REPORT is 1, so going from list to report would
    // leave 3 | 1 = 3, still a list.
    constexpr DWORD mask = LVS_TYPEMASK | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOCOLUMNHEADER |
                           LVS_NOSORTHEADER | LVS_EDITLABELS | LVS_SHAREIMAGELISTS;
    const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
    const DWORD want = (style & ~mask) | ListStyle();
    if (want != style)
        SetWindowLong(h, GWL_STYLE, static_cast<LONG>(want));
    const DWORD ex = static_cast<DWORD>(GetWindowLong(h, GWL_EXSTYLE));
    const DWORD wantEx = (ex & ~WS_EX_CLIENTEDGE) | WindowStyle();
    if (wantEx != ex) {
        SetWindowLong(h, GWL_EXSTYLE, static_cast<LONG>(wantEx));
        // A changed edge takes effect once the window recalculates its frame, which
        // SWP_FRAMECHANGED asks for. The other flags keep position, size, order and activation as
        // they are.
        SetWindowPos(h, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TCustomListView::ApplyExtendedStyle() {
    if (!HandleAllocated())
        return;
    const DWORD ex = (FRowSelect ? LVS_EX_FULLROWSELECT : 0) |
                     (FCheckboxes ? LVS_EX_CHECKBOXES : 0) | (FGridLines ? LVS_EX_GRIDLINES : 0);
    // The first argument limits the change to these three bits, so other extended list view styles
    // stay as they are.
    SendMessage(WindowHandle(), LVM_SETEXTENDEDLISTVIEWSTYLE,
                LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES, ex);
}

void TCustomListView::SetViewStyle(TViewStyle Value) {
    FViewStyle = Value;
    ApplyStyle();
}

void TCustomListView::SetRowSelect(bool Value) {
    FRowSelect = Value;
    ApplyExtendedStyle();
}

void TCustomListView::SetMultiSelect(bool Value) {
    FMultiSelect = Value;
    ApplyStyle();
}

void TCustomListView::SetCheckboxes(bool Value) {
    FCheckboxes = Value;
    ApplyExtendedStyle();
}

void TCustomListView::SetGridLines(bool Value) {
    FGridLines = Value;
    ApplyExtendedStyle();
}

void TCustomListView::SetHideSelection(bool Value) {
    FHideSelection = Value;
    ApplyStyle();
}

void TCustomListView::SetShowColumnHeaders(bool Value) {
    FShowColumnHeaders = Value;
    ApplyStyle();
}

void TCustomListView::SetColumnClick(bool Value) {
    FColumnClick = Value;
    ApplyStyle();
}

void TCustomListView::SetBorderStyle(TBorderStyle Value) {
    FBorderStyle = Value;
    ApplyStyle();
}

// Registers for the free notification of the new list, so that Notification() can clear the field
// if the list is freed first. The list is not owned here.
void TCustomListView::SetSmallImages(TImageList* Value) {
    if (FSmallImages == Value)
        return;
    if (FSmallImages)
        FSmallImages->RemoveFreeNotification(this);
    FSmallImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated())
        SendMessage(WindowHandle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Value));
}

void TCustomListView::SetLargeImages(TImageList* Value) {
    if (FLargeImages == Value)
        return;
    if (FLargeImages)
        FLargeImages->RemoveFreeNotification(this);
    FLargeImages = Value;
    if (Value)
        Value->FreeNotification(this);
    if (HandleAllocated())
        SendMessage(WindowHandle(), LVM_SETIMAGELIST, LVSIL_NORMAL,
                    reinterpret_cast<LPARAM>(Value));
}

void TCustomListView::SetSortType(TSortType Value) {
    if (FSortType == Value)
        return;
    FSortType = Value;
    // The present order belongs to the old sort type, so PlaceItem must not rely on it until a
    // full sort has run.
    FSortedValid = false;
    if (Value != stNone && HandleAllocated())
        AlphaSort();
}

// Columns reach the window.

void TCustomListView::ColumnAdded(int Index) {
    // Without a window there is nothing to do yet: CreateWnd calls this for every column later.
    if (!HandleAllocated())
        return;
    TListColumn* c = FListColumns->Items(Index);
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM | LVCF_IMAGE;
    col.fmt = AlignmentFormat(c->FAlignment) | (c->FImageIndex >= 0 ? LVCFMT_IMAGE : 0);
    col.cx = c->FWidth;
    col.pszText = const_cast<char*>(c->FCaption.c_str());
    // The column at index 0 shows the caption, and the one at index n shows string n - 1 of the
    // item's sub-items, as DoNotify answers them.
    col.iSubItem = Index;
    col.iImage = c->FImageIndex;
    SendMessage(WindowHandle(), LVM_INSERTCOLUMN, static_cast<WPARAM>(Index),
                reinterpret_cast<LPARAM>(&col));
}

void TCustomListView::ColumnDeleted(int Index) {
    if (HandleAllocated())
        SendMessage(WindowHandle(), LVM_DELETECOLUMN, static_cast<WPARAM>(Index), 0);
}

// Sends format, text and image but not the width, so that a width set by dragging survives a
// change of caption.
void TCustomListView::ColumnChanged(TListColumn* Column) {
    const int i = Column->Index();
    if (!HandleAllocated() || i < 0)
        return;
    LVCOLUMN col;
    col.mask = LVCF_FMT | LVCF_TEXT | LVCF_IMAGE;
    col.fmt = AlignmentFormat(Column->FAlignment) | (Column->FImageIndex >= 0 ? LVCFMT_IMAGE : 0);
    col.pszText = const_cast<char*>(Column->FCaption.c_str());
    col.iImage = Column->FImageIndex;
    SendMessage(WindowHandle(), LVM_SETCOLUMN, static_cast<WPARAM>(i),
                reinterpret_cast<LPARAM>(&col));
}

// Selection and navigation.

TListItem* TCustomListView::Selected() const {
    return GetNextItem(nullptr, sdAll, TItemStates{isSelected});
}

void TCustomListView::SetSelected(TListItem* Value) {
    // Adds Value to the selection and leaves other selected items alone; SetItemIndex is the call
    // that deselects the rest.
    if (Value)
        Value->SetSelected(true);
    else
        ClearSelection();
}

TListItem* TCustomListView::ItemFocused() const {
    return GetNextItem(nullptr, sdAll, TItemStates{isFocused});
}

void TCustomListView::SetItemFocused(TListItem* Value) {
    if (Value) {
        Value->SetFocused(true);
    } else if (TListItem* f = ItemFocused()) {
        f->SetFocused(false);
    }
}

// The first selected row from the top, or -1 when none is selected.
int TCustomListView::ItemIndex() const {
    if (FDestroying)
        return -1;
    return static_cast<int>(SendMessage(const_cast<TCustomListView*>(this)->Handle(),
                                        LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Makes Value the single selected and focused row. With 3 items -1 to 2 are accepted; -1 clears
// the selection but leaves the focus where it is.
void TCustomListView::SetItemIndex(int Value) {
    if (Value < -1 || Value >= FListItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(Value) + ")");
    TListItem* item = Value >= 0 ? FListItems->Item(Value) : nullptr;
    // The search goes on from the position of s, so it does not matter that s has just been
    // deselected.
    for (TListItem* s = Selected(); s; s = GetNextItem(s, sdAll, TItemStates{isSelected}))
        if (s != item)
            s->SetSelected(false);
    if (item) {
        item->SetState(LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Moves the anchor from which the user's next Shift selection extends.
        SendMessage(Handle(), LVM_SETSELECTIONMARK, 0, Value);
    }
}

int TCustomListView::SelCount() const {
    if (FDestroying)
        return 0;
    return static_cast<int>(
        SendMessage(const_cast<TCustomListView*>(this)->Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

TListItem* TCustomListView::TopItem() const {
    if (FDestroying)
        return nullptr;
    const int top = static_cast<int>(
        SendMessage(const_cast<TCustomListView*>(this)->Handle(), LVM_GETTOPINDEX, 0, 0));
    return FListItems->Item(top);
}

int TCustomListView::VisibleRowCount() const {
    if (FDestroying)
        return 0;
    return static_cast<int>(
        SendMessage(const_cast<TCustomListView*>(this)->Handle(), LVM_GETCOUNTPERPAGE, 0, 0));
}

void TCustomListView::Scroll(int DX, int DY) {
    SendMessage(Handle(), LVM_SCROLL, static_cast<WPARAM>(DX), DY);
}

TListItem* TCustomListView::GetItemAt(int X, int Y) const {
    LVHITTESTINFO ht;
    ht.pt = POINT{X, Y};
    SendMessage(const_cast<TCustomListView*>(this)->Handle(), LVM_HITTEST, 0,
                reinterpret_cast<LPARAM>(&ht));
    // A hit in the empty space around items does not count, even when the window names a row for
    // it.
    if (ht.iItem < 0 || !(ht.flags & LVHT_ONITEM))
        return nullptr;
    return FListItems->Item(ht.iItem);
}

// The window looks for the next row in the given direction that has all the states asked for. The
// start row itself is not considered, so passing each result back in walks through all matches.
// Gives null at the end.
TListItem* TCustomListView::GetNextItem(TListItem* StartItem, TSearchDirection Direction,
                                        TItemStates States) const {
    if (FDestroying)
        return nullptr;
    UINT flags = 0;
    switch (Direction) {
    case sdAbove:
        flags = LVNI_ABOVE;
        break;
    case sdBelow:
        flags = LVNI_BELOW;
        break;
    case sdLeft:
        flags = LVNI_TOLEFT;
        break;
    case sdRight:
        flags = LVNI_TORIGHT;
        break;
    case sdAll:
        break;
    }
    if (States.Contains(isCut))
        flags |= LVNI_CUT;
    if (States.Contains(isDropHilited))
        flags |= LVNI_DROPHILITED;
    if (States.Contains(isFocused))
        flags |= LVNI_FOCUSED;
    if (States.Contains(isSelected))
        flags |= LVNI_SELECTED;
    // -1 starts before the first row, so row 0 can be found. An item that has no row also gives -1
    // and so starts from the top.
    const int start = StartItem ? StartItem->Index() : -1;
    const int i = static_cast<int>(SendMessage(const_cast<TCustomListView*>(this)->Handle(),
                                               LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
    return i >= 0 ? FListItems->Item(i) : nullptr;
}

// Compares without regard to case, either the whole caption or, with Partial, its beginning. The
// search begins at StartIndex, or at the row after it when Inclusive is false.
TListItem* TCustomListView::FindCaption(int StartIndex, const std::string& Value, bool Partial,
                                        bool Inclusive, bool Wrap) const {
    const int n = FListItems->Count();
    const int from = Inclusive ? StartIndex : StartIndex + 1;
    const int span = Wrap ? n : n - std::max(from, 0);
    for (int k = 0; k < span; ++k) {
        // With 5 items, StartIndex 3, Inclusive false and Wrap true, from is 4 and the rows
        // visited are 4, 0, 1, 2, 3, so the start row comes last. Without Wrap just row 4 is
        // visited. An empty list gives a span of at most 0, so the division by n is not reached.
        const int i = Wrap ? ((from + k) % n + n) % n : std::max(from, 0) + k;
        TListItem* item = FListItems->Item(i);
        if (!item)
            continue;
        const std::string& c = item->Caption();
        if (Partial ? strncasecmp(c.c_str(), Value.c_str(), Value.size()) == 0
                    : strcasecmp(c.c_str(), Value.c_str()) == 0)
            return item;
    }
    return nullptr;
}

// Walks the rows as FindCaption does, but compares the data pointers themselves and not what they
// point to.
TListItem* TCustomListView::FindData(int StartIndex, void* Value, bool Inclusive, bool Wrap) const {
    const int n = FListItems->Count();
    const int from = Inclusive ? StartIndex : StartIndex + 1;
    const int span = Wrap ? n : n - std::max(from, 0);
    for (int k = 0; k < span; ++k) {
        const int i = Wrap ? ((from + k) % n + n) % n : std::max(from, 0) + k;
        TListItem* item = FListItems->Item(i);
        if (item && item->Data() == Value)
            return item;
    }
    return nullptr;
}

void TCustomListView::ClearSelection() {
    if (!HandleAllocated())
        return;
    // The index -1 in the message below applies the state to all rows at once. Just the selected
    // bit is in the mask, so focus and check marks stay.
    LVITEM it;
    it.state = 0;
    it.stateMask = LVIS_SELECTED;
    SendMessage(WindowHandle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(&it));
}

void TCustomListView::SelectAll() {
    if (!FMultiSelect)
        return;
    LVITEM it;
    it.state = LVIS_SELECTED;
    it.stateMask = LVIS_SELECTED;
    SendMessage(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

void TCustomListView::UpdateItems(int FirstIndex, int LastIndex) {
    // This marks the rows for repainting; UpdateWindow then has them painted at once instead of
    // when the next paint message is due.
    SendMessage(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(FirstIndex), LastIndex);
    UpdateWindow(Handle());
}

// Sorting.

int TCustomListView::CompareItems(TListItem* Item1, TListItem* Item2, intptr_t Data) {
    // With a handler its answer is final and the captions are not consulted. A handler that leaves
    // compare untouched declares the items equal.
    if (OnCompare) {
        int compare = 0;
        OnCompare(this, Item1, Item2, Data, compare);
        return compare;
    }
    return CompareCaptions(Item1->Caption(), Item2->Caption());
}

// Has the window sort its rows with SortProc or, when that is empty, with CompareItems. Returns
// false without a window.
bool TCustomListView::CustomSort(const TLVCompare& SortProc, intptr_t Data) {
    if (!HandleAllocated())
        return false;
    SortContext ctx{
        this, SortProc ? &SortProc : nullptr, Data,
        [this](TListItem* a, TListItem* b, intptr_t d) { return CompareItems(a, b, d); }};
    const bool ok = SendMessage(WindowHandle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&ctx),
                                reinterpret_cast<LPARAM>(&SortThunk)) != 0;
    // A full sort has given every row its place, including the new items that were still waiting.
    FUnplaced.clear();
    // An order made by a foreign SortProc does not follow CompareItems, so the binary search of
    // PlaceItem could not work on it.
    FSortedValid = ok && !SortProc;
    // Remembers whether OnCompare made this order, which SortChanged compares with the present
    // situation.
    FSortedByHandler = static_cast<bool>(OnCompare);
    return ok;
}

bool TCustomListView::AlphaSort() {
    return CustomSort(nullptr, 0);
}

void TCustomListView::SortChanged(TListItem* Item) {
    if (!HandleAllocated() || FDestroying)
        return;
    // This item is being placed now, so it must not count among those still waiting.
    std::erase(FUnplaced, Item);
    // A handler set or taken away since the last sort orders differently.
    if (static_cast<bool>(OnCompare) != FSortedByHandler)
        FSortedValid = false;
    // Placing one item is correct when all the others are in order. If two items were added and
    // the first gets its caption, the second is still waiting in FUnplaced, so the whole list is
    // sorted instead.
    if (FSortedValid && FUnplaced.empty())
        PlaceItem(Item);
    else
        AlphaSort();
}

// The others are in order: the item goes where a stable sort of the whole list would put it
// (after the items that compare lower, and among equal ones where it stood).
void TCustomListView::PlaceItem(TListItem* Item) {
    const int from = Item->Index();
    const int n = FListItems->Count();
    if (from < 0 || n < 2)
        return;
    // Numbers the other rows as if the item were absent. With the item at row 2 of 5, other(0) and
    // other(1) are rows 0 and 1, while other(2) and other(3) are rows 3 and 4.
    auto other = [&](int k) { return FListItems->Item(k < from ? k : k + 1); };
    // Where it stands already fits (items added in order): no search.
    if ((from == n - 1 || CompareItems(other(from), Item, 0) >= 0) &&
        (from == 0 || CompareItems(other(from - 1), Item, 0) <= 0))
        return;
    // First search: finds how many other items compare lower than this one, which is the earliest
    // place it may take.
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareItems(other(mid), Item, 0) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int lower = lo;
    // Second search: starts at that place and also passes the equal items, which gives the latest
    // place it may take.
    hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareItems(other(mid), Item, 0) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int upper = lo;
    // Keeps the item as near to its old row as the order allows. Say the others are 10, 20, 20, 30
    // and the item is 20: lower is 1 and upper is 3. From row 4 it goes to 3, and from row 0 it
    // goes to 1.
    const int to = std::clamp(from, lower, upper);
    if (to != from)
        MoveItem(from, to);
}

// Moves a row by deleting it and inserting it again with the same item, state and image. Both
// steps send notifications, and FMoving has DoNotify ignore them; without it the deletion would
// free the item and fire events for a mere move.
void TCustomListView::MoveItem(int From, int To) {
    HWND h = WindowHandle();
    LVITEM it;
    it.mask = LVIF_PARAM | LVIF_STATE | LVIF_IMAGE;
    it.iItem = From;
    it.stateMask = 0xFFFF;
    if (!SendMessage(h, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it)))
        return;
    auto* item = reinterpret_cast<TListItem*>(it.lParam);
    FMoving = true;
    SendMessage(h, LVM_DELETEITEM, static_cast<WPARAM>(From), 0);
    it.mask = LVIF_PARAM | LVIF_STATE | LVIF_IMAGE | LVIF_TEXT;
    // To was counted without the moved item, which matches the rows now that the old one is gone.
    it.iItem = To;
    it.pszText = LPSTR_TEXTCALLBACK;
    const int at =
        static_cast<int>(SendMessage(h, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)));
    FMoving = false;
    item->FIndexCache = at;
    // The inserted row is a new one to the window, so its sub-items need their callback markers
    // again.
    item->FAskedSubItems = 0;
    if (item->FSubItems->Count() > 0)
        item->SubItemsChanged();
}

// Events.

bool TCustomListView::CanChange(TListItem* Item, TItemChange Change) {
    // Without a handler every change is allowed.
    bool allow = true;
    if (OnChanging)
        OnChanging(this, Item, Change, allow);
    return allow;
}

void TCustomListView::Change(TListItem* Item, TItemChange Change) {
    if (OnChange)
        OnChange(this, Item, Change);
}

void TCustomListView::DoSelectItem(TListItem* Item, bool Selected) {
    if (OnSelectItem)
        OnSelectItem(this, Item, Selected);
}

void TCustomListView::InsertItem(TListItem* Item) {
    if (OnInsert)
        OnInsert(this, Item);
}

void TCustomListView::Delete(TListItem* Item) {
    if (OnDeletion)
        OnDeletion(this, Item);
}

void TCustomListView::ColClick(TListColumn* Column) {
    if (OnColumnClick)
        OnColumnClick(this, Column);
}

// Tells DoCustomDraw which stages to ask the window for. The plain handlers run before painting,
// while the advanced ones take part in every stage.
bool TCustomListView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) const {
    switch (Target) {
    case dtControl:
        return Stage == cdPrePaint ? (OnCustomDraw || OnAdvancedCustomDraw)
                                   : static_cast<bool>(OnAdvancedCustomDraw);
    case dtItem:
        // Sub-item handlers count here too: the window sends sub-item stages just for rows whose
        // own stage answered with CDRF_NOTIFYSUBITEMDRAW, so the item stage has to be requested
        // for their sake.
        return Stage == cdPrePaint ? (OnCustomDrawItem || OnAdvancedCustomDrawItem ||
                                      OnCustomDrawSubItem || OnAdvancedCustomDrawSubItem)
                                   : static_cast<bool>(OnAdvancedCustomDrawItem);
    case dtSubItem:
        return Stage == cdPrePaint ? (OnCustomDrawSubItem || OnAdvancedCustomDrawSubItem)
                                   : static_cast<bool>(OnAdvancedCustomDrawSubItem);
    }
    return false;
}

bool TCustomListView::CustomDraw(const TRect& ARect, TCustomDrawStage Stage) {
    // The plain handler runs first and the advanced one gets its result, so the advanced handler
    // has the last word on whether default drawing goes on. The item and sub-item versions work
    // the same way.
    bool result = true;
    if (Stage == cdPrePaint && OnCustomDraw)
        OnCustomDraw(this, ARect, result);
    if (OnAdvancedCustomDraw)
        OnAdvancedCustomDraw(this, ARect, Stage, result);
    return result;
}

bool TCustomListView::CustomDrawItem(TListItem* Item, TCustomDrawState State,
                                     TCustomDrawStage Stage) {
    bool result = true;
    if (Stage == cdPrePaint && OnCustomDrawItem)
        OnCustomDrawItem(this, Item, State, result);
    if (OnAdvancedCustomDrawItem)
        OnAdvancedCustomDrawItem(this, Item, State, Stage, result);
    return result;
}

bool TCustomListView::CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State,
                                        TCustomDrawStage Stage) {
    bool result = true;
    if (Stage == cdPrePaint && OnCustomDrawSubItem)
        OnCustomDrawSubItem(this, Item, SubItem, State, result);
    if (OnAdvancedCustomDrawSubItem)
        OnAdvancedCustomDrawSubItem(this, Item, SubItem, State, Stage, result);
    return result;
}

TListItem* TCustomListView::ItemFromParam(win::LPARAM Param) const {
    return reinterpret_cast<TListItem*>(Param);
}

// The handlers draw on Canvas, bound to the DC of the stage; what they leave in its font and
// brush colours becomes the colours of the default drawing that follows.
win::LRESULT TCustomListView::DoCustomDraw(NMLVCUSTOMDRAW* Draw) {
    NMCUSTOMDRAW& nm = Draw->nmcd;
    const DWORD stage = nm.dwDrawStage;
    bool canvasChanged = false;
    // Runs one handler with the canvas bound to the DC of this stage. Font and brush are reset
    // from the control first, so what a handler left at one row does not leak into the next.
    // Afterwards it notes whether font colour, font style or brush colour changed, and lets go of
    // the DC, which is valid just for this notification.
    auto run = [&](const std::function<bool()>& Handler) {
        FCanvas->SetHandle(nm.hdc);
        FCanvas->SetFont(Font());
        FCanvas->SetBrush(Brush());
        const TColor fontColor = FCanvas->Font()->Color();
        const TColor brushColor = FCanvas->Brush()->Color();
        const TFontStyles fontStyle = FCanvas->Font()->Style();
        const bool result = Handler();
        canvasChanged = FCanvas->Font()->Color() != fontColor ||
                        FCanvas->Brush()->Color() != brushColor ||
                        FCanvas->Font()->Style() != fontStyle;
        FCanvas->SetHandle(nullptr);
        return result;
    };
    // Hands the handler's colours to the window when something changed. The font must be selected
    // into the DC here, and CDRF_NEWFONT tells the window to draw with it. Without a change 0 is
    // returned, which adds nothing to the result.
    auto newColors = [&]() -> LRESULT {
        if (!canvasChanged)
            return 0;
        Draw->clrText = static_cast<COLORREF>(ColorToRGB(FCanvas->Font()->Color()));
        Draw->clrTextBk = static_cast<COLORREF>(ColorToRGB(FCanvas->Brush()->Color()));
        SelectObject(nm.hdc, FCanvas->Font()->Handle());
        return CDRF_NEWFONT;
    };
    const TRect rect = ToTRect(nm.rc);
    // Stages without the item bit concern the whole control. The answer to CDDS_PREPAINT decides
    // which later notifications the window sends in this paint cycle, so the item stages must be
    // requested here.
    if (!(stage & CDDS_ITEM)) {
        if (stage == CDDS_PREPAINT) {
            LRESULT result = CDRF_DODEFAULT;
            if (IsCustomDrawn(dtControl, cdPrePaint) &&
                !run([&] { return CustomDraw(rect, cdPrePaint); }))
                return CDRF_SKIPDEFAULT;
            if (IsCustomDrawn(dtItem, cdPrePaint) || IsCustomDrawn(dtItem, cdPostPaint) ||
                IsCustomDrawn(dtSubItem, cdPostPaint))
                result |= CDRF_NOTIFYITEMDRAW;
            if (IsCustomDrawn(dtControl, cdPostPaint))
                result |= CDRF_NOTIFYPOSTPAINT;
            return result;
        }
        if (stage == CDDS_POSTPAINT && IsCustomDrawn(dtControl, cdPostPaint))
            run([&] { return CustomDraw(rect, cdPostPaint); });
        return CDRF_DODEFAULT;
    }
    TListItem* item = ItemFromParam(nm.lItemlParam);
    if (!item)
        return CDRF_DODEFAULT;
    const TCustomDrawState state = CustomDrawStateOf(nm.uItemState);
    // The sub-item bit comes on top of the item stage, so it is masked off before the stage is
    // compared.
    if (stage & CDDS_SUBITEM) {
        const int sub = Draw->iSubItem;
        if ((stage & ~CDDS_SUBITEM) == CDDS_ITEMPREPAINT) {
            LRESULT result = CDRF_DODEFAULT;
            if (IsCustomDrawn(dtSubItem, cdPrePaint)) {
                if (!run([&] { return CustomDrawSubItem(item, sub, state, cdPrePaint); }))
                    return CDRF_SKIPDEFAULT;
                result |= newColors();
            }
            if (IsCustomDrawn(dtSubItem, cdPostPaint))
                result |= CDRF_NOTIFYPOSTPAINT;
            return result;
        }
        if ((stage & ~CDDS_SUBITEM) == CDDS_ITEMPOSTPAINT && IsCustomDrawn(dtSubItem, cdPostPaint))
            run([&] { return CustomDrawSubItem(item, sub, state, cdPostPaint); });
        return CDRF_DODEFAULT;
    }
    if (stage == CDDS_ITEMPREPAINT) {
        LRESULT result = CDRF_DODEFAULT;
        // Tests the item handlers directly, because IsCustomDrawn(dtItem) is also true when there
        // are just sub-item handlers, and then there is nothing to run at this level.
        if (OnCustomDrawItem || OnAdvancedCustomDrawItem) {
            if (!run([&] { return CustomDrawItem(item, state, cdPrePaint); }))
                return CDRF_SKIPDEFAULT;
            result |= newColors();
        }
        if (IsCustomDrawn(dtSubItem, cdPrePaint) || IsCustomDrawn(dtSubItem, cdPostPaint))
            result |= CDRF_NOTIFYSUBITEMDRAW;
        if (IsCustomDrawn(dtItem, cdPostPaint))
            result |= CDRF_NOTIFYPOSTPAINT;
        return result;
    }
    if (stage == CDDS_ITEMPOSTPAINT && IsCustomDrawn(dtItem, cdPostPaint))
        run([&] { return CustomDrawItem(item, state, cdPostPaint); });
    return CDRF_DODEFAULT;
}

win::LRESULT TCustomListView::DoNotify(NMHDR* Hdr) {
    // The destructor frees the items itself, so a late LVN_DELETEITEM must not do so here.
    if (FDestroying)
        return 0;
    // Reduces the changed bits to one kind, with state before text before image, so a change of
    // state and image together is reported as ctState. Returns false when none of them applies.
    auto changeOf = [](UINT changed, TItemChange& change) {
        if (changed & LVIF_STATE)
            change = ctState;
        else if (changed & LVIF_TEXT)
            change = ctText;
        else if (changed & LVIF_IMAGE)
            change = ctImage;
        else
            return false;
        return true;
    };
    switch (Hdr->code) {
    case NM_CUSTOMDRAW:
        return DoCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(Hdr));
    case LVN_GETDISPINFO: {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(Hdr);
        TListItem* item = ItemFromParam(di->item.lParam);
        if (!item || !(di->item.mask & LVIF_TEXT))
            return 0;
        const int sub = di->item.iSubItem;
        // The pointer goes straight into the item's own string, which outlives the window's
        // request.
        if (sub == 0)
            di->item.pszText = const_cast<char*>(item->FCaption.c_str());
        else {
            // The text is kept in a member because the window reads it after this function has
            // returned; a local string would be gone by then. It holds until the next request
            // overwrites it. A row with fewer strings than columns shows empty cells.
            FDispText = sub - 1 < item->FSubItems->Count() ? item->FSubItems->Get(sub - 1) : "";
            di->item.pszText = FDispText.data();
        }
        return 0;
    }
    case LVN_ITEMCHANGING: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Hdr);
        TListItem* item = ItemFromParam(nm->lParam);
        TItemChange change;
        if (!item || FMoving || FRestoring || !changeOf(nm->uChanged, change))
            return 0;
        // The window takes a non-zero answer as a refusal, so the handler's meaning is turned
        // round here.
        return CanChange(item, change) ? 0 : 1;
    }
    case LVN_ITEMCHANGED: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Hdr);
        TListItem* item = ItemFromParam(nm->lParam);
        TItemChange change;
        if (!item || FMoving || FRestoring || !changeOf(nm->uChanged, change))
            return 0;
        if (nm->uChanged & LVIF_STATE) {
            // The selection event fires when the selected bit really flips. A change of focus
            // alone goes just to Change().
            const bool was = (nm->uOldState & LVIS_SELECTED) != 0;
            const bool now = (nm->uNewState & LVIS_SELECTED) != 0;
            if (was != now)
                DoSelectItem(item, now);
        }
        Change(item, change);
        return 0;
    }
    case LVN_INSERTITEM: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Hdr);
        if (TListItem* item = ItemFromParam(nm->lParam); item && !FMoving && !FRestoring)
            InsertItem(item);
        return 0;
    }
    case LVN_DELETEITEM: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Hdr);
        TListItem* item = ItemFromParam(nm->lParam);
        if (!item || FMoving)
            return 0;
        // Drops the pointer while it is still good; a freed item left in this list would also
        // force full sorts from then on.
        std::erase(FUnplaced, item);
        // The event comes before the object is freed, so the handler can still read the item and
        // release its data.
        Delete(item);
        // When the item's own destructor removed the row, the flag is already set and the object
        // must not be deleted again.
        if (!item->FDeleting) {
            item->FDeleting = true;
            delete item;
        }
        return 0;
    }
    case LVN_COLUMNCLICK: {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(Hdr);
        if (nm->iSubItem >= 0 && nm->iSubItem < FListColumns->Count())
            ColClick(FListColumns->Items(nm->iSubItem));
        return 0;
    }
    default:
        // Also answers LVN_DELETEALLITEMS, where 0 lets the window go on and report each row
        // through LVN_DELETEITEM, the place where the objects are freed.
        return 0;
    }
}

void TCustomListView::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_PAINT:
        // The window paints itself, unless the class library paints for it.
        if (!ControlState().Contains(csCustomPaint) && ControlCount() == 0) {
            DefaultHandler(Message);
            return;
        }
        // With child controls, or while the library paints this control itself, the message takes
        // the base class's path.
        break;
    case WM_ERASEBKGND:
        // The native window erases its own background, so the base class does not get to see this
        // message.
        DefaultHandler(Message);
        return;
    case CN_NOTIFY:
        Message.Result = DoNotify(reinterpret_cast<NMHDR*>(Message.LParam));
        return;
    case CM_COLORCHANGED:
        // The base class handles the change first; the new colour is then passed to the window,
        // which keeps its own copy.
        TWinControl::Dispatch(Message);
        if (HandleAllocated()) {
            SendMessage(WindowHandle(), LVM_SETBKCOLOR, 0, ColorToRGB(Color()));
            Invalidate();
        }
        return;
    case CM_FONTCHANGED:
        TWinControl::Dispatch(Message);
        if (HandleAllocated()) {
            SendMessage(WindowHandle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 1);
            // The text colour is part of Font here but a separate setting of the window, so it is
            // sent along with each font change.
            SendMessage(WindowHandle(), LVM_SETTEXTCOLOR, 0, ColorToRGB(Font()->Color()));
        }
        return;
    default:
        break;
    }
    TWinControl::Dispatch(Message);
}

void TCustomListView::DefaultHandler(TMessage& Message) {
    // Messages below CM_BASE go to the native list view procedure. Those from CM_BASE up belong to
    // the class library and go to the base class, as does everything while there is no window.
    if (WindowHandle() && Message.Msg < CM_BASE) {
        detail::CallNative(this, ListViewWndProc, Message);
        return;
    }
    TWinControl::DefaultHandler(Message);
}

} // namespace vcl
