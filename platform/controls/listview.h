#pragma once
// TListView: the class library's wrapper of the list view control. Its items (TListItem) keep
// their caption, sub-items and data in the wrapper; the window keeps their order and state
// (selected, focused, checked) and asks for the text of the rows it paints. Reading and writing
// items from code is therefore cheap: a caption or a sub-item is a string in memory, and a write
// repaints only that row when it shows.
#include "platform/controls/commctrl.h"
#include "platform/controls/syslistview.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stringlist.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TCustomListView;
class TListItems;
class TListItem;
class TListColumn;
class TListColumns;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };
enum TItemStateItem { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
using TItemStates = TSet<TItemStateItem>;
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };

using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVChangingEvent =
    std::function<void(TObject* Sender, TListItem* Item, TItemChange Change, bool& AllowChange)>;
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVDeletedEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVNotifyEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
// Compare: negative when Item1 goes before Item2.
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2,
                                           intptr_t Data, int& Compare)>;
using TLVCustomDrawEvent =
    std::function<void(TCustomListView* Sender, const TRect& ARect, bool& DefaultDraw)>;
using TLVCustomDrawItemEvent = std::function<void(TCustomListView* Sender, TListItem* Item,
                                                  TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent =
    std::function<void(TCustomListView* Sender, TListItem* Item, int SubItem,
                       TCustomDrawState State, bool& DefaultDraw)>;
using TLVAdvancedCustomDrawEvent = std::function<void(TCustomListView* Sender, const TRect& ARect,
                                                      TCustomDrawStage Stage, bool& DefaultDraw)>;
using TLVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State,
                       TCustomDrawStage Stage, bool& DefaultDraw)>;
using TLVAdvancedCustomDrawSubItemEvent =
    std::function<void(TCustomListView* Sender, TListItem* Item, int SubItem,
                       TCustomDrawState State, TCustomDrawStage Stage, bool& DefaultDraw)>;
// A sort order for CustomSort: negative when the first item goes first.
using TLVCompare = std::function<int(TListItem* Item1, TListItem* Item2, intptr_t Data)>;

// ---------------------------------------------------------------------------------------------
class TListColumn : public TPersistent {
public:
    explicit TListColumn(TListColumns* AOwner);
    TListColumns* Collection() const { return FOwner; }
    int Index() const;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    // The column's width now (the user may have dragged it).
    int Width() const;
    void SetWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t Value) { FTag = Value; }

    void Assign(TPersistent* Source) override;

private:
    friend class TCustomListView;
    void Changed();
    TListColumns* FOwner;
    std::string FCaption;
    int FWidth = 50;
    TAlignment FAlignment = taLeftJustify;
    int FImageIndex = -1;
    intptr_t FTag = 0;
};

class TListColumns : public TPersistent {
public:
    explicit TListColumns(TCustomListView* AOwner) : FOwner(AOwner) {}
    ~TListColumns() override;
    TCustomListView* Owner() const { return FOwner; }
    TListColumn* Add();
    int Count() const { return static_cast<int>(FItems.size()); }
    TListColumn* Items(int Index) const;
    TListColumn* operator[](int Index) const { return Items(Index); }
    void Delete(int Index);
    void Clear();
    int IndexOf(const TListColumn* Column) const;

private:
    friend class TListColumn;
    friend class TCustomListView;
    TCustomListView* FOwner;
    std::vector<std::unique_ptr<TListColumn>> FItems;
};

// ---------------------------------------------------------------------------------------------
class TListItem : public TPersistent {
public:
    explicit TListItem(TListItems* AOwner);
    ~TListItem() override;
    TListItems* Owner() const { return FOwner; }
    TCustomListView* ListView() const;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);
    // The sub-items: sub-item i shows in column i + 1.
    TStrings* SubItems() const;
    void SetSubItems(TStrings* Value);
    void* Data() const { return FData; }
    void SetData(void* Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

    bool Checked() const;
    void SetChecked(bool Value);
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const;
    void SetFocused(bool Value);

    // The position in the list (kept from the last look-up, checked, and searched for only when
    // the list changed around the item).
    int Index() const;
    TRect DisplayRect(TDisplayCode Code) const;
    void MakeVisible(bool PartialOK);
    // Repaints the item.
    void Update();
    // Removes the item from the list and frees it.
    void Delete();

    void Assign(TPersistent* Source) override;

private:
    friend class TListItems;
    friend class TCustomListView;
    class TSubItems;
    bool GetState(win::UINT Mask) const;
    void SetState(win::UINT State, win::UINT Mask);
    void SubItemsChanged();
    TListItems* FOwner;
    std::string FCaption;
    std::unique_ptr<TSubItems> FSubItems;
    void* FData = nullptr;
    int FImageIndex = -1;
    mutable int FIndexCache = -1;
    // Sub-items the window already asks for.
    int FAskedSubItems = 0;
    // Leaving the list: its removal must not free it again.
    bool FDeleting = false;
};

class TListItems : public TPersistent {
public:
    explicit TListItems(TCustomListView* AOwner) : FOwner(AOwner) {}
    TCustomListView* Owner() const { return FOwner; }

    TListItem* Add();
    TListItem* Insert(int Index);
    // Puts Item (a new one when null) at Index (the end when -1).
    TListItem* AddItem(TListItem* Item, int Index = -1);
    void Delete(int Index);
    void Clear();
    int Count() const;
    // Null for an index outside the list.
    TListItem* Item(int Index) const;
    TListItem* operator[](int Index) const { return Item(Index); }
    int IndexOf(const TListItem* Value) const;
    // While updates are on, the list does not repaint; EndUpdate repaints once.
    void BeginUpdate();
    void EndUpdate();

    void Assign(TPersistent* Source) override;

private:
    friend class TCustomListView;
    TCustomListView* FOwner;
    int FUpdateCount = 0;
};

// ---------------------------------------------------------------------------------------------
class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;

    TListItems* Items() const { return FListItems.get(); }
    TListColumns* Columns() const { return FListColumns.get(); }
    TListColumn* Column(int Index) const { return FListColumns->Items(Index); }

    TViewStyle ViewStyle() const { return FViewStyle; }
    void SetViewStyle(TViewStyle Value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool Value);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool Value);
    // Captions cannot be edited in place here; the setting is kept.
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool ShowColumnHeaders() const { return FShowColumnHeaders; }
    void SetShowColumnHeaders(bool Value);
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool Value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* Value);
    TImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TImageList* Value);
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);

    // The first selected item; setting one selects it (null clears the selection).
    TListItem* Selected() const;
    void SetSelected(TListItem* Value);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* Value);
    // The index of the first selected item, -1 for none; setting it selects and focuses that
    // item alone (-1 clears the selection).
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int SelCount() const;
    TListItem* TopItem() const;
    int VisibleRowCount() const;
    TCanvas* Canvas() const { return FCanvas.get(); }

    // Scrolls by pixels (vertically by whole rows in report view).
    void Scroll(int DX, int DY);
    TListItem* GetItemAt(int X, int Y) const;
    TListItem* GetNextItem(TListItem* StartItem, TSearchDirection Direction,
                           TItemStates States) const;
    TListItem* FindCaption(int StartIndex, const std::string& Value, bool Partial, bool Inclusive,
                           bool Wrap) const;
    TListItem* FindData(int StartIndex, void* Value, bool Inclusive, bool Wrap) const;
    // Sorts by OnCompare (by caption without it).
    bool AlphaSort();
    bool CustomSort(const TLVCompare& SortProc, intptr_t Data);
    void ClearSelection();
    void SelectAll();
    void UpdateItems(int FirstIndex, int LastIndex);

    TLVChangeEvent OnChange;
    TLVChangingEvent OnChanging;
    TLVSelectItemEvent OnSelectItem;
    TLVNotifyEvent OnInsert;
    TLVDeletedEvent OnDeletion;
    TLVColumnClickEvent OnColumnClick;
    TLVCompareEvent OnCompare;
    TLVCustomDrawEvent OnCustomDraw;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
    TLVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TLVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLVAdvancedCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;

    void Dispatch(TMessage& Message) override;
    void DefaultHandler(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    virtual bool CanChange(TListItem* Item, TItemChange Change);
    virtual void Change(TListItem* Item, TItemChange Change);
    virtual void DoSelectItem(TListItem* Item, bool Selected);
    virtual void InsertItem(TListItem* Item);
    virtual void Delete(TListItem* Item);
    virtual void ColClick(TListColumn* Column);
    virtual bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) const;
    virtual bool CustomDraw(const TRect& ARect, TCustomDrawStage Stage);
    virtual bool CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage);
    virtual bool CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State,
                                   TCustomDrawStage Stage);

private:
    friend class TListItems;
    friend class TListItem;
    friend class TListColumn;
    friend class TListColumns;

    // What the window needs to know of the properties.
    win::DWORD WindowStyle() const;
    win::DWORD ListStyle() const;
    void ApplyStyle();
    void ApplyExtendedStyle();
    void ColumnChanged(TListColumn* Column);
    void ColumnAdded(int Index);
    void ColumnDeleted(int Index);
    win::LRESULT DoNotify(win::NMHDR* Hdr);
    win::LRESULT DoCustomDraw(win::NMLVCUSTOMDRAW* Draw);
    TListItem* ItemFromParam(win::LPARAM Param) const;
    // After a change of what the order depends on: the item moves to its place.
    void SortChanged(TListItem* Item);
    void PlaceItem(TListItem* Item);
    int CompareItems(TListItem* Item1, TListItem* Item2, intptr_t Data);
    // Moves an item within the window (no insertion or deletion events).
    void MoveItem(int From, int To);

    std::unique_ptr<TListItems> FListItems;
    std::unique_ptr<TListColumns> FListColumns;
    std::unique_ptr<TControlCanvas> FCanvas;
    TViewStyle FViewStyle = vsIcon;
    bool FRowSelect = false;
    bool FMultiSelect = false;
    bool FCheckboxes = false;
    bool FGridLines = false;
    bool FReadOnly = false;
    bool FHideSelection = true;
    bool FShowColumnHeaders = true;
    bool FColumnClick = true;
    TBorderStyle FBorderStyle = bsSingle;
    TImageList* FSmallImages = nullptr;
    TImageList* FLargeImages = nullptr;
    TSortType FSortType = stNone;

    // The order is known to follow the compare handler (or the captions, when there was no
    // handler), but for the items just added.
    bool FSortedValid = false;
    bool FSortedByHandler = false;
    std::vector<TListItem*> FUnplaced;
    // Items kept while the window is made again.
    struct TSavedItem {
        TListItem* Item;
        win::UINT State;
    };
    std::vector<TSavedItem> FSavedItems;
    bool FRestoring = false;
    bool FMoving = false;
    bool FDestroying = false;
    std::string FDispText;
};

class TListView : public TCustomListView {
public:
    explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
};

} // namespace vcl
